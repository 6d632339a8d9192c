#pragma once
// The report period as the window chooses it: an item of the month list
// CBMonth and the year box RXYear. The list keeps the twelve month names
// first, as it always had them, and offers after them the four quarters and
// the whole year; the year box applies to each. A range of days is left to
// the command line, so that the window keeps its layout.
#include "report/Period.h"

#include <string>
#include <vector>

namespace velt {

// The items after the twelve month names: "I квартал" .. "IV квартал",
// "Год" (UTF-8).
const std::vector<std::string>& PeriodChoiceItems();

// Positions in CBMonth: 0..11 the months, then the quarters and the year.
inline constexpr int kFirstQuarterChoice = 12;
inline constexpr int kYearChoice = 16;

// The period of CBMonth's item `index` in the year RXYear shows (its whole
// part). velt::DateError when no item is selected (-1), the index is past
// the list, or the year is not 1 to 9999.
Period PeriodOfChoice(int index, double year);

} // namespace velt
