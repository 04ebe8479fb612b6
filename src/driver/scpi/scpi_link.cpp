/*
 * Keeps queries and their answers paired over a ScpiTransport. Before each Ask or Send, Prepare
 * takes a fresh deadline and, once the link is out of step, Resynchronise sends *IDN? and discards
 * lines until the identity comes back. ReadAnswer sets aside lines that start with the unsolicited
 * prefix into a bounded notices list. A line that arrived before the send, or one left over after
 * the last expected answer, is reported as Unasked. Any result other than Ok clears inStep_
 * through Note or Unasked, so the next call resynchronises first.
 */
#include "driver/scpi/scpi_link.h"

#include <algorithm>
#include <utility>

#include "driver/scpi/scpi_reply.h"
#include "driver/scpi/scpi_syntax.h"
#include "text/ascii.h"

namespace tqivi::scpi {

namespace {

/// Unsolicited lines kept for the caller; the oldest are dropped beyond.
constexpr std::size_t kMaxNotices = 16;

}  // namespace

ScpiLink::ScpiLink(std::unique_ptr<ScpiTransport> transport, std::string_view unsolicited)
    : transport_(std::move(transport)), unsolicited_(unsolicited) {}

// Any failure puts the link out of step, so the next Prepare resynchronises before trusting a
// reply.
ScpiLink::Result ScpiLink::Note(Result result) {
    if (result != Result::Ok) inStep_ = false;
    return result;
}

ScpiLink::Result ScpiLink::Unasked(std::string_view problem) {
    inStep_ = false;
    return transport_->Report(Result::Unasked, problem);
}

bool ScpiLink::IsUnsolicited(std::string_view line) const {
    return !unsolicited_.empty() && line.starts_with(unsolicited_);
}

void ScpiLink::SetAside(std::string line) {
    // Keeps at most kMaxNotices lines, dropping the oldest first.
    if (notices_.size() == kMaxNotices) notices_.erase(notices_.begin());
    notices_.push_back(std::move(line));
}

// Moves a notice glued onto the end of a reply into the notices. The empty line that may follow it
// is then owed and skipped once.
void ScpiLink::SplitGlued(std::string& reply) {
    if (unsolicited_.empty()) return;
    const auto at = reply.find(unsolicited_);
    if (at == std::string::npos || at == 0) return;
    SetAside(reply.substr(at));
    reply.resize(at);
    lineEndOwed_ = true;
}

ScpiLink::Result ScpiLink::ReadAnswer(std::string& reply, bool stopAtError) {
    while (true) {
        if (const Result r = transport_->ReadLine(reply, deadline_); r != Result::Ok)
            return Note(r);
        const bool early = transport_->LastLineEarly();
        // Only the first line after a split is checked; the flag is cleared whether or not that
        // line was empty.
        if (std::exchange(lineEndOwed_, false) && reply.empty()) continue;
        if (IsUnsolicited(reply)) {
            // An error notice that arrived after the send ends the wait; the query's answer may
            // still come later, so the link also falls out of step.
            if (stopAtError && !early && ParseErrorNotice(reply)) {
                // The instrument refused the query and may or may not answer it later.
                refusal_ = std::move(reply);
                reply.clear();
                inStep_ = false;
                return Result::Ok;
            }
            SetAside(std::move(reply));
            continue;
        }
        SplitGlued(reply);
        if (early)
            return Unasked("the line " + Printable(reply) +
                           " came before the query was sent, so no reply can be trusted");
        // answersDue_ counts the queries sent. Each call takes one answer: for {"VOLT 5", "VOLT?",
        // "CURR?"} two are due, and the second call, through ReadReply, runs the check.
        if (answersDue_ > 0) --answersDue_;
        if (answersDue_ == 0) return CheckNothingFollows(reply);
        return Result::Ok;
    }
}

ScpiLink::Result ScpiLink::CheckNothingFollows(std::string_view reply) {
    std::string line;
    while (transport_->TakeReceivedLine(line)) {
        if (std::exchange(lineEndOwed_, false) && line.empty()) continue;
        if (IsUnsolicited(line)) {
            SetAside(std::move(line));
            continue;
        }
        return Unasked("the reply " + Printable(reply) + " came with the line " + Printable(line) +
                       " that nothing asked for, so it cannot be trusted");
    }
    return Result::Ok;
}

ScpiLink::Result ScpiLink::Resynchronise() {
    // A piece of a line would glue itself to the marker's answer.
    transport_->DropReceived();
    if (const Result r = transport_->Send("*IDN?", deadline_); r != Result::Ok) return Note(r);
    lineEndOwed_ = false;
    std::string line;
    while (true) {
        if (const Result r = transport_->ReadLine(line, deadline_); r != Result::Ok) return Note(r);
        // What came before the marker was asked answers everything but the marker.
        if (transport_->LastLineEarly()) continue;
        if (IsUnsolicited(line)) {
            SetAside(std::move(line));
            continue;
        }
        SplitGlued(line);
        const auto trimmed = Trim(line);
        // The first resynchronisation takes any line that parses as an identity and keeps it;
        // later ones wait for that exact text.
        const bool marker =
            identity_.empty() ? ParseIdentity(trimmed).has_value() : trimmed == identity_;
        if (!marker) continue;
        if (identity_.empty()) identity_ = std::string(trimmed);
        inStep_ = true;
        return Result::Ok;
    }
}

ScpiLink::Result ScpiLink::Prepare() {
    refusal_.clear();
    answersDue_ = 0;
    deadline_ = transport_->NextDeadline();
    if (transport_->Failure() != Result::Ok) return transport_->Failure();
    if (inStep_) return Result::Ok;
    return Resynchronise();
}

ScpiLink::Result ScpiLink::Ask(std::span<const std::string> lines, std::string& reply,
                               bool stopAtError) {
    reply.clear();
    if (const Result r = Prepare(); r != Result::Ok) return r;
    // Counts the queries among the lines so ReadAnswer knows when the last answer has come.
    answersDue_ = static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [](const auto& l) { return IsQuery(l); }));
    if (const Result r = transport_->Send(lines, deadline_); r != Result::Ok) return Note(r);
    return ReadAnswer(reply, stopAtError);
}

ScpiLink::Result ScpiLink::Ask(std::string_view line, std::string& reply) {
    const std::string lines[] = {std::string(line)};
    return Ask(lines, reply);
}

ScpiLink::Result ScpiLink::Send(std::span<const std::string> lines) {
    if (const Result r = Prepare(); r != Result::Ok) return r;
    return Note(transport_->Send(lines, deadline_));
}

ScpiLink::Result ScpiLink::Send(std::string_view line) {
    const std::string lines[] = {std::string(line)};
    return Send(lines);
}

ScpiLink::Result ScpiLink::ReadReply(std::string& reply) { return ReadAnswer(reply, false); }

}  // namespace tqivi::scpi
