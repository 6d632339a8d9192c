/*
 * Parses the program's own options with CLI11, then hands the first word left over to a
 * sub-command found by name in a fixed table. Run calls ParseTopLevel, then either AnswerOwnOption
 * when --help, -h, help or --version was given, the help text when no words remain, or FindCommand
 * and RunCommand. Exit codes are 0 for success, 1 for a failed command or lost output, and 2 for a
 * word that is wrong. The output checks and the escaping of performer names in tab-separated
 * fields are shared here with the sub-commands.
 */
#include "app/cli/Cli.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>

namespace velt::cli {

namespace {

// The text is written without a check; each caller then calls FlushAndCheck and returns 1 when it
// did not arrive.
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
           "  report --folder DIR PERIOD (--category ID)... | --all-categories\n"
           "         [--associations FILE] [--output FILE.xlsx|DIR [--template FILE] [--force]] [--json]\n"
           "      Count the period's plays and write the report. PERIOD is one of\n"
           "        --month 1..12 --year YYYY    a month\n"
           "        --quarter 1..4 --year YYYY   a quarter\n"
           "        --year YYYY                  a whole year\n"
           "        --from YYYY-MM-DD --to YYYY-MM-DD\n"
           "                                     any days, both included\n"
           "        --previous-month, --previous-quarter, --previous-year\n"
           "                                     the one before today's\n"
           "        --this-month, --this-quarter, --this-year\n"
           "                                     the one today lies in\n"
           "      --output DIR names the file in that folder after the period, never\n"
           "      replacing one.\n"
           "      --json prints both tables, the period and the plays left out (performers\n"
           "      neither domestic nor foreign, songs not in the catalogue); without it\n"
           "      each group's plays and play time, the period and those counts.\n"
           "  performers --folder DIR [--associations FILE]\n"
           "         [PERIOD (--category ID)... | --all-categories] [--group undefined|domestic|foreign]\n"
           "      List the performers as the window's lists hold them: name <TAB> group\n"
           "      (0 domestic, 1 foreign, -1 undefined). With a period, only those with plays\n"
           "      in it from the categories given, and their plays as a third field.\n"
           "  plays --folder DIR PERIOD (--category ID)... | --all-categories [--associations FILE]\n"
           "         [--group domestic|foreign|undefined|unknown]... [--csv | --json | --output "
           "FILE.xlsx|DIR [--force]]\n"
           "      List every play of the period from those categories by its time of play:\n"
           "      date, time, title, performer, composer, run time, group, SongID, category;\n"
           "      as a table, CSV (';'), JSON, or the workbook \"Эфирная справка\".\n"
           "  shares --folder DIR PERIOD (--category ID)... | --all-categories [--associations FILE]\n"
           "         [--window HH:MM-HH:MM]... [--target PCT [--by plays|time] [--per period|day|window]]\n"
           "         [--json | --csv]\n"
           "      The domestic share on air, by plays and by air time, for every day of the\n"
           "      period and the whole period, and within each window of the day given; with\n"
           "      the range the undefined performers leave open. With --target, the days or\n"
           "      windows below it are listed and the exit code is 3.\n"
           "  paths\n"
           "      Print where the settings file, the association table and the report\n"
           "      template are for this user, one per line.\n"
           "\n"
           "  --help       show this text\n"
           "  --version    show the program version\n";
}

// The program's own options and the sub-command with all that follows it,
// as CLI11 parts them: the sub-command's words pass through untouched, "--"
// included, for the sub-command to read.
struct TopLevel {
    std::size_t asked = 0;      // how often --help, -h, help or --version was given
    bool help = false;          // one of them asked for the help text
    bool startsWithOwn = false; // the first word was the program's own option
    Args rest;                  // the sub-command's name and its arguments
};

// Throws CLI::ParseError for a value forced on --help or --version.
TopLevel ParseTopLevel(const Args& args)
{
    CLI::App app;
    app.set_help_flag(); // the help text is the project's own
    // Prefix mode: CLI11 stops at the first word that is not one of these options and leaves it,
    // and everything after it, in remaining().
    app.prefix_command();
    // disable_flag_override makes a forced value such as --help=1 throw CLI::ParseError, which Run
    // reports as an unknown word.
    const CLI::Option* help = app.add_flag("-h,--help")->disable_flag_override();
    const CLI::Option* version = app.add_flag("--version")->disable_flag_override();
    // CLI11's overload of parse that takes a vector reads it from the back, so the words are
    // handed over reversed for args.front() to be read first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);

    TopLevel top;
    // Two asks, such as "-h --version", add up to 2, which AnswerOwnOption does not answer.
    top.asked = help->count() + version->count();
    top.help = help->count() > 0;
    top.rest = app.remaining();
    // Left over, the first word is still first; a word the parser took
    // leaves something else first, or nothing.
    top.startsWithOwn = top.rest.empty() || top.rest.front() != args.front();
    // A leading word "help" counts as --help and is dropped from the rest: {"help"} prints the
    // help text, while {"help", "x"} leaves {"x"} and is refused with "help takes no further
    // arguments".
    if (!top.rest.empty() && top.rest.front() == "help") {
        ++top.asked;
        top.help = true;
        top.startsWithOwn = true;
        top.rest.erase(top.rest.begin());
    }
    return top;
}

using Command = int (*)(const Args&, std::ostream&, std::ostream&);

Command FindCommand(const std::string& name)
{
    // The lookup is an exact, case-sensitive match on the name; a name not listed gives nullptr.
    static const std::pair<const char*, Command> commands[] = {
        {"table", RunTable},   {"classify", RunClassify}, {"categories", RunCategories},
        {"report", RunReport}, {"paths", RunPaths},       {"performers", RunPerformers},
        {"shares", RunShares}, {"plays", RunPlays}};
    for (const auto& [n, run] : commands)
        if (name == n)
            return run;
    return nullptr;
}

int UnknownWord(const std::string& word, std::ostream& err)
{
    // A word starting with '-' (rfind at position 0) is called an option, any other a sub-command.
    err << "velt-report: unknown " << (word.rfind('-', 0) == 0 ? "option" : "sub-command") << " \"" << word
        << "\" (see velt-report --help)\n";
    return 2;
}

// --help or --version: alone they are answered; before an unknown word it
// is that word that is wrong; "-hx" is one unknown word.
int AnswerOwnOption(const TopLevel& top, const Args& args, std::ostream& out, std::ostream& err)
{
    // Only one ask with nothing after it is answered; the exit code is 0 only when the text
    // reached `out`.
    if (top.asked == 1 && top.rest.empty()) {
        if (top.help)
            PrintHelp(out);
        else
            out << "velt-report " << VELT_VERSION << "\n";
        return FlushAndCheck(out, err) ? 0 : 1;
    }
    // When the first word was not taken as the program's own option, or a lone word asked more
    // than once, that first word is what is reported.
    if (!top.startsWithOwn || args.size() == 1)
        return UnknownWord(args.front(), err);
    // Otherwise the first word is an own option with more words after it, and the second word is
    // named.
    err << "velt-report: " << args[0] << " takes no further arguments, not \"" << args[1]
        << "\" (see velt-report --help)\n";
    return 2;
}

int RunCommand(Command command, const Args& args, std::ostream& out, std::ostream& err)
{
    try {
        // Any exception from a sub-command becomes a message and exit code 1; the catch-all also
        // covers throws that are not std::exception.
        return command(args, out, err);
    } catch (const std::exception& e) {
        err << "velt-report: " << e.what() << "\n";
        return 1;
    } catch (...) {
        err << "velt-report: the command failed with an unexpected error\n";
        return 1;
    }
}

} // namespace

