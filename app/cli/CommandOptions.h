#pragma once
// What the commands over a scheduler folder share: their usage errors and
// messages, the period options (PERIOD) read into one checked Period, the
// category options, and the scheduler folder and association table they
// name.
#include "app/cli/Cli.h"
#include "app/cli/CommandLine.h"
#include "classify/Types.h"
#include "report/Period.h"
#include "support/Feedback.h"

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace velt::cli {

// Message boxes become lines on the error stream.
class StreamMessages final : public IMessages {
  public:
    explicit StreamMessages(std::ostream& err) : err_(err) {}
    void warning(const std::string& s) override { err_ << "velt-report: warning: " << s << "\n"; }
    void error(const std::string& s) override { err_ << "velt-report: error: " << s << "\n"; }
    void information(const std::string& s) override { err_ << "velt-report: " << s << "\n"; }

  private:
    std::ostream& err_;
};

struct UsageError {
    std::string text;
};

// The period forms, for the messages that ask for one.
extern const char* const kPeriodForms;

// Reads the command line; throws UsageError.
void ParseArgs(CommandLine& cl, const Args& args);

// Every value given to `option` as a whole number, in order; throws
// UsageError for one that is not.
std::vector<std::int64_t> Integers(const CommandLine& cl, const std::string& option);

// PERIOD: --month, --quarter, --year, --from and --to, and the periods
// relative to today (--previous-month, --previous-quarter, --previous-year,
// --this-month, --this-quarter, --this-year, resolved on Today()), added to a
// command's options; whether any of them was given; and the one period they
// give, checked (throws UsageError naming what is missing or which options
// conflict).
void AddPeriodOptions(CommandLine& cl);
bool PeriodGiven(const CommandLine& cl);
Period PeriodOptions(const CommandLine& cl);

// The categories to tick: --category ID (any number) or --all-categories.
struct CategoryChoice {
    std::vector<std::int64_t> ids; // the categories to tick, or
    bool all = false;              // every one of them
    bool given() const { return all || !ids.empty(); }
};
void AddCategoryOptions(CommandLine& cl);
CategoryChoice CategoryOptions(const CommandLine& cl);

// A table of the scheduler folder, or why there is none: a mistyped folder
// must not pass for a station without categories or songs.
std::filesystem::path SchedulerTable(const std::string& folder, const char* name);
std::filesystem::path CategoryTable(const std::string& folder);

// The IDs of the chosen categories of the scheduler folder, in the order
// the window's check list holds them (categories: as SchedulerCategories
// reads them from categoryTable); velt::Error for a category the folder
// does not have, or for --all-categories when it has none.
std::vector<std::int32_t> ChosenCategoryIDs(const std::string& folder, const CategoryChoice& chosen,
                                            const std::vector<TCategoryEntry>& categories,
                                            const std::filesystem::path& categoryTable);

// The association base: the user's table (FilePlaces), or the one given
// (--associations); empty, with a warning on err, when the user has none.
std::vector<TAccEntry> LoadAssociations(const std::string& given, std::ostream& err);

} // namespace velt::cli
