#pragma once
// The domestic share on air in a window of its own that does not block the
// main window: the chart of the period's days, the table of days beneath
// it, the windows of the day and the target (kept in the settings file),
// and "Сохранить…" for the table (CSV) or the chart (PNG). The figures are
// counted on a worker thread, as the on-air lists are, for the period,
// ticks and classification the main window holds; a newer count replaces
// one under way.
#include "app/core/AirShareChoice.h"
#include "report/ReportRun.h"

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace velt::gui {

class ShareChartView;

class AirShareWindow final : public QWidget {
  public:
    // What a count reads, taken from the main window on its thread: the
    // folder, period, ticked categories and a copy of the classification
    // (groupOf must stay valid on any thread). Throws what the report would
    // for inputs it cannot take. `periodText` names the period ("Март 2025").
    struct Inputs {
        ReportInputs report;
        std::string periodText;
    };
    using InputsSource = std::function<Inputs()>;
    // `settingsPath`: where the choice is kept (section Setting).
    AirShareWindow(QWidget* parent, InputsSource source, std::string settingsPath);
    ~AirShareWindow() override;

    // The main window's period, ticks or classification changed: counted
    // again when the window is open.
    void inputsChanged();
    // Counts now (shown or not); the outcome arrives on this thread.
    void recount();

    // The last figures (none before the first count is back, or after one failed).
    const std::optional<AirShares>& shares() const { return shares_; }
    const AirShareChoice& choice() const { return choice_; }
    bool counting() const { return counting_; }
    // Writes the table or the chart to a file (".png" the chart, anything
    // else the CSV table); the message of what went wrong, or empty. A file
    // at the name is replaced only when replace is set.
    std::string saveTo(const QString& path, bool replace = true);

    ShareChartView* chart() const { return chart_; }
    QTableWidget* table() const { return table_; }
    QLabel* status() const { return status_; }
    QLineEdit* windowsEdit() const { return windowsEdit_; }
    QComboBox* basisBox() const { return basisBox_; }
    QCheckBox* targetCheck() const { return targetCheck_; }
    QDoubleSpinBox* targetBox() const { return targetBox_; }
    QComboBox* perBox() const { return perBox_; }

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    struct Outcome;
    void choiceEdited();
    void windowsEdited();
    void saveChoice();
    void done(std::uint64_t generation, std::shared_ptr<Outcome> outcome);
    void showFigures();
    void save();

    InputsSource source_;
    std::string settingsPath_;
    AirShareChoice choice_;
    std::string periodText_, pendingPeriodText_;
    std::optional<AirShares> shares_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<std::atomic<bool>> cancel_;
    bool counting_ = false;

    QLabel* heading_ = nullptr;
    QLineEdit* windowsEdit_ = nullptr;
    QComboBox* basisBox_ = nullptr;
    QCheckBox* targetCheck_ = nullptr;
    QDoubleSpinBox* targetBox_ = nullptr;
    QComboBox* perBox_ = nullptr;
    QLabel* legend_ = nullptr;
    ShareChartView* chart_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};

} // namespace velt::gui
