#pragma once
// The texts the performer lists show besides the names: each list's caption
// with how many performers it holds (and, while a search is typed, how many
// of them match), fitted to the width of its group box; the plays after a
// name in the on-air mode; and the undefined list's tool tip in that mode.
// UTF-8, Russian.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velt {

// The designed captions of the group boxes of LB_0, LB_1 and LB_2.
extern const char* const kListCaptions[3];

// What the window shows for a performer whose name is empty (in grey); the
// stored name stays empty.
inline constexpr const char* kNoNameText = "(без имени)";

// A whole number with its thousands set apart by no-break spaces: "1 234 567".
std::string GroupedNumber(std::int64_t n);

// How many performers a list holds, "1 234"; while a search is typed, how
// many of them match as well: "12 из 1 234".
std::string ListCountText(std::int64_t shown, std::int64_t total, bool searching);

// A list's caption: its words and its count, "Отечественное — 1 234".
std::string ListCaptionText(std::string_view words, std::string_view count);

// The caption for a box `width` pixels wide, as `measure` (the width of a
// UTF-8 text) tells: whole when it fits; else the words cut short with "…"
// so that the count stays whole; the count alone when even "…" does not fit.
std::string FitListCaption(std::string_view words, std::string_view count, int width,
                           const std::function<int(std::string_view)>& measure);

// What follows a name in the on-air mode: " (37)".
std::string PlaysDetail(std::int64_t plays);

// The undefined list's tool tip in the on-air mode: these are the
// performers whose plays the report of `periodText` ("Март 2026") leaves
// out, and how many plays that is.
std::string OnAirUndefinedToolTip(const std::string& periodText, std::int64_t performers, std::int64_t plays);

} // namespace velt
