#pragma once
// Typed errors of the logic library. Every message is UTF-8 text meant for the
// user: it names the file (or thing) concerned and says what is wrong. The
// command line prints it to stderr; the window shows it, in parentheses, after
// a sentence of its own in the window's language that names the file.
#include <memory>
#include <stdexcept>
#include <string>

namespace velt {

class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    explicit Error(const char* message) : std::runtime_error(message) {}
    // `path`: the file the error is about (UTF-8), besides its mention in the
    // message.
    Error(const std::string& message, const std::string& path)
        : std::runtime_error(message), path_(std::make_shared<const std::string>(path))
    {
    }

    // The file the error is about; empty when the thrower gave none (the
    // message may still name one). Shared, so that copying the error while it
    // is thrown cannot fail.
    const std::string& path() const noexcept
    {
        static const std::string none;
        return path_ ? *path_ : none;
    }

  private:
    std::shared_ptr<const std::string> path_;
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
