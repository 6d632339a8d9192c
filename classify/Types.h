#pragma once
#include "support/Text.h"

#include <cstdint>
#include <vector>

namespace velt {

// Artist groups: -1 undefined (left out; no row in the association table),
// 0 domestic, 1 foreign.
constexpr int kGroupUndefined = -1;
constexpr int kGroupDomestic = 0;
constexpr int kGroupForeign = 1;

// One row of the association table as loaded.
struct TAccEntry {
    Name64 FName;            // performer, Windows-1251, at most 64 characters
    std::int16_t FValue = 0; // 0 or 1 after loading, or -1 stored: undefined, as without a row
};

// One scheduler category; entry i belongs to item i of the category check list.
struct TCategoryEntry {
    std::int32_t CategoryID = 0;
    Name64 CatName; // Windows-1251, cut to 64 characters
};

using Names = std::vector<Name64>;

} // namespace velt
