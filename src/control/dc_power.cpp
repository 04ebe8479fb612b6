#include "tqivi/dc_power.h"

#include "configurations/property_bag.h"
#include "control/driver_io.h"
#include "control/settings_store.h"
#include "control/timer.h"
#include "driver/error_reporter.h"
#include "errors/error_handler.h"

namespace tqivi {

template <class Body>
auto TQIviDCPower::Frame(std::string_view procedure, Body&& body) {
    return ErrorFrame(procedure, ModeFor(store_->ExceptionOnError()), reporter_.get(),
                      std::forward<Body>(body));
}

TQIviDCPower::TQIviDCPower(Services services)
    : host_(services.host ? std::move(services.host) : std::make_shared<HeadlessHost>()),
      userInterface_(services.userInterface ? std::move(services.userInterface)
                                            : std::make_shared<HeadlessUserInterface>()) {
    io_ = std::make_unique<CIviDCPowerIOImp>();
    store_ = CIviDCPowerPropImp::Create();
    reporter_ = std::make_shared<CIviErrorReport>(std::move(services.classDriver));
    reporter_->SetUserInterface(userInterface_);
    io_->Construct(store_, reporter_);
    store_->SetOwner(reporter_);

    connections_.emplace_back(reporter_->Error.Connect(
        [this](std::int32_t code, const std::string& source, const std::string& description) {
            IviError(code, source, description);
        }));
    connections_.emplace_back(reporter_->Warning.Connect(
        [this](std::int32_t code, const std::string& source, const std::string& description) {
            IviWarning(code, source, description);
        }));
    connections_.emplace_back(reporter_->Initialized.Connect([this] { Initialized(); }));
    connections_.emplace_back(io_->Configured.Connect([this] { Configured(); }));
    ConnectStore();
}

TQIviDCPower::~TQIviDCPower() {
    try {
        Destroying();
        TQIviDCPower::ReleaseCopy(true);  // this class's own, not an override's
        RemovePanel();
        store_->Detach();
    } catch (...) {  // the control goes away whatever its pages or panel say
    }
    autoConfigureTimer_.reset();
    connections_.clear();
    storeConnections_.clear();
    io_.reset();
    store_.reset();
    reporter_.reset();
}

void TQIviDCPower::ConnectStore() {
    storeConnections_.clear();
    storeConnections_.emplace_back(store_->OutputStateChanged.Connect(
        [this](std::int32_t index, std::int32_t state, bool value) {
            OutputStateChanged(index, state, value);
        }));
    storeConnections_.emplace_back(store_->MeasureComplete.Connect(
        [this](std::int32_t index, std::int32_t type, double value) {
            MeasureComplete(index, type, value);
        }));
    storeConnections_.emplace_back(store_->PropertyChange.Connect(
        [this](std::string_view name) { host_->PropertyChanged(name); }));
}

// ---- public surface -------------------------------------------------------------------------

void TQIviDCPower::Init(bool doIdQuery, bool doReset, std::string_view optionString,
                        std::int32_t reInitBehavior) {
    Frame("Init", [&] { io_->Init(doIdQuery, doReset, optionString, reInitBehavior); });
}

void TQIviDCPower::CloseSession() {
    Frame("CloseSession", [&] { io_->CloseSession(); });
}

void TQIviDCPower::Configure() {
    Frame("Configure", [&] { io_->Configure(false); });
}

void TQIviDCPower::Initiate() {
    Frame("Initiate", [&] { io_->Initiate(); });
}

void TQIviDCPower::Abort() {
    Frame("Abort", [&] { io_->Abort(); });
}

void TQIviDCPower::SendSoftwareTrigger() {
    Frame("SendSoftwareTrigger", [&] { io_->SendSoftwareTrigger(); });
}

std::int32_t TQIviDCPower::SessionHandle() {
    return Frame("SessionHandle", [&] { return static_cast<std::int32_t>(reporter_->hSession()); });
}

std::int32_t TQIviDCPower::GetLastIviError() {
    return Frame("GetLastIviError", [&] { return reporter_->GetLastIviError(); });
}

bool TQIviDCPower::ExceptionOnError() {
    return Frame("ExceptionOnError", [&] { return store_->ExceptionOnError(); });
}

void TQIviDCPower::SetExceptionOnError(bool value) {
    Frame("ExceptionOnError", [&] {
        store_->SetExceptionOnError(value);
        reporter_->SetExceptionOnError(value);
    });
}

std::int32_t TQIviDCPower::Extensions() {
    return Frame("Extensions", [&] { return store_->Extensions(); });
}

void TQIviDCPower::SetExtensions(std::int32_t value) {
    Frame("Extensions", [&] { store_->SetExtensions(value); });
}

std::shared_ptr<TQIviDCPowerChannels> TQIviDCPower::Channels() {
    return Frame("Channels", [&] { return store_->Channels(); });
}

std::int32_t TQIviDCPower::AutoQueryInterval() {
    return Frame("AutoQueryInterval", [&] { return store_->AutoQueryInterval(); });
}

void TQIviDCPower::SetAutoQueryInterval(std::int32_t value) {
    Frame("AutoQueryInterval", [&] { store_->SetAutoQueryInterval(value); });
}

std::int32_t TQIviDCPower::AutoQueryFlags() {
    return Frame("AutoQueryFlags", [&] { return store_->AutoQueryFlags(); });
}

void TQIviDCPower::SetAutoQueryFlags(std::int32_t value) {
    Frame("AutoQueryFlags", [&] { store_->SetAutoQueryFlags(value); });
}

void TQIviDCPower::SetLogicalName(std::string_view value) {
    Frame("LogicalName", [&] { store_->SetLogicalName(std::string(value)); });
}

std::string TQIviDCPower::LogicalName() {
    return Frame("LogicalName", [&] { return store_->LogicalName(); });
}

void TQIviDCPower::SetAutoConfigure(bool value) {
    Frame("AutoConfigure", [&] { store_->SetAutoConfigure(value); });
}

bool TQIviDCPower::AutoConfigure() {
    return Frame("AutoConfigure", [&] { return store_->AutoConfigure(); });
}

void TQIviDCPower::SetEnabled(bool value) {
    Frame("Enabled", [&] {
        store_->SetEnabled(value);
        if (panel_) panel_->SetEnabled(value);
    });
}

bool TQIviDCPower::Enabled() {
    return Frame("Enabled", [&] { return store_->Enabled(); });
}

void TQIviDCPower::SetUIStyle(std::int32_t value) {
    Frame("UIStyle", [&] {
        BuildPanel(value, false);
        store_->SetUIStyle(value);
    });
}

std::int32_t TQIviDCPower::UIStyle() {
    return Frame("UIStyle", [&] { return store_->UIStyle(); });
}

std::shared_ptr<TQIviConfigurations> TQIviDCPower::Configurations() {
    return Frame("Configurations", [&] { return store_->Configurations(); });
}

ProductInfo TQIviDCPower::Product() {
    return {"TQIviDCPower", TQIVI_VERSION, TQIVI_BUILD,
            "Instrument control for programmable DC power supplies (TQIviDCPowerLib)."};
}

void TQIviDCPower::AboutBox() { userInterface_->ShowAbout(Product()); }

}  // namespace tqivi
