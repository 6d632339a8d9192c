#pragma once
// The main window's logic, free of any window toolkit: it owns the state of
// the whole program (the association base, the performers and the
// categories of its base class PerformerLists; the songs of the last report
// run and the report totals) and implements the window's start-up, settings
// and event handlers. The Qt window (app/gui) forwards every control event
// here; tests drive it through in-memory controls.
//
// Event handlers throw on errors the program does not handle itself; the
// window calls them through RunEvent, which shows the error in an error box
// (app/core/WindowMessages.h) and lets the program go on.
#include "app/core/FilePlaces.h"
#include "app/core/FormControls.h"
#include "app/core/MoveHistory.h"
#include "app/core/PerformerLists.h"
#include "app/core/WindowMessages.h"
#include "report/ReportRun.h"
#include "report/SongRecord.h"
#include "support/NameFilter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

namespace excel {
class IWorkbookSink;
}
namespace output {
struct OutputSettings;
}

// Settings-file section and keys, and the template's default name.
inline constexpr const char* kSettingSection = "Setting";
inline constexpr const char* kBasepathKey = "Basepath";
inline constexpr const char* kShapeKey = "Shape";
inline constexpr const char* kDefaultShape = "VELT_Report.xltx";
// The ticked categories of the last successful run, for the same folder at
// the next start: "Categories=1,5,8".
inline constexpr const char* kCategoriesKey = "Categories";

// The keys of the ticked items of the category check list, whose item i
// belongs to categories[i], in list order: what the report run is given.
// velt::Error when a ticked item has no category.
std::vector<std::int32_t> TickedCategoryIDs(const ICheckList& list,
                                            const std::vector<TCategoryEntry>& categories);

// The "Categories" value: the IDs in check-list order, joined by commas.
std::string CategoriesSettingText(const std::vector<std::int32_t>& ids);
// The IDs of such a value. Blanks around an ID are allowed; a part that is
// not a whole number of 32 bits is ignored, and so is an empty value.
std::vector<std::int32_t> ParseCategoriesSetting(std::string_view text);

// The default scheduler folder: the user's home folder ("C:\" on Windows).
std::string DefaultBasePath();

// The years the window's year box accepts; outside them the report button
// is disabled.
inline constexpr int kFirstWindowYear = 1900;
inline constexpr int kLastWindowYear = 9999;

// The line the window shows under the folder's caption about the scheduler
// folder `folder` (UTF-8): what it lacks of the tables the lists and the
// report read ("В папке нет Song.DB"), that it does not exist, or, at a first
// start (`firstStart`: no folder saved yet) while the folder holds no
// Song.DB, that one has to be chosen. Empty when nothing is missing. Looks
// at the file system.
std::string FolderNoteText(const std::string& folder, bool firstStart);

class ReportForm : public PerformerLists {
  public:
    // `places`: where the settings file, the association table and the
    // template are (FilePlaces.h). `programPath`: a portable copy's program
    // file (UTF-8), with those files next to it.
    ReportForm(const FormControls& ui, FilePlaces places);
    ReportForm(const FormControls& ui, const std::string& programPath);
    // A count still under way is told to stop; its outcome is not wanted.
    ~ReportForm() override;

    // State beyond the lists': the songs of the last report run
    // (its result, in report order), the totals of the group its output
    // built last, and what the run counted and left out, with the few words
    // the window shows of it (RunSummaryText; empty until a run has
    // succeeded, and again while one runs).
    TSongArray Songs;
    std::int32_t TotalCount = 0;
    double TotalTime = 0;
    PlayTally Tally;
    std::string Summary;

    // Environment, replaceable by tests.
    std::vector<std::string> monthNames; // twelve long month names, January first (UTF-8); CBMonth
                                         // gets them and then the quarters and the year
    std::function<double()> today;       // now, as days since 30 December 1899
    std::string defaultBasePath = DefaultBasePath(); // "Basepath" when the key is missing
    excel::IWorkbookSink* sink = nullptr;            // where the finished workbook goes
    std::function<void(bool)> onRunningChanged;      // a report run starts (true) or ends (false)
    std::function<void(bool)> busyCursor;            // hourglass on (true) or off while the output writes

