/*
 * Implements the main window's logic on top of PerformerLists. It reads and writes the settings
 * file and fills the controls at start-up. It runs the report and the plays workbook under a
 * running flag that blocks re-entry. It also drives the performer lists with a search filter, an
 * undo history and an on-air mode. A folder change flows through DEPgPathChange to Read_Artists,
 * Read_Category, the saved ticks and a new on-air count; each count's result is matched to the
 * latest request by a generation number. Errors from window events become message boxes through
 * RunEvent and ShowError.
 */
#include "app/core/ReportForm.h"

#include "app/core/FormRules.h"
#include "app/core/IniFile.h"
#include "app/core/ListCaptions.h"
#include "app/core/PeriodChoice.h"
#include "app/core/RunSummary.h"
#include "classify/AssociationStore.h"
#include "db/Paradox.h"
#include "output/PlaysWorkbook.h"
#include "output/ReportOutput.h"
#include "report/PlayList.h"
#include "report/ReportRun.h"
#include "support/Engine.h"
#include "support/Error.h"
#include "support/NativePath.h"
#include "support/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace velt {

namespace fs = std::filesystem;

namespace {

// Sets the running flag for the length of a report run.
class RunningScope {
  public:
    // The constructor sets the flag and notifies; the destructor clears both again, even when a
    // run ends with an exception.
    RunningScope(bool& flag, const std::function<void(bool)>& notify) : flag_(flag), notify_(notify)
    {
        flag_ = true;
        if (notify_)
            notify_(true);
    }
    ~RunningScope()
    {
        flag_ = false;
        if (notify_)
            notify_(false);
    }

  private:
    bool& flag_;
    // This is held by reference, so the function object it refers to must outlive the scope.
    const std::function<void(bool)>& notify_;
};

} // namespace

std::vector<std::int32_t> TickedCategoryIDs(const ICheckList& list,
                                            const std::vector<TCategoryEntry>& categories)
{
    std::vector<std::int32_t> ids;
    const int n = list.count();
    for (int i = 0; i < n; ++i) {
        if (!list.isChecked(i))
            continue;
        // A ticked item with no matching entry means the check list and Categories disagree; this
        // is reported as an error rather than read out of range.
        if (static_cast<std::size_t>(i) >= categories.size())
            throw Error(ErrorKind::CategoryListLonger, {n, categories.size()});
        ids.push_back(categories[static_cast<std::size_t>(i)].CategoryID);
    }
    return ids;
}

// IDs are joined by commas with no blanks: {3, 17} gives "3,17", and no IDs give an empty text.
std::string CategoriesSettingText(const std::vector<std::int32_t>& ids)
{
    std::string text;
    for (const std::int32_t id : ids) {
        if (!text.empty())
            text += ',';
        text += std::to_string(id);
    }
    return text;
}

// Reads the IDs back, skipping any part that is empty or not a whole int32 once trimmed: " 3,
// x,17," gives {3, 17}.
std::vector<std::int32_t> ParseCategoriesSetting(std::string_view text)
{
    std::vector<std::int32_t> ids;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view part = TrimBlanks(text.substr(0, comma));
        // When no comma is left, this part is the last one and the loop ends after it.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        std::int32_t id = 0;
        // from_chars must consume the whole part: "12a" stops at 'a' and is skipped.
        const auto r = std::from_chars(part.data(), part.data() + part.size(), id);
        if (!part.empty() && r.ec == std::errc() && r.ptr == part.data() + part.size())
            ids.push_back(id);
    }
    return ids;
}

std::string DefaultBasePath()
{
#ifdef _WIN32
    return "C:\\";
#else
    // Tries HOME first, then the password database, then the root.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
#endif
}

