// What the served instrument's dispatcher and its handlers share: error numbers, the shape of
// a command row and of a request, command-tree patterns.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "serve/scpi_instrument.h"

namespace tqivi::scpi {

inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kSyntaxError = -102;
inline constexpr std::int32_t kDataTypeError = -104;
inline constexpr std::int32_t kParameterNotAllowed = -108;
inline constexpr std::int32_t kMissingParameter = -109;
inline constexpr std::int32_t kUndefinedHeader = -113;
inline constexpr std::int32_t kInvalidSuffix = -131;
inline constexpr std::int32_t kTriggerIgnored = -211;
inline constexpr std::int32_t kDataOutOfRange = -222;
inline constexpr std::int32_t kIllegalParameterValue = -224;
inline constexpr std::int32_t kQueueOverflow = -350;
inline constexpr std::int32_t kFixedMode = 309;

/// What a command addresses when it names no output.
enum class Scope : unsigned char {
    None,     ///< the instrument as a whole; a channel list is not allowed
    Output,   ///< the selected output (the first one without selection)
    Outputs,  ///< every output
};

/// How a row is offered by a profile.
enum class Offer : unsigned char {
    Always,    ///< every served instrument has it
    Spelling,  ///< the profile spells the command of `offeredBy` in this row's form
    State,     ///< the profile reads an output state with this query
};

struct ScpiInstrument::Row {
    std::string_view pattern;
    Offer offer;
    std::string_view CommandSpellings::*offeredBy;
    std::int32_t (ScpiInstrument::*handler)(Request&, std::string&);
    Scope scope;
    /// The setting a setting's handler reads and writes; for a range or a measurement the
    /// attribute of the same quantity (voltage level or current limit); for a trip query the
    /// output state.
    ViAttr attribute = 0;
    /// Replies of a boolean query as YES/NO rather than 1/0.
    bool yesNo = false;
};

struct ScpiInstrument::Request {
    const Row& row;
    bool query;
    std::span<const std::string_view> arguments;  ///< without the channel list
    std::vector<std::size_t> outputs;
    Connection& connection;
    /// The numeric suffix of a header node ("ISUM2"), 0 when none.
    unsigned suffix = 0;
};

struct PatternNode {
    std::string_view mnemonic;
    bool optional;
    bool numbered;  ///< "ISUMmary#": the word may end in a number
};

/// "[SOURce:]VOLTage[:LEVel]" as nodes; each pair of brackets holds one node.
std::vector<PatternNode> PatternNodes(std::string_view pattern);
/// Whether the nodes of a header are a form of the pattern; suffix gets a node's number.
bool Matches(std::span<const PatternNode> pattern, std::span<const std::string_view> nodes,
             unsigned& suffix);

/// Client text fit to be quoted in an error: printable ASCII only, cut short.
std::string Sanitised(std::string_view text);

}  // namespace tqivi::scpi
