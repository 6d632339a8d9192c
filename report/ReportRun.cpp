#include "report/ReportRun.h"

#include "support/Error.h"
#include "support/Parallel.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace velt {

namespace {

// Stage captions on the progress window, in run order.
const char* const kStageLoad = "Загрузка базы песен";
const char* const kStageAssociate = "Обработка соответствий";
const char* const kStageCount = "Выполнение работы";
const char* const kStageSort = "Сортировка результатов";
const char* const kStageOutput = "Вывод данных";

} // namespace

std::vector<std::int32_t> TickedCategoryIDs(const ICheckList& list,
                                            const std::vector<TCategoryEntry>& categories)
{
    std::vector<std::int32_t> ids;
    const int n = list.count();
    for (int i = 0; i < n; ++i) {
        if (!list.isChecked(i))
            continue;
        if (static_cast<std::size_t>(i) >= categories.size())
            throw Error("The category list holds more items (" + std::to_string(n) +
                        ") than categories were read (" + std::to_string(categories.size()) + ").");
        ids.push_back(categories[static_cast<std::size_t>(i)].CategoryID);
    }
    return ids;
}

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
        read = ReadCatalogue(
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
    Performers performers;
    MarkGroups(in, result, &performers);
    progress.Show_Progress(kStageCount, 0);
    result.period = in.period;
    std::filesystem::path logFile;
    const LogCount& plays = logScan.wait(progress, logFile);
    TakePlays(result, plays, logFile, keys ? &*keys : nullptr, &performers);
    progress.Show_Progress(kStageSort, 0);
    ordering->wait();
    if (result.songs.size() >= 2)
        PlaceRecords(result.songs, order);
    progress.Show_Progress(kStageOutput, 0);
    if (outToExcel)
        outToExcel(result);
    return result;
}

} // namespace velt
