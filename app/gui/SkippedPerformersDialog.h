#pragma once
// The performers whose plays the last report run left out, most plays
// first, in a window of their own that does not block the main window:
// selecting one finds it in the performer lists, where a drag classifies it.
#include "report/ReportRun.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QTableWidget;

namespace velt::gui {

class SkippedPerformersDialog final : public QDialog {
  public:
    // `find` looks a performer (Windows-1251 name) up in the lists and
    // selects it there; false when it is in none of them.
    using Find = std::function<bool(const std::string& cp1251)>;
    SkippedPerformersDialog(QWidget* parent, Find find);

    // The performers of a run, for the period named (UTF-8, "Март 2025").
    void setPerformers(const std::string& periodText, const std::vector<PerformerPlays>& performers);

    QTableWidget* table() const { return table_; }
    QLabel* status() const { return status_; }

  private:
    void findSelected();

    QLabel* heading_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* status_ = nullptr;
    Find find_;
};

} // namespace velt::gui
