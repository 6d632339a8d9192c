/*
 * Builds the few Russian words shown after a report run from a PlayTally: the domestic and foreign
 * plays counted, then the plays left out for unclassified performers and for songs missing from
 * the catalogue, each left-out part only when it has plays. RussianPlural picks the noun form from
 * the last two digits of the number.
 */
#include "app/core/RunSummary.h"

#include "app/core/ListCaptions.h"

namespace velt {

const char* RussianPlural(std::int64_t n, const char* one, const char* few, const char* many)
{
    // C++ % keeps the sign of n, so negating a negative remainder gives the last two digits of
    // |n|: -21 gives 21, which then takes `one` like 21.
    const std::int64_t a = n < 0 ? -(n % 100) : n % 100; // the last two digits decide
    const std::int64_t last = a % 10;
    // 11-14 take `many` whatever their last digit: 112 gives 12 → many, while 121 gives 21 → one.
    if (a >= 11 && a <= 14)
        return many;
    if (last == 1)
        return one;
    if (last >= 2 && last <= 4)
        return few;
    return many;
}

std::string RunSummaryText(const PlayTally& tally)
{
    const auto plays = [](std::int64_t n) {
        return GroupedNumber(n) + " " + RussianPlural(n, "исполнение", "исполнения", "исполнений");
    };
    // Numbers as the list captions write them: "153 415".
    std::string text = "Учтено исполнений: отечественных " + GroupedNumber(tally.domestic) + ", зарубежных " +
                       GroupedNumber(tally.foreign) + ".";
    std::string skipped;
    if (tally.unclassifiedPlays > 0) {
        const auto performers = static_cast<std::int64_t>(tally.unclassified.size());
        // "… исполнений [кого?] 28 исполнителей": the performers in the genitive.
        skipped += plays(tally.unclassifiedPlays) + " " + GroupedNumber(performers) + " " +
                   RussianPlural(performers, "неклассифицированного исполнителя",
                                 "неклассифицированных исполнителей", "неклассифицированных исполнителей");
    }
    if (tally.unknownSongPlays > 0) {
        if (!skipped.empty())
            skipped += "; ";
        // The singular wording is chosen by the number of distinct songs, not by their plays: 52
        // plays of one song still read "песни, которой".
        skipped += plays(tally.unknownSongPlays) + " " +
                   (tally.unknownSongs == 1 ? "песни, которой" : "песен, которых") + " нет в каталоге";
    }
    text += skipped.empty() ? " Ничего не пропущено." : " Пропущено: " + skipped + ".";
    return text;
}

} // namespace velt
