// The SCPI driver against instruments that behave like the two open bench-supply firmwares of
// our wire captures: in-band error lines, a notice after *RST, replies in two segments, quoted
// keywords, triggers only in step mode; and a late reply after a timeout. Every call must return
// its own answer, never one left over from an earlier exchange; a refused setting or query fails
// its own call and no later one; a bench is lowered in one Configure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "driver/ivi_dcpwr_class_driver.h"
#include "driver/scpi/scpi_statuses.h"
#include "driver/scpi_test_support.h"
#include "tqivi/dc_power.h"
#include "tqivi/error.h"
#include "tqivi/instrument_waits.h"
#include "tqivi/logical_name_store.h"

namespace tqivi {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Answer = test::FakeInstrument::Answer;
using namespace std::chrono_literals;

/// A two-output firmware as the captures show it. Refused commands and queries are announced in
/// band ("**ERROR [date]: <code>,"<text>"") and queued for SYST:ERR?; a refused query gets no
/// other reply. An OVP limit below the voltage level set is refused, and so is a level above the
/// OVP limit.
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
    /// The lines received since the last call.
    std::vector<std::string> TakeLines() {
        const std::lock_guard lock(mutex_);
        return std::exchange(received_, {});
    }
    /// A setting of an output as the firmware holds it ("1VOLT").
    std::string Value(const std::string& key) {
        const std::lock_guard lock(mutex_);
        return values_.at(key);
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
    /// Queues the error, with detail after ";" in the queue, and announces it in band.
    Answer Refuse(int code, const char* text, const std::string& detail = {}) {
        const std::string entry = std::to_string(code) + ",\"" + text + "\"";
        errors_.push_back(
            detail.empty() ? entry : std::to_string(code) + ",\"" + text + ";" + detail + "\"");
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
            return Refuse(-113, "Undefined header", line);
        }
        const auto found = values_.find(key);
        if (found == values_.end() || argument.empty() || argument.find(',') != std::string::npos)
            return Refuse(-108, "Parameter not allowed");
        std::string value = argument == "ON" ? "1" : argument == "OFF" ? "0" : argument;
        if (header == "TRIG:SOUR" || header.ends_with(":MODE")) value = "\"" + argument + "\"";
        const auto setting = [&](const char* name) {
            return std::stod(values_[std::to_string(selected_) + name]);
        };
        if ((header == "VOLT" && std::stod(value) > 40) ||
            (header == "CURR" && std::stod(value) > 5) ||
            (header == "VOLT:PROT:LEV" && std::stod(value) > 42) ||
            (header == "VOLT:TRIG" && std::stod(value) > 40) ||
            (header == "VOLT:PROT:LEV" && std::stod(value) < setting("VOLT")) ||
            (header == "VOLT" && std::stod(value) > setting("VOLT:PROT:LEV")))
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
    // Each setting of a call with the error query after it: a refused one stops the call.
    EXPECT_THAT(s.firmware.TakeLines(),
                ElementsAre("INST:NSEL 1", "VOLT 5", "SYST:ERR?", "INST:NSEL 1", "CURR 1.5",
                            "SYST:ERR?", "INST:NSEL 1", "CURR:PROT:STAT OFF", "SYST:ERR?",
                            "INST:NSEL 1", "VOLT:PROT:LEV 10", "SYST:ERR?", "INST:NSEL 1",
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
    EXPECT_THAT(s.firmware.TakeLines(), ElementsAre("INST:NSEL 1", "VOLT:TRIG 3", "SYST:ERR?",
                                                    "INST:NSEL 1", "VOLT:MODE STEP", "SYST:ERR?"));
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

// bb3-lowering-a-bench: 12 V with OVP at 15 V, then 5 V with OVP at 10 V. The firmware refuses
// the lower limit while 12 V is set; Configure reads the level set, writes the new level first
// (below the limit in force) and the limit after it, and never switches the protection off.
TEST(ScpiCaptures, ABenchIsLoweredAndRaisedInOneConfigure) {
    EezFirmware firmware({});
    test::FakeInstrument fake([&](const std::string& line) { return firmware(line); });
    const std::string store = "[Bench]\ndriver = \"scpi\"\nresource = \"" + fake.Resource() +
                              "\"\noptions = \"timeout=2000\"\n";
    TQIviDCPower control(
        TQIviDCPower::Services{nullptr, std::make_shared<CIviDCPwrClassDriver>([store] {
                                   return LogicalNameStore::FromText(store, "test.toml");
                               }),
                               nullptr});
    control.InitProperties();
    control.SetExceptionOnError(true);
    control.SetLogicalName("Bench");
    auto channel = control.Channels()->Add("CH1");
    channel->SetCurrentLimit(1.5);
    channel->SetOVPEnabled(true);
    channel->SetOutputEnabled(true);
    const auto configure = [&](double level, double limit) {
        channel->SetVoltageLevel(level);
        channel->SetOVPLimit(limit);
        firmware.TakeLines();
        control.Configure();
        EXPECT_EQ(std::stod(firmware.Value("1VOLT")), level);
        EXPECT_EQ(std::stod(firmware.Value("1VOLT:PROT:LEV")), limit);
        EXPECT_EQ(firmware.Value("1VOLT:PROT:STAT"), "1");
        return firmware.TakeLines();
    };
    configure(12, 15);
    EXPECT_THAT(configure(5, 10),
                ElementsAre("INST:NSEL 1", "CURR 1.5", "SYST:ERR?", "INST:NSEL 1",
                            "CURR:PROT:STAT OFF", "SYST:ERR?", "INST:NSEL 1", "VOLT:PROT:LEV 10",
                            "SYST:ERR?", "SYST:ERR?", "INST:NSEL 1", "VOLT?", "INST:NSEL 1",
                            "VOLT:PROT:LEV?", "INST:NSEL 1", "VOLT 5", "SYST:ERR?", "INST:NSEL 1",
                            "VOLT:PROT:LEV 10", "SYST:ERR?", "INST:NSEL 1", "VOLT:PROT:STAT ON",
                            "SYST:ERR?", "INST:NSEL 1", "OUTP:STAT ON", "SYST:ERR?"));
    // Raising keeps the usual order: the limit first, then the level under it.
    const auto raised = configure(12, 15);
    EXPECT_EQ(std::count(raised.begin(), raised.end(), "VOLT:PROT:LEV 15"), 1);
    EXPECT_EQ(std::count(raised.begin(), raised.end(), "VOLT?"), 0);

    // An OVP limit below the new level is the request's own fault, from either side.
    for (const auto& [level, limit] : {std::pair{5.0, 4.0}, std::pair{20.0, 18.0}}) {
        SCOPED_TRACE(level);
        channel->SetVoltageLevel(level);
        channel->SetOVPLimit(limit);
        try {
            control.Configure();
            ADD_FAILURE() << "accepted";
        } catch (const TQIviError& e) {
            EXPECT_EQ(e.Number(), -30002);
            EXPECT_THAT(e.Description(), HasSubstr("Item(\"CH1\").OVPLimit"));
        }
        EXPECT_EQ(firmware.Value("1VOLT"), "12");  // never above a limit in force
    }
}

// bb3-refused-setting-half-applied: a refused value leaves the other settings of its call as
// they were.
TEST(ScpiCaptures, ARefusedSettingLeavesTheRestOfItsCallUnsent) {
    EezSession s({});
    ASSERT_EQ(s.opened.status, VI_SUCCESS) << s.opened.elaboration;
    ISpecificDriver& supply = s.Supply();
    ASSERT_EQ(supply.ConfigureVoltageLevel("CH1", 5), VI_SUCCESS);
    ASSERT_EQ(supply.ConfigureOVP("CH1", VI_FALSE, 10), VI_SUCCESS);
    s.firmware.TakeLines();
    EXPECT_EQ(supply.ConfigureCurrentLimit("CH1", IVIDCPWR_VAL_CURRENT_TRIP, 99),
              TQSCPIDCPWR_ERROR_INSTRUMENT);
    EXPECT_THAT(s.firmware.TakeLines(),
                ElementsAre("INST:NSEL 1", "CURR 99", "SYST:ERR?", "SYST:ERR?"));
    EXPECT_EQ(s.firmware.Value("1CURR:PROT:STAT"), "0");
    EXPECT_EQ(supply.ConfigureOVP("CH1", VI_TRUE, 500), TQSCPIDCPWR_ERROR_INSTRUMENT);
    EXPECT_EQ(s.firmware.Value("1VOLT:PROT:STAT"), "0");
    EXPECT_EQ(s.firmware.Value("1VOLT:PROT:LEV"), "10");
    EXPECT_EQ(supply.ConfigureTriggeredVoltageLevel("CH1", 99), TQSCPIDCPWR_ERROR_INSTRUMENT);
    EXPECT_EQ(s.firmware.Value("1VOLT:MODE"), "\"FIX\"");
}

// bb3-refused-query-then-configure: the entry a refused query queues is its own error, and the
// next command's error query finds the queue empty.
TEST(ScpiCaptures, ARefusedQueryTakesItsErrorAlong) {
    EezSession s({});
    ASSERT_EQ(s.opened.status, VI_SUCCESS) << s.opened.elaboration;
    ISpecificDriver& supply = s.Supply();
    std::string reply;
    EXPECT_EQ(supply.QueryInstrData("FOO:BAR?", reply), TQSCPIDCPWR_ERROR_INSTRUMENT);
    EXPECT_THAT(test::Elaboration(supply), HasSubstr("-113,\"Undefined header;FOO:BAR?\""));
    EXPECT_EQ(supply.ConfigureVoltageLevel("CH1", 5), VI_SUCCESS) << test::Elaboration(supply);
    EXPECT_EQ(s.firmware.Value("1VOLT"), "5");
    ViInt32 code = -1;
    std::string message;
    EXPECT_EQ(supply.ErrorQuery(code, message), VI_SUCCESS);
    EXPECT_EQ(code, 0) << message;
}

// At Init, a probe whose select line and query are both refused queues two errors; both are
// taken out, so the first command of the session reads only its own.
TEST(ScpiCaptures, RefusedProbesLeaveNothingQueued) {
    std::deque<std::string> errors;
    test::FakeInstrument fake([&](const std::string& line) -> Answer {
        const auto refuse = [&](const std::string& entry) {
            errors.push_back(entry);
            return Answer{"**ERROR [13-12-26 03:26:12]: " + entry + "\r\n"};
        };
        if (line == "*IDN?") return {"Envox,EEZ BB3 (Simulator),1,1.7.5\r\n"};
        if (line == "*OPC?") return {"1\r\n"};
        if (line == "*CLS") {
            errors.clear();
            return {};
        }
        if (line == "SYST:ERR?") {
            if (errors.empty()) return {"0,\"No error\"\r\n"};
            const auto entry = errors.front();
            errors.pop_front();
            return {entry + "\r\n"};
        }
        if (line == "INST:NSEL 1" || line == "VOLT 5") return {};
        if (line.starts_with("INST:NSEL")) return refuse("-222,\"Data out of range\"");
        return refuse("-113,\"Undefined header\"");  // SYST:CHAN:COUN?, the ? MAX queries
    });
    auto opened = test::OpenScpi(fake.Resource(), "timeout=2000", true);
    ASSERT_EQ(opened.status, VI_SUCCESS) << opened.elaboration;
    EXPECT_EQ(opened.session->ConfigureVoltageLevel("CH1", 5), VI_SUCCESS)
        << test::Elaboration(*opened.session);
}

}  // namespace
}  // namespace tqivi