std::string FolderNoteText(const std::string& folder, bool firstStart)
{
    const char* const choose = "Укажите папку с базами планировщика";
    // Returns an empty note when the folder is usable. On a first start, a missing folder or a
    // missing Song.DB gives the neutral prompt instead of an error.
    if (folder.empty())
        return choose;
    std::error_code ec;
    if (!fs::is_directory(PathFromUtf8(folder), ec))
        return firstStart ? choose : "Папка не найдена: " + folder;
    // The lists and the report read Song.DB, the check list Category.DB, the
    // report SongHistory.DB.
    std::vector<std::string> missing;
    for (const char* table : {"Song.DB", "Category.DB", "SongHistory.DB"})
        if (!db::FindTableFile(folder, table))
            missing.emplace_back(table);
    if (missing.empty())
        return {};
    // Song.DB is checked first, so it is first in the list whenever it is missing.
    if (firstStart && missing.front() == "Song.DB")
        return choose;
    std::string text = "В папке нет ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        // Joins the names as "A", "A и B" or "A, B и C".
        if (i > 0)
            text += i + 1 == missing.size() ? " и " : ", ";
        text += missing[i];
    }
    return text;
}

ReportForm::ReportForm(const FormControls& ui, const std::string& programPath)
    : ReportForm(ui, PortablePlaces(programPath))
{
}

ReportForm::ReportForm(const FormControls& ui, FilePlaces places) : ui_(ui), places_(std::move(places))
{
    today = [] { return NowAsDateTime(); };
    controls.LB = ui_.LB;
    controls.RXCategory = ui_.RXCategory;
    // Read_Artists reports whether Song.DB exists; the form keeps that and combines it with the
    // year check to enable SBExec.
    controls.setExecEnabled = [this](bool found) {
        songTableFound_ = found;
        UpdateExecEnabled();
    };
}

ReportForm::~ReportForm()
{
    // Raises the cancel flag of any on-air count still running.
    CancelOnAirJob();
}

std::string ReportForm::SettingsPath() const
{
    return places_.settingsFile;
}
std::string ReportForm::AssociationPath() const
{
    return places_.associationTable;
}

void ReportForm::FormCreate()
{
    DragSource = -1;

    if (ui_.messages)
        for (const UnusedFile& u : places_.unused)
            ui_.messages->warning(UnusedFileTextRu(u));

    const ReportPeriod period = DefaultReportPeriod(today());
    ui_.RXYear->setValue(period.year);

    ui_.CBMonth->clear();
    for (const auto& name : monthNames)
        ui_.CBMonth->add(name);
    for (const auto& item : PeriodChoiceItems())
        ui_.CBMonth->add(item);
    // The default month is 1-based, while items 0 to 11 are the months.
    ui_.CBMonth->setSelectedIndex(period.month - 1);

    // An error of the saved folder's tables must not skip the association
    // table: every drop would then fail until the program was restarted. It
    // is shown here, and the start-up goes on.
    std::string folderError;
    try {
        // ReadSetting can throw from the folder's tables after it has already set the folder; the
        // error text is kept for the comparison below.
        ReadSetting();
    } catch (...) {
        folderError = ShowError(std::current_exception());
    }

    std::string folderProblem;
    try {
        // A failure to create the folder only adds its cause to the message; CheckBase decides
        // whether start-up can go on.
        places_.MakeAssociationFolder();
    } catch (const Error& e) {
        folderProblem = " (" + e.russian() + ")";
    } catch (const std::exception& e) {
        folderProblem = std::string(" (") + e.what() + ")";
    }
    if (!CheckBase(AssociationPath(), ui_.messages)) {
        if (ui_.messages)
            ui_.messages->error("Не могу создать базу ассоциации: " + AccBasePath + folderProblem);
        if (ui_.application)
            ui_.application->requestEnd();
    }

    const std::string folder = ui_.DEPgPath->text();
    if (ui_.folderNote)
        ui_.folderNote->setText(FolderNoteText(folder, firstStart_ && folder == defaultBasePath));
    try {
        Read_Artists(folder);
    } catch (...) {
        // The same damaged Song.DB as a moment ago is not reported twice.
        if (folderError.empty() || ErrorText(std::current_exception()) != folderError)
            throw;
    }
}

