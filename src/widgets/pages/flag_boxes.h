// Check boxes that each stand for one bit of a stored mask: the pages' extensions and query flags.
#pragma once

#include <QCheckBox>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tqivi {

/// One check box: its caption, tooltip and the bit it sets in the mask.
struct FlagBox {
    const char* caption;
    const char* tooltip;
    std::int32_t bit;
};

/// A check box with flag's caption and tooltip.
inline QCheckBox* MakeFlagBox(const FlagBox& flag, QWidget* parent) {
    auto* box = new QCheckBox(QString::fromLatin1(flag.caption), parent);
    box->setToolTip(QString::fromLatin1(flag.tooltip));
    return box;
}

/// Checks each box whose flag's bit is set in mask; boxes[i] stands for flags[i].
inline void ShowFlags(std::span<const FlagBox> flags, std::span<QCheckBox* const> boxes,
                      std::int32_t mask) {
    for (std::size_t i = 0; i < flags.size(); ++i) boxes[i]->setChecked((mask & flags[i].bit) != 0);
}

/// The mask of the checked boxes' bits; boxes[i] stands for flags[i].
inline std::int32_t CheckedFlags(std::span<const FlagBox> flags,
                                 std::span<QCheckBox* const> boxes) {
    std::int32_t mask = 0;
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (boxes[i]->isChecked()) mask |= flags[i].bit;
    return mask;
}

}  // namespace tqivi
