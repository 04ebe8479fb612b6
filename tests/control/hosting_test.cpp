/*
 * Tests how the DC power control places its UI panel in a headless host and how property pages
 * share an editable copy of its settings. The fixture builds a HeadlessHost and a TQIviDCPower
 * over it, loads default properties and can switch the style. Each test then drives the control
 * through style changes, ambient user-mode changes, property bag loads and saves, resizing, focus
 * and page apply cycles. It checks which panel class the host was asked to add, the panel's design
 * bit and the host's visibility. Page tests attach CPPObjWrapper pages through SelectionChanged;
 * the pages share one property copy held by the control's page helper.
 */
#include <gtest/gtest.h>

#include "control/control_access.h"
#include "control/property_pages.h"
#include "control/settings_store.h"
#include "driver/error_reporter.h"
#include "tqivi/dc_power.h"
#include "tqivi/property_bag.h"
#include "tqivi/timer.h"

namespace tqivi {
namespace {

class Hosting : public testing::Test {
protected:
    // Replaces any earlier host and control, so a test can call this more than once and start from
    // fresh state each time. InitProperties already builds the style 1 panel, so only another
    // style needs the second SetUIStyle call, which rebuilds; this is why AddedClasses starts with
    // a style 1 entry.
    void Create(bool runMode, std::int32_t style = 1) {
        host = std::make_shared<HeadlessHost>("Bench", runMode);
        // Only the host service is given; the other two services are null, so no class driver
        // backs these tests.
        control = std::make_unique<TQIviDCPower>(TQIviDCPower::Services{host, nullptr, nullptr});
        control->InitProperties();
        if (style != 1) control->SetUIStyle(style);
    }
    // Yields the panel the host holds under the child name "UI", or null once it was never added
    // or has been removed.
    std::shared_ptr<HeadlessPanel> Ui() const { return host->Child("UI"); }