void ReportForm::ReadSetting()
{
    const IniFile ini = IniFile::Load(SettingsPath());
    const std::string base = ini.readString(kSettingSection, kBasepathKey, defaultBasePath);
    // This is true only when the key is absent; a key present with an empty value counts as set.
    firstStart_ = !ini.value(kSettingSection, kBasepathKey).has_value();
    std::exception_ptr folderError;
    // DEPgPathChange runs only when the text actually changes.
    if (ui_.DEPgPath->text() != base) {
        ui_.DEPgPath->setText(base);
        // The template's name is still taken when the folder's tables fail.
        try {
            DEPgPathChange();
        } catch (...) {
            folderError = std::current_exception();
        }
    }
    ui_.FEXlt->setText(ini.readString(kSettingSection, kShapeKey, kDefaultShape));
    // The folder error is raised only after the template name has been set.
    if (folderError)
        std::rethrow_exception(folderError);
}

void ReportForm::WriteSetting()
{
    const std::string path = SettingsPath();
    const fs::path file = PathFromUtf8(path);
    std::error_code ec;
    // A path that exists but is not a regular file, or that cannot be opened, is refused before
    // anything is written.
    if (fs::exists(file, ec) && (!fs::is_regular_file(file, ec) || !std::ifstream(file, std::ios::binary))) {
        // Rewriting a file whose other lines cannot be read would lose them.
        const char* why = fs::is_directory(file, ec) ? " (на месте файла находится папка)"
                          : !fs::is_regular_file(file, ec)
                              ? " (это не обычный файл)"
                              : " (файл не удается прочитать, а без его остальных "
                                "строк он не перезаписывается)";
        throw SettingsError(ErrorKind::SettingsCannotWrite, {path, ErrorArg::Both("", why)}, path);
    }
    places_.MakeSettingsFolder();
    // Loading first keeps every other line of the file; only the keys written below change.
    IniFile ini = IniFile::Load(path);
    ini.writeString(kSettingSection, kBasepathKey, ui_.DEPgPath->text());
    ini.writeString(kSettingSection, kShapeKey, ui_.FEXlt->text());
    if (ui_.RXCategory)
        ini.writeString(kSettingSection, kCategoriesKey,
                        CategoriesSettingText(TickedCategoryIDs(*ui_.RXCategory, Categories)));
    ini.save(path);
}

void ReportForm::TickSavedCategories(const std::vector<std::int32_t>& ids)
{
    if (!ui_.RXCategory)
        return;
    // Only indexes present in both the check list and Categories are ticked, so a length mismatch
    // never reads past either.
    const int n = std::min(ui_.RXCategory->count(), static_cast<int>(Categories.size()));
    for (int i = 0; i < n; ++i)
        if (std::find(ids.begin(), ids.end(), Categories[static_cast<std::size_t>(i)].CategoryID) !=
            ids.end())
            ui_.RXCategory->setChecked(i, true);
}

void ReportForm::TickSavedCategoriesOf(const std::string& folder)
{
    const IniFile ini = IniFile::Load(SettingsPath());
    const auto saved = ini.value(kSettingSection, kCategoriesKey);
    const auto base = ini.value(kSettingSection, kBasepathKey);
    // Saved ticks apply only to the folder the settings were saved with; any other folder keeps
    // the all-unticked state set by Read_Category.
    if (saved && base && *base == folder)
        TickSavedCategories(ParseCategoriesSetting(*saved));
}

void ReportForm::DEPgPathChange()
{
    // Folder changes are ignored while a run is in progress.
    if (running_)
        return;
    const std::string folder = ui_.DEPgPath->text();
    if (ui_.folderNote)
        ui_.folderNote->setText(FolderNoteText(folder, firstStart_ && folder == defaultBasePath));
    Read_Artists(folder);
    // Categories are read only when Song.DB was found; otherwise they are emptied, so the previous
    // folder's ticks do not stay.
    if (songTableFound_) {
        Read_Category(folder);
        // The categories ticked for this folder's last report, whether the
        // folder came from the settings or was put right in the window.
        TickSavedCategoriesOf(folder);
    } else {
        if (ui_.RXCategory)
            ui_.RXCategory->clear();
        Categories.clear();
    }
    // The on-air count restarts for the new folder.
    OnAirInputsChanged();
}

