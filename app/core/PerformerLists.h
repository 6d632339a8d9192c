#pragma once
// The classification as the main window shows it: the scheduler's
// performers in the three lists LB_0 (undefined), LB_1 (domestic) and LB_2
// (foreign), each in its group's list, moved between them by drag and drop,
// and the scheduler's categories in the check list RXCategory.
//
// PerformerLists holds that state over the association base
// (classify/Classification.h); ReportForm derives from it, so the members
// carry the window's names. It reaches the controls through `controls`, set
// before use (a control left unset is skipped).
//
// Names are Windows-1251 bytes; paths are UTF-8. Errors of the table reader
// and of the association store propagate (velt::TableError,
// velt::StoreError) unless stated otherwise.
#include "app/core/FormControls.h"
#include "classify/Classification.h"
#include "classify/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

// Puts `name` at `position` of `list` (replacing a differing text, leaving an
// equal one untouched with its selection, appending past the end) and
// advances `position`.
void PlaceListItem(IListBox& list, std::string_view name, int& position);

// The group a list stands for: LB_0 -> -1, LB_1 -> 0, LB_2 -> 1.
constexpr int GroupOfList(int list)
{
    return list - 1;
}

// The controls the lists drive.
struct ListControls {
    std::array<IListBox*, 3> LB{}; // LB_0, LB_1, LB_2
    ICheckList* RXCategory = nullptr;
    std::function<void(bool)> setExecEnabled; // enabled state of SBExec
};

class PerformerLists : public ArtistClassification {
  public:
    virtual ~PerformerLists() = default;

    // State, in the window's order.
    Names Artists;                          // distinct performers, byte-wise ascending
    std::vector<TCategoryEntry> Categories; // entry i = item i of RXCategory
    std::int32_t DragSource = -1;           // list where the current drag started, -1 none

    ListControls controls;

    // Every selected item of `list` gets `group`, all in one transaction
    // (Change_Acc); then the lists are refreshed. On a failed write nothing
    // of the drop is stored and neither AccBase nor the lists change.
    void Change_Selected_Acc(const IListBox& list, int group);

    // --- Scheduler catalogue --------------------------------------------------
    // Rebuilds Categories and RXCategory (all unticked) from Category.DB in
    // `folder`, ordered by CatName; a missing table leaves both empty.
    void Read_Category(const std::string& folder);
    // Enables SBExec exactly when Song.DB exists in `folder`; then rebuilds
    // Artists from its distinct SongArtistDisplayText and refreshes the lists.
    // Without Song.DB, Artists and the lists are emptied: the performers of
    // another folder must not stay in the lists as if they were this one's.
    // A Song.DB that cannot be read leaves Artists and the lists as they were.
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
    ArtistCache artistCache_;
};

} // namespace velt
