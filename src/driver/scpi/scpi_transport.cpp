/*
 * Exchanges lines with an instrument over any ScpiIo. Send and Query gather the lines into
 * output_, and Transmit hands them to the ScpiIo in one call. ReadLine fills input_ until it holds
 * a line feed, then CutLine takes that line out. Before each send, the bytes already pending are
 * taken in and counted in earlyBytes_, so a later line can be flagged as having begun before that
 * send. Fail closes the connection and keeps its failure, which Transmit and ReadLine return at
 * once until Open clears it; Report only records the problem.
 */
#include "driver/scpi/scpi_transport.h"

#include <algorithm>
#include <utility>

#include "driver/scpi/scpi_socket.h"

namespace tqivi::scpi {

ScpiTransport::~ScpiTransport() { Close(); }

void ScpiTransport::Close() noexcept {
    io_.reset();
    input_.clear();
    earlyBytes_ = 0;
}

ScpiTransport::Result ScpiTransport::Fail(Result result, std::string problem) {
    Close();
    failure_ = result;
    problem_ = peer_ + ": " + std::move(problem);
    return result;
}

ScpiTransport::Result ScpiTransport::Report(Result result, std::string_view problem) {
    problem_ = peer_ + ": " + std::string(problem);
    return result;
}

ScpiTransport::Result ScpiTransport::Failed(Result result, std::string& problem,
                                            std::string_view what) {
    const std::string within = " within " + std::to_string(timeout_.count()) + " ms";
    if (what.empty()) {  // a send cut short cannot be taken back
        if (result == Result::Timeout) problem = "could not send" + within;
        if (result == Result::Cancelled) problem = "the wait was cancelled";
        return Fail(result, std::move(problem));
    }
    // While receiving, a timeout or a cancel keeps the connection, because the reply may still
    // arrive and be read later.
    if (result == Result::Cancelled) return Report(result, "the wait was cancelled");
    if (result == Result::Timeout) return Report(result, std::string(what) + within);
    return Fail(result, std::move(problem));
}

ScpiTransport::Result ScpiTransport::Connect(const std::string& host, std::uint16_t port,
                                             std::chrono::milliseconds timeout) {
    Close();
    return Open(ConnectSocket(host, port, timeout), timeout);
}

ScpiTransport::Result ScpiTransport::Open(ScpiOpening opening, std::chrono::milliseconds timeout) {
    Close();
    timeout_ = timeout;
    failure_ = Result::Ok;
    problem_.clear();
    peer_ = std::move(opening.peer);
    // A missing connection never passes as success: a null io with an Ok result becomes
    // ConnectFailed.
    if (opening.io == nullptr)
        return Fail(opening.result == Result::Ok ? Result::ConnectFailed : opening.result,
                    std::move(opening.problem));
    io_ = std::move(opening.io);
    return Result::Ok;
}

ScpiTransport::Result ScpiTransport::Send(std::string_view line, Deadline deadline) {
    output_.assign(line).push_back('\n');
    return Transmit(deadline);
}

ScpiTransport::Result ScpiTransport::Send(std::span<const std::string> lines, Deadline deadline) {
    output_.clear();
    for (const auto& line : lines) output_.append(line).push_back('\n');
    return Transmit(deadline);
}

ScpiTransport::Result ScpiTransport::Transmit(Deadline deadline) {
    if (failure_ != Result::Ok) return failure_;
    if (io_ == nullptr) return Fail(Result::Closed, "not connected");
    std::string problem;
    if (const Result r = io_->TakeInPending(input_, problem); r != Result::Ok)
        return Fail(r, std::move(problem));
    // Whatever has come so far answers nothing sent from now on.
    earlyBytes_ = input_.size();
    if (const Result r = io_->Send(output_, deadline, problem); r != Result::Ok)
        return Failed(r, problem, {});
    return Result::Ok;
}

bool ScpiTransport::CutLine(std::string& line) {
    const auto end = input_.find('\n');
    if (end == std::string::npos) return false;
    // A "\r" just before the "\n" is dropped too, so "5\r\n" gives "5".
    const std::size_t length = end > 0 && input_[end - 1] == '\r' ? end - 1 : end;
    line.assign(input_, 0, length);
    input_.erase(0, end + 1);
    // A line is early when it starts inside the early prefix: input "OK\nA" with 4 early bytes
    // gives "OK" as early and leaves 1 early byte, so the line that "A" begins is early as well.
    lastLineEarly_ = earlyBytes_ > 0;
    earlyBytes_ -= std::min(earlyBytes_, end + 1);
    return true;
}

bool ScpiTransport::TakeReceivedLine(std::string& line) {
    line.clear();
    // A line feed beyond the length limit is left for ReadLine, which reports the reply as too
    // long.
    if (input_.find('\n') > kMaxReplyLength + 1) return false;
    return CutLine(line);
}

ScpiTransport::Result ScpiTransport::ReadLine(std::string& line, Deadline deadline) {
    line.clear();
    if (failure_ != Result::Ok) return failure_;
    if (io_ == nullptr) return Fail(Result::Closed, "not connected");

    while (input_.find('\n') > kMaxReplyLength + 1) {  // +1: room for a "\r" before the "\n"
        // input_ already holds more than the longest line allows with no line feed within it, so
        // no further receive can complete the line.
        if (input_.size() > kMaxReplyLength + 1) {
            return Fail(Result::TooLong, "a reply of more than " + std::to_string(kMaxReplyLength) +
                                             " characters without an end of line");
        }
        ScpiChunk chunk;
        std::string problem;
        if (const Result r = io_->Receive(input_, deadline, chunk, problem); r != Result::Ok)
            return Failed(r, problem, input_.empty() ? "no reply" : "no end of the reply");
        // An early chunk extends the early prefix only when every byte before it is early too.
        if (chunk.early && earlyBytes_ + chunk.bytes == input_.size()) earlyBytes_ += chunk.bytes;
        // The end of a message ends the line, so a reply sent without a line feed is still
        // returned as a line.
        if (chunk.end && (input_.empty() || input_.back() != '\n')) input_.push_back('\n');
    }
    CutLine(line);
    return Result::Ok;
}

ScpiTransport::Result ScpiTransport::Query(std::string_view line, std::string& reply) {
    const Deadline deadline = NextDeadline();
    if (const Result sent = Send(line, deadline); sent != Result::Ok) {
        reply.clear();
        return sent;
    }
    return ReadLine(reply, deadline);
}

ScpiTransport::Result ScpiTransport::Query(std::span<const std::string> lines, std::string& reply) {
    const Deadline deadline = NextDeadline();
    if (const Result sent = Send(lines, deadline); sent != Result::Ok) {
        reply.clear();
        return sent;
    }
    return ReadLine(reply, deadline);
}

}  // namespace tqivi::scpi