bool ReportForm::YearAccepted() const
{
    const double year = ui_.RXYear->value();
    // The year must be within the window's range and whole: 2025.5 is rejected.
    return year >= kFirstWindowYear && year <= kLastWindowYear &&
           year == static_cast<double>(static_cast<int>(year));
}

void ReportForm::UpdateExecEnabled()
{
    if (ui_.SBExec)
        ui_.SBExec->setEnabled(songTableFound_ && YearAccepted());
}

void ReportForm::YearChanged()
{
    UpdateExecEnabled();
}

void ReportForm::SBExecClick()
{
    if (running_)
        return;
    RunningScope scope(running_, onRunningChanged);
    // Old results are cleared first, so a failed run shows none of the previous run's data.
    Tally = PlayTally();
    Summary.clear();

    NullProgress noProgress;
    IProgress& progress = ui_.progress ? *ui_.progress : noProgress;
    const ReportInputs in = RunInputs(progress);
    const output::OutputSettings settings = OutputSettingsFor(progress);
    runPeriodText_ = output::PeriodFileText(in.period, settings.monthName);
    std::optional<output::OutputResult> written;
    std::optional<ReportResult> result =
        Exec_Calculate(in, [&](const ReportResult& run) { written = output::Out_ToExcel(settings, run); });
    // Without a result, nothing is stored and the settings are not written.
    if (!result)
        return;
    Songs = std::move(result->songs);
    Tally = std::move(result->tally);
    Summary = RunSummaryText(Tally);
    if (written) {
        TotalCount = written->TotalCount;
        TotalTime = written->TotalTime;
    }
    // The settings are saved only after a run that produced a result.
    WriteSetting();
}

bool ReportForm::SBPlaysClick(const std::string& path, bool replace)
{
    if (running_)
        return false;
    RunningScope scope(running_, onRunningChanged);
    NullProgress noProgress;
    IProgress& progress = ui_.progress ? *ui_.progress : noProgress;
    // Closes the progress window however the list ends.
    struct Close {
        IProgress& progress;
        // Hides the progress window with an empty text and -1; exceptions are swallowed because a
        // destructor running during unwinding must not throw.
        ~Close()
        {
            try {
                progress.Show_Progress(std::string(), -1);
            } catch (...) {
            }
        }
    } close{progress};
    const std::optional<PlayList> list = ListPlays(RunInputs(progress), Categories);
    if (!list)
        return false;
    progress.Show_Progress("Вывод данных", 0);
    if (busyCursor)
        busyCursor(true);
    struct Cursor {
        const std::function<void(bool)>& busy;
        ~Cursor()
        {
            // Restores the normal cursor, even when saving the workbook throws.
            if (busy)
                busy(false);
        }
    } cursor{busyCursor};
    output::MakePlaysWorkbook(*list, ui_.DEPgPath->text())->save(PathFromUtf8(path), replace);
    return true;
}

std::string ReportForm::PlaysFileName() const
{
    // Throws DateError for an invalid choice, as the run itself would.
    const Period period = PeriodOfChoice(ui_.CBMonth->selectedIndex(), ui_.RXYear->value());
    return std::string(output::kPlaysSheetName) + " за " + output::PeriodFileText(period, ChosenMonthName()) +
           ".xlsx";
}

ReportInputs ReportForm::RunInputs(IProgress& progress) const
{
    ReportInputs in;
    in.folder = ui_.DEPgPath->text();
    in.period = PeriodOfChoice(ui_.CBMonth->selectedIndex(), ui_.RXYear->value());
    if (ui_.RXCategory)
        in.categoryIds = TickedCategoryIDs(*ui_.RXCategory, Categories);
    // Group lookups during the run go through the form's association base.
    in.groupOf = [this](std::string_view name) { return Get_Artist_ACCGroup(name); };
    in.messages = ui_.messages;
    in.progress = &progress;
    return in;
}

