/*
 * Tests GetLogicalNames, which lists the logical names for a class key either from a
 * LogicalNameStore or from an ISessionServer. Store names come in store order for the DC power
 * class key, matched ignoring case, with an empty key also accepted; any other class gives no
 * value. Names too long for kLogicalNameBufferSize are left out in both sources. When a server is
 * given, only its answer is used, and some tests set TQIVI_LOGICAL_NAMES directly to force or
 * avoid reading a store file.
 */
#include "driver/logical_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tqivi/logical_name_store.h"
#include "tqivi/session_server.h"

namespace tqivi {
namespace {

using ::testing::ElementsAre;

// A fake server that answers with a fixed name list and records each LogicalNames request as
// "classKey selection flags".
struct ListingServer : ISessionServer {
    std::vector<std::string> names;
    std::vector<std::string> asked;
    std::shared_ptr<ISharedSession> GetSession(const std::string&, std::int32_t) override {
        return nullptr;
    }
    std::vector<std::string> LogicalNames(const std::string& classKey, std::int32_t selection,
                                          std::int32_t flags) override {
        asked.push_back(classKey + " " + std::to_string(selection) + " " + std::to_string(flags));
        return names;
    }
};

TEST(GetLogicalNamesTest, StoreNamesInStoreOrderForTheDCPowerClass) {
    const auto store = LogicalNameStore::FromText(
        "[Bench3]\ndriver = \"simulated\"\n[\"Rack 2\"]\ndriver = \"simulated\"\n", "t");
    for (const std::string_view key : {"IVI::IviDCPwr", "ivi::ividcpwr", ""}) {
        SCOPED_TRACE(key);
        const auto names = GetLogicalNames(key, store);
        ASSERT_TRUE(names);
        EXPECT_THAT(*names, ElementsAre("SamplePowerSupply", "Bench3", "Rack 2"));
    }
    // The store holds DC power supplies only.
    EXPECT_FALSE(GetLogicalNames("IVI::IviDmm", store));
}

// A name of kLogicalNameBufferSize - 1 characters fits with its terminator; one of
// kLogicalNameBufferSize characters does not and is dropped.
TEST(GetLogicalNamesTest, AnOverLongNameIsNotOffered) {
    const std::string fits(kLogicalNameBufferSize - 1, 'a');
    const std::string tooLong(kLogicalNameBufferSize, 'b');
    const auto store = LogicalNameStore::FromText(
        "[" + fits + "]\ndriver = \"simulated\"\n[" + tooLong + "]\ndriver = \"simulated\"\n", "t");
    const auto names = GetLogicalNames(kDCPowerClassKey, store);
    ASSERT_TRUE(names);
    EXPECT_THAT(*names, ElementsAre("SamplePowerSupply", fits));
}

// The variable names a missing file, so any read of the store would throw; a successful result
// shows the store was left alone.
TEST(GetLogicalNamesTest, TheServerAnswersAloneWhenGiven) {
    // A broken store file would throw if it were read.
    ::setenv("TQIVI_LOGICAL_NAMES", "/nonexistent/logical-names.toml", 1);
    ListingServer server;
    server.names = {"Shared1", std::string(kLogicalNameBufferSize, 'x'), "Shared2"};
    const auto names = GetLogicalNames(kDCPowerClassKey, &server);
    ASSERT_TRUE(names);
    EXPECT_THAT(*names, ElementsAre("Shared1", "Shared2"));
    // The server is asked once, for the DC power key with selection 1 and flags 0.
    EXPECT_THAT(server.asked, ElementsAre("IVI::IviDCPwr 1 0"));

    server.names.clear();
    // An empty server list gives no value rather than an empty list.
    EXPECT_FALSE(GetLogicalNames(kDCPowerClassKey, &server));  // none: the non-array value

    // Without a server the default store is loaded, and the missing file the variable names
    // throws.
    EXPECT_THROW(GetLogicalNames(kDCPowerClassKey), LogicalNameStoreError);
    ::setenv("TQIVI_LOGICAL_NAMES", "", 1);
}

// An absolute XDG_CONFIG_HOME without the file hides the home folder, so only the built-in name
// remains.
TEST(GetLogicalNamesTest, WithoutAStoreFileTheBuiltInNameIsOffered) {
    ::setenv("TQIVI_LOGICAL_NAMES", "", 1);
    ::setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
    const auto names = GetLogicalNames(kDCPowerClassKey);
    ASSERT_TRUE(names);
    EXPECT_THAT(*names, ElementsAre("SamplePowerSupply"));
}

}  // namespace
}  // namespace tqivi
