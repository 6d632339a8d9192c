/*
 * Turns a sub-command's parsed options into checked values for the commands that work over a
 * scheduler folder. ParseArgs runs CommandLine::parse and rewords its ArgError as a UsageError,
 * and the Add* functions register the option groups that PeriodOptions and CategoryOptions later
 * read back by name. The Add* calls must come before ParseArgs and before any reader, since
 * CommandLine throws logic_error for a name never added. Option texts become numbers and days
 * here, and each refusal is worded for the option that gave the value. The scheduler tables and
 * the association table are looked up on disk, each failure raised as velt::Error naming the path.
 */
#include "app/cli/CommandOptions.h"

#include "classify/AssociationStore.h"
#include "db/Paradox.h"
#include "report/RelativePeriod.h"
#include "support/DaySerial.h"
#include "support/Engine.h"
#include "support/Error.h"
#include "support/NativePath.h"

#include <charconv>
#include <optional>

namespace velt::cli {

namespace fs = std::filesystem;

const char* const kPeriodForms =
    "--month M --year Y, --quarter Q --year Y, --year Y, or --from YYYY-MM-DD --to YYYY-MM-DD; or one "
    "relative "
    "to today: --previous-month, --previous-quarter, --previous-year, --this-month, --this-quarter, "
    "--this-year";

namespace {

std::string Describe(const ArgError& e)
{
    switch (e.kind) {
    case ArgError::Unknown:
        return "unknown option \"" + e.arg + "\"";
    case ArgError::NoValue:
        return "option " + e.arg + " needs a value";
    case ArgError::EmptyValue:
        // An empty value would quietly fall back to a default (the
        // association table or template next to the program) or mean "no
        // file at all".
        return "option " + e.arg + " needs a value, not an empty text";
    // Invalid already carries CLI11's own description in arg, so it is passed on unchanged.
    case ArgError::Invalid:
        break;
    }
    return e.arg;
}

// from_chars must consume every byte: "12" gives 12, while "12a" stops at 'a' and is refused. A
// leading '+' or space is refused too, and so is a number beyond int64, which from_chars reports
// as out of range.
std::int64_t ParseInteger(const std::string& text, const std::string& option)
{
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    if (text.empty() || r.ec != std::errc() || r.ptr != end)
        throw UsageError{"option " + option + " needs a whole number, not \"" + text + "\""};
    return v;
}

// Every value given to --from or --to as a day, in order.
std::vector<CivilDate> Days(const CommandLine& cl, const std::string& option)
{
    std::vector<CivilDate> days;
    for (const std::string& text : cl.values(option)) {
        // The first text that is not a day stops the read, so later values are never looked at.
        const std::optional<CivilDate> day = ParseIsoDay(text);
        if (!day)
            throw UsageError{"option " + option +
                             " needs a day YYYY-MM-DD of the years 0001 to 9999, not \"" + text + "\""};
        days.push_back(*day);
    }
    return days;
}

} // namespace

// Reads the command line; throws UsageError.
void ParseArgs(CommandLine& cl, const Args& args)
{
    try {
        cl.parse(args);
    } catch (const ArgError& e) {
        throw UsageError{Describe(e)};
    }
}

// Every value given to `option` as a whole number, in order.
std::vector<std::int64_t> Integers(const CommandLine& cl, const std::string& option)
{
    std::vector<std::int64_t> numbers;
    for (const std::string& text : cl.values(option))
        numbers.push_back(ParseInteger(text, option));
    return numbers;
}

void AddPeriodOptions(CommandLine& cl)
{
    // The same five names are listed again in PeriodGiven and PeriodOptions; a name added only
    // here is never read.
    cl.addValued({"--month", "--quarter", "--year", "--from", "--to"});
    cl.addFlags({"--previous-month", "--previous-quarter", "--previous-year", "--this-month",
                 "--this-quarter", "--this-year"});
}

namespace {

// The relative period forms given, in kRelativePeriods order.
std::vector<RelativePeriod> RelativeGiven(const CommandLine& cl)
{
    std::vector<RelativePeriod> given;
    // The loop follows kRelativePeriods, not the command line, so a conflict message names the two
    // flags in that order.
    for (const RelativePeriod which : kRelativePeriods)
        if (cl.flag(RelativePeriodOption(which)))
            given.push_back(which);
    return given;
}

} // namespace

bool PeriodGiven(const CommandLine& cl)
{
    // Only presence is tested, not whether the values parse: "--month x" counts as given, and
    // PeriodOptions reports it.
    bool given = !RelativeGiven(cl).empty();
    for (const char* option : {"--month", "--quarter", "--year", "--from", "--to"})
        given = given || !cl.values(option).empty();
    return given;
}

Period PeriodOptions(const CommandLine& cl)
{
    // A period relative to today is one form of its own: the day a timer
    // runs the command decides it (Today(), which a test may set).
    if (const std::vector<RelativePeriod> relative = RelativeGiven(cl); !relative.empty()) {
        const char* first = RelativePeriodOption(relative[0]);
        if (relative.size() > 1)
            throw UsageError{std::string(first) + " and " + RelativePeriodOption(relative[1]) +
                             " cannot be combined: give one period (" + kPeriodForms + ")"};
        // Only presence is tested here: --this-month --year 2026 is refused as "--this-month and
        // --year cannot be combined", even before the year is parsed.
        for (const char* other : {"--month", "--quarter", "--year", "--from", "--to"})
            if (!cl.values(other).empty())
                throw UsageError{std::string(first) + " and " + other +
                                 " cannot be combined: give one period (" + kPeriodForms + ")"};
        return RelativePeriodOf(relative[0], Today());
    }

    // Every text is parsed before any conflict is checked, so "--month x --quarter 2" reports the
    // bad number rather than the conflict.
    const std::vector<std::int64_t> months = Integers(cl, "--month");
    const std::vector<std::int64_t> quarters = Integers(cl, "--quarter");
    const std::vector<std::int64_t> years = Integers(cl, "--year");
    const std::vector<CivilDate> from = Days(cl, "--from");
    const std::vector<CivilDate> to = Days(cl, "--to");
    const auto conflict = [](const char* a, const char* b) {
        return UsageError{std::string(a) + " and " + b + " cannot be combined: give one period (" +
                          kPeriodForms + ")"};
    };

    // Conflicts come before the missing partner: "--to 2026-03-31 --year 2026" names --to and
    // --year, not the absent --from.
    if (!from.empty() || !to.empty()) {
        const char* range = from.empty() ? "--to" : "--from";
        for (const char* other : {"--month", "--quarter", "--year"})
            if (!cl.values(other).empty())
                throw conflict(range, other);
        if (from.empty())
            throw UsageError{"--to needs --from YYYY-MM-DD, the period's first day"};
        if (to.empty())
            throw UsageError{"--from needs --to YYYY-MM-DD, the period's last day"};
        try {
            // When an option is repeated, the last value counts. A reversed range is reworded with
            // both days as they were typed; any other DateError goes out unchanged.
            return RangePeriod(from.back(), to.back());
        } catch (const DateError& e) {
            if (e.kind() != ErrorKind::PeriodReversed)
                throw;
            throw UsageError{"the period's last day --to " + cl.last("--to") +
                             " lies before its first day --from " + cl.last("--from")};
        }
    }
    // Neither --month nor --quarter can be combined with the other. Given the check above,
    // years.empty() below means exactly one of them is present: "--quarter 2" alone gives
    // "--quarter needs --year YYYY".
    if (!months.empty() && !quarters.empty())
        throw conflict("--month", "--quarter");
    if (months.empty() && quarters.empty() && years.empty())
        throw UsageError{std::string("a report period is required: ") + kPeriodForms};
    if (years.empty())
        throw UsageError{std::string(months.empty() ? "--quarter" : "--month") + " needs --year YYYY"};

    // The period's builders check the values; their refusal is worded here
    // for the option that gave the wrong one.
    const std::int64_t year = years.back();
    // --month 13 --year 2026 makes MonthPeriod refuse with PeriodMonth, which becomes "--month
    // must be 1 to 12, not 13"; a year alone gives YearPeriod.
    try {
        if (!months.empty())
            return MonthPeriod(year, months.back());
        if (!quarters.empty())
            return QuarterPeriod(year, quarters.back());
        return YearPeriod(year);
    } catch (const DateError& e) {
        switch (e.kind()) {
        case ErrorKind::PeriodYear:
            throw UsageError{"--year must be 1 to 9999, not " + std::to_string(year)};
        case ErrorKind::PeriodMonth:
            throw UsageError{"--month must be 1 to 12, not " + std::to_string(months.back())};
        case ErrorKind::PeriodQuarter:
            throw UsageError{"--quarter must be 1 to 4, not " + std::to_string(quarters.back())};
        default:
            throw;
        }
    }
}

void AddCategoryOptions(CommandLine& cl)
{
    cl.addValued({"--category"});
    cl.addFlags({"--all-categories"});
}

CategoryChoice CategoryOptions(const CommandLine& cl)
{
    // Both parts may be set at once; ChosenCategoryIDs then picks every category, the IDs adding
    // nothing.
    return {Integers(cl, "--category"), cl.flag("--all-categories")};
}

fs::path SchedulerTable(const std::string& folder, const char* name)
{
    std::error_code ec;
    // The error_code form does not throw. not_found is tested first, so a missing folder gets its
    // own message rather than the generic one carrying the system's text.
    const fs::file_status st = fs::status(PathFromUtf8(folder), ec);
    if (st.type() == fs::file_type::not_found)
        throw Error("the scheduler folder " + folder + " does not exist");
    if (ec)
        throw Error("cannot look at the scheduler folder " + folder + " (" + ec.message() + ")");
    if (!fs::is_directory(st))
        throw Error(folder + " is not a folder (--folder names the scheduler's folder)");
    const auto table = db::FindTableFile(folder, name);
    if (!table)
        throw Error("the scheduler folder " + folder + " has no " + name);
    return *table;
}

fs::path CategoryTable(const std::string& folder)
{
    return SchedulerTable(folder, "Category.DB");
}

std::vector<std::int32_t> ChosenCategoryIDs(const std::string& folder, const CategoryChoice& chosen,
                                            const std::vector<TCategoryEntry>& categories,
                                            const fs::path& categoryTable)
{
    // picked starts as all true for --all-categories, and IDs only add to it.
    std::vector<bool> picked(categories.size(), chosen.all);
    if (chosen.all && categories.empty())
        throw Error(Utf8FromPath(categoryTable) + " lists no categories");
    for (const std::int64_t id : chosen.ids) {
        bool found = false;
        // Each ID is matched against every entry. A repeated ID changes nothing, and an ID no
        // entry has stops the whole choice.
        for (std::size_t i = 0; i < categories.size(); ++i)
            if (categories[i].CategoryID == id) {
                picked[i] = true;
                found = true;
            }
        if (!found)
            throw Error("category " + std::to_string(id) + " is not in " + Add_PathSlash(folder) +
                        "Category.DB");
    }
    // The result follows the table's order, not the command line's: table IDs [5, 2, 9] with
    // --category 9 --category 5 give [5, 9]. With no IDs and no --all-categories it is empty.
    std::vector<std::int32_t> ids;
    for (std::size_t i = 0; i < categories.size(); ++i)
        if (picked[i])
            ids.push_back(categories[i].CategoryID);
    return ids;
}

std::vector<TAccEntry> LoadAssociations(const std::string& given, std::ostream& err)
{
    // An empty given means the user's default place. A missing default is only a warning with no
    // associations, but a missing file named by --associations is an error.
    const std::string accPath =
        given.empty() ? CommandPlaces(UnusedFile::Kind::Associations, err).associationTable : given;
    std::error_code ec;
    if (fs::is_directory(PathFromUtf8(accPath), ec))
        throw Error("the association table " + accPath + " is a folder, not a file");
    // Only the SQLite form is loaded; the old Paradox form is refused with a hint instead of being
    // read.
    switch (ProbeAccFile(accPath)) {
    case AccFileKind::Missing:
        if (!given.empty())
            throw Error("the association table " + accPath + " does not exist");
        err << "velt-report: warning: no association table at " << accPath
            << "; every performer is left out of the report\n";
        return {};
    case AccFileKind::Sqlite:
        return LoadAccTable(accPath);
    case AccFileKind::Paradox:
        throw Error(accPath +
                    " is an association table in the old format; open it once in the window to convert it");
    case AccFileKind::Empty:
        throw Error("the association table " + accPath + " is an empty file");
    default:
        throw Error(accPath + " is not an association table");
    }
}

} // namespace velt::cli
