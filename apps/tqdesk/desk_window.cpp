/*
 * The main window of a desk host for TQIviDCPower controls. The left side is a scrolling form of
 * hosted components; the right side is a live chart above an event log. A File menu and a toolbar
 * act on the component the selector picks. Each component added by Insert gets a vector of signal
 * connections kept at the same index in connections_ as the component in components_ and in the
 * selector, so removing one must erase all three at that index. Errors and events go to the log,
 * and measurements go to the chart and the CSV log. Switching to design mode or opening a state
 * file rebuilds every component from property bags, and Modified compares a fresh Snapshot with
 * saved_ to decide whether closing must ask.
 */
#include "tqdesk/desk_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "shared/bench_file.h"
#include "tqdesk/host_state.h"
#include "tqdesk/hosted_component.h"
#include "tqivi/channel.h"
#include "tqivi/error.h"
#include "tqivi/widgets/edit_properties.h"

namespace tqivi::desk {

namespace {

// The filters pair with the suffixes SavePath adds, such as ".bench.toml" for host state.
const char* const kStateFilter = "Host state (*.bench.toml);;All files (*)";
const char* const kTqcFilter = "Configurations (*.tqc);;All files (*)";
const char* const kCsvFilter = "CSV (*.csv);;All files (*)";
// The polling interval StartDefault gives its first component.
constexpr std::int32_t kDefaultPollMs = 500;
// Room left on the screen for the window's frame.
constexpr QSize kFrameAllowance(16, 48);

// The event log and the selector are Qt strings; the control's names and messages are std::string.
QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QString DeskWindow::SavePath(const QString& title, const char* filter, const char* suffix) {
    QString path = dialogs_->SaveFileName(this, title, QString::fromLatin1(filter));
    // A chosen file name without any extension gets the one of its kind.
    if (path.isEmpty() || QFileInfo(path).fileName().contains(QLatin1Char('.'))) return path;
    // Example: "lab" becomes "lab.bench.toml", while "lab.v2" is kept as it is, since any dot
    // counts as an extension. A cancelled dialog gives an empty path, which is returned unchanged.
    return path + QLatin1String(suffix);
}

// ---- dialogs ---------------------------------------------------------------------------------

QString DeskDialogs::OpenFileName(QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QString DeskDialogs::SaveFileName(QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, QString(), filter);
}

void DeskDialogs::ShowError(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QStringLiteral("TQIviDCPower desk"), text);
}

bool DeskDialogs::ConfirmDiscard(QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, QStringLiteral("TQIviDCPower desk"), text,
                                 QMessageBox::Discard | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Discard;
}

// ---- the window ------------------------------------------------------------------------------

DeskWindow::DeskWindow(std::shared_ptr<DeskDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(dialogs ? std::move(dialogs) : std::make_shared<DeskDialogs>()) {
    setWindowTitle(QStringLiteral("TQIviDCPower desk"));
    // Seconds since the window was made, read on the steady clock, give the chart's time axis; the
    // CSV log uses wall-clock time instead.
    clock_ = [started = std::chrono::steady_clock::now()] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };

    auto* formWidget = new QWidget;
    form_ = new QVBoxLayout(formWidget);
    // The trailing stretch keeps the panels at the top. Insert puts each new panel before it, at
    // count() - 1.
    form_->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(formWidget);
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(400);

    chart_ = new LiveChart(this);
    events_ = new QPlainTextEdit(this);
    events_->setReadOnly(true);
    events_->setMaximumBlockCount(5000);  // the log keeps its newest lines only
    auto* right = new QSplitter(Qt::Vertical);
    right->addWidget(chart_);
    right->addWidget(events_);
    // The chart gets three parts of the height for every one part of the log.
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 1);
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(scroll);
    split->addWidget(right);
    // When the window is resized, only the right side grows or shrinks.
    split->setStretchFactor(1, 1);
    setCentralWidget(split);

    BuildFileMenu();
    BuildToolBar();
    // UpdateActions uses the toolbar's actions, so it must come after BuildToolBar.
    UpdateActions();
    // As large as the form wants, but never larger than the screen it opens on.
    QSize size(1260, 720);
    if (const QScreen* shown = screen())
        size = size.boundedTo(shown->availableGeometry().size() - kFrameAllowance);
    resize(size);
    // The form as wide as a panel shown half again its design size, the chart the rest.
    constexpr int kFormWidth = 540;
    // At width 1260, 11/20 is 693, so the form gets 540; at width 800 it gets 440.
    const int formWidth = std::min(kFormWidth, size.width() * 11 / 20);
    split->setSizes({formWidth, size.width() - formWidth});
    MarkSaved();
}

