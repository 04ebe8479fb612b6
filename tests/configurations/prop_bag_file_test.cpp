/*
 * Tests the configuration file that wraps a property bag. The file holds a 12-byte identifier and
 * a 4-byte highest index, then a record of tag, dimension count, element count and lower bound,
 * followed by the bag's bytes. Files are built byte by byte with the fixture helpers, so the
 * layout is pinned without using the writer. Loading checks the identifier before the record,
 * refuses any record that does not fit with error 59 and keeps no bag, and treats a missing file
 * as having no bag. Saving writes only when the file is dirty, and failures reach an explicit save
 * but not the destructor.
 */
#include "configurations/prop_bag_file.h"

#include <gtest/gtest.h>

#include <optional>

#include <functional>
#include <ios>
#include <tuple>

#include "configurations/file_fixture.h"
#include "support/error_check.h"
#include "tqivi/error.h"

namespace tqivi {
namespace {

using test::Ascii;
using test::Bytes;
using test::operator+;
using test::Le16;
using test::Le32;
using test::ReadFile;
using test::WriteFile;

// Twelve characters, which is why the highest index starts at offset 12 and the contents at offset
// 28.
constexpr std::string_view kId = "TQIviDCPower";

// A two-entry bag used as the payload wherever a real snapshot is needed.
Bytes SmallContents() {
    CPropertyBag bag;
    bag.WriteProperty("UIStyle", std::int32_t{2});
    bag.WriteProperty("Enabled", false);
    return bag.Contents();
}

/// The identifier, the highest index and the byte-array record as the fields give them.
Bytes File(std::int64_t highest, std::uint16_t tag, std::uint16_t dimensions, std::int64_t count,
           std::int64_t lowerBound, const Bytes& contents) {
    // The fields take 12 + 4 + 2 + 2 + 4 + 4 = 28 bytes before the contents.
    return Ascii(kId) + Le32(highest) + Le16(tag) + Le16(dimensions) + Le32(count) +
           Le32(lowerBound) + contents;
}

// The header a writer gives n content bytes: for example, 9 bytes of "not a bag" give a highest
// index of 8, a count of 9 and a lower bound of 0.
Bytes WellFormed(const Bytes& contents) {
    const auto n = static_cast<std::int64_t>(contents.size());
    return File(n - 1, 0x2011, 1, n, 0, contents);
}

// Every test uses file.tqc inside its own scratch folder.
class PropBagFile : public testing::Test {
protected:
    test::ScratchFolder folder;
    std::filesystem::path path = folder / "file.tqc";
};

TEST_F(PropBagFile, WrittenFileHasTheIdentifierAndTheByteArrayRecord) {
    const Bytes contents = SmallContents();
    const auto n = static_cast<std::int64_t>(contents.size());
    {
        CPropBagFile file;
        file.InitPropBagFile(path, std::string(kId));
        file.SetContents(contents);
        file.SavePropBagFile();
        // A successful save clears the dirty flag.
        EXPECT_FALSE(file.Dirty());
    }
    const Bytes written = ReadFile(path);
    ASSERT_EQ(written.size(), 28 + contents.size());
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 12), Ascii(kId));
    EXPECT_EQ(Bytes(written.begin() + 12, written.begin() + 16), Le32(n - 1));
    EXPECT_EQ(Bytes(written.begin() + 16, written.begin() + 20), Le16(0x2011) + Le16(1));
    EXPECT_EQ(Bytes(written.begin() + 20, written.begin() + 24), Le32(n));
    EXPECT_EQ(Bytes(written.begin() + 24, written.begin() + 28), Le32(0));
    EXPECT_EQ(Bytes(written.begin() + 28, written.end()), contents);

    CPropBagFile again;
    again.LoadPropBagFile(path, std::string(kId));
    EXPECT_EQ(again.Contents(), contents);
    // The stored 2 comes back rather than the default of 1, which proves the key was found.
    EXPECT_EQ(std::get<std::int32_t>(again.ReadProperty("UIStyle", std::int32_t{1})), 2);
    EXPECT_FALSE(again.Dirty());
}

// An empty bag is saved as the identifier alone, 12 bytes with no index or record. Loading that
// file still gives a bag, but an empty one.
TEST_F(PropBagFile, EmptyBagIsTheIdentifierAloneAndLoadsEmpty) {
    {
        CPropBagFile file;
        file.InitPropBagFile(path, std::string(kId));
    }  // saved by the destructor
    EXPECT_EQ(ReadFile(path), Ascii(kId));

    CPropBagFile file;
    file.LoadPropBagFile(path, std::string(kId));
    ASSERT_TRUE(file.HasBag());
    EXPECT_TRUE(file.Contents().empty());
    // The key is absent, so the default comes back.
    EXPECT_EQ(std::get<std::string>(file.ReadProperty("Bag", std::string("absent"))), "absent");
}

