/*
 * Implements what all property pages share. SelectionChanged binds a page to a control, makes a
 * fresh CPPObjWrapper copy and loads the page from it inside Guard; Apply writes the page back
 * through WriteAndApply, and Release drops both the copy and the control. AnnouncedErrors turns
 * errors that a reporter only announces into a thrown TQIviError, so Guard's error frame shows
 * them too.
 */
#include "widgets/pages/property_page.h"

#include <QShowEvent>
#include <optional>

#include "control/settings_store.h"
#include "driver/error_reporter.h"
#include "errors/error_codes.h"
#include "tqivi/dc_power.h"
#include "tqivi/error.h"

namespace tqivi {

PropertyPage::PropertyPage(QString caption, QWidget* parent)
    : QWidget(parent), caption_(std::move(caption)) {}

PropertyPage::~PropertyPage() = default;

void PropertyPage::SelectionChanged(TQIviDCPower& control) {
    // Drops any earlier copy first, so switching controls never leaves the old wrapper bound.
    Release();
    control_ = &control;
    wrapper_ = std::make_unique<CPPObjWrapper>();
    Guard("SelectionChanged", [&] {
        wrapper_->SelectionChanged(control);
        // The mark is cleared before Load, and LoadingScope makes MarkChanged ignore what Load
        // sets, so a freshly loaded page counts as unchanged.
        changed_ = false;
        const LoadingScope loading(*this);
        Load();
    });
}

void PropertyPage::Release() {
    wrapper_.reset();  // gives the copy back
    control_ = nullptr;
}

bool PropertyPage::Apply() {
    bool applied = false;
    Guard("Apply", [&] {
        WriteAndApply();
        changed_ = false;
        // Reached only when neither WriteAndApply nor the announced-error check threw; a refusal
        // leaves the mark set and returns false, as does an unbound page, where Guard runs
        // nothing.
        applied = true;
    });
    return applied;
}

void PropertyPage::MarkChanged() {
    if (loading_ || !Bound()) return;
    changed_ = true;
    Q_EMIT changed();
}

CIviDCPowerPropImp& PropertyPage::Props() {
    auto copy = wrapper_ ? wrapper_->Props() : nullptr;
    if (!copy)
        throw CIviErrorReport::TableError(-kErrForeignObject, {caption_.toStdString(), "Props"});
    return *copy;
}

CIviErrorReport* PropertyPage::Reporter() {
    const auto copy = wrapper_ ? wrapper_->Props() : nullptr;
    return copy ? copy->Reporter().get() : nullptr;
}

struct AnnouncedErrors::State {
    std::optional<TQIviError> first;
    ScopedConnection connection;
};

AnnouncedErrors::AnnouncedErrors(CIviErrorReport* reporter) : state_(std::make_unique<State>()) {
    if (reporter == nullptr) return;
    state_->connection =
        reporter->Error.Connect([state = state_.get()](std::int32_t code, const std::string& source,
                                                       const std::string& description) {
            // Only the first announcement is kept; any later ones in the same scope are ignored.
            if (!state->first) state->first.emplace(code, source, description);
        });
}

AnnouncedErrors::~AnnouncedErrors() = default;

void AnnouncedErrors::RaiseFirst() const {
    if (state_->first) throw *state_->first;
}

void PropertyPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Guard("Paint", [&] {
        if (!wrapper_->CheckForChanges()) return;
        const LoadingScope loading(*this);
        Load();
    });
}

}  // namespace tqivi
