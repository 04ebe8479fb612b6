/*
 * Tests of a single channel inside the store fixture: its defaults and 64-character signature,
 * unchecked setters, rename announcements, and how each driver operation behaves in each session
 * state. Before a session is open an operation fails with -31600, and once the session is only
 * initialized it fails with -31601, without reaching the driver in either case. Once the session
 * is configured, operations pass the channel name to the driver and announce results with the
 * channel's collection position. Unsupported queries set bits in the store's query-fail mask,
 * which AutoQuery then skips. Persistence writes only the properties that differ from their
 * defaults.
 */
#include "tqivi/channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "channels/channel_access.h"
#include "support/error_check.h"
#include "support/store_fixture.h"
#include "tqivi/channels.h"
#include "tqivi/property_bag.h"

namespace tqivi {
namespace {

class Channel : public test::StoreFixture {
protected:
    // The member initializer runs before SetUp, so this Add's announcements land in notes and
    // SetUp has to clear them for the expectations below.
    std::shared_ptr<TQIviDCPowerChannel> out = store->Channels()->Add("Out");
    void SetUp() override { notes.clear(); }
};

TEST_F(Channel, NewChannelHasTheDefaultsAndASignature) {
    EXPECT_EQ(out->CurrentLimit(), 0.5);
    EXPECT_EQ(out->CurrentLimitBehavior(), 0);
    EXPECT_TRUE(out->OutputEnabled());
    EXPECT_TRUE(out->OVPEnabled());
    EXPECT_EQ(out->OVPLimit(), 5.0);
    EXPECT_EQ(out->VoltageLevel(), 1.0);
    EXPECT_EQ(out->TriggerSource(), 0);
    EXPECT_EQ(out->TriggeredCurrentLimit(), 0.0);
    EXPECT_EQ(out->TriggeredVoltageLevel(), 0.0);
    EXPECT_EQ(out->OutputRangeMode(), -1);
    EXPECT_EQ(out->CurrentRange(), 0.0);
    EXPECT_EQ(out->VoltageRange(), 0.0);
    // The loop checks only that each character falls between '0' and 'z' in character order, not
    // any narrower alphabet.
    ASSERT_EQ(out->Signature().size(), 64u);
    for (const char c : out->Signature()) EXPECT_TRUE(c >= '0' && c <= 'z') << c;
}

TEST_F(Channel, SignaturesMadeTogetherDiffer) {
    std::set<std::string> seen;
    // Two hundred signatures made back to back must all differ, so the set has to reach exactly
    // 200 entries.
    for (int i = 0; i < 200; ++i) seen.insert(RandomSignature());
    EXPECT_EQ(seen.size(), 200u);
}

TEST_F(Channel, SettingsAreStoredUnchecked) {
    // Values such as a negative voltage or trigger source 99 are kept as given, and no error note
    // appears, so these setters do no range checking.
    out->SetVoltageLevel(-3);
    out->SetTriggerSource(99);
    out->SetOutputRangeMode(7);
    EXPECT_EQ(out->VoltageLevel(), -3);
    EXPECT_EQ(out->TriggerSource(), 99);
    EXPECT_EQ(out->OutputRangeMode(), 7);
    EXPECT_TRUE(notes.empty());
}

TEST_F(Channel, EveryRenameIsAnnounced) {
    out->SetName("Main");
    // Renaming to the name a channel already has still announces, so each SetName adds one
    // Collection 4 note carrying the old and the new name.
    out->SetName("Main");
    EXPECT_EQ(notes, (std::vector<std::string>{"Collection 4 \"Out\" \"Main\"",
                                               "Collection 4 \"Main\" \"Main\""}));
}

TEST_F(Channel, OperationsRefuseWithoutAConfiguredSessionAndCallNoDriver) {
    // The arguments are arbitrary because the driver must never be reached; each name is the error
    // source the call should record.
    const std::vector<std::pair<const char*, std::function<void()>>> operations{
        {"ResetOutputProtection", [&] { out->ResetOutputProtection(); }},
        {"QueryMaxCurrentLimit", [&] { out->QueryMaxCurrentLimit(5); }},
        {"QueryMaxVoltageLevel", [&] { out->QueryMaxVoltageLevel(1); }},
        {"QueryOutputState", [&] { out->QueryOutputState(0); }},
        {"Measure", [&] { out->Measure(1); }},
    };
    for (const auto& [name, call] : operations) {
        SCOPED_TRACE(name);
        EXPECT_EQ(NumberOf(call), -31600);
        EXPECT_EQ(reporter->LastErrorSource(), name);
    }
    std::string logical = "Bench1";
    // Init leaves the session initialized but not configured; clearing calls afterwards means only
    // calls made by the operations below would count.
    reporter->Init(logical, false, false, "", tqiviNoOp);
    driver->calls.clear();
    for (const auto& [name, call] : operations) {
        SCOPED_TRACE(name);
        EXPECT_EQ(NumberOf(call), -31601);
        EXPECT_EQ(reporter->State(), kStateInitialized);
    }
    EXPECT_TRUE(driver->calls.empty());
}

TEST_F(Channel, GateErrorDescriptionNamesTheStorePath) {
    std::optional<TQIviError> error;
    // The description ends with the store path and the method name in parentheses, here Bench.
    // joined to Measure.
    ASSERT_TRUE(test::ThrowsError([&] { out->Measure(1); }, -31600, "Measure", &error));
    EXPECT_EQ(error->Description(),
              "To access this property or method, you must first initialize the device by "
              "calling the Init method. (Bench.Measure)");
}

TEST_F(Channel, OperationsCallTheDriverWithTheChannelName) {
    OpenConfigured();
    // The driver returns one value for every query, so both maximum queries give 2.5, and each
    // call is recorded with the channel name and its argument.
    driver->measurement = 2.5;
    out->ResetOutputProtection();
    EXPECT_EQ(out->QueryMaxCurrentLimit(5.0), 2.5);
    EXPECT_EQ(out->QueryMaxVoltageLevel(0.5), 2.5);
    EXPECT_EQ(driver->calls, (std::vector<std::string>{"ResetOutputProtection(Out)",
                                                       "QueryMaxCurrentLimit(Out, 5)",
                                                       "QueryMaxVoltageLevel(Out, 0.5)"}));
    EXPECT_EQ(reporter->State(), kStateConfigured);
}

TEST_F(Channel, QueryOutputStateAnnouncesOnlyChanges) {
    store->Channels()->Add("Second");
    // Out holds position 1, so Item(2) is the channel just added; both the position and the
    // queried state happen to be 2 in the notes.
    auto second = store->Channels()->Item(2);
    OpenConfigured();
    notes.clear();
    driver->outputState = VI_TRUE;
    EXPECT_TRUE(second->QueryOutputState(2));
    // A repeated true is not announced; only the change to false adds a second note.
    EXPECT_TRUE(second->QueryOutputState(2));
    driver->outputState = VI_FALSE;
    EXPECT_FALSE(second->QueryOutputState(2));
    EXPECT_EQ(notes, (std::vector<std::string>{"State 2 2 true", "State 2 2 false"}));
    EXPECT_FALSE(second->LastStates(2));
    // LastStates keeps the latest value per queried state, and asking for a state beyond what it
    // holds throws std::out_of_range.
    EXPECT_THROW((void)second->LastStates(5), std::out_of_range);
}

TEST_F(Channel, MeasureAnnouncesEveryValue) {
    OpenConfigured();
    driver->measurement = 4.75;
    EXPECT_EQ(out->Measure(1), 4.75);
    // Unlike state queries, every measurement is announced even when the value repeats, and
    // Measure(1) updates the store's LastVoltage.
    EXPECT_EQ(out->Measure(1), 4.75);
    EXPECT_EQ(notes, (std::vector<std::string>{"Measure 1 1 4.750000", "Measure 1 1 4.750000"}));
    EXPECT_EQ(store->LastVoltage, 4.75);
}

TEST_F(Channel, EachChannelKeepsItsOwnLastMeasurements) {
    auto second = store->Channels()->Add("Second");
    OpenConfigured();
    // A channel's last voltage and last current stay empty until measured and are kept per
    // channel, whereas the store keeps one value for all channels.
    EXPECT_FALSE(out->LastVoltage().has_value());
    driver->measurement = 4.75;
    out->Measure(tqividcpowerMeasureVoltage);
    driver->measurement = 0.25;
    out->Measure(tqividcpowerMeasureCurrent);
    driver->measurement = 12.0;
    second->Measure(tqividcpowerMeasureVoltage);
    EXPECT_EQ(out->LastVoltage(), 4.75);
    EXPECT_EQ(out->LastCurrent(), 0.25);
    EXPECT_EQ(second->LastVoltage(), 12.0);
    EXPECT_FALSE(second->LastCurrent().has_value());
    EXPECT_EQ(store->LastVoltage, 12.0);  // the control-level value is the last of any channel
}

TEST_F(Channel, EventsCarryThePositionAfterRemovals) {
    auto second = store->Channels()->Add("Second");
    OpenConfigured();
    notes.clear();
    second->Measure(1);
    // Removing position 1 moves Second to position 1, and its next note reports that new position;
    // Out still works but reports -1.
    store->Channels()->Remove(std::int32_t{1});
    notes.clear();
    second->Measure(1);
    EXPECT_EQ(notes, std::vector<std::string>{"Measure 1 1 0.000000"});
    notes.clear();
    out->Measure(1);  // no longer in the collection
    EXPECT_EQ(notes, std::vector<std::string>{"Measure -1 1 0.000000"});
}

TEST_F(Channel, OnlyQueriesTheDriverLacksRecordTheirFlag) {
    OpenConfigured();
    driver->statuses["Measure"] = IVI_ERROR_FUNCTION_NOT_SUPPORTED;
    driver->statuses["QueryOutputState"] = IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED;
    // Measure(1), Measure(0) and QueryOutputState(3) set bits 32, 64 and 8, and QueryFailText
    // names the same three flags.
    EXPECT_EQ(NumberOf([&] { out->Measure(1); }), -30717);
    EXPECT_EQ(NumberOf([&] { out->Measure(0); }), -30717);
    EXPECT_EQ(NumberOf([&] { out->QueryOutputState(3); }), -30718);
    EXPECT_EQ(store->QueryFailMask, 32 | 64 | 8);
    EXPECT_EQ(store->QueryFailText, "Measure Voltage, Measure Current, Over Current");
    EXPECT_EQ(reporter->State(), kStateConfigured);
    // Any other failure is reported and not recorded, so the query is asked again: a driver's
    // own error (a lost connection, a timeout), or a refusal by the session state.
    store->SetLogicalName("Bench1");
    driver->statuses["Measure"] = StatusFromHex(0xBFFA4001u);
    // This driver status is not one of the two not-supported codes, so it comes back as -31501 and
    // sets no bit.
    EXPECT_EQ(NumberOf([&] { out->Measure(1); }), -31501);
    reporter->SetState(kStateInitialized);
    EXPECT_EQ(NumberOf([&] { out->QueryOutputState(1); }), -31601);
    // The mask reads 0 here although three bits were set above; the later failed Measure(1) did
    // not add a second Failed 32 note.
    EXPECT_EQ(store->QueryFailMask, 0);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "Failed 32"), 1);
}

