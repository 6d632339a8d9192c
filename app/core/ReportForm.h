#pragma once
// The main window's logic, free of any window toolkit: it owns the state of
// the whole program (the classification state of its base class, the songs
// of the last report run and the report totals) and implements the window's
// start-up, settings and event handlers. The Qt window (app/gui) forwards
// every control event here; tests drive it through in-memory controls.
//
// Event handlers throw on errors the program does not handle itself; the
// window calls them through RunEvent, which shows the error in an error box
// (app/core/WindowMessages.h) and lets the program go on.
#include "app/core/FormControls.h"
#include "app/core/WindowMessages.h"
#include "classify/Classification.h"
#include "report/ReportRun.h"
#include "report/SongRecord.h"

#include <cstdint>
#include <exception>
#include <functional>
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

// The default scheduler folder: the user's home folder ("C:\" on Windows).
std::string DefaultBasePath();

class ReportForm : public ArtistClassification {
  public:
    // `programPath` is the program file's full path (UTF-8): the settings
    // file and the association table lie next to it.
    ReportForm(const FormControls& ui, std::string programPath);

    // State beyond the classification's: the songs of the last report run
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

    // The paths next to the program.
    std::string SettingsPath() const;
    std::string AssociationPath() const;
    std::string ProgramFolder() const;

    // Start-up sequence (call it through RunEvent). An error of the folder's
    // tables is shown and the sequence goes on, so the association table is
    // always opened; another error ends it early.
    void FormCreate();
    // An error of the folder change is rethrown once "Shape" has been read.
    void ReadSetting();
    // Throws SettingsError("Unable to write to " + path) when the file cannot be written.
    void WriteSetting();
    // The folder text changed: performers, then categories (all unticked).
    void DEPgPathChange();
    // The report button: the report run, then the settings when it returned true.
    void SBExecClick();

    // A drop target asks whether it accepts the current drag; refused while
    // a report runs.
    bool AcceptsDrop(int list) const { return !running_ && DragOver(list); }
    // A drop on list 0..2 (ignored while a report runs).
    void Drop(int list);

    // Where a performer (Windows-1251 name) stands in the three lists:
    // false when in none of them.
    bool FindPerformer(std::string_view cp1251, int& list, int& index) const;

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

    FormControls ui_;
    std::string programPath_;
    std::string runPeriodText_;
    bool running_ = false;
};

} // namespace velt
