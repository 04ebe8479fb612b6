// Where a command may write: never over a file it reads, never over anything but a regular file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tqivi::cli {

/// A file a command reads, and what it is to the user ("the bench file").
struct ReadFile {
    std::filesystem::path path;
    std::string what;
};

/// The logical-name store in force (docs/logical-names.md), when there is one: every command
/// that opens an instrument reads it.
std::vector<ReadFile> StoreRead();

/// Throws BenchFileError when output is one of the files read (through symbolic and hard links
/// and other spellings of its path) or names something that exists and is not a regular file (a
/// directory, a device, a FIFO): "OUTPUT is the bench file FILE itself; give another file",
/// "OUTPUT is not a regular file; give a new file or a regular one".
void CheckOutputPath(const std::filesystem::path& output, const std::vector<ReadFile>& read);

}  // namespace tqivi::cli
