/*
 * Registers the class-driver functions on a session's bus object, each as a method on
 * kDriverInterface that forwards its arguments to the registry's IIviDCPwr driver. Every handler
 * captures a Target by value and asks the registry for the session's handle at call time, so the
 * object keeps working after the handle changes, and a registry refusal surfaces as a bus error.
 * Out parameters come back as a tuple led by the driver's status; ViBoolean values travel as bool,
 * and string reads go through a local buffer sized from the caller's request. Five helpers each
 * add one group of methods, and RegisterDriverMethods runs them all.
 */
#include "driver_methods.h"

#include <string>
#include <tuple>
#include <vector>

#include <sdbus-c++/Error.h>

#include "tqivi/session_bus.h"

namespace tqsessiond {

namespace {

using tqivi::ViBoolean;
using tqivi::ViInt32;
using tqivi::ViReal64;
using tqivi::ViStatus;
using tqivi::session_bus::kDriverInterface;
using Text = const std::string&;

/// The text a string read left in a buffer of size characters.
std::string BufferText(const std::vector<char>& buffer, ViInt32 size) {
    // Reads up to the first NUL; when size is 0 or less the driver was told there is no room, so
    // the one-character buffer is not read and the result is empty.
    return size > 0 ? std::string(buffer.data()) : std::string();
}

/// The session's handle and driver, looked up at every call: a session opened again by
/// another user has a new handle.
struct Target {
    SessionRegistry& registry;
    std::uint64_t id;
    // A RegistryError from the lookup becomes a bus error here, because the driver handlers are
    // not wrapped in Refusing the way the session object's own methods are.
    ViSession Handle() const {
        try {
            return registry.Handle(id);
        } catch (const RegistryError& refused) {
            throw sdbus::Error(tqivi::session_bus::kErrorName, refused.what());
        }
    }
    // Driver takes no id: the registry gives one driver for all sessions, and only the handle
    // tells them apart.
    IIviDCPwr& Driver() const { return registry.Driver(); }
};

template <class Handler>
void Method(sdbus::IObject& object, const char* name, Handler&& handler) {
    // The handler's parameter and return types alone shape the method's signature; no parameter
    // names are registered, unlike the manager's methods.
    object.registerMethod(name)
        .onInterface(kDriverInterface)
        .implementedAs(std::forward<Handler>(handler));
}

void RegisterConfigure(sdbus::IObject& object, Target t) {
    // ch is the channel name, passed to the driver as a C string; the returned ViStatus is the
    // method's only reply.
    Method(object, "ConfigureOutputRange", [t](Text ch, ViInt32 type, ViReal64 range) {
        return t.Driver().ConfigureOutputRange(t.Handle(), ch.c_str(), type, range);
    });
    Method(object, "ConfigureCurrentLimit", [t](Text ch, ViInt32 behavior, ViReal64 limit) {
        return t.Driver().ConfigureCurrentLimit(t.Handle(), ch.c_str(), behavior, limit);
    });
    Method(object, "ConfigureOVP", [t](Text ch, bool enabled, ViReal64 limit) {
        // Bus bools become 1 or 0 for the driver's ViBoolean parameter.
        return t.Driver().ConfigureOVP(t.Handle(), ch.c_str(), enabled ? 1 : 0, limit);
    });
    Method(object, "ConfigureTriggerSource", [t](Text ch, ViInt32 source) {
        return t.Driver().ConfigureTriggerSource(t.Handle(), ch.c_str(), source);
    });
    Method(object, "ConfigureTriggeredVoltageLevel", [t](Text ch, ViReal64 level) {
        return t.Driver().ConfigureTriggeredVoltageLevel(t.Handle(), ch.c_str(), level);
    });
    Method(object, "ConfigureTriggeredCurrentLimit", [t](Text ch, ViReal64 limit) {
        return t.Driver().ConfigureTriggeredCurrentLimit(t.Handle(), ch.c_str(), limit);
    });
    Method(object, "ConfigureVoltageLevel", [t](Text ch, ViReal64 level) {
        return t.Driver().ConfigureVoltageLevel(t.Handle(), ch.c_str(), level);
    });
    Method(object, "ConfigureOutputEnabled", [t](Text ch, bool enabled) {
        return t.Driver().ConfigureOutputEnabled(t.Handle(), ch.c_str(), enabled ? 1 : 0);
    });
}

void RegisterOperations(sdbus::IObject& object, Target t) {
    // Operations on the whole session take no channel.
    Method(object, "Initiate", [t] { return t.Driver().Initiate(t.Handle()); });
    Method(object, "Abort", [t] { return t.Driver().Abort(t.Handle()); });
    Method(object, "SendSoftwareTrigger",
           [t] { return t.Driver().SendSoftwareTrigger(t.Handle()); });
    Method(object, "ResetOutputProtection",
           [t](Text ch) { return t.Driver().ResetOutputProtection(t.Handle(), ch.c_str()); });
    Method(object, "QueryMaxCurrentLimit", [t](Text ch, ViReal64 voltage) {
        // Out values start at 0 so the reply carries a defined number if the driver fails without
        // writing them.
        ViReal64 value = 0;
        const ViStatus status =
            t.Driver().QueryMaxCurrentLimit(t.Handle(), ch.c_str(), voltage, &value);
        return std::make_tuple(status, value);
    });
    Method(object, "QueryMaxVoltageLevel", [t](Text ch, ViReal64 current) {
        ViReal64 value = 0;
        const ViStatus status =
            t.Driver().QueryMaxVoltageLevel(t.Handle(), ch.c_str(), current, &value);
        return std::make_tuple(status, value);
    });
    Method(object, "QueryOutputState", [t](Text ch, ViInt32 state) {
        ViBoolean value = 0;
        const ViStatus status = t.Driver().QueryOutputState(t.Handle(), ch.c_str(), state, &value);
        // The ViBoolean is compared with 0, so any nonzero driver value answers true.
        return std::make_tuple(status, value != 0);
    });
    Method(object, "Measure", [t](Text ch, ViInt32 type) {
        ViReal64 value = 0;
        const ViStatus status = t.Driver().Measure(t.Handle(), ch.c_str(), type, &value);
        return std::make_tuple(status, value);
    });
}

void RegisterAttributeReads(sdbus::IObject& object, Target t) {
    Method(object, "GetAttributeViBoolean", [t](Text ch, std::uint32_t id) {
        ViBoolean value = 0;
        const ViStatus status =
            t.Driver().GetAttributeViBoolean(t.Handle(), ch.c_str(), id, &value);
        return std::make_tuple(status, value != 0);
    });
    Method(object, "GetAttributeViInt32", [t](Text ch, std::uint32_t id) {
        ViInt32 value = 0;
        const ViStatus status = t.Driver().GetAttributeViInt32(t.Handle(), ch.c_str(), id, &value);
        return std::make_tuple(status, value);
    });
    Method(object, "GetAttributeViReal64", [t](Text ch, std::uint32_t id) {
        ViReal64 value = 0;
        const ViStatus status = t.Driver().GetAttributeViReal64(t.Handle(), ch.c_str(), id, &value);
        return std::make_tuple(status, value);
    });
    Method(object, "GetAttributeViSession", [t](Text ch, std::uint32_t id) {
        ViSession value = 0;
        const ViStatus status =
            t.Driver().GetAttributeViSession(t.Handle(), ch.c_str(), id, &value);
        return std::make_tuple(status, value);
    });
    Method(object, "GetAttributeViString", [t](Text ch, std::uint32_t id, ViInt32 size) {
        // The buffer holds size zero-filled characters, at least one so data() always points at
        // storage: size 256 gives 256 characters, size 0 gives one and an empty answer.
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
        const ViStatus status =
            t.Driver().GetAttributeViString(t.Handle(), ch.c_str(), id, size, buffer.data());
        return std::make_tuple(status, BufferText(buffer, size));
    });
}

void RegisterAttributeChecks(sdbus::IObject& object, Target t) {
    Method(object, "CheckAttributeViBoolean", [t](Text ch, std::uint32_t id, bool value) {
        // Checks return only the driver's status; nothing is written to the attribute.
        return t.Driver().CheckAttributeViBoolean(t.Handle(), ch.c_str(), id, value ? 1 : 0);
    });
    Method(object, "CheckAttributeViInt32", [t](Text ch, std::uint32_t id, ViInt32 value) {
        return t.Driver().CheckAttributeViInt32(t.Handle(), ch.c_str(), id, value);
    });
    Method(object, "CheckAttributeViReal64", [t](Text ch, std::uint32_t id, ViReal64 value) {
        return t.Driver().CheckAttributeViReal64(t.Handle(), ch.c_str(), id, value);
    });
    Method(object, "CheckAttributeViSession", [t](Text ch, std::uint32_t id, ViSession value) {
        return t.Driver().CheckAttributeViSession(t.Handle(), ch.c_str(), id, value);
    });
    Method(object, "CheckAttributeViString", [t](Text ch, std::uint32_t id, Text value) {
        return t.Driver().CheckAttributeViString(t.Handle(), ch.c_str(), id, value.c_str());
    });
}

void RegisterDirectIo(sdbus::IObject& object, Target t) {
    Method(object, "WriteInstrData",
           [t](Text command) { return t.Driver().WriteInstrData(t.Handle(), command.c_str()); });
    Method(object, "QueryInstrData", [t](Text query, ViInt32 size) {
        // Same sizing rule as GetAttributeViString: a size of 0 or less answers the status with an
        // empty text.
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
        const ViStatus status =
            t.Driver().QueryInstrData(t.Handle(), query.c_str(), size, buffer.data());
        return std::make_tuple(status, BufferText(buffer, size));
    });
    Method(object, "error_query", [t] {
        ViInt32 code = 0;
        // The caller gives no size here: the buffer is kErrorMessageSize characters, zero-filled,
        // and the text is read up to its first NUL.
        std::vector<char> message(tqivi::kErrorMessageSize, '\0');
        const ViStatus status = t.Driver().error_query(t.Handle(), &code, message.data());
        return std::make_tuple(status, code, std::string(message.data()));
    });
    // of is the status code whose message text is asked for.
    Method(object, "error_message", [t](ViStatus of) {
        std::vector<char> message(tqivi::kErrorMessageSize, '\0');
        const ViStatus status = t.Driver().error_message(t.Handle(), of, message.data());
        return std::make_tuple(status, std::string(message.data()));
    });
}

}  // namespace

void RegisterDriverMethods(sdbus::IObject& object, SessionRegistry& registry, std::uint64_t id) {
    // Each group receives a copy of target, which refers to the registry rather than copying it,
    // so the registry has to outlive the object.
    const Target target{registry, id};
    RegisterConfigure(object, target);
    RegisterOperations(object, target);
    RegisterAttributeReads(object, target);
    RegisterAttributeChecks(object, target);
    RegisterDirectIo(object, target);
}

}  // namespace tqsessiond
