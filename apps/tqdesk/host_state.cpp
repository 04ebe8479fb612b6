#include "tqdesk/host_state.h"

#include <stdexcept>

#include "shared/bench_file.h"
#include "tqivi/error.h"

namespace tqivi::desk {

namespace {

constexpr std::int32_t kMaxComponents = 64;

std::string ItemKey(std::size_t position, std::string_view field) {
    return "Component_Item" + std::to_string(position) + "_" + std::string(field);
}

}  // namespace

CPropertyBag HostStateBag(const HostState& state) {
    CPropertyBag bag;
    bag.WriteProperty("RunMode", state.runMode);
    bag.WriteProperty("Component_Count", static_cast<std::int32_t>(state.components.size()));
    for (std::size_t i = 0; i < state.components.size(); ++i) {
        bag.WriteProperty(ItemKey(i + 1, "Name"), state.components[i].name);
        bag.WriteProperty(ItemKey(i + 1, "Bag"), state.components[i].bag.Contents());
    }
    return bag;
}

HostState ReadHostState(const CPropertyBag& bag, const std::string& source) {
    const auto fail = [&](const std::string& problem) {
        return cli::BenchFileError(source + ": " + problem);
    };
    HostState state;
    try {
        state.runMode = bag.ReadBool("RunMode", true);
        const std::int32_t count = bag.ReadInt32("Component_Count", 0);
        if (count < 0 || count > kMaxComponents)
            throw fail("Component_Count must be 0 to " + std::to_string(kMaxComponents));
        for (std::int32_t i = 1; i <= count; ++i) {
            const auto position = static_cast<std::size_t>(i);
            if (!bag.Contains(ItemKey(position, "Bag")))
                throw fail(ItemKey(position, "Bag") + " is missing");
            SavedComponent component;
            component.name =
                bag.ReadString(ItemKey(position, "Name"), "TQIviDCPower" + std::to_string(i));
            const auto bytes = bag.ReadBytes(ItemKey(position, "Bag"));
            component.bag.SetContents(bytes);
            state.components.push_back(std::move(component));
        }
    } catch (const cli::BenchFileError&) {
        throw;
    } catch (const TQIviError& error) {
        throw fail(error.Description());
    } catch (const std::exception& error) {
        throw fail(error.what());
    }
    return state;
}

void SaveHostState(const std::filesystem::path& path, const HostState& state) {
    cli::SaveBenchFile(path, HostStateBag(state));
}

HostState LoadHostState(const std::filesystem::path& path) {
    return ReadHostState(cli::LoadBenchFile(path).bag, path.string());
}

}  // namespace tqivi::desk