std::string ProgramPath()
{
    return RunningProgramPath();
}

FilePlaces CommandPlaces(UnusedFile::Kind uses, std::ostream& err)
{
    // DecidePlaces may throw SettingsError; only unused files of the kind this command uses are
    // warned about, and the others pass silently.
    FilePlaces places = DecidePlaces(PlaceEnvironment::Current());
    for (const UnusedFile& u : places.unused)
        if (u.kind == uses)
            err << "velt-report: warning: " << UnusedFileText(u) << "\n";
    return places;
}

bool WriteOutput(std::ostream& out, std::string_view text, std::string& why)
{
    // errno tells the cause only when this write or flush is what failed; an
    // earlier failed write has left the stream bad, and errno may since be
    // anything.
    const bool wasGood = out.good();
    // Cleared first, so that a nonzero errno after the write and flush can be taken as their
    // cause.
    errno = 0;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    const int e = errno;
    if (out.good())
        return true;
    if (wasGood && e != 0)
        why = std::strerror(e);
    return false;
}

std::string EscapeNameField(std::string_view name)
{
    // Fast path: a name with no character to escape comes back as an unchanged copy.
    if (name.find_first_of("\t\r\n\\") == std::string_view::npos)
        return std::string(name);
    std::string field;
    // The extra room covers a few two-character escapes without growing the string.
    field.reserve(name.size() + 8);
    for (const char ch : name) {
        switch (ch) {
        case '\t':
            field += "\\t";
            break;
        case '\r':
            field += "\\r";
            break;
        case '\n':
            field += "\\n";
            break;
        case '\\':
            field += "\\\\";
            break;
        default:
            field += ch;
        }
    }
    return field;
}

std::string UnescapeNameField(std::string_view field)
{
    std::string name;
    name.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Past the end `next` is '\0', so a backslash at the end of the field stays as it is.
        const char next = i + 1 < field.size() ? field[i + 1] : '\0';
        // A backslash before any other character is kept: "a\x" reads back as "a\x".
        if (field[i] != '\\' || (next != 't' && next != 'r' && next != 'n' && next != '\\')) {
            name += field[i];
            continue;
        }
        // The escape's second character is skipped as well. Example: the field "\\t" gives a
        // backslash, then 't' as a plain character, so the name "\t" (backslash, t) survives the
        // round trip.
        name += next == 't' ? '\t' : next == 'r' ? '\r' : next == 'n' ? '\n' : '\\';
        ++i;
    }
    return name;
}

bool WriteAndCheck(std::ostream& out, std::string_view text, std::ostream& err)
{
    std::string why;
    if (WriteOutput(out, text, why))
        return true;
    err << "velt-report: cannot write the output";
    if (!why.empty())
        err << " (" << why << ")";
    err << "; it is incomplete\n";
    return false;
}

bool FlushAndCheck(std::ostream& out, std::ostream& err)
{
    // Writing nothing still flushes, and it reports any earlier failure of the stream.
    return WriteAndCheck(out, {}, err);
}

int Run(const Args& args, std::ostream& out, std::ostream& err)
{
    TopLevel top;
    try {
        top = ParseTopLevel(args);
    } catch (const CLI::ParseError&) {
        // A forced value on --help or --version is reported against the first word.
        return UnknownWord(args.front(), err);
    }
    if (top.asked > 0)
        return AnswerOwnOption(top, args, out, err);
    // Nothing left and nothing asked: the help text, as for --help.
    if (top.rest.empty()) {
        PrintHelp(out);
        return FlushAndCheck(out, err) ? 0 : 1;
    }
    const Command command = FindCommand(top.rest.front());
    if (!command)
        return UnknownWord(top.rest.front(), err);
    // The sub-command gets only the words after its own name.
    return RunCommand(command, Args(top.rest.begin() + 1, top.rest.end()), out, err);
}

} // namespace velt::cli
