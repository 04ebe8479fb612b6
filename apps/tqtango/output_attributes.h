// The attributes of an output device, declared once as tables: the settings (read and written),
// the measurements (polled, change events past an absolute threshold) and the output states
// (polled, change events on every change).
#pragma once

#include <tango.h>

#include <vector>

namespace tqtango {

/// How often Tango polls the measurements and output states unless a client changes it.
inline constexpr long kDefaultPollingMs = 1000;

/// Appends one Tango attribute per row of the tables; Tango owns them.
void AddOutputAttributes(std::vector<Tango::Attr*>& attributes);

}  // namespace tqtango
