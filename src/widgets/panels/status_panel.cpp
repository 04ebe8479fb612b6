/*
 * Builds the XUIDCPower2 panel from a table of labels placed in twips and keeps those labels in
 * step with a DC power control. Construct must run before the reactions, which use store_, io_ and
 * reporter_; it subscribes them to the control's configure, session-state, error, collection,
 * output-state, measurement and display-parameter signals. Each reaction updates the shown texts,
 * colours and per-element wanted flags. UpdateIndicators then shows an element only when it is
 * wanted and the panel's size leaves room for its group. Shared state includes programmed_, which
 * records per channel name what was configured or refused, measured_, and the
 * shownVoltage_/shownCurrent_ caches.
 */
#include "widgets/panels/status_panel.h"

#include <QEvent>
#include <algorithm>
#include <charconv>
#include <string_view>

#include "channels/channel_access.h"
#include "control/control_access.h"
#include "control/driver_io.h"
#include "control/settings_store.h"
#include "driver/error_reporter.h"
#include "text/ascii.h"
#include "text/value_text.h"
#include "tqivi/channel.h"
#include "tqivi/channels.h"
#include "tqivi/ivi_types.h"
#include "widgets/panels/artwork.h"
#include "widgets/panels/win_label.h"

namespace tqivi {
namespace {

// Role picks the font size, colour and alignment that Style gives a label.
enum class Role { Status, Channel, Caption, Readout, Unit, Picture };

// One row of the layout: index is the element's slot in elements_, wanted_ and designFontPixels_,
// and tooltip is set even when empty.
struct Place {
    int index;
    std::string_view text;
    std::string_view tooltip;
    int left, top, width, height;  // twips in the design size
    Role role;
};

// Creation order is the order of this table, so the tab and paint order follow the layout.
constexpr Place kPlaces[] = {
    {XUIDCPower2::kDriver, "DRIVER", "", 105, 30, 1020, 195, Role::Status},
    {XUIDCPower2::kError, "ERROR", "", 1420, 30, 900, 195, Role::Status},
    {XUIDCPower2::kWarning, " WARNING", "", 2630, 30, 1005, 195, Role::Status},
    {XUIDCPower2::kSimulated, "SIMULATED", "", 3945, 30, 1095, 195, Role::Status},
    {XUIDCPower2::kChannelName, "<No Channels>", "", 270, 300, 4500, 285, Role::Channel},
    {XUIDCPower2::kSetCaption, "Set", "", 105, 645, 765, 195, Role::Caption},
    {XUIDCPower2::kSetLevel, "000.000", "", 945, 615, 1335, 360, Role::Readout},
    {XUIDCPower2::kSetUnit, "", "Output", 2295, 615, 600, 360, Role::Unit},
    {XUIDCPower2::kMeasuredCaption, "Measured", "", 105, 1125, 765, 195, Role::Caption},
    {XUIDCPower2::kMeasuredVoltage, "000.000", "", 945, 1110, 1335, 360, Role::Readout},
    {XUIDCPower2::kVoltageUnit, "", "Output", 2295, 1110, 600, 360, Role::Unit},
    {XUIDCPower2::kMeasuredCurrent, "000.000", "", 3045, 1110, 1335, 360, Role::Readout},
    {XUIDCPower2::kCurrentUnit, "", "Output", 4395, 1110, 600, 360, Role::Unit},
    {XUIDCPower2::kTrip, "TRIP", "Indicates that the output has been disabled", 90, 1500, 435, 195,
     Role::Status},
    {XUIDCPower2::kUnregulated, "UNREG", "Indicates that output is unregulated", 750, 1500, 1005,
     195, Role::Status},
    {XUIDCPower2::kOVP, "OVP", "Indicates that over-voltage protection is on", 1845, 1500, 405, 195,
     Role::Status},
    {XUIDCPower2::kConstantCurrent, "CCM", "Indicates operation in constant current mode", 3150,
     1500, 465, 195, Role::Status},
    {XUIDCPower2::kOCP, "OCP", "Indicates over-current protection is on", 3975, 1500, 420, 195,
     Role::Status},
    {XUIDCPower2::kNext, "", "", 90, 255, 165, 150, Role::Picture},
    {XUIDCPower2::kPrevious, "", "", 90, 450, 165, 150, Role::Picture},
    {XUIDCPower2::kAutoQuery, "", "Indicates auto query is on", 4635, 1485, 330, 225,
     Role::Picture},
};

// The design size: 5130 by 1800 twips is 342 by 120 pixels, the size StoreDesign records and
// AfterResize measures against.
constexpr int kDesignWidthTwips = 5130;
constexpr int kDesignHeightTwips = 1800;

// Which elements the size thresholds treat as the channel area and as the readouts.
constexpr int kChannelArea[] = {XUIDCPower2::kChannelName, XUIDCPower2::kPrevious,
                                XUIDCPower2::kNext};
// UpdateIndicators gives these elements room at every size, so set and measured values stay
// visible on the smallest panel.
constexpr int kReadouts[] = {XUIDCPower2::kSetLevel,        XUIDCPower2::kMeasuredVoltage,
                             XUIDCPower2::kMeasuredCurrent, XUIDCPower2::kSetUnit,
                             XUIDCPower2::kVoltageUnit,     XUIDCPower2::kCurrentUnit};
// Indices whose wanted flag ResetWanted and ReadDriverInfo turn on.
constexpr int kChannelAreaFlags[] = {6, 10, 12, 13, 14, 15, 17, 18, 19, 20, 21};
// Indices whose wanted flag ShowEmptyState turns off when the collection is empty.
constexpr int kStatusLabels[] = {0, 1, 2, 3, 4, 5, 7, 8, 9};

const QColor kBackground(0x1c, 0x21, 0x26);
const QColor kCaptionColour(0x9a, 0xa4, 0xad);

// Errors and trips share one colour, warnings and unregulated output another, and simulation and
// constant-current mode a third. Protection labels start in kProtectionOn, which ApplyStates later
// replaces.
QColor StatusColour(int index) {
    switch (index) {
        case XUIDCPower2::kError:
        case XUIDCPower2::kTrip:
            return {0xff, 0x4d, 0x4d};
        case XUIDCPower2::kWarning:
        case XUIDCPower2::kUnregulated:
            return {0xff, 0xa6, 0x2b};
        case XUIDCPower2::kSimulated:
        case XUIDCPower2::kConstantCurrent:
            return {0xf2, 0xe0, 0x3c};
        case XUIDCPower2::kOVP:
        case XUIDCPower2::kOCP:
            return XUIDCPower2::kProtectionOn;
        default:
            return {0xd8, 0xdc, 0xe0};
    }
}

// Captions are the only role drawn in a regular weight. Picture labels keep their inherited pixel
// size, so their text font is not restyled.
void Style(XWinLabel& label, const Place& place) {
    QFont font = label.font();
    font.setFamily(QStringLiteral("DejaVu Sans"));
    font.setBold(place.role != Role::Caption);
    switch (place.role) {
        case Role::Status:
            font.setPixelSize(9);
            label.SetForeColor(StatusColour(place.index));
            label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            break;
        case Role::Channel:
            font.setPixelSize(13);
            label.SetForeColor(Qt::white);
            label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            break;
        case Role::Caption:
            font.setPixelSize(10);
            label.SetForeColor(kCaptionColour);
            label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            break;
        case Role::Readout:
            font.setPixelSize(18);
            label.SetForeColor(XUIDCPower2::kReadoutColour);
            label.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            break;
        case Role::Unit:
            font.setPixelSize(14);
            label.SetForeColor(XUIDCPower2::kReadoutColour);
            label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            label.setIndent(4);
            break;
        case Role::Picture:
            label.setScaledContents(true);
            break;
    }
    label.setFont(font);
}

// Passes the length explicitly, so the view needs no terminating zero.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// The last part of a dotted error source ("Bench.QueryOutputState" gives "QueryOutputState").
std::string_view Operation(std::string_view source) {
    // With no dot, the whole source is the operation.
    const auto dot = source.rfind('.');
    return dot == std::string_view::npos ? source : source.substr(dot + 1);
}

/// A level as a person reads it: "500.000 mV".
QString LevelText(double volts) {
    // A sign of " " is dropped, so only a non-blank sign such as "-" is put in front of the
    // number.
    const EngineeringParts parts = FormatEngineeringParts(volts, 3);
    return QString::fromStdString((parts.sign == " " ? "" : parts.sign) + parts.number + " " +
                                  parts.prefix + "V");
}

/// Handlers of the display run with errors suppressed: a failing call leaves what is shown.
template <class Body>
void Quietly(Body&& body) {
    // catch (...) swallows every exception from the body, so one failing driver or store call
    // cannot stop the rest of a handler.
    try {
        body();
    } catch (...) {  // the previous text stays on screen
    }
}

// kNext is 165 by 150 twips, which is 11 by 10 pixels, so it is loaded at 44 by 40.
QPixmap Picture(Artwork number, const Place& place) {
    // Drawn at four times the design size so that scaled-up panels stay sharp.
    return LoadArtwork(number,
                       QSize(TwipsToPixels(place.width) * 4, TwipsToPixels(place.height) * 4));
}

// Returns the first row whose index matches.
const Place& PlaceOf(int index) {
    return *std::find_if(std::begin(kPlaces), std::end(kPlaces),
                         [index](const Place& p) { return p.index == index; });
}

}  // namespace

// Labels are created in table order with pixel geometry derived from twips. For example, DRIVER at
// 105, 30, 1020, 195 twips becomes 7, 2, 68, 13 pixels.
XUIDCPower2::XUIDCPower2(QWidget* parent) : FramedPanel(parent) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kBackground);
    setPalette(colours);
    setAutoFillBackground(false);
    for (const Place& place : kPlaces) {
        auto* label = new XWinLabel(Text(place.text), this);
        label->setToolTip(Text(place.tooltip));
        label->setGeometry(TwipsToPixels(place.left), TwipsToPixels(place.top),
                           TwipsToPixels(place.width), TwipsToPixels(place.height));
        Style(*label, place);
        elements_.at(static_cast<std::size_t>(place.index)) = label;
        // Keeps each label's starting pixel size for AfterResize to scale. Qt gives -1 for a font
        // set by point size, and AfterResize skips those.
        designFontPixels_.at(static_cast<std::size_t>(place.index)) = label->font().pixelSize();
    }
    ElementAt(kAutoQuery)->setPixmap(Picture(Artwork::AutoQueryIndicator, PlaceOf(kAutoQuery)));
    connect(ElementAt(kPrevious), &XWinLabel::clicked, this, [this] { StepChannel(-1); });
    connect(ElementAt(kPrevious), &XWinLabel::doubleClicked, this, [this] { StepChannel(-1); });
    connect(ElementAt(kNext), &XWinLabel::clicked, this, [this] { StepChannel(1); });
    connect(ElementAt(kNext), &XWinLabel::doubleClicked, this, [this] { StepChannel(1); });
    // Clicking the channel name advances to the next channel only when there is at least one
    // channel.
    const auto stepFromName = [this] {
        if (store_ && store_->Channels()->Count() > 0) StepChannel(1);
    };
    connect(ElementAt(kChannelName), &XWinLabel::clicked, this, stepFromName);
    connect(ElementAt(kChannelName), &XWinLabel::doubleClicked, this, stepFromName);
    // Order matters here: wanted flags and arrow pictures must exist before StoreDesign records
    // the children and UpdateIndicators computes visibility.
    ResetWanted();
    RefreshArrows();
    StoreDesign(QSize(TwipsToPixels(kDesignWidthTwips), TwipsToPixels(kDesignHeightTwips)));
    UpdateIndicators();
}

