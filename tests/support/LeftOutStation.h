#pragma once
// A small station whose March 2025 report leaves plays out for every reason
// there is, worked out by hand. The tests of the run, the command line and
// the window check their figures against it.
//
// Categories 10 "Поп" and 20 "Рок" are meant to be ticked, 30 "Джинглы" not.
// Songs and performers (names Windows-1251):
//   1 Звезда by Кино               domestic
//   2 Bad by Michael Jackson        foreign
//   3 Jingle, 4 Intro by Station    no row in the association table
//   5 Demo by Garage Band           classified once, then set to -1 (its row removed)
//   6 Remix by Ghost                no row (a test may give it an odd group)
//   7 Вальс by Гость                no row
// Plays of March 2025 from the ticked categories:
//   Звезда 3, Bad 2;
//   Station 5 (Jingle 4, Intro 1), Garage Band 2, Ghost 2, Гость 2;
//   SongID 999 twice and 998 once (not in the catalogue), 0 once, -5 once,
//   and one without a SongID.
// Plays that are left out of nothing, because they are not the period's or
// not from a ticked category: Jingle 3 times and SongID 999, 0 and an empty
// one in category 30; SongID 0 on 28 February and 1 April; Jingle twice in
// April; Demo late on 28 February.
#include "tests/support/SchedulerFolder.h"

namespace velt::testing {

SchedulerData LeftOutStation();

} // namespace velt::testing