    // Where the program's files are.
    const FilePlaces& places() const { return places_; }
    std::string SettingsPath() const;
    std::string AssociationPath() const;

    // Start-up sequence (call it through RunEvent). A settings file or
    // association table found where it is not used is told in a warning
    // first. An error of the folder's tables is shown and the sequence goes
    // on, so the association table is always opened (its folder made when
    // missing); another error ends it early.
    void FormCreate();
    // An error of the folder change is rethrown once "Shape" has been read.
    void ReadSetting();
    // Makes the settings file's folder when missing. Throws SettingsError
    // ("Unable to write to " + path) when the file cannot be written.
    void WriteSetting();
    // The folder text changed: performers, then categories (all unticked,
    // then those saved with this folder ticked again); both emptied when
    // the folder has no Song.DB, which the folder's note then says.
    void DEPgPathChange();
    // The year box's text changed: the report button follows whether it
    // holds a year the report accepts.
    void YearChanged();
    bool YearAccepted() const;
    // The report button: the report run, then the settings when it returned true.
    void SBExecClick();
    // The play list button ("Эфирная справка…"): every play of the chosen
    // period from the ticked categories, as the report counts them (with
    // its stages on the progress window and its warnings), written as a new
    // workbook to path (UTF-8), which the save dialog has chosen; a file
    // there is replaced only when replace is set (the dialog agreed to it).
    // False when the run was refused.
    bool SBPlaysClick(const std::string& path, bool replace);
    // The file name the save dialog offers: "Эфирная справка за Март 2025.xlsx".
    std::string PlaysFileName() const;

    // A drop target asks whether it accepts the current drag; refused while
    // a report runs.
    bool AcceptsDrop(int list) const { return !running_ && DragOver(list); }
    // A drop on list 0..2 (ignored while a report runs).
    void Drop(int list);

    // Where a performer (Windows-1251 name) stands in the three lists:
    // false when in none of them.
    bool FindPerformer(std::string_view cp1251, int& list, int& index) const;

    // --- Searching, counting and moving performers ------------------------
    // The lists are refreshed as designed (only changed items are
    // rewritten), from the performers that the search and the on-air mode
    // let through; each list's caption tells how many it holds and, with a
    // search, how many of them match.
    void Show_Artist() override;

    // The search typed above the lists (UTF-8): only names that hold it,
    // whatever the letter case, are shown. Text that Windows-1251 cannot
    // hold matches no name.
    void SetFilter(const std::string& utf8);
    const std::string& Filter() const { return filterText_; }

    struct ListCount {
        std::int64_t shown = 0; // items in the list
        std::int64_t total = 0; // performers the list holds, searched for or not
    };
    const std::array<ListCount, 3>& Counts() const { return counts_; }

    // Moves the selected performers of list `from` to list `to`, as a drop
    // there does (one transaction), and records the move for undo. Nothing
    // while a report runs or when from == to.
    void MoveSelected(int from, int to);
    bool CanMoveSelected(int from, int to) const;
    // Undoes the last move, or redoes the last one undone, in one
    // transaction; false when there is none (or a report runs). A failed
    // write changes neither the table nor the history.
    bool Undo();
    bool Redo();
    bool CanUndo() const { return !running_ && history_.canUndo(); }
    bool CanRedo() const { return !running_ && history_.canRedo(); }