XUIDCPower2::~XUIDCPower2() = default;

XWinLabel* XUIDCPower2::ElementAt(int index) const {
    // Out-of-range indices give nullptr rather than throwing.
    if (index < 0 || index >= kElementCount) return nullptr;
    return elements_.at(static_cast<std::size_t>(index));
}

void XUIDCPower2::Construct(TQIviDCPower& control) {
    // Clearing connections_ first drops the handles from an earlier Construct before new ones are
    // made. sessionConfigured_ relies on the session states being ordered so that Configured and
    // later states compare at least kStateConfigured.
    CIviDCPowerIOImp& io = ControlAccess::IO(control);
    io_ = &io;
    reporter_ = ControlAccess::Store(control).Reporter();
    sessionConfigured_ = reporter_->State() >= kStateConfigured;
    connections_.clear();
    connections_.emplace_back(io.Configured.Connect([this] { OnConfigured(); }));
    connections_.emplace_back(reporter_->Initialized.Connect([this] { OnInitialized(); }));
    connections_.emplace_back(reporter_->StateChanged.Connect(
        [this](std::int32_t, std::int32_t state) { OnSessionState(state); }));
    connections_.emplace_back(reporter_->AllError.Connect(
        [this](std::int32_t number, const std::string& source, const std::string& description) {
            OnError(number, source, description);
        }));
    SetNewPropSet(control);
}

