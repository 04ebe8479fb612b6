// tqdcpower bench: make, show and change a bench file and its configurations.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>

#include "shared/bench_document.h"
#include "shared/output_path.h"
#include "tqdcpower/commands.h"
#include "tqdcpower/events.h"
#include "tqdcpower/json.h"
#include "tqdcpower/values.h"

namespace tqivi::cli {

namespace {

// Text view uses on/off; JsonBool gives the JSON literals.
std::string OnOff(bool value) { return value ? "on" : "off"; }
std::string JsonBool(bool value) { return value ? "true" : "false"; }

/// "SamplePowerSupply; outputs Channel1, Channel2": what a configuration's snapshot opens.
std::string SnapshotText(TQIviDCPower& snapshot) {
    // Output names are joined with ", "; a snapshot without outputs reads "no outputs".
    std::string outputs;
    for (const auto& channel : *snapshot.Channels())
        outputs += (outputs.empty() ? "" : ", ") + OneLine(channel->Name());
    return OneLine(snapshot.LogicalName()) + "; " +
           (outputs.empty() ? std::string("no outputs") : "outputs " + outputs);
}

/// The control's settings, outputs and configurations, for people.
void ShowControlText(BenchDocument& document, std::ostream& out) {
    TQIviDCPower& control = document.Control();
    const auto row = [&](std::string label, const std::string& value) {
        // Labels are padded to at least 20 characters with at least two spaces after them:
        // "interval" (8) becomes 20 wide, "exception-on-error" (18) stays 20 wide, and a
        // 19-character label would become 21.
        label.resize(std::max<std::size_t>(label.size() + 2, 20), ' ');
        out << "  " << label << value << '\n';
    };
    row("logical-name", OneLine(control.LogicalName()));
    row("extensions", ExtensionsText(control.Extensions()));
    row("flags", QueryFlagsText(control.AutoQueryFlags()));
    const std::int32_t interval = control.AutoQueryInterval();
    // A positive interval such as 250 shows as "250 ms"; zero or less shows as "(no polling)".
    row("interval", std::to_string(interval) + (interval > 0 ? " ms" : " (no polling)"));
    row("auto-configure", OnOff(control.AutoConfigure()));
    row("enabled", OnOff(control.Enabled()));
    row("style", StyleText(control.UIStyle()));
    row("exception-on-error", OnOff(control.ExceptionOnError()));

    const auto channels = control.Channels();
    // Reads "outputs: none" when empty, otherwise a header followed by one indented NAME:SETTINGS
    // line per output.
    out << "outputs" << (channels->Count() == 0 ? ": none" : "") << '\n';
    for (const auto& channel : *channels)
        out << "  " << OneLine(channel->Name()) << ':' << ChannelSettingsText(*channel) << '\n';

    const auto configurations = control.Configurations();
    out << "configurations" << (configurations->Count() == 0 ? ": none" : "") << '\n';
    // Positions count from 1, as in ListConfigurations.
    std::int32_t position = 0;
    // Each configuration is opened as a snapshot through the document to show the logical name and
    // outputs it holds.
    for (const auto& configuration : *configurations)
        out << "  " << ++position << "  " << Quoted(OneLine(configuration->Name())) << ": "
            << SnapshotText(*document.Snapshot(*configuration)) << '\n';
}

/// The output's settings named as the output description's keys.
std::string JsonChannel(const TQIviDCPowerChannel& channel) {
    // Keys use underscores where the description keys use hyphens (ovp_enabled for ovp-enabled).
    // trip is true only for the trip behaviour; any other behaviour gives false.
    std::string json = "{\"name\":" + JsonString(channel.Name());
    const auto member = [&](std::string_view key, const std::string& value) {
        json += ",\"" + std::string(key) + "\":" + value;
    };
    member("v", JsonNumber(channel.VoltageLevel()));
    member("i", JsonNumber(channel.CurrentLimit()));
    member("ovp", JsonNumber(channel.OVPLimit()));
    member("ovp_enabled", JsonBool(channel.OVPEnabled()));
    member("trip", JsonBool(channel.CurrentLimitBehavior() == tqividcpowerCurrentTrip));
    member("enabled", JsonBool(channel.OutputEnabled()));
    member("range_mode", JsonString(RangeModeText(channel.OutputRangeMode())));
    member("v_range", JsonNumber(channel.VoltageRange()));
    member("i_range", JsonNumber(channel.CurrentRange()));
    member("trig_source", JsonString(TriggerSourceText(channel.TriggerSource())));
    member("trig_v", JsonNumber(channel.TriggeredVoltageLevel()));
    member("trig_i", JsonNumber(channel.TriggeredCurrentLimit()));
    return json + "}";
}

/// The control's members of a JSON object, from ,"logical_name" on.
void ShowControlJson(BenchDocument& document, std::ostream& out) {
    // Writes members beginning with a comma, so the caller must already have opened the object and
    // written its first member ("file" or "component").
    TQIviDCPower& control = document.Control();
    out << ",\"logical_name\":" << JsonString(control.LogicalName())
        << ",\"extensions\":" << JsonString(ExtensionsText(control.Extensions()))
        << ",\"flags\":" << JsonString(QueryFlagsText(control.AutoQueryFlags()))
        << ",\"interval_ms\":" << control.AutoQueryInterval()
        << ",\"auto_configure\":" << JsonBool(control.AutoConfigure())
        << ",\"enabled\":" << JsonBool(control.Enabled())
        << ",\"style\":" << JsonString(StyleText(control.UIStyle()))
        << ",\"exception_on_error\":" << JsonBool(control.ExceptionOnError()) << ",\"outputs\":[";
    // The separator is empty before the first element and a comma before each later one.
    const char* separator = "";
    for (const auto& channel : *control.Channels()) {
        out << separator << JsonChannel(*channel);
        separator = ",";
    }
    out << "],\"configurations\":[";
    separator = "";
    for (const auto& configuration : *control.Configurations()) {
        // Only the snapshot's logical name and output names are listed, not their settings.
        const auto snapshot = document.Snapshot(*configuration);
        out << separator << "{\"name\":" << JsonString(configuration->Name())
            << ",\"logical_name\":" << JsonString(snapshot->LogicalName()) << ",\"outputs\":[";
        const char* comma = "";
        for (const auto& channel : *snapshot->Channels()) {
            out << comma << JsonString(channel->Name());
            comma = ",";
        }
        out << "]}";
        separator = ",";
    }
    out << "]";
}

/// A file of one control: its settings; a host's state: each component's, under its name.
void Show(BenchDocument& document, bool json, std::ostream& out, std::ostream& err) {
    const std::string file = document.Path().string();
    // A file of one control gets a single object or block; a host's state gets one per component,
    // below.
    if (!document.IsHostState()) {
        if (json) {
            out << "{\"file\":" << JsonString(file);
            ShowControlJson(document, out);
            out << "}\n";
        } else {
            out << "bench " << OneLine(file) << '\n';
            ShowControlText(document, out);
        }
        return;
    }
    const auto& components = document.Components();
    if (json)
        out << "{\"file\":" << JsonString(file) << ",\"components\":[";
    else
        out << "bench " << OneLine(file) << ": the desktop host's state, " << components.size()
            << (components.size() == 1 ? " component" : " components")
            << " (tqdcpower run --bench FILE --component NAME runs one)\n";
    // The first component's warnings were given when the file was opened.
    const std::vector<std::string> given = document.UnknownKeyWarnings();
    // The set holds warning texts, so a warning shared by several components is printed once;
    // insert().second is false for a text seen before.
    std::set<std::string> warned(given.begin(), given.end());
    for (std::size_t i = 0; i < components.size(); ++i) {
        // After Select, the document's control is component i, so the warnings and the control
        // shown below are that component's; the last component stays selected afterwards.
        document.Select(i);
        for (const std::string& warning : document.UnknownKeyWarnings())
            if (warned.insert(warning).second)
                err << "tqdcpower: warning: " << OneLine(warning) << '\n';
        if (json) {
            out << (i == 0 ? "" : ",") << "{\"component\":" << JsonString(components[i].name);
            ShowControlJson(document, out);
            out << "}";
        } else {
            out << "component " << Quoted(OneLine(components[i].name)) << '\n';
            ShowControlText(document, out);
        }
    }
    if (json) out << "]}\n";
}

// One line per configuration, also in JSON: separate objects, not an array.
void ListConfigurations(BenchDocument& document, bool json, std::ostream& out) {
    std::int32_t position = 0;
    for (const auto& configuration : *document.Control().Configurations()) {
        ++position;
        if (json)
            out << "{\"position\":" << position << ",\"name\":" << JsonString(configuration->Name())
                << "}\n";
        else
            out << position << "  " << OneLine(configuration->Name()) << '\n';
    }
}

/// Adding a configuration under a name the bench has already is refused (the component refuses
/// an output's itself).
void RefuseDuplicate(BenchDocument& document, const BenchCommand& command) {
    const std::string file = document.Path().string();
    // A positive index is taken to mean the name exists. Only ConfigAdd is refused here;
    // ConfigImport uses the same test to choose between Import and Add.
    if (command.action == BenchAction::ConfigAdd &&
        document.Control().Configurations()->IndexOfName(command.name) > 0)
        throw BenchFileError(file + " has a configuration named " + Quoted(command.name) +
                             " already; tqdcpower bench config store replaces its snapshot");
}

/// Adds the output, telling what to do instead when the component refuses its name as taken.
void AddChannel(BenchDocument& document, const BenchCommand& command) {
    const auto channels = document.Control().Channels();
    // The count before the add tells the handler below whether the output was added before the
    // error.
    const std::int32_t before = channels->Count();
    try {
        document.Checked([&] {
            // The settings are applied only when Add returned a channel.
            if (const auto channel = channels->Add(command.name)) command.channel.ApplyTo(*channel);
        });
    } catch (const TQIviError& error) {
        // Added, then a setting was refused; or refused for another reason than the name.
        if (channels->Count() != before || !channels->HasName(command.name)) throw;
        // The message quotes the name as the existing output carries it, looked up by the
        // requested name.
        throw ExplainedError(error, document.Path().string() + " has an output named " +
                                        Quoted(channels->Item(command.name)->Name()) +
                                        " already; tqdcpower bench channel set changes it");
    }
}

/// The commands that change the bench; the file is saved after each.
void Edit(BenchDocument& document, const BenchCommand& command) {
    TQIviDCPower& control = document.Control();
    const auto channels = control.Channels();
    const auto configurations = control.Configurations();
    // Both checks run before any change, so a refused command leaves the control and the file as
    // they were.
    document.CheckChangeable();
    RefuseDuplicate(document, command);
    switch (command.action) {
        case BenchAction::Set:
            document.Checked([&] { command.settings.ApplyTo(control); });
            break;
        case BenchAction::ChannelAdd:
            AddChannel(document, command);
            break;
        case BenchAction::ChannelSet: {
            // The output is looked up before Checked, so an unknown name fails before anything
            // changes.
            const auto channel = document.Channel(command.name);
            document.Checked([&] { command.channel.ApplyTo(*channel); });
            break;
        }
        case BenchAction::ChannelRemove: {
            const auto channel = document.Channel(command.name);
            // Removal goes by the index of the looked-up channel object in the collection.
            document.Checked([&] { channels->Remove(channels->IndexOf(channel.get())); });
            break;
        }
        case BenchAction::ConfigAdd:
            document.Checked([&] { configurations->Add(command.name); });
            break;
        case BenchAction::ConfigStore: {
            const auto configuration = document.Configuration(command.name);
            document.Checked([&] { configuration->Store(); });
            break;
        }
        case BenchAction::ConfigLoad:
            // Unlike the other cases, the load is not wrapped in Checked here; the document's Load
            // does the work.
            document.Load(*document.Configuration(command.name));
            break;
        case BenchAction::ConfigRemove: {
            const auto configuration = document.Configuration(command.name);
            document.Checked(
                [&] { configurations->Remove(configurations->IndexOfName(command.name)); });
            break;
        }
        case BenchAction::ConfigImport:
            // An existing configuration has its snapshot replaced from the .tqc file; otherwise a
            // new one is added from it.
            if (configurations->IndexOfName(command.name) > 0) {
                const auto configuration = document.Configuration(command.name);
                document.Checked([&] { configuration->Import(command.tqcFile); });
            } else {
                document.Checked([&] { configurations->Add(command.name, command.tqcFile); });
            }
            break;
        default:
            // Actions not handled here return without saving.
            return;
    }
    // Reached only when the case completed without throwing, so a refused change is never written
    // to the file.
    document.Save();
}

/// Refuses to export over the bench file itself, and over any other file without --force.
void CheckExportTarget(const BenchCommand& command) {
    // The files being read, the store's and the bench file, must not be overwritten by the export.
    std::vector<ReadFile> read = StoreRead();
    read.push_back({command.file, "the bench file"});
    CheckOutputPath(command.tqcFile, read);
    std::error_code error;
    // The error_code overload of exists returns false when the check itself fails, so such a
    // target counts as absent.
    if (!command.force && std::filesystem::exists(command.tqcFile, error))
        throw BenchFileError(command.tqcFile + " exists already (--force replaces it)");
}

}  // namespace

int RunBenchCommand(const BenchCommand& command, Console& console) {
    using Start = BenchDocument::Start;
    // Opens the bench file, telling of the keys the control does not know.
    const auto open = [&](Start start) {
        // Every open prints the control's unknown keys as warnings once, before the command runs.
        auto document = std::make_unique<BenchDocument>(command.file, start, console.interrupted);
        for (const std::string& warning : document->UnknownKeyWarnings())
            console.err << "tqdcpower: warning: " << OneLine(warning) << '\n';
        return document;
    };
    switch (command.action) {
        case BenchAction::New: {
            std::error_code error;
            // New does not use open: it starts from defaults without reading the file, and the
            // file is saved even when no logical name is given.
            if (!command.force && std::filesystem::exists(command.file, error))
                throw BenchFileError(command.file + " exists already (--force replaces it)");
            BenchDocument document(command.file, Start::Defaults);
            if (command.logicalName)
                document.Checked([&] { document.Control().SetLogicalName(*command.logicalName); });
            document.Save();
            break;
        }
        case BenchAction::Show: {
            const auto document = open(Start::File);
            Show(*document, command.json, console.out, console.err);
            break;
        }
        case BenchAction::ConfigList: {
            const auto document = open(Start::File);
            ListConfigurations(*document, command.json, console.out);
            break;
        }
        case BenchAction::ConfigExport: {
            // The target is checked before the bench file is opened, so a refused target fails
            // without reading it.
            CheckExportTarget(command);
            const auto document = open(Start::File);
            const auto configuration = document->Configuration(command.name);
            document->Checked([&] { configuration->Export(command.tqcFile); });
            break;
        }
        default: {
            // Every other action is an edit, which Edit saves.
            const auto document = open(Start::File);
            Edit(*document, command);
        }
    }
    // Output is flushed only on success; exceptions leave this function and are reported by the
    // caller.
    console.out << std::flush;
    return kExitOk;
}

}  // namespace tqivi::cli