DeskWindow::~DeskWindow() {
    csv_.Close();
    ClearComponents();
}

void DeskWindow::BuildFileMenu() {
    auto* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open host state..."), this, [this] {
        const QString path = dialogs_->OpenFileName(this, tr("Open host state"), kStateFilter);
        if (!path.isEmpty()) OpenState(path.toStdString());
    });
    file->addAction(tr("&Save host state..."), this,
                    [this] {
                        const QString path =
                            SavePath(tr("Save host state"), kStateFilter, ".bench.toml");
                        if (!path.isEmpty()) SaveState(path.toStdString());
                    })
        ->setObjectName("save");
    file->addSeparator();
    file->addAction(tr("&Import configuration (.tqc)..."), this, [this] {
        const QString path = dialogs_->OpenFileName(this, tr("Import configuration"), kTqcFilter);
        if (!path.isEmpty()) ImportConfiguration(path.toStdString());
    });
    file->addAction(tr("&Export configuration (.tqc)..."), this,
                    [this] {
                        const QString path =
                            SavePath(tr("Export configuration"), kTqcFilter, ".tqc");
                        if (!path.isEmpty()) ExportConfiguration(path.toStdString());
                    })
        ->setObjectName("export");
    file->addSeparator();
    csvAction_ = file->addAction(tr("&Log measurements to CSV..."));
    csvAction_->setCheckable(true);
    // Unchecking stops the log. Checking asks for a path, and a cancelled dialog or a file that
    // cannot be opened unchecks the action again, so the check mark shows whether a log is open.
    connect(csvAction_, &QAction::triggered, this, [this](bool on) {
        if (!on) return StopCsvLog();
        const QString path = SavePath(tr("Log measurements"), kCsvFilter, ".csv");
        if (path.isEmpty() || !StartCsvLog(path)) csvAction_->setChecked(false);
    });
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);
}

void DeskWindow::BuildToolBar() {
    auto* bar = addToolBar(tr("Components"));
    bar->setObjectName("components");
    runAction_ = bar->addAction(tr("Run"));
    runAction_->setCheckable(true);
    runAction_->setChecked(runMode_);
    runAction_->setToolTip(tr("Run mode when on; design mode when off"));
    // SetRunMode sets the check again under a signal blocker, so this connection does not fire
    // twice.
    connect(runAction_, &QAction::toggled, this, &DeskWindow::SetRunMode);
    bar->addSeparator();
    bar->addAction(tr("Add"), this, [this] { AddComponent(); });
    bar->addAction(tr("Remove"), this, &DeskWindow::RemoveComponent);
    selector_ = new QComboBox(bar);
    selector_->setMinimumContentsLength(14);
    bar->addWidget(selector_);
    initAction_ = bar->addAction(tr("Init"), this, [this] {
        // Operate runs the action on the selected component and does nothing when none is
        // selected.
        Operate(tr("Init"), [](TQIviDCPower& control) { control.Init(); });
    });
    configureAction_ = bar->addAction(tr("Configure"), this, [this] {
        Operate(tr("Configure"), [](TQIviDCPower& control) { control.Configure(); });
    });
    closeAction_ = bar->addAction(tr("Close"), this, [this] {
        Operate(tr("Close"), [this](TQIviDCPower& control) {
            control.CloseSession();
            // Logged only when CloseSession did not throw; a throw skips this line.
            Log(Text(Selected()->Name()), tr("session closed"));
        });
    });
    closeAction_->setObjectName("close");
    properties_ = bar->addAction(tr("Properties..."), this, [this] {
        if (HostedComponent* component = Selected()) EditProperties(component->Control(), this);
    });
    properties_->setToolTip(tr("Set the selected component up in its property sheet"));
    bar->addSeparator();
    auto* pause = bar->addAction(tr("Pause chart"));
    pause->setCheckable(true);
    connect(pause, &QAction::toggled, this, [this](bool paused) {
        chart_->SetPaused(paused);
        chart_->update();
    });
    bar->addAction(tr("Clear chart"), this, [this] { chart_->Clear(); });
}

void DeskWindow::StartDefault() {
    HostedComponent& component = AddComponent();
    TQIviDCPower& control = component.Control();
    control.SetLogicalName("SamplePowerSupply");
    control.Channels()->Add("Channel1");
    const auto second = control.Channels()->Add("Channel2");
    second->SetVoltageLevel(5.0);
    second->SetCurrentLimit(1.0);
    control.Channels()->SetActiveChannel(control.Channels()->Item(1));
    control.SetAutoQueryInterval(kDefaultPollMs);
    // Enabling polling configures the control, so it runs inside Operate, where a failure goes to
    // the log instead of escaping.
    Operate(tr("Configure"), [](TQIviDCPower& c) { c.SetAutoQueryEnabled(true); });
    MarkSaved();
}