std::string ReportForm::ChosenMonthName() const
{
    const int month = ui_.CBMonth->selectedIndex();
    // Only month items have a name to pass on; quarters and the whole year give an empty text.
    if (month >= 0 && month < 12 && month < ui_.CBMonth->count())
        return ui_.CBMonth->itemText(month);
    return {};
}

output::OutputSettings ReportForm::OutputSettingsFor(IProgress& progress) const
{
    output::OutputSettings out;
    out.templateName = ui_.FEXlt->text();
    out.monthName = ChosenMonthName();
    out.excel.programFolder = places_.TemplateFolder(out.templateName);
    out.excel.messages = ui_.messages;
    out.excel.progress = &progress;
    out.excel.sink = sink;
    out.excel.cursor = busyCursor;
    return out;
}

bool ReportForm::FindPerformer(std::string_view cp1251, int& list, int& index) const
{
    // Searches the lists in order, and the first match wins.
    for (int k = 0; k < 3; ++k) {
        const IListBox* lb = ui_.LB[static_cast<std::size_t>(k)];
        if (!lb)
            continue;
        for (int i = 0; i < lb->count(); ++i)
            if (lb->text(i) == cp1251) {
                list = k;
                index = i;
                return true;
            }
    }
    return false;
}

void ReportForm::Drop(int list)
{
    if (running_ || !DragOver(list))
        return;
    // The drop goes through MoveSelected, so it is recorded in the undo history.
    MoveSelected(DragSource, list);
}

// --- Searching, counting and moving performers --------------------------------

void ReportForm::Show_Artist()
{
    // Plays are shown only when on-air mode is on and its count has arrived; while a count runs,
    // the lists show as usual.
    const bool onAirShown = onAir_ && onAirReady_;
    // Every list hears of the refresh's end, however it ends.
    struct Refresh {
        const std::array<IListBox*, 3>& lists;
        explicit Refresh(const std::array<IListBox*, 3>& l) : lists(l)
        {
            for (IListBox* lb : lists)
                if (lb)
                    lb->beginRefresh();
        }
        ~Refresh()
        {
            for (IListBox* lb : lists)
                if (lb)
                    lb->endRefresh();
        }
    } refresh(ui_.LB);

    int p[3] = {0, 0, 0};
    std::array<ListCount, 3> counts{};
    // Performers whose names differ only past the 64 characters kept stand
    // in the lists under the same cut name. With their plays shown, the
    // name is listed once: its plays are those of the cut name, and a sum
    // over the list must not count them twice. Equal cut names lie next to
    // each other in Artists.
    const Name64* previous = nullptr;
    for (const auto& name : Artists) {
        const bool repeated = previous && previous->view() == name.view();
        previous = &name;
        if (onAirShown && repeated)
            continue;
        const int list = Get_Artist_ACCGroup(name.view()) + 1;
        if (list < 0 || list > 2)
            continue;
        const std::int64_t plays = onAirShown ? OnAirPlaysOf(name.view()) : 0;
        // In on-air mode, a performer with no plays in the period is left out of its list and its
        // count.
        if (onAirShown && plays == 0)
            continue;
        // The total is counted before the search filter; the shown count is the number of items
        // placed.
        ++counts[static_cast<std::size_t>(list)].total;
        IListBox* lb = ui_.LB[static_cast<std::size_t>(list)];
        if (!lb || !FilterMatches(name.view()))
            continue;
        const int at = p[list];
        PlaceListItem(*lb, name.view(), p[list]);
        // The detail is cleared when plays are not shown, so no stale plays remain on a reused
        // item.
        lb->setDetail(at, onAirShown ? PlaysDetail(plays) : std::string());
    }
    for (int k = 0; k < 3; ++k) {
        counts[static_cast<std::size_t>(k)].shown = p[k];
        if (IListBox* lb = ui_.LB[static_cast<std::size_t>(k)])
            lb->removeFrom(p[k]);
    }
    counts_ = counts;
    ShowCounts(onAirShown);
}

