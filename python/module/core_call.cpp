#include "core_call.h"

#include "polling.h"

namespace tqivi::python {

namespace {
thread_local CoreEntry* current = nullptr;
}

std::recursive_mutex& CoreMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

CoreEntry::CoreEntry(Gil gil) : outer_(current), lock_(CoreMutex(), std::defer_lock) {
    if (gil == Gil::NotHeld || (gil == Gil::Keep && lock_.try_lock())) {
        if (gil == Gil::NotHeld) lock_.lock();
        Entered();
        return;
    }
    released_ = PyEval_SaveThread();
    lock_.lock();
    if (gil == Gil::Keep) {
        // Waiting for the GIL with the core locked is safe: its holder never waits for the core.
        PyEval_RestoreThread(released_);
        released_ = nullptr;
    }
    Entered();
}

void CoreEntry::Entered() {
    // The outermost call of a thread runs outside every tick: the loop's time may move there.
    if (outer_ == nullptr) {
        try {
            SyncIdleLoop();
        } catch (...) {  // a time that did not move only delays the next timer started
        }
    }
    current = this;
}

CoreEntry::~CoreEntry() {
    current = outer_;
    lock_.unlock();
    if (released_ != nullptr) PyEval_RestoreThread(released_);
}

CoreEntry* CoreEntry::Current() { return current; }

void CoreEntry::Record(py::error_already_set&& error) {
    if (!pending_) pending_.emplace(std::move(error));
}

}  // namespace tqivi::python
