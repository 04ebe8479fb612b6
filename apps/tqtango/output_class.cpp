/*
 * Defines the TQDCPowerOutput device class. Each CommandRow becomes a Tango command with no
 * argument and no result that calls the device's supply, its control or its channel. The
 * attributes come from AddOutputAttributes. device_factory creates and exports one OutputDevice
 * per name, and every device gets the class's single Supplies, so devices with the same logical
 * name share one Supply.
 */
#include "tqtango/output_class.h"

#include <array>

#include "tqtango/output_attributes.h"
#include "tqtango/output_device.h"
#include "tqtango/tango_error.h"

namespace tqtango {

namespace {

/// A command without argument or result; Init, State and Status are Tango's own.
struct CommandRow {
    const char* name;
    const char* description;
    void (*run)(OutputDevice& device);
};

// Configure and Close act on the whole logical name, and Initiate, Abort and SendSoftwareTrigger
// act on the whole instrument; only ResetOutputProtection is per output. Each command goes through
// OutputSupply or Channel, which throw a Tango exception when the device holds no output.
constexpr std::array kCommands{
    CommandRow{"Configure",
               "Pushes the settings of every output of the logical name to the instrument, "
               "opening the session first when none is open.",
               [](OutputDevice& device) { device.OutputSupply().Configure(); }},
    CommandRow{"Close", "Closes the session of the logical name (for all its outputs).",
               [](OutputDevice& device) { device.OutputSupply().Close(); }},
    CommandRow{"Initiate", "Arms the trigger system of the instrument.",
               [](OutputDevice& device) { device.OutputSupply().Control().Initiate(); }},
    CommandRow{"Abort", "Disarms the trigger system of the instrument.",
               [](OutputDevice& device) { device.OutputSupply().Control().Abort(); }},
    CommandRow{"SendSoftwareTrigger", "Sends a software trigger to the instrument.",
               [](OutputDevice& device) { device.OutputSupply().Control().SendSoftwareTrigger(); }},
    CommandRow{"ResetOutputProtection", "Resets a tripped protection of this output.",
               [](OutputDevice& device) { device.Channel().ResetOutputProtection(); }},
};

class OutputCommand : public Tango::Command {
public:
    explicit OutputCommand(const CommandRow& row)
        : Tango::Command(row.name, Tango::DEV_VOID, Tango::DEV_VOID, row.description, ""),
          row_(row) {}

    // Runs the row through Framed under the command's name, then returns an empty result from
    // insert().
    CORBA::Any* execute(Tango::DeviceImpl* device, const CORBA::Any& /*in*/) override {
        Framed(row_.name, [&] { row_.run(static_cast<OutputDevice&>(*device)); });
        return insert();
    }

private:
    CommandRow row_;
};

}  // namespace

OutputClass::OutputClass(std::string className) : Tango::DeviceClass(className) {}

void OutputClass::command_factory() {
    for (const auto& row : kCommands) command_list.push_back(new OutputCommand(row));
}

void OutputClass::attribute_factory(std::vector<Tango::Attr*>& attributes) {
    AddOutputAttributes(attributes);
}

// Each device keeps a reference to supplies_, which lives in this class object.
void OutputClass::device_factory(const Tango::DevVarStringArray* names) {
    for (CORBA::ULong i = 0; i < names->length(); ++i) {
        std::string deviceName((*names)[i].in());
        auto* device = new OutputDevice(this, deviceName, supplies_);
        device_list.push_back(device);
        // A server on a file database exports under the device's own name.
        if (Tango::Util::_UseDb && !Tango::Util::_FileDb)
            export_device(device);
        else
            export_device(device, device->get_name().c_str());
    }
}

}  // namespace tqtango

/// The classes this server offers; libtango calls it while the server starts, so it is visible
/// from there although the build hides symbols by default.
__attribute__((visibility("default"))) void Tango::DServer::class_factory() {
    // Registers the class under kClassName; Tango takes ownership of the object.
    add_class(new tqtango::OutputClass(tqtango::kClassName));
}