void ReportForm::ShowCounts(bool onAirShown)
{
    const bool searching = !filterText_.empty();
    for (std::size_t k = 0; k < 3; ++k)
        if (IListCaption* gb = ui_.GB[k])
            gb->setCaption(kListCaptions[k], ListCountText(counts_[k].shown, counts_[k].total, searching));
    IListCaption* undefined = ui_.GB[0];
    if (!undefined)
        return;
    if (!onAirShown) {
        undefined->setToolTip({});
        return;
    }
    // The plays the report leaves out: those of the performers who are
    // neither domestic nor foreign, each counted once.
    std::int64_t performers = 0, plays = 0;
    for (const PerformerPlays& p : onAirPlays_) {
        const int g = Get_Artist_ACCGroup(p.name);
        // Any group other than domestic or foreign counts here, not only -1.
        if (g != kGroupDomestic && g != kGroupForeign) {
            ++performers;
            plays += p.plays;
        }
    }
    undefined->setToolTip(OnAirUndefinedToolTip(onAirPeriod_, performers, plays));
}

void ReportForm::SetFilter(const std::string& utf8)
{
    // An unchanged text causes no refresh.
    if (utf8 == filterText_)
        return;
    filterText_ = utf8;
    // A search containing a character outside Windows-1251 is flagged, and its filter is built
    // from an empty text.
    filterImpossible_ = FirstCharOutside1251(utf8).has_value();
    filter_ = NameFilter(filterImpossible_ ? std::string() : Utf8ToCp1251(utf8));
    Show_Artist();
}

bool ReportForm::CanMoveSelected(int from, int to) const
{
    if (running_ || from == to || from < 0 || from > 2 || to < 0 || to > 2)
        return false;
    const IListBox* source = ui_.LB[static_cast<std::size_t>(from)];
    if (!source)
        return false;
    for (int i = 0; i < source->count(); ++i)
        if (source->isSelected(i))
            return true;
    return false;
}

void ReportForm::MoveSelected(int from, int to)
{
    if (running_ || from == to || from < 0 || from > 2 || to < 0 || to > 2)
        return;
    const IListBox* source = ui_.LB[static_cast<std::size_t>(from)];
    if (!source)
        return;
    const int group = GroupOfList(to);
    Move move;
    for (int i = 0; i < source->count(); ++i)
        if (source->isSelected(i)) {
            std::string name = source->text(i);
            // Each performer's group is read before the write, so the move can restore it.
            const int before = Get_Artist_ACCGroup(name);
            move.push_back({std::move(name), before, group});
        }
    Change_Selected_Acc(*source, group);
    // This runs only after a successful write; when the write throws, the history stays as it was.
    history_.record(std::move(move));
}

bool ReportForm::Undo()
{
    if (!CanUndo())
        return false;
    // The changes are written first; the history steps back only when the write succeeds, and then
    // the base is reread and the lists refreshed.
    ApplyAccChanges(AccBasePath, history_.undoChanges());
    history_.undone();
    ReadBase_Acc();
    Show_Artist();
    return true;
}

bool ReportForm::Redo()
{
    if (!CanRedo())
        return false;
    ApplyAccChanges(AccBasePath, history_.redoChanges());
    history_.redone();
    ReadBase_Acc();
    Show_Artist();
    return true;
}

// --- Performers on air in the chosen period -----------------------------------

std::int64_t ReportForm::OnAirPlaysOf(std::string_view name) const
{
    // Binary search: onAirPlays_ must be sorted byte-wise by name.
    const auto it = std::lower_bound(
        onAirPlays_.begin(), onAirPlays_.end(), name,
        [](const PerformerPlays& p, std::string_view n) { return CompareBytes(p.name, n) < 0; });
    // A name with no entry has 0 plays.
    return it != onAirPlays_.end() && it->name == name ? it->plays : 0;
}

