#include "app/core/ReportForm.h"

#include "app/core/FormRules.h"
#include "app/core/IniFile.h"
#include "app/core/PeriodChoice.h"
#include "app/core/RunSummary.h"
#include "output/ReportOutput.h"
#include "report/ReportRun.h"
#include "support/Engine.h"
#include "support/Error.h"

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
    const std::function<void(bool)>& notify_;
};

std::string WithExtension(const std::string& path, const char* ext)
{
    fs::path p(path);
    p.replace_extension(ext);
    return p.string();
}

} // namespace

std::string DefaultBasePath()
{
#ifdef _WIN32
    return "C:\\";
#else
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
#endif
}

ReportForm::ReportForm(const FormControls& ui, std::string programPath)
    : ui_(ui), programPath_(std::move(programPath))
{
    today = [] { return NowAsDateTime(); };
    controls.LB = ui_.LB;
    controls.RXCategory = ui_.RXCategory;
    controls.messages = ui_.messages;
    controls.setExecEnabled = [this](bool enabled) {
        if (ui_.SBExec)
            ui_.SBExec->setEnabled(enabled);
    };
}

std::string ReportForm::SettingsPath() const
{
    return WithExtension(programPath_, ".ini");
}
std::string ReportForm::AssociationPath() const
{
    return WithExtension(programPath_, ".db");
}
std::string ReportForm::ProgramFolder() const
{
    return fs::path(programPath_).parent_path().string();
}

void ReportForm::FormCreate()
{
    DragSource = -1;

    const ReportPeriod period = DefaultReportPeriod(today());
    ui_.RXYear->setValue(period.year);

    ui_.CBMonth->clear();
    for (const auto& name : monthNames)
        ui_.CBMonth->add(name);
    for (const auto& item : PeriodChoiceItems())
        ui_.CBMonth->add(item);
    ui_.CBMonth->setSelectedIndex(period.month - 1);

    // An error of the saved folder's tables must not skip the association
    // table: every drop would then fail until the program was restarted. It
    // is shown here, and the start-up goes on.
    std::string folderError;
    try {
        ReadSetting();
    } catch (...) {
        folderError = ShowError(std::current_exception());
    }

    if (!CheckBase(AssociationPath())) {
        if (ui_.messages)
            ui_.messages->error("Не могу создать базу ассоциации: " + AccBasePath);
        if (ui_.application)
            ui_.application->requestEnd();
    }

    try {
        Read_Artists(ui_.DEPgPath->text());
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
    std::exception_ptr folderError;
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
    if (folderError)
        std::rethrow_exception(folderError);
}

void ReportForm::WriteSetting()
{
    const std::string path = SettingsPath();
    std::error_code ec;
    if (fs::exists(path, ec) && (!fs::is_regular_file(path, ec) || !std::ifstream(path, std::ios::binary)))
        // Rewriting a file whose other lines cannot be read would lose them.
        throw SettingsError("Unable to write to " + path, path);
    IniFile ini = IniFile::Load(path);
    ini.writeString(kSettingSection, kBasepathKey, ui_.DEPgPath->text());
    ini.writeString(kSettingSection, kShapeKey, ui_.FEXlt->text());
    ini.save(path);
}

void ReportForm::DEPgPathChange()
{
    if (running_)
        return;
    const std::string folder = ui_.DEPgPath->text();
    Read_Artists(folder);
    Read_Category(folder);
}

void ReportForm::SBExecClick()
{
    if (running_)
        return;
    RunningScope scope(running_, onRunningChanged);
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
    if (!result)
        return;
    Songs = std::move(result->songs);
    Tally = std::move(result->tally);
    Summary = RunSummaryText(Tally);
    if (written) {
        TotalCount = written->TotalCount;
        TotalTime = written->TotalTime;
    }
    WriteSetting();
}

ReportInputs ReportForm::RunInputs(IProgress& progress) const
{
    ReportInputs in;
    in.folder = ui_.DEPgPath->text();
    in.period = PeriodOfChoice(ui_.CBMonth->selectedIndex(), ui_.RXYear->value());
    if (ui_.RXCategory)
        in.categoryIds = TickedCategoryIDs(*ui_.RXCategory, Categories);
    in.groupOf = [this](std::string_view name) { return Get_Artist_ACCGroup(name); };
    in.messages = ui_.messages;
    in.progress = &progress;
    return in;
}

output::OutputSettings ReportForm::OutputSettingsFor(IProgress& progress) const
{
    output::OutputSettings out;
    out.templateName = ui_.FEXlt->text();
    const int month = ui_.CBMonth->selectedIndex();
    if (month >= 0 && month < 12 && month < ui_.CBMonth->count())
        out.monthName = ui_.CBMonth->itemText(month);
    out.excel.programFolder = ProgramFolder();
    out.excel.messages = ui_.messages;
    out.excel.progress = &progress;
    out.excel.sink = sink;
    out.excel.cursor = busyCursor;
    return out;
}

bool ReportForm::FindPerformer(std::string_view cp1251, int& list, int& index) const
{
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
    if (running_)
        return;
    DragDrop(list);
}

bool ReportForm::RunEvent(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (...) {
        ShowError(std::current_exception());
    }
    return false;
}

ErrorPlaces ReportForm::Places() const
{
    ErrorPlaces places;
    places.schedulerFolder = ui_.DEPgPath->text();
    places.associationTable = AccBasePath.empty() ? AssociationPath() : AccBasePath;
    places.settingsFile = SettingsPath();
    // Where the output looks for the template: a bare name lies beside the program.
    const std::string name = ui_.FEXlt->text();
    places.templateFile = fs::path(name).is_absolute() ? name : Add_PathSlash(ProgramFolder()) + name;
    return places;
}

std::string ReportForm::ErrorText(std::exception_ptr error) const
{
    return WindowErrorText(error, Places());
}

std::string ReportForm::ShowError(std::exception_ptr error)
{
    std::string text = ErrorText(error);
    if (ui_.messages)
        ui_.messages->error(text);
    return text;
}

} // namespace velt
