/*
 * Formats AirShares, optionally with a judged target, in three layouts: a readable table with
 * fixed column widths, one-line JSON, and a CSV for a Russian locale. Each layout walks the days
 * and each day's windows, then the period's total and the total's windows, and finds the target
 * check for each place with CheckOf. Windows are referred to by index into shares.windows, so the
 * per-day and total window figures must line up with that list. The small helpers for percents,
 * air time and share ranges serve all three layouts.
 */
#include "app/core/AirShareTables.h"

#include <algorithm>
#include <cstddef>

namespace velt {

namespace {

// The text's width in characters (UTF-8: continuation bytes take none).
std::size_t Width(const std::string& s)
{
    // E.g. "Доля" is eight bytes and four characters, so padding it to a width of 6 adds two
    // blanks.
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string PadLeft(const std::string& s, std::size_t width)
{
    const std::size_t w = Width(s);
    // Text already as wide as the column, or wider, comes back unpadded, so an overlong cell
    // shifts the rest of its line rather than being cut.
    return w >= width ? s : std::string(width - w, ' ') + s;
}

std::string PadRight(const std::string& s, std::size_t width)
{
    const std::size_t w = Width(s);
    return w >= width ? s : s + std::string(width - w, ' ');
}

std::string RangeText(const ShareRange& r, char point = '.')
{
    // With no low end there is no share, shown as "—". Equal ends print once; otherwise the text
    // is "low–high" with an en dash.
    if (!r.low)
        return "—";
    if (*r.low == *r.high)
        return ShareText(r.low, point);
    return ShareText(r.low, point) + "–" + ShareText(r.high, point);
}

// The check made of a day's window (or whole day: window nothing), if any.
const TargetCheck* CheckOf(const std::optional<JudgedTarget>& target, std::optional<std::int64_t> day,
                           std::optional<std::size_t> window)
{
    // A linear search for the check whose day and window both match. nullopt for both finds the
    // period's own check, and a day with a nullopt window finds that day's whole-day check.
    if (!target)
        return nullptr;
    for (const TargetCheck& c : target->checks)
        if (c.day == day && c.window == window)
            return &c;
    return nullptr;
}

// JSON helpers: the command line's layout.
std::string JsonShare(const ShareTenths& s)
{
    return s ? ShareText(s) : "null";
}

std::string JsonRange(const ShareRange& r)
{
    return "{\"share\": " + JsonShare(r.share) + ", \"low\": " + JsonShare(r.low) +
           ", \"high\": " + JsonShare(r.high) + "}";
}

// Emits the members without surrounding braces, so the callers can put "date" or "window" beside
// them in one object.
std::string JsonFigures(const AirFigures& f)
{
    return "\"plays\": {\"domestic\": " + std::to_string(f.domesticPlays) +
           ", \"foreign\": " + std::to_string(f.foreignPlays) +
           ", \"undefined\": " + std::to_string(f.undefinedPlays) +
           ", \"unknown\": " + std::to_string(f.unknownPlays) +
           "}, \"seconds\": {\"domestic\": " + std::to_string(f.domesticSeconds) +
           ", \"foreign\": " + std::to_string(f.foreignSeconds) +
           ", \"undefined\": " + std::to_string(f.undefinedSeconds) +
           "}, \"shares\": {\"plays\": " + JsonRange(ShareOf(f, ShareBasis::Plays)) +
           ", \"time\": " + JsonRange(ShareOf(f, ShareBasis::Time)) + "}";
}

// Pairs figures[k] with windows[k]; the loop runs over figures, so windows must have at least as
// many entries.
std::string JsonWindows(const std::vector<DayWindow>& windows, const std::vector<AirFigures>& figures)
{
    std::string out = "[";
    for (std::size_t k = 0; k < figures.size(); ++k) {
        if (k)
            out += ", ";
        out += "{\"window\": \"" + DayWindowText(windows[k]) + "\", " + JsonFigures(figures[k]) + "}";
    }
    return out + "]";
}

std::string CsvRow(const std::string& date, const std::string& window, const AirFigures& f,
                   const std::optional<JudgedTarget>& target, const TargetCheck* check)
{
    // The column order follows AirShareCsv's header: counts, then seconds, then share, low and
    // high for plays and then for time. Each share has a decimal comma and is left empty when
    // absent.
    std::string row = date + ";" + window + ";" + std::to_string(f.domesticPlays) + ";" +
                      std::to_string(f.foreignPlays) + ";" + std::to_string(f.undefinedPlays) + ";" +
                      std::to_string(f.unknownPlays) + ";" + std::to_string(f.domesticSeconds) + ";" +
                      std::to_string(f.foreignSeconds) + ";" + std::to_string(f.undefinedSeconds);
    for (ShareBasis b : {ShareBasis::Plays, ShareBasis::Time}) {
        const ShareRange r = ShareOf(f, b);
        for (const ShareTenths& s : {r.share, r.low, r.high})
            row += ";" + (s ? ShareText(s, ',') : std::string());
    }
    // The target column is added only when there is a target, so each row has as many fields as
    // the header.
    if (target)
        row += std::string(";") + (check && check->below ? "да" : "");
    return row + "\r\n";
}

} // namespace

const char* ShareBasisWord(ShareBasis b)
{
    return b == ShareBasis::Plays ? "plays" : "time";
}

const char* TargetPerWord(TargetPer p)
{
    switch (p) {
    case TargetPer::Period:
        return "period";
    case TargetPer::Day:
        return "day";
    case TargetPer::Window:
        return "window";
    }
    // Reached only for a value outside the three enumerators.
    return "period";
}

std::vector<const TargetCheck*> JudgedTarget::misses() const
{
    std::vector<const TargetCheck*> out;
    for (const TargetCheck& c : checks)
        if (c.below)
            out.push_back(&c);
    return out;
}

// E.g. 375 gives "37.5" and 350 gives "35".
std::string PercentText(std::int32_t tenths, char decimalPoint)
{
    std::string s = std::to_string(tenths / 10);
    if (tenths % 10 != 0)
        s += decimalPoint + std::to_string(tenths % 10);
    return s;
}

std::string AirTimeText(std::int64_t seconds)
{
    const char* sign = seconds < 0 ? "-" : "";
    // The magnitude is taken in unsigned arithmetic, so even the lowest int64 negates without
    // overflow. E.g. 3725 seconds gives "1:02:05", and hours never wrap at 24.
    const std::uint64_t s =
        seconds < 0 ? 0 - static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(seconds);
    const std::uint64_t m = s / 60 % 60, sec = s % 60;
    return sign + std::to_string(s / 3600) + ":" + (m < 10 ? "0" : "") + std::to_string(m) + ":" +
           (sec < 10 ? "0" : "") + std::to_string(sec);
}

std::string AirShareTextTable(const AirShares& shares, const std::optional<JudgedTarget>& target)
{
    std::string out =
        "Период: " + IsoDayText(shares.period.first) + " — " + IsoDayText(shares.period.last) + "\n";
    if (!shares.windows.empty()) {
        out += "Окна:";
        for (const DayWindow& w : shares.windows)
            out += " " + DayWindowText(w);
        out += "\n";
    }
    out += "Доля — отечественные / (отечественные + зарубежные), %; диапазон — от отечественных до\n"
           "отечественных с неопределенными, деленных на все исполнения песен из каталога.\n\n";

    // One width per column, 14 in all, so no line may pass more cells than that. The first two
    // columns (date, window) are left-aligned and the rest right-aligned.
    static const std::size_t widths[] = {10, 11, 7, 7, 7, 7, 6, 13, 11, 11, 11, 6, 13, 5};
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string l;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i)
                l += "  ";
            l += i < 2 ? PadRight(cells[i], widths[i]) : PadLeft(cells[i], widths[i]);
        }
        while (!l.empty() && l.back() == ' ')
            l.pop_back();
        out += l + "\n";
    };
    // Three header lines stack the column titles, and the empty cells keep the columns aligned.
    line({"", "", "Исполнения", "", "", "", "Доля", "", "Время", "", "", "Доля", "", ""});
    line({"Дата", "Окно", "отеч.", "заруб.", "неопр.", "нет в", "", "диапазон", "отеч.", "заруб.", "неопр.",
          "", "диапазон", target ? "цель" : ""});
    line({"", "", "", "", "", "катал.", "", "", "", "", "", "", "", ""});
    const auto row = [&](const std::string& date, const std::string& window, const AirFigures& f,
                         const TargetCheck* check) {
        const ShareRange p = ShareOf(f, ShareBasis::Plays), t = ShareOf(f, ShareBasis::Time);
        line({date, window, std::to_string(f.domesticPlays), std::to_string(f.foreignPlays),
              std::to_string(f.undefinedPlays), std::to_string(f.unknownPlays), ShareText(p.share),
              RangeText(p), AirTimeText(f.domesticSeconds), AirTimeText(f.foreignSeconds),
              AirTimeText(f.undefinedSeconds), ShareText(t.share), RangeText(t),
              check ? (check->below ? "ниже" : (check->judged ? "да" : "—")) : ""});
    };
    for (const DayShares& d : shares.days) {
        row(IsoDayText(d.day), "весь день", d.all, CheckOf(target, d.day, std::nullopt));
        for (std::size_t k = 0; k < d.windows.size(); ++k)
            row("", DayWindowText(shares.windows[k]), d.windows[k], CheckOf(target, d.day, k));
    }
    // The total's window rows never carry a check, so their target cell stays empty.
    row("Итого", "весь день", shares.total, CheckOf(target, std::nullopt, std::nullopt));
    for (std::size_t k = 0; k < shares.totalWindows.size(); ++k)
        row("", DayWindowText(shares.windows[k]), shares.totalWindows[k], nullptr);

    if (target) {
        const ShareTarget& t = target->target;
        out += "\nЦель: " + PercentText(t.tenths) + " % " +
               (t.by == ShareBasis::Plays ? "по исполнениям" : "по времени в эфире") +
               (t.per == TargetPer::Period
                    ? " за период"
                    : (t.per == TargetPer::Day ? " за каждый день" : " в каждом окне каждого дня")) +
               " (по нижней границе диапазона).\n";
        const std::vector<const TargetCheck*> misses = target->misses();
        // Counts the checks that had figures to judge. When there are no misses, zero judged
        // checks means nothing could be compared, and the target is not reported as met.
        std::size_t judged = 0;
        for (const TargetCheck& c : target->checks)
            judged += c.judged ? 1 : 0;
        if (misses.empty()) {
            out += judged == 0 ? "Оценить не по чему: нет исполнений песен из каталога.\n"
                               : "Цель достигнута.\n";
        } else {
            out += "Ниже цели: " + std::to_string(misses.size()) + " из " + std::to_string(judged) + "\n";
            for (const TargetCheck* c : misses) {
                // A check with no day belongs to the period; its window, if any, is named after
                // it.
                std::string where = c->day ? IsoDayText(*c->day) : "за период";
                if (c->window)
                    where += " " + DayWindowText(shares.windows[*c->window]);
                out += "  " + where + ": " + ShareText(c->range.low) + " % (верхняя граница " +
                       ShareText(c->range.high) + " %)\n";
            }
        }
    }
    return out;
}

