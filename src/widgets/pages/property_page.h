// PropertyPage: what every design-time property page shares: the copy of the control's settings
// it edits (through CPPObjWrapper), its changed mark and its error frame.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <string_view>

#include "control/property_pages.h"
#include "driver/error_reporter.h"

namespace tqivi {

class CIviDCPowerPropImp;
class TQIviDCPower;

class PropertyPage : public QWidget {
    Q_OBJECT
public:
    PropertyPage(QString caption, QWidget* parent);
    ~PropertyPage() override;

    const QString& Caption() const { return caption_; }
    /// Edits control from now on: a new copy holder, then the page fills itself from the copy.
    void SelectionChanged(TQIviDCPower& control);
    /// Lets go of the control (and of its copy); the page then does nothing more.
    void Release();
    bool Bound() const { return control_ != nullptr; }
    bool IsChanged() const { return changed_; }
    /// Writes the page into the copy and applies the copy to the control; clears the mark.
    /// False (and the reason shown) when the page refused what it holds.
    bool Apply();

Q_SIGNALS:
    /// The user changed something on the page.
    void changed();

protected:
    /// Fills the page's controls from the copy.
    virtual void Load() = 0;
    /// Writes the page into the copy and hands it to the wrapper's ApplyChanges.
    virtual void WriteAndApply() = 0;

    /// Marks the page changed unless it is filling itself.
    void MarkChanged();
    CPPObjWrapper& Wrapper() { return *wrapper_; }
    /// The copy the page edits; error 31618 when the page holds none.
    CIviDCPowerPropImp& Props();
    TQIviDCPower& Control() { return *control_; }
    /// Runs a user's action; a failure is announced and shown in a message box.
    template <class Body>
    void Guard(std::string_view procedure, Body&& body);
    /// Reloads when another page changed the copy since this one last looked.
    void showEvent(QShowEvent* event) override;

    /// True while the page fills itself: what it sets then is not the user's change.
    bool loading_ = false;

    /// Sets loading_ for a scope.
    class LoadingScope {
    public:
        explicit LoadingScope(PropertyPage& page) : page_(page), was_(page.loading_) {
            page_.loading_ = true;
        }
        ~LoadingScope() { page_.loading_ = was_; }
        LoadingScope(const LoadingScope&) = delete;
        LoadingScope& operator=(const LoadingScope&) = delete;

    private:
        PropertyPage& page_;
        bool was_;
    };

private:
    /// The copy's reporter: a page's errors are its own, not the live control's. None before
    /// the page holds a copy.
    CIviErrorReport* Reporter();

    QString caption_;
    TQIviDCPower* control_ = nullptr;
    std::unique_ptr<CPPObjWrapper> wrapper_;
    bool changed_ = false;
};

/// Listens for errors announced on a reporter for its lifetime.
class AnnouncedErrors {
public:
    explicit AnnouncedErrors(CIviErrorReport* reporter);
    ~AnnouncedErrors();
    AnnouncedErrors(const AnnouncedErrors&) = delete;
    AnnouncedErrors& operator=(const AnnouncedErrors&) = delete;
    /// Raises the first error announced so far as a TQIviError, if there was one: settings
    /// with ExceptionOnError off only announce, and a page must still show the failure.
    void RaiseFirst() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

template <class Body>
void PropertyPage::Guard(std::string_view procedure, Body&& body) {
    if (!Bound()) return;
    CIviErrorReport* reporter = Reporter();
    ErrorFrame(procedure, ErrorMode::MessageBox, reporter, [&] {
        const AnnouncedErrors announced(reporter);
        body();
        announced.RaiseFirst();
    });
}

}  // namespace tqivi