// A wrong identifier is -60040, "Improper file type.", and no bag is kept. The match is
// case-sensitive, and files shorter than the identifier, including empty ones, count as a
// mismatch.
TEST_F(PropBagFile, WrongIdentifierIsRefusedBeforeTheRecordIsRead) {
    // Each follows its head with a record that would itself fail: only the identifier speaks.
    const Bytes badRecord = Le32(5) + Le16(0x0008) + Le16(7);
    const std::vector<std::pair<std::string, Bytes>> heads{
        {"one character off", Ascii("TQIviDCPowes") + badRecord},
        {"other case", Ascii("tqividcpower") + badRecord},
        {"shorter than the identifier", Ascii("TQIvi")},
        {"empty file", Bytes{}},
    };
    for (const auto& [what, bytes] : heads) {
        SCOPED_TRACE(what);
        WriteFile(path, bytes);
        CPropBagFile file;
        std::optional<TQIviError> error;
        EXPECT_TRUE(test::ThrowsError([&] { file.LoadPropBagFile(path, std::string(kId)); }, -60040,
                                      "LoadPropBagFile", &error));
        // The description is checked only when an error was handed back, so a missing throw is
        // reported once, by the check above.
        if (error) {
            EXPECT_EQ(error->Description(), "Improper file type.");
        }
        EXPECT_FALSE(file.HasBag());
    }
}

// Every record that does not match the file fails as error 59 from LoadPropBagFile and keeps no
// bag. This covers a short header, another tag, two dimensions, a count that is too large or
// negative, a non-zero lower bound, contents that are cut short and contents that are not a bag.
TEST_F(PropBagFile, RecordsThatDoNotFitTheFileAreBadRecords) {
    const Bytes contents = SmallContents();
    const auto n = static_cast<std::int64_t>(contents.size());
    // A well-formed file with its last content byte dropped, so the count promises one byte more
    // than is there.
    Bytes cutContents = WellFormed(contents);
    cutContents.pop_back();
    const std::vector<std::pair<std::string, Bytes>> files{
        {"highest index cut short", Ascii(kId) + Bytes{0x05, 0x00}},
        {"record header cut short", Ascii(kId) + Le32(n - 1) + Le16(0x2011) + Le16(1)},
        {"type tag not a byte array", File(n - 1, 0x2008, 1, n, 0, contents)},
        {"two dimensions", File(n - 1, 0x2011, 2, n, 0, contents)},
        {"count beyond the file", File(n - 1, 0x2011, 1, n + 1, 0, contents)},
        {"huge count", File(n - 1, 0x2011, 1, 0x7FFFFFFF, 0, contents)},
        {"negative count", File(n - 1, 0x2011, 1, -1, 0, contents)},
        {"lower bound not zero", File(n - 1, 0x2011, 1, n, 1, contents)},
        {"contents cut short", cutContents},
        {"contents not a bag", WellFormed(Ascii("not a bag"))},
    };
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        WriteFile(path, bytes);
        CPropBagFile file;
        EXPECT_TQIVI_ERROR(file.LoadPropBagFile(path, std::string(kId)), 59, "LoadPropBagFile");
        EXPECT_FALSE(file.HasBag());
    }
}

// A highest index of 0 or -1 means no record is read, so whatever follows is ignored and the bag
// is empty. A record with count 0 is empty even when the index says 5, and bytes after a complete
// record are ignored.
TEST_F(PropBagFile, HighestIndexGatesTheRecordAndTrailingBytesAreIgnored) {
    const Bytes contents = SmallContents();
    const std::vector<std::tuple<std::string, Bytes, Bytes>> files{
        {"highest index 0", Ascii(kId) + Le32(0) + Ascii("whatever follows"), Bytes{}},
        {"highest index -1", Ascii(kId) + Le32(-1), Bytes{}},
        {"empty record", File(5, 0x2011, 1, 0, 0, Bytes{}), Bytes{}},
        {"bytes after the record", WellFormed(contents) + Ascii("old tail"), contents},
    };
    for (const auto& [what, bytes, expected] : files) {
        SCOPED_TRACE(what);
        WriteFile(path, bytes);
        CPropBagFile file;
        file.LoadPropBagFile(path, std::string(kId));
        ASSERT_TRUE(file.HasBag());
        EXPECT_EQ(file.Contents(), expected);
    }
}

// A missing file is not an error at load time: there is no bag, the path is kept and the file is
// clean. Reads and writes then throw filesystem_error and leave it clean.
TEST_F(PropBagFile, MissingFileLoadsNoBagAndItsReadsFail) {
    CPropBagFile file;
    file.LoadPropBagFile(path, std::string(kId));
    EXPECT_FALSE(file.HasBag());
    EXPECT_EQ(file.FilePath(), path);
    EXPECT_FALSE(file.Dirty());
    EXPECT_THROW(file.ReadProperty("Bag", std::string()), std::filesystem::filesystem_error);
    EXPECT_THROW(file.WriteProperty("Bag", std::string("x")), std::filesystem::filesystem_error);
    EXPECT_FALSE(file.Dirty());
}

