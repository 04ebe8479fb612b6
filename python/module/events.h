// Event: one public event of a control as Python sees it, with callables to connect and
// disconnect, and the delivery of the core's notifications to them.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tqivi::python {

namespace py = pybind11;

class Event;

/// One callable connected to one event.
struct Connection {
    py::object callback;
    std::weak_ptr<Event> event;
    bool connected = true;

    void Disconnect();
};

/// Connections are made, dropped and called with the GIL held. Delivery takes the GIL only when
/// something is connected, so an event nobody listens to costs one atomic read.
class Event : public std::enable_shared_from_this<Event> {
public:
    explicit Event(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    std::shared_ptr<Connection> Connect(py::object callback);
    /// Disconnects every connection of callback; returns how many there were.
    std::size_t Disconnect(const py::object& callback);
    void Remove(Connection& connection);
    std::size_t Count() const { return live_.load(std::memory_order_relaxed); }

    /// Calls every connected callable with the arguments makeArgs builds (called with the GIL
    /// held). A callable that raises does not stop the others; the first exception is kept by
    /// the call into the core that is running, which raises it to its caller afterwards.
    template <class MakeArgs>
    void Deliver(MakeArgs&& makeArgs) {
        if (Count() == 0) return;
        py::gil_scoped_acquire gil;
        DeliverHeld(makeArgs());
    }

private:
    void DeliverHeld(const py::tuple& args);

    std::string name_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::atomic<std::size_t> live_{0};
};

}  // namespace tqivi::python