void XUIDCPower2::SetNewPropSet(TQIviDCPower& control) {
    // Holds the store through shared ownership, so it outlives this call for as long as store_ is
    // kept.
    store_ = ControlAccess::Store(control).shared_from_this();
    ConnectStore();
    Quietly([&] {
        if (store_->Channels()->Count() > 0) RefreshChannelDisplay();
    });
    RefreshArrows();
}

void XUIDCPower2::ConnectStore() {
    // Old store handles are dropped before connecting, and with no store nothing is connected.
    storeConnections_.clear();
    if (!store_) return;
    CIviDCPowerPropImp& store = *store_;
    storeConnections_.emplace_back(store.CollectionChanged.Connect(
        [this](const std::string&, const std::shared_ptr<TQIviDCPowerChannels>&, std::int32_t,
               const CollectionDetail&, const CollectionDetail&) { OnCollectionChanged(); }));
    storeConnections_.emplace_back(
        store.OutputStateChanged.Connect([this](std::int32_t channelIndex, std::int32_t, bool) {
            OnOutputStateChanged(channelIndex);
        }));
    storeConnections_.emplace_back(
        store.MeasureComplete.Connect([this](std::int32_t channelIndex, std::int32_t, double) {
            Quietly([&] { OnMeasureComplete(channelIndex); });
        }));
    storeConnections_.emplace_back(store.DisplayParamsChanged.Connect(
        [this](std::int32_t params) { OnDisplayParams(params); }));
}

