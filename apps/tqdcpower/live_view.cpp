/*
 * Keeps a table of the outputs, built from ShowOutputs and updated by events, and redraws it in
 * place with ANSI codes on each Refresh. Show only changes state: the rows, the status line, the
 * error counts and the problem list. Draw moves the cursor up over the lines it drew last time and
 * rewrites them, each cut to the terminal width. Finish draws once more, shows the cursor and
 * prints the collected errors and warnings; the destructor shows the cursor if Finish never ran.
 */
#include "tqdcpower/live_view.h"

#include <algorithm>
#include <ostream>

#include "shared/plain_text.h"
#include "tqivi/enums.h"

namespace tqivi::cli {

namespace {

constexpr const char* kHideCursor = "\x1b[?25l";
constexpr const char* kShowCursor = "\x1b[?25h";
// A carriage return, then erase the whole line, so a shorter new line leaves no old text behind.
constexpr const char* kClearLine = "\r\x1b[2K";

/// A reading right-aligned in ten columns; a longer one ("-9.900e+37") widens its column and
/// never runs into the one before: a blank always separates them.
std::string Column(const std::optional<double>& value) {
    return " " + PadLeft(value ? FormatNumber(*value, 3) : std::string("-"), 9);
}

std::string Seconds(std::chrono::milliseconds time) {
    return FormatNumber(static_cast<double>(time.count()) / 1000.0, 3) + " s";
}

/// At most width columns (DisplayWidth), never ending inside a UTF-8 sequence.
std::string Cut(std::string line, std::size_t width) {
    // Walks one UTF-8 sequence at a time; a length of 0 is taken as one byte, so the loop always
    // advances.
    std::size_t end = 0;
    std::size_t columns = 0;
    while (end < line.size()) {
        const std::size_t length = std::max<std::size_t>(Utf8SequenceLength(line, end), 1);
        const std::size_t more = DisplayWidth(std::string_view(line).substr(end, length));
        // Stops before a sequence that would pass the width, so a wide character is dropped whole
        // rather than split.
        if (columns + more > width) break;
        columns += more;
        end += length;
    }
    line.resize(end);
    return line;
}

}  // namespace

LiveView::LiveView(std::ostream& out, std::string title, int columns)
    : out_(out),
      title_(std::move(title)),
      width_(columns > 1 ? static_cast<std::size_t>(columns - 1) : 79) {}

LiveView::~LiveView() {
    // Only when something was drawn and Finish has not already shown the cursor.
    if (drawnLines_ > 0 && !finished_) out_ << kShowCursor << std::flush;
}

LiveView::Row* LiveView::RowOf(const Event& event) {
    // Channels count from 1; an event for a channel outside the rows set by ShowOutputs is
    // ignored.
    if (event.channel < 1 || static_cast<std::size_t>(event.channel) > rows_.size()) return nullptr;
    return &rows_[static_cast<std::size_t>(event.channel - 1)];
}

void LiveView::Show(const Event& event) {
    switch (event.kind) {
        case EventKind::MeasureComplete:
            if (Row* row = RowOf(event)) {
                if (event.type == tqividcpowerMeasureVoltage) row->voltage = event.value;
                if (event.type == tqividcpowerMeasureCurrent) row->current = event.value;
            }
            break;
        case EventKind::OutputStateChanged:
            // Only the five state types that StateName knows are recorded; others are dropped.
            if (Row* row = RowOf(event); row && event.type >= 0 && event.type < 5)
                row->states[static_cast<std::size_t>(event.type)] = event.on;
            break;
        case EventKind::IviError:
        case EventKind::IviWarning:
            // Increments whichever counter matches the kind.
            ++(event.kind == EventKind::IviError ? errors_ : warnings_);
            lastProblem_ = OneLine(std::string(EventName(event.kind)) + " " +
                                   ErrorSummary(event.code, event.source, event.description));
            // Keeps the full text line for the list that Finish prints.
            problems_.push_back(TextLine(event));
            break;
        default:
            // Any other kind replaces the status line with its name and time, for example
            // "Triggered at " followed by the seconds.
            status_ = std::string(EventName(event.kind)) + " at " + Seconds(event.time);
            break;
    }
}

void LiveView::ShowOutputs(const std::vector<OutputLevels>& outputs) {
    // resize keeps the existing rows' readings and states, and only the levels are overwritten
    // from outputs.
    rows_.resize(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) rows_[i].levels = outputs[i];
}

std::vector<std::string> LiveView::Picture() const {
    std::vector<std::string> lines;
    lines.push_back(OneLine(title_) + "   t = " + Seconds(now_));
    lines.emplace_back("  output           set V   limit A    meas V    meas A  state");
    for (const Row& row : rows_) {
        const std::string name = PadRight(OneLine(row.levels.name), 12);
        std::string states;
        bool known = false;
        // A state never reported adds nothing, and one reported as on adds its name. If states
        // were reported but none is on, the cell says "none"; if no state was reported at all, it
        // says "-".
        for (std::size_t i = 0; i < row.states.size(); ++i) {
            if (!row.states[i]) continue;
            known = true;
            if (*row.states[i])
                states += std::string(states.empty() ? "" : " ") +
                          std::string(StateName(static_cast<std::int32_t>(i)));
        }
        if (states.empty()) states = known ? "none" : "-";
        lines.push_back("  " + name + Column(row.levels.voltage) + Column(row.levels.current) +
                        Column(row.voltage) + Column(row.current) + "  " + states);
    }
    lines.push_back("  " + status_);
    if (errors_ == 0 && warnings_ == 0) {
        lines.emplace_back("  no IviError, no IviWarning");
    } else {
        lines.push_back("  " + std::to_string(errors_) + " IviError, " + std::to_string(warnings_) +
                        " IviWarning; last: " + lastProblem_);
    }
    return lines;
}

void LiveView::Draw() {
    const std::vector<std::string> lines = Picture();
    // The first draw hides the cursor; later draws move up (ESC[nA) over the lines drawn last
    // time.
    if (drawnLines_ == 0)
        out_ << kHideCursor;
    else
        out_ << "\x1b[" << drawnLines_ << "A";
    for (const std::string& line : lines) out_ << kClearLine << Cut(line, width_) << '\n';
    // A picture that shrank leaves old lines below; they are cleared once.
    for (std::size_t i = lines.size(); i < drawnLines_; ++i) out_ << kClearLine << '\n';
    // Counts the cleared lines as well, since the cursor now sits below them; the next draw moves
    // up this many lines.
    drawnLines_ = std::max(drawnLines_, lines.size());
    out_ << std::flush;
}

void LiveView::Refresh(std::chrono::milliseconds now) {
    now_ = now;
    Draw();
}

void LiveView::Finish() {
    // Finish may be called more than once; only the first call draws and prints the list.
    if (finished_) return;
    Draw();
    finished_ = true;
    // The cursor is shown before the problem list, so the list prints as plain text below the last
    // picture.
    out_ << kShowCursor;
    if (!problems_.empty()) {
        out_ << "IviError and IviWarning events of the run:\n";
        for (const std::string& line : problems_) out_ << line << '\n';
    }
    out_ << std::flush;
}

}  // namespace tqivi::cli
