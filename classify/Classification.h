#pragma once
// The classification of performers: the association base (AccBase, loaded
// from the association table), the scheduler's categories and distinct
// performers, and the three performer lists with their drag and drop.
//
// ArtistClassification holds that state; the main window derives from it, so
// the members carry the window's names. It reaches controls only through the
// interfaces of support/Controls.h, set in `controls` before use.
//
// Names (performers, categories) are Windows-1251 bytes; paths and messages
// are UTF-8. Errors of the table reader and of the association store
// propagate (velt::TableError, velt::StoreError) unless stated otherwise.
#include "classify/Types.h"
#include "support/Controls.h"
#include "support/NameTable.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// Puts `name` at `position` of `list` (replacing a differing text, leaving an
// equal one untouched with its selection, appending past the end) and
// advances `position`.
void PlaceListItem(IListBox& list, std::string_view name, int& position);

// The group a list stands for: LB_0 -> -1, LB_1 -> 0, LB_2 -> 1.
constexpr int GroupOfList(int list)
{
    return list - 1;
}

// What the classification needs of the window.
struct ClassifyControls {
    std::array<IListBox*, 3> LB{}; // LB_0, LB_1, LB_2
    ICheckList* RXCategory = nullptr;
    IMessages* messages = nullptr;
    std::function<void(bool)> setExecEnabled; // enabled state of SBExec
};

class ArtistClassification {
  public:
    virtual ~ArtistClassification() = default;

    // State, in the window's order.
    std::string AccBasePath;                // full path of the association table (UTF-8)
    std::vector<TAccEntry> AccBase;         // sorted by CompareBytes on FName
    Names Artists;                          // distinct performers, byte-wise ascending
    std::vector<TCategoryEntry> Categories; // entry i = item i of RXCategory
    std::int32_t DragSource = -1;           // list where the current drag started, -1 none

    ClassifyControls controls;

    // --- Association table --------------------------------------------------
    // Sets AccBasePath to `path`, creates the table when missing (or converts
    // an old-format Paradox table, telling the user once), then loads
    // AccBase. False only when creating the table failed; a file that exists
    // but is not a readable association table throws StoreError and is left
    // unchanged.
    bool CheckBase(const std::string& path);
    // Replaces AccBase with the table's rows; on failure AccBase is kept.
    void ReadBase_Acc();
    int Get_Artist_ACCGroup(std::string_view name) const { return velt::Get_Artist_ACCGroup(AccBase, name); }
    // Every selected item of `list` gets `group`, all in one transaction;
    // then AccBase is reloaded and the lists refreshed. On a failed write
    // nothing of the drop is stored and neither AccBase nor the lists change.
    void Change_Selected_Acc(const IListBox& list, int group);

    // --- Scheduler catalogue --------------------------------------------------
    // Rebuilds Categories and RXCategory (all unticked) from Category.DB in
    // `folder`, ordered by CatName; a missing table leaves both empty.
    void Read_Category(const std::string& folder);
    // Enables SBExec exactly when Song.DB exists in `folder`; then rebuilds
    // Artists from its distinct SongArtistDisplayText and refreshes the lists.
    // Without Song.DB, Artists and the lists are emptied: the performers of
    // another folder must not stay in the lists as if they were this one's.
    void Read_Artists(const std::string& folder);

    // --- Performer lists --------------------------------------------------
    // Refreshes the three lists from Artists. The window's logic shows them
    // its own way (a search, the plays of a period) and replaces it.
    virtual void Show_Artist();

    void StartDrag(int list) { DragSource = list; }
    void EndDrag() { DragSource = -1; }
    // Whether `list` accepts the current drag: only from one of the other lists.
    bool DragOver(int list) const { return DragSource >= 0 && DragSource <= 2 && DragSource != list; }
    // A drop on `list`: the source list's selection gets the target's group.
    void DragDrop(int list);

    void LB_0StartDrag() { StartDrag(0); }
    void LB_1StartDrag() { StartDrag(1); }
    void LB_2StartDrag() { StartDrag(2); }
    void LB_0EndDrag() { EndDrag(); }
    bool LB_0DragOver() const { return DragOver(0); }
    bool LB_1DragOver() const { return DragOver(1); }
    bool LB_2DragOver() const { return DragOver(2); }
    void LB_0DragDrop() { DragDrop(0); }
    void LB_1DragDrop() { DragDrop(1); }
    void LB_2DragDrop() { DragDrop(2); }

  private:
    // Song.DB's distinct performers, kept while the file is unchanged so that
    // re-reading the same folder (each keystroke in the folder box) is cheap.
    struct ArtistCache {
        std::filesystem::path file;
        std::filesystem::file_time_type mtime{};
        std::uintmax_t size = 0;
        Names names;
        bool valid = false;
    } artistCache_;
};

} // namespace velt
