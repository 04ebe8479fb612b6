// The SCPI driver against instruments that behave like the two open bench-supply firmwares of
// our wire captures: in-band error lines, a notice after *RST, replies in two segments, quoted
// keywords, triggers only in step mode; and a late reply after a timeout. Every call must return
// its own answer, never one left over from an earlier exchange.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "driver/scpi/scpi_statuses.h"
#include "driver/scpi_test_support.h"
#include "tqivi/instrument_waits.h"

namespace tqivi {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Answer = test::FakeInstrument::Answer;
using namespace std::chrono_literals;

/// A two-output firmware as the captures show it. Refused commands and queries are announced in
/// band ("**ERROR [date]: <code>,"<text>"") and queued for SYST:ERR?; a refused query gets no
/// other reply.
class EezFirmware {
public:
    struct Behaviour {
        std::string identity = "Envox,EEZ BB3 (Simulator),000000000000000000000001,1.7.5";
        bool resetNotice = false;   ///< "**Reset" after *RST (H24005)
        bool splitReplies = false;  ///< the line end in a segment of its own (H24005)
    };

    explicit EezFirmware(Behaviour behaviour) : behaviour_(std::move(behaviour)) { Reset(); }

    Answer operator()(const std::string& line) {
        const std::lock_guard lock(mutex_);
        received_.push_back(line);
        return Run(line);
    }
    /// The lines received since the last call, joined by "\n" per call of the driver's.
    std::vector<std::string> TakeLines() {
        const std::lock_guard lock(mutex_);
        return std::exchange(received_, {});
    }

private:
    void Reset() {
        for (const char* output : {"1", "2"}) {
            const std::string o = output;
            values_[o + "VOLT"] = "0";
            values_[o + "CURR"] = "0";
            values_[o + "VOLT:PROT:LEV"] = "40";
            values_[o + "VOLT:PROT:STAT"] = "0";
            values_[o + "CURR:PROT:STAT"] = "0";
            values_[o + "OUTP:STAT"] = "0";
            values_[o + "TRIG:SOUR"] = "\"IMM\"";
            values_[o + "VOLT:TRIG"] = "0";
            values_[o + "CURR:TRIG"] = "0";
            values_[o + "VOLT:MODE"] = "\"FIX\"";
            values_[o + "CURR:MODE"] = "\"FIX\"";
        }
    }
    Answer Reply(std::string text) const {
        if (behaviour_.splitReplies) return {text, false, "\r\n"};
        return {text + "\r\n"};
    }
    Answer Refuse(int code, const char* text) {
        const std::string entry = std::to_string(code) + ",\"" + text + "\"";
        errors_.push_back(entry);
        return {"**ERROR [13-12-26 03:26:12]: " + entry + "\r\n"};
    }
    Answer Run(const std::string& line) {
        const auto blank = line.find(' ');
        const std::string header = line.substr(0, blank);
        const std::string argument = blank == std::string::npos ? "" : line.substr(blank + 1);
        const std::string key = std::to_string(selected_) + header;
        if (line == "*IDN?") return Reply(behaviour_.identity);
        if (line == "*RST") {
            Reset();
            return behaviour_.resetNotice ? Answer{"**Reset\r\n"} : Answer{};
        }
        if (line == "*CLS") {
            errors_.clear();
            return {};
        }
        if (line == "*OPC?") return Reply("1");
        if (line == "SYST:ERR?") {
            if (errors_.empty()) return Reply("0,\"No error\"");
            const std::string entry = errors_.front();
            errors_.pop_front();
            return Reply(entry);
        }
        if (line == "SYST:CHAN:COUN?") return Reply("2");
        if (header == "INST:NSEL") {
            if (argument != "1" && argument != "2") return Refuse(-222, "Data out of range");
            selected_ = argument[0] - '0';
            return {};
        }
        if (line == "VOLT? MAX") return Reply("40");
        if (line == "CURR? MAX") return Reply("5");
        if (line == "OUTP:MODE?") return Reply("\"CV\"");
        if (line == "STAT:QUES:COND?") return Reply("8200");
        if (line == "VOLT:PROT:TRIP?" || line == "CURR:PROT:TRIP?") return Reply("0");
        if (line == "MEAS:VOLT?")
            return Reply(values_[std::to_string(selected_) + "OUTP:STAT"] == "1"
                             ? values_[std::to_string(selected_) + "VOLT"]
                             : "0");
        if (line == "MEAS:CURR?") return Reply("0");
        if (line == "INIT") {
            if (values_[std::to_string(selected_) + "VOLT:MODE"] != "\"STEP\"")
                return Refuse(309, "Cannot initiate while in fixed mode");
            armed_ = true;
            return {};
        }
        if (line == "*TRG") {
            if (!armed_) return Refuse(-211, "Trigger ignored");
            armed_ = false;
            values_[key.substr(0, 1) + "VOLT"] = values_[key.substr(0, 1) + "VOLT:TRIG"];
            return {};
        }
        if (line == "ABOR") {
            armed_ = false;
            return {};
        }
        if (!header.empty() && header.back() == '?' && argument.empty()) {
            const auto found = values_.find(key.substr(0, key.size() - 1));
            if (found != values_.end()) return Reply(found->second);
        }
        const auto found = values_.find(key);
        if (found == values_.end() || argument.empty() || argument.find(',') != std::string::npos)
            return Refuse(-108, "Parameter not allowed");
        std::string value = argument == "ON" ? "1" : argument == "OFF" ? "0" : argument;
        if (header == "TRIG:SOUR" || header.ends_with(":MODE")) value = "\"" + argument + "\"";
        if ((header == "VOLT" && std::stod(value) > 40) ||
            (header == "CURR" && std::stod(value) > 5) ||
            (header == "VOLT:PROT:LEV" && std::stod(value) > 42))
            return Refuse(-222, "Data out of range");
        found->second = value;
        return {};
    }

