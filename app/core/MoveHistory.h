#pragma once
// The moves of performers between the lists while the window is open, for
// undo and redo. A move is what one drop or one menu command wrote: each
// moved performer with the group it had and the group it got (-1 meaning
// no row in the association table). Undoing writes every performer's
// previous group back in one transaction (deleting the rows of those that
// had none); redoing writes the move again.
#include "classify/AssociationStore.h"

#include <cstddef>
#include <string>
#include <vector>

namespace velt {

struct PerformerMove {
    std::string name; // Windows-1251
    int before = -1;  // the group it had: -1, 0 or 1
    int after = -1;   // the group it got

    bool operator==(const PerformerMove&) const = default;
};
using Move = std::vector<PerformerMove>;

class MoveHistory {
  public:
    // A move was written: it becomes the one to undo, and the moves undone
    // before it can no longer be redone. An empty move is not recorded.
    void record(Move move);

    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ < moves_.size(); }

    // The changes that undo the last move (every performer back to its
    // previous group, in the reverse order of the move) and those that redo
    // the move undone last. Only while canUndo() / canRedo().
    std::vector<AccChange> undoChanges() const;
    std::vector<AccChange> redoChanges() const;
    // Once those changes are written: the history steps back or forward.
    void undone();
    void redone();

  private:
    std::vector<Move> moves_;
    std::size_t done_ = 0; // moves_[0..done_) are in effect
};

} // namespace velt