TEST_F(Channel, StateOutsideTheTableReachesTheDriverThenFails) {
    OpenConfigured();
    // State 7 is still passed to the driver, which is called exactly once, and only then is the
    // call refused; the session stays configured.
    EXPECT_EQ(NumberOf([&] { out->QueryOutputState(7); }), -31611);
    EXPECT_EQ(driver->calls, std::vector<std::string>{"QueryOutputState(Out, 7)"});
    EXPECT_EQ(reporter->State(), kStateConfigured);
}

TEST_F(Channel, WithoutExceptionOnErrorFailuresOnlyAnnounceAndReturnZero) {
    // With ExceptionOnError off, the failure returns 0 instead of throwing, and the last note
    // gives the error number and source.
    store->SetExceptionOnError(false);
    double value = -1;
    EXPECT_NO_THROW(value = out->Measure(1));
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(notes.back(), "Error -31600 Measure");
}

TEST_F(Channel, AutoQueryReadsSelectedFlagsThatHaveNotFailed) {
    OpenConfigured();
    // Extensions 4 lets the measurement flags through; over-voltage is marked failed first, so
    // querying all flags asks two measurements and then states 0, 1, 3 and 4, skipping 2.
    store->SetExtensions(4);
    store->RaiseQueryFailed(tqividcpowerQueryOverVoltage);
    out->AutoQuery(tqividcpowerQueryAll);
    EXPECT_EQ(driver->calls,
              (std::vector<std::string>{"Measure(Out, 1)", "Measure(Out, 0)",
                                        "QueryOutputState(Out, 0)", "QueryOutputState(Out, 1)",
                                        "QueryOutputState(Out, 3)", "QueryOutputState(Out, 4)"}));
    driver->calls.clear();
    store->SetExtensions(0);  // no measurement extension: states only
    // With extensions 0, flags 32 and 64 are measurements and are dropped, leaving flag 2, which
    // becomes QueryOutputState(Out, 1).
    out->AutoQuery(32 | 64 | 2);
    EXPECT_EQ(driver->calls, std::vector<std::string>{"QueryOutputState(Out, 1)"});
}

