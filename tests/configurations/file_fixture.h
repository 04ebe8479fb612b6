// A scratch folder per test, removed afterwards, with whole-file read and write helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tqivi::test {

using Bytes = std::vector<std::uint8_t>;

// One folder per test under the system temp folder, named from the process id, suite and test, so
// separate runs and separate tests never share a file.
class ScratchFolder {
public:
    ScratchFolder() {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Parameterised test names contain '/', which would otherwise create nested folders.
        for (char& c : name)
            if (c == '/') c = '_';
        folder_ = std::filesystem::temp_directory_path() /
                  ("tqivi_" + std::to_string(::getpid()) + "_" + name);
        // Clears anything left behind by an earlier run that had the same process id and test.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    // Not copyable: a copy's destructor would delete the folder the original still uses.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path operator/(std::string_view file) const { return folder_ / file; }

private:
    std::filesystem::path folder_;
};

// A missing file gives an empty result, because the failed stream's iterator equals end at once.
inline Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), {}};
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    // Truncating means that shorter content leaves nothing of an older, longer file behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline Bytes Ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// A little-endian 32-bit or 16-bit field.
inline Bytes Le32(std::int64_t value) {
    // The value is cast through unsigned before splitting, so negative inputs wrap: Le32(-1) gives
    // four 0xFF bytes, lowest byte first.
    const auto v = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}
inline Bytes Le16(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

/// A file of the data folder the test command points TQIVI_TEST_DATA at; empty when absent.
inline std::filesystem::path DataFile(std::string_view name) {
    const char* dir = std::getenv("TQIVI_TEST_DATA");
    // An empty path stands for "absent", which callers detect through exists or an empty read.
    return dir == nullptr ? std::filesystem::path() : std::filesystem::path(dir) / name;
}

}  // namespace tqivi::test
