// Supply: the one control, and so the one driver session, that every device of a logical name
// shares; Supplies: those controls by logical name, for as long as the server runs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tqivi/dc_power.h"

namespace tqtango {

class Supply {
public:
    explicit Supply(std::string logicalName);
    Supply(const Supply&) = delete;
    Supply& operator=(const Supply&) = delete;

    tqivi::TQIviDCPower& Control() { return *control_; }
    const std::string& LogicalName() const { return logicalName_; }

    /// The output named so, kept with its settings while the server runs, for the one device
    /// that claims it; error 30002 naming the holder when another device serves it already.
    std::shared_ptr<tqivi::TQIviDCPowerChannel> Claim(const std::string& output,
                                                      const std::string& device);
    void Release(const std::string& output);

    /// Opens the session when none is open or its link was lost, and takes the extension groups
    /// the driver offers; settings configured on a lost link are configured again.
    void Open();
    /// Pushes every output's settings, opening the session first when none is open.
    void Configure();
    void Close();
    /// Whether the last Configure on the open session succeeded.
    bool Configured() const { return configured_; }
    /// Whether the open session's link to its instrument is gone for good.
    bool LinkLost();

    /// After a setting changed: while configured, pushes it at once; when the instrument refuses
    /// it, restore() puts the old value back, the old settings are configured again and the
    /// refusal is thrown.
    void Apply(const std::function<void()>& restore);

private:
    void TakeExtensions();

    std::string logicalName_;
    std::unique_ptr<tqivi::TQIviDCPower> control_;
    std::shared_ptr<tqivi::IIviDCPwr> driver_;
    std::map<std::string, std::string, std::less<>> holders_;  // output -> device
    bool configured_ = false;
    std::vector<tqivi::ScopedConnection> connections_;
};

class Supplies {
public:
    /// The supply of a logical name, created at its first use; names compare without regard to
    /// the case of ASCII letters, as the logical-name store compares them.
    std::shared_ptr<Supply> Get(std::string_view logicalName);

private:
    std::map<std::string, std::shared_ptr<Supply>, std::less<>> supplies_;
};

}  // namespace tqtango
