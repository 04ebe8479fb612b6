/*
 * Gives the public control its surface by forwarding each property and operation to the settings
 * store, the driver layer or the error reporter. Each call runs inside an error frame named after
 * its property, and the frame's mode follows the store's ExceptionOnError flag. The constructor
 * builds the parts in dependency order: first the driver layer and store, then the reporter, then
 * it wires them together. It then relays the reporter's, driver layer's and store's signals to the
 * control's own events. The destructor undoes this in reverse, cutting every relay before the
 * driver layer, store and reporter are released.
 */
#include "tqivi/dc_power.h"

#include "control/control_access.h"
#include "errors/error_handler.h"

namespace tqivi {

// The mode is read from the store on every call, so a change made through SetExceptionOnError
// applies from the next call on; Frame returns whatever the body returns.
template <class Body>
auto TQIviDCPower::Frame(std::string_view procedure, Body&& body) {
    return ErrorFrame(procedure, ModeFor(parts_->store->ExceptionOnError()), parts_->reporter.get(),
                      std::forward<Body>(body));
}

TQIviDCPower::TQIviDCPower() : TQIviDCPower(Services{}) {}

// A null host or user interface is replaced by a headless one, so later calls through host_ and
// userInterface_ never need a null check.
TQIviDCPower::TQIviDCPower(Services services)
    : host_(services.host ? std::move(services.host) : std::make_shared<HeadlessHost>()),
      userInterface_(services.userInterface ? std::move(services.userInterface)
                                            : std::make_shared<HeadlessUserInterface>()),
      parts_(std::make_unique<Parts>()) {
    parts_->io = std::make_unique<CIviDCPowerIOImp>();
    parts_->store = CIviDCPowerPropImp::Create();
    // The default server runs the default class driver: a host's own driver keeps the direct
    // path unless the host gives a server too.
    SessionServerFactory server = std::move(services.sessionServer);
    if (!server && !services.classDriver) server = DefaultSessionServer();
    // The reporter must exist before the next lines, because the driver layer and the store are
    // both handed a pointer to it.
    parts_->reporter = std::make_shared<CIviErrorReport>(std::move(services.classDriver), server);
    parts_->reporter->SetUserInterface(userInterface_);
    parts_->io->Construct(parts_->store, parts_->reporter);
    parts_->store->SetOwner(parts_->reporter);
    // The page copy only keeps a reference to the control, so it is built last, once every part it
    // reaches exists.
    parts_->pages = std::make_unique<PageCopy>(*this);

    // Each lambda captures this; keeping the connections in connections_ lets the destructor cut
    // them before the parts go away.
    connections_.emplace_back(parts_->reporter->Error.Connect(
        [this](std::int32_t code, const std::string& source, const std::string& description) {
            IviError(code, source, description);
        }));
    connections_.emplace_back(parts_->reporter->Warning.Connect(
        [this](std::int32_t code, const std::string& source, const std::string& description) {
            IviWarning(code, source, description);
        }));
    connections_.emplace_back(parts_->reporter->Initialized.Connect([this] { Initialized(); }));
    connections_.emplace_back(parts_->reporter->SessionClosed.Connect([this] { SessionClosed(); }));
    connections_.emplace_back(parts_->io->Configured.Connect([this] { Configured(); }));
    // Store signals are kept in their own list, because ConnectStore clears that list first and
    // can be called again without doubling any handler.
    ConnectStore();
}

// Destroying is raised while every part is still alive; ReleaseCopy(true) forces the pages' copy
// to be dropped whatever their count.
TQIviDCPower::~TQIviDCPower() {
    try {
        Destroying();
        parts_->pages->ReleaseCopy(true);
        RemovePanel();
        parts_->store->Detach();
    } catch (...) {  // the control goes away whatever its pages or panel say
    }
    autoConfigureTimer_.reset();
    // Cutting the relays before io.reset means that if the driver layer's destructor closes a
    // session and the reporter signals it, no handler runs on the half-destroyed control.
    connections_.clear();
    storeConnections_.clear();
    // The order is driver layer, store, reporter, the reverse of how the driver layer depends on
    // the other two.
    parts_->io.reset();
    parts_->store.reset();
    parts_->reporter.reset();
}

void TQIviDCPower::ConnectStore() {
    storeConnections_.clear();
    storeConnections_.emplace_back(parts_->store->OutputStateChanged.Connect(
        [this](std::int32_t index, std::int32_t state, bool value) {
            OutputStateChanged(index, state, value);
        }));
    storeConnections_.emplace_back(parts_->store->MeasureComplete.Connect(
        [this](std::int32_t index, std::int32_t type, double value) {
            MeasureComplete(index, type, value);
        }));
    storeConnections_.emplace_back(parts_->store->PropertyChange.Connect(
        [this](std::string_view name) { host_->PropertyChanged(name); }));
}

// ---- public surface -------------------------------------------------------------------------

void TQIviDCPower::Init(bool doIdQuery, bool doReset, std::string_view optionString,
                        std::int32_t reInitBehavior) {
    Frame("Init", [&] { parts_->io->Init(doIdQuery, doReset, optionString, reInitBehavior); });
}

void TQIviDCPower::CloseSession() {
    Frame("CloseSession", [&] { parts_->io->CloseSession(); });
}

void TQIviDCPower::Configure() {
    // Passing false means the Configured event is announced.
    Frame("Configure", [&] { parts_->io->Configure(false); });
}

void TQIviDCPower::Initiate() {
    Frame("Initiate", [&] { parts_->io->Initiate(); });
}

void TQIviDCPower::Abort() {
    Frame("Abort", [&] { parts_->io->Abort(); });
}

void TQIviDCPower::SendSoftwareTrigger() {
    Frame("SendSoftwareTrigger", [&] { parts_->io->SendSoftwareTrigger(); });
}

bool TQIviDCPower::AutoQueryEnabled() {
    return Frame("AutoQueryEnabled", [&] { return parts_->io->AutoQueryEnabled(); });
}

void TQIviDCPower::SetAutoQueryEnabled(bool value) {
    // Getter and setter share the procedure name "AutoQueryEnabled", so both errors read the same
    // in reports.
    Frame("AutoQueryEnabled", [&] { parts_->io->EnableAutoQuery(value); });
}

bool TQIviDCPower::Polling() {
    return Frame("Polling", [&] {
        // True only while auto query is on and the timer has a non-zero id; auto query on with no
        // timer id still reads false.
        return parts_->io->AutoQueryEnabled() && parts_->io->PollTimer().TimerID() != 0;
    });
}

bool TQIviDCPower::SessionOpen() {
    return Frame("SessionOpen", [&] { return parts_->reporter->IsInitialized(); });
}

std::int32_t TQIviDCPower::SessionHandle() {
    return Frame("SessionHandle",
                 [&] { return static_cast<std::int32_t>(parts_->reporter->hSession()); });
}

std::int32_t TQIviDCPower::GetLastIviError() {
    return Frame("GetLastIviError", [&] { return parts_->reporter->GetLastIviError(); });
}

bool TQIviDCPower::ExceptionOnError() {
    return Frame("ExceptionOnError", [&] { return parts_->store->ExceptionOnError(); });
}

void TQIviDCPower::SetExceptionOnError(bool value) {
    // Store and reporter are both updated, so the next Frame's mode and the reporter's own raising
    // agree.
    Frame("ExceptionOnError", [&] {
        parts_->store->SetExceptionOnError(value);
        parts_->reporter->SetExceptionOnError(value);
    });
}

std::int32_t TQIviDCPower::Extensions() {
    return Frame("Extensions", [&] { return parts_->store->Extensions(); });
}

void TQIviDCPower::SetExtensions(std::int32_t value) {
    Frame("Extensions", [&] { parts_->store->SetExtensions(value); });
}

std::shared_ptr<TQIviDCPowerChannels> TQIviDCPower::Channels() {
    return Frame("Channels", [&] { return parts_->store->Channels(); });
}

std::int32_t TQIviDCPower::AutoQueryInterval() {
    return Frame("AutoQueryInterval", [&] { return parts_->store->AutoQueryInterval(); });
}

void TQIviDCPower::SetAutoQueryInterval(std::int32_t value) {
    Frame("AutoQueryInterval", [&] { parts_->store->SetAutoQueryInterval(value); });
}

std::int32_t TQIviDCPower::AutoQueryFlags() {
    return Frame("AutoQueryFlags", [&] { return parts_->store->AutoQueryFlags(); });
}

void TQIviDCPower::SetAutoQueryFlags(std::int32_t value) {
    Frame("AutoQueryFlags", [&] { parts_->store->SetAutoQueryFlags(value); });
}

void TQIviDCPower::SetLogicalName(std::string_view value) {
    Frame("LogicalName", [&] { parts_->store->SetLogicalName(std::string(value)); });
}

std::string TQIviDCPower::LogicalName() {
    return Frame("LogicalName", [&] { return parts_->store->LogicalName(); });
}

void TQIviDCPower::SetAutoConfigure(bool value) {
    Frame("AutoConfigure", [&] { parts_->store->SetAutoConfigure(value); });
}

bool TQIviDCPower::AutoConfigure() {
    return Frame("AutoConfigure", [&] { return parts_->store->AutoConfigure(); });
}

void TQIviDCPower::SetEnabled(bool value) {
    Frame("Enabled", [&] {
        parts_->store->SetEnabled(value);
        // The panel is optional; without one only the store changes.
        if (panel_) panel_->SetEnabled(value);
    });
}

bool TQIviDCPower::Enabled() {
    return Frame("Enabled", [&] { return parts_->store->Enabled(); });
}

void TQIviDCPower::SetUIStyle(std::int32_t value) {
    Frame("UIStyle", [&] {
        // The panel is built before the store takes the value, so if BuildPanel raises, the store
        // keeps the old style.
        BuildPanel(value, false);
        parts_->store->SetUIStyle(value);
    });
}

std::int32_t TQIviDCPower::UIStyle() {
    return Frame("UIStyle", [&] { return parts_->store->UIStyle(); });
}

std::shared_ptr<TQIviConfigurations> TQIviDCPower::Configurations() {
    return Frame("Configurations", [&] { return parts_->store->Configurations(); });
}

// Needs no part of the control, so it runs without an error frame.
ProductInfo TQIviDCPower::Product() {
    return {"TQIviDCPower", TQIVI_VERSION, TQIVI_BUILD,
            "Instrument control for programmable DC power supplies (TQIviDCPowerLib)."};
}

void TQIviDCPower::AboutBox() { userInterface_->ShowAbout(Product()); }

}  // namespace tqivi
