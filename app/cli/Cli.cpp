#include "app/cli/Cli.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>

namespace velt::cli {

namespace {

void PrintHelp(std::ostream& out)
{
    out << "Usage: velt-report                      open the window\n"
           "       velt-report SUBCOMMAND [OPTIONS]  work without a window\n"
           "\n"
           "Sub-commands:\n"
           "  table [--encoding NAME] FILE\n"
           "      Print a Paradox table as JSON Lines (text as UTF-8).\n"
           "  categories --folder DIR\n"
           "      List the scheduler's categories: CategoryID <TAB> CatName.\n"
           "  classify [--associations FILE] (--export | --import FILE)\n"
           "      Export the performer classification as TSV (name <TAB> 0|1), or\n"
           "      apply a TSV (group 0, 1, or -1 to remove) in one transaction.\n"
           "  report --folder DIR --month 1..12 --year YYYY\n"
           "         (--category ID)... | --all-categories\n"
           "         [--associations FILE] [--template FILE] [--output FILE.xlsx [--force]] [--json]\n"
           "      Count the month's plays and write the report.\n"
           "\n"
           "  --help       show this text\n"
           "  --version    show the program version\n";
}

} // namespace

std::string ProgramPath()
{
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "velt-report";
    return p.string();
}

bool WriteAndCheck(std::ostream& out, std::string_view text, std::ostream& err)
{
    // errno tells the cause only when this write or flush is what failed; an
    // earlier failed write has left the stream bad, and errno may since be
    // anything.
    const bool wasGood = out.good();
    errno = 0;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    const int e = errno;
    if (out.good())
        return true;
    err << "velt-report: cannot write the output";
    if (wasGood && e != 0)
        err << " (" << std::strerror(e) << ")";
    err << "; it is incomplete\n";
    return false;
}

bool FlushAndCheck(std::ostream& out, std::ostream& err)
{
    return WriteAndCheck(out, {}, err);
}

int Run(const Args& args, std::ostream& out, std::ostream& err)
{
    const bool help = args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help";
    if (help || args[0] == "--version") {
        if (args.size() > 1) {
            err << "velt-report: " << args[0] << " takes no further arguments, not \"" << args[1]
                << "\" (see velt-report --help)\n";
            return 2;
        }
        if (help)
            PrintHelp(out);
        else
            out << "velt-report " << VELT_VERSION << "\n";
        return FlushAndCheck(out, err) ? 0 : 1;
    }
    const Args rest(args.begin() + 1, args.end());
    try {
        if (args[0] == "table")
            return RunTable(rest, out, err);
        if (args[0] == "classify")
            return RunClassify(rest, out, err);
        if (args[0] == "categories")
            return RunCategories(rest, out, err);
        if (args[0] == "report")
            return RunReport(rest, out, err);
    } catch (const std::exception& e) {
        err << "velt-report: " << e.what() << "\n";
        return 1;
    } catch (...) {
        err << "velt-report: the command failed with an unexpected error\n";
        return 1;
    }
    if (args[0].rfind('-', 0) == 0)
        err << "velt-report: unknown option \"" << args[0] << "\" (see velt-report --help)\n";
    else
        err << "velt-report: unknown sub-command \"" << args[0] << "\" (see velt-report --help)\n";
    return 2;
}

} // namespace velt::cli
