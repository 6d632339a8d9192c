#pragma once
// The window speaks Russian. An error that ends one of its events is shown as
// a Russian sentence naming the file concerned and what is wrong with it,
// followed by the error's own text in parentheses as the technical detail: in
// Russian for an error of a known kind (velt::Error::russian), as it is for
// any other. The command line prints the English text alone.
#include <exception>
#include <string>

namespace velt {

// The files the window's events work on. An error that does not carry its
// own file (velt::Error::path) is taken to be about the one its kind points
// to: a store error about the association table, a settings error about the
// settings file, a spreadsheet error about the template, a table error about
// the scheduler folder. Paths are UTF-8.
struct ErrorPlaces {
    std::string schedulerFolder;
    std::string associationTable;
    std::string settingsFile;
    std::string templateFile;
};

// The error box's text for `error` (anything thrown, including non-standard
// objects). Looks at the file system only to tell a missing file apart.
std::string WindowErrorText(const std::exception_ptr& error, const ErrorPlaces& places);

} // namespace velt
