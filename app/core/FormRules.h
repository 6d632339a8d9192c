#pragma once
// The main window's pure rules: the default report period and the size rules
// of the window and its splitter. Sizes are pixels.
namespace velt {

struct ReportPeriod {
    int year = 0;
    int month = 0; // 1..12
};

// Days since 30 December 1899 (the fraction is the time of day) for a date.
double DateSerial(int year, int month, int day);
// Year, month and day of such a day count (the fraction is ignored).
void DecodeDate(double serial, int& year, int& month, int& day);

// The period preselected at start: year and month of the date 31 days before
// `today` (so 1 May gives March, 1 March of a common year January).
ReportPeriod DefaultReportPeriod(double today);

// FormCanResize: a proposed outer size W x H is accepted only when W > 600,
// H > 500 and the splitter's top in the client area lies above H - 24.
constexpr bool FormCanResize(int newWidth, int newHeight, int splitterTop)
{
    return newWidth > 600 && newHeight > 500 && splitterTop < newHeight - 24;
}

// FormResize: the width of each outer performer group box (GB_0, GB_2).
constexpr int OuterGroupWidth(int gbArtistsWidth)
{
    return gbArtistsWidth / 3;
}

// Splitter1CanResize: a settings-area height N is accepted only when
// 200 < N < client height - 24.
constexpr bool Splitter1CanResize(int newSize, int clientHeight)
{
    return newSize > 200 && newSize < clientHeight - 24;
}

} // namespace velt
