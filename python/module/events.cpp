/*
 * Keeps an event's connections as shared Connection objects, each with a weak link back to its
 * event, so a Connection that outlives its event can still be disconnected. Connect and Remove
 * store the vector's size in live_ after changing it, so Count, read without the GIL, follows the
 * list. Delivery walks a snapshot and sends a raising callback's exception to the running
 * CoreEntry, or reports it as unraisable when no core call is running.
 */
#include "events.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core_call.h"

namespace tqivi::python {

void Connection::Disconnect() {
    if (!connected) return;
    // When the event is already gone, only the flag is cleared.
    if (auto owner = event.lock()) owner->Remove(*this);
    connected = false;
}

std::shared_ptr<Connection> Event::Connect(py::object callback) {
    if (!PyCallable_Check(callback.ptr())) throw py::type_error("the callback is not callable");
    auto connection = std::make_shared<Connection>();
    connection->callback = std::move(callback);
    connection->event = weak_from_this();
    connections_.push_back(connection);
    live_.store(connections_.size(), std::memory_order_relaxed);
    return connection;
}

std::size_t Event::Disconnect(const py::object& callback) {
    std::size_t found = 0;
    // Iterates a copy because each Disconnect erases from connections_ through Remove.
    for (const auto& connection : std::vector(connections_)) {
        // equal compares with Python ==, so every connection whose callback equals the argument is
        // dropped, not only the identical object.
        if (connection->callback.equal(callback)) {
            connection->Disconnect();
            ++found;
        }
    }
    return found;
}

void Event::Remove(Connection& connection) {
    connection.connected = false;
    std::erase_if(connections_, [&](const auto& each) { return each.get() == &connection; });
    live_.store(connections_.size(), std::memory_order_relaxed);
}

void Event::DeliverHeld(const py::tuple& args) {
    // A callable may connect or disconnect others: walk a copy, skip those disconnected meanwhile.
    const std::vector<std::shared_ptr<Connection>> snapshot = connections_;
    for (const auto& connection : snapshot) {
        if (!connection->connected) continue;
        try {
            connection->callback(*args);
        } catch (py::error_already_set& error) {
            if (CoreEntry* entry = CoreEntry::Current())
                entry->Record(std::move(error));
            else
                error.discard_as_unraisable(py::str(name_));
        }
    }
}

}  // namespace tqivi::python
