/*
 * Tests the command-line parser against tables of argument lists. Each accepted list is reduced by
 * Summary to one line of text and compared with the expected line. Each refused list is paired
 * with the command the error is charged to and the exact message. ViewText and Summary write each
 * variant of the parsed result as text, so a wrong parse shows up as a string difference.
 */
#include "tqdcpower/arguments.h"
#include "apps/parse_cases.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tqivi::cli {
namespace {

// Maps each view mode to the word the tables use. "?" covers values outside the enum.
const char* ViewText(ViewMode view) {
    switch (view) {
        case ViewMode::Auto:
            return "auto";
        case ViewMode::Lines:
            return "lines";
        case ViewMode::Json:
            return "json";
    }
    return "?";
}

/// The parsed request in one line, so that a table can state it.
std::string Summary(const CommandLine& commandLine) {
    // The alternatives are tried in order: help, version, demo and list. What remains is read with
    // std::get<RunOptions>, which throws std::bad_variant_access if the variant holds any other
    // alternative.
    if (const auto* help = std::get_if<HelpRequest>(&commandLine)) return "help " + help->command;
    if (std::holds_alternative<VersionRequest>(commandLine)) return "version";
    if (const auto* demo = std::get_if<DemoOptions>(&commandLine))
        return "demo phase=" + std::to_string(demo->phase.count()) +
               " interval=" + std::to_string(demo->intervalMs) + " view=" + ViewText(demo->view);
    if (const auto* list = std::get_if<ListOptions>(&commandLine)) {
        std::string text = std::string("list json=") + (list->json ? "1" : "0");
        if (list->scan) text += " scan";
        // Hosts are appended in the order given, so two --host options read "host=a host=b".
        for (const auto& host : list->hosts) text += " host=" + host;
        if (list->serialOptions) text += " serial=" + *list->serialOptions;
        return text;
    }
    const auto& run = std::get<RunOptions>(commandLine);
    std::string channels;
    // Each channel name is followed by ";", so the outputs A and B read "A;B;".
    for (const auto& channel : run.bench.channels) channels += channel.name + ";";
    return "run name=" + run.bench.logicalName + " init=" + run.bench.initOptions +
           " channels=" + channels + " ext=" + std::to_string(run.bench.extensions) +
           " flags=" + std::to_string(run.bench.queryFlags) +
           " interval=" + std::to_string(run.bench.intervalMs) +
           " duration=" + std::to_string(run.duration.count()) +
           " polls=" + (run.polls ? std::to_string(*run.polls) : "-") +
           " trigger=" + (run.trigger ? "1" : "0") + " strict=" + (run.strict ? "1" : "0") +
           " view=" + ViewText(run.view);
}

TEST(ParseCommandLine, GoodCommandLines) {
    // The tail shared by run cases that leave flags, interval, duration, polls and trigger at
    // their defaults: flags -1, a 250 ms interval, 3000 ms and no polls.
    const std::string runDefaults = " flags=-1 interval=250 duration=3000 polls=- trigger=0";
    // No arguments parse as demo, and --seconds is turned into milliseconds, so 1.5 gives phase
    // 1500. With --polls the duration is polls times the interval: 2 polls at 100 ms give 200 and
    // 3 at 20 ms give 60, in either option order. --trigger changes ext from 4 to 7 only when
    // --extensions is absent. Every form of help parses to a help request whatever else is given,
    // naming the command only when the command comes before it.
    const test::ParsedCase cases[] = {
        {{}, "demo phase=3000 interval=250 view=auto"},
        {{"--json"}, "demo phase=3000 interval=250 view=json"},
        {{"--seconds", "2"}, "demo phase=2000 interval=250 view=auto"},
        {{"demo", "--seconds", "1.5", "--interval=100", "--lines"},
         "demo phase=1500 interval=100 view=lines"},
        {{"demo", "--seconds=0"}, "demo phase=0 interval=250 view=auto"},
        {{"list"}, "list json=0"},
        {{"--json", "list"}, "list json=1"},
        {{"list", "--json"}, "list json=1"},
        {{"list", "--scan", "--host", "a", "--host", "b", "--serial-options", "baud=9600"},
         "list json=0 scan host=a host=b serial=baud=9600"},
        {{"run", "--channel", "Channel1"},
         "run name=SamplePowerSupply init= channels=Channel1; ext=4" + runDefaults +
             " strict=0 view=auto"},
        {{"run", "--channel", "Channel1:v=5", "--polls", "2", "--interval", "100", "--json"},
         "run name=SamplePowerSupply init= channels=Channel1; ext=4 flags=-1 interval=100 "
         "duration=200 polls=2 trigger=0 strict=0 view=json"},
        // The interval may come after --polls.
        {{"run", "--polls=3", "--channel=A", "--interval=20"},
         "run name=SamplePowerSupply init= channels=A; ext=4 flags=-1 interval=20 duration=60 "
         "polls=3 trigger=0 strict=0 view=auto"},
        // --trigger brings the trigger extensions unless --extensions says otherwise.
        {{"run", "--channel", "A", "--trigger"},
         "run name=SamplePowerSupply init= channels=A; ext=7 flags=-1 interval=250 "
         "duration=3000 polls=- trigger=1 strict=0 view=auto"},
        {{"run", "--extensions", "measurement", "--channel", "A", "--trigger"},
         "run name=SamplePowerSupply init= channels=A; ext=4 flags=-1 interval=250 "
         "duration=3000 polls=- trigger=1 strict=0 view=auto"},
        {{"run", "--channel", "A", "--extensions", "none", "--flags", "cv,v"},
         "run name=SamplePowerSupply init= channels=A; ext=0 flags=33 interval=250 "
         "duration=3000 polls=- trigger=0 strict=0 view=auto"},
        {{"run", "--channel", "A", "--extensions", "software-trigger,trigger", "--flags", "none"},
         "run name=SamplePowerSupply init= channels=A; ext=3 flags=0 interval=250 "
         "duration=3000 polls=- trigger=0 strict=0 view=auto"},
        {{"run", "--channel", "A", "--flags", "cc,ov,oc,unreg,i", "--interval", "0", "--seconds",
          "0.25", "--lines"},
         "run name=SamplePowerSupply init= channels=A; ext=4 flags=94 interval=0 duration=250 "
         "polls=- trigger=0 strict=0 view=lines"},
        {{"--json", "run", "--name", "Bench3", "--init-options",
          "Simulate=1, DriverSetup=load=open", "--channel", "A", "--channel", "B:v=1", "--strict"},
         "run name=Bench3 init=Simulate=1, DriverSetup=load=open channels=A;B; ext=4" +
             runDefaults + " strict=1 view=json"},
        {{"--version"}, "version"},
        {{"--help"}, "help "},
        {{"-h"}, "help "},
        {{"help"}, "help "},
        {{"help", "run"}, "help run"},
        {{"list", "--help"}, "help list"},
        // --help wins over anything else a command's options hold.
        {{"run", "--bogus", "-h"}, "help run"},
        {{"--json", "--help", "run"}, "help "},
    };
    test::ExpectParsed(cases, Summary);
}

// The second field is the command the error is charged to. It is empty when no command was
// recognised, as for an unknown word or --version followed by more. It is demo for a bare option,
// since demo is what an empty command line runs.
TEST(ParseCommandLine, BadCommandLinesNameTheOptionAndTheCommand) {
    // The lower bounds differ by command: demo needs an interval of 1 or more and run accepts 0. A
    // value beyond the integer range, such as 99999999999, is refused like a negative one.
    // --seconds refuses -1 and inf. Channel names clash regardless of case: Out and OUT count as
    // one name given twice. "none" cannot be combined with other extensions, and an empty item
    // between commas in --flags is refused.
    const test::RefusedCase cases[] = {
        {{"frobnicate"},
         "",
         "unknown command \"frobnicate\" (commands: demo, list, run, bench, serve, set, measure, "
         "identify, scpi, errors, help)"},
        {{"--version", "run"}, "", "--version takes nothing after it"},
        {{"--bogus"}, "demo", "unknown option \"--bogus\""},
        {{"demo", "-x"}, "demo", "unknown option \"-x\""},
        {{"demo", "stray"}, "demo", "unexpected argument \"stray\""},
        {{"demo", "--seconds"}, "demo", "--seconds needs a value"},
        {{"demo", "--seconds", "abc"},
         "demo",
         "--seconds needs a number of seconds (0 to 1000000), not \"abc\""},
        {{"demo", "--seconds=-1"},
         "demo",
         "--seconds needs a number of seconds (0 to 1000000), not \"-1\""},
        {{"demo", "--seconds", "inf"},
         "demo",
         "--seconds needs a number of seconds (0 to 1000000), not \"inf\""},
        {{"demo", "--interval", "0"},
         "demo",
         "--interval needs a whole number of milliseconds (1 or more), not \"0\""},
        {{"demo", "--json", "--lines"}, "demo", "--json and --lines exclude each other"},
        {{"--json", "demo", "--lines"}, "demo", "--json and --lines exclude each other"},
        {{"list", "--verbose"}, "list", "unknown option \"--verbose\""},
        {{"list", "--json=yes"}, "list", "--json takes no value"},
        {{"list", "--host", "a"}, "list", "--host and --serial-options go with --scan"},
        {{"run"},
         "run",
         "give at least one --channel NAME (SamplePowerSupply has Channel1 and Channel2), or "
         "--bench FILE"},
        {{"run", "--channel"}, "run", "--channel needs a value"},
        {{"run", "--channel", "C:v=abc"},
         "run",
         "--channel \"C:v=abc\": \"v\" needs a number, not \"abc\""},
        {{"run", "--channel", "Out", "--channel", "OUT:v=1"},
         "run",
         "--channel \"OUT\" is given twice"},
        {{"run", "--channel", "A", "--extensions", "trigger,bogus"},
         "run",
         "--extensions needs trigger, software-trigger, measurement or none, not \"bogus\""},
        {{"run", "--channel", "A", "--extensions", "none,trigger"},
         "run",
         "--extensions needs trigger, software-trigger, measurement or none, not \"none\""},
        {{"run", "--channel", "A", "--flags", "cv,,v"},
         "run",
         "--flags needs cv, cc, ov, oc, unreg, v, i, all or none, not \"\""},
        {{"run", "--channel", "A", "--interval", "-5"},
         "run",
         "--interval needs a whole number of milliseconds (0 or more), not \"-5\""},
        {{"run", "--channel", "A", "--interval", "99999999999"},
         "run",
         "--interval needs a whole number of milliseconds (0 or more), not \"99999999999\""},
        {{"run", "--channel", "A", "--interval", "2.5"},
         "run",
         "--interval needs a whole number of milliseconds (0 or more), not \"2.5\""},
        {{"run", "--channel", "A", "--polls", "0"},
         "run",
         "--polls needs a whole number of polls (1 or more), not \"0\""},
        {{"run", "--channel", "A", "--polls", "2", "--seconds", "1"},
         "run",
         "--seconds and --polls exclude each other"},
        {{"run", "--channel", "A", "--polls", "2", "--interval", "0"},
         "run",
         "--polls counts polling ticks: it needs an --interval above 0"},
        {{"run", "--channel", "A", "--trigger=1"}, "run", "--trigger takes no value"},
        {{"run", "--name", ""}, "run", "--name needs a logical name, not \"\""},
        {{"help", "bogus"}, "help", "unknown command \"bogus\""},
        {{"help", "run", "extra"}, "help", "unexpected argument \"extra\""},
    };
    test::ExpectRefused(cases);
}

}  // namespace
}  // namespace tqivi::cli
