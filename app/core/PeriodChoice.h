#pragma once
// The report period as the window chooses it: an item of the month list
// CBMonth and the year box RXYear.
#include "report/Period.h"

namespace velt {

// The period of CBMonth's item `index` (0..11: January to December) in the
// year RXYear shows (its whole part). velt::DateError when no item is
// selected (-1) or the year is not 1 to 9999.
Period PeriodOfChoice(int index, double year);

} // namespace velt
