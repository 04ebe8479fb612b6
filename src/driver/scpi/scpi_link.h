// ScpiLink: exchanges with an instrument that stay in step. Lines the instrument sends unasked
// are set aside, nothing left from an earlier exchange is read as a reply, and after a reply
// that was late, missing or not what was asked, the link is brought back in step before the
// next exchange.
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

    /// Sends the lines together and returns the reply to the last one, a query. Before, drops
    /// whatever is pending and, after an earlier exchange went wrong, brings the link in step.
    /// With stopAtError, an in-band error line that comes instead of the reply ends the wait:
    /// reply is then empty and Refusal() holds the line.
    Result Ask(std::span<const std::string> lines, std::string& reply, bool stopAtError = true);
    Result Ask(std::string_view line, std::string& reply);
    /// Sends lines that expect no reply.
    Result Send(std::span<const std::string> lines);
    Result Send(std::string_view line);
    /// Reads one more reply line (the next answer of several queries sent together); in-band
    /// error lines are set aside like every unsolicited line.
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
    /// ("8200**ERROR ...") is split from it.
    Result ReadAnswer(std::string& reply, bool stopAtError);
    /// Drops what is pending; when out of step, asks *IDN? and reads until its answer.
    Result Prepare();
    Result Resynchronise();
    /// Timeouts and cancelled waits leave the link out of step.
    Result Note(Result result);

    std::unique_ptr<ScpiTransport> transport_;
    std::string unsolicited_;
    std::string identity_;
    std::string held_;  ///< an unsolicited line split from a reply, read next
    std::string refusal_;
    std::vector<std::string> notices_;
    bool inStep_ = true;
};

}  // namespace tqivi::scpi