ReportForm::OnAirOutcome ReportForm::RunOnAirJob(const OnAirJob& job)
{
    OnAirOutcome outcome;
    outcome.generation = job.generation;
    try {
        // Any exception is captured into the outcome, so it reaches OnAirJobDone on whichever
        // thread the job ran.
        outcome.plays = CountPerformerPlays(job.inputs, job.cancel.get());
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

void ReportForm::CancelOnAirJob()
{
    if (onAirCancel_)
        onAirCancel_->store(true, std::memory_order_relaxed);
    // The form stops watching the flag; the job keeps its own shared copy.
    onAirCancel_.reset();
}

void ReportForm::SetOnAir(bool on)
{
    if (on == onAir_)
        return;
    onAir_ = on;
    if (on) {
        OnAirInputsChanged();
        return;
    }
    CancelOnAirJob();
    // Bumping the generation makes OnAirJobDone drop any late outcome of the cancelled job.
    ++onAirGeneration_;
    onAirCounting_ = false;
    onAirReady_ = false;
    onAirPlays_.clear();
    Show_Artist();
}

void ReportForm::OnAirInputsChanged()
{
    if (!onAir_)
        return;
    CancelOnAirJob();
    OnAirJob job;
    job.generation = ++onAirGeneration_;
    job.cancel = std::make_shared<std::atomic<bool>>(false);
    onAirCancel_ = job.cancel;
    onAirCounting_ = true;
    try {
        job.inputs.folder = ui_.DEPgPath->text();
        job.inputs.period = PeriodOfChoice(ui_.CBMonth->selectedIndex(), ui_.RXYear->value());
        if (ui_.RXCategory)
            job.inputs.categoryIds = TickedCategoryIDs(*ui_.RXCategory, Categories);
        // The period text stays pending until the plays arrive; onAirPeriod_ changes only together
        // with the plays.
        onAirPendingPeriod_ = output::PeriodFileText(job.inputs.period, ChosenMonthName());
    } catch (...) {
        // The report could not be asked for this period either: its error.
        OnAirOutcome failed;
        failed.generation = job.generation;
        failed.error = std::current_exception();
        // A failure to build the inputs goes through OnAirJobDone like a job error: the counting
        // flag is cleared and the error is shown.
        OnAirJobDone(std::move(failed));
        return;
    }
    if (handOnAirJobToWorker)
        handOnAirJobToWorker(std::move(job));
    else
        OnAirJobDone(RunOnAirJob(job));
}

void ReportForm::OnAirJobDone(OnAirOutcome outcome)
{
    // Outcomes of an older request, or those arriving after on-air mode was turned off, are
    // ignored.
    if (!onAir_ || outcome.generation != onAirGeneration_)
        return;
    onAirCounting_ = false;
    onAirCancel_.reset();
    if (outcome.error) {
        ShowError(outcome.error);
        return;
    }
    // An outcome with neither plays nor an error changes nothing that is shown.
    if (!outcome.plays)
        return;
    onAirPlays_ = std::move(*outcome.plays);
    onAirPeriod_ = onAirPendingPeriod_;
    onAirReady_ = true;
    Show_Artist();
}

bool ReportForm::RunEvent(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (...) {
        // The error is shown, and false tells the caller the handler failed.
        ShowError(std::current_exception());
    }
    return false;
}

ErrorPlaces ReportForm::Places() const
{
    ErrorPlaces places;
    places.schedulerFolder = ui_.DEPgPath->text();
    // AccBasePath is used once it is set; before that, the planned path is used.
    places.associationTable = AccBasePath.empty() ? AssociationPath() : AccBasePath;
    places.settingsFile = SettingsPath();
    places.templateFile = places_.TemplateFile(ui_.FEXlt->text());
    return places;
}

std::string ReportForm::ErrorText(std::exception_ptr error) const
{
    return WindowErrorText(error, Places());
}

std::string ReportForm::ShowError(std::exception_ptr error)
{
    // The text is also returned, so FormCreate can avoid showing the same error twice.
    std::string text = ErrorText(error);
    if (ui_.messages)
        ui_.messages->error(text);
    return text;
}

} // namespace velt
