#pragma once
// Typed errors of the logic library. Every message is UTF-8 text meant for the
// user: it names the file (or thing) concerned and says what is wrong. The
// command line prints it (what()) to stderr; the window shows it in Russian
// (russian()), in parentheses, after a sentence of its own that names the file.
// An error made from a kind (support/ErrorKind.h) has both texts; one made
// from a free text has that text in both.
#include "support/ErrorKind.h"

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
    // An error of `kind` with the values of its placeholders; `path` as
    // above, none when empty.
    Error(ErrorKind kind, ErrorArgs args, const std::string& path = {})
        : Error(ErrorMessage(kind, std::move(args)), path)
    {
    }
    Error(const ErrorMessage& message, const std::string& path = {})
        : std::runtime_error(message.english()), message_(std::make_shared<const ErrorMessage>(message))
    {
        if (!path.empty())
            path_ = std::make_shared<const std::string>(path);
    }

    // The kind of the error; ErrorKind::Text for one made from a free text.
    ErrorKind kind() const noexcept { return message_ ? message_->kind() : ErrorKind::Text; }
    // The error's text in Russian (what() is the English one).
    std::string russian() const { return message_ ? message_->russian() : std::string(what()); }
    // The kind and its arguments, to nest this error's text in another's.
    ErrorMessage message() const { return message_ ? *message_ : ErrorMessage::Plain(what()); }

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
    std::shared_ptr<const ErrorMessage> message_;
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
