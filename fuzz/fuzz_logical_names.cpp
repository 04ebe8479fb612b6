// Fuzz target: any text given as a logical-name store either loads or fails with
// LogicalNameStoreError, and a loaded store keeps its promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tqivi/logical_name_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto store = tqivi::LogicalNameStore::FromText(text, "fuzz.toml");
        if (store.Find(tqivi::LogicalNameStore::kSampleName) == nullptr) std::abort();
        for (const auto& entry : store.Entries()) {
            // Every name is usable and finds its own entry, so no two differ only in case.
            if (entry.name.empty() || entry.driver.empty()) std::abort();
            if (store.Find(entry.name) != &entry) std::abort();
        }
    } catch (const tqivi::LogicalNameStoreError& e) {
        if (std::string_view(e.what()).substr(0, 9) != "fuzz.toml") std::abort();
    }
    return 0;
}
