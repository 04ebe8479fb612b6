// CIviDCPowerIOImp: the control's driver layer: session, configure, trigger operations, polling.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tqivi/ivi_types.h"
#include "tqivi/signal.h"
#include "tqivi/timer.h"

namespace tqivi {

class CIviDCPowerPropImp;
class CIviErrorReport;
class TQIviDCPowerChannel;

class CIviDCPowerIOImp {
public:
    CIviDCPowerIOImp();
    CIviDCPowerIOImp(const CIviDCPowerIOImp&) = delete;
    CIviDCPowerIOImp& operator=(const CIviDCPowerIOImp&) = delete;
    /// Stops the polling and closes an open session, ignoring errors.
    ~CIviDCPowerIOImp();

    void Construct(std::shared_ptr<CIviDCPowerPropImp> store,
                   std::shared_ptr<CIviErrorReport> reporter);
    /// Replaces the settings store only.
    void SetNewPropSet(std::shared_ptr<CIviDCPowerPropImp> store);

    /// Opens a session to the store's LogicalName; nothing while the store is disabled.
    void Init(bool doIdQuery, bool doReset, std::string_view optionString,
              std::int32_t reInitBehavior);
    void CloseSession();
    /// Pushes every channel's settings to the instrument in a fixed order (opening a session
    /// when none is open) and restarts the polling; announces Configured unless suppressed.
    void Configure(bool suppressEvent = false);
    void Initiate();
    void Abort();
    void SendSoftwareTrigger();
    /// Switches the polling on (interval at least 1 ms) or off, then configures again.
    void EnableAutoQuery(bool enable);

    // Typed attribute reads (driver errors raised) and checks (nothing reported).
    std::int16_t GetAttributeViBoolean(ViAttr id, std::string_view channel);
    std::int32_t GetAttributeViInt32(ViAttr id, std::string_view channel);
    double GetAttributeViReal64(ViAttr id, std::string_view channel);
    std::int32_t GetAttributeViSession(ViAttr id, std::string_view channel);
    /// The text before the first NUL of a 1000-character buffer; empty when it holds none.
    std::string GetAttributeViString(ViAttr id, std::string_view channel);
    bool CheckAttributeViBoolean(ViAttr id, bool value, std::string_view channel);
    bool CheckAttributeViInt32(ViAttr id, std::int32_t value, std::string_view channel);
    bool CheckAttributeViReal64(ViAttr id, double value, std::string_view channel);
    bool CheckAttributeViSession(ViAttr id, std::int32_t value, std::string_view channel);
    bool CheckAttributeViString(ViAttr id, std::string_view value, std::string_view channel);

    /// Raises 30717 naming the enabled extensions the capability text lacks.
    static void CheckExtensions(std::int32_t extensions, std::string_view capabilities);

    bool AutoQueryEnabled() const { return autoQuery_; }
    const CTimer& PollTimer() const { return m_oTimer; }
    /// One polling pass over every channel, errors ignored (what each timer tick runs).
    void m_oTimer_Timer();

    Signal<> Configured;

private:
    template <class Call>
    void TriggerOperation(std::int32_t forbiddenMask, std::string_view operation, Call&& call);
    void ConfigureChannel(TQIviDCPowerChannel& channel, std::int32_t extensions);
    template <class Value, class Check>
    bool Accepted(Value value, Check&& check);

    std::shared_ptr<CIviDCPowerPropImp> store_;
    std::shared_ptr<CIviErrorReport> reporter_;
    CTimer m_oTimer;
    ScopedConnection timerConnection_;
    bool autoQuery_ = false;
    std::int32_t savedInterval_ = 0;
};

}  // namespace tqivi
