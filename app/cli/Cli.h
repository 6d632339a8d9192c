#pragma once
// The command-line front end. Every sub-command writes its result to `out`,
// its messages to `err`, and returns the process exit code.
#include <iosfwd>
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
int RunCategories(const Args& args, std::ostream& out, std::ostream& err); // CmdReport.cpp
int RunReport(const Args& args, std::ostream& out, std::ostream& err);     // CmdReport.cpp

// Flushes `out` and checks that everything written to it arrived (a full
// disk, a closed pipe, /dev/full, a file-size limit). False, after a
// message on `err`, when it did not: the command must then fail.
bool FlushAndCheck(std::ostream& out, std::ostream& err);
// The same after writing `text`: a command that writes its whole result at
// once this way also gets the cause of a failure into the message.
bool WriteAndCheck(std::ostream& out, std::string_view text, std::ostream& err);

// The folder of the running program (where the association table, the
// settings file and the report template live).
std::string ProgramPath();

} // namespace velt::cli
