/*
 * Tests the session server's registry on a recording class driver. Acquire maps a key and a bus
 * peer to a shared session id. Initialize opens the driver session once, with the first option
 * text it is given. Release and PeerGone drop references, and the driver session closes when none
 * remain. LinkDriver lets a test mark the link as lost, and malformed keys or option texts must
 * raise RegistryError before any driver call.
 */
#include <gtest/gtest.h>

#include "session_registry.h"
#include "support/recording_class_driver.h"

namespace tqsessiond {
namespace {

using tqivi::test::RecordingClassDriver;

/// A driver whose sessions can lose their instrument link.
struct LinkDriver : RecordingClassDriver {
    bool lost = false;
    tqivi::ViStatus GetAttributeViBoolean(ViSession vi, tqivi::ViConstString channel,
                                          tqivi::ViAttr id, tqivi::ViBoolean* value) override {
        // The recorded call still runs for its log and status. Its value is then overwritten, so
        // the connection-lost attribute reads 1 only while lost is set and every other boolean
        // reads 0.
        const tqivi::ViStatus status =
            RecordingClassDriver::GetAttributeViBoolean(vi, channel, id, value);
        *value = lost && id == tqivi::TQIVIDCPWR_ATTR_CONNECTION_LOST ? 1 : 0;
        return status;
    }
};

class RegistryTest : public ::testing::Test {
protected:
    std::shared_ptr<LinkDriver> driver = std::make_shared<LinkDriver>();
    SessionRegistry registry{driver};
};

TEST_F(RegistryTest, ProgramsShareASessionByKeyUntilTheLastReferenceGoes) {
    const auto id = registry.Acquire("IVI::IVIDcPwr::Bench1", ":1.5");
    EXPECT_EQ(registry.Acquire("IVI::IVIDcPwr::Bench1", ":1.6"), id);
    EXPECT_EQ(registry.Acquire("IVI::IVIDcPwr::Bench1", ":1.6"), id);
    EXPECT_NE(registry.Acquire("IVI::IVIDcPwr::Bench2", ":1.5"), id);
    EXPECT_EQ(registry.Initialize(id, "Reset=0,IDQuery=0").status, tqivi::VI_SUCCESS);
    // users holds two peers although :1.6 acquired twice, so this counts distinct peers, not
    // references.
    EXPECT_EQ(registry.Session(id).users.size(), 2u);

    // Release returns false while another peer still holds the session.
    EXPECT_FALSE(registry.Release(id, ":1.5"));
    EXPECT_THROW(registry.Release(id, ":1.5"), RegistryError);  // it holds none any more
    // A program that leaves the bus drops all its references at once.
    const std::vector<std::uint64_t> gone = registry.PeerGone(":1.6");
    EXPECT_EQ(gone, std::vector<std::uint64_t>{id});
    EXPECT_EQ(driver->openSessions, 0u);
    EXPECT_THROW(registry.Handle(id), RegistryError);
    EXPECT_EQ(registry.Sessions().size(), 1u);  // Bench2, still held by :1.5
}

TEST_F(RegistryTest, TheFirstOptionTextWinsAndADifferingOneIsReported) {
    const auto id = registry.Acquire("IVI::IVIDcPwr::Bench1", ":1.5");
    EXPECT_EQ(registry.State(id), "not initialized");
    EXPECT_EQ(registry.Initialize(id, "Reset=1,IDQuery=0,Simulate=1, Cache=0").notice, "");
    // The driver receives the id query flag before the reset flag, then whatever follows the two
    // flags as its option string. Reset=1,IDQuery=0 therefore records 0, 1.
    EXPECT_EQ(driver->CallsOf("InitWithOptions"),
              std::vector<std::string>{"InitWithOptions(Bench1, 0, 1, Simulate=1, Cache=0)"});
    EXPECT_EQ(registry.State(id), "open");

    // An identical text repeats silently. Only a differing one produces the notice, and neither
    // case calls the driver again.
    EXPECT_EQ(registry.Initialize(id, "Reset=1,IDQuery=0,Simulate=1, Cache=0").notice, "");
    EXPECT_EQ(registry.Initialize(id, "Reset=0,IDQuery=1").notice,
              "the session \"IVI::IVIDcPwr::Bench1\" was opened with \"Reset=1,IDQuery=0,"
              "Simulate=1, Cache=0\"; \"Reset=0,IDQuery=1\" was not applied");
    EXPECT_EQ(driver->CallsOf("InitWithOptions").size(), 1u);

    // A lost link is opened again, with the text of the user who finds it lost.
    driver->lost = true;
    EXPECT_EQ(registry.State(id), "connection lost");
    EXPECT_EQ(registry.Initialize(id, "Reset=0,IDQuery=1").notice, "");
    // The reopen uses the new text: IDQuery=1 and Reset=0 give 1, 0 and an empty option string,
    // while the open-session count stays at 1.
    EXPECT_EQ(driver->CallsOf("InitWithOptions").back(), "InitWithOptions(Bench1, 1, 0, )");
    EXPECT_EQ(driver->openSessions, 1u);
}

TEST_F(RegistryTest, ADriverFailureIsAStatusAndLeavesTheSessionClosed) {
    driver->statuses["InitWithOptions"] = tqivi::IVI_ERROR_INVALID_VALUE;
    const auto id = registry.Acquire("IVI::IVIDcPwr::Bench1", ":1.5");
    // A driver failure comes back as the returned status rather than as a RegistryError.
    EXPECT_EQ(registry.Initialize(id, "Reset=0,IDQuery=0").status, tqivi::IVI_ERROR_INVALID_VALUE);
    EXPECT_FALSE(registry.IsInitialized(id));
}

TEST_F(RegistryTest, TheServerRefusesWhatItCannotServe) {
    // Refused keys are an empty logical name, a class other than the DC power one, and a key
    // without the class prefix.
    for (const char* key : {"IVI::IVIDcPwr::", "IVI::IviDmm::Bench1", "Bench1"})
        EXPECT_THROW(registry.Acquire(key, ":1.5"), RegistryError) << key;
    const auto id = registry.Acquire("IVI::IVIDcPwr::Bench1", ":1.5");
    for (const char* text :
         {"", "Reset=1", "IDQuery=0,Reset=0", "Reset=2,IDQuery=0", "Reset=1,IDQuery=0Simulate=1"})
        EXPECT_THROW(registry.Initialize(id, text), RegistryError) << text;
    // No InitWithOptions call was recorded, so every refusal happens before the driver is reached.
    EXPECT_TRUE(driver->CallsOf("InitWithOptions").empty());
}

}  // namespace
}  // namespace tqsessiond
