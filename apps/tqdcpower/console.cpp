#include "tqdcpower/console.h"

#include <ostream>

#include "tqdcpower/events.h"
#include "tqivi/error.h"

namespace tqivi::cli {

void ReportError(Console& console, const TQIviError& error) {
    console.err << "error "
                << OneLine(ErrorSummary(error.Number(), error.Source(), error.Description()))
                << std::endl;
}

}  // namespace tqivi::cli
