#pragma once
// The main window: the controls laid out as designed, each event forwarded
// to the window-independent logic (velt::ReportForm), and the Qt forms of the
// controls it drives.
#include "app/core/ReportForm.h"
#include "app/gui/AirShareWindow.h"
#include "app/gui/QtControls.h"
#include "app/gui/SkippedPerformersDialog.h"

#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QSplitter>
#include <QSplitterHandle>

#include <memory>

class QAction;
class QCheckBox;
class QGroupBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;
class QToolButton;

namespace velt::excel {
class IWorkbookSink;
}

namespace velt::gui {

class TForm_VELT_Report;

// A performer list (LB_0, LB_1, LB_2): multi-selection, dragging its
// selection onto the other lists; the same moves from its context menu and
// its shortcuts; the whole text of an item that is cut short in its tool tip.
class PerformerList final : public QListWidget {
    Q_OBJECT
  public:
    PerformerList(int number, TForm_VELT_Report& form, QWidget* parent);
    int number() const { return number_; }
    // "В неопределенные" (Ctrl+0), "В отечественные" (Ctrl+1), "В
    // зарубежные" (Ctrl+2): the move of the selection to list k, with its
    // shortcut while this list has the focus.
    QAction* moveAction(int k) const { return moves_[k]; }
    // Whether item `row` is shown cut short.
    bool isCut(int row);

    static const char* const kMimeType;

  protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool viewportEvent(QEvent* e) override;

  private:
    int number_;
    TForm_VELT_Report& form_;
    QAction* moves_[3] = {};
};

// The splitter under the settings area; a drag is taken only where the
// size rule allows it.
class SettingsSplitter final : public QSplitter {
    Q_OBJECT
  public:
    SettingsSplitter(TForm_VELT_Report& form, QWidget* parent);

  protected:
    QSplitterHandle* createHandle() override;

  private:
    TForm_VELT_Report& form_;
};

class TForm_VELT_Report final : public QMainWindow {
    Q_OBJECT
  public:
    // `places`: where the settings file, the association table and the
    // template are. `programPath`: a portable copy's program file, with them
    // beside it. `messages`: replaces the message boxes (tests).
    explicit TForm_VELT_Report(FilePlaces places, IMessages* messages = nullptr, QWidget* parent = nullptr);
    explicit TForm_VELT_Report(const QString& programPath, IMessages* messages = nullptr,
                               QWidget* parent = nullptr);
    ~TForm_VELT_Report() override;

    // Runs the start-up sequence; an error in it is shown and the window
    // still opens. True unless the program has to end.
    bool FormCreate();
    bool endRequested() const { return endRequested_; }

    ReportForm& logic() { return *logic_; }

    // The drag-and-drop path of the lists.
    void listStartDrag(int list);
    void listEndDrag();
    bool listAccepts(int list) const;
    void listDrop(int list);

    // Moves the splitter to give the settings area `height`, when the size
    // rule allows it. Returns whether it moved.
    bool trySplitterMove(int height);
    int splitterTop() const;

    // The folder box's settling (PathSettler.h): reads a typed folder once it
    // stops changing, on Enter or on leaving the box.
    PathSettler& folderSettler() { return *folderSettler_; }

    // Where finished workbooks go (set by RunGui; tests may replace it).
    void setWorkbookSink(excel::IWorkbookSink* sink);

    // The play list button ("Эфирная справка…"): asks where to save the
    // workbook of the chosen period's plays (offering "Эфирная справка за
    // Март 2025.xlsx" in the folder used last), writes it with the progress
    // window and opens it as the report is opened.
    void savePlays();
    // The save dialog (given the offered path, answers the chosen one or
    // an empty text) and the opening of a written file (false when nothing
    // could open it); tests replace them.
    std::function<QString(const QString&)> askPlaysPath;
    std::function<bool(const QString&)> openWorkbook;

