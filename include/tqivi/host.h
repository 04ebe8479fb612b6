// IHostSite: the services a host container offers the control, and a host without a screen.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tqivi/export.h"
#include "tqivi/panel.h"

namespace tqivi {

class TQIVI_EXPORT IHostSite {
public:
    virtual ~IHostSite() = default;
    /// True at run time, false while the host's form is being designed.
    virtual bool UserMode() const = 0;
    /// The name under which the host knows the control.
    virtual std::string DisplayName() const = 0;
    /// A named property changed (empty: every property), so the host saves and shows it anew.
    virtual void PropertyChanged(std::string_view name) = 0;

    /// Adds a child control of a registered class under name; none when the class is unknown.
    virtual std::shared_ptr<IPanel> AddChild(std::string_view className, std::string_view name) = 0;
    /// Removes the child of that name; a missing one is ignored.
    virtual void RemoveChild(std::string_view name) = 0;

    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;
    /// Resizes the control's own area.
    virtual void Resize(std::int32_t width, std::int32_t height) = 0;
    /// Visibility of the control's own entry in the host's control list.
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    /// Moves the focus on to the next control (the control has nothing to focus).
    virtual void PassFocus() = 0;
};

/// The child a headless host adds: no drawing, but it keeps what the control gives it.
class TQIVI_EXPORT HeadlessPanel : public IPanel {
public:
    explicit HeadlessPanel(std::string className) : className_(std::move(className)) {}

    const std::string& ClassName() const { return className_; }
    bool Constructed() const { return constructed_; }
    bool Shown() const { return shown_; }
    /// How often the control said its settings were replaced.
    int NewPropSets() const { return newPropSets_; }

    void Construct(TQIviDCPower&) override { constructed_ = true; }
    void SetNewPropSet(TQIviDCPower&) override { ++newPropSets_; }
    bool Enabled() const override { return enabled_; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    std::int32_t UiState() const override { return uiState_; }
    void SetUiState(std::int32_t state) override { uiState_ = state; }
    void Show() override { shown_ = true; }
    void Size(std::int32_t width, std::int32_t height) override {
        width_ = width;
        height_ = height;
    }
    std::int32_t Width() const override { return width_; }
    std::int32_t Height() const override { return height_; }

private:
    std::string className_;
    int newPropSets_ = 0;
    bool constructed_ = false;
    bool shown_ = false;
    bool enabled_ = true;
    std::int32_t uiState_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

/// The host of programs without a form: run mode unless told otherwise, a fixed display name,
/// children kept as headless panels, and a record of what it was told.
class TQIVI_EXPORT HeadlessHost : public IHostSite {
public:
    explicit HeadlessHost(std::string displayName = "TQIviDCPower1", bool userMode = true)
        : displayName_(std::move(displayName)), userMode_(userMode) {}

    bool UserMode() const override { return userMode_; }
    std::string DisplayName() const override { return displayName_; }
    void PropertyChanged(std::string_view name) override { changed_.emplace_back(name); }
    std::shared_ptr<IPanel> AddChild(std::string_view className, std::string_view name) override {
        auto panel = std::make_shared<HeadlessPanel>(std::string(className));
        children_[std::string(name)] = panel;
        added_.emplace_back(className);
        return panel;
    }
    void RemoveChild(std::string_view name) override { children_.erase(std::string(name)); }
    std::int32_t Width() const override { return width_; }
    std::int32_t Height() const override { return height_; }
    void Resize(std::int32_t width, std::int32_t height) override {
        width_ = width;
        height_ = height;
    }
    bool Visible() const override { return visible_; }
    void SetVisible(bool visible) override { visible_ = visible; }
    void PassFocus() override { ++focusPassed_; }

    void SetUserMode(bool userMode) { userMode_ = userMode; }
    void SetDisplayName(std::string name) { displayName_ = std::move(name); }
    const std::vector<std::string>& ChangedProperties() const { return changed_; }
    /// The child of that name, as the headless panel it is; none when absent.
    std::shared_ptr<HeadlessPanel> Child(const std::string& name) const {
        const auto found = children_.find(name);
        return found == children_.end() ? nullptr : found->second;
    }
    /// Class names of every child added, in order.
    const std::vector<std::string>& AddedClasses() const { return added_; }
    int FocusPassed() const { return focusPassed_; }

private:
    std::string displayName_;
    bool userMode_;
    std::vector<std::string> changed_;
    std::map<std::string, std::shared_ptr<HeadlessPanel>> children_;
    std::vector<std::string> added_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool visible_ = true;
    int focusPassed_ = 0;
};

}  // namespace tqivi
