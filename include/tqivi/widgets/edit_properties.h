// EditProperties: the design-time property sheet of a control, for hosts with a screen.
#pragma once

#include <QStringList>
#include <QWidget>

namespace tqivi {

class IPageDialogs;
class TQIviDCPower;

struct PropertySheetOptions {
    /// The file dialogs the pages ask for; none: the platform's.
    IPageDialogs* dialogs = nullptr;
    /// The IVI configuration utility the General page starts: program, then arguments. When
    /// empty, the TQIVI_CONFIG_UTILITY environment variable is read as a command line (quotes
    /// group words; no shell is involved).
    QStringList configurationUtility;
};

/// Shows the property sheet of control over parent and waits until it is closed; true when
/// it was closed with OK. The control changes only on OK or Apply.
bool EditProperties(TQIviDCPower& control, QWidget* parent = nullptr,
                    PropertySheetOptions options = {});

}  // namespace tqivi
