// Tests that reach the control only through the plugin know it by Qt's meta-object alone.
#pragma once

#include <QMetaMethod>
#include <QObject>

namespace tqivi::test {

/// The signal of that normalised signature ("configured()"); an invalid method when none.
inline QMetaMethod SignalOf(const QObject& object, const char* signature) {
    const QMetaObject* meta = object.metaObject();
    const int index = meta->indexOfSignal(signature);
    return index < 0 ? QMetaMethod() : meta->method(index);
}

}  // namespace tqivi::test