std::string AirShareJson(const AirShares& shares, const std::optional<JudgedTarget>& target)
{
    std::string out = "{\"period\": {\"from\": \"" + IsoDayText(shares.period.first) + "\", \"to\": \"" +
                      IsoDayText(shares.period.last) + "\"}, \"windows\": [";
    for (std::size_t k = 0; k < shares.windows.size(); ++k)
        out += (k ? ", \"" : "\"") + DayWindowText(shares.windows[k]) + "\"";
    out += "], \"days\": [";
    for (std::size_t i = 0; i < shares.days.size(); ++i) {
        const DayShares& d = shares.days[i];
        out += (i ? ", " : "") + std::string("{\"date\": \"") + IsoDayText(d.day) + "\", " +
               JsonFigures(d.all) + ", \"windows\": " + JsonWindows(shares.windows, d.windows) + "}";
    }
    out += "], \"total\": {" + JsonFigures(shares.total) +
           ", \"windows\": " + JsonWindows(shares.windows, shares.totalWindows) + "}";
    if (target) {
        const ShareTarget& t = target->target;
        const std::vector<const TargetCheck*> misses = target->misses();
        // "met" is true whenever no check is below, even when none could be judged.
        out += ", \"target\": {\"percent\": " + ShareText(t.tenths) + ", \"by\": \"" + ShareBasisWord(t.by) +
               "\", \"per\": \"" + TargetPerWord(t.per) +
               "\", \"met\": " + (misses.empty() ? "true" : "false") + ", \"below\": [";
        for (std::size_t i = 0; i < misses.size(); ++i) {
            const TargetCheck& c = *misses[i];
            out += (i ? ", " : "") + std::string("{\"date\": ") +
                   (c.day ? "\"" + IsoDayText(*c.day) + "\"" : "null") + ", \"window\": " +
                   (c.window ? "\"" + DayWindowText(shares.windows[*c.window]) + "\"" : "null") +
                   ", \"low\": " + JsonShare(c.range.low) + ", \"high\": " + JsonShare(c.range.high) + "}";
        }
        out += "]}";
    }
    return out + "}\n";
}