// A save with nothing changed writes nothing; the marker written over the file between saves
// reveals any write.
TEST_F(PropBagFile, SavingWithoutChangesWritesNothing) {
    CPropBagFile file;
    file.InitPropBagFile(path, std::string(kId));
    file.WriteProperty("Name", std::string("one"));
    file.SavePropBagFile();
    const Bytes saved = ReadFile(path);

    // A second write would put the saved bytes back over this marker.
    WriteFile(path, Ascii("marker"));
    file.SavePropBagFile();
    EXPECT_EQ(ReadFile(path), Ascii("marker"));

    // Writing the value already stored still marks the file dirty, so this save puts the saved
    // bytes back over the marker.
    file.WriteProperty("Name", std::string("one"));
    file.SavePropBagFile();
    EXPECT_EQ(ReadFile(path), saved);

    {  // nor does a loaded file when it is let go
        CPropBagFile loaded;
        loaded.LoadPropBagFile(path, std::string(kId));
        WriteFile(path, Ascii("marker"));
    }
    EXPECT_EQ(ReadFile(path), Ascii("marker"));
}

// A save over a longer file truncates it: 12 bytes for an empty bag, otherwise 28 plus the content
// bytes, with nothing left of the 500 trailing 0xEE bytes.
TEST_F(PropBagFile, SavingOverALongerFileLeavesNoTail) {
    const Bytes longer = WellFormed(SmallContents()) + Bytes(500, 0xEE);
    CPropertyBag small;
    small.WriteProperty("A", true);
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty bag" : "smaller bag");
        WriteFile(path, longer);
        const Bytes contents = empty ? Bytes{} : small.Contents();
        CPropBagFile file;
        file.InitPropBagFile(path, std::string(kId));
        file.SetContents(contents);
        file.SavePropBagFile();
        EXPECT_EQ(ReadFile(path).size(), contents.empty() ? 12 : 28 + contents.size());

        CPropBagFile again;
        again.LoadPropBagFile(path, std::string(kId));
        EXPECT_EQ(again.Contents(), contents);
    }
}

// An explicit save throws ios_base::failure naming the path and the system's reason, and the file
// stays dirty. The destructor then tries again and must not throw.
TEST_F(PropBagFile, FailedWritesReachAnExplicitSaveAndNotTheDestructor) {
    const auto nowhere = folder / "no such folder" / "file.tqc";
    {
        CPropBagFile file;
        file.InitPropBagFile(nowhere, std::string(kId));
        try {
            file.SavePropBagFile();
            ADD_FAILURE() << "saved into a folder that does not exist";
        } catch (const std::ios_base::failure& e) {
            // The file and the system's reason, for the error the caller shows.
            EXPECT_EQ(std::string(e.what()),
                      "cannot save " + nowhere.string() + ": No such file or directory");
        }
        EXPECT_TRUE(file.Dirty());
    }  // the destructor tries again and must swallow the failure
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// Each setter marks the file dirty even when it sets the value already there: the same path, the
// same identifier, the same Enabled value and the same contents.
TEST_F(PropBagFile, AccessorsAndWritesMarkTheFileDirty) {
    WriteFile(path, WellFormed(SmallContents()));
    const std::vector<std::pair<std::string, std::function<void(CPropBagFile&)>>> changes{
        {"FilePath", [&](CPropBagFile& f) { f.SetFilePath(path); }},
        {"FileIdentifier", [](CPropBagFile& f) { f.SetFileIdentifier(std::string(kId)); }},
        {"WriteProperty", [](CPropBagFile& f) { f.WriteProperty("Enabled", false); }},
        {"Contents", [](CPropBagFile& f) { f.SetContents(SmallContents()); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        CPropBagFile file;
        file.LoadPropBagFile(path, std::string(kId));
        EXPECT_FALSE(file.Dirty());
        change(file);
        EXPECT_TRUE(file.Dirty());
    }
}

// ---- Golden file: a configuration exported from a control with two channels ----

TEST(PropBagFileGolden, LoadsAndSavesToTheSameBytes) {
    const auto golden = test::DataFile("sample_v1.tqc");
    const Bytes bytes = ReadFile(golden);
    ASSERT_FALSE(bytes.empty()) << "TQIVI_TEST_DATA/sample_v1.tqc not found";

    CPropBagFile file;
    file.LoadPropBagFile(golden, std::string(kId));
    CPropertyBag snapshot;
    // The Bag value is stored as bytes; std::get throws if it came back as any other kind.
    snapshot.SetContents(std::get<PropertyBytes>(file.ReadProperty("Bag", std::string())));
    EXPECT_EQ(snapshot.ReadString("LogicalName", ""), "Bench3");
    EXPECT_EQ(snapshot.ReadInt32("Channels_ItemCount", 0), 2);
    EXPECT_EQ(snapshot.ReadString("Channels_Item2_Channel_Name", ""), "P25V");

    test::ScratchFolder folder;
    // Setting a new path marks the file dirty, so the save below does write.
    file.SetFilePath(folder / "copy.tqc");
    file.SavePropBagFile();
    EXPECT_EQ(ReadFile(folder / "copy.tqc"), bytes);
}

}  // namespace
}  // namespace tqivi
