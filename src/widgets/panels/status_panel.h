// XUIDCPower2: the display-only front panel: the active channel's programmed and measured values,
// its output state and the status indicators.
#pragma once

#include <QColor>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tqivi/signal.h"
#include "widgets/panels/framed_panel.h"

namespace tqivi {

class CIviDCPowerIOImp;
class CIviDCPowerPropImp;
class CIviErrorReport;
class TQIviDCPowerChannel;
class XWinLabel;

class XUIDCPower2 final : public FramedPanel {
    Q_OBJECT
public:
    /// Indexes of the display's elements (labels and pictures share one numbering).
    enum Element : int {
        kDriver = 0,
        kError = 1,
        kOCP = 2,
        kSimulated = 3,
        kOVP = 4,
        kTrip = 5,
        kSetLevel = 6,
        kWarning = 7,
        kUnregulated = 8,
        kConstantCurrent = 9,
        kChannelName = 10,
        kPrevious = 12,
        kNext = 13,
        kMeasuredVoltage = 14,
        kMeasuredCurrent = 15,
        kAutoQuery = 16,
        kSetCaption = 17,
        kMeasuredCaption = 18,
        kSetUnit = 19,
        kVoltageUnit = 20,
        kCurrentUnit = 21,
        kElementCount = 31,
    };

    // Bits of UiState besides the design-mode bit.
    static constexpr std::int32_t kErrorShownBit = 2;
    static constexpr std::int32_t kInitializedBit = 4;
    static constexpr std::int32_t kConfiguredBit = 8;
    static constexpr std::int32_t kLoadedBit = 16;

    /// The colours of a protection label that is on, and that has disabled the output.
    static inline const QColor kProtectionOn{0, 255, 255};
    static inline const QColor kProtectionTripped{255, 0, 0};
    /// The colours of the programmed level: configured, not yet sent to the instrument, and
    /// refused by it.
    static inline const QColor kReadoutColour{0x66, 0xff, 0x7a};
    static inline const QColor kPendingColour{0xf2, 0xe0, 0x3c};
    static inline const QColor kRefusedColour{0xff, 0x4d, 0x4d};

    explicit XUIDCPower2(QWidget* parent);
    ~XUIDCPower2() override;

    void Construct(TQIviDCPower& control) override;
    void SetNewPropSet(TQIviDCPower& control) override;
    /// Stores the state and, outside design mode, replays what another panel had shown.
    void SetUiState(std::int32_t state) override;
    void Release() override;

    /// The active channel's programmed level as an entry box shows it ("12.000 V").
    QString GetOutputString() const;
    /// The element of an index, none for an index the display does not use.
    XWinLabel* ElementAt(int index) const;
    /// Whether an element is wanted (it may still be hidden by the panel's size).
    bool Wanted(int index) const { return wanted_.at(static_cast<std::size_t>(index)); }

Q_SIGNALS:
    /// The driver information has been read.
    void loaded();

protected:
    void AfterResize() override;
    void changeEvent(QEvent* event) override;

private:
    /// What the instrument was last configured with on one output, found by the output's name.
    struct Programmed {
        std::string name;
        std::optional<double> configured;
        std::optional<double> refused;  // a level a Configure failed on, until another is taken
        QString reason;                 // the error that refused it
    };

    void ConnectStore();
    void OnInitialized();
    void OnConfigured();
    void OnCollectionChanged();
    void OnOutputStateChanged(std::int32_t channelIndex);
    void OnMeasureComplete(std::int32_t channelIndex);
    void OnSessionState(std::int32_t state);
    void OnDisplayParams(std::int32_t params);
    void OnError(std::int32_t number, const std::string& source, const std::string& description);
    /// After a Configure failed: every output whose level was not taken records it as refused.
    void RecordRefused(std::int32_t number, const std::string& description);
    Programmed& ProgrammedOf(const TQIviDCPowerChannel& channel);
    /// Whether the instrument is polled now (the switch on and its timer running).
    bool Polling() const;
    /// Whether the output's measurements are fresh: taken while the session is configured,
    /// and since the last Configure when nothing polls.
    bool Measured(const TQIviDCPowerChannel& channel) const;

    void ComputeDisplayParams();
    void RefreshReadouts(const TQIviDCPowerChannel& channel);
    void RefreshSetLevel(const TQIviDCPowerChannel& channel);
    void RefreshMeasured(const TQIviDCPowerChannel& channel);
    /// Sets a label's text colour and tooltip only when they change, so nothing repaints for
    /// nothing.
    static void Mark(XWinLabel& label, const QColor& colour, const QString& tooltip);
    void RefreshChannelDisplay();
    void ApplyStates(const TQIviDCPowerChannel& channel);
    void ReadDriverInfo(bool forced);
    void ShowEmptyState();
    void RefreshArrows();
    void StepChannel(int step);
    void UpdateIndicators();
    void ResetWanted();
    void SetWanted(int index, bool wanted) { wanted_.at(static_cast<std::size_t>(index)) = wanted; }
    std::shared_ptr<TQIviDCPowerChannel> Active() const;

    std::array<XWinLabel*, kElementCount> elements_{};
    std::array<bool, kElementCount> wanted_{};
    std::array<int, kElementCount> designFontPixels_{};
    bool showMeasuredVoltage_ = false;
    bool showMeasuredCurrent_ = false;
    bool loaded_ = false;
    bool greyedArrows_ = false;
    std::vector<Programmed> programmed_;
    std::vector<std::weak_ptr<TQIviDCPowerChannel>> measured_;
    bool autoQueryWanted_ = false;
    /// What a measured readout shows now (none: not live); unknown until first shown.
    struct Shown {
        bool known = false;
        std::optional<double> value;
    };
    Shown shownVoltage_;
    Shown shownCurrent_;
    /// The session is configured (or busy in an operation since); followed through the
    /// reporter's StateChanged, which comes before the reporter's State changes.
    bool sessionConfigured_ = false;

    CIviDCPowerIOImp* io_ = nullptr;
    std::shared_ptr<CIviDCPowerPropImp> store_;
    std::shared_ptr<CIviErrorReport> reporter_;
    std::vector<ScopedConnection> connections_;
    std::vector<ScopedConnection> storeConnections_;
};

}  // namespace tqivi
