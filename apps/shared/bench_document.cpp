/*
 * Holds one control read from a bench file, under the file's lock, and places the control's errors
 * at a line and column of the file. The constructor locks the file, loads it and splits it into
 * components. Select then reads the chosen component into control_ through Reading and Checked.
 * Errors the control only announces through IviError are caught into announced_, and Checked
 * rethrows them. Select records base_, the key path of the component's bag, and the keys left
 * unread, which UnknownKeyWarnings reports and Save writes back. Load and Snapshot read
 * configuration snapshots the same way, at Config_Item<position>_Bag under base_.
 */
#include "shared/bench_document.h"

#include <algorithm>
#include <map>

#include "shared/plain_text.h"
#include "tqivi/error_codes.h"

namespace tqivi::cli {

namespace {

/// ` (outputs: "A", "B")`, or ` (outputs: none)`.
template <class Collection>
std::string NamesOf(std::string_view what, const Collection& collection) {
    std::string names;
    // Names are quoted but, unlike in ComponentNamesText, not flattened to one line.
    for (const auto& item : collection) names += (names.empty() ? "" : ", ") + Quoted(item->Name());
    return " (" + std::string(what) + ": " + (names.empty() ? std::string("none") : names) + ")";
}

}  // namespace

namespace {

/// The file's lock, whichever way the document starts: a save over a file another command is
/// changing (bench new --force) waits for it too.
/// The property an error of the control reading a bag is about. A snapshot that is no bag is
/// named at the end of the description ("... (KEY)"); a setter that checks its value names the
/// property last in the error's source.
std::string RefusedProperty(const TQIviError& error) {
    // For this error the key is the text after the last '(' of the description, without a closing
    // ')': "... (Config_Item1_Bag)" gives Config_Item1_Bag. Without '(', rfind gives npos, npos +
    // 1 wraps to 0, and the whole description is kept.
    if (error.Number() == -kErrInvalidConfigFile) {
        const std::string& text = error.Description();
        std::string key = text.substr(text.rfind('(') + 1);
        if (key.ends_with(')')) key.pop_back();
        return key;
    }
    // Otherwise the property is the part of the source after its last '.': a source ending in
    // ".UIStyle" gives UIStyle. A source without '.' is kept whole.
    return error.Source().substr(error.Source().rfind('.') + 1);
}

// Only a filesystem failure while locking is reworded; any other exception from FileLock passes
// through.
FileLock LockFor(const std::filesystem::path& path, const ReadInterrupt* interrupted) {
    try {
        return FileLock(path, interrupted);
    } catch (const std::filesystem::filesystem_error& e) {
        throw BenchFileError(path.string() + ": cannot lock: " + e.code().message());
    }
}

}  // namespace

// Members start in declaration order: lock_ follows path_, and control_ comes before errors_, so
// the connection below attaches to a control that already exists.
BenchDocument::BenchDocument(std::filesystem::path path, Start start,
                             const ReadInterrupt* interrupted,
                             const std::optional<std::string>& component)
    : path_(std::move(path)),
      lock_(LockFor(path_, interrupted)),
      errors_(control_.IviError.Connect(
          [this](std::int32_t code, const std::string& source, const std::string& description) {
              // Only the first announcement is kept until Checked takes it; later ones are
              // dropped.
              if (!announced_) announced_.emplace(code, source, description);
          })) {
    if (start == Start::Defaults) {
        control_.InitProperties();
    } else {
        // With Start::Defaults, file_ and components_ stay empty, and FileState falls back to the
        // empty file_.bag.
        file_ = LoadBenchFile(path_, interrupted);
        components_ = ReadBenchComponents(file_.bag, path_.string());
        // Comparing a name with an empty optional never matches, so chosen is used only when a
        // component was asked for.
        const auto chosen =
            std::find_if(components_.begin(), components_.end(),
                         [&](const BenchComponent& item) { return item.name == component; });
        // Names compare exactly; the message lists the names that are there.
        if (component && chosen == components_.end())
            throw BenchFileError(path_.string() + " has no component named " +
                                 Quoted(OneLine(*component)) + ComponentNamesText(components_));
        // A host state with Component_Count 0 holds no components, so the control starts from
        // defaults.
        if (components_.empty())
            control_.InitProperties();
        else
            Select(component ? static_cast<std::size_t>(chosen - components_.begin()) : 0);
    }
    // Drops any announcement left from construction, so none is pending when the document is
    // handed over.
    announced_.reset();
}

const CPropertyBag& BenchDocument::FileState() const {
    // With no components, the file's own bag stands in and selected_ is not used.
    return components_.empty() ? file_.bag : components_[selected_].bag;
}

std::string BenchDocument::ComponentName() const {
    return components_.empty() ? DefaultComponentName(1) : components_[selected_].name;
}

bool BenchDocument::IsHostState() const { return tqivi::cli::IsHostState(file_.bag); }

void BenchDocument::Select(std::size_t position) {
    // at() throws for a position out of range before selected_ or base_ change.
    BenchComponent& component = components_.at(position);
    selected_ = position;
    base_ = component.bagKey.empty() ? KeyPath{} : KeyPath{component.bagKey};
    // A value the control refuses while reading on (a UIStyle out of range) is announced,
    // not thrown: the file must not be taken as it is.
    Reading(base_, [&] { Checked([&] { control_.ReadProperties(component.bag); }); });
    // The checks run on the values as read, so they can name each value's place in the file.
    RefuseNamesDifferingInCase();
    // The control takes any interval; a host polls at 0 or more, as its command line says.
    if (control_.AutoQueryInterval() < 0)
        throw BenchFileError(PlacedMessage(
            path_.string(), PlaceOf("AutoQueryInterval"),
            "\"AutoQueryInterval\" is " + std::to_string(control_.AutoQueryInterval()) +
                ": an interval is 0 or more milliseconds (0 for no polling)"));
    // unknown_ is rebuilt on each selection. For a nested component, the host state's own unread
    // top-level keys come first, as one-key paths. A one-control file lists its top-level keys
    // once, through the component's bag.
    unknown_.clear();
    if (!base_.empty())
        for (const std::string& key : file_.bag.UnreadKeys()) unknown_.push_back({key});
    for (const std::string& key : component.bag.UnreadKeys()) {
        unknown_.push_back(base_);
        unknown_.back().push_back(key);
    }
}

FilePlace BenchDocument::PlaceOf(const std::string& key) const {
    // A key not written in the file, such as one left at its default, gives an empty place;
    // PlacedMessage then prints no line or column.
    KeyPath path = base_;
    path.push_back(key);
    const auto place = file_.places.find(path);
    return place == file_.places.end() ? FilePlace{} : place->second;
}

void BenchDocument::RefuseNamesDifferingInCase() {
    // The instrument would get the second of two outputs whose names differ only in case.
    std::map<std::string, std::string> seen;  // folded name -> name
    // Counts from 1 to match the Channels_Item<n> keys.
    std::int32_t position = 0;
    for (const auto& channel : *control_.Channels()) {
        ++position;
        // emplace keeps the first name for each lowercased form. Outputs "Out" and "OUT" at
        // positions 1 and 2 throw at Channels_Item2_Channel_Name, quoting both names.
        const auto [first, isNew] = seen.emplace(ToLower(channel->Name()), channel->Name());
        if (isNew) continue;
        throw BenchFileError(PlacedMessage(
            path_.string(), PlaceOf("Channels_Item" + std::to_string(position) + "_Channel_Name"),
            "outputs " + Quoted(first->second) + " and " + Quoted(channel->Name()) +
                " differ only in case; output names compare without regard to case"));
    }
}

template <class Read>
void BenchDocument::Reading(const KeyPath& bagPath, Read&& read) {
    // The bag and the configurations name the key in their errors: property "KEY"...
    const auto placed = [&](const std::string& message) {
        // Searches keys exactly one level below bagPath; the first in map order whose quoted name
        // starts the message gives the place. If none does, the message is thrown without a place.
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
        const bool noSnapshot = e.Number() == -kErrInvalidConfigFile;
        const std::string property = RefusedProperty(e);
        KeyPath key = bagPath;
        key.push_back(property);
        const auto place = file_.places.find(key);
        // A property the file does not hold cannot be placed, so the control's own error is kept,
        // with an explanation added.
        if (place == file_.places.end())
            throw ExplainedError(e,
                                 path_.string() + ": the control cannot take what the file holds");
        // The control's words for this are about .tqc files; here it is a key of the bench file.
        if (noSnapshot)
            throw BenchFileError(PlacedMessage(
                path_.string(), place->second,
                Quoted(property) + " holds no configuration snapshot (a table of the control's "
                                   "keys, as `bench config add` writes it)"));
        throw ExplainedError(
            e, PlacedMessage(path_.string(), place->second,
                             "the control refuses this value of " + Quoted(property)));
    }
}

std::vector<std::string> BenchDocument::UnknownKeyWarnings() const {
    std::vector<std::string> warnings;
    // Gives one warning per path, in unknown_'s order; a path with no recorded place gets none in
    // its warning.
    for (const KeyPath& key : unknown_) {
        const auto place = file_.places.find(key);
        warnings.push_back(PlacedMessage(path_.string(),
                                         place == file_.places.end() ? FilePlace{} : place->second,
                                         "unknown key " + Quoted(OneLine(key.back())) +
                                             " (not read by the control; kept as written)"));
    }
    return warnings;
}

void BenchDocument::CheckChangeable() const {
    // The count shown is components_.size(), which is the number of components read from the host
    // state.
    if (IsHostState())
        throw BenchFileError(path_.string() + " is the desktop host's state of " +
                             std::to_string(components_.size()) +
                             " component(s): tqdcpower bench shows and runs it but changes only "
                             "a file of one control; tqdesk --open " +
                             path_.string() + " changes it");
}

void BenchDocument::Save() {
    // A host state is refused first, so base_ is empty here and every unknown path is a single
    // top-level key, found by its last element in file_.bag.
    CheckChangeable();
    CPropertyBag bag;
    // The bag is rebuilt from the control; keys the control wrote take its values, and unknown
    // keys are added only where the control wrote none.
    control_.WriteProperties(bag);
    for (const KeyPath& path : unknown_) {
        const std::string& key = path.back();
        if (!bag.Contains(key)) bag.WriteProperty(key, file_.bag.ReadProperty(key, false));
    }
    SaveBenchFile(path_, bag, file_.comments);
}

void BenchDocument::Checked(const std::function<void()>& body) {
    // Clears first, so only what body announces is thrown. If body itself throws, that exception
    // passes through instead.
    announced_.reset();
    body();
    if (!announced_) return;
    // The error is moved out and cleared before throwing, so the next Checked starts empty.
    const TQIviError error = std::move(*announced_);
    announced_.reset();
    throw error;
}

std::shared_ptr<TQIviDCPowerChannel> BenchDocument::Channel(std::string_view name) {
    const auto channels = control_.Channels();
    std::shared_ptr<TQIviDCPowerChannel> channel;
    try {
        // Depending on ExceptionOnError, Item may throw or only announce; Checked turns both into
        // a thrown TQIviError, which is explained with the list of outputs.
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
    // Counts from 1 and matches by identity, so configurations with equal names still get distinct
    // positions. It returns 0 for a configuration not in the collection.
    std::int32_t position = 0;
    for (const auto& item : *control_.Configurations()) {
        ++position;
        if (item.get() == &configuration) return position;
    }
    return 0;
}

void BenchDocument::Load(TQIviConfiguration& configuration) {
    KeyPath snapshot = base_;
    // The snapshot's keys sit under base_, so a value Load refuses is placed inside that
    // configuration's nested bag.
    snapshot.push_back("Config_Item" + std::to_string(FilePosition(configuration)) + "_Bag");
    Reading(snapshot, [&] { Checked([&] { configuration.Load(); }); });
}

std::unique_ptr<TQIviDCPower> BenchDocument::Snapshot(const TQIviConfiguration& configuration) {
    auto control = std::make_unique<TQIviDCPower>();
    // The separate control announces into the same announced_, so Checked sees its errors; the
    // connection lasts only for this call.
    const ScopedConnection errors = control->IviError.Connect(
        [this](std::int32_t code, const std::string& source, const std::string& description) {
            if (!announced_) announced_.emplace(code, source, description);
        });
    KeyPath snapshot = base_;
    snapshot.push_back("Config_Item" + std::to_string(FilePosition(configuration)) + "_Bag");
    Reading(snapshot, [&] { Checked([&] { control->ReadProperties(configuration.Bag()); }); });
    return control;
}

}  // namespace tqivi::cli
