// ScpiLink: exchanges with an instrument that stay in step. Lines the instrument sends unasked
// are set aside when they are marked as such, a reply is taken only when it can be the answer
// to what was asked, and after a reply that was late, missing, in doubt or not what was asked,
// the link is brought back in step before the next exchange.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/scpi/scpi_transport.h"

namespace tqivi::scpi {

class ScpiLink {
public:
    using Result = ScpiTransport::Result;

    /// unsolicited: how lines the instrument sends unasked start ("**"); empty for none.
    ScpiLink(std::unique_ptr<ScpiTransport> transport, std::string_view unsolicited);

    /// Sends the lines together and returns the first answer: the reply to the first query
    /// among them (ReadReply reads the answers to the others). One deadline, the I/O timeout
    /// from the start, bounds the whole exchange: bringing the link back in step, the send and
    /// every line read until the last answer, whatever the instrument sends meanwhile.
    /// A line that came before the lines were sent, or one received with the last answer after
    /// it, puts the exchange in doubt: Unasked, and the link is out of step. With stopAtError,
    /// an in-band error line that comes instead of the reply ends the wait: reply is then empty
    /// and Refusal() holds the line.
    Result Ask(std::span<const std::string> lines, std::string& reply, bool stopAtError = true);
    Result Ask(std::string_view line, std::string& reply);
    /// Sends lines that expect no reply.
    Result Send(std::span<const std::string> lines);
    Result Send(std::string_view line);
    /// Reads the answer to the next query of the last Ask, under its deadline; in-band error
    /// lines are set aside like every unsolicited line.
    Result ReadReply(std::string& reply);
    /// The in-band error line that ended the last Ask, or empty.
    const std::string& Refusal() const { return refusal_; }

    /// The reply was not what the exchange expects: whatever comes now is no answer to the
    /// next exchange.
    void LoseStep() { inStep_ = false; }
    void SetUnsolicited(std::string_view unsolicited) { unsolicited_ = unsolicited; }
    /// The *IDN? answer the instrument gave, the marker that brings the link back in step.
    void SetIdentity(std::string identity) { identity_ = std::move(identity); }

    /// Unsolicited lines set aside since the last call ("**ERROR: -222,...").
    std::vector<std::string> TakeNotices() { return std::exchange(notices_, {}); }

    void Close() noexcept { transport_->Close(); }
    Result Failure() const { return transport_->Failure(); }
    const std::string& Problem() const { return transport_->Problem(); }

private:
    /// Reads the next line that is not unsolicited; a reply glued to an unsolicited line
    /// ("8200**ERROR ...") is split from it, and its own line end, which comes later, dropped.
    Result ReadAnswer(std::string& reply, bool stopAtError);
    /// After the last answer: what was received with it must be unsolicited.
    Result CheckNothingFollows(std::string_view reply);
    /// When out of step, asks *IDN? and reads until its answer.
    Result Prepare();
    Result Resynchronise();
    /// Timeouts and cancelled waits leave the link out of step.
    Result Note(Result result);
    /// A line nobody asked for that is not marked as unsolicited.
    Result Unasked(std::string_view problem);
    bool IsUnsolicited(std::string_view line) const;
    /// Splits a reply glued to an unsolicited line and sets that line aside.
    void SplitGlued(std::string& reply);
    void SetAside(std::string line);

    std::unique_ptr<ScpiTransport> transport_;
    std::string unsolicited_;
    std::string identity_;
    std::string refusal_;
    std::vector<std::string> notices_;
    ScpiTransport::Deadline deadline_{};
    /// Answers still to come to the queries of the last Ask.
    std::size_t answersDue_ = 0;
    /// A glued reply's line end is still to come.
    bool lineEndOwed_ = false;
    bool inStep_ = true;
};

}  // namespace tqivi::scpi
