// The connections to instruments on this machine: USBTMC device files (found through sysfs, or
// the stand-in the served supply makes, which reads and writes messages as the kernel's device
// does) and serial ports (the served supply's pseudo-terminal).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "driver/scpi/scpi_connect.h"
#include "driver/scpi/scpi_serial.h"
#include "driver/scpi/scpi_statuses.h"
#include "driver/scpi/scpi_transport.h"
#include "driver/scpi/scpi_usbtmc.h"
#include "scpi_test_support.h"
#include "tqivi/instrument_scan.h"
#include "tqivi/instrument_waits.h"

namespace tqivi::scpi {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using ::testing::HasSubstr;
using Result = ScpiTransport::Result;

/// A directory of this test's own, removed at the end.
class TempDir {
public:
    // The pid and the per-process counter made keep two processes, or two directories in one test,
    // from sharing a path.
    TempDir()
        : path_(fs::temp_directory_path() /
                ("tqivi_ports_" + std::to_string(::getpid()) + "_" + std::to_string(++made))) {
        fs::create_directories(path_);
    }
    // remove_all deletes the whole tree, including the symlinks AddUsbtmc and AddTty make, but not
    // their targets.
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& Path() const { return path_; }

private:
    static inline int made = 0;
    fs::path path_;
};

// Attribute files get a trailing line feed, so the lookup must strip it before parsing values such
// as "1ab1".
void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

/// A sysfs tree as the kernel lays it out: the class entry's device link points at the USB
/// interface, whose parent holds the device's attributes.
void AddUsbtmc(const fs::path& root, const std::string& name, const std::string& bus,
               const std::string& vendor, const std::string& product, const std::string& serial) {
    // The device directory under devices/usb1/<bus> holds idVendor, idProduct and serial, the
    // attributes the lookup matches against.
    const fs::path device = root / "devices" / "usb1" / bus;
    WriteFile(device / "idVendor", vendor);
    WriteFile(device / "idProduct", product);
    WriteFile(device / "serial", serial);
    // The interface directory "<bus>:1.0" is what the class entry's device link points at; the
    // lookup has to go up to its parent for the attributes.
    fs::create_directories(device / (bus + ":1.0"));
    fs::create_directories(root / "class" / "usbmisc" / name);
    fs::create_directory_symlink(device / (bus + ":1.0"),
                                 root / "class" / "usbmisc" / name / "device");
}

// The devices are added in reverse name order, and hiddev0 has neither a device link nor
// attributes, so the two expected entries show that the list is sorted by name and skips entries
// without a device.
TEST(UsbtmcLookup, FindsTheDeviceByItsUsbAttributes) {
    TempDir sys;
    AddUsbtmc(sys.Path(), "usbtmc1", "1-2", "1ab1", "0e11", "DP8C1234");
    AddUsbtmc(sys.Path(), "usbtmc0", "1-1", "0957", "2d07", "MY1234");
    fs::create_directories(sys.Path() / "class" / "usbmisc" / "hiddev0");

    const auto devices = ListUsbtmcDevices(sys.Path());
    ASSERT_EQ(devices.size(), 2u);
    // The device path is /dev/<name>, not a path under the sysfs root given.
    EXPECT_EQ(devices[0].path, "/dev/usbtmc0");
    EXPECT_EQ(devices[1].vendor, 0x1AB1);
    EXPECT_EQ(devices[1].product, 0x0E11);
    EXPECT_EQ(devices[1].serial, "DP8C1234");

    std::string problem;
    EXPECT_EQ(FindUsbtmcDevice({"", 0x1AB1, 0x0E11, "DP8C1234"}, sys.Path(), problem),
              "/dev/usbtmc1");
    // A serial mismatch returns an empty path and explains itself through problem.
    EXPECT_EQ(FindUsbtmcDevice({"", 0x1AB1, 0x0E11, "OTHER"}, sys.Path(), problem), "");
    EXPECT_THAT(problem, HasSubstr("no such USBTMC device is connected"));
    // A root that does not exist gives an empty list, not an error.
    EXPECT_TRUE(ListUsbtmcDevices(sys.Path() / "none").empty());
}

// A device file that is not there fails at Open with ConnectFailed, and the problem starts with
// the path.
TEST(UsbtmcLookup, AMissingDeviceIsReportedClearly) {
    ScpiTransport transport;
    EXPECT_EQ(transport.Open(OpenUsbtmc("/dev/usbtmc-none"), milliseconds(200)),
              Result::ConnectFailed);
    EXPECT_EQ(transport.Problem(), "/dev/usbtmc-none: no such device");
    std::string problem;
    // The VISA USB resource string is repeated at the front of the elaboration when no attached
    // device has that serial.
    const auto opened = test::OpenScpi("USB0::0x1AB1::0x0E11::NOSUCH::INSTR", "");
    EXPECT_EQ(opened.status, TQSCPIDCPWR_ERROR_CONNECT);
    EXPECT_THAT(opened.elaboration, HasSubstr("USB0::0x1AB1::0x0E11::NOSUCH::INSTR: no such USBTMC "
                                              "device is connected"));
}

/// A tty in sysfs whose device sits on the bus named.
void AddTty(const fs::path& root, const std::string& name, const std::string& bus) {
    // The subsystem link's target directory name, such as usb-serial or platform, is what the scan
    // reads to judge the port's kind.
    const fs::path device = root / "devices" / name;
    fs::create_directories(device);
    fs::create_directories(root / "bus" / bus);
    fs::create_directory_symlink(root / "bus" / bus, device / "subsystem");
    fs::create_directories(root / "class" / "tty" / name);
    fs::create_directory_symlink(device, root / "class" / "tty" / name / "device");
}

// Only usbtmc7 and ttyUSB0 are expected: ttyS5 sits on the platform bus and tty1 has no device
// link, so the scan skips both.
TEST(InstrumentScan, ListsUsbtmcDevicesAndSerialPortsAsResources) {
    TempDir sys;
    AddUsbtmc(sys.Path(), "usbtmc7", "1-2", "1ab1", "0e11", "DP8C1234");
    AddTty(sys.Path(), "ttyUSB0", "usb-serial");
    AddTty(sys.Path(), "ttyS5", "platform");  // a port the kernel lists whether or not it exists
    fs::create_directories(sys.Path() / "class" / "tty" / "tty1");  // a console: no device

    InstrumentScan scan;
    scan.sysRoot = sys.Path().string();
    scan.timeout = milliseconds(200);
    auto found = ScanInstruments(scan);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].resource, "USB0::0x1AB1::0x0E11::DP8C1234::INSTR");
    EXPECT_EQ(found[0].kind, "usbtmc");
    EXPECT_EQ(found[0].identity, "");
    // The scan tries to open each USBTMC device, and /dev/usbtmc7 is absent, so it reports the
    // open's problem and leaves identity empty.
    EXPECT_EQ(found[0].problem, "no such device");  // sysfs lists it, /dev has no usbtmc7
    EXPECT_EQ(found[1].resource, "ASRL/dev/ttyUSB0::INSTR");
    EXPECT_EQ(found[1].kind, "serial");
    // Serial ports are only listed, not queried, unless askSerialPorts is set.
    EXPECT_THAT(found[1].problem, HasSubstr("not asked"));

    // Once serial ports are asked, the invalid "baud=fast" fails option parsing, and that message
    // becomes the port's problem.
    scan.askSerialPorts = true;
    scan.serialOptions = "baud=fast";
    found = ScanInstruments(scan);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_THAT(found[1].problem, HasSubstr("option \"baud\": \"fast\""));
}

