// TQIviDCPowerWidget: the control as one Qt widget, for forms made in Qt Designer and built with
// uic or loaded with QUiLoader: its settings as Qt properties, its events as Qt signals.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QWidget>
#include <memory>

namespace tqivi {

class TQIviDCPower;

/// Holds one TQIviDCPower and its front panel. Created in run mode (what uic's code and
/// QUiLoader do) the control configures itself once the form has loaded when autoConfigure is
/// set, and, with an automatic-query interval of 1 ms or more, polls after that Configure. In
/// design mode (the Designer plugin) it shows the preview of its UI style and never touches an
/// instrument.
class TQIviDCPowerWidget : public QWidget {
    Q_OBJECT
    // The saved state comes first: a form sets properties in this order, so the plain settings
    // below win over the same settings inside the state (both are saved from one control).
    /// The whole control as the component saves it with its host (channels and configurations
    /// included): the property bag's Contents, in base64 so that a .ui file can hold it.
    Q_PROPERTY(QByteArray savedState READ savedState WRITE setSavedState NOTIFY settingsChanged)
    Q_PROPERTY(QString logicalName READ logicalName WRITE setLogicalName NOTIFY settingsChanged)
    Q_PROPERTY(UIStyle uiStyle READ uiStyle WRITE setUiStyle NOTIFY settingsChanged)
    /// The control's Enabled setting (panels and instrument operations), not QWidget::enabled.
    Q_PROPERTY(
        bool controlEnabled READ controlEnabled WRITE setControlEnabled NOTIFY settingsChanged)
    Q_PROPERTY(bool autoConfigure READ autoConfigure WRITE setAutoConfigure NOTIFY settingsChanged)
    Q_PROPERTY(bool exceptionOnError READ exceptionOnError WRITE setExceptionOnError NOTIFY
                   settingsChanged)
    /// Milliseconds between automatic queries; 0: no polling.
    Q_PROPERTY(int autoQueryInterval READ autoQueryInterval WRITE setAutoQueryInterval NOTIFY
                   settingsChanged)

public:
    /// The front panel the control shows (its UIStyle). Designer's property editor lists these
    /// names and .ui files store them, so they read as Qt's own enumerators do.
    // NOLINTNEXTLINE(readability-identifier-naming)
    enum UIStyle : int { InvisibleAtRuntime = 0, AllowControl = 1, DisplayOnly = 2 };
    Q_ENUM(UIStyle)

    enum class Mode { Run, Design };

    /// A control in run mode.
    explicit TQIviDCPowerWidget(QWidget* parent = nullptr);
    TQIviDCPowerWidget(Mode mode, QWidget* parent);
    ~TQIviDCPowerWidget() override;

    /// The component itself, for everything the properties do not cover.
    TQIviDCPower& control();
    Mode mode() const;
    /// The control's picture, as the widget box of a form designer shows it.
    static QIcon icon();

    /// A state that is not base64 of a property bag's contents leaves the control as it was and
    /// is reported as iviError.
    QByteArray savedState() const;
    void setSavedState(const QByteArray& state);
    QString logicalName() const;
    void setLogicalName(const QString& name);
    UIStyle uiStyle() const;
    /// A style outside the enumeration is refused (iviError 30002).
    void setUiStyle(UIStyle style);
    bool controlEnabled() const;
    void setControlEnabled(bool enabled);
    bool autoConfigure() const;
    void setAutoConfigure(bool on);
    bool exceptionOnError() const;
    void setExceptionOnError(bool on);
    int autoQueryInterval() const;
    void setAutoQueryInterval(int milliseconds);

    QSize sizeHint() const override;

Q_SIGNALS:
    /// A setting of the control changed (also when a property sheet applied its pages).
    void settingsChanged();
    void iviError(int code, const QString& source, const QString& description);
    void iviWarning(int code, const QString& source, const QString& description);
    void initialized();
    void configured();
    void sessionClosed();
    /// channel counts from 1.
    void outputStateChanged(int channel, int stateType, bool on);
    void measureComplete(int channel, int measurement, double value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void RelayEvents();
    void StartPolling();

    struct Private;
    std::unique_ptr<Private> d_;
};

}  // namespace tqivi
