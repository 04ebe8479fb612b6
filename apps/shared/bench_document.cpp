#include "shared/bench_document.h"

#include <algorithm>

#include "text/ascii.h"

namespace tqivi::cli {

namespace {

/// ` (outputs: "A", "B")`, or ` (outputs: none)`.
template <class Collection>
std::string NamesOf(std::string_view what, const Collection& collection) {
    std::string names;
    for (const auto& item : collection) names += (names.empty() ? "" : ", ") + Quoted(item->Name());
    return " (" + std::string(what) + ": " + (names.empty() ? std::string("none") : names) + ")";
}

}  // namespace

BenchDocument::BenchDocument(std::filesystem::path path, Start start)
    : path_(std::move(path)),
      errors_(control_.IviError.Connect(
          [this](std::int32_t code, const std::string& source, const std::string& description) {
              if (!announced_) announced_.emplace(code, source, description);
          })) {
    if (start == Start::Defaults) {
        control_.InitProperties();
    } else {
        file_ = LoadBenchFile(path_);
        // A value the control refuses while reading on (a UIStyle out of range) is announced,
        // not thrown: the file must not be taken as it is.
        Reading({}, [this] { Checked([this] { control_.ReadProperties(file_.bag); }); });
    }
    announced_.reset();
}

template <class Read>
void BenchDocument::Reading(const KeyPath& bagPath, Read&& read) {
    // The bag and the configurations name the key in their errors: property "KEY"...
    const auto placed = [&](const std::string& message) {
        for (const auto& [path, place] : file_.places) {
            if (path.size() != bagPath.size() + 1 ||
                !std::equal(bagPath.begin(), bagPath.end(), path.begin()))
                continue;
            if (message.starts_with("property " + Quoted(path.back())))
                return BenchFileError(PlacedMessage(path_.string(), place, message));
        }
        return BenchFileError(PlacedMessage(path_.string(), {}, message));
    };
    try {
        read();
    } catch (const TQIviError& e) {
        // A value of the wrong kind, which the control reports in its own terms.
        if (e.Description().starts_with("property \"")) throw placed(e.Description());
        // A setter that checks its value names the property last in the error's source.
        const std::string property = e.Source().substr(e.Source().rfind('.') + 1);
        KeyPath key = bagPath;
        key.push_back(property);
        const auto place = file_.places.find(key);
        if (place == file_.places.end())
            throw ExplainedError(e,
                                 path_.string() + ": the control cannot take what the file holds");
        throw ExplainedError(
            e, PlacedMessage(path_.string(), place->second,
                             "the control refuses this value of " + Quoted(property)));
    }
}

void BenchDocument::Save() {
    CPropertyBag bag;
    control_.WriteProperties(bag);
    SaveBenchFile(path_, bag);
}

void BenchDocument::Checked(const std::function<void()>& body) {
    announced_.reset();
    body();
    if (!announced_) return;
    const TQIviError error = std::move(*announced_);
    announced_.reset();
    throw error;
}

std::shared_ptr<TQIviDCPowerChannel> BenchDocument::Channel(std::string_view name) {
    const auto channels = control_.Channels();
    std::shared_ptr<TQIviDCPowerChannel> channel;
    try {
        Checked([&] { channel = channels->Item(std::string(name)); });
    } catch (const TQIviError& error) {
        throw ExplainedError(error, path_.string() + " has no output named " + Quoted(name) +
                                        NamesOf("outputs", *channels));
    }
    return channel;
}

std::shared_ptr<TQIviConfiguration> BenchDocument::Configuration(std::string_view name) {
    const auto configurations = control_.Configurations();
    std::shared_ptr<TQIviConfiguration> configuration;
    try {
        Checked([&] { configuration = configurations->Item(std::string(name)); });
    } catch (const TQIviError& error) {
        throw ExplainedError(error, path_.string() + " has no configuration named " + Quoted(name) +
                                        "; names compare with case" +
                                        NamesOf("configurations", *configurations));
    }
    return configuration;
}

std::int32_t BenchDocument::FilePosition(const TQIviConfiguration& configuration) {
    std::int32_t position = 0;
    for (const auto& item : *control_.Configurations()) {
        ++position;
        if (item.get() == &configuration) return position;
    }
    return 0;
}

void BenchDocument::Load(TQIviConfiguration& configuration) {
    const KeyPath snapshot{"Config_Item" + std::to_string(FilePosition(configuration)) + "_Bag"};
    Reading(snapshot, [&] { Checked([&] { configuration.Load(); }); });
}

std::unique_ptr<TQIviDCPower> BenchDocument::Snapshot(const TQIviConfiguration& configuration) {
    auto control = std::make_unique<TQIviDCPower>();
    const ScopedConnection errors = control->IviError.Connect(
        [this](std::int32_t code, const std::string& source, const std::string& description) {
            if (!announced_) announced_.emplace(code, source, description);
        });
    const KeyPath snapshot{"Config_Item" + std::to_string(FilePosition(configuration)) + "_Bag"};
    Reading(snapshot, [&] { Checked([&] { control->ReadProperties(configuration.Bag()); }); });
    return control;
}

}  // namespace tqivi::cli
