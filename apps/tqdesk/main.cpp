// tqdesk: the desktop host. Starts with one component on the simulated supply.
//   tqdesk [--open FILE.bench.toml] [--quit-after MS] [--no-session-server]
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstring>
#include <memory>

#include "tqdesk/desk_window.h"
#include "tqivi/timer.h"
#include "tqivi/widgets/qt_timer_service.h"

#ifdef TQIVI_SESSION_BUS
#include "tqivi/session_bus.h"
#endif

namespace {

const QCommandLineOption kOpen("open", "Open a saved host state.", "file");
const QCommandLineOption kQuitAfter("quit-after", "Quit after this many milliseconds.", "ms");
const QCommandLineOption kNoSessionServer(
    "no-session-server",
    "Open driver sessions directly, not shared through the session server (tqsessiond).");

void SetUp(QCommandLineParser& parser) {
    parser.setApplicationDescription("Desktop host of the TQIviDCPower component");
    parser.addHelpOption();
    parser.addOption(kOpen);
    parser.addOption(kQuitAfter);
    parser.addOption(kNoSessionServer);
}

/// Whether the arguments only ask for the help text, which needs no display.
bool AsksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        for (const char* help : {"-h", "--help", "-?", "--help-all"})
            if (std::strcmp(argv[i], help) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (AsksForHelp(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName("tqdesk");
        QCommandLineParser parser;
        SetUp(parser);
        parser.process(app);  // prints the help and leaves
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("tqdesk");
    QCommandLineParser parser;
    SetUp(parser);
    parser.process(app);

#ifdef TQIVI_SESSION_BUS
    // Sessions are shared with other programs while the server runs.
    if (!parser.isSet(kNoSessionServer)) tqivi::session_bus::UseBusSessionServer();
#endif
    // The component's timers tick in Qt's event loop.
    tqivi::CTimerRegistry::Instance().SetService(std::make_shared<tqivi::QtTimerService>());
    int status = 0;
    {
        tqivi::desk::DeskWindow window;
        if (parser.isSet(kOpen)) {
            if (!window.OpenState(parser.value(kOpen).toStdString())) return 1;
        } else {
            window.StartDefault();
        }
        window.show();
        if (parser.isSet(kQuitAfter)) {
            bool valid = false;
            const int ms = parser.value(kQuitAfter).toInt(&valid);
            if (!valid || ms < 0) {
                parser.showHelp(2);
            }
            // A scripted end: no question about unsaved changes.
            QTimer::singleShot(ms, &app, [] { QCoreApplication::exit(0); });
        }
        status = QApplication::exec();
    }
    tqivi::CTimerRegistry::Instance().SetService(nullptr);
    return status;
}
