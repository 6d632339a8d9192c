#pragma once
// The few words the window shows after a report run: what was counted and
// what was left out, to be read at a glance (UTF-8, Russian).
#include "report/ReportRun.h"

#include <cstdint>
#include <string>

namespace velt {

// The form of a Russian noun after the number n: `one` after 1, 21, 101,
// ...; `few` after 2-4, 22-24, ...; `many` after 0, 5-20, 25-30, 111-114, ...
const char* RussianPlural(std::int64_t n, const char* one, const char* few, const char* many);

// "Учтено исполнений: отечественных 789, зарубежных 762. Пропущено: 140
// исполнений 28 неклассифицированных исполнителей; 52 исполнения песен,
// которых нет в каталоге." Each left-out part only when it has plays;
// "Ничего не пропущено." when neither has.
std::string RunSummaryText(const PlayTally& tally);

} // namespace velt
