#pragma once
// The command-line front end. Every sub-command writes its result to `out`,
// its messages to `err`, and returns the process exit code.
#include <cerrno>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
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
// Flushes `out` and tells whether everything written to it so far arrived.
// When not (a full disk, a closed pipe), `why` gets the system's reason
// where one is known, else is left empty; the command then says so on its
// error stream and exits non-zero. Inline, so that a test linking one
// sub-command needs nothing else.
inline bool FlushOutput(std::ostream& out, std::string& why)
{
    if (out) {
        errno = 0;
        out.flush();
    }
    if (out)
        return true;
    // A write that failed before this call left its errno untouched since.
    why = errno ? std::generic_category().message(errno) : std::string();
    return false;
}

// The folder of the running program (where the association table, the
// settings file and the report template live).
std::string ProgramPath();

} // namespace velt::cli
