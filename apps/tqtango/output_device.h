// OutputDevice: the Tango device of one output of a logical name (device properties
// "LogicalName" and "Output"); its State and Status follow the session and the output.
#pragma once

#include <tango.h>

#include <array>
#include <memory>
#include <string>

#include "tqtango/supply.h"

namespace tqtango {

class OutputDevice : public Tango::Device_5Impl {
public:
    /// Room for one read value per attribute of the class, which Tango sends after read returns.
    static constexpr std::size_t kSlots = 32;

    OutputDevice(Tango::DeviceClass* deviceClass, std::string& name, Supplies& supplies);
    ~OutputDevice() override;

    void init_device() override;
    void delete_device() override;
    Tango::DevState dev_state() override;
    Tango::ConstDevString dev_status() override;

    /// The output's channel; a Tango exception when the device could not take its output.
    tqivi::TQIviDCPowerChannel& Channel();
    Supply& OutputSupply();

    Tango::DevDouble& DoubleSlot(std::size_t slot) { return doubles_.at(slot); }
    Tango::DevBoolean& BooleanSlot(std::size_t slot) { return booleans_.at(slot); }
    Tango::DevLong& LongSlot(std::size_t slot) { return longs_.at(slot); }

private:
    struct Condition {
        Tango::DevState state;
        std::string status;
    };
    Condition Assess();
    Condition AssessOutput();
    void TakeOutput();

    Supplies& supplies_;
    std::string logicalName_;
    std::string output_;
    std::shared_ptr<Supply> supply_;
    std::shared_ptr<tqivi::TQIviDCPowerChannel> channel_;
    /// Why the device has no output or no session, when it has none.
    std::string problem_;
    std::string status_;
    std::array<Tango::DevDouble, kSlots> doubles_{};
    std::array<Tango::DevBoolean, kSlots> booleans_{};
    std::array<Tango::DevLong, kSlots> longs_{};
};

}  // namespace tqtango
