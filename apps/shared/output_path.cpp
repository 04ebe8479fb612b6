/*
 * Guards the path a command is about to write. StoreRead lists the logical-name store as a file
 * that is read, and callers pass such lists to CheckOutputPath, which refuses an output that is
 * the same file as one of them or that exists as something other than a regular file.
 */
#include "shared/output_path.h"

#include <system_error>

#include "shared/bench_file.h"
#include "tqivi/logical_name_store.h"

namespace tqivi::cli {

std::vector<ReadFile> StoreRead() {
    const std::filesystem::path store = LogicalNameStore::DefaultPath();
    if (store.empty()) return {};
    return {{store, "the logical-name store"}};
}

void CheckOutputPath(const std::filesystem::path& output, const std::vector<ReadFile>& read) {
    std::error_code error;
    // equivalent compares the files themselves, so links and other spellings match; a comparison
    // that fails, as for an output not yet created, counts as a different file.
    for (const ReadFile& file : read)
        if (std::filesystem::equivalent(output, file.path, error))
            throw BenchFileError(output.string() + " is " + file.what + " " + file.path.string() +
                                 " itself; give another file");
    const auto status = std::filesystem::status(output, error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw BenchFileError(output.string() +
                             " is not a regular file; give a new file or a regular one");
}

}  // namespace tqivi::cli
