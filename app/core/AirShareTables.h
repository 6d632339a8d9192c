#pragma once
// The domestic share's figures as text: the command line's readable table
// and JSON, and the CSV table that both the command line and the window
// save. UTF-8 throughout; no text from the scheduler's tables appears in
// them, only days, windows and numbers.
#include "report/AirShare.h"

#include <optional>
#include <string>
#include <vector>

namespace velt {

// A target with the checks made of it (CheckTarget).
struct JudgedTarget {
    ShareTarget target;
    std::vector<TargetCheck> checks;
    // The places judged and found below it, in order.
    std::vector<const TargetCheck*> misses() const;
};

// "plays" or "time"; "period", "day" or "window".
const char* ShareBasisWord(ShareBasis by);
const char* TargetPerWord(TargetPer per);

// "35" or "37.5" (tenths of a percent, the decimal given only when not 0).
std::string PercentText(std::int32_t tenths, char decimalPoint = '.');
// Seconds as "H:MM:SS" (hours as many as there are).
std::string AirTimeText(std::int64_t seconds);

// The readable table: a line per day (and per window below it), then the
// period's total, then the target and the places below it.
std::string AirShareTextTable(const AirShares& shares, const std::optional<JudgedTarget>& target);

// Every figure as one JSON object (one line, ", " between items and ": "
// after keys, as the command line prints JSON):
// {"period": {"from", "to"}, "windows": ["HH:MM-HH:MM", ...],
//  "days": [{"date", "plays": {"domestic", "foreign", "undefined", "unknown"},
//            "seconds": {"domestic", "foreign", "undefined"},
//            "shares": {"plays": {"share", "low", "high"}, "time": {...}},
//            "windows": [{"window", "plays", "seconds", "shares"}, ...]}, ...],
//  "total": {"plays", "seconds", "shares", "windows"},
//  "target": {"percent", "by", "per", "met", "below": [{"date", "window", "low", "high"}, ...]}}
// Shares are numbers with one decimal, or null; "target" only with one,
// "date" and "window" of a miss null where it is the period or a whole day.
std::string AirShareJson(const AirShares& shares, const std::optional<JudgedTarget>& target);

// The CSV table a spreadsheet in a Russian locale opens as it is: UTF-8
// with a byte-order mark, ';' between fields, a decimal comma, CRLF line
// ends; a header row, then for each day a row for the whole day (window
// 00:00-24:00) and one per window, then the period's total rows. With a
// target, a last column "Ниже цели" says "да" on the rows judged below it.
std::string AirShareCsv(const AirShares& shares, const std::optional<JudgedTarget>& target);

} // namespace velt
