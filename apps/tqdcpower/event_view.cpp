/*
 * Gives the base view empty defaults for its optional calls, and writes each event as one flushed
 * line of JSON or text.
 */
#include "tqdcpower/event_view.h"

#include <ostream>

namespace tqivi::cli {

void EventView::ShowOutputs(const std::vector<OutputLevels>&) {}
void EventView::Refresh(std::chrono::milliseconds) {}
void EventView::Finish() {}

void JsonLinesView::Show(const Event& event) { out_ << JsonLine(event) << std::endl; }

void TextLinesView::Show(const Event& event) { out_ << TextLine(event) << std::endl; }

}  // namespace tqivi::cli
