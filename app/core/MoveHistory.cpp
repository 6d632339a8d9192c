/*
 * Keeps a linear undo stack of moves with done_ as its cursor. undoChanges and redoChanges only
 * compute the writes; the caller steps the cursor with undone() or redone() once those writes have
 * succeeded, so a failed write leaves the history unchanged.
 */
#include "app/core/MoveHistory.h"

#include <stdexcept>

namespace velt {

void MoveHistory::record(Move move)
{
    if (move.empty())
        return;
    // Drops the moves that were undone, because they can no longer be redone after a new move.
    moves_.resize(done_);
    moves_.push_back(std::move(move));
    done_ = moves_.size();
}

std::vector<AccChange> MoveHistory::undoChanges() const
{
    if (!canUndo())
        throw std::logic_error("nothing to undo");
    const Move& move = moves_[done_ - 1];
    std::vector<AccChange> changes;
    changes.reserve(move.size());
    for (auto it = move.rbegin(); it != move.rend(); ++it)
        changes.push_back({it->name, it->before});
    return changes;
}

std::vector<AccChange> MoveHistory::redoChanges() const
{
    if (!canRedo())
        throw std::logic_error("nothing to redo");
    std::vector<AccChange> changes;
    for (const PerformerMove& m : moves_[done_])
        changes.push_back({m.name, m.after});
    return changes;
}

void MoveHistory::undone()
{
    if (canUndo())
        --done_;
}

void MoveHistory::redone()
{
    if (canRedo())
        ++done_;
}

} // namespace velt
