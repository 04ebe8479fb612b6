/*
 * Runs one tqdcpower invocation: drops argv[0], parses the rest into a CommandLine variant,
 * dispatches to the command's Run function, and turns exceptions into messages on console.err.
 * Usage errors return kExitUsage and point to --help. Errors of the component, of bench and CSV
 * files, and any other std::exception print one line and return kExitError. RunCommandLine then
 * replaces the status with InterruptedStatus when the console's interrupt flag is set, unless the
 * status is a usage error. All output goes through the Console, so tests can supply their own
 * streams.
 */
#include "tqdcpower/cli.h"

#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

#include "shared/bench_document.h"
#include "shared/plain_text.h"
#include "tqdcpower/arguments.h"
#include "tqdcpower/commands.h"
#include "tqdcpower/csv_log.h"
#include "tqdcpower/shared_sessions.h"
#include "tqdcpower/usage.h"
#include "tqivi/dc_power.h"
#include "tqivi/error.h"

namespace tqivi::cli {

namespace {

/// The component's own product information, as its AboutBox gives it.
std::string VersionText() {
    // A throwaway control with only a headless user interface exists just to capture what AboutBox
    // reports; at(0) throws std::out_of_range if nothing was recorded, and RunOnce reports that as
    // a general error.
    const auto ui = std::make_shared<HeadlessUserInterface>();
    TQIviDCPower control(TQIviDCPower::Services{nullptr, nullptr, ui});
    control.AboutBox();
    const ProductInfo& product = ui->AboutShown().at(0);
    return "tqdcpower " + product.version + " (" + product.name + " " + product.version + ", " +
           product.build + ")";
}

// The alternatives are tested in turn; the final std::get assumes RunOptions is the only one left
// and throws std::bad_variant_access otherwise.
int Dispatch(const CommandLine& commandLine, Console& console) {
    if (const auto* help = std::get_if<HelpRequest>(&commandLine)) {
        console.out << UsageText(help->command) << std::flush;
        return kExitOk;
    }
    if (std::holds_alternative<VersionRequest>(commandLine)) {
        console.out << VersionText() << std::endl;
        return kExitOk;
    }
    if (const auto* demo = std::get_if<DemoOptions>(&commandLine)) return RunDemo(*demo, console);
    if (const auto* list = std::get_if<ListOptions>(&commandLine)) return RunList(*list, console);
    if (const auto* bench = std::get_if<BenchCommand>(&commandLine))
        return RunBenchCommand(*bench, console);
    if (const auto* serve = std::get_if<ServeOptions>(&commandLine))
        return RunServe(*serve, console);
    if (const auto* shot = std::get_if<OneShotOptions>(&commandLine))
        return RunOneShot(*shot, console);
    if (const auto* instrument = std::get_if<InstrumentCommand>(&commandLine))
        return RunInstrumentCommand(*instrument, console);
    return RunBench(std::get<RunOptions>(commandLine), console);
}

int RunOnce(int argc, const char* const* argv, Console& console) {
    // With argc 0 the range is empty; otherwise argv[0], the program, is skipped.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // "sessions" as the only argument skips ParseCommandLine and the handlers below, so anything
    // RunSessions throws reaches the caller.
    if (arguments.size() == 1 && arguments[0] == "sessions") return RunSessions(console);
    try {
        // A command may find its command line unusable only once it has read a file.
        return Dispatch(ParseCommandLine(arguments), console);
    } catch (const UsageError& error) {
        // For a usage error of the bench command this gives "tqdcpower bench: MESSAGE" and
        // "(tqdcpower bench --help shows the usage)".
        const std::string command =
            error.Command().empty() ? "tqdcpower" : "tqdcpower " + error.Command();
        console.err << command << ": " << OneLine(error.what()) << "\n(" << command
                    << " --help shows the usage)" << std::endl;
        return kExitUsage;
    } catch (const ExplainedError& error) {
        // The component's own report is printed first, then one line of explanation of what to do.
        ReportError(console, error);
        console.err << "tqdcpower: " << OneLine(error.Explanation()) << std::endl;
    } catch (const TQIviError& error) {
        ReportError(console, error);
    } catch (const BenchFileError& error) {
        console.err << "tqdcpower: " << OneLine(error.what()) << std::endl;
    } catch (const CsvFileError& error) {
        console.err << "tqdcpower: " << OneLine(error.what()) << std::endl;
    } catch (const std::exception& error) {
        console.err << "error in tqdcpower: " << OneLine(error.what()) << std::endl;
    }
    // Every caught failure except a usage error ends here.
    return kExitError;
}

}  // namespace

int RunCommandLine(int argc, const char* const* argv, Console& console) {
    const int status = RunOnce(argc, argv, console);
    // The flag is read only after the command has returned, and a null pointer means nothing can
    // interrupt. An interrupt overrides even a successful status, but never a usage error's 2.
    const bool interrupted = console.interrupted != nullptr && *console.interrupted != 0;
    return interrupted && status != kExitUsage ? InterruptedStatus(console) : status;
}

}  // namespace tqivi::cli
