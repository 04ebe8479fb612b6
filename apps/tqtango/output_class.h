// OutputClass: the Tango device class "TQDCPowerOutput", its commands and attributes, and the
// supplies its devices share.
#pragma once

#include <tango.h>

#include <string>
#include <vector>

#include "tqtango/supply.h"

namespace tqtango {

inline constexpr const char* kClassName = "TQDCPowerOutput";

class OutputClass : public Tango::DeviceClass {
public:
    /// Tango takes ownership when the class is added to the server.
    explicit OutputClass(std::string className);

    void command_factory() override;
    void attribute_factory(std::vector<Tango::Attr*>& attributes) override;
    void device_factory(const Tango::DevVarStringArray* names) override;

private:
    Supplies supplies_;
};

}  // namespace tqtango
