#include "report/ReportRun.h"

#include "db/Paradox.h"
#include "support/Error.h"
#include "support/NativePath.h"
#include "support/Parallel.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velt {

namespace {

// Stage captions on the progress window, in run order.
const char* const kStageLoad = "Загрузка базы песен";
const char* const kStageAssociate = "Обработка соответствий";
const char* const kStageCount = "Выполнение работы";
const char* const kStageSort = "Сортировка результатов";
const char* const kStageOutput = "Вывод данных";

// The tables a run reads, as they stood at one moment (StampOf; a missing
// one has no stamp).
struct TableStamps {
    std::vector<std::pair<std::filesystem::path, std::optional<db::TableStamp>>> tables;
};

const char* const kRunTables[] = {"Song.DB", "SongComposer.DB", "SongHistory.DB"};

TableStamps StampTables(const std::string& folder)
{
    TableStamps s;
    for (const char* name : kRunTables) {
        const auto file = db::FindTableFile(folder, name);
        const std::filesystem::path path = file ? *file : PathFromUtf8(folder) / name;
        s.tables.emplace_back(path, file ? db::StampOf(*file) : std::nullopt);
    }
    return s;
}

// The first table that stands otherwise now than in `before`; nothing when
// none does.
std::optional<std::filesystem::path> ChangedTable(const TableStamps& before, const TableStamps& after)
{
    for (std::size_t i = 0; i < before.tables.size(); ++i)
        if (before.tables[i] != after.tables[i])
            return before.tables[i].first;
    return std::nullopt;
}

// Stages 1 to 4 once; nothing when the run was refused (Song.DB missing,
// after its warning).
std::optional<ReportResult> ReadAndCount(const ReportInputs& in, IProgress& progress)
{
    ReportResult result;
    progress.Show_Progress(kStageLoad, 0);
    // Both cores: the play log needs neither the catalogue nor the window,
    // so it is counted on another thread from the start, by SongID, while
    // the catalogue is read and the groups marked here; stage 3 waits for
    // it, moving the gauge, and takes its plays. The report order depends
    // on performers and titles alone, which nothing changes once the songs
    // are read: it is worked out on a third thread from then on, and the
    // records placed in stage 4 (the composers, stages 2 and 3 write only
    // Composer, Group and PlayCount). The front end's preparation is made
    // on a thread of its own beside them; the run waits for it before its
    // first message or error and before the groups are marked, so that its
    // error comes first. Whatever the scheduling, an error comes at the
    // stage that meets it without the other threads, in the order of the
    // stages, and the result is the same.
    LogScan logScan(in);
    std::unique_ptr<BackgroundTask> preparing;
    if (in.whileLogCounts)
        preparing = std::make_unique<BackgroundTask>(in.whileLogCounts);
    const auto prepared = [&preparing] { // its error once, the first time
        if (const std::unique_ptr<BackgroundTask> task = std::move(preparing))
            task->wait();
    };
    std::vector<std::uint32_t> order;
    std::optional<BackgroundTask> ordering;
    std::optional<SongKeys> keys; // the catalogue's keys, as its reading found them
    bool read = false;
    try {
        read = Read_MusFile(
            in, result,
            [&] {
                ordering.emplace(
                    [&order, &songs = std::as_const(result.songs)] { order = ReportOrderOf(songs); });
            },
            &keys, prepared);
    } catch (...) {
        prepared(); // its error, if any, comes first
        throw;
    }
    prepared();
    if (!read)
        return std::nullopt;
    progress.Show_Progress(kStageAssociate, 0);
    const Performers performers = Prepare_Accociate(in, result);
    progress.Show_Progress(kStageCount, 0);
    if (!keys) // no composers were read
        keys.emplace(result.songs);
    Exec_History(in, result, logScan, *keys, performers);
    progress.Show_Progress(kStageSort, 0);
    ordering->wait();
    if (result.songs.size() >= 2)
        PlaceRecords(result.songs, order);
    return result;
}

} // namespace

std::optional<ReportResult> Exec_Calculate(const ReportInputs& in, const ReportOutputStage& outToExcel)
{
    IProgress& progress = ProgressOf(in);
    // Closes the progress window however the run ends.
    struct Guard {
        IProgress& progress;
        ~Guard()
        {
            try {
                progress.Show_Progress(std::string(), -1);
            } catch (...) {
                // closing the window must not replace the run's own error
            }
        }
    } guard{progress};

    if (in.categoryIds.empty()) {
        if (in.whileLogCounts)
            in.whileLogCounts();
        MessagesOf(in).warning("Нет разрешенных категорий!");
        return std::nullopt;
    }

    // The scheduler writes its tables while it runs, and nothing shows a
    // write under way; but a table that stands otherwise after the run's
    // reads than before them was written meanwhile, and what was counted
    // may mix its two states. It is then read again, once; a table that
    // changes again is being written: an error, never a mixed result. The
    // front end's preparation is made by the first reading alone.
    ReportInputs again = in;
    again.whileLogCounts = nullptr;
    for (int reading = 1;; ++reading) {
        const TableStamps before = StampTables(in.folder);
        std::optional<ReportResult> result = ReadAndCount(reading == 1 ? in : again, progress);
        if (!result)
            return std::nullopt;
        if (in.afterTablesRead)
            in.afterTablesRead(reading);
        const std::optional<std::filesystem::path> changed = ChangedTable(before, StampTables(in.folder));
        if (!changed) {
            progress.Show_Progress(kStageOutput, 0);
            if (outToExcel)
                outToExcel(*result);
            return result;
        }
        if (reading == 2)
            throw db::TableChangedError(ErrorKind::SchedulerKeepsWriting, {Utf8FromPath(*changed)},
                                        Utf8FromPath(*changed));
    }
}

} // namespace velt
