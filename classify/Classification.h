#pragma once
// The classification of performers, in plain values: the association base
// (AccBase, loaded from the association table) with its lookups and its
// changes, and the scheduler's categories and distinct performers read from
// its folder. The window shows them in its lists (app/core/PerformerLists);
// the command line prints them.
//
// Names (performers, categories) are Windows-1251 bytes; paths and messages
// are UTF-8. Errors of the table reader and of the association store
// propagate (velt::TableError, velt::StoreError) unless stated otherwise.
#include "classify/Types.h"
#include "support/Feedback.h"
#include "support/NameTable.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

// The association lookup over a base sorted by CompareBytes: -1 for a name
// without an entry, else the entry's FValue. A binary search that first tests
// both ends.
int Get_Artist_ACCGroup(const std::vector<TAccEntry>& AccBase, std::string_view name);

// Get_Artist_ACCGroup for every performer of a catalogue: the same answer
// for each name, found through a table by name (the search is made once,
// here, only for names the base holds more than once, or for a base that is
// not in order). The base must stay as it is while the index is used.
class AccIndex {
  public:
    explicit AccIndex(const std::vector<TAccEntry>& AccBase);
    int group(std::string_view name) const;

  private:
    const std::vector<TAccEntry>& base_;
    bool ordered_ = true;
    NameTable<std::int16_t> byName_;
};

// The association base: the association table's path and its rows.
class ArtistClassification {
  public:
    std::string AccBasePath;        // full path of the association table (UTF-8)
    std::vector<TAccEntry> AccBase; // sorted by CompareBytes on FName

    // Sets AccBasePath to `path`, creates the table when missing (or converts
    // an old-format Paradox table, telling `messages` once, when given),
    // then loads AccBase. False only when creating the table failed; a file
    // that exists but is not a readable association table throws StoreError
    // and is left unchanged.
    bool CheckBase(const std::string& path, IMessages* messages = nullptr);
    // Replaces AccBase with the table's rows; on failure AccBase is kept.
    void ReadBase_Acc();
    int Get_Artist_ACCGroup(std::string_view name) const { return velt::Get_Artist_ACCGroup(AccBase, name); }
    // Every one of `names` gets `group` (below 0: undefined, its row
    // removed), all in one transaction (none written when there are none);
    // then AccBase is reloaded. On a failed write nothing is stored and
    // AccBase is kept.
    void Change_Acc(const std::vector<std::string>& names, int group);
};

// The scheduler's categories in `folder`, from Category.DB (any letter
// case), ordered by CatName byte-wise (rows with equal names keep the
// table's order), each name cut to 64 characters. Empty when the folder has
// no Category.DB.
std::vector<TCategoryEntry> SchedulerCategories(const std::string& folder);

// Song.DB in the scheduler folder `folder` (any letter case), when it holds one.
std::optional<std::filesystem::path> FindSongTable(const std::string& folder);

// The distinct performers of a Song.DB: its SongArtistDisplayText values,
// distinct on the whole value, in byte-wise order, then each cut to 64
// characters (names that differ only past the 64th stay twice). The names
// of the last file read are kept while it is unchanged (the same file, its
// time and its size), so that reading the same folder again (each keystroke
// in the folder box) is cheap.
class ArtistCache {
  public:
    // TableError when the file cannot be read; what is kept stays as it was.
    Names Read(const std::filesystem::path& songTable);

  private:
    std::filesystem::path file_;
    std::filesystem::file_time_type mtime_{};
    std::uintmax_t size_ = 0;
    Names names_;
    bool valid_ = false;
};

} // namespace velt
