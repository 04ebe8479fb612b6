#include "driver/scpi/scpi_link.h"

#include <utility>

#include "driver/scpi/scpi_reply.h"
#include "driver/scpi/scpi_syntax.h"

namespace tqivi::scpi {

namespace {

/// Lines read while looking for the marker's answer; more means the instrument talks without
/// end, and the link stays out of step.
constexpr int kMaxStaleLines = 64;
/// Unsolicited lines kept for the caller; the oldest are dropped beyond.
constexpr std::size_t kMaxNotices = 16;

}  // namespace

ScpiLink::ScpiLink(std::unique_ptr<ScpiTransport> transport, std::string_view unsolicited)
    : transport_(std::move(transport)), unsolicited_(unsolicited) {}

ScpiLink::Result ScpiLink::Note(Result result) {
    if (result != Result::Ok) inStep_ = false;
    return result;
}

ScpiLink::Result ScpiLink::ReadAnswer(std::string& reply, bool stopAtError) {
    while (true) {
        if (!held_.empty()) {
            reply = std::exchange(held_, {});
        } else if (const Result r = transport_->ReadLine(reply); r != Result::Ok) {
            return Note(r);
        }
        if (unsolicited_.empty()) return Result::Ok;
        const auto at = reply.find(unsolicited_);
        if (at == std::string::npos) return Result::Ok;
        if (at > 0) {  // a reply without its line end, the notice glued to it
            held_ = reply.substr(at);
            reply.resize(at);
            return Result::Ok;
        }
        if (stopAtError && ParseErrorNotice(reply)) {
            // The instrument refused the query and may or may not answer it later.
            refusal_ = std::move(reply);
            reply.clear();
            inStep_ = false;
            return Result::Ok;
        }
        if (notices_.size() == kMaxNotices) notices_.erase(notices_.begin());
        notices_.push_back(std::move(reply));
    }
}

ScpiLink::Result ScpiLink::Resynchronise() {
    if (const Result r = transport_->Send("*IDN?"); r != Result::Ok) return Note(r);
    std::string line;
    for (int read = 0; read < kMaxStaleLines; ++read) {
        if (const Result r = ReadAnswer(line, false); r != Result::Ok) return r;
        const auto trimmed = TrimBlanks(line);
        const bool marker =
            identity_.empty() ? ParseIdentity(trimmed).has_value() : trimmed == identity_;
        if (!marker) continue;
        if (identity_.empty()) identity_ = std::string(trimmed);
        inStep_ = true;
        return Result::Ok;
    }
    return Result::Timeout;
}

ScpiLink::Result ScpiLink::Prepare() {
    held_.clear();
    refusal_.clear();
    if (transport_->Failure() != Result::Ok) return transport_->Failure();
    if (!transport_->DropPending()) return transport_->Failure();
    if (inStep_) return Result::Ok;
    return Resynchronise();
}

ScpiLink::Result ScpiLink::Ask(std::span<const std::string> lines, std::string& reply,
                               bool stopAtError) {
    reply.clear();
    if (const Result r = Prepare(); r != Result::Ok) return r;
    if (const Result r = transport_->Send(lines); r != Result::Ok) return Note(r);
    return ReadAnswer(reply, stopAtError);
}

ScpiLink::Result ScpiLink::Ask(std::string_view line, std::string& reply) {
    const std::string lines[] = {std::string(line)};
    return Ask(lines, reply);
}

ScpiLink::Result ScpiLink::Send(std::span<const std::string> lines) {
    if (const Result r = Prepare(); r != Result::Ok) return r;
    return Note(transport_->Send(lines));
}

ScpiLink::Result ScpiLink::Send(std::string_view line) {
    const std::string lines[] = {std::string(line)};
    return Send(lines);
}

ScpiLink::Result ScpiLink::ReadReply(std::string& reply) { return ReadAnswer(reply, false); }

}  // namespace tqivi::scpi