    // --- Performers on air in the chosen period --------------------------
    // The on-air mode limits the lists to performers with plays in the
    // chosen period from the ticked categories and shows each one's plays,
    // as the report would count them (CountPerformerPlays). The count is
    // made by a job that may run on another thread; until its result is
    // back, and when it fails, the lists stay as they were.
    struct OnAirJob {
        std::uint64_t generation = 0;
        ReportInputs inputs; // folder, period and ticked categories only
        std::shared_ptr<std::atomic<bool>> cancel;
    };
    struct OnAirOutcome {
        std::uint64_t generation = 0;
        std::optional<std::vector<PerformerPlays>> plays; // nothing when cancelled or failed
        std::exception_ptr error;
    };
    // Makes the count; on any thread, never throws.
    static OnAirOutcome RunOnAirJob(const OnAirJob& job);
    // Hands a job to a worker, which brings its outcome back to this
    // thread through OnAirJobDone. Unset: the job runs at once, here.
    std::function<void(OnAirJob)> handOnAirJobToWorker;

    void SetOnAir(bool on);
    bool OnAir() const { return onAir_; }
    // True while the count for the present inputs is not back.
    bool OnAirCounting() const { return onAirCounting_; }
    // The month, the year, the folder or the ticks changed: counted again
    // (the count under way is cancelled).
    void OnAirInputsChanged();
    // A job's outcome, on this thread: applied when it is the latest job's,
    // its error shown as the report's would be; anything older is dropped.
    void OnAirJobDone(OnAirOutcome outcome);
    // The plays per performer shown in the on-air mode (byte order of names).
    const std::vector<PerformerPlays>& OnAirPlays() const { return onAirPlays_; }

    // The period of the report run in progress, or of the last one, as a
    // report's file name gives it: "Март 2005", "I квартал 2026" (UTF-8).
    const std::string& RunPeriodText() const { return runPeriodText_; }

    // True while SBExecClick's report run is in progress. The run lets window
    // events through; the report button, the folder and the categories must
    // not change meanwhile.
    bool running() const { return running_; }

    // Runs one event handler: an error escaping it is shown in an error box,
    // in Russian with its own text as the detail, and the program goes on.
    // Returns false after an error.
    bool RunEvent(const std::function<void()>& handler);
    // The text the window shows for an error (WindowErrorText with the
    // window's present files), and showing it in an error box (which returns
    // that text).
    ErrorPlaces Places() const;
    std::string ErrorText(std::exception_ptr error) const;
    std::string ShowError(std::exception_ptr error);

    const FormControls& ui() const { return ui_; }

  private:
    // What the report run and its output read from the controls.
    ReportInputs RunInputs(IProgress& progress) const;
    output::OutputSettings OutputSettingsFor(IProgress& progress) const;
    // The month's name for the report's texts, when a month is chosen.
    std::string ChosenMonthName() const;
    // Ticks the categories whose IDs were saved with the folder.
    void TickSavedCategories(const std::vector<std::int32_t>& ids);
    // Ticks the categories saved with `folder` when it is the saved folder.
    void TickSavedCategoriesOf(const std::string& folder);
    void UpdateExecEnabled();
    bool FilterMatches(std::string_view name) const { return !filterImpossible_ && filter_.matches(name); }
    std::int64_t OnAirPlaysOf(std::string_view name) const;
    void ShowCounts(bool onAirShown);
    void CancelOnAirJob();

    FormControls ui_;
    FilePlaces places_;
    std::string runPeriodText_;
    bool running_ = false;
    bool songTableFound_ = false; // the last Read_Artists found Song.DB
    bool firstStart_ = false;     // no folder was saved when the settings were read

    std::string filterText_;
    NameFilter filter_;
    bool filterImpossible_ = false;
    std::array<ListCount, 3> counts_{};
    MoveHistory history_;

    bool onAir_ = false;
    bool onAirReady_ = false;    // onAirPlays_ holds a count for the mode
    bool onAirCounting_ = false; // the latest job has not come back
    std::uint64_t onAirGeneration_ = 0;
    std::shared_ptr<std::atomic<bool>> onAirCancel_;
    std::string onAirPendingPeriod_, onAirPeriod_; // the period as "Март 2026"
    std::vector<PerformerPlays> onAirPlays_;
};

} // namespace velt