// Drops every signal handle before the store, reporter and IO references, so no reaction can run
// against released objects.
void XUIDCPower2::Release() {
    connections_.clear();
    storeConnections_.clear();
    store_.reset();
    reporter_.reset();
    io_ = nullptr;
}

// Replays the reactions for each bit set in state, rebuilding the display after a state is
// applied. In design mode, or without a store or reporter, only the channel line is refreshed.
void XUIDCPower2::SetUiState(std::int32_t state) {
    uiState_ = state;
    // Into design mode or out of it: the channel line says what is known in that mode.
    Quietly([&] {
        if (store_ && store_->Channels()->Count() > 0) RefreshChannelDisplay();
    });
    if ((state & IPanel::kDesignModeBit) != 0 || !store_ || !reporter_) return;
    if ((state & kInitializedBit) != 0) OnInitialized();
    if ((state & kConfiguredBit) != 0) OnConfigured();
    if ((state & kLoadedBit) != 0) OnDisplayParams(store_->DisplayParams());
    if ((state & kErrorShownBit) != 0) {
        OnError(reporter_->LastErrorCode(), reporter_->LastErrorSource(),
                reporter_->LastErrorDescription());
    }
}

// to_chars writes the shortest text that reads back to the same double. That text is parsed as an
// entry in volts with 3 digits; an empty string means no active channel, a conversion failure or a
// rejected entry.
QString XUIDCPower2::GetOutputString() const {
    const auto channel = Active();
    if (!channel) return {};
    std::array<char, 32> buffer{};
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), channel->VoltageLevel());
    if (ec != std::errc{}) return {};
    const auto entry = ParseEngineeringEntry(std::string_view(buffer.data(), end), "V", 3);
    return entry ? QString::fromStdString(entry->display) : QString();
}

std::shared_ptr<TQIviDCPowerChannel> XUIDCPower2::Active() const {
    if (!store_ || store_->Channels()->Count() == 0) return nullptr;
    return store_->Channels()->ActiveChannel();
}

// ---- reactions ------------------------------------------------------------------------------

void XUIDCPower2::OnInitialized() {
    // Initialization forces ReadDriverInfo to reread the driver prefix and simulation flag even if
    // they were read before.
    uiState_ |= kInitializedBit;
    Quietly([&] { ComputeDisplayParams(); });
    Quietly([&] { ReadDriverInfo(true); });
    RefreshArrows();
}

// Records per channel the level Configure just sent. Example: a channel refused at 5 V while
// configured at 3 V, then configured with 4 V, loses its refusal because 3 differs from 4;
// configuring 3 V again would keep it.
void XUIDCPower2::OnConfigured() {
    uiState_ |= kConfiguredBit;
    Quietly([&] {
        for (const auto& channel : *store_->Channels()) {
            Programmed& programmed = ProgrammedOf(*channel);
            // A refusal stands until the instrument takes another level than it held then.
            if (programmed.configured != channel->VoltageLevel()) programmed.refused.reset();
            programmed.configured = channel->VoltageLevel();
        }
    });
    // Without polling, a reading taken before is of settings the instrument no longer has.
    if (!Polling()) measured_.clear();
    Quietly([&] { ComputeDisplayParams(); });
    Quietly([&] { ReadDriverInfo(false); });
    RefreshArrows();
}

// An empty collection resets every readout to its placeholder; otherwise the active channel's
// values are shown.
void XUIDCPower2::OnCollectionChanged() {
    Quietly([&] {
        if (store_->Channels()->Count() == 0) {
            ShowEmptyState();
        } else {
            RefreshChannelDisplay();
        }
    });
    RefreshArrows();
}

