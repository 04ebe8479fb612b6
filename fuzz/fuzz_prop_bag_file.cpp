// Arbitrary bytes as a .tqc file: loading may only fail with "Improper file type." (-60040) or a
// bad record (59), both from LoadPropBagFile. A file-stream failure would mean a read past the
// end of the file and traps. An accepted file must hold its contents where the layout puts them,
// and must save and load again to the same bag.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "configurations/prop_bag_file.h"
#include "tqivi/error.h"

namespace {

const std::string kIdentifier = "TQIviDCPower";

std::filesystem::path Scratch(const char* name) {
    return std::filesystem::temp_directory_path() /
           ("tqivi_fuzz_" + std::to_string(::getpid()) + "_" + name);
}

/// The two scratch files of this process, removed when it ends.
struct ScratchFiles {
    std::filesystem::path input = Scratch("input.tqc");
    std::filesystem::path resaved = Scratch("resaved.tqc");
    ~ScratchFiles() {
        std::error_code ignored;
        std::filesystem::remove(input, ignored);
        std::filesystem::remove(resaved, ignored);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFiles scratch;
    const auto& input = scratch.input;
    const auto& resaved = scratch.resaved;
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    tqivi::PropertyBytes contents;
    {
        tqivi::CPropBagFile file;
        try {
            file.LoadPropBagFile(input, kIdentifier);
        } catch (const tqivi::TQIviError& e) {
            if (e.Source() != "LoadPropBagFile") __builtin_trap();
            if (e.Number() != -60040 && e.Number() != 59) __builtin_trap();
            if (file.HasBag()) __builtin_trap();
            return 0;
        }
        if (!file.HasBag() || file.Dirty()) __builtin_trap();
        contents = file.Contents();
        if (!contents.empty()) {
            constexpr std::size_t kContentsOffset = 12 + 16;
            if (size < kContentsOffset + contents.size()) __builtin_trap();
            if (!std::equal(contents.begin(), contents.end(), data + kContentsOffset))
                __builtin_trap();
        }
        file.SetFilePath(resaved);
        file.SavePropBagFile();
    }

    tqivi::CPropBagFile again;
    again.LoadPropBagFile(resaved, kIdentifier);
    if (again.Contents() != contents) __builtin_trap();
    return 0;
}
