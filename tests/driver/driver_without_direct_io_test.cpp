// A driver written against the class-driver interface as it stood before direct I/O: it still
// compiles, and the functions it lacks answer "function not supported".
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "tqivi/class_driver.h"

namespace tqivi {
namespace {

/// Overrides exactly the functions the interface had before WriteInstrData, QueryInstrData and
/// error_query; every call succeeds.
class DriverBeforeDirectIo final : public IIviDCPwr {
public:
    // Hands back session 1, the same literal session the test passes to every call. The resource
    // name, ID query, reset and option string are ignored.
    ViStatus InitWithOptions(ViConstString, ViBoolean, ViBoolean, ViConstString,
                             ViSession* vi) override {
        *vi = 1;
        return VI_SUCCESS;
    }
    // Like the other Configure and action overrides below, close accepts any arguments and reports
    // success. These overrides exist only so that the class is concrete.
    ViStatus close(ViSession) override { return VI_SUCCESS; }
    ViStatus ConfigureOutputRange(ViSession, ViConstString, ViInt32, ViReal64) override {
        return VI_SUCCESS;
    }
    ViStatus ConfigureCurrentLimit(ViSession, ViConstString, ViInt32, ViReal64) override {
        return VI_SUCCESS;
    }
    ViStatus ConfigureOVP(ViSession, ViConstString, ViBoolean, ViReal64) override {
        return VI_SUCCESS;
    }
    ViStatus ConfigureTriggerSource(ViSession, ViConstString, ViInt32) override {
        return VI_SUCCESS;
    }
    ViStatus ConfigureTriggeredVoltageLevel(ViSession, ViConstString, ViReal64) override {
        return VI_SUCCESS;
    }
    ViStatus ConfigureTriggeredCurrentLimit(ViSession, ViConstString, ViReal64) override {
        return VI_SUCCESS;
    }
    ViStatus ConfigureVoltageLevel(ViSession, ViConstString, ViReal64) override {
        return VI_SUCCESS;
    }
    ViStatus ConfigureOutputEnabled(ViSession, ViConstString, ViBoolean) override {
        return VI_SUCCESS;
    }
    ViStatus Initiate(ViSession) override { return VI_SUCCESS; }
    ViStatus Abort(ViSession) override { return VI_SUCCESS; }
    ViStatus SendSoftwareTrigger(ViSession) override { return VI_SUCCESS; }
    ViStatus ResetOutputProtection(ViSession, ViConstString) override { return VI_SUCCESS; }
    // Like the other query and getter overrides, this one writes a fixed out value before
    // reporting success. A caller therefore never reads an uninitialized result.
    ViStatus QueryMaxCurrentLimit(ViSession, ViConstString, ViReal64, ViReal64* max) override {
        *max = 1.0;
        return VI_SUCCESS;
    }
    ViStatus QueryMaxVoltageLevel(ViSession, ViConstString, ViReal64, ViReal64* max) override {
        *max = 1.0;
        return VI_SUCCESS;
    }
    ViStatus QueryOutputState(ViSession, ViConstString, ViInt32, ViBoolean* in) override {
        *in = VI_FALSE;
        return VI_SUCCESS;
    }
    ViStatus Measure(ViSession, ViConstString, ViInt32, ViReal64* value) override {
        *value = 0.0;
        return VI_SUCCESS;
    }
    ViStatus GetAttributeViBoolean(ViSession, ViConstString, ViAttr, ViBoolean* v) override {
        *v = VI_FALSE;
        return VI_SUCCESS;
    }
    ViStatus GetAttributeViInt32(ViSession, ViConstString, ViAttr, ViInt32* v) override {
        *v = 0;
        return VI_SUCCESS;
    }
    ViStatus GetAttributeViReal64(ViSession, ViConstString, ViAttr, ViReal64* v) override {
        *v = 0.0;
        return VI_SUCCESS;
    }
    ViStatus GetAttributeViSession(ViSession, ViConstString, ViAttr, ViSession* v) override {
        *v = 0;
        return VI_SUCCESS;
    }
    ViStatus GetAttributeViString(ViSession, ViConstString, ViAttr, ViInt32 size,
                                  ViChar* v) override {
        // Writing v[0] with a zero size would overrun a zero-length buffer. The string is emptied
        // only when there is room for the terminator.
        if (size > 0) v[0] = '\0';
        return VI_SUCCESS;
    }
    ViStatus CheckAttributeViBoolean(ViSession, ViConstString, ViAttr, ViBoolean) override {
        return VI_SUCCESS;
    }
    ViStatus CheckAttributeViInt32(ViSession, ViConstString, ViAttr, ViInt32) override {
        return VI_SUCCESS;
    }
    ViStatus CheckAttributeViReal64(ViSession, ViConstString, ViAttr, ViReal64) override {
        return VI_SUCCESS;
    }
    ViStatus CheckAttributeViSession(ViSession, ViConstString, ViAttr, ViSession) override {
        return VI_SUCCESS;
    }
    ViStatus CheckAttributeViString(ViSession, ViConstString, ViAttr, ViConstString) override {
        return VI_SUCCESS;
    }
    // Assumes message has at least one element and answers every status with empty text.
    ViStatus error_message(ViSession, ViStatus, ViChar message[]) override {
        message[0] = '\0';
        return VI_SUCCESS;
    }
};

// DriverBeforeDirectIo leaves WriteInstrData, QueryInstrData and error_query unoverridden. Calls
// to them therefore reach IIviDCPwr's own definitions, which must report
// IVI_ERROR_FUNCTION_NOT_SUPPORTED.
TEST(DriverWithoutDirectIo, TheFunctionsItLacksAnswerNotSupported) {
    const auto driver = std::make_shared<DriverBeforeDirectIo>();
    // The calls go through an IIviDCPwr reference, as they would from a client that holds only the
    // interface.
    IIviDCPwr& asInterface = *driver;
    // One zeroed buffer of kErrorMessageSize serves both as the query reply and as the error_query
    // message.
    std::array<ViChar, kErrorMessageSize> buffer{};
    // Seeded with 5, a value no shown code writes. If error_query wrote its code, the final
    // expectation would catch it.
    ViInt32 code = 5;
    EXPECT_EQ(asInterface.WriteInstrData(1, "*RST"), IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(asInterface.QueryInstrData(1, "*IDN?", kErrorMessageSize, buffer.data()),
              IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(asInterface.error_query(1, &code, buffer.data()), IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(code, 5) << "an unsupported call leaves its out values alone";
}

}  // namespace
}  // namespace tqivi
