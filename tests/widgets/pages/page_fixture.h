// What the property-page tests share: a control with a recording user interface, file dialogs
// that answer from a queue, and a store file of logical names.
#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/control_access.h"
#include "control/settings_store.h"
#include "tqivi/dc_power.h"
#include "tqivi/property_bag.h"
#include "widgets/pages/page_dialogs.h"

namespace tqivi::test {

/// Answers each file dialog with the next queued file (none: cancelled) and keeps the requests.
class QueuedDialogs final : public IPageDialogs {
public:
    std::deque<std::optional<QString>> answers;
    std::vector<FileDialogRequest> requests;
    std::vector<bool> saving;

    std::optional<QString> SaveFileName(QWidget*, const FileDialogRequest& request) override {
        return Answer(request, true);
    }
    std::optional<QString> OpenFileName(QWidget*, const FileDialogRequest& request) override {
        return Answer(request, false);
    }

private:
    std::optional<QString> Answer(const FileDialogRequest& request, bool save) {
        requests.push_back(request);
        saving.push_back(save);
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

/// A control with two channels named as the simulated supply's outputs, in design mode.
struct PageBench {
    std::shared_ptr<HeadlessUserInterface> ui = std::make_shared<HeadlessUserInterface>();
    std::unique_ptr<TQIviDCPower> control;

    explicit PageBench(std::shared_ptr<IIviDCPwr> driver = nullptr, int channels = 2) {
        control = std::make_unique<TQIviDCPower>(TQIviDCPower::Services{
            std::make_shared<HeadlessHost>("TQIviDCPower1", false), std::move(driver), ui});
        control->InitProperties();
        for (int i = 1; i <= channels; ++i) control->Channels()->Add("Channel" + std::to_string(i));
    }

    CIviDCPowerPropImp& Live() { return ControlAccess::Store(*control); }
    CIviDCPowerPropImp& Copy() { return *ControlAccess::Pages(*control).PropCopy(); }
    /// The live settings as bytes, to show they did not change.
    PropertyBytes LiveBytes() {
        CPropertyBag bag;
        control->WriteProperties(bag);
        return bag.Contents();
    }
    /// The texts of the message boxes shown so far.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const auto& box : ui->Shown()) texts.push_back(box.text);
        return texts;
    }
};

/// Points the logical-name store at a file holding text for the lifetime of the object.
class StoreFile {
public:
    explicit StoreFile(const QByteArray& text) {
        path_ = dir_.filePath(QStringLiteral("logical-names.toml"));
        QFile file(path_);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        qputenv("TQIVI_LOGICAL_NAMES", path_.toUtf8());
    }
    ~StoreFile() { qputenv("TQIVI_LOGICAL_NAMES", ""); }
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;

private:
    QTemporaryDir dir_;
    QString path_;
};

}  // namespace tqivi::test
