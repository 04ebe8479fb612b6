/*
 * Implements the attribute get and check functions shared by every specific driver. Each public
 * function goes through Run, where Offers applies the driver's own Refuse and then the group test,
 * and Finish may adjust the result. Per-output attributes are looked up in the sim tables. They
 * need their group present and a channel naming an output, and the driver's ReadSetting or
 * CheckSetting then handles them. Other ids go to the session attribute table, which accepts an
 * empty channel or any output name. Every error is set through Fail, which keeps its elaboration
 * until the next Fail, readable as IVIDCPWR_ATTR_ERROR_ELABORATION.
 */
#include "driver/specific/specific_driver_base.h"

#include <cstdio>
#include <utility>

#include "driver/specific/driver_attributes.h"
#include "text/ascii.h"

namespace tqivi {

using sim::Function;

SpecificDriverBase::SpecificDriverBase(DriverTraits traits) : traits_(std::move(traits)) {}

template <class Attribute, class Call>
ViStatus SpecificDriverBase::OnAttributeOutput(const Attribute& attr, ViConstString channel,
                                               Call&& call) {
    // The group is tested before the channel, so an attribute of an absent group fails as not
    // supported even when the channel is also bad.
    if (!Has(attr.group))
        return Fail(IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED,
                    AbsentGroupText(AttributeLabel(attr.id, attr.name), attr.group));
    return WithOutput(channel, call);
}

template <class Call>
ViStatus SpecificDriverBase::OnSessionAttribute(ViConstString channel, ViAttr id,
                                                std::string_view type, Call&& call) {
    const auto* attr = FindSessionAttribute(id, type);
    if (attr == nullptr) return UnknownAttribute(id, type);
    // A null or empty channel addresses the session. Any other name must still match an output,
    // but the output found is not used.
    if (channel == nullptr || *channel == '\0') return call(*attr);
    return WithOutput(channel, [&](std::size_t) { return call(*attr); });
}

template <class Table, class Check>
ViStatus SpecificDriverBase::CheckOutputAttribute(Function function, ViConstString channel,
                                                  ViAttr id, const Table& table,
                                                  std::string_view type, Check&& check) {
    return Run(function, [&] {
        if (const auto* attr = sim::FindAttribute(table, id))
            return OnAttributeOutput(*attr, channel,
                                     [&](std::size_t output) { return check(output, *attr); });
        // An id missing from the per-output table is reported as read-only if it is a session
        // attribute of this type, otherwise as not supported.
        return ReadOnlyOrUnknown(channel, id, type);
    });
}

ViStatus SpecificDriverBase::GetAttributeViBoolean(ViConstString channel, ViAttr id,
                                                   ViBoolean* value) {
    return Run(Function::GetAttributeViBoolean, [&] {
        // The pointer is checked before the id, so a null pointer is reported even for an unknown
        // attribute.
        if (value == nullptr) return NullPointer("value");
        if (const auto* attr = sim::FindAttribute(sim::kBooleanAttributes, id))
            return OnAttributeOutput(*attr, channel, [&](std::size_t output) {
                bool on = false;
                // A failing status from ReadSetting is returned as is, and *value is not written.
                if (const ViStatus s = ReadSetting(output, *attr, on)) return s;
                *value = on ? VI_TRUE : VI_FALSE;
                return VI_SUCCESS;
            });
        return OnSessionAttribute(channel, id, "ViBoolean", [&](const SessionAttribute& attr) {
            // IVIDCPWR_ATTR_SIMULATE comes from the traits; any other boolean session attribute
            // reads the driver's ConnectionLost.
            const bool on = attr.id == IVIDCPWR_ATTR_SIMULATE ? traits_.simulate : ConnectionLost();
            *value = on ? VI_TRUE : VI_FALSE;
            return VI_SUCCESS;
        });
    });
}

ViStatus SpecificDriverBase::GetAttributeViInt32(ViConstString channel, ViAttr id, ViInt32* value) {
    return Run(Function::GetAttributeViInt32, [&] {
        if (value == nullptr) return NullPointer("value");
        if (const auto* attr = sim::FindAttribute(sim::kInt32Attributes, id))
            return OnAttributeOutput(*attr, channel, [&](std::size_t output) {
                return ReadSetting(output, *attr, *value);
            });
        // IVIDCPWR_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION
        return OnSessionAttribute(channel, id, "ViInt32", [&](const SessionAttribute&) {
            *value = traits_.classVersion;
            return VI_SUCCESS;
        });
    });
}

ViStatus SpecificDriverBase::GetAttributeViReal64(ViConstString channel, ViAttr id,
                                                  ViReal64* value) {
    return Run(Function::GetAttributeViReal64, [&] {
        if (value == nullptr) return NullPointer("value");
        const auto* attr = sim::FindAttribute(sim::kRealAttributes, id);
        // No session attribute is tried here, so an unknown real id fails without the channel
        // being looked at.
        if (attr == nullptr) return UnknownAttribute(id, "ViReal64");
        return OnAttributeOutput(
            *attr, channel, [&](std::size_t output) { return ReadSetting(output, *attr, *value); });
    });
}

ViStatus SpecificDriverBase::GetAttributeViSession(ViConstString /*channel*/, ViAttr id,
                                                   ViSession* /*value*/) {
    // Always unsupported: no attribute of this type exists, so the channel and value are never
    // read.
    return Run(Function::GetAttributeViSession, [&] { return UnknownAttribute(id, "ViSession"); });
}

ViStatus SpecificDriverBase::GetAttributeViString(ViConstString channel, ViAttr id,
                                                  std::string& value) {
    return Run(Function::GetAttributeViString, [&] {
        return OnSessionAttribute(channel, id, "ViString", [&](const SessionAttribute&) {
            // SessionText picks the text by id from the row that OnSessionAttribute found.
            value = SessionText(id);
            return VI_SUCCESS;
        });
    });
}

ViStatus SpecificDriverBase::CheckAttributeViBoolean(ViConstString channel, ViAttr id,
                                                     ViBoolean /*value*/) {
    // Any value is a valid boolean: non-zero reads as true.
    return CheckOutputAttribute(Function::CheckAttributeViBoolean, channel, id,
                                sim::kBooleanAttributes, "ViBoolean",
                                [](std::size_t, const auto&) { return VI_SUCCESS; });
}

ViStatus SpecificDriverBase::CheckAttributeViInt32(ViConstString channel, ViAttr id,
                                                   ViInt32 value) {
    return CheckOutputAttribute(
        Function::CheckAttributeViInt32, channel, id, sim::kInt32Attributes, "ViInt32",
        [&](std::size_t output, const auto& attr) { return CheckSetting(output, attr, value); });
}

ViStatus SpecificDriverBase::CheckAttributeViReal64(ViConstString channel, ViAttr id,
                                                    ViReal64 value) {
    return CheckOutputAttribute(
        Function::CheckAttributeViReal64, channel, id, sim::kRealAttributes, "ViReal64",
        [&](std::size_t output, const auto& attr) { return CheckSetting(output, attr, value); });
}

ViStatus SpecificDriverBase::CheckAttributeViSession(ViConstString channel, ViAttr id,
                                                     ViSession /*value*/) {
    return Run(Function::CheckAttributeViSession,
               [&] { return ReadOnlyOrUnknown(channel, id, "ViSession"); });
}

ViStatus SpecificDriverBase::CheckAttributeViString(ViConstString channel, ViAttr id,
                                                    ViConstString /*value*/) {
    return Run(Function::CheckAttributeViString,
               [&] { return ReadOnlyOrUnknown(channel, id, "ViString"); });
}

ViStatus SpecificDriverBase::Fail(ViStatus status, std::string elaboration) {
    // Only Fail writes the elaboration; a later success leaves the old text readable.
    elaboration_ = std::move(elaboration);
    return status;
}

ViStatus SpecificDriverBase::NullPointer(std::string_view argument) {
    return Fail(IVI_ERROR_INVALID_VALUE, "the " + std::string(argument) + " pointer is null");
}

std::string SpecificDriverBase::AbsentGroupText(std::string_view subject, sim::Group group) const {
    return std::string(subject) + " belongs to IviDCPwr" + std::string(sim::GroupName(group)) +
           ", " + traits_.lacksGroup;
}

std::string SpecificDriverBase::OutputList() const {
    std::string list = "outputs:";
    for (std::size_t i = 0; i < OutputCount(); ++i)
        list.append(i == 0 ? " " : ", ").append(OutputName(i));
    return list;
}

ViStatus SpecificDriverBase::Offers(Function function) {
    // The driver's own refusal comes first, with whatever elaboration its Refuse set; the
    // missing-group text is used only after it.
    if (const ViStatus status = Refuse(function)) return status;
    const auto& info = sim::Info(function);
    if (!Has(info.group))
        return Fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED, AbsentGroupText(info.name, info.group));
    return VI_SUCCESS;
}

