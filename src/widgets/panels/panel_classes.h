// The panel classes a widget host offers the control, by the names the control asks for.
#pragma once

namespace tqivi {

class WidgetHost;

/// The placeholder of style 0 and the panels of our own styles.
void RegisterStandardPanels(WidgetHost& host);

}  // namespace tqivi
