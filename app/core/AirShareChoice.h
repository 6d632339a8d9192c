#pragma once
// What the share window is asked for (the windows of the day, the basis of
// the chart and the target), how it is kept in the settings file, and the
// chart's days from the figures. No window toolkit.
#include "app/core/AirShareTables.h"
#include "app/core/IniFile.h"
#include "app/core/ShareChartLayout.h"
#include "report/AirShare.h"
#include "report/ReportRun.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

// Settings-file keys of the share window (section kSettingSection).
inline constexpr const char* kShareWindowsKey = "ShareWindows"; // "07:00-22:00,15:00-22:00"
inline constexpr const char* kShareTargetKey = "ShareTarget";   // "35", "37.5", or empty for none
inline constexpr const char* kShareByKey = "ShareBy";           // "plays" or "time"
inline constexpr const char* kSharePerKey = "SharePer";         // "period", "day" or "window"

struct AirShareChoice {
    std::vector<DayWindow> windows;
    ShareBasis by = ShareBasis::Plays; // the chart's basis, and the target's
    std::optional<std::int32_t> targetTenths;
    TargetPer per = TargetPer::Day;

    std::optional<ShareTarget> target() const;
    bool operator==(const AirShareChoice&) const = default;
};

// Windows separated by commas, semicolons or blanks ("07:00-14:00,
// 15:00-22:00"); empty text for none. velt::RangeError naming the window
// that is wrong (ParseDayWindow), or when there are more than
// kMaxDayWindows.
std::vector<DayWindow> ParseDayWindows(std::string_view text);
// "07:00-14:00, 15:00-22:00".
std::string DayWindowsText(const std::vector<DayWindow>& windows);

// The words of the command line and the settings file (ShareBasisWord,
// TargetPerWord), read back.
std::optional<ShareBasis> ParseShareBasis(std::string_view word);
std::optional<TargetPer> ParseTargetPer(std::string_view word);

// The choice kept in the settings file; a key that is missing or that does
// not read (a hand-edited file) leaves its default, nothing is refused.
AirShareChoice ReadAirShareChoice(const IniFile& ini);
void WriteAirShareChoice(IniFile& ini, const AirShareChoice& choice);

// The chart's days: each day's range on the chosen basis, and whether the
// target finds it below (per window: any window of the day; otherwise the
// whole day's low end).
std::vector<ChartDay> ChartDaysOf(const AirShares& shares, const AirShareChoice& choice);

class ReportForm;

// The count's inputs as the main window holds them now: the folder, the
// chosen period, the ticked categories and a copy of the classification
// (so groupOf may be asked on any thread while the window goes on); and the
// period's text ("Март 2025"). Throws what the report would for a period
// or ticks it cannot take.
ReportInputs ShareCountInputs(const ReportForm& form, std::string& periodText);

} // namespace velt
