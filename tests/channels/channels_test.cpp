/*
 * Tests the channel collection inside the store fixture: default naming, lookup by position or by
 * name, removal and how it moves the active channel, the rules for the active channel, persistence
 * and copying. Fill adds channels through Add, which refuses a name that differs from a taken one
 * only in case. FillSaved instead reads a built property bag, the only route here to a collection
 * that repeats a name. Table-driven tests empty the collection with ChannelsAccess::Clear before
 * each case, and every test compares notes, error numbers and the channel names in order.
 */
#include "tqivi/channels.h"

#include <gtest/gtest.h>

#include "channels/channel_access.h"
#include "support/store_fixture.h"
#include "tqivi/property_bag.h"

namespace tqivi {
namespace {

class Channels : public test::StoreFixture {
protected:
    TQIviDCPowerChannels& channels = *store->Channels();
    void Fill(std::initializer_list<const char*> names) {
        for (const char* name : names) channels.Add(name);
        // Clearing notes means a test sees only announcements made after filling.
        notes.clear();
    }
    /// Channels as a saved state holds them, which may repeat a name (Add refuses that).
    void FillSaved(std::initializer_list<const char*> names) {
        // The keys follow the shape the collection writes: a count, then a name under
        // Channels_Item<n>_Channel_Name with n starting at 1, all read with an empty prefix.
        CPropertyBag saved;
        saved.WriteProperty("Channels_ItemCount", static_cast<std::int32_t>(names.size()));
        std::int32_t position = 0;
        for (const char* name : names)
            saved.WriteProperty("Channels_Item" + std::to_string(++position) + "_Channel_Name",
                                std::string(name));
        ChannelsAccess::ReadProperties(channels, saved, "");
        notes.clear();
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& channel : *store->Channels()) names.push_back(channel->Name());
        return names;
    }
};

TEST_F(Channels, AddNamesAnnouncesAndActivates) {
    // An unnamed Add announces a rename from empty to empty and then a rename to the generated
    // name, then an active change to position 1 (note 8), then note 1 for position 1, in that
    // order.
    const auto first = channels.Add();
    EXPECT_EQ(first->Name(), "Channel1");
    EXPECT_EQ(notes,
              (std::vector<std::string>{"Collection 4 \"\" \"\"", "Collection 4 \"\" \"Channel1\"",
                                        "Collection 8 1 \"\"", "Collection 1 1 \"\""}));
    // The lowercase channel2 still takes the number 2 because names match regardless of case, so
    // the next default is Channel3. UniqueName keeps the case of the stem it is given and takes
    // the next free number, 4.
    channels.Add("channel2");
    EXPECT_EQ(channels.Add()->Name(), "Channel3");
    EXPECT_EQ(channels.ActiveChannel()->Name(), "Channel3");
    EXPECT_EQ(channels.UniqueName("CHANNEL"), "CHANNEL4");
}

// The default takes the lowest number no name uses, not one past the highest. A leading zero,
// trailing characters, a sign, a space or a missing number do not count, and very large numbers do
// not move the result.
TEST_F(Channels, DefaultNamesTakeTheFirstNumberNoNameUses) {
    const struct {
        std::vector<const char*> names;
        const char* next;
    } cases[] = {
        {{"Channel2", "Channel3"}, "Channel1"},
        {{"CHANNEL1", "channel2", "Channel4"}, "Channel3"},
        // Only the plain decimal form takes a number.
        {{"Channel01", "Channel1x", "Channel+1", "Channel 1", "Channel"}, "Channel1"},
        {{"Channel1", "Channel2147483647", "Channel99999999999", "Out"}, "Channel2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        ChannelsAccess::Clear(channels);
        for (const char* name : c.names) channels.Add(name);
        EXPECT_EQ(channels.Add()->Name(), c.next);
    }
}

TEST_F(Channels, ItemByPositionOrName) {
    // This gives two channels both named Out and one named 2. A string index matches names
    // regardless of case and the first match wins, so "2" finds position 3. Zero, negative,
    // past-the-end and unknown indexes give -31624 and a null result.
    FillSaved({"Out", "Out", "2"});
    struct Case {
        TQIviIndex index;
        std::int32_t expected;  // position, or 0 for error 31624
    };
    const std::vector<Case> cases{
        {std::int32_t{1}, 1},        {std::int32_t{3}, 3},  {std::string("out"), 1},
        {std::string("2"), 3},       {std::int32_t{0}, 0},  {std::int32_t{4}, 0},
        {std::string("missing"), 0}, {std::int32_t{-1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test::StoreFixture::Text(
            std::visit([](auto v) { return CollectionDetail(v); }, c.index)));
        std::shared_ptr<TQIviDCPowerChannel> found;
        const auto number = NumberOf([&] { found = channels.Item(c.index); });
        if (c.expected == 0) {
            EXPECT_EQ(number, -31624);
            EXPECT_EQ(found, nullptr);
        } else {
            EXPECT_EQ(number, 0);
            // IndexOf returns the 1-based position of that exact object, which confirms which of
            // the two Out channels was found.
            EXPECT_EQ(channels.IndexOf(found.get()), c.expected);
        }
    }
}

TEST_F(Channels, ItemErrorNamesTheCollectionPath) {
    // With exceptions off, Item on a one-channel collection returns null, and the reporter keeps
    // the number, the source and a description ending in the collection path.
    store->SetExceptionOnError(false);
    EXPECT_EQ(channels.Item(std::int32_t{2}), nullptr);
    EXPECT_EQ(reporter->LastErrorCode(), -31624);
    EXPECT_EQ(reporter->LastErrorSource(), "Item");
    EXPECT_EQ(reporter->LastErrorDescription(),
              "The specified channel does not exist in the current collection. "
              "(Bench.Channels.Item)");
}

TEST_F(Channels, RemoveMovesTheActiveChannel) {
    struct Case {
        const char* name;
        std::vector<const char*> channels;
        std::int32_t active;
        TQIviIndex remove;
        std::vector<std::string> left;
        std::string activeAfter;  // "" for none
        std::int32_t error;
    };
    // Removing the active channel makes the one before it active, or the new first channel when it
    // was first. Removing another channel leaves the active one as it is, and removing the only
    // channel leaves none. A bad index gives -31611 and changes nothing.
    const std::vector<Case> cases{
        {"active 3 of 4", {"A", "B", "C", "D"}, 3, std::int32_t{3}, {"A", "B", "D"}, "B", 0},
        {"active 1 of 3", {"A", "B", "C"}, 1, std::int32_t{1}, {"B", "C"}, "B", 0},
        {"only channel", {"A"}, 1, std::int32_t{1}, {}, "", 0},
        {"not the active one", {"A", "B", "C"}, 3, std::int32_t{1}, {"B", "C"}, "C", 0},
        {"by name, no case", {"A", "B"}, 2, std::string("b"), {"A"}, "A", 0},
        {"position 0", {"A"}, 1, std::int32_t{0}, {"A"}, "A", -31611},
        {"past the end", {"A"}, 1, std::int32_t{2}, {"A"}, "A", -31611},
        {"unknown name", {"A"}, 1, std::string("Z"), {"A"}, "A", -31611},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelsAccess::Clear(channels);
        for (const char* name : c.channels) channels.Add(name);
        channels.SetActiveChannel(channels.Item(c.active));
        EXPECT_EQ(NumberOf([&] { channels.Remove(c.remove); }), c.error);
        EXPECT_EQ(Names(), c.left);
        const auto active = channels.ActiveChannel();
        EXPECT_EQ(active ? active->Name() : std::string(), c.activeAfter);
    }
}

TEST_F(Channels, RemoveAnnouncesTheNewActiveThenTheRemoval) {
    Fill({"A", "B", "C"});
    // The new active channel is announced before the removal; when nothing is left, the active
    // note carries -1.
    channels.Remove(std::int32_t{3});
    EXPECT_EQ(notes, (std::vector<std::string>{"Collection 8 2 \"\"", "Collection 2 3 \"\""}));
    ChannelsAccess::Clear(channels);
    channels.Add("Only");
    notes.clear();
    channels.Remove(std::int32_t{1});
    EXPECT_EQ(notes, (std::vector<std::string>{"Collection 8 -1 \"\"", "Collection 2 1 \"\""}));
}

TEST_F(Channels, ActiveChannelRules) {
    EXPECT_EQ(channels.ActiveChannel(), nullptr);
    Fill({"A", "B"});
    // Add makes the newest channel active; clearing the active channel with nullptr is announced
    // with -1.
    EXPECT_EQ(channels.ActiveChannel()->Name(), "B");  // the last one added
    channels.SetActiveChannel(nullptr);
    EXPECT_EQ(notes, std::vector<std::string>{"Collection 8 -1 \"\""});
    notes.clear();
    EXPECT_EQ(channels.ActiveChannel()->Name(), "A");  // none chosen: the first, silently
    EXPECT_TRUE(notes.empty());

    // A channel of another control's collection is refused.
    auto other = CIviDCPowerPropImp::Create();
    other->SetOwner(reporter);
    const auto foreign = other->Channels()->Add("A");
    // The refusal leaves the active channel as it was, so the getter still falls back to the first
    // channel.
    EXPECT_EQ(NumberOf([&] { channels.SetActiveChannel(foreign); }), -31618);
    EXPECT_EQ(reporter->LastErrorDescription(),
              "Invalid assignment.  The object does not belong to this control. "
              "(Bench.Channels.Active_Channel)");
    EXPECT_EQ(channels.ActiveChannel()->Name(), "A");
}

TEST_F(Channels, IndexOfNameIsExactAndIndexOfIsIdentity) {
    FillSaved({"Out", "out"});
    // IndexOfName compares exactly, unlike Item. A separate object with an equal name is not found
    // because IndexOf compares identity, and null gives -1.
    EXPECT_EQ(channels.IndexOfName("out"), 2);
    EXPECT_EQ(channels.IndexOfName("OUT"), -1);
    auto lookalike = std::make_shared<TQIviDCPowerChannel>();
    lookalike->SetName("Out");
    EXPECT_EQ(channels.IndexOf(lookalike.get()), -1);
    EXPECT_EQ(channels.IndexOf(nullptr), -1);
}

TEST_F(Channels, PersistenceReplacesTheChannels) {
    Fill({"A", "B", "C"});
    channels.Item(std::int32_t{2})->SetVoltageLevel(7.5);
    CPropertyBag bag;
    // Writing stores the count and each channel's properties under Channels_Item<n>_Channel_.
    // Reading them into a collection of five replaces all five with the three saved channels and
    // keeps their values.
    ChannelsAccess::WriteProperties(channels, bag, "");
    EXPECT_EQ(bag.ReadInt32("Channels_ItemCount", 0), 3);
    EXPECT_EQ(bag.ReadString("Channels_Item2_Channel_Name", ""), "B");
    EXPECT_EQ(bag.ReadDouble("Channels_Item2_Channel_VoltageLevel", 0), 7.5);

    auto other = CIviDCPowerPropImp::Create();
    other->SetOwner(reporter);
    for (const char* name : {"1", "2", "3", "4", "5"}) other->Channels()->Add(name);
    ChannelsAccess::ReadProperties(*other->Channels(), bag, "");
    std::vector<std::string> names;
    for (const auto& channel : *other->Channels()) names.push_back(channel->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(other->Channels()->Item(std::int32_t{2})->VoltageLevel(), 7.5);

    // An empty collection stores nothing, and reading nothing keeps what is there.
    CPropertyBag empty;
    ChannelsAccess::Clear(channels);
    ChannelsAccess::WriteProperties(channels, empty, "Ctl");
    EXPECT_EQ(empty.Count(), 0u);
    ChannelsAccess::ReadProperties(*other->Channels(), empty, "Ctl");
    EXPECT_EQ(other->Channels()->Count(), 3);
}

TEST_F(Channels, AddRefusesANameTakenWhateverItsCase) {
    Fill({"Channel1"});
    // Add compares names regardless of case and throws -30002 naming the taken name, and the
    // collection is left unchanged each time.
    for (const char* name : {"Channel1", "channel1", "CHANNEL1"}) {
        SCOPED_TRACE(name);
        try {
            channels.Add(name);
            ADD_FAILURE() << "added";
        } catch (const TQIviError& error) {
            EXPECT_EQ(error.Number(), -30002);
            EXPECT_NE(error.Description().find("\"Channel1\" is an output already"),
                      std::string::npos)
                << error.Description();
        }
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"Channel1"});
}

TEST_F(Channels, RenameRefusesANameAnotherChannelHasWhateverItsCase) {
    Fill({"Channel1", "Channel2"});
    const auto second = channels.Item(std::int32_t{2});
    for (const char* name : {"Channel1", "channel1", "CHANNEL1"}) {
        SCOPED_TRACE(name);
        try {
            // A rename is checked against the other members regardless of case. The error source
            // is Name, and the channel's own path is quoted before the message.
            second->SetName(name);
            ADD_FAILURE() << "renamed";
        } catch (const TQIviError& error) {
            EXPECT_EQ(error.Number(), -30002);
            EXPECT_EQ(error.Source(), "Name");
            EXPECT_NE(error.Description().find("(Bench.Channels.Item(\"Channel2\").Name) "
                                               "\"Channel1\" is an output already"),
                      std::string::npos)
                << error.Description();
        }
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"Channel1", "Channel2"}));
    // Nothing was renamed, so nothing announces a rename.
    for (const std::string& note : notes) EXPECT_NE(note.rfind("Collection", 0), 0u) << note;

    // Its own name in another case, and any name once the channel has left the collection.
    second->SetName("CHANNEL2");
    // Once removed, the channel is no longer checked against the collection, so it can take a name
    // a member holds.
    channels.Remove(std::int32_t{2});
    second->SetName("channel1");
    EXPECT_EQ(second->Name(), "channel1");
}

TEST_F(Channels, ReadingAStateKeepsNamesItRepeats) {
    FillSaved({"Out", "out", "Out"});
    // Reading a saved state keeps repeated names that Add would refuse.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Out", "out", "Out"}));
}

TEST_F(Channels, CopyToKeepsChannelsOfTheSameName) {
    FillSaved({"Out", "out", "Out"});
    channels.Item(std::int32_t{1})->SetVoltageLevel(1.5);
    channels.Item(std::int32_t{2})->SetVoltageLevel(2.5);
    channels.Item(std::int32_t{3})->SetVoltageLevel(3.5);
    auto target = CIviDCPowerPropImp::Create();
    target->SetOwner(reporter);
    // CopyTo copies each channel by position with its name, values and signature, unlike
    // ReadProperties, which gives each channel a new signature. The target's active channel
    // becomes its last item.
    ChannelsAccess::CopyTo(channels, *target->Channels());
    ASSERT_EQ(target->Channels()->Count(), 3);
    for (std::int32_t i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const auto copy = target->Channels()->Item(i);
        EXPECT_EQ(copy->Name(), channels.Item(i)->Name());
        EXPECT_EQ(copy->VoltageLevel(), channels.Item(i)->VoltageLevel());
        EXPECT_EQ(copy->Signature(), channels.Item(i)->Signature());
    }
    EXPECT_EQ(target->Channels()->ActiveChannel(), target->Channels()->Item(3));
}

TEST_F(Channels, JoinPathShapes) {
    // ObjectPath joins the store path with Channels., so an empty store path leaves a leading dot.
    store->SetPath("");
    EXPECT_EQ(channels.ObjectPath(), ".Channels.");
    store->SetPath("Bench.");
    EXPECT_EQ(channels.ObjectPath(), "Bench.Channels.");
}

}  // namespace
}  // namespace tqivi
