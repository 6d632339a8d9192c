/*
 * Builds the Russian texts shown around the performer lists: numbers grouped by thousands, a
 * list's count and caption, that caption shortened to a pixel width, the plays after a name and
 * the undefined list's tool tip. Every number passes through GroupedNumber. FitListCaption builds
 * each candidate through ListCaptionText and asks the caller's `measure` for its width, so it has
 * no knowledge of fonts itself.
 */
#include "app/core/ListCaptions.h"

#include "app/core/RunSummary.h"

namespace velt {

namespace {

const char* const kNoBreakSpace = "\u00A0";
const char* const kEllipsis = "…";

// Whether the byte starts a UTF-8 character (is not a continuation byte).
bool StartsCharacter(char c)
{
    // UTF-8 continuation bytes have the form 10xxxxxx; a cut placed before one would split a
    // character in two.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

} // namespace

const char* const kListCaptions[3] = {"Неопределенное (пропустить)", "Отечественное", "Зарубежное"};

std::string GroupedNumber(std::int64_t n)
{
    // The negation is done in unsigned arithmetic, so the lowest int64 value, whose magnitude does
    // not fit in int64, still gets its right digits.
    const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    const std::string digits = std::to_string(magnitude);
    std::string out = n < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit that has a multiple of three digits after it: for
        // 1234567 (seven digits) that is before i = 1 and i = 4, giving "1 234 567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += kNoBreakSpace;
        out += digits[i];
    }
    return out;
}

std::string ListCountText(std::int64_t shown, std::int64_t total, bool searching)
{
    if (!searching)
        return GroupedNumber(total);
    return GroupedNumber(shown) + " из " + GroupedNumber(total);
}

std::string ListCaptionText(std::string_view words, std::string_view count)
{
    return std::string(words) + " — " + std::string(count);
}

std::string FitListCaption(std::string_view words, std::string_view count, int width,
                           const std::function<int(std::string_view)>& measure)
{
    std::string whole = ListCaptionText(words, count);
    if (measure(whole) <= width)
        return whole;
    // The longest beginning of the words, whole characters without the
    // blanks before the cut, that fits with the mark and the count.
    for (std::size_t len = words.size(); len > 0; --len) {
        if (len < words.size() && !StartsCharacter(words[len]))
            continue;
        std::string_view head = words.substr(0, len);
        while (!head.empty() && head.back() == ' ')
            head.remove_suffix(1);
        // Nothing was cut here, which happens only at the full length with no trailing blanks;
        // adding "…" would claim a cut that did not happen.
        if (head.size() == words.size())
            continue;
        std::string cut = ListCaptionText(std::string(head) + kEllipsis, count);
        if (measure(cut) <= width)
            return cut;
    }
    std::string mark = ListCaptionText(kEllipsis, count);
    if (measure(mark) <= width)
        return mark;
    // This is the last resort and is returned without measuring it.
    return std::string(count);
}

std::string PlaysDetail(std::int64_t plays)
{
    return " (" + GroupedNumber(plays) + ")";
}

std::string OnAirUndefinedToolTip(const std::string& periodText, std::int64_t performers, std::int64_t plays)
{
    return "Исполнители без группы, прозвучавшие за " + periodText +
           " в отмеченных категориях: ровно те, чьи исполнения отчет пропустит (" +
           GroupedNumber(performers) + " " +
           RussianPlural(performers, "исполнитель", "исполнителя", "исполнителей") + ", " +
           GroupedNumber(plays) + " " + RussianPlural(plays, "исполнение", "исполнения", "исполнений") + ").";
}

} // namespace velt
