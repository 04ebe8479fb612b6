/*
 * Tests the configuration collection of the power-supply control. Each Add takes a snapshot of the
 * control's current state as a nested bag. Load resets the control to its defaults and then
 * applies that snapshot. Export, Import and Add with a path move a snapshot through a
 * configuration file. The fixture resets the store's properties, clears the collected notes and
 * gives each test its own scratch folder. Errors are checked by the thrown TQIviError's number,
 * source and description, and by the "Error <number> <source>" note the control records. That note
 * is recorded even when exceptions are turned off.
 */
#include "tqivi/configurations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>

#include "configurations/file_fixture.h"
#include "configurations/prop_bag_file.h"
#include "support/store_fixture.h"
#include "tqivi/property_bag.h"

namespace tqivi {
namespace {

using test::Ascii;
using test::Bytes;
using test::operator+;
using test::ReadFile;
using test::WriteFile;

// Fixture for the collection tests; store, notes and reporter are inherited from the shared store
// fixture.
class Configurations : public test::StoreFixture {
protected:
    // Notes are cleared after the reset, so each test's notes come only from its own calls.
    Configurations() {
        store->InitProperties();
        notes.clear();
    }

    // Returns the TQIviError that body threw, or nullopt when body returned normally; exceptions
    // of any other type pass through and fail the test.
    static std::optional<TQIviError> Caught(const std::function<void()>& body) {
        try {
            body();
        } catch (const TQIviError& e) {
            return e;
        }
        return std::nullopt;
    }

    // Matches a note at any position, for checks where other notes may come before the one wanted.
    bool Announced(const std::string& note) const {
        return std::find(notes.begin(), notes.end(), note) != notes.end();
    }

    // Channel positions start at 1, as Item(1) naming the first added channel shows.
    std::shared_ptr<TQIviDCPowerChannel> Channel(std::int32_t position) {
        return store->Channels()->Item(position);
    }

    // Collects names in collection order, so a repeated name appears once for each configuration
    // that carries it.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& configuration : *configs) names.push_back(configuration->Name());
        return names;
    }

