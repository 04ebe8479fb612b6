// tqivi.DCPower: the control with its settings, operations, events and polling.
#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <vector>

#include "arguments.h"
#include "bindings.h"
#include "core_call.h"
#include "enums.h"
#include "events.h"
#include "polling.h"
#include "tqivi/dc_power.h"

namespace tqivi::python {

namespace {

/// A control, its six events and whether it counts as a user of the background thread.
class Supply {
public:
    // Everything runs in one core call with the GIL kept, so the control's default properties, the
    // logical name and the six event links are in place before Python can reach the object. An
    // empty logicalName keeps the control's own default name.
    explicit Supply(const std::string& logicalName) {
        CallCore(Gil::Keep, [&] {
            control_ = std::make_unique<TQIviDCPower>();
            control_->InitProperties();
            if (!logicalName.empty()) control_->SetLogicalName(logicalName);
            Connect();
        });
    }
    // Not copyable: control_ is unique, and the event links capture raw pointers to this object's
    // Event instances.
    Supply(const Supply&) = delete;
    Supply& operator=(const Supply&) = delete;
    // Background use ends first, with any callback exception reported rather than thrown, since a
    // destructor must not throw.
    ~Supply() {
        if (background_) ShutDownQuietly();
        // Closing a session may wait on the instrument; nothing is delivered to Python any more.
        CoreEntry entry(Gil::Release);
        // The links are cleared before the control is destroyed, so its teardown announces nothing
        // to the Python events.
        connections_.clear();
        control_.reset();
    }

    TQIviDCPower& Control() { return *control_; }

    /// Runs call on the control inside the core lock.
    template <class Call>
    auto Keep(Call&& call) {
        // Keep holds the GIL for the whole core call and serves the property reads, the property
        // writes and about_box.
        return CallCore(Gil::Keep, [&] { return call(*control_); });
    }
    // Release lets other Python threads run during the core call; the operations that reach the
    // instrument (init, configure, triggers, closing, auto query) use it.
    template <class Call>
    auto Release(Call&& call) {
        return CallCore(Gil::Release, [&] { return call(*control_); });
    }

    // background_ records that this control counts as one user of the shared poller; a second call
    // adds no second user.
    void StartBackground() {
        // Counted before the call, which lets other threads run while it waits for its turn.
        if (background_) return;
        // Set before the call, so a call that raises resets it and leaves the control not counted;
        // a later start_background then tries again.
        background_ = true;
        try {
            python::StartBackground();
        } catch (...) {
            background_ = false;
            throw;
        }
    }
    void StopBackground() {
        if (!background_) return;
        // Cleared before the call, so even when StopBackground raises a callback's exception this
        // control no longer counts and a repeated stop does nothing.
        background_ = false;
        python::StopBackground();
    }
    // False once the thread has ended, for example after a callback's exception stopped it, even
    // though background_ is still true.
    bool Background() const { return background_ && BackgroundRunning(); }

    /// Stops this control's use of the background thread, then closes an open session.
    void Close() {
        // When stopping raises a callback's exception, Close ends there and the session stays
        // open.
        StopBackground();
        Release([](TQIviDCPower& control) {
            if (control.SessionOpen()) control.CloseSession();
        });
    }

    // Runs with the GIL released because, as the property's doc says, switching configures again.
    void SetAutoQuery(bool enable) {
        Release([&](TQIviDCPower& control) { control.SetAutoQueryEnabled(enable); });
    }

