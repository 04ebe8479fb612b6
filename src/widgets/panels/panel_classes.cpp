#include "widgets/panels/panel_classes.h"

#include "widgets/panels/status_panel.h"
#include "widgets/panels/ui_less.h"
#include "widgets/widget_host.h"

namespace tqivi {

void RegisterStandardPanels(WidgetHost& host) {
    host.RegisterPanelClass("TQIviDCPowerLib.XUILess",
                            [](QWidget* parent) { return new XUILess(parent); });
    host.RegisterPanelClass("TQIviDCPowerLib.XUIDCPower2",
                            [](QWidget* parent) { return new XUIDCPower2(parent); });
}

}  // namespace tqivi
