// IConfigurationTarget: the settings store a configuration captures and loads.
#pragma once

namespace tqivi {

class CPropertyBag;

/// Implemented by the settings store, so that the configurations reach it without knowing it.
class IConfigurationTarget {
public:
    /// Writes the settings a configuration holds into snapshot.
    virtual void WriteSnapshot(CPropertyBag& snapshot) const = 0;
    /// Takes the settings of a snapshot; one that cannot be read changes nothing.
    virtual void LoadSnapshot(const CPropertyBag& snapshot) = 0;
    /// Throws what LoadSnapshot would throw for snapshot, changing nothing.
    virtual void CheckSnapshot(const CPropertyBag& snapshot) const = 0;

protected:
    ~IConfigurationTarget() = default;
};

}  // namespace tqivi