// channelIndex is 1-based, and indices outside 1..Count are ignored. A channel is added to
// measured_ once, and only while the session is configured, so readings from an unconfigured
// session are never shown as live.
void XUIDCPower2::OnMeasureComplete(std::int32_t channelIndex) {
    const auto& channels = *store_->Channels();
    if (channelIndex < 1 || channelIndex > channels.Count()) return;
    const auto& channel = *(channels.begin() + (channelIndex - 1));
    if (!Measured(*channel) && sessionConfigured_) measured_.push_back(channel);
    // Only the shown output's readouts can change.
    if (channel == Active()) RefreshMeasured(*channel);
}

// Returns early when neither the configured state nor the auto-query indicator would change.
// Leaving the configured state forgets every reading.
void XUIDCPower2::OnSessionState(std::int32_t state) {
    if (state == kStateBusy) return;  // an operation runs; the state it leaves decides
    const bool configured = state == kStateConfigured;
    const bool polling = Polling();
    const bool indicator = autoQueryWanted_ && polling;
    if (configured == sessionConfigured_ && indicator == Wanted(kAutoQuery)) return;
    sessionConfigured_ = configured;
    if (!configured) measured_.clear();
    SetWanted(kAutoQuery, indicator);
    Quietly([&] { RefreshChannelDisplay(); });
}

// Polling needs an IO object, auto query switched on, and a running timer (a nonzero timer ID).
bool XUIDCPower2::Polling() const {
    return io_ != nullptr && io_->AutoQueryEnabled() && io_->PollTimer().TimerID() != 0;
}

// measured_ holds weak references, and an expired one never matches a live channel.
bool XUIDCPower2::Measured(const TQIviDCPowerChannel& channel) const {
    return std::any_of(measured_.begin(), measured_.end(),
                       [&](const auto& c) { return c.lock().get() == &channel; });
}

// Records are keyed by lower-cased name, so "Out1" and "OUT1" share one record. A channel seen for
// the first time gets a record with nothing configured or refused.
XUIDCPower2::Programmed& XUIDCPower2::ProgrammedOf(const TQIviDCPowerChannel& channel) {
    const std::string name = ToLower(channel.Name());
    const auto found = std::find_if(programmed_.begin(), programmed_.end(),
                                    [&](const Programmed& p) { return p.name == name; });
    if (found != programmed_.end()) return *found;
    return programmed_.emplace_back(Programmed{name, std::nullopt, std::nullopt, {}});
}

// Only channels whose level differs from what was last configured are marked, since Configure
// would have changed only those.
void XUIDCPower2::RecordRefused(std::int32_t number, const std::string& description) {
    const QString reason =
        QStringLiteral("error %1: %2").arg(number).arg(QString::fromStdString(description));
    for (const auto& channel : *store_->Channels()) {
        Programmed& programmed = ProgrammedOf(*channel);
        if (programmed.configured == channel->VoltageLevel()) continue;
        programmed.refused = channel->VoltageLevel();
        programmed.reason = reason;
    }
}

// A channel counts as tripped when its last over-voltage or over-current state is set.
void XUIDCPower2::OnOutputStateChanged(std::int32_t channelIndex) {
    Quietly([&] {
        // The report is about its own channel: only that one's trip state changes.
        const auto channel = store_->Channels()->Item(channelIndex);
        ChannelAccess::SetTripped(*channel, channel->LastStates(tqividcpowerOutputOverVoltage) ||
                                                channel->LastStates(tqividcpowerOutputOverCurrent));
        if (channel == Active()) RefreshChannelDisplay();
    });
}

// Bit 1 shows measured voltage, bit 2 measured current and bit 8 asks for auto query, matching
// what ComputeDisplayParams builds.
void XUIDCPower2::OnDisplayParams(std::int32_t params) {
    showMeasuredVoltage_ = (params & 1) != 0;
    showMeasuredCurrent_ = (params & 2) != 0;
    // The indicator asks for polling and shows only while the instrument is polled.
    autoQueryWanted_ = (params & 8) != 0;
    SetWanted(kAutoQuery, autoQueryWanted_ && Polling());
    Quietly([&] { RefreshChannelDisplay(); });
}

