// The command line of tqdcpower, parsed into one request per command.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tqdcpower/bench_description.h"
#include "tqdcpower/channel_description.h"
#include "tqdcpower/control_settings.h"

namespace tqivi::cli {

/// How events are shown: Auto redraws a live view on a terminal and prints lines otherwise.
enum class ViewMode { Auto, Lines, Json };

/// `help [COMMAND]`, `--help` anywhere in a command's options; command empty for the overview.
struct HelpRequest {
    std::string command;
};
struct VersionRequest {};
struct DemoOptions {
    /// Each of the two phases: before and after the trigger.
    std::chrono::milliseconds phase{3000};
    std::int32_t intervalMs = 250;
    ViewMode view = ViewMode::Auto;
};
struct ListOptions {
    bool json = false;
    /// `--scan`: the instruments connected instead of the logical names.
    bool scan = false;
    /// `--host HOST`: a LAN host whose VXI-11 instrument is asked too.
    std::vector<std::string> hosts;
    /// `--serial-options TEXT`: serial ports are asked with these settings.
    std::optional<std::string> serialOptions;
};
/// `serve`: the simulated supply as a SCPI instrument on a TCP port.
struct ServeOptions {
    std::string bindAddress = "127.0.0.1";
    std::uint16_t port = 5025;
    std::string profile = "generic";
    /// The *IDN? answer; empty for the profile's own.
    std::string identity;
    /// Simulated-supply options reshaping the served outputs.
    std::string modelOptions;
    std::size_t maxClients = 128;
    unsigned idleSeconds = 300;
    /// `--usbtmc PATH`: also a stand-in for a usbtmc device file at PATH.
    std::string usbtmcPath;
    /// `--serial`: also on a pseudo-terminal, as on a serial port.
    bool pseudoTerminal = false;
    /// Answer as a VXI-11 instrument too, registered with the host's portmapper.
    bool vxi11 = false;
};
/// Which of a run's settings the command line gave; with a bench file they override the file's.
struct GivenSettings {
    bool logicalName = false;
    bool extensions = false;
    bool queryFlags = false;
    bool intervalMs = false;
};
struct RunOptions {
    BenchDescription bench;
    /// `--bench FILE` (or `bench run FILE`): the control, its outputs and settings come from a
    /// bench file, and bench holds the settings of the command line that override it.
    std::optional<std::string> benchFile;
    /// `--component NAME`: the component of a host's state (a file the desktop host saved) to
    /// run; a file of one control names its control TQIviDCPower1.
    std::optional<std::string> component;
    GivenSettings given;
    /// Loop time to poll for after Configure (and the trigger); with --polls, polls × interval.
    std::chrono::milliseconds duration{3000};
    std::optional<std::int32_t> polls;
    bool trigger = false;
    bool strict = false;
    /// --reconnect: a session that stopped answering is closed and opened again, with waits
    /// that double from 1 s to 60 s between attempts.
    bool reconnect = false;
    /// --off-at-exit: every output is switched off before the session closes, also after
    /// Ctrl-C or a failure.
    bool offAtExit = false;
    /// --csv FILE: every reading also goes to FILE with its wall-clock time.
    std::optional<std::string> csvFile;
    /// --force: --csv replaces a file that exists.
    bool force = false;
    ViewMode view = ViewMode::Auto;
};

enum class BenchAction {
    New,
    Show,
    Set,
    ChannelAdd,
    ChannelSet,
    ChannelRemove,
    ConfigAdd,
    ConfigStore,
    ConfigLoad,
    ConfigRemove,
    ConfigList,
    ConfigExport,
    ConfigImport,
};
/// `bench ACTION FILE ...`, the commands that keep a bench file (`bench run` is a RunOptions).
struct BenchCommand {
    BenchAction action = BenchAction::Show;
    std::string file;
    /// The output or configuration the action names.
    std::string name;
    /// new: the logical name given with --name.
    std::optional<std::string> logicalName;
    /// new and config export: --force replaces a file that exists.
    bool force = false;
    /// show and config list: JSON instead of text.
    bool json = false;
    /// set: the settings given.
    ControlSettings settings;
    /// channel add and set: the output's settings.
    ChannelDescription channel;
    /// config export and import: the .tqc file.
    std::string tqcFile;
};

/// `set` and `measure`: one session, one action, closed again.
struct OneShotOptions {
    enum class Action { Set, Measure };
    Action action = Action::Measure;
    /// The logical name, option string and outputs (set: with the settings to write).
    BenchDescription bench;
    /// measure: one JSON object per output.
    bool json = false;
};

/// `identify NAME`, `scpi NAME LINE`, `errors NAME`: the instrument itself, through direct I/O.
struct InstrumentCommand {
    enum class Action { Identify, Scpi, Errors };
    Action action = Action::Identify;
    std::string logicalName;
    std::string initOptions;
    /// scpi: the command or query, sent as it is.
    std::string line;
    bool json = false;
};

using CommandLine = std::variant<HelpRequest, VersionRequest, DemoOptions, ListOptions, RunOptions,
                                 BenchCommand, ServeOptions, OneShotOptions, InstrumentCommand>;

/// A command line that cannot be run; what() names the option or value at fault.
class UsageError : public std::runtime_error {
public:
    UsageError(std::string command, const std::string& message)
        : std::runtime_error(message), command_(std::move(command)) {}
    /// The command whose usage applies; empty for the overview.
    const std::string& Command() const { return command_; }

private:
    std::string command_;
};

/// One option of a command, as its parser reads it and its help shows it.
struct OptionRow {
    std::string_view name;   ///< "--seconds"
    std::string_view value;  ///< what follows the name in the help ("S"); empty: takes no value
    std::string_view help;   ///< lines separated by '\n'
};

/// The options command's parser reads, in the order its help lists them (demo, list, run,
/// serve, set, measure, identify, scpi, errors); empty for any other command, whose help is
/// written out whole.
std::vector<OptionRow> CommandOptions(std::string_view command);

/// Parses the arguments after the program name. Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);

}  // namespace tqivi::cli
