// tqdcpower identify, scpi and errors: the instrument of a logical name through direct I/O.
#include <array>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "shared/bench_document.h"
#include "shared/plain_text.h"
#include "tqdcpower/commands.h"
#include "tqdcpower/one_session.h"
#include "tqivi/dc_power.h"
#include "tqivi/driver_access.h"
#include "tqivi/error_codes.h"
#include "tqivi/logical_name_store.h"
#include "tqivi/scpi.h"

namespace tqivi::cli {

namespace {

/// The longest reply taken whole; a driver keeps its replies within its own bound.
constexpr ViInt32 kReplyBufferSize = 64 * 1024 + 1;
/// Entries read from an error queue at most: an instrument that never reports an empty queue
/// cannot keep the command reading.
constexpr int kMaxQueueEntries = 100;

using scpi::InstrumentError;

/// Direct I/O on control's open session: driver errors raised as the component's.
class DirectIo {
public:
    explicit DirectIo(TQIviDCPower& control) : access_(control) {}

    void Write(const std::string& command) {
        access_.Checked("WriteInstrData", [&](IIviDCPwr& driver, ViSession vi) {
            return driver.WriteInstrData(vi, command.c_str());
        });
    }

    /// The reply, and whether the driver had to cut it.
    std::pair<std::string, bool> Query(const std::string& query) {
        std::vector<ViChar> buffer(kReplyBufferSize);
        // A positive status of a string read is the size it needed: the reply was cut.
        const ViStatus status =
            access_.Checked("QueryInstrData", [&](IIviDCPwr& driver, ViSession vi) {
                return driver.QueryInstrData(vi, query.c_str(), kReplyBufferSize, buffer.data());
            });
        return {std::string(buffer.data()), status > 0};
    }

    /// The oldest entry of the error queue, removed from it; code 0 when it is empty.
    InstrumentError NextError() {
        ViInt32 code = 0;
        std::array<ViChar, kErrorMessageSize> message{};
        access_.Checked("error_query", [&](IIviDCPwr& driver, ViSession vi) {
            return driver.error_query(vi, &code, message.data());
        });
        return {code, std::string(message.data())};
    }

    /// Reads the queue until it is empty (at most kMaxQueueEntries entries); full is set when
    /// entries stay unread.
    std::vector<InstrumentError> DrainErrors(bool& full) {
        std::vector<InstrumentError> errors;
        full = true;
        for (int read = 0; read < kMaxQueueEntries; ++read) {
            InstrumentError error = NextError();
            if (error.code == 0) {
                full = false;
                break;
            }
            errors.push_back(std::move(error));
        }
        return errors;
    }

private:
    DriverAccess access_;
};

std::string EntryText(const InstrumentError& error) {
    return OneLine(scpi::FormatErrorReply(error));
}

void WarnFull(Console& console, bool full) {
    if (full)
        console.err << "tqdcpower: read the first " << kMaxQueueEntries
                    << " errors queued; the queue was not empty yet" << std::endl;
}

int Identify(const InstrumentCommand& command, DirectIo& io, Console& console) {
    const std::string reply = io.Query("*IDN?").first;
    const auto identity = scpi::ParseIdentity(reply);
    if (!identity) {
        console.err << "tqdcpower: the reply to *IDN? is not manufacturer,model,serial,firmware: "
                    << OneLine(scpi::Printable(reply)) << std::endl;
        return kExitError;
    }
    const std::pair<std::string_view, const std::string&> fields[] = {
        {"manufacturer", identity->manufacturer},
        {"model", identity->model},
        {"serial", identity->serial},
        {"firmware", identity->firmware}};
    if (command.json) {
        std::string separator = "{";
        for (const auto& [key, value] : fields) {
            console.out << separator << JsonString(key) << ':' << JsonString(value);
            separator = ",";
        }
        console.out << "}\n";
    } else {
        for (const auto& [key, value] : fields)
            console.out << PadRight(std::string(key), 14) << OneLine(value) << '\n';
    }
    return kExitOk;
}

int Scpi(const InstrumentCommand& command, DirectIo& io, Console& console) {
    if (scpi::IsQuery(command.line)) {
        const auto [reply, cut] = io.Query(command.line);
        if (command.json)
            console.out << "{\"reply\":" << JsonString(reply) << "}\n";
        else
            console.out << OneLine(reply) << '\n';
        if (cut)
            console.err << "tqdcpower: the reply was cut to " << kReplyBufferSize - 1 << " bytes"
                        << std::endl;
        return kExitOk;
    }
    io.Write(command.line);
    bool full = false;
    const auto errors = io.DrainErrors(full);
    for (const InstrumentError& error : errors)
        console.err << "tqdcpower: the instrument reported " << EntryText(error) << std::endl;
    WarnFull(console, full);
    return errors.empty() ? kExitOk : kExitError;
}

int Errors(const InstrumentCommand& command, DirectIo& io, Console& console) {
    bool full = false;
    const auto errors = io.DrainErrors(full);
    for (const InstrumentError& error : errors) {
        if (command.json)
            console.out << "{\"code\":" << error.code << ",\"message\":" << JsonString(error.text)
                        << "}\n";
        else
            console.out << EntryText(error) << '\n';
    }
    if (errors.empty() && !command.json) console.out << "no errors queued\n";
    WarnFull(console, full);
    return kExitOk;
}

/// The options errors opens its session with: a logical name of the SCPI driver keeps what the
/// queue held before Init, which Init would otherwise clear.
std::string ErrorsInitOptions(const InstrumentCommand& command) {
    std::string options = command.initOptions;
    try {
        const auto store = LogicalNameStore::Load();
        const LogicalNameEntry* entry = store.Find(command.logicalName);
        if (entry == nullptr || entry->driver != kScpiDriverName) return options;
    } catch (const LogicalNameStoreError&) {
        return options;  // Init reports the store's fault
    }
    // DriverSetup= takes the rest of the option string, and a later key wins.
    if (ToLower(options).find("driversetup=") != std::string::npos) return options + ";errors=keep";
    return options + (options.empty() ? "" : ",") + "DriverSetup=errors=keep";
}

}  // namespace

int RunInstrumentCommand(const InstrumentCommand& command, Console& console) {
    TQIviDCPower control;
    control.InitProperties();
    control.SetExceptionOnError(true);
    control.SetLogicalName(command.logicalName);
    int status = kExitOk;
    try {
        const bool errors = command.action == InstrumentCommand::Action::Errors;
        InOneSession(control, errors ? ErrorsInitOptions(command) : command.initOptions, [&] {
            DirectIo io(control);
            switch (command.action) {
                case InstrumentCommand::Action::Identify:
                    status = Identify(command, io, console);
                    break;
                case InstrumentCommand::Action::Scpi:
                    status = Scpi(command, io, console);
                    break;
                case InstrumentCommand::Action::Errors:
                    status = Errors(command, io, console);
                    break;
            }
        });
    } catch (const TQIviError& error) {
        if (error.Number() != -kErrExtensionNotSupported) throw;
        throw ExplainedError(error, OneLine(command.logicalName) +
                                        " has no direct I/O: its driver does not send commands "
                                        "to an instrument (the simulated supply has none; a "
                                        "logical name of the scpi driver has)");
    }
    console.out << std::flush;
    return status;
}

}  // namespace tqivi::cli