TEST_F(Channel, PersistsOnlyNonDefaultsAndReadsBackWithANewSignature) {
    CPropertyBag bag;
    // With an empty name and every value at its default, nothing is written; after the name and
    // three other properties are set, exactly four keys appear, each shaped
    // prefix_Channel_Property.
    out->SetName("");
    ChannelAccess::WriteProperties(*out, bag, "Item1");
    EXPECT_EQ(bag.Count(), 0u);

    out->SetName("Out");
    out->SetVoltageLevel(12.0);
    out->SetOVPEnabled(false);
    out->SetTriggerSource(2);
    ChannelAccess::WriteProperties(*out, bag, "Item1");
    EXPECT_EQ(bag.Count(), 4u);
    EXPECT_TRUE(bag.Contains("Item1_Channel_VoltageLevel"));

    // Reading accepts the prefix with or without its trailing underscore. The first read renames
    // its x to Out, so the second Add of x is not refused, and reading may give a channel the name
    // of another member. Each read channel keeps its own signature, and properties never written
    // keep their defaults.
    for (const char* prefix : {"Item1", "Item1_"}) {
        SCOPED_TRACE(prefix);
        auto read = store->Channels()->Add("x");
        ChannelAccess::ReadProperties(*read, bag, prefix);
        EXPECT_EQ(read->Name(), "Out");
        EXPECT_EQ(read->VoltageLevel(), 12.0);
        EXPECT_FALSE(read->OVPEnabled());
        EXPECT_EQ(read->TriggerSource(), 2);
        EXPECT_EQ(read->CurrentLimit(), 0.5);
        EXPECT_NE(read->Signature(), out->Signature());
    }
}

}  // namespace
}  // namespace tqivi