std::optional<std::size_t> SpecificDriverBase::FindOutput(std::string_view name) const {
    for (std::size_t i = 0; i < OutputCount(); ++i)
        if (EqualsNoCase(OutputName(i), name)) return i;
    return std::nullopt;
}

ViStatus SpecificDriverBase::ReadOnlyOrUnknown(ViConstString channel, ViAttr id,
                                               std::string_view type) {
    return OnSessionAttribute(channel, id, type, [&](const SessionAttribute& attr) {
        // The status comes from the traits, since drivers differ in what they return for a
        // read-only attribute.
        return Fail(traits_.readOnly, AttributeLabel(id, attr.name) + " is read-only");
    });
}

ViStatus SpecificDriverBase::UnknownAttribute(ViAttr id, std::string_view type) {
    return Fail(IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED,
                UnsupportedAttributeText(id, type, traits_.name));
}

std::string SpecificDriverBase::SessionText(ViAttr id) const {
    if (id == IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX) return std::string(traits_.prefix);
    if (id == IVIDCPWR_ATTR_ERROR_ELABORATION) return elaboration_;
    // Reached only for ids that FindSessionAttribute accepted as ViString, so any id other than
    // the two above is the group capabilities.
    return GroupCapabilities(traits_.groups);  // IVIDCPWR_ATTR_GROUP_CAPABILITIES
}

std::string NumberText(double value) {
    char text[32];
    // %g keeps six significant digits: 0.0001 prints as "0.0001" and 1234567 as "1.23457e+06".
    // Output longer than 31 characters is cut by snprintf.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string OutsideRangeText(std::string_view output, std::string_view what, std::string_view unit,
                             const sim::Range& range, double value) {
    const auto withUnit = [&](double number) {
        // An empty unit adds no trailing space, so the text reads "5" rather than "5 ".
        return unit.empty() ? NumberText(number) : NumberText(number) + " " + std::string(unit);
    };
    // Example: output "Output1", what "voltage level", unit "V", range 0 to 30, value 35 gives
    // output "Output1": voltage level 35 V is outside 0 V to 30 V.
    return "output \"" + std::string(output) + "\": " + std::string(what) + " " + withUnit(value) +
           " is outside " + withUnit(range.min) + " to " + withUnit(range.max);
}

}  // namespace tqivi
