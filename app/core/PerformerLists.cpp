/*
 * Fills the three performer lists and the category check list from the scheduler's tables, and
 * writes the group changes that a drop makes. Each refresh places items through PlaceListItem, so
 * a performer that stays in its list keeps its item and its selection.
 */
#include "app/core/PerformerLists.h"

namespace velt {

void PlaceListItem(IListBox& list, std::string_view name, int& position)
{
    if (position < list.count()) {
        // Only a differing text is written, so an item that stays the same keeps its selection.
        if (list.text(position) != name)
            list.setText(position, name);
    } else {
        list.append(name);
    }
    ++position;
}

void PerformerLists::Change_Selected_Acc(const IListBox& list, int group)
{
    std::vector<std::string> names;
    const int n = list.count();
    for (int i = 0; i < n; ++i)
        if (list.isSelected(i))
            names.push_back(list.text(i));
    // The names are collected first, because Show_Artist rewrites the very list whose selection
    // they come from.
    Change_Acc(names, group);
    Show_Artist();
}

void PerformerLists::Read_Category(const std::string& folder)
{
    // Emptied first: a table that cannot be read leaves nothing of the
    // previous folder's categories.
    if (controls.RXCategory)
        controls.RXCategory->clear();
    Categories.clear();
    Categories = SchedulerCategories(folder);
    if (!controls.RXCategory)
        return;
    for (const TCategoryEntry& e : Categories) {
        controls.RXCategory->add(e.CatName.view());
        controls.RXCategory->setChecked(controls.RXCategory->count() - 1, false);
    }
}

void PerformerLists::Read_Artists(const std::string& folder)
{
    const auto file = FindSongTable(folder);
    if (controls.setExecEnabled)
        controls.setExecEnabled(file.has_value());
    if (file)
        Artists = artistCache_.Read(*file);
    else
        Artists.clear();
    Show_Artist();
}

void PerformerLists::Show_Artist()
{
    int p[3] = {0, 0, 0};
    for (const auto& name : Artists) {
        // Groups -1, 0 and 1 map to lists 0, 1 and 2; any other group is skipped.
        const int list = Get_Artist_ACCGroup(name.view()) + 1;
        if (list < 0 || list > 2 || !controls.LB[list])
            continue;
        PlaceListItem(*controls.LB[list], name.view(), p[list]);
    }
    for (int k = 0; k < 3; ++k) {
        IListBox* lb = controls.LB[k];
        if (!lb)
            continue;
        // Items past the last position placed belong to performers that left this list; they are
        // removed from the end until the count matches.
        while (lb->count() > p[k])
            lb->remove(p[k]);
    }
}

void PerformerLists::DragDrop(int list)
{
    if (!DragOver(list))
        return;
    IListBox* source = controls.LB[DragSource];
    if (!source)
        return;
    Change_Selected_Acc(*source, GroupOfList(list));
}

} // namespace velt