    Behaviour behaviour_;
    std::mutex mutex_;
    std::vector<std::string> received_;
    std::map<std::string, std::string> values_;
    std::deque<std::string> errors_;
    int selected_ = 1;
    bool armed_ = false;
};

struct EezSession {
    explicit EezSession(EezFirmware::Behaviour behaviour, bool reset = false,
                        const char* options = "timeout=2000")
        : firmware(std::move(behaviour)),
          fake([this](const std::string& line) { return firmware(line); }),
          opened(test::OpenScpi(fake.Resource(), options, true, reset)) {}

    ISpecificDriver& Supply() { return *opened.session; }
    double Real(ViAttr id, const char* channel = "CH1") {
        ViReal64 value = -1;
        EXPECT_EQ(Supply().GetAttributeViReal64(channel, id, &value), VI_SUCCESS)
            << test::Elaboration(Supply());
        return value;
    }

    EezFirmware firmware;
    test::FakeInstrument fake;
    test::Opened opened;
};

TEST(ScpiCaptures, RefusedCommandsNeverShiftTheRepliesOfLaterCalls) {
    EezSession s({});
    ASSERT_EQ(s.opened.status, VI_SUCCESS) << s.opened.elaboration;
    ISpecificDriver& supply = s.Supply();
    s.firmware.TakeLines();

    // The configure sequence of the capture, line for line.
    EXPECT_EQ(supply.ConfigureVoltageLevel("CH1", 5), VI_SUCCESS);
    EXPECT_EQ(supply.ConfigureCurrentLimit("CH1", IVIDCPWR_VAL_CURRENT_REGULATE, 1.5), VI_SUCCESS);
    EXPECT_EQ(supply.ConfigureOVP("CH1", VI_TRUE, 10), VI_SUCCESS);
    EXPECT_EQ(supply.ConfigureOutputEnabled("CH1", VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(supply.ConfigureVoltageLevel("CH2", 7), VI_SUCCESS);
    EXPECT_THAT(s.firmware.TakeLines(),
                ElementsAre("INST:NSEL 1", "VOLT 5", "SYST:ERR?", "INST:NSEL 1", "CURR 1.5",
                            "CURR:PROT:STAT OFF", "SYST:ERR?", "INST:NSEL 1", "VOLT:PROT:LEV 10",
                            "VOLT:PROT:STAT ON", "SYST:ERR?", "INST:NSEL 1", "OUTP:STAT ON",
                            "SYST:ERR?", "INST:NSEL 2", "VOLT 7", "SYST:ERR?"));

    // Refused settings, each announced in band and queued: the call fails with the
    // instrument's text, and every later call reads its own answer.
    EXPECT_EQ(supply.ConfigureVoltageLevel("CH1", 50), TQSCPIDCPWR_ERROR_INSTRUMENT);
    EXPECT_EQ(supply.ErrorMessage(TQSCPIDCPWR_ERROR_INSTRUMENT),
              "The instrument reported an error: -222,\"Data out of range\"");
    EXPECT_EQ(s.Real(IVIDCPWR_ATTR_VOLTAGE_LEVEL), 5);
    EXPECT_EQ(s.Real(IVIDCPWR_ATTR_OVP_LIMIT), 10);
    EXPECT_EQ(supply.ConfigureCurrentLimit("CH1", IVIDCPWR_VAL_CURRENT_TRIP, 99),
              TQSCPIDCPWR_ERROR_INSTRUMENT);
    EXPECT_EQ(s.Real(IVIDCPWR_ATTR_CURRENT_LIMIT), 1.5);
    EXPECT_EQ(supply.ConfigureOVP("CH1", VI_TRUE, 500), TQSCPIDCPWR_ERROR_INSTRUMENT);
    ViBoolean on = VI_FALSE;
    EXPECT_EQ(supply.GetAttributeViBoolean("CH1", IVIDCPWR_ATTR_OUTPUT_ENABLED, &on), VI_SUCCESS);
    EXPECT_EQ(on, VI_TRUE);
    ViReal64 measured = -1;
    EXPECT_EQ(supply.Measure("CH1", IVIDCPWR_VAL_MEASURE_VOLTAGE, &measured), VI_SUCCESS);
    EXPECT_EQ(measured, 5);
    EXPECT_EQ(s.Real(IVIDCPWR_ATTR_VOLTAGE_LEVEL, "CH2"), 7);

    // Output states from the mode query: the register's bit 13 is no state.
    ViBoolean in = VI_FALSE;
    EXPECT_EQ(supply.QueryOutputState("CH1", IVIDCPWR_VAL_OUTPUT_CONSTANT_VOLTAGE, &in),
              VI_SUCCESS);
    EXPECT_EQ(in, VI_TRUE);
    EXPECT_EQ(supply.QueryOutputState("CH1", IVIDCPWR_VAL_OUTPUT_CONSTANT_CURRENT, &in),
              VI_SUCCESS);
    EXPECT_EQ(in, VI_FALSE);
    EXPECT_EQ(supply.QueryOutputState("CH1", IVIDCPWR_VAL_OUTPUT_OVER_CURRENT, &in), VI_SUCCESS);
    EXPECT_EQ(in, VI_FALSE);
}

TEST(ScpiCaptures, ATriggerIsPreparedInStepModeAndAQuotedSourceReads) {
    EezSession s({});
    ASSERT_EQ(s.opened.status, VI_SUCCESS) << s.opened.elaboration;
    ISpecificDriver& supply = s.Supply();
    EXPECT_EQ(supply.ConfigureVoltageLevel("CH1", 5), VI_SUCCESS);
    EXPECT_EQ(supply.ConfigureOutputEnabled("CH1", VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(supply.ConfigureTriggerSource("CH1", IVIDCPWR_VAL_SOFTWARE_TRIG), VI_SUCCESS);
    ViInt32 source = -1;
    EXPECT_EQ(supply.GetAttributeViInt32("CH1", IVIDCPWR_ATTR_TRIGGER_SOURCE, &source), VI_SUCCESS);
    EXPECT_EQ(source, IVIDCPWR_VAL_SOFTWARE_TRIG);  // the firmware answers "BUS" in quotes
    s.firmware.TakeLines();
    EXPECT_EQ(supply.ConfigureTriggeredVoltageLevel("CH1", 3), VI_SUCCESS);
    EXPECT_THAT(s.firmware.TakeLines(),
                ElementsAre("INST:NSEL 1", "VOLT:TRIG 3", "VOLT:MODE STEP", "SYST:ERR?"));
    EXPECT_EQ(supply.Initiate(), VI_SUCCESS) << test::Elaboration(supply);
    EXPECT_EQ(supply.SendSoftwareTrigger(), VI_SUCCESS) << test::Elaboration(supply);
    ViReal64 measured = -1;
    EXPECT_EQ(supply.Measure("CH1", IVIDCPWR_VAL_MEASURE_VOLTAGE, &measured), VI_SUCCESS);
    EXPECT_EQ(measured, 3);
}

TEST(ScpiCaptures, AResetNoticeAndRepliesInTwoSegmentsAreReadRight) {
    EezSession s({.identity = "Envox,EEZ H24005 (Simulator),0000000,v1.1.2",
                  .resetNotice = true,
                  .splitReplies = true},
                 true);
    ASSERT_EQ(s.opened.status, VI_SUCCESS) << s.opened.elaboration;
    EXPECT_EQ(s.Supply().ConfigureVoltageLevel("CH2", 12), VI_SUCCESS);
    EXPECT_EQ(s.Supply().ConfigureCurrentLimit("CH2", IVIDCPWR_VAL_CURRENT_REGULATE, 0.5),
              VI_SUCCESS);
    EXPECT_EQ(s.Real(IVIDCPWR_ATTR_VOLTAGE_LEVEL, "CH2"), 12);
    EXPECT_EQ(s.Real(IVIDCPWR_ATTR_CURRENT_LIMIT, "CH2"), 0.5);
}

TEST(ScpiCaptures, ALateReplyAfterATimeoutIsNeverTakenAsALaterResult) {
    bool late = true;
    test::FakeInstrument fake([&](const std::string& line) -> Answer {
        if (line == "*IDN?") return {"MAKER,MODEL-1,0001,1.0\r\n"};
        if (line == "*OPC?") return {"1\r\n"};
        if (line == "SYST:ERR?") return {"0,\"No error\"\r\n"};
        if (line == "MEAS:VOLT?" && std::exchange(late, false))
            return {{}, false, "4.5\r\n", 450ms};  // long after the driver gave up
        if (line == "MEAS:VOLT?") return {"5\r\n"};
        if (line == "MEAS:CURR?") return {"0.5\r\n"};
        if (line == "OUTP:STAT?") return {"1\r\n"};
        return {};
    });
    auto opened = test::OpenScpi(fake.Resource(), "profile=TQ-LAB-4; timeout=300", true);
    ASSERT_EQ(opened.status, VI_SUCCESS) << opened.elaboration;
    ISpecificDriver& supply = *opened.session;
    ViReal64 value = -1;
    EXPECT_EQ(supply.Measure("CH1", IVIDCPWR_VAL_MEASURE_VOLTAGE, &value),
              TQSCPIDCPWR_ERROR_TIMEOUT);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(supply.Measure("CH1", IVIDCPWR_VAL_MEASURE_CURRENT, &value), VI_SUCCESS)
            << test::Elaboration(supply);
        EXPECT_EQ(value, 0.5);
        EXPECT_EQ(supply.Measure("CH1", IVIDCPWR_VAL_MEASURE_VOLTAGE, &value), VI_SUCCESS);
        EXPECT_EQ(value, 5);
        ViBoolean on = VI_FALSE;
        EXPECT_EQ(supply.GetAttributeViBoolean("CH1", IVIDCPWR_ATTR_OUTPUT_ENABLED, &on),
                  VI_SUCCESS);
        EXPECT_EQ(on, VI_TRUE);
    }
}

TEST(ScpiCaptures, TheGenericProfileDrivesASingleRangeSupply) {
    // Refuses the range commands with -113 (queued, no reply), answers maximum queries.
    std::deque<std::string> errors;
    std::vector<std::string> received;
    test::FakeInstrument fake([&](const std::string& line) -> Answer {
        received.push_back(line);
        if (line == "*IDN?") return {"ACME,PS-1305,0001,2.1\n"};
        if (line == "*OPC?") return {"1\n"};
        if (line == "SOUR:VOLT? MAX") return {"13\n"};
        if (line == "SOUR:CURR? MAX") return {"5\n"};
        if (line == "SOUR:VOLT:PROT? MAX") return {"14.5\n"};
        if (line == "SYST:ERR?") {
            if (errors.empty()) return {"0,\"No error\"\n"};
            const auto entry = errors.front();
            errors.pop_front();
            return {entry + "\n"};
        }
        if (line.starts_with("SOUR:VOLT:RANG") || line.starts_with("SOUR:CURR:RANG"))
            errors.push_back("-113,\"Undefined header;" + line + "\"");
        return {};
    });
    auto opened = test::OpenScpi(fake.Resource(), "timeout=1000");
    ASSERT_EQ(opened.status, VI_SUCCESS) << opened.elaboration;
    ISpecificDriver& supply = *opened.session;
    received.clear();
    EXPECT_EQ(supply.ConfigureOutputRange("Output1", IVIDCPWR_VAL_RANGE_VOLTAGE, 5), VI_SUCCESS);
    EXPECT_EQ(supply.ConfigureOutputRange("Output1", IVIDCPWR_VAL_RANGE_CURRENT, 2), VI_SUCCESS);
    EXPECT_THAT(received, ::testing::IsEmpty());  // nothing to send for the one range
    // The limits are the instrument's own, not the profile's.
    EXPECT_EQ(supply.ConfigureOutputRange("Output1", IVIDCPWR_VAL_RANGE_VOLTAGE, 20),
              IVI_ERROR_INVALID_VALUE);
    EXPECT_THAT(test::Elaboration(supply), HasSubstr("13"));
    EXPECT_EQ(supply.CheckAttributeViReal64("Output1", IVIDCPWR_ATTR_CURRENT_LIMIT, 4.5),
              VI_SUCCESS);
    EXPECT_EQ(supply.ConfigureVoltageLevel("Output1", 5), VI_SUCCESS);
    EXPECT_THAT(received, ElementsAre("SOUR:VOLT 5", "SYST:ERR?"));
}

TEST(ScpiCaptures, AWaitEndsAtOnceWhenTheHostCancels) {
    test::FakeInstrument fake([](const std::string& line) -> Answer {
        if (line == "*IDN?") return {"MAKER,MODEL-1,0001,1.0\r\n"};
        if (line == "*OPC?") return {"1\r\n"};
        return {};  // never answers a measurement
    });
    auto opened = test::OpenScpi(fake.Resource(), "profile=TQ-LAB-4; timeout=600000", true);
    ASSERT_EQ(opened.status, VI_SUCCESS) << opened.elaboration;
    std::thread host([] {
        std::this_thread::sleep_for(100ms);
        CancelInstrumentWaits();
    });
    const auto start = std::chrono::steady_clock::now();
    ViReal64 value = -1;
    EXPECT_EQ(opened.session->Measure("CH1", IVIDCPWR_VAL_MEASURE_VOLTAGE, &value),
              TQSCPIDCPWR_ERROR_CANCELLED);
    host.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    EXPECT_THAT(opened.session->ErrorMessage(TQSCPIDCPWR_ERROR_CANCELLED), HasSubstr("cancelled"));
    ResumeInstrumentWaits();
}

}  // namespace
}  // namespace tqivi
