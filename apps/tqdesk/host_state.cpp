#include "tqdesk/host_state.h"

#include "shared/bench_file.h"

namespace tqivi::desk {

CPropertyBag HostStateBag(const HostState& state) {
    return cli::HostStateBag(state.runMode, state.components);
}

HostState ReadHostState(const CPropertyBag& bag, const std::string& source) {
    HostState state;
    state.oneControl = !cli::IsHostState(bag);
    // The components first: their reader refuses a RunMode of the wrong kind naming the file.
    state.components = cli::ReadBenchComponents(bag, source);
    if (!state.oneControl) state.runMode = bag.ReadBool(cli::kRunModeKey, true);
    return state;
}

void SaveHostState(const std::filesystem::path& path, const HostState& state) {
    cli::SaveBenchFile(path, HostStateBag(state));
}

HostState LoadHostState(const std::filesystem::path& path) {
    return ReadHostState(cli::LoadBenchFile(path).bag, path.string());
}

}  // namespace tqivi::desk
