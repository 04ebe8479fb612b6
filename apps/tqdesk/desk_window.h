// DeskWindow: the desktop host's main window: a form of components in design or run mode, their
// actions, the event log, the live chart and the CSV log.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "tqdesk/host_state.h"
#include "tqdesk/live_chart.h"
#include "tqdesk/measurement_log.h"
#include "tqivi/signal.h"

class QAction;
class QComboBox;
class QPlainTextEdit;
class QVBoxLayout;

namespace tqivi::desk {

class HostedComponent;

/// The file pickers and message boxes the window uses; tests give their own.
class DeskDialogs {
public:
    virtual ~DeskDialogs() = default;
    /// The chosen file; empty when cancelled.
    virtual QString OpenFileName(QWidget* parent, const QString& title, const QString& filter);
    virtual QString SaveFileName(QWidget* parent, const QString& title, const QString& filter);
    virtual void ShowError(QWidget* parent, const QString& text);
    /// Whether to go on and lose what text names; false keeps it.
    virtual bool ConfirmDiscard(QWidget* parent, const QString& text);
};

class DeskWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit DeskWindow(std::shared_ptr<DeskDialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~DeskWindow() override;

    /// What the window starts with: one component on the simulated supply, its two outputs
    /// polled every 500 ms, configured at once.
    void StartDefault();
    /// Adds a component with every default, named TQIviDCPower<n>.
    HostedComponent& AddComponent();
    /// Removes the selected component.
    void RemoveComponent();
    const std::vector<HostedComponent*>& Components() const { return components_; }
    HostedComponent* Selected() const;

    bool RunMode() const { return runMode_; }
    /// Switches every component's host between run mode and design mode.
    void SetRunMode(bool run);

    /// Saves the mode and every component; false (and the error shown) when it failed.
    bool SaveState(const std::filesystem::path& path);
    /// Replaces the form by the saved one; the form stays as it was when the file is refused.
    bool OpenState(const std::filesystem::path& path);
    /// Loads a .tqc configuration into the selected component (kept as a named configuration).
    bool ImportConfiguration(const std::filesystem::path& path);
    /// Writes the selected component's present state as a .tqc configuration.
    bool ExportConfiguration(const std::filesystem::path& path);

    /// Every measurement from now on goes to a CSV file; false when it cannot be written.
    bool StartCsvLog(const QString& path);
    void StopCsvLog();
    const MeasurementLog& CsvLog() const { return csv_; }

    /// Whether the form differs from what was last saved or opened (or started with).
    bool Modified() const;

    LiveChart& Chart() { return *chart_; }
    /// Where the chart's time comes from, in seconds: the wall clock since the window opened,
    /// unless a caller (a test on the headless loop) gives another.
    void SetClock(std::function<double()> seconds) { clock_ = std::move(seconds); }
    QPlainTextEdit& EventLog() { return *events_; }
    QAction* PropertiesAction() const { return properties_; }

protected:
    /// Asks before unsaved changes are lost; a "no" keeps the window open.
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildFileMenu();
    /// The file the user chooses to write, with the extension of its kind when typed without
    /// one; empty when cancelled.
    QString SavePath(const QString& title, const char* filter, const char* suffix);
    /// The saved form of every component, to compare against.
    std::vector<PropertyBytes> Snapshot() const;
    void MarkSaved() { saved_ = Snapshot(); }
    /// After a Configure: a component made from a state that polled polls again; one whose
    /// polling stopped says so once.
    void AfterConfigure(HostedComponent& component);
    void BuildToolBar();
    HostedComponent& Insert(const std::string& name, bool userMode);
    void Connect(HostedComponent& component);
    void UpdateActions();
    void Log(const QString& source, const QString& text);
    /// Runs an operation of the selected component; a failure goes to the event log.
    template <class Body>
    void Operate(const QString& what, Body&& body);
    void ClearComponents();
    /// Replaces every component by one made from its saved state.
    void Rebuild(const std::vector<SavedComponent>& components, bool userMode);

    std::shared_ptr<DeskDialogs> dialogs_;
    std::vector<HostedComponent*> components_;
    std::vector<std::vector<ScopedConnection>> connections_;
    bool runMode_ = true;
    QVBoxLayout* form_ = nullptr;
    QComboBox* selector_ = nullptr;
    LiveChart* chart_ = nullptr;
    QPlainTextEdit* events_ = nullptr;
    QAction* runAction_ = nullptr;
    QAction* initAction_ = nullptr;
    QAction* configureAction_ = nullptr;
    QAction* closeAction_ = nullptr;
    QAction* properties_ = nullptr;
    QAction* csvAction_ = nullptr;
    MeasurementLog csv_;
    std::function<double()> clock_;
    std::vector<PropertyBytes> saved_;
};

}  // namespace tqivi::desk
