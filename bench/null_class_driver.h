// A class driver that answers every call at once, so benchmarks measure the component alone.
#pragma once

#include "driver/ivi_dcpwr_class_driver.h"
#include "tqivi/class_driver.h"

namespace tqivi::bench {

// Stands in for a real instrument driver: calls return at once without I/O, and queries fill their
// outputs with fixed values. One instance can serve many controls, since no method keeps any
// state.
class NullClassDriver final : public IIviDCPwr {
public:
    // Every session opened gets handle 1, whatever the resource or options, and the other methods
    // ignore the handle they are given.
    ViStatus InitWithOptions(ViConstString, ViBoolean, ViBoolean, ViConstString,
                             ViSession* vi) override {
        *vi = 1;
        return VI_SUCCESS;
    }
    ViStatus close(ViSession) override { return VI_SUCCESS; }
    ViStatus ConfigureOutputRange(ViSession, ViConstString, ViInt32, ViReal64) override {
        return 0;
    }
    ViStatus ConfigureCurrentLimit(ViSession, ViConstString, ViInt32, ViReal64) override {
        return 0;
    }
    ViStatus ConfigureOVP(ViSession, ViConstString, ViBoolean, ViReal64) override { return 0; }
    ViStatus ConfigureTriggerSource(ViSession, ViConstString, ViInt32) override { return 0; }
    ViStatus ConfigureTriggeredVoltageLevel(ViSession, ViConstString, ViReal64) override {
        return 0;
    }
    ViStatus ConfigureTriggeredCurrentLimit(ViSession, ViConstString, ViReal64) override {
        return 0;
    }
    ViStatus ConfigureVoltageLevel(ViSession, ViConstString, ViReal64) override { return 0; }
    ViStatus ConfigureOutputEnabled(ViSession, ViConstString, ViBoolean) override { return 0; }
    ViStatus Initiate(ViSession) override { return 0; }
    ViStatus Abort(ViSession) override { return 0; }
    ViStatus SendSoftwareTrigger(ViSession) override { return 0; }
    ViStatus ResetOutputProtection(ViSession, ViConstString) override { return 0; }
    // The requested value is ignored, so the maximum reported is 1.0 for any request.
    ViStatus QueryMaxCurrentLimit(ViSession, ViConstString, ViReal64, ViReal64* v) override {
        *v = 1.0;
        return 0;
    }
    ViStatus QueryMaxVoltageLevel(ViSession, ViConstString, ViReal64, ViReal64* v) override {
        *v = 1.0;
        return 0;
    }
    // Reports VI_TRUE only for state 0: state 0 gives VI_TRUE, and state 1 or any other value
    // gives VI_FALSE.
    ViStatus QueryOutputState(ViSession, ViConstString, ViInt32 state, ViBoolean* v) override {
        *v = state == 0 ? VI_TRUE : VI_FALSE;
        return 0;
    }
    // Type 1 reads 5.0 and every other type reads 0.5, so the two kinds of reading differ and can
    // be told apart.
    ViStatus Measure(ViSession, ViConstString, ViInt32 type, ViReal64* v) override {
        *v = type == 1 ? 5.0 : 0.5;
        return 0;
    }
    ViStatus GetAttributeViBoolean(ViSession, ViConstString, ViAttr, ViBoolean* v) override {
        *v = VI_FALSE;
        return 0;
    }
    // Every Int32 attribute reads 3, whatever its id or channel.
    ViStatus GetAttributeViInt32(ViSession, ViConstString, ViAttr, ViInt32* v) override {
        *v = 3;
        return 0;
    }
    ViStatus GetAttributeViReal64(ViSession, ViConstString, ViAttr, ViReal64* v) override {
        *v = 0.0;
        return 0;
    }
    ViStatus GetAttributeViSession(ViSession, ViConstString, ViAttr, ViSession* v) override {
        *v = 0;
        return 0;
    }
    ViStatus GetAttributeViString(ViSession, ViConstString, ViAttr id, ViInt32 size,
                                  ViChar* v) override {
        // Only the group-capabilities attribute gives a non-empty string, a list of four
        // capability groups. Any other id gives an empty string, and CopyToBuffer's own status is
        // returned for both.
        return CopyToBuffer(id == IVIDCPWR_ATTR_GROUP_CAPABILITIES
                                ? "IviDCPwrBase,IviDCPwrTrigger,IviDCPwrSoftwareTrigger,"
                                  "IviDCPwrMeasurement"
                                : "",
                            size, v);
    }
    // Every check accepts its value, so setting any attribute never fails here.
    ViStatus CheckAttributeViBoolean(ViSession, ViConstString, ViAttr, ViBoolean) override {
        return 0;
    }
    ViStatus CheckAttributeViInt32(ViSession, ViConstString, ViAttr, ViInt32) override { return 0; }
    ViStatus CheckAttributeViReal64(ViSession, ViConstString, ViAttr, ViReal64) override {
        return 0;
    }
    ViStatus CheckAttributeViSession(ViSession, ViConstString, ViAttr, ViSession) override {
        return 0;
    }
    ViStatus CheckAttributeViString(ViSession, ViConstString, ViAttr, ViConstString) override {
        return 0;
    }
    ViStatus WriteInstrData(ViSession, ViConstString) override { return 0; }
    // The terminator is written only when the buffer has room for it. With a size of 0 or less,
    // the buffer is left untouched and the reply is still a success.
    ViStatus QueryInstrData(ViSession, ViConstString, ViInt32 size, ViChar reply[]) override {
        if (size > 0) reply[0] = '\0';
        return 0;
    }
    // Always reports error code 0 with an empty message.
    ViStatus error_query(ViSession, ViInt32* code, ViChar message[]) override {
        *code = 0;
        message[0] = '\0';
        return 0;
    }
    ViStatus error_message(ViSession, ViStatus, ViChar message[]) override {
        message[0] = '\0';
        return 0;
    }
};

}  // namespace tqivi::bench