HostedComponent& DeskWindow::AddComponent() {
    std::string name;
    // The first number no component uses is taken: with TQIviDCPower1 and TQIviDCPower3 present,
    // the new one is TQIviDCPower2.
    for (int n = 1;; ++n) {
        name = "TQIviDCPower" + std::to_string(n);
        if (std::none_of(components_.begin(), components_.end(),
                         [&](HostedComponent* c) { return c->Name() == name; }))
            break;
    }
    return Insert(name, runMode_);
}

HostedComponent& DeskWindow::Insert(const std::string& name, bool userMode) {
    // The panel is parented to the form's widget, and RemoveComponent and ClearComponents also
    // delete it explicitly.
    auto* component = new HostedComponent(name, userMode, form_->parentWidget());
    form_->insertWidget(form_->count() - 1, component);
    components_.push_back(component);
    Connect(*component);
    selector_->addItem(Text(name));
    // A new component becomes the selected one, which is what StartDefault and Rebuild rely on.
    selector_->setCurrentIndex(selector_->count() - 1);
    UpdateActions();
    return *component;
}

void DeskWindow::Connect(HostedComponent& component) {
    TQIviDCPower& control = component.Control();
    const QString name = Text(component.Name());
    // The connections of one component are collected here and appended last, so they sit at the
    // same index as the component.
    std::vector<ScopedConnection> connections;
    connections.emplace_back(control.IviError.Connect(
        [this, name, &component](std::int32_t code, const std::string& source,
                                 const std::string& text) {
            Log(name, tr("error %1 in %2: %3").arg(code).arg(Text(source), Text(text)));
            // A refused Configure stops the polling until a Configure succeeds.
            if (component.Control().AutoQueryEnabled() && !component.Polling() &&
                !component.ResumePolling()) {
                component.SetResumePolling(true);
                Log(name, tr("polling stopped: it resumes with the next successful Configure"));
            }
        }));
    connections.emplace_back(control.IviWarning.Connect(
        [this, name](std::int32_t code, const std::string& source, const std::string& text) {
            Log(name, tr("warning %1 in %2: %3").arg(code).arg(Text(source), Text(text)));
        }));
    connections.emplace_back(
        control.Initialized.Connect([this, name] { Log(name, tr("session opened")); }));
    connections.emplace_back(control.Configured.Connect([this, name, &component] {
        Log(name, tr("configured"));
        AfterConfigure(component);
    }));
    connections.emplace_back(control.OutputStateChanged.Connect(
        [this, name, &control](std::int32_t channel, std::int32_t state, bool on) {
            static const char* const kStates[] = {"constant voltage", "constant current",
                                                  "over-voltage", "over-current", "unregulated"};
            // A state outside the five names is shown as its number.
            const QString stateText = state >= 0 && state < 5 ? QString::fromLatin1(kStates[state])
                                                              : QString::number(state);
            Log(name, tr("%1: %2 %3")
                          .arg(Text(control.Channels()->Item(channel)->Name()), stateText,
                               on ? tr("on") : tr("off")));
        }));
    connections.emplace_back(control.MeasureComplete.Connect(
        [this, name, &control, &component](std::int32_t channel, std::int32_t type, double value) {
            const auto measured = control.Channels()->Item(channel);
            const std::string outputName = measured->Name();
            const QString output = Text(outputName);
            const bool voltage = type == tqividcpowerMeasureVoltage;
            // Every reading is handed to the CSV log with wall-clock time, whether or not the
            // chart shows it.
            csv_.Write(std::chrono::system_clock::now(), component.Name(), outputName, type, value);
            // Where the panel shows no reading (the output off or tripped) the chart shows
            // none either.
            const bool shown = measured->OutputEnabled() && !measured->Tripped();
            chart_->Add(name + QLatin1Char(' ') + output,
                        voltage ? LiveChart::Quantity::Voltage : LiveChart::Quantity::Current,
                        clock_(), shown ? value : LiveChart::kNoValue);
        }));
    connections_.push_back(std::move(connections));
}

void DeskWindow::AfterConfigure(HostedComponent& component) {
    // Only a component marked by the error handler or by Rebuild resumes polling here.
    if (!component.ResumePolling()) return;
    // The mark is cleared before polling is enabled, because enabling configures again and comes
    // back here through Configured.
    component.SetResumePolling(false);
    const QString name = Text(component.Name());
    try {
        // Starting the polling configures once more; that Configure finds nothing to resume.
        if (!component.Polling()) component.Control().SetAutoQueryEnabled(true);
        Log(name, tr("polling every %1 ms").arg(component.Control().AutoQueryInterval()));
    } catch (const std::exception& error) {
        Log(name, tr("polling not started: %1").arg(QString::fromUtf8(error.what())));
    }
}

