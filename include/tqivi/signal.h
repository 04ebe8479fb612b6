// Signal<Args...>: synchronous notifications with RAII connections, safe under re-entrance.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tqivi {

namespace detail {
/// Shared between a signal and its connection handles, so a handle outliving its signal is
/// harmless.
struct SignalCore {
    virtual ~SignalCore() = default;
    virtual void Disconnect(std::size_t id) = 0;
    virtual bool IsConnected(std::size_t id) const = 0;
    virtual void SetBlocked(std::size_t id, bool blocked) = 0;
    virtual bool IsBlocked(std::size_t id) const = 0;
};
}  // namespace detail

/// Names one subscription. Disconnecting twice, or after the signal is gone, does nothing.
class [[nodiscard]] ConnectionHandle {
public:
    ConnectionHandle() = default;
    ConnectionHandle(std::weak_ptr<detail::SignalCore> core, std::size_t id)
        : core_(std::move(core)), id_(id) {}

    void Disconnect() {
        if (auto core = core_.lock()) core->Disconnect(id_);
        core_.reset();
    }
    bool IsConnected() const {
        auto core = core_.lock();
        return core && core->IsConnected(id_);
    }
    /// Blocked slots are skipped by Emit until unblocked.
    void SetBlocked(bool blocked) {
        if (auto core = core_.lock()) core->SetBlocked(id_, blocked);
    }
    bool IsBlocked() const {
        auto core = core_.lock();
        return core && core->IsBlocked(id_);
    }

private:
    std::weak_ptr<detail::SignalCore> core_;
    std::size_t id_ = 0;
};

/// Disconnects in its destructor; move-only.
class ScopedConnection {
public:
    ScopedConnection() = default;
    ScopedConnection(ConnectionHandle handle)
        : handle_(std::move(handle)) {}  // NOLINT: implicit by design
    ScopedConnection(ScopedConnection&& other) noexcept
        : handle_(std::exchange(other.handle_, {})) {}
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
        if (this != &other) {
            handle_.Disconnect();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ~ScopedConnection() { handle_.Disconnect(); }

    ConnectionHandle& Handle() { return handle_; }

private:
    ConnectionHandle handle_;
};

/// Blocks one connection for the lifetime of the blocker, restoring the previous state.
class ConnectionBlocker {
public:
    explicit ConnectionBlocker(ConnectionHandle& handle)
        : handle_(handle), wasBlocked_(handle.IsBlocked()) {
        handle_.SetBlocked(true);
    }
    ~ConnectionBlocker() { handle_.SetBlocked(wasBlocked_); }
    ConnectionBlocker(const ConnectionBlocker&) = delete;
    ConnectionBlocker& operator=(const ConnectionBlocker&) = delete;

private:
    ConnectionHandle& handle_;
    bool wasBlocked_;
};

/// Delivers each Emit synchronously to the connected slots in subscription order. A slot may
/// disconnect itself or others, connect new slots (they first hear the next Emit) or emit again.
template <class... Args>
class Signal {
public:
    using Slot = std::function<void(Args...)>;

    Signal() : core_(std::make_shared<Core>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    ~Signal() { core_->alive = false; }

    ConnectionHandle Connect(Slot slot) {
        const std::size_t id = ++core_->nextId;
        core_->entries.push_back(Entry{id, std::make_shared<Slot>(std::move(slot)), false});
        return ConnectionHandle(core_, id);
    }

    void DisconnectAll() {
        for (auto& entry : core_->entries) entry.slot.reset();
        core_->Compact();
    }

    std::size_t SlotCount() const {
        std::size_t n = 0;
        for (const auto& entry : core_->entries) n += entry.slot ? 1 : 0;
        return n;
    }

    /// Emission holds the core alive, so a slot that destroys the signal's owner ends the
    /// emission cleanly instead of touching freed memory.
    void Emit(Args... args) const {
        const std::shared_ptr<Core> core = core_;
        const std::size_t count = core->entries.size();
        ++core->emitting;
        struct Guard {
            Core& core;
            ~Guard() {
                if (--core.emitting == 0) core.Compact();
            }
        } guard{*core};
        for (std::size_t i = 0; i < count && core->alive; ++i) {
            if (i >= core->entries.size()) break;
            const Entry& entry = core->entries[i];
            if (!entry.slot || entry.blocked) continue;
            const std::shared_ptr<Slot> slot = entry.slot;  // survives self-disconnection
            (*slot)(args...);
        }
    }

    void operator()(Args... args) const { Emit(std::forward<Args>(args)...); }

private:
    struct Entry {
        std::size_t id;
        std::shared_ptr<Slot> slot;
        bool blocked;
    };
    struct Core final : detail::SignalCore {
        std::vector<Entry> entries;
        std::size_t nextId = 0;
        int emitting = 0;
        bool alive = true;

        Entry* Find(std::size_t id) {
            for (auto& entry : entries)
                if (entry.id == id && entry.slot) return &entry;
            return nullptr;
        }
        const Entry* Find(std::size_t id) const {
            for (const auto& entry : entries)
                if (entry.id == id && entry.slot) return &entry;
            return nullptr;
        }
        void Disconnect(std::size_t id) override {
            if (Entry* entry = Find(id)) entry->slot.reset();
            Compact();
        }
        bool IsConnected(std::size_t id) const override { return Find(id) != nullptr; }
        bool IsBlocked(std::size_t id) const override {
            const Entry* entry = Find(id);
            return entry && entry->blocked;
        }
        void SetBlocked(std::size_t id, bool blocked) override {
            if (Entry* entry = Find(id)) entry->blocked = blocked;
        }
        // Entries are only erased while nobody iterates, so indexes stay valid during Emit.
        void Compact() {
            if (emitting != 0) return;
            std::erase_if(entries, [](const Entry& entry) { return !entry.slot; });
        }
    };

    std::shared_ptr<Core> core_;
};

}  // namespace tqivi
