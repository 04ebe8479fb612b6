// tqdesk: the desktop host. Starts with one component on the simulated supply.
//   tqdesk [--open FILE.bench.toml] [--quit-after MS]
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <memory>

#include "tqdesk/desk_window.h"
#include "tqivi/timer.h"
#include "tqivi/widgets/qt_timer_service.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("tqdesk");
    QCommandLineParser parser;
    parser.setApplicationDescription("Desktop host of the TQIviDCPower component");
    parser.addHelpOption();
    const QCommandLineOption open("open", "Open a saved host state.", "file");
    const QCommandLineOption quitAfter("quit-after", "Quit after this many milliseconds.", "ms");
    parser.addOption(open);
    parser.addOption(quitAfter);
    parser.process(app);

    // The component's timers tick in Qt's event loop.
    tqivi::CTimerRegistry::Instance().SetService(std::make_shared<tqivi::QtTimerService>());
    int status = 0;
    {
        tqivi::desk::DeskWindow window;
        if (parser.isSet(open)) {
            if (!window.OpenState(parser.value(open).toStdString())) return 1;
        } else {
            window.StartDefault();
        }
        window.show();
        if (parser.isSet(quitAfter)) {
            bool valid = false;
            const int ms = parser.value(quitAfter).toInt(&valid);
            if (!valid || ms < 0) {
                parser.showHelp(2);
            }
            QTimer::singleShot(ms, &app, &QApplication::quit);
        }
        status = QApplication::exec();
    }
    tqivi::CTimerRegistry::Instance().SetService(nullptr);
    return status;
}