// A failed output-state query with failure text is shown as a warning listing the failed states.
// Any other error lights ERROR with its number and description and sets kErrorShownBit, so
// SetUiState can show it again.
void XUIDCPower2::OnError(std::int32_t number, const std::string& source,
                          const std::string& description) {
    const bool queryFailure =
        store_ && Operation(source) == "QueryOutputState" && !store_->QueryFailText.empty();
    if (queryFailure) {
        SetWanted(kWarning, true);
        ElementAt(kWarning)->setToolTip(QStringLiteral("Query failed on state(s): ") +
                                        QString::fromStdString(store_->QueryFailText));
    } else {
        SetWanted(kError, true);
        ElementAt(kError)->setToolTip(
            QStringLiteral("Error %1: %2").arg(number).arg(QString::fromStdString(description)));
        uiState_ |= kErrorShownBit;
        // A session that fell back to Initialized had its Configure refused.
        if (store_ && reporter_ && reporter_->State() == kStateInitialized) {
            Quietly([&] { RecordRefused(number, description); });
            Quietly([&] { RefreshChannelDisplay(); });
        }
    }
    UpdateIndicators();
}

// Below the design size the text shrinks with the panel, so a readout is never cut to a number
// that was not measured (".000" for "5.000"); above it the text keeps its design size.
void XUIDCPower2::AfterResize() {
    // The factor is capped at 1. Example: a panel of 171 by 120 pixels gives 0.5, so an 18-pixel
    // readout becomes 9 and a 9-pixel status label becomes 4, which is raised to the minimum of 6.
    const QSize design = sizing_.DesignSize();
    if (!design.isEmpty()) {
        const double factor =
            std::min({1.0, double(width()) / design.width(), double(height()) / design.height()});
        for (const Place& place : kPlaces) {
            XWinLabel* label = ElementAt(place.index);
            const int pixels = designFontPixels_.at(static_cast<std::size_t>(place.index));
            if (pixels <= 0) continue;
            QFont font = label->font();
            font.setPixelSize(std::max(6, static_cast<int>(pixels * factor)));
            label->setFont(font);
        }
    }
    UpdateIndicators();
}

// Disabling or enabling the panel greys or restores the channel arrows.
void XUIDCPower2::changeEvent(QEvent* event) {
    FramedPanel::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) RefreshArrows();
}

// ---- what is shown --------------------------------------------------------------------------

void XUIDCPower2::ComputeDisplayParams() {
    // Example: voltage and current measurement flags with an interval of 2 give params 1 | 2 | 8 =
    // 11.
    const std::int32_t flags = store_->AutoQueryFlags();
    std::int32_t params = 0;
    if ((flags & tqividcpowerMeasVoltage) != 0) params |= 1;
    if ((flags & tqividcpowerMeasCurrent) != 0) params |= 2;
    if (store_->AutoQueryInterval() >= 1) params |= 8;
    store_->SetDisplayParams(params);
}

void XUIDCPower2::RefreshReadouts(const TQIviDCPowerChannel& channel) {
    RefreshSetLevel(channel);
    RefreshMeasured(channel);
}

// A reading is live only when the measurement extension is present, the output is on, not tripped
// and already measured. If a value is not live or its display is switched off, the readout shows
// kNotLiveText with a blank unit.
void XUIDCPower2::RefreshMeasured(const TQIviDCPowerChannel& channel) {
    const auto show = [this](int number, int unit, std::optional<double> value,
                             const char* letter) {
        // A poll mostly measures what is shown already: then nothing is formatted or set.
        Shown& shown = number == kMeasuredVoltage ? shownVoltage_ : shownCurrent_;
        if (shown.known && shown.value == value) return;
        shown = {true, value};
        if (!value) {
            ElementAt(number)->setText(Text(kNotLiveText));
            ElementAt(unit)->setText(QStringLiteral(" "));
            return;
        }
        const EngineeringParts parts = FormatEngineeringParts(*value, 3);
        ElementAt(number)->setText(QString::fromStdString(parts.number));
        ElementAt(unit)->setText(QString::fromStdString(parts.prefix) + QLatin1String(letter));
    };
    const bool live = (store_->Extensions() & tqividcpowerMeasurementExt) != 0 &&
                      channel.OutputEnabled() && !channel.Tripped() && Measured(channel);
    show(kMeasuredVoltage, kVoltageUnit,
         live && showMeasuredVoltage_ ? channel.LastVoltage() : std::nullopt, "V");
    show(kMeasuredCurrent, kCurrentUnit,
         live && showMeasuredCurrent_ ? channel.LastCurrent() : std::nullopt, "A");
}