HostedComponent* DeskWindow::Selected() const {
    const int index = selector_->currentIndex();
    // Returns null when the selector is empty (index -1) or out of step with components_.
    return index >= 0 && index < static_cast<int>(components_.size()) ? components_[index]
                                                                      : nullptr;
}

void DeskWindow::RemoveComponent() {
    const int index = selector_->currentIndex();
    if (index < 0 || index >= static_cast<int>(components_.size())) return;
    // The connections go first, because their handlers hold references to the component deleted
    // below.
    connections_.erase(connections_.begin() + index);
    HostedComponent* component = components_[index];
    components_.erase(components_.begin() + index);
    selector_->removeItem(index);
    // Deleting the panel also takes it out of the form's layout.
    delete component;
    UpdateActions();
}

void DeskWindow::Rebuild(const std::vector<SavedComponent>& components, bool userMode) {
    ClearComponents();
    for (const SavedComponent& saved : components) {
        HostedComponent& component = Insert(saved.name, userMode);
        try {
            // A failure leaves the component hosted with whatever properties were read before it.
            component.Control().ReadProperties(saved.bag);
        } catch (const std::exception&) {
            // Announced as IviError, which the event log shows; the control keeps what it read.
        }
        // A saved polling interval is a component that polled: its first Configure starts it.
        component.SetResumePolling(component.Control().AutoQueryInterval() >= 1);
    }
}

void DeskWindow::ClearComponents() {
    // Connections are dropped before any control is deleted, for the same reason as in
    // RemoveComponent.
    connections_.clear();
    for (HostedComponent* component : components_) delete component;
    components_.clear();
    if (selector_) selector_->clear();
}

void DeskWindow::SetRunMode(bool run) {
    runMode_ = run;
    {
        // The blocker keeps setChecked from emitting toggled, which would call SetRunMode again.
        const QSignalBlocker blocker(runAction_);
        runAction_->setChecked(run);
    }
    runAction_->setText(run ? tr("Run") : tr("Design"));
    if (run) {
        // Each control follows its host into run mode (its panel, its automatic configure).
        for (HostedComponent* component : components_) component->Host().SetUserMode(true);
    } else {
        // As a form designer does, the running controls stop and design-time ones are made
        // from their saved state.
        std::vector<SavedComponent> saved;
        for (HostedComponent* component : components_) {
            // Each component's properties are written to a bag before Rebuild deletes it. The
            // design-time components are then read back from those bags.
            SavedComponent entry{component->Name(), {}, {}};
            component->Control().WriteProperties(entry.bag);
            saved.push_back(std::move(entry));
        }
        // Rebuild leaves the last component selected, so the earlier selection is put back by
        // index.
        const int selected = selector_->currentIndex();
        Rebuild(saved, false);
        selector_->setCurrentIndex(selected);
    }
    Log(QString(), run ? tr("run mode") : tr("design mode"));
    UpdateActions();
}

void DeskWindow::UpdateActions() {
    // Init, Configure and Close work only in run mode with a component selected.
    const bool operable = runMode_ && Selected() != nullptr;
    for (QAction* action : {initAction_, configureAction_, closeAction_})
        action->setEnabled(operable);
    // The property sheet belongs to design mode, as in a form designer.
    properties_->setVisible(!runMode_);
}