std::string AirShareCsv(const AirShares& shares, const std::optional<JudgedTarget>& target)
{
    // Starts with the UTF-8 byte-order mark, so the spreadsheet reads the text as UTF-8.
    std::string out =
        "\xEF\xBB\xBF"
        "Дата;Окно;Отечественные исполнения;Зарубежные исполнения;Неопределенные исполнения;"
        "Исполнения песен не из каталога;Отечественные, с;Зарубежные, с;Неопределенные, с;"
        "Доля по исполнениям, %;Нижняя граница по исполнениям, %;Верхняя граница по исполнениям, %;"
        "Доля по времени, %;Нижняя граница по времени, %;Верхняя граница по времени, %";
    out += target ? ";Ниже цели\r\n" : "\r\n";
    // The whole day is written as a window spanning the day, so every row has a window field.
    const std::string wholeDay = "00:00-24:00";
    for (const DayShares& d : shares.days) {
        const std::string date = DottedDayText(d.day);
        out += CsvRow(date, wholeDay, d.all, target, CheckOf(target, d.day, std::nullopt));
        for (std::size_t k = 0; k < d.windows.size(); ++k)
            out += CsvRow(date, DayWindowText(shares.windows[k]), d.windows[k], target,
                          CheckOf(target, d.day, k));
    }
    out += CsvRow("Итого", wholeDay, shares.total, target, CheckOf(target, std::nullopt, std::nullopt));
    for (std::size_t k = 0; k < shares.totalWindows.size(); ++k)
        out += CsvRow("Итого", DayWindowText(shares.windows[k]), shares.totalWindows[k], target, nullptr);
    return out;
}

} // namespace velt