    // A member initializer runs before the constructor body, so the collection is fetched before
    // InitProperties; the tests then use the same pointer after the reset.
    std::shared_ptr<TQIviConfigurations> configs = store->Configurations();
    // Each test gets its own folder, which is removed again when the fixture is destroyed.
    test::ScratchFolder folder;
};

// The snapshot holds the channel list with its levels and UIStyle; Load replaces the whole list,
// so "Extra" is dropped, the level goes from 7.5 back to 3.0 and UIStyle from 0 back to 2.
TEST_F(Configurations, AddCapturesTheStateAndLoadRestoresIt) {
    store->Channels()->Add("P6V")->SetVoltageLevel(3.0);
    store->SetUIStyle(2);
    const auto a = configs->Add("A");
    EXPECT_EQ(a->Name(), "A");
    EXPECT_EQ(configs->Count(), 1);

    Channel(1)->SetVoltageLevel(7.5);
    store->SetUIStyle(0);
    store->Channels()->Add("Extra");

    configs->Item("A")->Load();
    ASSERT_EQ(store->Channels()->Count(), 1);
    EXPECT_EQ(Channel(1)->Name(), "P6V");
    EXPECT_EQ(Channel(1)->VoltageLevel(), 3.0);
    EXPECT_EQ(store->UIStyle(), 2);
}

// Load resets to defaults rather than merging, so a snapshot taken before any change removes the
// later channel, brings the interval back to 0 and brings the name back to its default.
TEST_F(Configurations, LoadStartsFromTheDefaults) {
    const auto bare = configs->Add("Bare");  // defaults and no channels
    store->Channels()->Add("P6V");
    store->SetAutoQueryInterval(250);
    store->SetLogicalName("Bench3");

    bare->Load();
    EXPECT_EQ(store->Channels()->Count(), 0);
    EXPECT_EQ(store->AutoQueryInterval(), 0);
    EXPECT_EQ(store->LogicalName(), "SamplePowerSupply");
}

// Item takes a 1-based position or a name matched exactly; "a" misses because case counts and "1"
// misses because text is always a name, just as positions 0, 3 and -1 miss. Each miss raises
// -31623 from Item and leaves exactly one note.
TEST_F(Configurations, ItemTakesAPositionOrAnExactName) {
    const auto a = configs->Add("A");
    const auto b = configs->Add("B");
    EXPECT_EQ(configs->Item(1), a);
    EXPECT_EQ(configs->Item(2), b);
    EXPECT_EQ(configs->Item("B"), b);

    const std::vector<std::pair<std::string, TQIviIndex>> missing{
        {"other case", std::string("a")}, {"digits are a name", std::string("1")},
        {"position 0", std::int32_t{0}},  {"past the end", std::int32_t{3}},
        {"negative", std::int32_t{-1}},
    };
    for (const auto& [what, index] : missing) {
        SCOPED_TRACE(what);
        // Cleared for each case, so the equality check proves that each failed lookup adds exactly
        // one note.
        notes.clear();
        const auto error = Caught([&] { configs->Item(index); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Number(), -31623);
        EXPECT_EQ(error->Source(), "Item");
        EXPECT_EQ(error->Description(),
                  "The specified configuration does not exist in the current collection. "
                  "(Bench.Configurations.Item)");
        EXPECT_EQ(notes, std::vector<std::string>{"Error -31623 Item"});
    }

    // With exceptions off, a failed Item returns null but still records the same note.
    store->SetExceptionOnError(false);
    notes.clear();
    EXPECT_EQ(configs->Item("a"), nullptr);
    EXPECT_EQ(notes, std::vector<std::string>{"Error -31623 Item"});
}

// Remove reports -31611 for a bad index, where Item reports -31623. With two configurations named
// "B", removing by name takes the first one.
TEST_F(Configurations, RemoveTakesAPositionOrTheFirstExactName) {
    configs->Add("A");
    configs->Add("B");
    const auto secondB = configs->Add("B");

    for (const TQIviIndex& index :
         {TQIviIndex{std::string("b")}, TQIviIndex{0}, TQIviIndex{4}, TQIviIndex{-1}}) {
        // None of the four forms removes anything, which the count of 3 afterwards confirms.
        const auto error = Caught([&] { configs->Remove(index); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Number(), -31611);
        EXPECT_EQ(error->Description(),
                  "The specified collection index is invalid. (Bench.Configurations.Remove)");
    }
    EXPECT_EQ(configs->Count(), 3);

    // Removing the first "B" leaves the later one, which moves up to position 2.
    configs->Remove("B");
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(configs->Item(2), secondB);
    // Removing position 1 drops "A", so the second "B" is now at position 1; IndexOfName gives -1
    // for a name that is absent.
    configs->Remove(1);
    EXPECT_EQ(Names(), std::vector<std::string>{"B"});
    EXPECT_EQ(configs->IndexOfName("B"), 1);
    EXPECT_EQ(configs->IndexOfName("A"), -1);
}

// The exported file carries only the snapshot; Import replaces the other configuration's snapshot
// but keeps its name, so Load restores 4.0 instead of 9.0.
TEST_F(Configurations, ExportThenImportCopiesTheSnapshotButNotTheName) {
    store->Channels()->Add("P6V")->SetVoltageLevel(4.0);
    const auto source = configs->Add("Source");
    const auto path = folder / "source.tqc";
    source->Export(path);

    // The file is read back here with the same identifier the control writes, to look at its outer
    // bag directly.
    CPropBagFile file;
    file.LoadPropBagFile(path, "TQIviDCPower");
    CPropertyBag outer;
    outer.SetContents(file.Contents());
    EXPECT_EQ(outer.Keys(), std::vector<std::string>{"Bag"});  // no name in a file

    Channel(1)->SetVoltageLevel(9.0);
    const auto other = configs->Add("Other");
    other->Import(path);
    EXPECT_EQ(other->Name(), "Other");
    EXPECT_TRUE(other->Bag() == source->Bag());
    other->Load();
    EXPECT_EQ(Channel(1)->VoltageLevel(), 4.0);
}

// Add with a path takes the name and object path from its argument and the snapshot from the file,
// so LogicalName reads "Bench3" and not the current "Other".
TEST_F(Configurations, AddWithAFileImportsItUnderTheGivenName) {
    store->SetLogicalName("Bench3");
    const auto path = folder / "bench.tqc";
    configs->Add("Exported")->Export(path);
    store->SetLogicalName("Other");

    const auto imported = configs->Add("Imported", path);
    EXPECT_EQ(imported->Name(), "Imported");
    EXPECT_EQ(imported->ObjectPath(), "Bench.Configurations.Item(\"Imported\").");
    EXPECT_EQ(imported->Bag().ReadString("LogicalName", ""), "Bench3");

    // A missing file fails Add with -31606 and adds nothing: the count stays 2, for "Exported" and
    // "Imported".
    const auto error = Caught([&] { configs->Add("Broken", folder / "absent.tqc"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), -31606);
    EXPECT_EQ(error->Source(), "Add");
    EXPECT_EQ(configs->Count(), 2);
}

// Store and Load act on the object they are called on, not on the first match of its name. The
// second "Same" is stored at 3.0, while the first still restores 1.0.
TEST_F(Configurations, StoreAndLoadActOnTheConfigurationItselfWhenNamesRepeat) {
    store->Channels()->Add("P6V")->SetVoltageLevel(1.0);
    const auto first = configs->Add("Same");
    Channel(1)->SetVoltageLevel(2.0);
    const auto second = configs->Add("Same");

    Channel(1)->SetVoltageLevel(3.0);
    second->Store();
    Channel(1)->SetVoltageLevel(0.0);

    second->Load();
    EXPECT_EQ(Channel(1)->VoltageLevel(), 3.0);
    first->Load();
    EXPECT_EQ(Channel(1)->VoltageLevel(), 1.0);
}

// Every failed Import raises under the source Import with its own number and records the matching
// note. It leaves the snapshot bytes and the name as they were.
TEST_F(Configurations, ImportFailuresRaiseUnderImportAndKeepTheSnapshot) {
    store->SetExceptionOnError(false);  // Import raises whatever the control's choice
    store->SetLogicalName("Kept");
    const auto config = configs->Add("Kept");
    const Bytes before = config->Bag().Contents();

    // Writes a configuration file whose single key holds the given value and returns its path, so
    // each case can build a damaged file in one call.
    const auto fileWith = [&](const char* name, const char* key, PropertyValue value) {
        CPropBagFile file;
        file.InitPropBagFile(folder / name, "TQIviDCPower");
        file.WriteProperty(key, std::move(value));
        file.SavePropBagFile();
        return folder / name;
    };
    const auto notABag = folder / "not_a_bag.tqc";
    // A well-formed header with count 3 whose three content bytes "abc" are not valid bag
    // contents.
    WriteFile(notABag, Ascii("TQIviDCPower") + test::Le32(2) + test::Le16(0x2011) + test::Le16(1) +
                           test::Le32(3) + test::Le32(0) + Ascii("abc"));
    const auto wrongId = folder / "wrong_id.tqc";
    // Differs from the identifier only in its last character.
    WriteFile(wrongId, Ascii("TQIviDCPowes"));
    // A snapshot whose only key is the channel count, so Import's check of the count is what
    // fails.
    const auto snapshotWith = [](std::int32_t count) {
        CPropertyBag snapshot;
        snapshot.WriteProperty("Channels_ItemCount", count);
        return snapshot.Contents();
    };
    const auto fifo = folder / "fifo.tqc";
    // Created with no writer: a path that exists but is not a regular file.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    CPropertyBag tiny;  // more entries than a configuration file may hold, 11 bytes each
    // The loop runs from 0 to 65536 inclusive, so it writes 65537 entries, one more than the 65536
    // limit.
    for (int i = 0; i <= 65536; ++i) tiny.WriteProperty("k" + std::to_string(i), true);

    const std::vector<std::tuple<std::string, std::filesystem::path, std::int32_t>> cases{
        {"missing file", folder / "absent.tqc", -31606},
        {"wrong identifier", wrongId, -31609},
        {"no Bag", fileWith("no_bag.tqc", "Name", std::string("x")), -31609},
        {"Bag not bytes", fileWith("text_bag.tqc", "Bag", std::string("x")), -31609},
        {"Bag not a bag", fileWith("bad_bag.tqc", "Bag", Ascii("junk")), -31607},
        {"record not a bag", notABag, -31607},
        {"a FIFO, nothing at its other end", fifo, -31607},
        {"more outputs than a control holds", fileWith("rack.tqc", "Bag", snapshotWith(1025)),
         -30006},
        {"a count no memory holds", fileWith("huge.tqc", "Bag", snapshotWith(INT32_MAX)), -30006},
        {"more entries than a file may hold", fileWith("tiny.tqc", "Bag", tiny.Contents()), -31607},
    };
    for (const auto& [what, path, number] : cases) {
        SCOPED_TRACE(what);
        notes.clear();
        const auto error = Caught([&, p = path] { config->Import(p); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Number(), number);
        EXPECT_EQ(error->Source(), "Import");
        EXPECT_TRUE(Announced("Error " + std::to_string(number) + " Import"));
        // Compared with the bytes taken before the first case, so a later case would also show a
        // change left behind by an earlier one.
        EXPECT_EQ(config->Bag().Contents(), before);
        EXPECT_EQ(config->Name(), "Kept");
    }

    // The importing flag is down again: a bag read now takes the name too.
    CPropertyBag saved;
    saved.WriteProperty("Bag", before);
    saved.WriteProperty("Name", std::string("Renamed"));
    // An empty prefix means the keys are read as "Bag" and "Name".
    config->ReadProperties(saved, "");
    EXPECT_EQ(config->Name(), "Renamed");
}

// Export into a folder that does not exist fails with -31607 under the source Export, even with
// exceptions off, and leaves no file.
TEST_F(Configurations, ExportFailureRaisesUnderExport) {
    store->SetExceptionOnError(false);
    const auto config = configs->Add("A");
    const auto nowhere = folder / "no such folder" / "a.tqc";
    const auto error = Caught([&] { config->Export(nowhere); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), -31607);
    EXPECT_EQ(error->Source(), "Export");
    EXPECT_TRUE(Announced("Error -31607 Export"));
    EXPECT_FALSE(std::filesystem::exists(nowhere));

    // A snapshot Import would refuse is not written.
    CPropertyBag tiny;
    for (int i = 0; i <= 65536; ++i) tiny.WriteProperty("k" + std::to_string(i), true);
    CPropertyBag holding;
    holding.WriteProperty("Bag", tiny.Contents());
    holding.WriteProperty("Name", std::string("A"));
    // ReadProperties puts the 65537-entry snapshot in place, so the limit is met when Export runs
    // rather than when the snapshot is read.
    config->ReadProperties(holding, "");
    const auto path = folder / "tiny.tqc";
    const auto refused = Caught([&] { config->Export(path); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Number(), -31607);
    EXPECT_NE(refused->Description().find("cannot write: the configuration holds 65537 entries, "
                                          "more than the 65536 a configuration file may hold"),
              std::string::npos)
        << refused->Description();
    // Export refuses before anything is written, so not even a partial file exists.
    EXPECT_FALSE(std::filesystem::exists(path));

    CPropertyBag bag;  // the exporting flag is down again: the name is written
    // Each key carries the given prefix.
    config->WriteProperties(bag, "P_");
    EXPECT_EQ(bag.Keys(), (std::vector<std::string>{"P_Bag", "P_Name"}));
}

// A configuration that has been removed fails Load and Store with Item's number and description,
// but under the source Load or Store.
TEST_F(Configurations, LoadAndStoreOfARemovedConfigurationFailThroughTheErrorFrame) {
    const auto gone = configs->Add("Gone");
    configs->Remove(1);
    store->Channels()->Add("P6V");
    notes.clear();
    for (const auto& [what, call] : std::vector<std::pair<std::string, std::function<void()>>>{
             {"Load", [&] { gone->Load(); }}, {"Store", [&] { gone->Store(); }}}) {
        SCOPED_TRACE(what);
        const auto error = Caught(call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Number(), -31623);
        EXPECT_EQ(error->Source(), what);
        EXPECT_TRUE(error->Description().ends_with("(Bench.Configurations.Item)"))
            << error->Description();
        EXPECT_TRUE(Announced("Error -31623 " + what));
    }
    EXPECT_EQ(store->Channels()->Count(), 1);  // Load did not reset the control first
}

// A host-bag write with its last argument true adds "Config_" keys; with no configurations it
// writes none of them, not even Config_Count.
TEST_F(Configurations, HostBagKeysCarryEveryConfiguration) {
    CPropertyBag none;
    store->WriteProperties(none, "", true);
    // rfind with a start position of 0 checks only for a prefix at the beginning of the key.
    for (const auto& key : none.Keys()) EXPECT_NE(key.rfind("Config_", 0), 0u) << key;

    const auto a = configs->Add("A");
    store->Channels()->Add("P6V");
    const auto b = configs->Add("B");

    CPropertyBag withoutConfigurations;
    store->WriteProperties(withoutConfigurations, "", false);
    CPropertyBag host;
    store->WriteProperties(host, "", true);
    std::vector<std::string> configKeys;
    for (const auto& key : host.Keys())
        if (key.rfind("Config_", 0) == 0) configKeys.push_back(key);
    EXPECT_EQ(configKeys,
              (std::vector<std::string>{"Config_Count", "Config_Item1_Bag", "Config_Item1_Name",
                                        "Config_Item2_Bag", "Config_Item2_Name"}));
    // One count key plus a Bag and a Name key for each of the two configurations makes the five
    // extra keys.
    EXPECT_EQ(host.Count(), withoutConfigurations.Count() + configKeys.size());
    EXPECT_EQ(host.ReadInt32("Config_Count", 0), 2);
    EXPECT_EQ(host.ReadBytes("Config_Item2_Bag"), b->Bag().Contents());
    EXPECT_EQ(host.ReadString("Config_Item1_Name", ""), "A");

    const auto copy = CIviDCPowerPropImp::Create();
    copy->SetOwner(reporter);
    const auto copies = copy->Configurations();
    copies->Add("Old");
    // Reading appends to the configurations already there: "Old" stays at position 1, and "A" and
    // "B" follow it.
    copy->ReadProperties(host, "", true);
    ASSERT_EQ(copies->Count(), 3);
    EXPECT_EQ(copies->Item(1)->Name(), "Old");
    EXPECT_EQ(copies->Item(2)->Name(), "A");
    EXPECT_TRUE(copies->Item(2)->Bag() == a->Bag());
    // Item 3 is "B", whose snapshot was taken after "P6V" was added, so the copy ends up with one
    // channel.
    copies->Item(3)->Load();  // read configurations belong to the new collection
    EXPECT_EQ(copy->Channels()->Count(), 1);
}

// The count says 2, but only item 1 is present, and its Bag is empty. The whole read is refused
// with -31609, and no configuration is added.
TEST_F(Configurations, HostBagWithoutASnapshotIsRefusedWhole) {
    CPropertyBag host;
    host.WriteProperty("Config_Count", std::int32_t{2});
    host.WriteProperty("Config_Item1_Bag", PropertyBytes{});
    host.WriteProperty("Config_Item1_Name", std::string("A"));
    EXPECT_EQ(NumberOf([&] { store->ReadProperties(host, "", true); }), -31609);
    EXPECT_EQ(configs->Count(), 0);
}

// ---- The golden file is what this two-channel bench exports ----

TEST_F(Configurations, TwoChannelBenchExportsTheGoldenFile) {
    const auto golden = test::DataFile("sample_v1.tqc");
    // DataFile gives an empty path when TQIVI_TEST_DATA is unset, so this check fails and names
    // the variable.
    ASSERT_TRUE(std::filesystem::exists(golden)) << "TQIVI_TEST_DATA/sample_v1.tqc not found";

    store->SetLogicalName("Bench3");
    store->SetUIStyle(2);
    store->Channels()->Add("P6V")->SetVoltageLevel(5.0);
    store->Channels()->Add("P25V")->SetCurrentLimit(0.25);
    const auto path = folder / "sample.tqc";
    configs->Add("Sample")->Export(path);
    // A byte-for-byte comparison, so any change in the file layout or the snapshot encoding fails
    // here.
    EXPECT_EQ(ReadFile(path), ReadFile(golden));

    // The reset clears the state set above, so every value checked below must come from the golden
    // file itself.
    store->InitProperties();
    configs->Add("Golden", golden)->Load();
    EXPECT_EQ(store->LogicalName(), "Bench3");
    EXPECT_EQ(store->UIStyle(), 2);
    ASSERT_EQ(store->Channels()->Count(), 2);
    EXPECT_EQ(Channel(1)->Name(), "P6V");
    EXPECT_EQ(Channel(1)->VoltageLevel(), 5.0);
    EXPECT_EQ(Channel(2)->Name(), "P25V");
    EXPECT_EQ(Channel(2)->CurrentLimit(), 0.25);
}

}  // namespace
}  // namespace tqivi
