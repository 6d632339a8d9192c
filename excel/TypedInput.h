#pragma once
// What a cell becomes when a text is written to it "as if typed", following
// the spreadsheet's rules for the inputs this program writes:
//
//  - ""                  -> the cell is emptied (its format stays);
//  - "'text"             -> literal text "text" (the apostrophe is not kept;
//                           the cell's style gets quotePrefix, as the
//                           spreadsheet keeps it), "'" alone -> empty text;
//  - "1999", "-3", "+7", "3.14", ".5", "1e5" (surrounding blanks allowed)
//                        -> numbers; an exponent gives the format 0.00E+00;
//  - "h:mm"  with h < 24 (e.g. "03:25", "13:40")       -> time, format h:mm;
//  - "h:mm:ss" with h < 24 (e.g. "00:00:00")          -> time, format h:mm:ss;
//  - either with h >= 24 (e.g. "26:03:04", "1563:04") -> time, format [h]:mm:ss;
//    the hours may have up to 4 digits, minutes and seconds must be below 60;
//  - "m:ss.f" (e.g. "3:25.5") -> time, format mm:ss.0 (or [mm]:ss.0 from 60 min);
//    a time's value is a fraction of a day (1563:04 -> 65.127777...);
//  - anything else (including dates, percentages, "=..." ) -> text as given.
//
// Time formats are given by their codes (numFmtId -1 and numFmtCode), so
// every reader shows them alike. The number format is applied only when the cell's format is General; in a
// cell formatted as Text ("@") every input stays text.
#include <string_view>

namespace velt::excel {

struct TypedValue {
    enum Kind { Empty, Number, Text } kind = Empty;
    double number = 0;
    std::string_view text;       // UTF-8: a part of the input, valid as long as the input is
    int numFmtId = 0;            // built-in number format to give a General cell, 0 none
    std::string_view numFmtCode; // custom format code when numFmtId is -1 (a constant)
    bool quotePrefix = false;    // the input began with an apostrophe
};

TypedValue ParseTypedInput(std::string_view utf8);

} // namespace velt::excel
