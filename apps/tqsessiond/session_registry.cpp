/*
 * Keeps one driver session per session key and counts how many references each bus peer holds on
 * it. Acquire finds or creates the entry and counts the peer, and Release and PeerGone drop those
 * counts, closing the driver handle when the last user leaves. Initialize parses the option text
 * and opens the handle, or reuses one that is open with a live link. Every lookup by id goes
 * through Session, which throws RegistryError for an unknown id. Close zeroes the handle, so a
 * second Close, including the one in the destructor, does nothing.
 */
#include "session_registry.h"

#include <algorithm>
#include <utility>

namespace tqsessiond {

namespace {

/// What a client's option text asks of the driver: "Reset=r,IDQuery=q", then "," and the
/// driver's own option string when there is one.
struct OpenRequest {
    bool reset = false;
    bool idQuery = false;
    std::string options;
};

// Throws for any text that breaks the fixed prefix and never returns, so callers need no value
// after calling it.
[[noreturn]] void Malformed(const std::string& optionText) {
    throw RegistryError("the option text \"" + optionText +
                        "\" does not start with \"Reset=0|1,IDQuery=0|1\"");
}

/// The "0" or "1" after name at the start of text, which then holds what follows.
bool Flag(std::string_view& text, std::string_view name, const std::string& optionText) {
    // The name must be followed by at least one character, so "Reset=" alone throws here instead
    // of reading past the end.
    if (!text.starts_with(name) || text.size() == name.size()) Malformed(optionText);
    const char digit = text[name.size()];
    if (digit != '0' && digit != '1') Malformed(optionText);
    // Drops the name and its digit: for "Reset=1,IDQuery=0", rest becomes ",IDQuery=0", which the
    // next Flag call matches by its leading comma.
    text.remove_prefix(name.size() + 1);
    return digit == '1';
}

// The order is fixed, Reset first and IDQuery second. For example, "Reset=0,IDQuery=1,Simulate=1"
// gives reset false, idQuery true and options "Simulate=1", while "Reset=0,IDQuery=1" leaves
// options empty.
OpenRequest ParseOptionText(const std::string& optionText) {
    std::string_view rest = optionText;
    OpenRequest request;
    request.reset = Flag(rest, "Reset=", optionText);
    request.idQuery = Flag(rest, ",IDQuery=", optionText);
    if (!rest.empty()) {
        // Whatever follows the flags must start with a comma, so "Reset=0,IDQuery=1x" throws.
        if (rest.front() != ',') Malformed(optionText);
        request.options = std::string(rest.substr(1));
    }
    return request;
}

}  // namespace

SessionRegistry::SessionRegistry(std::shared_ptr<IIviDCPwr> driver) : driver_(std::move(driver)) {}

SessionRegistry::~SessionRegistry() {
    for (auto& [id, session] : sessions_) Close(session);
}

std::uint64_t SessionRegistry::Acquire(const std::string& key, const std::string& peer) {
    // The key must be longer than the prefix, so the bare prefix with no logical name is refused.
    if (key.size() <= kKeyPrefix.size() || key.compare(0, kKeyPrefix.size(), kKeyPrefix) != 0)
        throw RegistryError("\"" + key + "\" is not a session key (\"" + std::string(kKeyPrefix) +
                            "\" and a logical name)");
    // The map is keyed by id, so the key is found by a linear search; two Acquires of the same key
    // return the same id.
    auto found = std::find_if(sessions_.begin(), sessions_.end(),
                              [&](const auto& entry) { return entry.second.key == key; });
    if (found == sessions_.end()) {
        SharedDriverSession session;
        session.key = key;
        session.logicalName = key.substr(kKeyPrefix.size());
        // Ids come from a counter that starts at 1 and only counts up, so an erased id is not
        // handed out again.
        found = sessions_.emplace(nextId_++, std::move(session)).first;
    }
    // One peer may hold several references: each Acquire adds one and each Release removes one.
    ++found->second.users[peer];
    return found->first;
}

bool SessionRegistry::Release(std::uint64_t id, const std::string& peer) {
    SharedDriverSession& session = Find(id);
    const auto user = session.users.find(peer);
    if (user == session.users.end()) throw RegistryError("this program holds no such session");
    // The peer's entry goes away when its count reaches zero; the session stays while any peer
    // remains.
    if (--user->second == 0) session.users.erase(user);
    if (!session.users.empty()) return false;
    Close(session);
    sessions_.erase(id);
    return true;
}

std::vector<std::uint64_t> SessionRegistry::PeerGone(const std::string& peer) {
    std::vector<std::uint64_t> gone;
    for (auto& [id, session] : sessions_) {
        // Skips sessions this peer did not hold (erase returns 0) and sessions that other peers
        // still hold; all of this peer's references go at once.
        if (session.users.erase(peer) == 0 || !session.users.empty()) continue;
        Close(session);
        gone.push_back(id);
    }
    // Erased after the loop, because erasing inside the range-for would invalidate the iterator it
    // is using.
    for (const std::uint64_t id : gone) sessions_.erase(id);
    return gone;
}

SharedSessionInit SessionRegistry::Initialize(std::uint64_t id, const std::string& optionText) {
    SharedDriverSession& session = Find(id);
    // An open handle with a live link is reused. LinkLost also reports a live link when its
    // attribute query fails.
    if (session.handle != 0 && !LinkLost(session)) {
        // Identical text gets an empty result. Differing text gets VI_SUCCESS and a notice, and
        // the first text stays in force.
        if (optionText == session.optionText) return {};
        return {tqivi::VI_SUCCESS, "the session \"" + session.key + "\" was opened with \"" +
                                       session.optionText + "\"; \"" + optionText +
                                       "\" was not applied"};
    }
    // A session whose link is lost is opened again, with the option text of this user.
    const OpenRequest request = ParseOptionText(optionText);
    // Releases a stale handle, such as one whose link was lost, before a new one is opened.
    Close(session);
    ViSession handle = 0;
    const tqivi::ViStatus status =
        driver_->InitWithOptions(session.logicalName.c_str(), request.idQuery ? 1 : 0,
                                 request.reset ? 1 : 0, request.options.c_str(), &handle);
    // A negative status means failure: any handle the driver still returned is closed, and the
    // session keeps handle 0 and its old option text. A non-negative status stores the handle and
    // is returned unchanged.
    if (status < 0) {
        if (handle != 0) driver_->close(handle);
        return {status, {}};
    }
    session.handle = handle;
    session.optionText = optionText;
    return {status, {}};
}

bool SessionRegistry::IsInitialized(std::uint64_t id) const { return Session(id).handle != 0; }

ViSession SessionRegistry::Handle(std::uint64_t id) const { return Session(id).handle; }

std::string SessionRegistry::State(std::uint64_t id) const {
    const SharedDriverSession& session = Session(id);
    if (session.handle == 0) return "not initialized";
    return LinkLost(session) ? "connection lost" : "open";
}

const SharedDriverSession& SessionRegistry::Session(std::uint64_t id) const {
    const auto found = sessions_.find(id);
    if (found == sessions_.end()) throw RegistryError("the session is closed");
    return found->second;
}

SharedDriverSession& SessionRegistry::Find(std::uint64_t id) {
    // Shares Session's lookup and its error. The cast only removes the const that as_const added,
    // since *this is not const here.
    return const_cast<SharedDriverSession&>(std::as_const(*this).Session(id));
}

bool SessionRegistry::LinkLost(const SharedDriverSession& session) const {
    tqivi::ViBoolean lost = 0;
    const tqivi::ViStatus status = driver_->GetAttributeViBoolean(
        session.handle, "", tqivi::TQIVIDCPWR_ATTR_CONNECTION_LOST, &lost);
    // Only a successful query that answers true counts as lost.
    return status == tqivi::VI_SUCCESS && lost != 0;
}

void SessionRegistry::Close(SharedDriverSession& session) {
    if (session.handle == 0) return;
    driver_->close(session.handle);
    session.handle = 0;
}

}  // namespace tqsessiond
