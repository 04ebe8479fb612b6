/*
 * Tests the settings store built by CIviDCPowerPropImp, using the fixture's store, its reporter
 * and a notes log of announcements. The tests cover defaults, range checks, round trips through a
 * property bag, cloning, the query-failure record, measurement and display announcements, object
 * paths, and saved configurations. Persistence writes keys under a caller-chosen prefix, and
 * channels go under Channels_ItemN_ keys. Configurations snapshot a store into a bag, then load it
 * back or store it again. Tests clear notes just before the step whose announcements they compare,
 * so earlier setup does not show up.
 */
#include "control/settings_store.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/error_check.h"
#include "support/store_fixture.h"
#include "tqivi/property_bag.h"

namespace tqivi {
namespace {

using Store = test::StoreFixture;

// Non-default values are set first so the test can see InitProperties overwrite them and empty the
// channel collection.
TEST_F(Store, InitPropertiesAssignsDefaultsInOrderAndEmptiesTheChannels) {
    store->Channels()->Add("Out");
    store->SetUIStyle(2);
    store->SetLogicalName("Other");
    // Clearing here leaves only InitProperties' own announcements, one per property and in a fixed
    // order, for the comparison below.
    notes.clear();
    store->InitProperties();
    EXPECT_EQ(notes, (std::vector<std::string>{"Property Extensions", "Property AutoQueryInterval",
                                               "Property AutoQueryFlags", "Property LogicalName",
                                               "Property AutoConfigure", "Property Enabled",
                                               "Property UIStyle", "Property ExceptionOnError"}));
    EXPECT_EQ(store->Channels()->Count(), 0);
    EXPECT_EQ(store->Extensions(), 4);
    EXPECT_EQ(store->AutoQueryInterval(), 0);
    EXPECT_EQ(store->AutoQueryFlags(), -1);
    EXPECT_EQ(store->LogicalName(), "SamplePowerSupply");
    EXPECT_FALSE(store->AutoConfigure());
    EXPECT_TRUE(store->Enabled());
    EXPECT_EQ(store->UIStyle(), 1);
    EXPECT_TRUE(store->ExceptionOnError());
}

TEST_F(Store, UIStyleOutsideItsRangeIsRefused) {
    store->SetUIStyle(2);
    notes.clear();
    // Each value lies outside the range this file accepts, where 0 and 2 are set without error,
    // and each must be refused on its own.
    for (const std::int32_t bad : {3, -1, 100}) {
        SCOPED_TRACE(bad);
        // The macro checks both the error number and the source text that names the property.
        EXPECT_TQIVI_ERROR(store->SetUIStyle(bad), -30002, "Bench.UIStyle");
    }
    // A refused value is never stored and announces nothing, so the earlier 2 survives and notes
    // stays empty.
    EXPECT_EQ(store->UIStyle(), 2);
    EXPECT_TRUE(notes.empty());
}

// The flag is not only kept by the store but also copied into the shared reporter, whatever its
// previous value.
TEST_F(Store, ExceptionOnErrorFollowsIntoTheReporter) {
    store->SetExceptionOnError(false);
    EXPECT_FALSE(reporter->ExceptionOnError());
    store->SetExceptionOnError(true);
    EXPECT_TRUE(reporter->ExceptionOnError());
}

// With everything at its default, WriteProperties skips every key except LogicalName, which is
// written even though it holds the default name.
TEST_F(Store, WritingDefaultsStoresOnlyTheLogicalName) {
    store->InitProperties();
    CPropertyBag bag;
    store->WriteProperties(bag, "");
    EXPECT_EQ(bag.Count(), 1u);
    EXPECT_EQ(bag.ReadString("LogicalName", ""), "SamplePowerSupply");
}

// Every property is moved off its default, so each one must cross the bag and come back on a fresh
// store.
TEST_F(Store, WriteThenReadRoundTripsThroughNonDefaultKeysOnly) {
    store->InitProperties();
    store->SetExtensions(7);
    store->SetAutoQueryInterval(250);
    // The two flags combine to 96, the value checked after reading.
    store->SetAutoQueryFlags(32 | 64);
    store->SetLogicalName("Bench3");
    store->SetAutoConfigure(true);
    store->SetEnabled(false);
    store->SetUIStyle(0);
    store->SetExceptionOnError(false);
    auto out = store->Channels()->Add("P6V");
    out->SetVoltageLevel(3.3);
    store->Channels()->Add("P25V");

    CPropertyBag bag;
    // The prefix goes in front of every key, including the nested channel keys, so readers must
    // use the same prefix.
    store->WriteProperties(bag, "Ctl_");
    EXPECT_TRUE(bag.Contains("Ctl_Extensions"));
    EXPECT_TRUE(bag.Contains("Ctl_Channels_ItemCount"));
    EXPECT_TRUE(bag.Contains("Ctl_Channels_Item1_Channel_VoltageLevel"));
    // P25V keeps its default voltage level, so no key is written for it even though the channel
    // itself is recorded.
    EXPECT_FALSE(bag.Contains("Ctl_Channels_Item2_Channel_VoltageLevel"));

    // A separate store, given the same reporter, reads the bag to show that nothing leaks through
    // the original instance.
    auto copy = CIviDCPowerPropImp::Create();
    copy->SetOwner(reporter);
    copy->ReadProperties(bag, "Ctl_");
    EXPECT_EQ(copy->Extensions(), 7);
    EXPECT_EQ(copy->AutoQueryInterval(), 250);
    EXPECT_EQ(copy->AutoQueryFlags(), 96);
    EXPECT_EQ(copy->LogicalName(), "Bench3");
    EXPECT_TRUE(copy->AutoConfigure());
    EXPECT_FALSE(copy->Enabled());
    EXPECT_EQ(copy->UIStyle(), 0);
    EXPECT_FALSE(copy->ExceptionOnError());
    ASSERT_EQ(copy->Channels()->Count(), 2);
    EXPECT_EQ(copy->Channels()->Item(1)->Name(), "P6V");
    EXPECT_EQ(copy->Channels()->Item(1)->VoltageLevel(), 3.3);
    EXPECT_EQ(copy->Channels()->Item(2)->Name(), "P25V");
}

// Reading replaces the current values rather than merging into them: keys that are missing fall
// back to their defaults.
TEST_F(Store, ReadingAnEmptyBagGivesTheDefaults) {
    store->SetLogicalName("Other");
    store->SetUIStyle(2);
    store->ReadProperties(CPropertyBag{}, "");
    EXPECT_EQ(store->LogicalName(), "SamplePowerSupply");
    EXPECT_EQ(store->UIStyle(), 1);
}

// The bag holds one out-of-range UIStyle, 5, and one valid key, so the test shows how reading
// carries on after a bad value.
TEST_F(Store, ReadingABadUIStyleIsRefusedAndTheRestIsRead) {
    CPropertyBag bag;
    bag.WriteProperty("UIStyle", std::int32_t{5});
    bag.WriteProperty("ExceptionOnError", false);
    store->SetUIStyle(2);
    notes.clear();
    // NumberOf yields 0, so the bad value does not escape ReadProperties as an error; it is
    // reported through the notes instead.
    EXPECT_EQ(NumberOf([&] { store->ReadProperties(bag, ""); }), 0);
    EXPECT_EQ(store->UIStyle(), 2);
    EXPECT_FALSE(store->ExceptionOnError());
    // The note carries the same error number that SetUIStyle raises for an out-of-range style.
    EXPECT_NE(std::find(notes.begin(), notes.end(), "Error -30002 UIStyle"), notes.end());
}

// Three channels give each one a distinct position to compare between the store and its clone.
TEST_F(Store, CloneIsIndependent) {
    store->SetUIStyle(2);
    for (const char* name : {"A", "B", "C"}) store->Channels()->Add(name);
    const auto clone = store->Clone(nullptr);
    EXPECT_EQ(clone->UIStyle(), 2);
    ASSERT_EQ(clone->Channels()->Count(), 3);
    for (std::int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(clone->Channels()->Item(i)->Name(), store->Channels()->Item(i)->Name());
        // The clone holds separate channel objects whose names and signatures equal the originals.
        EXPECT_NE(clone->Channels()->Item(i), store->Channels()->Item(i));
        EXPECT_EQ(clone->Channels()->Item(i)->Signature(), store->Channels()->Item(i)->Signature());
    }
    EXPECT_NE(clone->Channels(), store->Channels());
    clone->Channels()->Item(1)->SetVoltageLevel(9.0);
    clone->SetUIStyle(0);
    clone->Channels()->Remove(3);
    // The original keeps its channel default of 1.0, its style 2 and all three channels, so edits
    // to the clone never reach it.
    EXPECT_EQ(store->Channels()->Item(1)->VoltageLevel(), 1.0);
    EXPECT_EQ(store->UIStyle(), 2);
    EXPECT_EQ(store->Channels()->Count(), 3);
    // The reporter, unlike the channels, is shared between the store and its clone.
    EXPECT_EQ(clone->Reporter(), store->Reporter());
}

// Assigning a logical name clears the mask and the text, even when the name is unchanged.
TEST_F(Store, LogicalNameAssignmentClearsTheFailureRecord) {
    store->RaiseQueryFailed(8);
    store->SetLogicalName(store->LogicalName());
    EXPECT_EQ(store->QueryFailMask, 0);
    EXPECT_EQ(store->QueryFailText, "");
}

// Flags 8, 1 and 8 are ORed into a mask of 9, and each flag's name enters the text once, in the
// order first raised.
TEST_F(Store, QueryFailTextKeepsFailureOrderOnce) {
    store->RaiseQueryFailed(8);
    store->RaiseQueryFailed(1);
    store->RaiseQueryFailed(8);
    EXPECT_EQ(store->QueryFailMask, 9);
    EXPECT_EQ(store->QueryFailText, "Over Current, Constant Voltage Mode");
    // Every raise is announced, repeats included, even though the mask and the text ignore the
    // repeat.
    EXPECT_EQ(notes, (std::vector<std::string>{"Failed 8", "Failed 1", "Failed 8"}));
}

// Only the seven single flags from 1 to 64 have names; combinations such as 3, zero, 128 and
// negatives give an empty name.
TEST_F(Store, StateFlagNames) {
    const std::vector<std::pair<std::int32_t, std::string_view>> names{{1, "Constant Voltage Mode"},
                                                                       {2, "Constant Current Mode"},
                                                                       {4, "Over Voltage"},
                                                                       {8, "Over Current"},
                                                                       {16, "Unregulated"},
                                                                       {32, "Measure Voltage"},
                                                                       {64, "Measure Current"},
                                                                       {3, ""},
                                                                       {0, ""},
                                                                       {128, ""},
                                                                       {-1, ""}};
    for (const auto& [flag, name] : names)
        EXPECT_EQ(CIviDCPowerPropImp::StateFlagName(flag), name) << flag;
}

TEST_F(Store, MeasurementsAreKeptByType) {
    // 4.5 lands in LastVoltage and 0.25 in LastCurrent, yet all three calls add a note.
    store->RaiseMeasureComplete(1, 1, 4.5);
    store->RaiseMeasureComplete(2, 0, 0.25);
    store->RaiseMeasureComplete(2, 7, 9.0);  // neither kind: announced, not kept
    EXPECT_EQ(store->LastVoltage, 4.5);
    EXPECT_EQ(store->LastCurrent, 0.25);
    EXPECT_EQ(notes.size(), 3u);
}

// The display value reaches listeners through its own signal instead of the notes log.
TEST_F(Store, DisplayParamsAnnounceTheirOwnNotification) {
    std::int32_t seen = 0;
    // The connection lives until the end of the test, so the handler is still attached when the
    // setter runs.
    const ScopedConnection c =
        store->DisplayParamsChanged.Connect([&](std::int32_t v) { seen = v; });
    store->SetDisplayParams(12);
    // The old display value is only stored: it neither fires the signal nor adds a note.
    store->SetOldDisplayParams(3);
    EXPECT_EQ(seen, 12);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(store->OldDisplayParams(), 3);
}

// Each object path is built from the store's path plus a trailing dot, with collections adding
// their name and items adding Item("name").
TEST_F(Store, PathsFollowTheDisplayName) {
    store->Channels()->Add("Out");
    store->SetPath("Bench");
    EXPECT_EQ(store->ObjectPath(), "Bench.");
    EXPECT_EQ(store->Channels()->ObjectPath(), "Bench.Channels.");
    EXPECT_EQ(store->Channels()->Item(1)->ObjectPath(), "Bench.Channels.Item(\"Out\").");
    store->Configurations()->Add("Saved");
    // The configuration was added under the old path, so this shows that existing children follow
    // a later path change.
    store->SetPath("Rig");
    EXPECT_EQ(store->Configurations()->ObjectPath(), "Rig.Configurations.");
    EXPECT_EQ(store->Configurations()->Item(1)->ObjectPath(),
              "Rig.Configurations.Item(\"Saved\").");
}

// Two configurations share one name but hold different snapshots: the voltage level is 2.0 when
// the first is added and 4.0 when the second is.
TEST_F(Store, CloneCopiesConfigurationsKeepingRepeatedNamesApart) {
    const auto configs = store->Configurations();
    store->Channels()->Add("Out")->SetVoltageLevel(2.0);
    configs->Add("Same");
    store->Channels()->Item(1)->SetVoltageLevel(4.0);
    configs->Add("Same");

    const auto clone = store->Clone(nullptr);
    const auto copies = clone->Configurations();
    EXPECT_NE(copies, configs);
    ASSERT_EQ(copies->Count(), 2);
    for (std::int32_t i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(copies->Item(i), configs->Item(i));
        EXPECT_EQ(copies->Item(i)->Name(), "Same");
        // Each clone is matched to its original by position, not by name, so the repeated name
        // cannot mix up the two bags.
        EXPECT_TRUE(copies->Item(i)->Bag() == configs->Item(i)->Bag());
    }

    // The copies load into and store from the clone, never the original.
    copies->Item(1)->Load();
    // Loading the first copy restores 2.0 on the clone, while the original store keeps the 4.0 it
    // was last set to.
    EXPECT_EQ(clone->Channels()->Item(1)->VoltageLevel(), 2.0);
    EXPECT_EQ(store->Channels()->Item(1)->VoltageLevel(), 4.0);
    clone->Channels()->Item(1)->SetVoltageLevel(8.0);
    copies->Item(2)->Store();
    // Passing 1.0 as the fallback ensures a missing key could not pass as 8.0 or 4.0: the copy now
    // holds the clone's 8.0, and the original bag still holds 4.0.
    EXPECT_EQ(copies->Item(2)->Bag().ReadDouble("Channels_Item1_Channel_VoltageLevel", 1.0), 8.0);
    EXPECT_EQ(configs->Item(2)->Bag().ReadDouble("Channels_Item1_Channel_VoltageLevel", 1.0), 4.0);
}

// A second store becomes the target so the test can tell which store Add, Store and Load each act
// on.
TEST_F(Store, ConfigurationsActOnTheStoreThatLastHandedThemOut) {
    const auto configs = store->Configurations();
    const auto other = CIviDCPowerPropImp::Create();
    other->SetOwner(reporter);
    other->SetLogicalName("Other");
    configs->SetTarget(other);
    configs->Add("Own");  // Add captures the owner ...
    EXPECT_EQ(configs->Item(1)->Bag().ReadString("LogicalName", ""), "SamplePowerSupply");
    configs->Item(1)->Store();  // ... Store and Load the target
    EXPECT_EQ(configs->Item(1)->Bag().ReadString("LogicalName", ""), "Other");
    // Asking the owner for Configurations again returns the same collection.
    EXPECT_EQ(store->Configurations(), configs);
    configs->Item(1)->Load();  // reading Configurations made the owner the target again
    EXPECT_EQ(store->LogicalName(), "Other");
}

// After Detach, or after the owning store is destroyed, configurations can no longer reach a store
// and report the error number checked below.
TEST_F(Store, DetachedOrDiscardedStoreIsForgottenByItsConfigurations) {
    const auto configs = store->Configurations();
    const auto kept = configs->Add("Kept");
    store->Detach();
    const auto add = [&] { configs->Add("Later"); };
    EXPECT_EQ(NumberOf(add), -31618);
    EXPECT_EQ(NumberOf([&] { kept->Load(); }), -31618);
    // The failed Add leaves the collection unchanged.
    EXPECT_EQ(configs->Count(), 1);

    auto discarded = CIviDCPowerPropImp::Create();
    discarded->SetOwner(reporter);
    const auto orphan = discarded->Configurations()->Add("Orphan");
    const auto orphans = discarded->Configurations();
    // The configuration and its collection stay alive because the test holds them, but their store
    // is gone.
    discarded.reset();
    EXPECT_EQ(NumberOf([&] { orphan->Store(); }), -31618);
    EXPECT_EQ(orphans->Count(), 1);
}

}  // namespace
}  // namespace tqivi
