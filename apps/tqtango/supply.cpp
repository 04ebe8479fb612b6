/*
 * Holds the driver control of one logical name, shared by the devices that serve its outputs.
 * Claim records which device serves each output and hands out its channel. Open initialises the
 * session and enables the extension groups the driver lists. Configure pushes every setting, and
 * Apply pushes again after a change only while the settings are configured. configured_ is set by
 * the control's Configured signal and cleared by SessionClosed and at the start of each Configure.
 * Supplies maps case-folded logical names to one shared Supply each.
 */
#include "tqtango/supply.h"

#include <array>
#include <cctype>
#include <utility>

#include "tqivi/class_driver.h"
#include "tqivi/error.h"

namespace tqtango {

namespace {

constexpr std::int32_t kInvalidArgument = -30002;

struct GroupName {
    std::string_view name;
    std::int32_t extension;
};
// The names IVIDCPWR_ATTR_GROUP_CAPABILITIES lists, and the extension each enables.
constexpr std::array kGroups{
    GroupName{"IviDCPwrTrigger", tqivi::tqividcpowerTriggerExt},
    GroupName{"IviDCPwrSoftwareTrigger", tqivi::tqividcpowerSoftwareTriggerExt},
    GroupName{"IviDCPwrMeasurement", tqivi::tqividcpowerMeasurementExt},
};

std::string Folded(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

}  // namespace

Supply::Supply(std::string logicalName)
    : logicalName_(std::move(logicalName)),
      control_(std::make_unique<tqivi::TQIviDCPower>()),
      driver_(tqivi::DefaultClassDriver()) {
    control_->InitProperties();
    control_->SetLogicalName(logicalName_);
    // The defaults' one channel gives way to the outputs the devices claim.
    while (control_->Channels()->Count() > 0) control_->Channels()->Remove(1);
    // The connections are kept for the Supply's lifetime, because the callbacks capture this.
    connections_.emplace_back(control_->Configured.Connect([this] { configured_ = true; }));
    connections_.emplace_back(control_->SessionClosed.Connect([this] { configured_ = false; }));
}

std::shared_ptr<tqivi::TQIviDCPowerChannel> Supply::Claim(const std::string& output,
                                                          const std::string& device) {
    const auto channels = control_->Channels();
    // Names are compared case-insensitively, so "Out1" and "OUT1" conflict between two devices;
    // the same device can claim again, for example at a later Init.
    for (const auto& [held, holder] : holders_) {
        if (Folded(held) == Folded(output) && holder != device)
            throw tqivi::TQIviError(kInvalidArgument, device,
                                    "Output \"" + output + "\" of \"" + logicalName_ +
                                        "\" is served by device " + holder + " already.");
    }
    // Keyed by the spelling given, and Release erases by that key, so the same spelling must be
    // passed to it.
    holders_[output] = device;
    // An existing channel is reused, so a device claiming again gets the same channel object.
    if (channels->HasName(output)) return channels->Item(output);
    return channels->Add(output);
}

void Supply::Release(const std::string& output) { holders_.erase(output); }

void Supply::Open() {
    // Computed before Init replaces the session: a configured session whose link was lost gets its
    // settings pushed again after reopening.
    const bool reconfigure = configured_ && LinkLost();
    control_->Init();
    TakeExtensions();
    if (reconfigure) Configure();
}

void Supply::Configure() {
    // Clearing the flag before pushing means a failing push leaves the settings marked
    // unconfigured.
    if (!control_->SessionOpen()) Open();
    configured_ = false;
    control_->Configure();
}

void Supply::Close() { control_->CloseSession(); }

bool Supply::LinkLost() {
    // Without a session there is no link to lose.
    if (!control_->SessionOpen()) return false;
    tqivi::ViBoolean lost = tqivi::VI_FALSE;
    const tqivi::ViStatus status =
        driver_->GetAttributeViBoolean(static_cast<tqivi::ViSession>(control_->SessionHandle()), "",
                                       tqivi::TQIVIDCPWR_ATTR_CONNECTION_LOST, &lost);
    return status == tqivi::VI_SUCCESS && lost != tqivi::VI_FALSE;
}

void Supply::Apply(const std::function<void()>& restore) {
    // While unconfigured, a new value waits for the next Configure.
    if (!configured_) return;
    try {
        Configure();
    } catch (const tqivi::TQIviError&) {
        restore();
        // The instrument refused only the new value, so the old settings go back in; should
        // that fail too, the State shows the unconfigured session and the first error is thrown.
        try {
            Configure();
        } catch (const tqivi::TQIviError&) {
        }
        throw;
    }
}

void Supply::TakeExtensions() {
    // Reads the comma-separated list of groups into a buffer and ORs together the extension of
    // each name listed. A match counts only when it ends at a comma or at the end of the list, and
    // the search continues from at + 1 to find later matches. For example,
    // "IviDCPwrMeasurement,IviDCPwrTrigger" enables the measurement and trigger extensions.
    std::array<tqivi::ViChar, tqivi::kAttributeStringSize> groups{};
    const tqivi::ViStatus status = driver_->GetAttributeViString(
        static_cast<tqivi::ViSession>(control_->SessionHandle()), "",
        tqivi::IVIDCPWR_ATTR_GROUP_CAPABILITIES, tqivi::kAttributeStringSize, groups.data());
    // When the query fails, SetExtensions is not called.
    if (status != tqivi::VI_SUCCESS) return;
    const std::string_view listed(groups.data());
    std::int32_t extensions = tqivi::tqividcpowerNoExt;
    for (const auto& group : kGroups) {
        for (std::size_t at = listed.find(group.name); at != std::string_view::npos;
             at = listed.find(group.name, at + 1)) {
            const std::size_t end = at + group.name.size();
            if (end == listed.size() || listed[end] == ',') extensions |= group.extension;
        }
    }
    control_->SetExtensions(extensions);
}

std::shared_ptr<Supply> Supplies::Get(std::string_view logicalName) {
    // The key is folded, so "PSU1" and "psu1" share one Supply, which keeps the spelling of the
    // first request.
    auto& supply = supplies_[Folded(logicalName)];
    if (!supply) supply = std::make_shared<Supply>(std::string(logicalName));
    return supply;
}

}  // namespace tqtango