// Four cases choose the colour and tooltip: refused with nothing configured; refused and still
// asking for or holding the refused level; never configured; and changed since configuring.
// Example: configured 5 V with a setting of 6 V and no refusal shows 5.000 in the pending colour,
// with the tip "6.000 V is not configured yet; the instrument holds 5.000 V".
void XUIDCPower2::RefreshSetLevel(const TQIviDCPowerChannel& channel) {
    const Programmed& programmed = ProgrammedOf(channel);
    const double setting = channel.VoltageLevel();
    // What the instrument holds; before any Configure, the level Configure would send.
    const double shown = programmed.configured.value_or(setting);
    const EngineeringParts parts = FormatEngineeringParts(shown, 3);
    ElementAt(kSetLevel)->setText(QString::fromStdString(parts.number));
    ElementAt(kSetUnit)->setText(QString::fromStdString(parts.prefix) + QLatin1Char('V'));
    QColor colour = kReadoutColour;
    QString tip;
    if (programmed.refused && !programmed.configured) {
        // Refused before anything was configured: what the instrument holds is not known.
        ElementAt(kSetLevel)->setText(Text(kNotLiveText));
        ElementAt(kSetUnit)->setText(QStringLiteral(" "));
        colour = kRefusedColour;
        tip = QStringLiteral("Refused: the instrument did not take %1 (%2)")
                  .arg(LevelText(*programmed.refused), programmed.reason);
    } else if (programmed.refused && (setting == *programmed.refused || setting == shown)) {
        colour = kRefusedColour;
        tip = QStringLiteral("Refused: the instrument did not take %1 (%2); it holds %3")
                  .arg(LevelText(*programmed.refused), programmed.reason, LevelText(shown));
    } else if (!programmed.configured) {
        colour = kPendingColour;
        tip = QStringLiteral("Not configured yet: Configure sends %1").arg(LevelText(setting));
    } else if (setting != shown) {
        colour = kPendingColour;
        tip = QStringLiteral("%1 is not configured yet; the instrument holds %2")
                  .arg(LevelText(setting), LevelText(shown));
    }
    Mark(*ElementAt(kSetLevel), colour, tip);
    // The unit keeps its existing tooltip; only its colour follows the readout.
    Mark(*ElementAt(kSetUnit), colour, ElementAt(kSetUnit)->toolTip());
}

// Sets colour and tooltip only when they differ, so a poll that changes nothing does not touch the
// label.
void XUIDCPower2::Mark(XWinLabel& label, const QColor& colour, const QString& tooltip) {
    if (label.ForeColor() != colour) label.SetForeColor(colour);
    if (label.toolTip() != tooltip) label.setToolTip(tooltip);
}

// Constant-current and unregulated flags show only while the output is on. The OVP and OCP labels
// switch between the "on" and "tripped" colours.
void XUIDCPower2::ApplyStates(const TQIviDCPowerChannel& channel) {
    const bool enabled = channel.OutputEnabled();
    SetWanted(kConstantCurrent, enabled && channel.LastStates(tqividcpowerOutputConstantCurrent));
    SetWanted(kUnregulated, enabled && channel.LastStates(tqividcpowerOutputUnregulated));
    const auto protection = [&](int index, std::int32_t state, const char* name) {
        XWinLabel* label = ElementAt(index);
        if (enabled && channel.LastStates(state)) {
            Mark(*label, kProtectionTripped,
                 QStringLiteral("%1 Protection has disabled the output").arg(name));
        } else {
            Mark(*label, kProtectionOn, QStringLiteral("%1 Protection is on").arg(name));
        }
    };
    protection(kOVP, tqividcpowerOutputOverVoltage, "Over-Voltage");
    protection(kOCP, tqividcpowerOutputOverCurrent, "Over-Current");
    SetWanted(kTrip, channel.Tripped());
}

// With no active channel only visibility is refreshed. The name line reads, for example, "Out1
// (On, not configured)" at run time before a configure. OCP is wanted only when the current-limit
// behaviour is to trip.
void XUIDCPower2::RefreshChannelDisplay() {
    const auto channel = Active();
    if (channel) {
        const char* state = !channel->OutputEnabled() ? "Off"
                            : channel->Tripped()      ? "Disabled"
                                                      : "On";
        // At run time the word is the setting's until the instrument was configured with it.
        const bool running = (uiState_ & IPanel::kDesignModeBit) == 0;
        ElementAt(kChannelName)
            ->setText(QStringLiteral("%1 (%2%3)")
                          .arg(QString::fromStdString(channel->Name()), QLatin1String(state),
                               running && !sessionConfigured_ ? QStringLiteral(", not configured")
                                                              : QString()));
        RefreshReadouts(*channel);
        ApplyStates(*channel);
        SetWanted(kOVP, channel->OVPEnabled());
        SetWanted(kOCP, channel->CurrentLimitBehavior() == tqividcpowerCurrentTrip);
    }
    UpdateIndicators();
}

