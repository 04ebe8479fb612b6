// tqdcpower set and measure: one session, one action, closed again.
#include <ostream>
#include <string>

#include "shared/bench_document.h"
#include "shared/plain_text.h"
#include "tqdcpower/commands.h"
#include "tqdcpower/json.h"
#include "tqdcpower/one_session.h"
#include "tqdcpower/unknown_output.h"
#include "tqivi/channels.h"
#include "tqivi/dc_power.h"
#include "tqivi/driver_access.h"
#include "tqivi/error.h"
#include "tqivi/error_codes.h"

namespace tqivi::cli {

namespace {

/// One reading straight from the class driver: a measurement needs no Configure, which would
/// first write the control's settings to the instrument.
double MeasureOnce(TQIviDCPower& control, const TQIviDCPowerChannel& channel, std::int32_t type) {
    ViReal64 value = 0.0;
    // The lambda's returned status goes to Checked together with the channel and the name
    // "Measure"; the reading itself arrives through the pointer to value.
    DriverAccess(control).Checked(channel, "Measure", [&](IIviDCPwr& driver, ViSession vi) {
        return driver.Measure(vi, channel.Name().c_str(), type, &value);
    });
    return value;
}

}  // namespace

int RunOneShot(const OneShotOptions& options, Console& console) {
    TQIviDCPower control;
    // InitProperties comes before any setter; the exception mode makes failures arrive as
    // TQIviError, which the catch below relies on.
    control.InitProperties();
    control.SetExceptionOnError(true);
    control.SetLogicalName(options.bench.logicalName);
    const auto channels = control.Channels();
    for (const ChannelDescription& described : options.bench.channels) {
        // Every described output is added; only Set applies its settings, so for measure the names
        // just choose which outputs are read.
        const auto channel = channels->Add(described.name);
        if (options.action == OneShotOptions::Action::Set) described.ApplyTo(*channel);
    }
    // Built from the control before the session opens, so its text is at hand in the catch after
    // the session has ended.
    const UnknownOutputNote unknownOutput(control);
    try {
        InOneSession(control, options.bench.initOptions, [&] {
            if (options.action == OneShotOptions::Action::Set) {
                // Configure writes the control's settings, including those the channels were given
                // above, to the instrument.
                control.Configure();
                return;
            }
            // Two driver calls per output, voltage first and then current, each as its own
            // Measure.
            for (const auto& channel : *channels) {
                const double volts = MeasureOnce(control, *channel, tqividcpowerMeasureVoltage);
                const double amperes = MeasureOnce(control, *channel, tqividcpowerMeasureCurrent);
                if (options.json)
                    console.out << "{\"output\":" << JsonString(channel->Name())
                                << ",\"voltage\":" << JsonNumber(volts)
                                << ",\"current\":" << JsonNumber(amperes) << "}\n";
                else
                    console.out << OneLine(channel->Name()) << "  " << FormatNumber(volts, 3)
                                << " V  " << FormatNumber(amperes, 3) << " A\n";
            }
        });
    } catch (const TQIviError& error) {
        // The component's message names the output; the driver's names those there are.
        if (error.Number() != -kErrInvalidChannelName || unknownOutput.Text().empty()) throw;
        // Only an invalid-channel-name error with a note to add is replaced; every other error is
        // rethrown unchanged.
        throw ExplainedError(error, unknownOutput.Text());
    }
    // The flush happens only when the session ended without an exception.
    console.out << std::flush;
    return kExitOk;
}

}  // namespace tqivi::cli
