// SpecificDriverBase: what every specific driver's session shares: the elaboration of its last
// error, the channel lookup, the function and group checks, and the attribute functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "driver/specific/output_attributes.h"
#include "driver/specific/output_model.h"
#include "driver/specific/specific_driver.h"
#include "driver/specific/supply_capabilities.h"
#include "tqivi/ivi_types.h"

namespace tqivi {

/// What a driver tells the shared checks about itself; fixed for the session.
struct DriverTraits {
    std::string_view prefix;  ///< the value of IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX
    std::string_view name;    ///< ends "attribute 42 is not supported by <name>"
    std::string lacksGroup;   ///< ends "Initiate belongs to IviDCPwrTrigger, <lacksGroup>"
    ViStatus readOnly;        ///< the driver's status for setting or checking a read-only attribute
    sim::GroupSet groups;     ///< the groups present, the base group included
    bool simulate;            ///< the value of IVIDCPWR_ATTR_SIMULATE
    ViInt32 classVersion;  ///< the value of IVIDCPWR_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION
};

/// The attribute functions are complete here: null pointers, attribute types, groups, channels
/// and the read-only session attributes are checked the same for every driver, which only reads
/// and checks one output's setting. An error's elaboration stays until the next error, so it can
/// still be read after the calls that investigate it.
class SpecificDriverBase : public ISpecificDriver {
public:
    ViStatus GetAttributeViBoolean(ViConstString channel, ViAttr id, ViBoolean* value) final;
    ViStatus GetAttributeViInt32(ViConstString channel, ViAttr id, ViInt32* value) final;
    ViStatus GetAttributeViReal64(ViConstString channel, ViAttr id, ViReal64* value) final;
    ViStatus GetAttributeViSession(ViConstString channel, ViAttr id, ViSession* value) final;
    ViStatus GetAttributeViString(ViConstString channel, ViAttr id, std::string& value) final;

    ViStatus CheckAttributeViBoolean(ViConstString channel, ViAttr id, ViBoolean value) final;
    ViStatus CheckAttributeViInt32(ViConstString channel, ViAttr id, ViInt32 value) final;
    ViStatus CheckAttributeViReal64(ViConstString channel, ViAttr id, ViReal64 value) final;
    ViStatus CheckAttributeViSession(ViConstString channel, ViAttr id, ViSession value) final;
    ViStatus CheckAttributeViString(ViConstString channel, ViAttr id, ViConstString value) final;

protected:
    explicit SpecificDriverBase(DriverTraits traits);

    virtual std::size_t OutputCount() const = 0;
    /// What channel names are compared with, without regard to case.
    virtual std::string_view OutputName(std::size_t output) const = 0;
    /// Fails with IVI_ERROR_BADCHANNELNAME, saying which outputs there are.
    virtual ViStatus UnknownChannel(std::string_view channel) = 0;

    /// One output's setting, as the attribute functions read and check it.
    virtual ViStatus ReadSetting(std::size_t output, const sim::BooleanAttribute& attr,
                                 bool& value) = 0;
    virtual ViStatus ReadSetting(std::size_t output, const sim::Int32Attribute& attr,
                                 ViInt32& value) = 0;
    virtual ViStatus ReadSetting(std::size_t output, const sim::RealAttribute& attr,
                                 double& value) = 0;
    virtual ViStatus CheckSetting(std::size_t output, const sim::Int32Attribute& attr,
                                  ViInt32 value) = 0;
    virtual ViStatus CheckSetting(std::size_t output, const sim::RealAttribute& attr,
                                  double value) = 0;

    /// Whether the connection to the instrument is gone for good; a driver with none says false.
    virtual bool ConnectionLost() const { return false; }
    /// The driver's own reason not to offer function beyond an absent group, or VI_SUCCESS.
    virtual ViStatus Refuse(sim::Function /*function*/) { return VI_SUCCESS; }
    /// What a call of function that ended with status returns; a driver may turn a success
    /// into a warning.
    virtual ViStatus Finish(sim::Function /*function*/, ViStatus status) { return status; }

    /// Returns status and keeps elaboration for IVIDCPWR_ATTR_ERROR_ELABORATION.
    ViStatus Fail(ViStatus status, std::string elaboration);
    ViStatus NullPointer(std::string_view argument);

    bool Has(sim::Group group) const { return traits_.groups.test(sim::Bit(group)); }
    /// "<subject> belongs to IviDCPwr<group>, <lacksGroup>"
    std::string AbsentGroupText(std::string_view subject, sim::Group group) const;
    /// "outputs: Output1, Output2"
    std::string OutputList() const;

    /// Runs call when the session offers function.
    template <class Call>
    ViStatus Run(sim::Function function, Call&& call) {
        if (const ViStatus status = Offers(function)) return status;
        return Finish(function, call());
    }
    /// Runs call with the position of the output channel names.
    template <class Call>
    ViStatus WithOutput(ViConstString channel, Call&& call) {
        const std::string_view name = channel != nullptr ? channel : "";
        if (const auto output = FindOutput(name)) return call(*output);
        return UnknownChannel(name);
    }
    template <class Call>
    ViStatus OnOutput(sim::Function function, ViConstString channel, Call&& call) {
        return Run(function, [&] { return WithOutput(channel, call); });
    }

private:
    ViStatus Offers(sim::Function function);
    std::optional<std::size_t> FindOutput(std::string_view name) const;

    /// A per-output attribute: its group must be present and the channel must name an output.
    template <class Attribute, class Call>
    ViStatus OnAttributeOutput(const Attribute& attr, ViConstString channel, Call&& call);
    /// A session-wide attribute of that type, on channel "" or any output's name; call gets its
    /// row of kSessionAttributes.
    template <class Call>
    ViStatus OnSessionAttribute(ViConstString channel, ViAttr id, std::string_view type,
                                Call&& call);
    /// A check of a per-output attribute of table; any other id is a read-only session attribute
    /// or not supported.
    template <class Table, class Check>
    ViStatus CheckOutputAttribute(sim::Function function, ViConstString channel, ViAttr id,
                                  const Table& table, std::string_view type, Check&& check);
    ViStatus ReadOnlyOrUnknown(ViConstString channel, ViAttr id, std::string_view type);
    /// Not supported: either no attribute of that id, or one of another type.
    ViStatus UnknownAttribute(ViAttr id, std::string_view type);
    std::string SessionText(ViAttr id) const;

    DriverTraits traits_;
    std::string elaboration_;
};

/// A number as elaborations write it (%g).
std::string NumberText(double value);
/// "output \"<output>\": <what> <value> is outside <min> to <max>", each number with its unit.
std::string OutsideRangeText(std::string_view output, std::string_view what, std::string_view unit,
                             const sim::Range& range, double value);

}  // namespace tqivi
