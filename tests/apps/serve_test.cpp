// `tqdcpower serve`: its command line, and a client talking to it while it runs.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <regex>
#include <sstream>

#include "apps/fake_clock.h"
#include "driver/scpi/scpi_transport.h"
#include "tqdcpower/arguments.h"
#include "tqdcpower/cli.h"

namespace tqivi::cli {
namespace {

TEST(ServeArguments, OptionsAndTheirErrors) {
    const auto serve = std::get<ServeOptions>(ParseCommandLine(
        {"serve", "--port", "0", "--profile", "TQ-DUAL-2", "--options", "load=open"}));
    EXPECT_EQ(serve.port, 0);
    EXPECT_EQ(serve.profile, "TQ-DUAL-2");
    EXPECT_EQ(serve.modelOptions, "load=open");
    EXPECT_EQ(serve.bindAddress, "127.0.0.1");
    EXPECT_EQ(std::get<ServeOptions>(ParseCommandLine({"serve"})).port, 5025);

    struct Bad {
        std::vector<std::string_view> line;
        std::string message;
    };
    const std::vector<Bad> bad{
        {{"serve", "--port", "65536"}, "--port needs a port from 0 to 65535, not \"65536\""},
        {{"serve", "--port", "x"}, "--port needs a port from 0 to 65535, not \"x\""},
        {{"serve", "--bind", ""}, "--bind needs an address to listen on, not \"\""},
        {{"serve", "--fast"}, "unknown option \"--fast\""},
    };
    // Each refusal must be a UsageError that names serve as its command, so usage help for serve
    // can follow it.
    for (const auto& c : bad) {
        SCOPED_TRACE(c.message);
        try {
            ParseCommandLine(c.line);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.Command(), "serve");
        }
    }
}

/// Plays the client during the server's first wait, then Ctrl+C.
class ClientClock final : public WaitClock {
public:
    // Keeps a reference to the console's output stream so Wait can read the banner that serve
    // prints there.
    explicit ClientClock(std::ostringstream& out) : out_(out) {}
    // A frozen clock is enough, because this test ends at the first wait.
    std::chrono::milliseconds Now() override { return std::chrono::milliseconds(0); }
    // On the server's first wait, finds the port in the banner, opens a client and asks *IDN?. It
    // then raises the interrupt flag whether or not a port was found, so the serve loop stops
    // after this one wait.
    void Wait(std::chrono::milliseconds) override {
        std::smatch port;
        const std::string banner = out_.str();
        if (std::regex_search(banner, port, std::regex("port ([0-9]+)"))) {
            scpi::ScpiTransport client;
            if (client.Connect("127.0.0.1", static_cast<std::uint16_t>(std::stoi(port[1])),
                               std::chrono::milliseconds(2000)) == scpi::ScpiTransport::Result::Ok)
                client.Query("*IDN?", identity);
        }
        interrupted = 1;
    }
    std::string identity;
    InterruptFlag interrupted = 0;

private:
    std::ostringstream& out_;
};

TEST(Serve, AnswersAClientUntilInterrupted) {
    std::ostringstream out, err;
    ClientClock clock(out);
    Console console{out, err, clock};
    // Points the console at the clock's flag, so the flag set in Wait reaches the server loop.
    console.interrupted = &clock.interrupted;
    const char* argv[] = {"tqdcpower", "serve", "--port", "0", "--profile", "TQ-DUAL-2"};
    // The flag raised by the clock is what ends the run, hence the interrupted exit code and not
    // an error.
    EXPECT_EQ(RunCommandLine(6, argv, console), kExitInterrupted);
    EXPECT_EQ(clock.identity, "TQIVI,TQ-DUAL-2,SIM0001,1.0");
    EXPECT_NE(out.str().find("(profile TQ-DUAL-2)"), std::string::npos) << out.str();
    EXPECT_EQ(err.str(), "");
}

TEST(Serve, AProfileItDoesNotKnowIsAnError) {
    std::ostringstream out, err;
    test::FakeClock clock;
    Console console{out, err, clock};
    const char* argv[] = {"tqdcpower", "serve", "--port", "0", "--profile", "NOPE"};
    // An unknown profile fails before any banner is written, so out stays empty and only err
    // carries the message.
    EXPECT_EQ(RunCommandLine(6, argv, console), kExitError);
    EXPECT_NE(err.str().find("tqdcpower serve: "), std::string::npos);
    EXPECT_EQ(out.str(), "");
}

TEST(Serve, MoreClientsThanDescriptorsIsRefusedAtOnce) {
    // Beyond the descriptor limit accept would fail with the listener still ready: a spin.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    // With 100 descriptors allowed, 85 clients is more than the server can take; the expected
    // message gives 84 as the most it can.
    lowered.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::ostringstream out, err;
    test::FakeClock clock;
    Console console{out, err, clock};
    const char* argv[] = {"tqdcpower", "serve", "--port", "0", "--clients", "85"};
    const int status = RunCommandLine(6, argv, console);
    // Restores the limit before any check can end the test, so the lowered limit never carries
    // over into later tests.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(status, kExitError);
    EXPECT_NE(err.str().find("the server cannot take 85 clients at once: the process may open "
                             "100 descriptors (ulimit -n), so at most 84 clients"),
              std::string::npos)
        << err.str();
}

}  // namespace
}  // namespace tqivi::cli