// Driver prefix and simulation are read on a forced call or the first call only. The query-failure
// warning and display parameters are applied on every call; loaded is emitted on the first call
// and on each forced call.
void XUIDCPower2::ReadDriverInfo(bool forced) {
    if (forced || !loaded_) {
        for (const int index : kChannelAreaFlags) SetWanted(index, true);
        SetWanted(kDriver, true);
        Quietly([&] {
            ElementAt(kDriver)->setText(QString::fromStdString(
                io_->GetAttributeViString(IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX, "")));
        });
        Quietly([&] {
            SetWanted(kSimulated, io_->GetAttributeViBoolean(IVIDCPWR_ATTR_SIMULATE, "") != 0);
        });
    }
    if (!store_->QueryFailText.empty()) OnError(0, "QueryOutputState", "");
    OnDisplayParams(store_->DisplayParams());
    if (forced || !loaded_) {
        uiState_ |= kLoadedBit;
        loaded_ = true;
        Q_EMIT loaded();
    }
}

// Clearing shownVoltage_ and shownCurrent_ makes the next reading format and set its text again
// instead of matching the cache.
void XUIDCPower2::ShowEmptyState() {
    for (const int index : kStatusLabels) SetWanted(index, false);
    SetWanted(kAutoQuery, false);
    for (const int index : {kSetLevel, kMeasuredVoltage, kMeasuredCurrent}) {
        ElementAt(index)->setText(QStringLiteral("000.000"));
    }
    ElementAt(kSetUnit)->setText(QStringLiteral("V"));
    ElementAt(kVoltageUnit)->setText(QStringLiteral("V"));
    ElementAt(kCurrentUnit)->setText(QStringLiteral("A"));
    ElementAt(kChannelName)->setText(QStringLiteral("<No Channels>"));
    shownVoltage_ = {};
    shownCurrent_ = {};
    UpdateIndicators();
}

// Arrows grey out when the panel is disabled, there is no store, or there is at most one channel.
// Pictures are reloaded only when that state changes or when no picture has been set yet.
void XUIDCPower2::RefreshArrows() {
    const bool greyed = !isEnabled() || !store_ || store_->Channels()->Count() <= 1;
    for (const int index : {kPrevious, kNext}) ElementAt(index)->setEnabled(!greyed);
    if (greyed == greyedArrows_ && !ElementAt(kNext)->pixmap().isNull()) return;
    greyedArrows_ = greyed;
    ElementAt(kPrevious)->setPixmap(
        Picture(greyed ? Artwork::PreviousGreyed : Artwork::Previous, PlaceOf(kPrevious)));
    ElementAt(kNext)->setPixmap(
        Picture(greyed ? Artwork::NextGreyed : Artwork::Next, PlaceOf(kNext)));
}

// The active position is 1-based, and a position below 1 is treated as 1. Example with 3 channels:
// stepping -1 from 1 gives (0 - 1 + 3) % 3 + 1 = 3, and stepping 1 from 3 gives (2 + 1 + 3) % 3 +
// 1 = 1.
void XUIDCPower2::StepChannel(int step) {
    if (!store_) return;
    Quietly([&] {
        const auto channels = store_->Channels();
        const std::int32_t count = channels->Count();
        if (count == 0) return;
        const std::int32_t at = std::max(channels->IndexOf(channels->ActiveChannel().get()), 1);
        const std::int32_t next = (at - 1 + step + count) % count + 1;
        channels->SetActiveChannel(channels->Item(next));
    });
}

// Sizes are compared in twips. Example: 150 by 60 pixels is 2250 by 900 twips, which leaves room
// for the channel area (above 2000 and 750) but not for the status labels (2250 is not above
// 2750). Readouts show whenever they are wanted.
void XUIDCPower2::UpdateIndicators() {
    const int w = PixelsToTwips(width());
    const int h = PixelsToTwips(height());
    const bool roomForChannel = w > 2000 && h > 750;
    const bool roomForStatus = w > 2750 && h > 1100;
    for (const Place& place : kPlaces) {
        bool room = roomForStatus;
        if (std::find(std::begin(kChannelArea), std::end(kChannelArea), place.index) !=
            std::end(kChannelArea)) {
            room = roomForChannel;
        } else if (std::find(std::begin(kReadouts), std::end(kReadouts), place.index) !=
                   std::end(kReadouts)) {
            room = true;
        }
        ElementAt(place.index)->setVisible(Wanted(place.index) && room);
    }
}

// Every flag is cleared first, so only the listed indices start wanted.
void XUIDCPower2::ResetWanted() {
    wanted_.fill(false);
    for (const int index : kChannelAreaFlags) SetWanted(index, true);
}

}  // namespace tqivi