template <class Body>
void DeskWindow::Operate(const QString& what, Body&& body) {
    // A TQIviError is dropped because the IviError handler has already logged it. Any other
    // exception is logged with the action's name, as in "Import: …".
    HostedComponent* component = Selected();
    if (component == nullptr) return;
    try {
        body(component->Control());
    } catch (const TQIviError&) {
        // Announced as IviError, which the event log shows already.
    } catch (const std::exception& error) {
        Log(Text(component->Name()), what + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

void DeskWindow::Log(const QString& source, const QString& text) {
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    // An empty source gives a line with the time and text only, as used for window-wide events.
    events_->appendPlainText(source.isEmpty()
                                 ? time + QLatin1Char(' ') + text
                                 : time + QLatin1Char(' ') + source + QStringLiteral(": ") + text);
}

bool DeskWindow::SaveState(const std::filesystem::path& path) {
    // The state is gathered from every component in form order, together with the current mode.
    HostState state;
    state.runMode = runMode_;
    for (HostedComponent* component : components_) {
        SavedComponent saved;
        saved.name = component->Name();
        component->Control().WriteProperties(saved.bag);
        state.components.push_back(std::move(saved));
    }
    try {
        SaveHostState(path, state);
    } catch (const std::exception& error) {
        // On failure nothing is marked as saved, so Modified still reports the changes.
        dialogs_->ShowError(this, QString::fromUtf8(error.what()));
        return false;
    }
    Log(QString(), tr("saved %1").arg(QString::fromStdString(path.string())));
    MarkSaved();
    return true;
}

bool DeskWindow::OpenState(const std::filesystem::path& path) {
    HostState state;
    try {
        // A file that fails to load leaves the present components untouched.
        state = LoadHostState(path);
    } catch (const std::exception& error) {
        dialogs_->ShowError(this, QString::fromUtf8(error.what()));
        return false;
    }
    runMode_ = state.runMode;
    // Rebuild gets the file's mode directly, and the action is set under a blocker, so SetRunMode
    // does not run and rebuild a second time.
    Rebuild(state.components, state.runMode);
    {
        const QSignalBlocker blocker(runAction_);
        runAction_->setChecked(runMode_);
    }
    runAction_->setText(runMode_ ? tr("Run") : tr("Design"));
    UpdateActions();
    const QString file = QString::fromStdString(path.string());
    if (state.oneControl)
        Log(QString(), tr("opened %1: one control's bench file, hosted as %2; saving writes the "
                          "host's state, which tqdcpower bench show and run read but do not change")
                           .arg(file, Text(state.components.front().name)));
    else
        Log(QString(), tr("opened %1").arg(file));
    MarkSaved();
    return true;
}

bool DeskWindow::ImportConfiguration(const std::filesystem::path& path) {
    bool done = false;
    Operate(tr("Import"), [&](TQIviDCPower& control) {
        // The configuration is named after the file's stem ("five.tqc" gives "five") and loaded
        // into the control right away.
        const auto configuration = control.Configurations()->Add(path.stem().string(), path);
        configuration->Load();
        done = true;
    });
    if (done)
        Log(Text(Selected()->Name()), tr("imported %1").arg(QString::fromStdString(path.string())));
    return done;
}

bool DeskWindow::ExportConfiguration(const std::filesystem::path& path) {
    bool done = false;
    Operate(tr("Export"), [&](TQIviDCPower& control) {
        // A snapshot of the present state, written and then let go again.
        const auto configurations = control.Configurations();
        const auto configuration = configurations->Add(path.stem().string());
        // Right after Add, the count is the new configuration's position, the last one.
        const std::int32_t position = configurations->Count();
        try {
            configuration->Export(path);
        } catch (...) {
            // It is removed on failure as well, so a failed export leaves the control's
            // configurations as they were.
            configurations->Remove(position);
            throw;
        }
        configurations->Remove(position);
        done = true;
    });
    if (done)
        Log(Text(Selected()->Name()), tr("exported %1").arg(QString::fromStdString(path.string())));
    return done;
}

std::vector<PropertyBytes> DeskWindow::Snapshot() const {
    std::vector<PropertyBytes> snapshot;
    for (HostedComponent* component : components_) {
        CPropertyBag bag;
        // The name goes into each bag, so a renamed or reordered component also counts as a
        // change.
        bag.WriteProperty("Name", component->Name());
        component->Control().WriteProperties(bag);
        snapshot.push_back(bag.Contents());
    }
    return snapshot;
}

// Compares the byte contents of each component's bag with saved_, in order.
bool DeskWindow::Modified() const { return Snapshot() != saved_; }

void DeskWindow::closeEvent(QCloseEvent* event) {
    if (Modified() &&
        !dialogs_->ConfirmDiscard(this, tr("The form has changes that are not saved in a host "
                                           "state file. Quit and lose them?"))) {
        // Ignoring the event keeps the window open when the user cancels.
        event->ignore();
        return;
    }
    event->accept();
}

bool DeskWindow::StartCsvLog(const QString& path) {
    if (!csv_.Open(path)) {
        dialogs_->ShowError(this, tr("Cannot write %1").arg(path));
        return false;
    }
    // Checking the action here does not emit triggered, so the menu handler does not run again.
    csvAction_->setChecked(true);
    Log(QString(), tr("logging measurements to %1").arg(path));
    return true;
}

void DeskWindow::StopCsvLog() {
    // Stopping with no log open does nothing, not even a log line.
    if (!csv_.IsOpen()) return;
    Log(QString(), tr("measurement log %1 closed").arg(csv_.Path()));
    csv_.Close();
    csvAction_->setChecked(false);
}

}  // namespace tqivi::desk