/// A usbtmc stand-in whose one message answers are scripted, one connection at a time.
class MessageInstrument {
public:
    // A SOCK_SEQPACKET socket keeps message boundaries, so each recv gets one whole message, and a
    // reply arrives as one message without a line end.
    explicit MessageInstrument(const fs::path& path, std::string answer)
        : path_(path.string()), answer_(std::move(answer)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, path_.size());
        listen_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_, 1) != 0)
            throw std::runtime_error("cannot listen at " + path_);
        // The thread accepts a single connection and answers each message it receives with
        // answer_; an empty answer_ means it never replies.
        thread_ = std::thread([this] {
            const int fd = ::accept(listen_, nullptr, nullptr);
            char message[256];
            while (fd >= 0 && ::recv(fd, message, sizeof message, 0) > 0) {
                if (!answer_.empty()) ::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
            }
            if (fd >= 0) ::close(fd);
        });
    }
    // Shutting down the listening socket makes a thread still blocked in accept return, so join
    // cannot hang when no connection was made.
    ~MessageInstrument() {
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        ::close(listen_);
    }

private:
    std::string path_;
    std::string answer_;
    int listen_ = -1;
    std::thread thread_;
};

TEST(UsbtmcMessages, TheEndOfAMessageEndsTheReply) {
    TempDir dir;
    // The instrument is declared before the transport, so it is destroyed after it; the
    // transport's close ends recv in the thread before join.
    const MessageInstrument instrument(dir.Path() / "usbtmc0", "1.25");  // no line feed
    ScpiTransport transport;
    ASSERT_EQ(transport.Open(OpenUsbtmc((dir.Path() / "usbtmc0").string()), milliseconds(1000)),
              Result::Ok)
        << transport.Problem();
    std::string reply;
    // The reply has no line feed, so only the end of the message can end it; the second query
    // shows the link stays in step.
    ASSERT_EQ(transport.Query("MEAS:VOLT?", reply), Result::Ok) << transport.Problem();
    EXPECT_EQ(reply, "1.25");
    ASSERT_EQ(transport.Query("MEAS:VOLT?", reply), Result::Ok) << transport.Problem();
    EXPECT_EQ(reply, "1.25");
}

