#pragma once
// The report run behind the report button: five stages from the scheduler's
// tables to the spreadsheet. The run is given plain inputs (ReportInputs)
// and returns one value that owns what it produced (ReportResult); the
// stages share nothing else. The last stage, the report output, lies above
// this layer: the front end hands it in. The stages live by job:
// Catalogue.h (stages 1 and 2), PlayCount.h (stage 3), ReportOrder.h
// (stage 4).
#include "report/Catalogue.h"
#include "report/PlayCount.h"
#include "report/ReportOrder.h"
#include "report/ReportTypes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velt {

// Stage 5, the report output (Out_ToExcel), as the front end wires it: it
// writes the finished result. Errors it does not handle end the run.
using ReportOutputStage = std::function<void(const ReportResult&)>;

// The whole run. The result when all five stages ran; nothing when the run
// was refused: no category ticked (the warning "Нет разрешенных категорий!")
// or Song.DB missing (after its warning). Errors of a stage propagate as
// velt::Error after the progress window was closed. Without outToExcel the
// fifth stage is announced and writes nothing. The run uses two more
// threads, which touch neither the window nor the messages: one counts the
// play log from the start while the catalogue is read, one works the report
// order out from stage 2 on; each error still comes at its stage, in the
// stages' order.
// The tables read (Song.DB, SongComposer.DB, SongHistory.DB) are stamped
// (db::StampOf) before the reading and after it: when one changed, the
// scheduler wrote it meanwhile and the reading is made again, once (its
// stages shown again); when it changed again, db::TableChangedError names
// it and says that the scheduler is writing it. The output stage is given
// only a reading no change came between.
std::optional<ReportResult> Exec_Calculate(const ReportInputs& in, const ReportOutputStage& outToExcel = {});

} // namespace velt
