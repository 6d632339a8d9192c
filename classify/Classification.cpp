/*
 * Tells which group a performer belongs to, and reads the scheduler's category and song tables. A
 * base loaded from the association store is searched by the bisection in Get_Artist_ACCGroup.
 * AccIndex builds a hash lookup that gives the same answers when the base is in byte order, and
 * falls back to the bisection when it is not. ArtistClassification checks, creates or imports the
 * store file before loading it, and reloads after each change. ArtistCache keeps the sorted
 * distinct artist names of a song table and rebuilds them only when the file's path, time or size
 * changes.
 */
#include "classify/Classification.h"

#include "classify/AssociationStore.h"
#include "db/Paradox.h"
#include "support/Error.h"
#include "support/Text.h"

#include <algorithm>
#include <unordered_set>

namespace velt {

namespace fs = std::filesystem;

// Bisection over a base sorted byte-wise: names outside either end, or equal to an end, are
// settled first, then lo and hi narrow until mid repeats. Example with A,C,E,G and the name F: mid
// 1 (C) gives lo 1, mid 2 (E) gives lo 2, mid stays 2, so the result is undefined.
int Get_Artist_ACCGroup(const std::vector<TAccEntry>& AccBase, std::string_view name)
{
    const std::size_t n = AccBase.size();
    if (n == 0)
        return kGroupUndefined;
    std::size_t lo = 0, hi = n - 1;
    if (CompareBytes(name, AccBase[hi].FName.view()) > 0)
        return kGroupUndefined;
    if (CompareBytes(name, AccBase[0].FName.view()) < 0)
        return kGroupUndefined;
    if (name == AccBase[hi].FName.view())
        return AccBase[hi].FValue;
    if (name == AccBase[0].FName.view())
        return AccBase[0].FValue;
    std::size_t mid = (lo + hi) / 2;
    for (;;) {
        const std::size_t prev = mid;
        const int c = CompareBytes(name, AccBase[mid].FName.view());
        if (c == 0)
            return AccBase[mid].FValue;
        if (c < 0)
            hi = mid;
        else
            lo = mid;
        mid = (lo + hi) / 2;
        if (mid == prev)
            return kGroupUndefined;
    }
}

AccIndex::AccIndex(const std::vector<TAccEntry>& AccBase) : base_(AccBase), byName_(AccBase.size())
{
    // The loop stops at the first pair out of byte order and leaves ordered_ false.
    for (std::size_t i = 1; i < AccBase.size() && ordered_; ++i)
        ordered_ = CompareBytes(AccBase[i - 1].FName.view(), AccBase[i].FName.view()) <= 0;
    if (!ordered_)
        return; // the search alone says what it finds in such a base
    bool twins = false;
    for (const TAccEntry& e : AccBase) {
        // Insertion keeps the value of the first of several equal names, and twins records whether
        // any name came twice.
        const auto [value, added] = byName_.insert(e.FName.view());
        if (added)
            *value = e.FValue;
        twins = twins || !added;
    }
    if (!twins)
        return;
    // Which of equal names the search lands on is the search's to say.
    for (std::size_t i = 1; i < AccBase.size(); ++i)
        if (AccBase[i].FName == AccBase[i - 1].FName) {
            const std::string_view name = AccBase[i].FName.view();
            *byName_.insert(name).first = static_cast<std::int16_t>(Get_Artist_ACCGroup(AccBase, name));
        }
}

int AccIndex::group(std::string_view name) const
{
    if (!ordered_)
        return Get_Artist_ACCGroup(base_, name);
    const std::int16_t* value = byName_.find(name);
    return value ? *value : kGroupUndefined;
}

bool ArtistClassification::CheckBase(const std::string& path, IMessages* messages)
{
    // The path is stored first, so it is set even when a later step throws.
    AccBasePath = path;
    switch (const AccFileKind kind = ProbeAccFile(AccBasePath)) {
    case AccFileKind::Missing:
    case AccFileKind::Empty:
        try {
            // A failed creation returns false, while a failed import and a refused file throw.
            CreateAccTable(AccBasePath);
        } catch (const std::exception&) {
            return false;
        }
        break;
    case AccFileKind::Paradox: {
        const AccImportResult r = ImportParadoxAccTable(AccBasePath);
        if (messages)
            messages->information("Таблица ассоциаций прежнего формата перенесена в новый файл " +
                                  AccBasePath + " (записей: " + std::to_string(r.rows) +
                                  "). Прежний файл сохранен как " + r.backupPath + ".");
        break;
    }
    case AccFileKind::Sqlite:
        break;
    case AccFileKind::Unreadable:
    case AccFileKind::Unknown:
        RefuseAccFile(AccBasePath, kind);
    }
    // Reached only for a usable file; LoadAccTable still throws if the file is damaged or lacks
    // the table.
    ReadBase_Acc();
    return true;
}

void ArtistClassification::ReadBase_Acc()
{
    AccBase = LoadAccTable(AccBasePath);
}

void ArtistClassification::Change_Acc(const std::vector<std::string>& names, int group)
{
    std::vector<AccChange> changes;
    changes.reserve(names.size());
    for (const std::string& name : names)
        changes.push_back({name, group});
    // With no names nothing is written, but the base is still reloaded.
    if (!changes.empty())
        ApplyAccChanges(AccBasePath, changes);
    ReadBase_Acc();
}

std::vector<TCategoryEntry> SchedulerCategories(const std::string& folder)
{
    const auto file = db::FindTableFile(folder, "Category.DB");
    // A folder without Category.DB gives an empty list rather than an error.
    if (!file)
        return {};

    struct Row {
        std::int32_t id;
        std::string name;
    };
    std::vector<Row> rows;
    {
        const auto table = db::Table::open(*file);
        const int cId = table.column("CategoryID");
        const int cName = table.column("CatName");
        table.scan(
            [&](const db::Row& r) {
                rows.push_back({static_cast<std::int32_t>(r.integer(cId)), r.text(cName)});
            },
            [&] { rows.clear(); });
    }
    // ORDER BY CatName, byte-wise; rows with equal names keep the table's order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return CompareBytes(a.name, b.name) < 0; });
    std::vector<TCategoryEntry> categories;
    categories.reserve(rows.size());
    for (const auto& r : rows) {
        TCategoryEntry e;
        e.CategoryID = r.id;
        e.CatName = r.name;
        categories.push_back(e);
    }
    return categories;
}

std::optional<fs::path> FindSongTable(const std::string& folder)
{
    return db::FindTableFile(folder, "Song.DB");
}

Names ArtistCache::Read(const fs::path& songTable)
{
    std::error_code ec;
    // The canonical path is the key when it can be resolved, so two spellings of the same file
    // share the cache.
    fs::path key = fs::weakly_canonical(songTable, ec);
    if (ec)
        key = songTable;
    const auto mtime = fs::last_write_time(songTable, ec);
    // If the time cannot be read, size becomes 0 and ec stays set. The cache is then neither used
    // nor marked valid.
    const auto size = ec ? 0 : fs::file_size(songTable, ec);
    // Cached names are returned only when nothing failed and the path, time and size all match the
    // last read.
    if (!ec && valid_ && file_ == key && mtime_ == mtime && size_ == size)
        return names_;

    // Distinct on the whole value, in byte-wise order, then cut to 64.
    std::unordered_set<std::string> distinct;
    {
        const auto table = db::Table::open(songTable);
        const int col = table.column("SongArtistDisplayText");
        table.scan([&](const db::Row& r) { distinct.insert(r.text(col)); }, [&] { distinct.clear(); });
    }
    std::vector<std::string> sorted(distinct.begin(), distinct.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return CompareBytes(a, b) < 0; });
    Names names;
    names.reserve(sorted.size());
    for (const auto& s : sorted)
        names.emplace_back(s);
    // valid_ is cleared before the members change and set at the end only if both time and size
    // were read. A failed stat therefore forces a new read on the next call.
    valid_ = false;
    names_ = std::move(names);
    file_ = key;
    mtime_ = mtime;
    size_ = size;
    valid_ = !ec;
    return names_;
}

} // namespace velt
