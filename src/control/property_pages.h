// ITQCtlUtil and CPPObjWrapper: how design-time property pages edit a copy of a control's
// settings and apply it. The control's side is reached through ControlAccess::Pages.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>

namespace tqivi {

class CIviDCPowerPropImp;
class TQIviDCPower;

/// The change index after index: it wraps to 1 instead of overflowing.
constexpr std::int32_t NextChangeIndex(std::int32_t index) {
    return index >= std::numeric_limits<std::int32_t>::max() ? 1 : index + 1;
}

/// Implemented for the pages by each control. The copy exists from the first page's
/// RegisterSelectionChanged until the last ReleaseCopy.
class ITQCtlUtil {
public:
    virtual ~ITQCtlUtil() = default;
    /// The settings store the pages edit; none while no page holds it.
    virtual std::shared_ptr<CIviDCPowerPropImp> PropCopy() = 0;
    /// One more page; the first one makes the copy (a clone of the live store).
    virtual void RegisterSelectionChanged() = 0;
    /// A clone of the copy becomes the live store.
    virtual void RegisterApplyChanges() = 0;
    /// One page fewer (all of them when forced); the last one drops the copy.
    virtual void ReleaseCopy(bool force) = 0;
    virtual std::int32_t IncrementLastChangeIndex() = 0;
    virtual std::int32_t LastChangeIndex() = 0;
};

/// The page side: one per page, keeping the control and the change index last seen.
class CPPObjWrapper {
public:
    CPPObjWrapper() = default;
    CPPObjWrapper(const CPPObjWrapper&) = delete;
    CPPObjWrapper& operator=(const CPPObjWrapper&) = delete;
    /// Lets go of the copy.
    ~CPPObjWrapper();

    /// The page now edits control (its copy of the settings).
    void SelectionChanged(TQIviDCPower& control);
    /// Applies the copy; with alert, tells the other pages.
    void ApplyChanges(bool alert);
    void AlertChanges();
    std::shared_ptr<CIviDCPowerPropImp> Props();
    /// True once after another page changed the copy.
    bool CheckForChanges();

private:
    ITQCtlUtil* control_ = nullptr;
    std::int32_t seenIndex_ = 0;
};

}  // namespace tqivi
