/*
 * Checks how WidgetHost places a control's panel inside a ControlArea, sizes the area and handles
 * focus and panel removal. init builds a fresh window before each test, with the area between two
 * line edits. Start then creates the host on that area and registers SmallPanel under a panel
 * class name. It also shows the window, builds a TQIviDCPower that uses the host, attaches it and
 * initialises its properties. cleanup undoes this in reverse: it detaches, then drops the control,
 * the host and the window.
 */
#include "tqivi/widgets/widget_host.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "tqivi/dc_power.h"
#include "widgets/panels/status_panel.h"
#include "widgets/panels/ui_less.h"
#include "widgets/suites.h"

namespace tqivi {
namespace {

/// A panel that keeps at most 200 by 100 pixels and has one button.
class SmallPanel final : public QtPanel {
public:
    // The button lets a test trigger code from inside the panel's own signal handler.
    explicit SmallPanel(QWidget* parent) : QtPanel(parent), button(new QPushButton("x", this)) {}
    void Construct(TQIviDCPower&) override { constructed = true; }
    void SetNewPropSet(TQIviDCPower&) override {}
    // Clamping lets a test tell whether the area follows the panel, for example 400 by 300
    // requested gives 200 by 100.
    void Size(std::int32_t width, std::int32_t height) override {
        resize(std::min(width, 200), std::min(height, 100));
    }
    QPushButton* button;
    bool constructed = false;
};

class WidgetHostTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        before_ = new QLineEdit(window_.get());
        area_ = new ControlArea(window_.get());
        after_ = new QLineEdit(window_.get());
        layout->addWidget(before_);
        layout->addWidget(area_);
        layout->addWidget(after_);
        window_->setLayout(layout);
    }
    void cleanup() {
        if (host_) host_->Detach();
        control_.reset();
        host_.reset();
        window_.reset();
    }

    void thePanelIsPlacedAndTheControlFollowsItsSize() {
        Start(true);
        // Start registers SmallPanel for the panel class name, and InitProperties creates it as
        // the child named "UI", so the cast succeeds.
        auto* panel = qobject_cast<QtPanel*>(host_->ChildWidget("UI"));
        QVERIFY(panel != nullptr);
        QCOMPARE(panel->parentWidget(), area_);
        QVERIFY(static_cast<SmallPanel*>(panel)->constructed);
        QVERIFY(panel->isVisible());
        // Whatever the window gives the area, the area ends at the panel's size.
        area_->resize(400, 300);
        QCOMPARE(area_->size(), QSize(200, 100));
        QCOMPARE(panel->size(), QSize(200, 100));
    }

    void styleZeroShowsThePlaceholderOnlyWhileDesigning() {
        Start(false);
        control_->SetUIStyle(tqividcpowerInvisibleAtRuntime);
        QPointer<QtPanel> placeholder = host_->ChildWidget("UI");
        QVERIFY(qobject_cast<XUILess*>(placeholder.data()) != nullptr);
        QVERIFY(placeholder->isVisible());
        area_->resize(300, 200);  // the placeholder keeps its size and the area follows it
        QCOMPARE(area_->size(), QSize(XUILess::kSidePixels, XUILess::kSidePixels));
        // In user mode this style has no panel, so the placeholder is removed and the area hidden.
        // The placeholder is only deleted once deferred deletions are processed.
        host_->SetUserMode(true);
        QVERIFY(host_->ChildWidget("UI") == nullptr);
        QVERIFY(area_->isHidden());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(placeholder.isNull());
    }

    void focusPassesOnWithoutAPanelAtRunTime() {
        Start(true);
        control_->SetUIStyle(tqividcpowerInvisibleAtRuntime);
        area_->setVisible(true);  // shown again so that it can take the focus
        window_->activateWindow();
        area_->setFocus(Qt::TabFocusReason);
        // QTRY_VERIFY polls because the focus moves through the event loop.
        QTRY_VERIFY(after_->hasFocus());
    }

    void aPanelRemovedFromItsOwnHandlerIsDeletedLater() {
        Start(true);
        QPointer<QtPanel> panel = host_->ChildWidget("UI");
        auto* small = static_cast<SmallPanel*>(panel.data());
        bool stillThere = false;
        // Using small as the context disconnects the handler if the panel is destroyed.
        connect(small->button, &QPushButton::clicked, small, [&, small] {
            control_->SetUIStyle(tqividcpowerDisplayOnly);              // removes this very panel
            stillThere = small->button->text() == QStringLiteral("x");  // touches it after
        });
        QTest::mouseClick(small->button, Qt::LeftButton);
        // The read worked because removal only hid the panel and deferred its deletion.
        QVERIFY(stillThere);
        QVERIFY(!panel.isNull());
        QVERIFY(panel->isHidden());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(panel.isNull());
        // DisplayOnly makes the host create an XUIDCPower2 panel under the same "UI" name.
        QVERIFY(qobject_cast<XUIDCPower2*>(host_->ChildWidget("UI")) != nullptr);  // its successor
    }

private:
    void Start(bool userMode) {
        host_ = std::make_shared<WidgetHost>(area_, "TQIviDCPower1", userMode);
        host_->RegisterPanelClass("TQIviDCPowerLib.XUIDCPower1",
                                  [](QWidget* parent) { return new SmallPanel(parent); });
        window_->show();
        // Waiting for exposure makes the later visibility and focus checks meaningful.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        control_ = std::make_unique<TQIviDCPower>(TQIviDCPower::Services{host_, nullptr, nullptr});
        // Attach comes after the control exists and before InitProperties, which is what creates
        // the first panel.
        host_->Attach(*control_);
        control_->InitProperties();
    }

    std::unique_ptr<QWidget> window_;
    QLineEdit* before_ = nullptr;
    ControlArea* area_ = nullptr;
    QLineEdit* after_ = nullptr;
    std::shared_ptr<WidgetHost> host_;
    std::unique_ptr<TQIviDCPower> control_;
};

const test::RegisterSuite kSuite("widget_host", [] { return std::make_unique<WidgetHostTest>(); });

}  // namespace
}  // namespace tqivi

#include "widget_host_test.moc"
