// IHostSite: the services a host container offers the control, and a host without a screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tqivi/export.h"

namespace tqivi {

class TQIVI_EXPORT IHostSite {
public:
    virtual ~IHostSite() = default;
    /// True at run time, false while the host's form is being designed.
    virtual bool UserMode() const = 0;
    /// The name under which the host knows the control.
    virtual std::string DisplayName() const = 0;
    /// A named property changed (empty: every property), so the host saves and shows it anew.
    virtual void PropertyChanged(std::string_view name) = 0;
};

/// The host of programs without a form: run mode unless told otherwise, a fixed display name,
/// and a record of the property changes it was told about.
class TQIVI_EXPORT HeadlessHost : public IHostSite {
public:
    explicit HeadlessHost(std::string displayName = "TQIviDCPower1", bool userMode = true)
        : displayName_(std::move(displayName)), userMode_(userMode) {}

    bool UserMode() const override { return userMode_; }
    std::string DisplayName() const override { return displayName_; }
    void PropertyChanged(std::string_view name) override { changed_.emplace_back(name); }

    void SetUserMode(bool userMode) { userMode_ = userMode; }
    void SetDisplayName(std::string name) { displayName_ = std::move(name); }
    const std::vector<std::string>& ChangedProperties() const { return changed_; }

private:
    std::string displayName_;
    bool userMode_;
    std::vector<std::string> changed_;
};

}  // namespace tqivi
