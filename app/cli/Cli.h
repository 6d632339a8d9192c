#pragma once
// The command-line front end. Every sub-command writes its result to `out`,
// its messages to `err`, and returns the process exit code.
#include "app/core/FilePlaces.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace velt::cli {

using Args = std::vector<std::string>;

// Dispatches argv[1..]; returns the exit code. Used by main() when the
// program is started with arguments, and by tests in-process.
int Run(const Args& args, std::ostream& out, std::ostream& err);

// Sub-commands (args exclude the sub-command's own name).
int RunTable(const Args& args, std::ostream& out, std::ostream& err);      // CmdTable.cpp
int RunClassify(const Args& args, std::ostream& out, std::ostream& err);   // CmdClassify.cpp
int RunCategories(const Args& args, std::ostream& out, std::ostream& err); // CmdCategories.cpp
int RunReport(const Args& args, std::ostream& out, std::ostream& err);     // CmdReport.cpp
int RunPaths(const Args& args, std::ostream& out, std::ostream& err);      // CmdPaths.cpp
int RunPerformers(const Args& args, std::ostream& out, std::ostream& err); // CmdPerformers.cpp
int RunShares(const Args& args, std::ostream& out, std::ostream& err);     // CmdShares.cpp
int RunPlays(const Args& args, std::ostream& out, std::ostream& err);      // CmdPlays.cpp

// Writes `text` to `out` and flushes it; true when everything written to
// `out` so far arrived. When not (a full disk, a closed pipe, /dev/full, a
// file-size limit), `why` gets the system's reason if this write or flush
// is what failed, and is left as it was otherwise (an earlier failure has
// already been told). The command must then say so and fail. A command that
// streams its result calls it once per piece.
bool WriteOutput(std::ostream& out, std::string_view text, std::string& why);
// The same for a command that writes its whole result at once: false, after
// the message (with the cause where known) on `err`, when it did not arrive.
bool WriteAndCheck(std::ostream& out, std::string_view text, std::ostream& err);
// WriteAndCheck with nothing more to write.
bool FlushAndCheck(std::ostream& out, std::ostream& err);

// A performer's name as a field of the tab-separated lines the commands
// print (performers, classify --export) and classify --import reads: a tab,
// a carriage return, a line feed and a backslash are written as \t, \r,
// \n and \\; a name without any of them is written as it is.
std::string EscapeNameField(std::string_view name);
// The name such a field holds: \t, \r, \n and \\ read back; a backslash
// before anything else (a file written before names were escaped) stays.
std::string UnescapeNameField(std::string_view field);

// The running program's file, symbolic links resolved (RunningProgramPath).
std::string ProgramPath();

// Where this user's files are for the running program (DecidePlaces). A file
// of the kind `uses` found where it is not used is told on `err` as a
// warning. Throws SettingsError when there is no place for them.
FilePlaces CommandPlaces(UnusedFile::Kind uses, std::ostream& err);

} // namespace velt::cli
