// What an open SCPI session knows of its instrument: the profile, and what Init learnt from the
// instrument itself (outputs, their limits, whether ranges exist).
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "driver/scpi/scpi_link.h"
#include "driver/scpi/scpi_profiles.h"
#include "driver/scpi/scpi_reply.h"
#include "driver/specific/specific_driver.h"

namespace tqivi::scpi {

struct LearntInstrument {
    const ScpiProfile* profile = nullptr;
    /// The outputs the instrument has, in SCPI numbering order, with the limits it told.
    std::vector<ScpiChannel> channels;
    bool voltageRanges = false;  ///< the instrument takes the profile's range commands
    bool currentRanges = false;
    /// How each output state is read: the profile's, or for a profile that learns them what the
    /// instrument answered at Init; a probe without a query marks a state it cannot tell.
    StateProbes states{};
    /// Error queue entries no call could claim, oldest first, for the error query: what the
    /// queue held before Init cleared it (option errors=keep), then what an exchange that timed
    /// out, was cancelled or got no proper reply left behind.
    std::deque<InstrumentError> unclaimedErrors;
};

/// The class-driver session over an open link.
std::unique_ptr<ISpecificDriver> MakeScpiSupply(LearntInstrument instrument,
                                                std::unique_ptr<ScpiLink> link);

/// The class-driver status of a link failure.
ViStatus LinkStatus(ScpiLink::Result result);

}  // namespace tqivi::scpi