    // Each Python access returns the same shared Event, so connections made through one access are
    // seen by the next; a Python reference keeps an Event alive after its DCPower is gone.
    std::shared_ptr<Event> iviError = std::make_shared<Event>("ivi_error");
    std::shared_ptr<Event> iviWarning = std::make_shared<Event>("ivi_warning");
    std::shared_ptr<Event> configured = std::make_shared<Event>("configured");
    std::shared_ptr<Event> initialized = std::make_shared<Event>("initialized");
    std::shared_ptr<Event> outputStateChanged = std::make_shared<Event>("output_state_changed");
    std::shared_ptr<Event> measureComplete = std::make_shared<Event>("measure_complete");

private:
    // Each link forwards one core signal to its Event's Deliver; the argument tuple is built only
    // inside Deliver, after the listener count is checked, so an event with no callables neither
    // takes the GIL nor builds Python objects.
    void Connect() {
        // The events live as long as this object and the connections end before them.
        Event* error = iviError.get();
        Event* warning = iviWarning.get();
        Event* configure = configured.get();
        Event* init = initialized.get();
        Event* state = outputStateChanged.get();
        Event* measure = measureComplete.get();
        using Text = const std::string&;
        // Callbacks receive (code, source, description) in the signal's order.
        connections_.emplace_back(
            control_->IviError.Connect([error](std::int32_t code, Text source, Text text) {
                error->Deliver([&] { return py::make_tuple(code, source, text); });
            }));
        connections_.emplace_back(
            control_->IviWarning.Connect([warning](std::int32_t code, Text source, Text text) {
                warning->Deliver([&] { return py::make_tuple(code, source, text); });
            }));
        connections_.emplace_back(control_->Configured.Connect(
            [configure] { configure->Deliver([] { return py::tuple(); }); }));
        connections_.emplace_back(
            control_->Initialized.Connect([init] { init->Deliver([] { return py::tuple(); }); }));
        connections_.emplace_back(control_->OutputStateChanged.Connect(
            [state](std::int32_t channel, std::int32_t type, bool value) {
                state->Deliver([&] {
                    // The type number becomes an OutputState member, or stays a plain int when it
                    // is outside that enum's list.
                    return py::make_tuple(channel, EnumValue(Enums().outputState, type), value);
                });
            }));
        connections_.emplace_back(control_->MeasureComplete.Connect(
            [measure](std::int32_t channel, std::int32_t type, double value) {
                measure->Deliver([&] {
                    return py::make_tuple(channel, EnumValue(Enums().measurement, type), value);
                });
            }));
    }

    // Stop may raise the exception a callback raised on the thread; here it is reported as
    // unraisable under this context text.
    void ShutDownQuietly() {
        try {
            StopBackground();
        } catch (py::error_already_set& error) {
            error.discard_as_unraisable("tqivi.DCPower background polling");
        }
    }

