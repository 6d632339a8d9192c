/*
 * Holds the share window's choices, keeps them as settings-file keys, turns computed shares into
 * chart days, and gathers the count's inputs from the main window. ParseDayWindows and
 * DayWindowsText give the windows one text form, which the settings file reads back.
 * ReadAirShareChoice falls back to the defaults key by key, so a bad value never stops the read.
 */
#include "app/core/AirShareChoice.h"

#include "app/core/PeriodChoice.h"
#include "app/core/ReportForm.h"
#include "classify/Classification.h"
#include "output/ReportOutput.h"

#include "support/Error.h"
#include <memory>

namespace velt {

std::optional<ShareTarget> AirShareChoice::target() const
{
    // With no target percent there is no target at all, whatever by and per say.
    if (!targetTenths)
        return std::nullopt;
    ShareTarget t;
    t.tenths = *targetTenths;
    t.by = by;
    // A per-window target with no windows is judged per day instead, so it still has something to
    // check.
    t.per = per == TargetPer::Window && windows.empty() ? TargetPer::Day : per;
    return t;
}

std::vector<DayWindow> ParseDayWindows(std::string_view text)
{
    std::vector<DayWindow> windows;
    std::size_t at = 0;
    const auto separator = [](char c) { return c == ',' || c == ';' || c == ' ' || c == '\t'; };
    // Runs of separators are skipped, so "07:00-14:00, ,15:00-22:00" gives two windows, and empty
    // or blank text gives none.
    while (at < text.size()) {
        if (separator(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !separator(text[end]))
            ++end;
        windows.push_back(ParseDayWindow(text.substr(at, end - at)));
        at = end;
    }
    // The count is checked only after every window has parsed, so a malformed window is reported
    // before a window too many.
    if (windows.size() > kMaxDayWindows)
        throw RangeError("at most " + std::to_string(kMaxDayWindows) +
                         " windows of the day can be given, not " + std::to_string(windows.size()));
    return windows;
}

std::string DayWindowsText(const std::vector<DayWindow>& windows)
{
    std::string text;
    for (const DayWindow& w : windows)
        text += (text.empty() ? "" : ", ") + DayWindowText(w);
    return text;
}

std::optional<ShareBasis> ParseShareBasis(std::string_view word)
{
    if (word == "plays")
        return ShareBasis::Plays;
    if (word == "time")
        return ShareBasis::Time;
    return std::nullopt;
}

std::optional<TargetPer> ParseTargetPer(std::string_view word)
{
    if (word == "period")
        return TargetPer::Period;
    if (word == "day")
        return TargetPer::Day;
    if (word == "window")
        return TargetPer::Window;
    return std::nullopt;
}

AirShareChoice ReadAirShareChoice(const IniFile& ini)
{
    AirShareChoice c;
    if (const auto w = ini.value(kSettingSection, kShareWindowsKey)) {
        try {
            c.windows = ParseDayWindows(*w);
        } catch (const Error&) {
            // Only velt::Error is caught here. Windows that parsed before the bad one are dropped
            // as well.
            c.windows.clear(); // a hand-edited value that does not read: none
        }
    }
    if (const auto t = ini.value(kSettingSection, kShareTargetKey))
        c.targetTenths = ParsePercent(*t);
    if (const auto b = ini.value(kSettingSection, kShareByKey))
        c.by = ParseShareBasis(*b).value_or(c.by);
    if (const auto p = ini.value(kSettingSection, kSharePerKey))
        c.per = ParseTargetPer(*p).value_or(c.per);
    return c;
}

void WriteAirShareChoice(IniFile& ini, const AirShareChoice& c)
{
    ini.writeString(kSettingSection, kShareWindowsKey, DayWindowsText(c.windows));
    // A choice without a target is written as an empty value.
    ini.writeString(kSettingSection, kShareTargetKey, c.targetTenths ? PercentText(*c.targetTenths) : "");
    ini.writeString(kSettingSection, kShareByKey, ShareBasisWord(c.by));
    ini.writeString(kSettingSection, kSharePerKey, TargetPerWord(c.per));
}

std::vector<ChartDay> ChartDaysOf(const AirShares& shares, const AirShareChoice& choice)
{
    std::vector<ChartDay> days;
    days.reserve(shares.days.size());
    const std::optional<ShareTarget> target = choice.target();
    for (const DayShares& d : shares.days) {
        ChartDay c;
        c.day = d.day;
        c.range = ShareOf(d.all, choice.by);
        if (target) {
            // Per window, a day is marked below when any one of its windows compares equal to
            // false against the target; otherwise the whole day's figures decide.
            if (target->per == TargetPer::Window) {
                for (const AirFigures& w : d.windows)
                    c.below = c.below || MeetsTarget(w, target->by, target->tenths) == false;
            } else {
                c.below = MeetsTarget(d.all, target->by, target->tenths) == false;
            }
        }
        days.push_back(c);
    }
    return days;
}

ReportInputs ShareCountInputs(const ReportForm& form, std::string& periodText)
{
    const FormControls& ui = form.ui();
    ReportInputs in;
    in.folder = ui.DEPgPath->text();
    // The month name is taken only for an index from 0 to 11 that the box really holds; a negative
    // or larger index leaves it empty.
    const int month = ui.CBMonth->selectedIndex();
    in.period = PeriodOfChoice(month, ui.RXYear->value());
    if (ui.RXCategory)
        in.categoryIds = TickedCategoryIDs(*ui.RXCategory, form.Categories);
    const std::string monthName =
        month >= 0 && month < 12 && month < ui.CBMonth->count() ? ui.CBMonth->itemText(month) : std::string();
    periodText = output::PeriodFileText(in.period, monthName);
    // The index refers to its base: both live as long as the lookup does.
    auto base = std::make_shared<const std::vector<TAccEntry>>(form.AccBase);
    auto index = std::make_shared<const AccIndex>(*base);
    in.groupOf = [base, index](std::string_view name) { return index->group(name); };
    return in;
}

} // namespace velt