// The silent instrument lets both waits run: one ended by the 100 ms deadline, one by a cancel.
TEST(UsbtmcMessages, WaitsEndByTheDeadlineOrACancelAndKeepTheDevice) {
    TempDir dir;
    const MessageInstrument silent(dir.Path() / "usbtmc0", "");
    ScpiTransport transport;
    ASSERT_EQ(transport.Open(OpenUsbtmc((dir.Path() / "usbtmc0").string()), milliseconds(100)),
              Result::Ok);
    std::string reply;
    EXPECT_EQ(transport.Query("*IDN?", reply), Result::Timeout);
    EXPECT_THAT(transport.Problem(), HasSubstr("usbtmc0: no reply within 100 ms"));
    // A timeout leaves the device open, unlike a closed port.
    EXPECT_TRUE(transport.IsConnected());

    ASSERT_EQ(transport.Send("*IDN?"), Result::Ok);
    // The cancel is set before ReadLine starts waiting, so the read must see it at once;
    // ResumeInstrumentWaits then clears it for every later wait in the process.
    CancelInstrumentWaits();
    EXPECT_EQ(transport.ReadLine(reply), Result::Cancelled);
    ResumeInstrumentWaits();
    EXPECT_TRUE(transport.IsConnected());
}

/// The served supply with its pseudo-terminal.
class SerialPortTest : public testing::Test {
protected:
    // The served supply runs the generic profile and also serves it on a pseudo-terminal, whose
    // path Port returns.
    SerialPortTest()
        : served_("generic", {}, [](ScpiServerOptions& o) { o.pseudoTerminal = true; }) {}
    std::string Port() { return served_.Server().PseudoTerminal(); }

    test::ServedSupply served_;
};