    std::unique_ptr<TQIviDCPower> control_;
    std::vector<ScopedConnection> connections_;
    bool background_ = false;
};

// The setter converts the Python value with SettingArgument before entering the core, so a value
// of the wrong type fails without touching the control.
template <class Value, class Get, class Set>
void Property(py::class_<Supply>& type, const char* name, Get get, Set set, const char* doc) {
    type.def_property(
        name,
        [get](Supply& supply) { return supply.Keep([&](TQIviDCPower& c) { return get(c); }); },
        [set, name](Supply& supply, py::object value) {
            const Value read = SettingArgument<Value>(value, name);
            supply.Keep([&](TQIviDCPower& c) { set(c, read); });
        },
        doc);
}

// which picks one enum class of EnumTypes by member pointer (for example &EnumTypes::uiStyle); the
// getter maps the stored int through EnumValue and the setter reads the value through EnumArgument
// against that same class.
template <class Get, class Set>
void EnumProperty(py::class_<Supply>& type, const char* name, py::handle EnumTypes::*which, Get get,
                  Set set, const char* doc) {
    type.def_property(
        name,
        [get, which](Supply& supply) {
            const std::int32_t value = supply.Keep([&](TQIviDCPower& c) { return get(c); });
            return EnumValue(Enums().*which, value);
        },
        [set, which, name](Supply& supply, const py::object& value) {
            const std::int32_t read = EnumArgument(value, Enums().*which, name);
            supply.Keep([&](TQIviDCPower& c) { set(c, read); });
        },
        doc);
}

// Declared here so AddSupply can call these helpers, which are defined after it in the same
// unnamed namespace.
void AddOperations(py::class_<Supply>& type);
void AddSettings(py::class_<Supply>& type);
void AddEvents(py::class_<Supply>& type);
void AddPolling(py::class_<Supply>& type);

}  // namespace

void AddSupply(py::module_& m) {
    py::class_<Supply> type(m, "DCPower", R"(A programmable DC power supply.

Settings are stored as given and reach the instrument at configure(). Every member runs in
the component's error frame: a failure is announced by ivi_error and, while
exception_on_error is true, raised as tqivi.Error.

Used as a context manager, the session is closed on leaving the block.)");

    // The default "" reaches the constructor, which then keeps the control's default logical name.
    type.def(py::init<const std::string&>(), py::arg("logical_name") = "",
             "A control with every default; logical_name replaces \"SamplePowerSupply\".");
    AddOperations(type);
    AddSettings(type);
    AddEvents(type);
    AddPolling(type);
}

namespace {

void AddOperations(py::class_<Supply>& type) {
    // All four arguments are converted before the core call, so a bad argument raises without
    // opening anything; reinit_behavior defaults to 0.
    type.def(
        "init",
        [](Supply& s, const py::object& idQuery, const py::object& reset, const py::object& options,
           const py::object& reInit) {
            const bool id = BoolArgument(idQuery, "id_query");
            const bool resetting = BoolArgument(reset, "reset");
            const std::string text = TextArgument(options, "option_string");
            const std::int32_t behavior =
                EnumArgument(reInit, Enums().reInitBehavior, "reinit_behavior");
            s.Release([&](TQIviDCPower& c) { c.Init(id, resetting, text, behavior); });
        },
        py::arg("id_query") = false, py::arg("reset") = false, py::arg("option_string") = "",
        py::arg("reinit_behavior") = 0,
        "Opens a session to logical_name (reinit_behavior: a ReInitBehavior).");
    type.def(
        "close_session", [](Supply& s) { s.Release([](TQIviDCPower& c) { c.CloseSession(); }); },
        "Closes the session.");
    type.def(
        "configure", [](Supply& s) { s.Release([](TQIviDCPower& c) { c.Configure(); }); },
        "Opens a session when none is open, then pushes every setting to the instrument.");
    type.def(
        "initiate", [](Supply& s) { s.Release([](TQIviDCPower& c) { c.Initiate(); }); },
        "Arms the trigger; needs a configured session.");
    type.def(
        "abort", [](Supply& s) { s.Release([](TQIviDCPower& c) { c.Abort(); }); },
        "Aborts a pending trigger.");
    type.def(
        "send_software_trigger",
        [](Supply& s) { s.Release([](TQIviDCPower& c) { c.SendSoftwareTrigger(); }); },
        "Sends the software trigger; needs a configured session.");
    type.def(
        "about_box", [](Supply& s) { s.Keep([](TQIviDCPower& c) { c.AboutBox(); }); },
        "Shows the product information (through the host's user interface).");
    type.def("close", &Supply::Close,
             "Stops this control's background polling and closes the session if one is open.");
    // Returns the same Python object, so "with DCPower() as p" binds p to the control itself.
    type.def("__enter__", [](py::object self) { return self; });
    type.def(
        "__exit__",
        [](Supply& s, const py::object&, const py::object&, const py::object&) {
            // Returning False tells Python not to swallow the block's exception.
            s.Close();
            return false;
        },
        "Closes as close() does; an exception of the block goes on.");
}

void AddSettings(py::class_<Supply>& type) {
    // Read-only, and like every property here it runs through Keep with the GIL held.
    type.def_property_readonly(
        "session_handle",
        [](Supply& s) { return s.Keep([](TQIviDCPower& c) { return c.SessionHandle(); }); },
        "The driver session, 0 when none is open.");
    type.def_property_readonly(
        "last_ivi_error",
        [](Supply& s) { return s.Keep([](TQIviDCPower& c) { return c.GetLastIviError(); }); },
        "Code of the last driver status checked (0 after a success).");
    // Every setting below is stored on the control only; per the class doc it reaches the
    // instrument at configure().
    Property<bool>(
        type, "exception_on_error", [](TQIviDCPower& c) { return c.ExceptionOnError(); },
        [](TQIviDCPower& c, bool v) { c.SetExceptionOnError(v); },
        "True: errors are announced and raised; False: announced by ivi_error only.");
    EnumProperty(
        type, "extensions", &EnumTypes::extensions, [](TQIviDCPower& c) { return c.Extensions(); },
        [](TQIviDCPower& c, std::int32_t v) { c.SetExtensions(v); },
        "The extension groups used (Extensions).");
    Property<std::int32_t>(
        type, "auto_query_interval", [](TQIviDCPower& c) { return c.AutoQueryInterval(); },
        [](TQIviDCPower& c, std::int32_t v) { c.SetAutoQueryInterval(v); },
        "Polling period in milliseconds; taken at the next configure.");
    EnumProperty(
        type, "auto_query_flags", &EnumTypes::queryFlags,
        [](TQIviDCPower& c) { return c.AutoQueryFlags(); },
        [](TQIviDCPower& c, std::int32_t v) { c.SetAutoQueryFlags(v); },
        "What each poll reads (QueryFlags).");
    Property<std::string>(
        type, "logical_name", [](TQIviDCPower& c) { return c.LogicalName(); },
        [](TQIviDCPower& c, const std::string& v) { c.SetLogicalName(v); },
        "The IVI logical name the session opens.");
    Property<bool>(
        type, "auto_configure", [](TQIviDCPower& c) { return c.AutoConfigure(); },
        [](TQIviDCPower& c, bool v) { c.SetAutoConfigure(v); },
        "Configure once loading has finished.");
    Property<bool>(
        type, "enabled", [](TQIviDCPower& c) { return c.Enabled(); },
        [](TQIviDCPower& c, bool v) { c.SetEnabled(v); },
        "While False, init, configure and the trigger operations do nothing.");
    EnumProperty(
        type, "ui_style", &EnumTypes::uiStyle, [](TQIviDCPower& c) { return c.UIStyle(); },
        [](TQIviDCPower& c, std::int32_t v) { c.SetUIStyle(v); },
        "The front panel shown (UIStyle); a value outside it fails with -30002.");
    type.def_property_readonly(
        "channels", [](Supply& s) { return s.Keep([](TQIviDCPower& c) { return c.Channels(); }); },
        "The output channels (Channels).");
    type.def_property_readonly(
        "configurations",
        [](Supply& s) { return s.Keep([](TQIviDCPower& c) { return c.Configurations(); }); },
        "The named snapshots of the control's state (Configurations).");
    type.def("__str__",
             [](Supply& s) { return s.Keep([](TQIviDCPower& c) { return c.LogicalName(); }); });
    // Uses Python's repr of the name, so a logical name PS1 shows as <tqivi.DCPower 'PS1'>.
    type.def("__repr__", [](Supply& s) {
        return "<tqivi.DCPower " + py::repr(py::str(s.Keep([](TQIviDCPower& c) {
                                       return c.LogicalName();
                                   }))).cast<std::string>() +
               ">";
    });
}

// The properties hand out the shared Event objects themselves, so connect and disconnect act on
// the events the core's signals deliver to.
void AddEvents(py::class_<Supply>& type) {
    type.def_property_readonly(
        "ivi_error", [](Supply& s) { return s.iviError; },
        "Event(code, source, description): an error was announced.");
    type.def_property_readonly(
        "ivi_warning", [](Supply& s) { return s.iviWarning; },
        "Event(code, source, description): a driver warning.");
    type.def_property_readonly(
        "configured", [](Supply& s) { return s.configured; }, "Event(): a configure succeeded.");
    type.def_property_readonly(
        "initialized", [](Supply& s) { return s.initialized; }, "Event(): a session was opened.");
    type.def_property_readonly(
        "output_state_changed", [](Supply& s) { return s.outputStateChanged; },
        "Event(channel_index, state, new_state): an output state changed; channel_index counts "
        "from 1.");
    type.def_property_readonly(
        "measure_complete", [](Supply& s) { return s.measureComplete; },
        "Event(channel_index, measurement, value): a measurement was taken; channel_index "
        "counts from 1.");
}

void AddPolling(py::class_<Supply>& type) {
    type.def_property(
        "auto_query",
        [](Supply& s) { return s.Keep([](TQIviDCPower& c) { return c.AutoQueryEnabled(); }); },
        &Supply::SetAutoQuery,
        "Polling on or off; switching configures again (an interval of 0 becomes 1000 ms).");
    // process_events and run ignore the instance: both drive the one loop shared by every control
    // of the process.
    type.def(
        "process_events", [](Supply&) { ProcessEvents(); },
        "Delivers the timer ticks (polls) that fell due since the last delivery. The timers of "
        "every control of the process run on one loop.");
    type.def(
        "run", [](Supply&, double seconds) { Run(seconds); }, py::arg("seconds"),
        "Delivers timer ticks as they fall due for seconds; Ctrl-C ends it.");
    // A repeated call from the same control does not add a second user of the thread.
    type.def("start_background", &Supply::StartBackground,
             "Delivers timer ticks on a background thread; callbacks then run on that thread. "
             "The thread serves every control and stops when the last one that started it "
             "stops.");
    // A control that never started the background thread returns at once and raises nothing.
    type.def("stop_background", &Supply::StopBackground,
             "Stops this control's use of the background thread and raises the exception a "
             "callback raised on it, if any (the first one ends the background polling).");
    // Reads the flag and the shared poller's running state without a core call.
    type.def_property_readonly("background", &Supply::Background,
                               "True while the background thread delivers for this control.");
}

}  // namespace

}  // namespace tqivi::python
