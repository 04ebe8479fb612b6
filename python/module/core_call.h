// Every call from Python into the core: one process-wide lock, the GIL released while the core
// waits on an instrument, and the exceptions that event callbacks raise carried to the caller.
#pragma once

#include <pybind11/pybind11.h>

#include <exception>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace tqivi::python {

namespace py = pybind11;

/// The core is single-threaded and its timer loop and class driver are process-wide, so one
/// recursive lock serialises every call into it. Rule that keeps it free of deadlocks: nobody
/// waits for this lock while holding the GIL.
std::recursive_mutex& CoreMutex();

/// Whether a call may wait on an instrument: such calls release the GIL for their whole length;
/// the others keep it unless the core is busy on another thread. NotHeld: the calling thread does
/// not hold the GIL (the background poller).
enum class Gil { Keep, Release, NotHeld };

/// One call into the core on this thread. Holds the core lock for its lifetime and collects the
/// first exception an event callback raises meanwhile.
class CoreEntry {
public:
    explicit CoreEntry(Gil gil);
    CoreEntry(const CoreEntry&) = delete;
    CoreEntry& operator=(const CoreEntry&) = delete;
    /// Unlocks the core, then takes the GIL back.
    ~CoreEntry();

    /// The innermost call into the core on this thread; none outside one.
    static CoreEntry* Current();
    /// Keeps error (the first one wins; later ones are dropped). Call with the GIL held.
    void Record(py::error_already_set&& error);
    std::optional<py::error_already_set> TakePending() { return std::exchange(pending_, {}); }

private:
    void Entered();

    CoreEntry* outer_;
    PyThreadState* released_ = nullptr;
    std::unique_lock<std::recursive_mutex> lock_;
    std::optional<py::error_already_set> pending_;
};

/// Runs call inside a CoreEntry. A callback's exception is raised first (it happened first);
/// otherwise a core error is rethrown as it came (the translator makes it a tqivi.Error).
template <class Call>
auto CallCore(Gil gil, Call&& call) -> std::invoke_result_t<Call> {
    using Result = std::invoke_result_t<Call>;
    std::optional<py::error_already_set> pending;
    std::exception_ptr failure;
    if constexpr (std::is_void_v<Result>) {
        {
            CoreEntry entry(gil);
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
            pending = entry.TakePending();
        }
        if (pending) throw std::move(*pending);
        if (failure) std::rethrow_exception(failure);
    } else {
        std::optional<Result> result;
        {
            CoreEntry entry(gil);
            try {
                result.emplace(call());
            } catch (...) {
                failure = std::current_exception();
            }
            pending = entry.TakePending();
        }
        if (pending) throw std::move(*pending);
        if (failure) std::rethrow_exception(failure);
        return std::move(*result);
    }
}

}  // namespace tqivi::python