    // After a run: the few words of what it counted and left out, shown
    // above the folder box, with a link to the left-out performers when
    // there are any. Hidden while a run is on and after one that failed.
    void showRunSummary();
    // The left-out performers of the last run in a window of their own
    // that does not block this one (made on first use).
    void showSkippedPerformers();
    SkippedPerformersDialog* skippedPerformers() const { return skippedDialog_; }
    // The domestic share on air for the chosen period and ticks, in a
    // window of its own that does not block this one (made on first use).
    void showAirShares();
    AirShareWindow* airShareWindow() const { return sharesWindow_; }
    // Selects a performer (Windows-1251 name) in the list it stands in and
    // scrolls to it, clearing the search when that hides it; false when it
    // is in none of them.
    bool findPerformer(const std::string& cp1251);

    // The moves by menu and keyboard, and their undo and redo.
    void moveSelected(int from, int to);
    void undoMove();
    void redoMove();
    // The context menu of list `list` (made anew each time; the caller owns it).
    QMenu* makeListMenu(int list);
    QAction* undoAction() const { return undoAction_; }
    QAction* redoAction() const { return redoAction_; }

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void buildControls();
    // The template picker: report templates first, in the current
    // template's folder with it selected.
    void pickTemplate(QLineEdit* edit);
    void wireEvents();
    void setRunning(bool running);
    void restoreFocusAfterRun();
    void updateMinimumSize();
    void layoutPerformerGroups();
    void layoutSettingsPanel();
    // Runs an on-air count on a pool thread (the logic's
    // handOnAirJobToWorker); its outcome comes back here.
    void runOnAirJobOnPool(ReportForm::OnAirJob job);
    void onAirInputsChanged();
    // The period, ticks or classification changed: the share window counts again.
    void classificationChanged();

    // Controls (children of the window, owned by Qt).
    QGroupBox* GroupBox4 = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* LFolderNote = nullptr;
    QLabel* Label2 = nullptr;
    QWidget* DEPgPath = nullptr;
    QLineEdit* DEPgPathEdit = nullptr;
    QWidget* FEXlt = nullptr;
    QLineEdit* FEXltEdit = nullptr;
    QLabel* LSummary = nullptr;
    QGroupBox* GroupBox7 = nullptr;
    QComboBox* CBMonth = nullptr;
    QSpinBox* RXYear = nullptr;
    QWidget* APHeadLabel1 = nullptr;
    QToolButton* SBExec = nullptr;
    QToolButton* SBShares = nullptr;
    QToolButton* SBPlays = nullptr;
    QGroupBox* GroupBox6 = nullptr;
    QListWidget* RXCategory = nullptr;
    SettingsSplitter* Splitter1 = nullptr;
    QGroupBox* GBArtists = nullptr;
    QLineEdit* EDFilter = nullptr;
    QCheckBox* CHOnAir = nullptr;
    QGroupBox* GB[3] = {};
    PerformerList* LB[3] = {};
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;

    // Control interfaces for the logic.
    std::unique_ptr<LineEditBox> folderBox_, templateBox_;
    std::unique_ptr<ComboBox> monthBox_;
    std::unique_ptr<SpinBox> yearBox_;
    std::unique_ptr<ToolButton> execButton_;
    std::unique_ptr<CheckList> categoryList_;
    std::unique_ptr<ListBox> lists_[3];
    std::unique_ptr<ListCaption> captions_[3];
    std::unique_ptr<MessageBoxes> messageBoxes_;
    std::unique_ptr<IProgress> progress_;
    std::unique_ptr<IApplication> application_;
    std::unique_ptr<TextLine> folderNote_;
    std::unique_ptr<SettleTimer> settleTimer_;
    std::unique_ptr<PathSettler> folderSettler_;
    IMessages* messages_ = nullptr;

    std::unique_ptr<ReportForm> logic_;
    bool endRequested_ = false;
    bool inResize_ = false;
    // Where the keyboard focus was when the running report began.
    QPointer<QWidget> focusBeforeRun_;
    QPointer<SkippedPerformersDialog> skippedDialog_;
    QPointer<AirShareWindow> sharesWindow_;
    bool activeBeforeRun_ = false;
    QSize lastGoodSize_;
    QString playsFolder_; // where the last play list was saved
};

} // namespace velt::gui
