// A Qt program with Qt's keywords on (signals, slots, emit) that includes <QObject> before the
// public headers: it must compile, and a core signal must reach a Qt slot and back.
#include <QObject>
#include <QTest>
#include <memory>

#include "tqivi/dc_power.h"
#include "tqivi/signal.h"
#include "tqivi/widgets/dc_power_widget.h"
#include "widgets/suites.h"

namespace tqivi {
namespace {

/// Uses every Qt keyword, so the build fails if a public header clashes with them.
class KeywordRelay : public QObject {
    Q_OBJECT
public:
    void Relay(int value) { emit relayed(value); }

signals:
    void relayed(int value);

public slots:
    void take(int value) { taken = value; }

public:
    int taken = 0;
};

class QtKeywordsTest : public QObject {
    Q_OBJECT
private slots:
    void aCoreSignalReachesAQtSlotWithKeywordsOn() {
        Signal<int> coreSignal;
        KeywordRelay relay;
        connect(&relay, &KeywordRelay::relayed, &relay, &KeywordRelay::take);
        const ScopedConnection connection = coreSignal.Connect([&](int v) { relay.Relay(v); });
        coreSignal.Emit(7);
        QCOMPARE(relay.taken, 7);
    }
};

const test::RegisterSuite kSuite("qt_keywords", [] { return std::make_unique<QtKeywordsTest>(); });

}  // namespace
}  // namespace tqivi

#include "qt_keywords_test.moc"
