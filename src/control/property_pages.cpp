/*
 * Page side of the property-page protocol. Every call does nothing, or returns nothing, until
 * SelectionChanged hands the wrapper the control's ITQCtlUtil side. Change detection compares the
 * control's shared change index with the index this page saw last.
 */
#include "control/property_pages.h"

#include "control/control_access.h"

namespace tqivi {

CPPObjWrapper::~CPPObjWrapper() {
    if (control_ == nullptr) return;
    try {
        control_->ReleaseCopy(false);
    } catch (...) {  // a page going away has nobody left to tell
    }
}

void CPPObjWrapper::SelectionChanged(TQIviDCPower& control) {
    control_ = &ControlAccess::Pages(control);
    control_->RegisterSelectionChanged();
}

void CPPObjWrapper::ApplyChanges(bool alert) {
    if (control_ == nullptr) return;
    control_->RegisterApplyChanges();
    if (alert) AlertChanges();
}

void CPPObjWrapper::AlertChanges() {
    if (control_ == nullptr) return;
    control_->IncrementLastChangeIndex();
    seenIndex_ = NextChangeIndex(seenIndex_);  // this page's own change is not news to it
}

std::shared_ptr<CIviDCPowerPropImp> CPPObjWrapper::Props() {
    return control_ ? control_->PropCopy() : nullptr;
}

// For example, a page that saw 3 and now reads 4 reports true once, then false until the index
// moves again.
bool CPPObjWrapper::CheckForChanges() {
    if (control_ == nullptr) return false;
    const std::int32_t index = control_->LastChangeIndex();
    if (index == seenIndex_) return false;
    seenIndex_ = index;
    return true;
}

}  // namespace tqivi
