#include "tqivi/widgets/dc_power_widget.h"

#include <QResizeEvent>
#include <QTimer>
#include <span>
#include <string>
#include <vector>

#include "tqivi/dc_power.h"
#include "tqivi/error.h"
#include "tqivi/property_bag.h"
#include "tqivi/widgets/qt_timer_service.h"
#include "tqivi/widgets/qt_user_interface.h"
#include "tqivi/widgets/widget_host.h"
#include "widgets/panels/artwork.h"

namespace tqivi {

namespace {

/// A saved state that cannot be read, announced as the control announces a malformed bag: the
/// fault table's code, negated as in every IviError.
constexpr int kBadSavedState = -59;

QString Text(const std::string& text) { return QString::fromStdString(text); }

/// The form's name for the control; a control not yet named gets the first name of its kind.
std::string DisplayNameOf(const QWidget& widget) {
    return widget.objectName().isEmpty() ? std::string("TQIviDCPower1")
                                         : widget.objectName().toStdString();
}

/// Runs a setter of the control; a failure was announced as IviError already, and a Qt property
/// write has no way to report it.
template <class Call>
void Quietly(Call&& call) {
    try {
        call();
    } catch (const std::exception&) {  // announced by the control's error frame
    }
}

}  // namespace

struct TQIviDCPowerWidget::Private {
    Mode mode = Mode::Run;
    ControlArea* area = nullptr;
    std::shared_ptr<WidgetHost> host;
    std::unique_ptr<TQIviDCPower> control;
    std::vector<ScopedConnection> connections;
};

TQIviDCPowerWidget::TQIviDCPowerWidget(QWidget* parent) : TQIviDCPowerWidget(Mode::Run, parent) {}

TQIviDCPowerWidget::TQIviDCPowerWidget(Mode mode, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<Private>()) {
    QtTimerService::InstallDefault();
    d_->mode = mode;
    d_->area = new ControlArea(this);
    d_->host = std::make_shared<WidgetHost>(d_->area, DisplayNameOf(*this), mode == Mode::Run);
    d_->control = std::make_unique<TQIviDCPower>(
        TQIviDCPower::Services{d_->host, nullptr, std::make_shared<QtUserInterface>(this)});
    d_->host->Attach(*d_->control);
    RelayEvents();
    connect(d_->host.get(), &WidgetHost::propertyChanged, this,
            &TQIviDCPowerWidget::settingsChanged);
    connect(d_->area, &ControlArea::resized, this, [this] { updateGeometry(); });
    connect(this, &QObject::objectNameChanged, this,
            [this] { d_->host->SetDisplayName(DisplayNameOf(*this)); });
    d_->control->InitProperties();
    resize(sizeHint());
    // A form sets the properties right after creating the widget; once it has loaded, the
    // control starts to run: the refresh configures it when autoConfigure is set.
    if (mode == Mode::Run) QTimer::singleShot(0, this, [this] { d_->host->SetUserMode(true); });
}

TQIviDCPowerWidget::~TQIviDCPowerWidget() {
    d_->host->Detach();
    d_->connections.clear();
    d_->control.reset();
}

void TQIviDCPowerWidget::RelayEvents() {
    TQIviDCPower& control = *d_->control;
    auto& connections = d_->connections;
    connections.emplace_back(control.IviError.Connect(
        [this](std::int32_t code, const std::string& source, const std::string& text) {
            Q_EMIT iviError(code, Text(source), Text(text));
        }));
    connections.emplace_back(control.IviWarning.Connect(
        [this](std::int32_t code, const std::string& source, const std::string& text) {
            Q_EMIT iviWarning(code, Text(source), Text(text));
        }));
    connections.emplace_back(control.Initialized.Connect([this] { Q_EMIT initialized(); }));
    connections.emplace_back(control.SessionClosed.Connect([this] { Q_EMIT sessionClosed(); }));
    connections.emplace_back(control.Configured.Connect([this] {
        StartPolling();
        Q_EMIT configured();
    }));
    connections.emplace_back(control.OutputStateChanged.Connect(
        [this](std::int32_t channel, std::int32_t state, bool on) {
            Q_EMIT outputStateChanged(channel, state, on);
        }));
    connections.emplace_back(control.MeasureComplete.Connect(
        [this](std::int32_t channel, std::int32_t measurement, double value) {
            Q_EMIT measureComplete(channel, measurement, value);
        }));
}

// A control saved with an interval polls at run time: the Configure that switches the polling
// on raises Configured again, and then finds it on. Switching it off (the panel's button) sets
// the interval to 0, so a later Configure leaves it off.
void TQIviDCPowerWidget::StartPolling() {
    if (d_->mode != Mode::Run) return;
    TQIviDCPower& control = *d_->control;
    Quietly([&] {
        if (control.AutoQueryInterval() >= 1 && !control.AutoQueryEnabled())
            control.SetAutoQueryEnabled(true);
    });
}

TQIviDCPower& TQIviDCPowerWidget::control() { return *d_->control; }

TQIviDCPowerWidget::Mode TQIviDCPowerWidget::mode() const { return d_->mode; }

QIcon TQIviDCPowerWidget::icon() {
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64})
        icon.addPixmap(LoadArtwork(Artwork::Placeholder, QSize(side, side)));
    return icon;
}

