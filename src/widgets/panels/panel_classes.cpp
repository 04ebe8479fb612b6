/*
 * Registers three panel factories with the widget host under dotted class names. Each factory
 * builds a new panel parented to the widget it is given, so the host's lookup by name decides
 * which panel appears.
 */
#include "widgets/panels/panel_classes.h"

#include "tqivi/widgets/widget_host.h"
#include "widgets/panels/interactive_panel.h"
#include "widgets/panels/status_panel.h"
#include "widgets/panels/ui_less.h"

namespace tqivi {

void RegisterStandardPanels(WidgetHost& host) {
    host.RegisterPanelClass("TQIviDCPowerLib.XUILess",
                            [](QWidget* parent) { return new XUILess(parent); });
    host.RegisterPanelClass("TQIviDCPowerLib.XUIDCPower1",
                            [](QWidget* parent) { return new XUIDCPower1(parent); });
    host.RegisterPanelClass("TQIviDCPowerLib.XUIDCPower2",
                            [](QWidget* parent) { return new XUIDCPower2(parent); });
}

}  // namespace tqivi