    std::shared_ptr<HeadlessHost> host;
    std::unique_ptr<TQIviDCPower> control;
};

TEST_F(Hosting, PanelClassAndDesignBitByStyleAndMode) {
    struct Case {
        bool runMode;
        std::int32_t style;
        std::string panelClass;  // "" for none
        bool designBit;
        bool visible;
    };
    // The design bit is set exactly when not in run mode. Style 0 at design time still gets the
    // "XUILess" placeholder panel, but at run time it gets no panel and the host is hidden.
    const std::vector<Case> cases{
        {false, 1, "TQIviDCPowerLib.XUIDCPower1", true, true},
        {false, 2, "TQIviDCPowerLib.XUIDCPower2", true, true},
        {false, 0, "TQIviDCPowerLib.XUILess", true, true},
        {true, 1, "TQIviDCPowerLib.XUIDCPower1", false, true},
        {true, 2, "TQIviDCPowerLib.XUIDCPower2", false, true},
        {true, 0, "", false, false},
    };
    for (const auto& c : cases) {
        // Labels each failure with the mode and style of the case.
        SCOPED_TRACE(std::to_string(c.runMode) + " style " + std::to_string(c.style));
        Create(c.runMode, c.style);
        const auto ui = Ui();
        if (c.panelClass.empty()) {
            EXPECT_EQ(ui, nullptr);
            EXPECT_EQ(control->Panel(), nullptr);
        } else {
            // ASSERT returns from the whole test body, so the cases after a missing panel are not
            // checked.
            ASSERT_NE(ui, nullptr);
            EXPECT_EQ(ui->ClassName(), c.panelClass);
            EXPECT_TRUE(ui->Constructed());
            EXPECT_TRUE(ui->Shown());
            EXPECT_EQ((ui->UiState() & IPanel::kDesignModeBit) != 0, c.designBit);
        }
        EXPECT_EQ(host->Visible(), c.visible);
    }
}

// The host's new user mode only reaches the control through AmbientChanged, so both calls are
// needed.
TEST_F(Hosting, EnteringRunModeWithStyleZeroRemovesThePlaceholder) {
    Create(false, 0);
    ASSERT_NE(Ui(), nullptr);
    host->SetUserMode(true);
    control->AmbientChanged("UserMode");
    EXPECT_EQ(Ui(), nullptr);
    EXPECT_FALSE(host->Visible());
}

TEST_F(Hosting, APanelBuiltAfterStyleZeroMakesTheControlVisibleAgain) {
    Create(true, 0);
    EXPECT_FALSE(host->Visible());
    // A real panel after style 0 makes the host visible again; style 0 then hides it once more.
    control->SetUIStyle(2);
    ASSERT_NE(Ui(), nullptr);
    EXPECT_TRUE(host->Visible());
    control->SetUIStyle(0);
    EXPECT_FALSE(host->Visible());
    host->SetVisible(false);  // the host's own choice while hidden is not the one restored
    // Visibility comes back as it stood before style 0 first hid the control, which was true here.
    control->SetUIStyle(1);
    EXPECT_TRUE(host->Visible());
}

TEST_F(Hosting, AStyleBackAfterStyleZeroAtRunTimeBuildsItsPanelAgain) {
    // The panel is removed and the same style is then asked for again; it must be rebuilt, not
    // taken as unchanged.
    Create(true, 2);
    control->SetUIStyle(0);
    EXPECT_EQ(Ui(), nullptr);
    control->SetUIStyle(2);
    ASSERT_NE(Ui(), nullptr);
    EXPECT_EQ(Ui()->ClassName(), "TQIviDCPowerLib.XUIDCPower2");
    EXPECT_EQ(host->AddedClasses().size(), 3u);  // style 1 from loading, then 2 twice
}

TEST_F(Hosting, EnteringRunModeClearsTheDesignBitWithoutRebuilding) {
    Create(false, 1);
    const auto before = Ui();
    host->SetUserMode(true);
    control->AmbientChanged("UserMode");
    // The same panel object is kept, and only its design bit is cleared.
    EXPECT_EQ(Ui(), before);
    EXPECT_EQ(Ui()->UiState() & IPanel::kDesignModeBit, 0);
    // The only added class is the style 1 panel from loading.
    EXPECT_EQ(host->AddedClasses().size(), 1u);
}

TEST_F(Hosting, LoadingOnlyALogicalNameGivesDefaultsAndTheStylePanel) {
    // Keys missing from the bag fall back to defaults: style 1 and Extensions 4.
    Create(true);
    CPropertyBag bag;
    bag.WriteProperty("LogicalName", std::string("Bench3"));
    control->ReadProperties(bag);
    EXPECT_EQ(control->LogicalName(), "Bench3");
    EXPECT_EQ(control->UIStyle(), 1);
    EXPECT_EQ(control->Extensions(), 4);
    EXPECT_EQ(Ui()->ClassName(), "TQIviDCPowerLib.XUIDCPower1");
    // The store's object path is expected to be the host name "Bench" followed by a dot.
    EXPECT_EQ(ControlAccess::Store(*control).ObjectPath(), "Bench.");
}

TEST_F(Hosting, TheHostsBagKeepsTheConfigurations) {
    Create(true);
    // Items are 1-based. The "Low" configuration captures channel 1 at 3.0 V, and "High" captures
    // it after it was set to 9.0 V.
    control->Channels()->Add()->SetVoltageLevel(3.0);
    control->Configurations()->Add("Low");
    control->Channels()->Item(1)->SetVoltageLevel(9.0);
    control->Configurations()->Add("High");
    CPropertyBag bag;
    control->WriteProperties(bag);
    // Configurations are saved as a count plus per-item keys with a 1-based index, for example
    // Config_Item2_Name.
    EXPECT_EQ(bag.ReadInt32("Config_Count", 0), 2);
    EXPECT_EQ(bag.ReadString("Config_Item2_Name", ""), "High");

    // A fresh control loads the bag. Loading "Low" restores the 3.0 V captured at save time, not
    // the 9.0 V set last.
    Create(true);
    control->ReadProperties(bag);
    ASSERT_EQ(control->Configurations()->Count(), 2);
    control->Configurations()->Item(std::string("Low"))->Load();
    EXPECT_EQ(control->Channels()->Item(1)->VoltageLevel(), 3.0);
}

TEST_F(Hosting, UIStyleRebuildsFirstThenTheStoreRefuses) {
    Create(true, 2);
    // With exceptions off, the refused value is reported rather than thrown, so the test goes on.
    control->SetExceptionOnError(false);
    control->SetUIStyle(-1);
    // The old panel is torn down before the store rejects -1, which leaves no panel while UIStyle
    // stays 2.
    EXPECT_EQ(control->Panel(), nullptr);  // a negative style builds none
    EXPECT_EQ(control->UIStyle(), 2);
    // Reloading the defaults rebuilds the style 1 panel.
    control->InitProperties();
    EXPECT_EQ(Ui()->ClassName(), "TQIviDCPowerLib.XUIDCPower1");
}

TEST_F(Hosting, ARefusedStyleDoesNotLeaveTheControlWithoutAPanel) {
    Create(true, 1);
    control->SetExceptionOnError(false);
    control->SetUIStyle(-1);
    EXPECT_EQ(control->Panel(), nullptr);
    // The next refresh builds the panel of the stored style again.
    control->AmbientChanged("UserMode");
    ASSERT_NE(Ui(), nullptr);
    EXPECT_EQ(Ui()->ClassName(), "TQIviDCPowerLib.XUIDCPower1");
    EXPECT_TRUE(host->Visible());
    // So does asking for that style again.
    control->SetUIStyle(-1);
    control->SetUIStyle(1);
    ASSERT_NE(Ui(), nullptr);
    EXPECT_EQ(control->Panel(), Ui().get());
    EXPECT_TRUE(host->Visible());
}

TEST_F(Hosting, APanelAfterStyleZeroGivesBackTheHostsVisibility) {
    // Both host visibility states before style 0 must be given back once a panel exists again.
    for (const bool visibleBefore : {true, false}) {
        SCOPED_TRACE(visibleBefore);
        Create(true, 1);
        host->SetVisible(visibleBefore);
        control->SetUIStyle(0);
        EXPECT_EQ(Ui(), nullptr);
        EXPECT_FALSE(host->Visible());
        control->SetUIStyle(2);
        ASSERT_NE(Ui(), nullptr);
        EXPECT_EQ(Ui()->ClassName(), "TQIviDCPowerLib.XUIDCPower2");
        EXPECT_EQ(host->Visible(), visibleBefore);
    }
}

TEST_F(Hosting, EnabledReachesThePanel) {
    Create(true);
    control->SetEnabled(false);
    EXPECT_FALSE(Ui()->Enabled());
}

// FixedPanel ignores the requested size and always sizes itself to 435 by 435. FixedHost hands out
// such a panel for every AddChild, so after the host is resized to 1000 by 800 and Resized runs,
// the host takes the panel's size.
TEST_F(Hosting, TheControlFollowsThePanelsSize) {
    struct FixedPanel : HeadlessPanel {
        FixedPanel() : HeadlessPanel("Fixed") {}
        void Size(std::int32_t, std::int32_t) override { HeadlessPanel::Size(435, 435); }
    };
    struct FixedHost : HeadlessHost {
        using HeadlessHost::HeadlessHost;
        std::shared_ptr<IPanel> AddChild(std::string_view, std::string_view) override {
            return std::make_shared<FixedPanel>();
        }
    };
    host = std::make_shared<FixedHost>("Bench", true);
    control = std::make_unique<TQIviDCPower>(TQIviDCPower::Services{host, nullptr, nullptr});
    control->InitProperties();
    host->Resize(1000, 800);
    control->Resized();
    EXPECT_EQ(host->Width(), 435);
    EXPECT_EQ(host->Height(), 435);
}

TEST_F(Hosting, FocusPassesOnOnlyWithoutAPanelAtRunTime) {
    Create(true, 0);
    control->GotFocus();
    EXPECT_EQ(host->FocusPassed(), 1);
    // Create makes a new host, so the count of passed focus starts again at 0.
    Create(true, 1);
    control->GotFocus();
    EXPECT_EQ(host->FocusPassed(), 0);
}

// ---- property pages -------------------------------------------------------------------------

TEST_F(Hosting, TwoPagesSeeEachOthersChangesOnce) {
    // Design mode, where pages are used.
    Create(false);
    CPPObjWrapper a, b;
    a.SelectionChanged(*control);
    b.SelectionChanged(*control);
    ASSERT_NE(a.Props(), nullptr);
    // Both pages selecting the same control receive one shared copy from the control's page
    // helper.
    EXPECT_EQ(a.Props(), b.Props());  // one copy for both pages
    EXPECT_NE(a.Props(), std::shared_ptr<CIviDCPowerPropImp>());

    a.Props()->SetLogicalName("Edited");
    a.ApplyChanges(true);
    EXPECT_EQ(control->LogicalName(), "Edited");
    // The other page reports the change exactly once. The page that applied it, whose own edit it
    // is, reports none.
    EXPECT_TRUE(b.CheckForChanges());
    EXPECT_FALSE(b.CheckForChanges());
    EXPECT_FALSE(a.CheckForChanges());
}

TEST_F(Hosting, TheCopyLivesWhileAPageHoldsIt) {
    Create(false);
    {
        CPPObjWrapper a;
        a.SelectionChanged(*control);
        {
            CPPObjWrapper b;
            b.SelectionChanged(*control);
        }
        // b is gone but a still holds the copy, so the control keeps it.
        EXPECT_NE(ControlAccess::Pages(*control).PropCopy(), nullptr);
    }
    // Once no page holds the copy, the control no longer holds it either.
    EXPECT_EQ(ControlAccess::Pages(*control).PropCopy(), nullptr);
}

TEST_F(Hosting, ChangeIndexWraps) {
    Create(false);
    ITQCtlUtil& pages = ControlAccess::Pages(*control);
    for (int i = 0; i < 3; ++i) pages.IncrementLastChangeIndex();
    // The change index starts at 0 and counts up by one per increment.
    EXPECT_EQ(pages.LastChangeIndex(), 3);
    // At the largest 32-bit value, the next index wraps to 1, not to 0 or a negative number.
    EXPECT_EQ(NextChangeIndex(2147483647), 1);
    EXPECT_EQ(NextChangeIndex(7), 8);
}

TEST_F(Hosting, ApplyingAChangedStyleRebuildsThePanelOnce) {
    Create(false, 1);
    CPPObjWrapper page;
    page.SelectionChanged(*control);
    // A style change made on the copy only takes effect when the page applies it.
    page.Props()->SetUIStyle(2);
    const auto before = host->AddedClasses().size();
    const auto changes = host->ChangedProperties().size();
    page.ApplyChanges(false);
    EXPECT_EQ(host->AddedClasses().size(), before + 1);
    EXPECT_EQ(host->AddedClasses().back(), "TQIviDCPowerLib.XUIDCPower2");
    EXPECT_EQ(host->ChangedProperties().size(), changes + 1);
    // A rebuild adds exactly one panel of the new class and one host property notification with an
    // empty name. A newly built panel has had no store handed to it.
    EXPECT_EQ(host->ChangedProperties().back(), "");
    EXPECT_TRUE(Ui()->Constructed());
    EXPECT_EQ(Ui()->NewPropSets(), 0);

    // Applying again with nothing changed still notifies the host, but builds no new panel.
    page.ApplyChanges(false);  // nothing changed: no rebuild, still a notification
    EXPECT_EQ(host->AddedClasses().size(), before + 1);
    EXPECT_EQ(host->ChangedProperties().size(), changes + 2);
    // The panel kept is told to take the new live store.
    EXPECT_EQ(Ui()->NewPropSets(), 1);
}

TEST_F(Hosting, AppliedStoreKeepsTheEventsFlowing) {
    Create(true);
    CPPObjWrapper page;
    page.SelectionChanged(*control);
    // A channel added on the copy becomes live on the control when the page applies it.
    page.Props()->Channels()->Add();
    page.ApplyChanges(false);
    ASSERT_EQ(control->Channels()->Count(), 1);
    int measured = 0;
    const ScopedConnection c =
        control->MeasureComplete.Connect([&](std::int32_t, std::int32_t, double) { ++measured; });
    control->Configure();
    control->Channels()->Item(1)->Measure(tqividcpowerMeasureVoltage);
    EXPECT_EQ(measured, 1);
    control->CloseSession();
}

TEST_F(Hosting, TheCopyReportsToItsOwnReporterUntilApplied) {
    Create(false);
    CPPObjWrapper page;
    page.SelectionChanged(*control);
    // The copy has a reporter of its own, apart from the control's reporter.
    const auto copy = page.Props();
    ASSERT_NE(copy->Reporter(), nullptr);
    EXPECT_NE(copy->Reporter().get(), &ControlAccess::Reporter(*control));
    // Defaults or a loaded configuration set the flag on the copy; the control keeps its own.
    copy->SetExceptionOnError(false);
    EXPECT_TRUE(ControlAccess::Reporter(*control).ExceptionOnError());
    EXPECT_TRUE(control->ExceptionOnError());

    // Applying moves the flag over to the control's reporter, and the live store then reports
    // through the control's reporter.
    page.ApplyChanges(false);
    EXPECT_FALSE(ControlAccess::Reporter(*control).ExceptionOnError());
    EXPECT_EQ(ControlAccess::Store(*control).Reporter().get(), &ControlAccess::Reporter(*control));
    EXPECT_EQ(copy->Reporter()->ExceptionOnError(), false);
}

TEST_F(Hosting, DestroyingIsRaisedWhileTheControlIsWhole) {
    Create(false);
    auto page = std::make_unique<CPPObjWrapper>();
    page->SelectionChanged(*control);
    bool copyThere = false;
    // The raw pointer stays usable inside the handler, because Destroying is raised before the
    // control is torn down.
    TQIviDCPower* going = control.get();
    const ScopedConnection c = going->Destroying.Connect([&] {
        // The page helper, and the copy it holds, still exist while Destroying runs.
        copyThere = ControlAccess::Pages(*going).PropCopy() != nullptr;
        page.reset();  // a page letting go in time gives the copy back to a whole control
    });
    control.reset();
    EXPECT_TRUE(copyThere);
    EXPECT_EQ(page, nullptr);
}

}  // namespace
}  // namespace tqivi