TEST_F(SerialPortTest, OneSessionAtATime) {
    ASSERT_FALSE(Port().empty());
    ScpiTransport first;
    ScpiTransport second;
    ASSERT_EQ(first.Open(OpenSerial(Port(), {}), milliseconds(1000)), Result::Ok)
        << first.Problem();
    // While first holds the port, a second Open is refused with ConnectFailed rather than sharing
    // the terminal.
    EXPECT_EQ(second.Open(OpenSerial(Port(), {}), milliseconds(1000)), Result::ConnectFailed);
    EXPECT_EQ(second.Problem(), Port() + ": the port is in use by another session");
    std::string reply;
    ASSERT_EQ(first.Query("*IDN?", reply), Result::Ok) << first.Problem();
    EXPECT_EQ(reply, "TQIVI,TQ-SCPI-1,SIM0001,1.0");

    first.Close();
    // Once first closes, the same second transport can open the port.
    ASSERT_EQ(second.Open(OpenSerial(Port(), {}), milliseconds(1000)), Result::Ok);
    ASSERT_EQ(second.Query("*IDN?", reply), Result::Ok) << second.Problem();
    EXPECT_EQ(reply, "TQIVI,TQ-SCPI-1,SIM0001,1.0");
}

TEST_F(SerialPortTest, APortThatGoesAwayEndsTheSession) {
    const std::string path = Port();
    ScpiTransport port;
    ASSERT_EQ(port.Open(OpenSerial(path, {}), milliseconds(2000)), Result::Ok);
    // With the master side gone, the next Query must report Closed well before the 2000 ms timeout
    // and drop the connection.
    served_.Server().Stop();  // closes the terminal's master side
    std::string reply;
    EXPECT_EQ(port.Query("*IDN?", reply), Result::Closed);  // at once, not by the timeout
    EXPECT_THAT(port.Problem(), HasSubstr(path + ": the port was"));
    EXPECT_FALSE(port.IsConnected());
}

// Each option string is parsed, and only its serial part goes to OpenSerial; TakeLines shows that
// the supply got both lines whole, with the line end stripped, whichever line end was chosen.
TEST_F(SerialPortTest, LinesEndAsTheOptionsSay) {
    for (const char* options : {"lineend=crlf; baud=115200; parity=even; stopbits=2",
                                "lineend=cr; databits=7; flow=xonxoff"}) {
        SCOPED_TRACE(options);
        std::string error;
        const auto parsed = ParseScpiOptions(options, error);
        ASSERT_TRUE(parsed) << error;
        ScpiTransport port;
        ASSERT_EQ(port.Open(OpenSerial(Port(), parsed->serial), milliseconds(1000)), Result::Ok)
            << port.Problem();
        std::string reply;
        ASSERT_EQ(port.Send("VOLT 2.5"), Result::Ok);
        ASSERT_EQ(port.Query("VOLT?", reply), Result::Ok) << port.Problem();
        EXPECT_EQ(reply, "2.5E+00");
        EXPECT_EQ(served_.TakeLines(), (std::vector<std::string>{"VOLT 2.5", "VOLT?"}));
    }
}

// ParseScpiOptions rejects a baud or parity value outside its fixed list and returns empty with
// error set.
TEST(SerialOptions, OnlyASerialPortTakesThem) {
    std::string error;
    EXPECT_FALSE(ParseScpiOptions("baud=9601", error));
    EXPECT_THAT(error, HasSubstr("option \"baud\": \"9601\" is not one of 1200, 2400"));
    EXPECT_FALSE(ParseScpiOptions("parity=mark", error));
    EXPECT_THAT(error, HasSubstr("is not one of none, even, odd"));
    // A serial option on a TCP socket resource is refused when the session opens, with a CONNECT
    // status.
    const auto opened = test::OpenScpi("TCPIP0::127.0.0.1::1::SOCKET", "baud=9600");
    EXPECT_EQ(opened.status, TQSCPIDCPWR_ERROR_CONNECT);
    EXPECT_THAT(opened.elaboration, HasSubstr("the option \"baud\" sets a serial port, and this is "
                                              "none"));
}

}  // namespace
}  // namespace tqivi::scpi
