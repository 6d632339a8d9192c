#pragma once
// Typed errors of the logic library. Every message is UTF-8 text meant for the
// user: it names the file (or thing) concerned and says what is wrong. The GUI
// shows it in an error box, the command line prints it to stderr.
#include <stdexcept>
#include <string>

namespace velt {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A scheduler table (or any Paradox file) cannot be found, opened or decoded.
class TableError : public Error {
  public:
    using Error::Error;
};

// A value does not fit the range it must be stored in (the Delphi range error).
class RangeError : public Error {
  public:
    using Error::Error;
};

// Checked integer arithmetic overflowed.
class OverflowError : public Error {
  public:
    using Error::Error;
};

// A year/month/day does not form a valid date.
class DateError : public Error {
  public:
    using Error::Error;
};

// The association table (SQLite) cannot be opened, read or written.
class StoreError : public Error {
  public:
    using Error::Error;
};

// The settings file cannot be read or written.
class SettingsError : public Error {
  public:
    using Error::Error;
};

// The spreadsheet engine met a damaged package or a refused operation.
class SpreadsheetError : public Error {
  public:
    using Error::Error;
};

} // namespace velt