QByteArray TQIviDCPowerWidget::savedState() const {
    CPropertyBag bag;
    d_->control->WriteProperties(bag);
    const PropertyBytes bytes = bag.Contents();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()))
        .toBase64();
}

void TQIviDCPowerWidget::setSavedState(const QByteArray& state) {
    const auto decoded =
        QByteArray::fromBase64Encoding(state, QByteArray::AbortOnBase64DecodingErrors);
    const std::string source = DisplayNameOf(*this) + ".savedState";
    if (!decoded) {
        Q_EMIT iviError(kBadSavedState, Text(source),
                        QStringLiteral("The saved state is not base64 text."));
        return;
    }
    CPropertyBag bag;
    try {
        const QByteArray& bytes = *decoded;
        bag.SetContents(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size())));
    } catch (const TQIviError& error) {
        Q_EMIT iviError(-error.Number(), Text(source), Text(error.Description()));
        return;
    }
    Quietly([&] { d_->control->ReadProperties(bag); });
}

QString TQIviDCPowerWidget::logicalName() const { return Text(d_->control->LogicalName()); }

void TQIviDCPowerWidget::setLogicalName(const QString& name) {
    Quietly([&] { d_->control->SetLogicalName(name.toStdString()); });
}

TQIviDCPowerWidget::UIStyle TQIviDCPowerWidget::uiStyle() const {
    return static_cast<UIStyle>(d_->control->UIStyle());
}

void TQIviDCPowerWidget::setUiStyle(UIStyle style) {
    Quietly([&] { d_->control->SetUIStyle(style); });
    updateGeometry();
}

bool TQIviDCPowerWidget::controlEnabled() const { return d_->control->Enabled(); }

void TQIviDCPowerWidget::setControlEnabled(bool enabled) {
    Quietly([&] { d_->control->SetEnabled(enabled); });
}

bool TQIviDCPowerWidget::autoConfigure() const { return d_->control->AutoConfigure(); }

void TQIviDCPowerWidget::setAutoConfigure(bool on) {
    Quietly([&] { d_->control->SetAutoConfigure(on); });
}

bool TQIviDCPowerWidget::exceptionOnError() const { return d_->control->ExceptionOnError(); }

void TQIviDCPowerWidget::setExceptionOnError(bool on) {
    Quietly([&] { d_->control->SetExceptionOnError(on); });
}

int TQIviDCPowerWidget::autoQueryInterval() const { return d_->control->AutoQueryInterval(); }

void TQIviDCPowerWidget::setAutoQueryInterval(int milliseconds) {
    Quietly([&] { d_->control->SetAutoQueryInterval(milliseconds); });
}

// The panel's design size; the placeholder's own size; nothing while the control is invisible
// at run time.
QSize TQIviDCPowerWidget::sizeHint() const {
    if (d_->area->isHidden()) return {0, 0};
    if (const QtPanel* panel = d_->host->ChildWidget("UI")) {
        if (panel->DesignSize().isValid()) return panel->DesignSize();
        return panel->size();
    }
    return d_->area->size();
}

void TQIviDCPowerWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    d_->area->resize(event->size());
}

}  // namespace tqivi
