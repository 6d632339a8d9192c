#include "app/gui/TForm_VELT_Report.h"

#include "app/core/FormRules.h"
#include "app/gui/widgets/APHeadLabel.h"
#include "app/gui/widgets/FRMessage.h"
#include "app/gui/widgets/TickIcon.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

namespace velt::gui {

namespace {

// Panel1 inside GroupBox4: the classic group box's client area (2 pixels in
// from the frame, 15 from the top for an 8-point caption), 439 wide.
constexpr int kPanel1Left = 2;
constexpr int kPanel1Top = 15;
constexpr int kPanel1Width = 439;

// The application object's part the logic needs.
class Application final : public IApplication {
  public:
    explicit Application(bool& flag) : flag_(flag) {}
    void requestEnd() override
    {
        flag_ = true;
        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    }

  private:
    bool& flag_;
};

// A text box with a "…" button beside it that opens a picker.
QWidget* MakePickerBox(QWidget* parent, const char* name, QLineEdit*& edit,
                       std::function<void(QLineEdit*)> pick)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    edit = new QLineEdit(box);
    edit->setObjectName(QString(name) + "Edit");
    auto* button = new QToolButton(box);
    button->setObjectName(QString(name) + "Button");
    button->setText(QStringLiteral("…"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedWidth(21);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    QLineEdit* e = edit;
    QObject::connect(button, &QToolButton::clicked, box, [e, pick] { pick(e); });
    return box;
}

QGroupBox* MakeGroupBox(QWidget* parent, const char* name, const QString& caption)
{
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    return g;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int x, int y)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->adjustSize();
    l->move(x, y);
    return l;
}

// The splitter handle: a drag moves it only where the size rule allows.
class SplitterHandle final : public QSplitterHandle {
  public:
    SplitterHandle(Qt::Orientation o, QSplitter* parent, TForm_VELT_Report& form)
        : QSplitterHandle(o, parent), form_(form)
    {
        setObjectName("Splitter1Handle");
    }

  protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            offset_ = qRound(e->position().y());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!(e->buttons() & Qt::LeftButton))
            return;
        const int y = splitter()->mapFromGlobal(e->globalPosition().toPoint()).y() - offset_;
        form_.trySplitterMove(y);
    }
    void mouseReleaseEvent(QMouseEvent*) override {}

  private:
    TForm_VELT_Report& form_;
    int offset_ = 0;
};

} // namespace

// --- Performer list -------------------------------------------------------------

const char* const PerformerList::kMimeType = "application/x-velt-performer-list";

PerformerList::PerformerList(int number, TForm_VELT_Report& form, QWidget* parent)
    : QListWidget(parent), number_(number), form_(form)
{
    setObjectName(QString("LB_%1").arg(number));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setUniformItemSizes(true);
}

void PerformerList::startDrag(Qt::DropActions)
{
    form_.listStartDrag(number_);
    auto* mime = new QMimeData;
    mime->setData(kMimeType, QByteArray::number(number_));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    form_.listEndDrag();
}

void PerformerList::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasFormat(kMimeType) && form_.listAccepts(number_)) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void PerformerList::dragMoveEvent(QDragMoveEvent* e)
{
    if (e->mimeData()->hasFormat(kMimeType) && form_.listAccepts(number_)) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void PerformerList::dragLeaveEvent(QDragLeaveEvent* e)
{
    e->accept();
}

void PerformerList::dropEvent(QDropEvent* e)
{
    if (!e->mimeData()->hasFormat(kMimeType) || !form_.listAccepts(number_)) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::MoveAction);
    e->accept();
    form_.listDrop(number_);
}

// --- Splitter ---------------------------------------------------------------------

SettingsSplitter::SettingsSplitter(TForm_VELT_Report& form, QWidget* parent)
    : QSplitter(Qt::Vertical, parent), form_(form)
{
}

QSplitterHandle* SettingsSplitter::createHandle()
{
    return new SplitterHandle(orientation(), this, form_);
}

// --- Window -----------------------------------------------------------------------

TForm_VELT_Report::TForm_VELT_Report(const QString& programPath, IMessages* messages, QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName("Form_VELT_Report");
    setWindowTitle(QStringLiteral("Отчет в ВЕЛТ"));
    QFont f = font();
    f.setPointSize(8);
    setFont(f);

    buildControls();

    messageBoxes_ = std::make_unique<MessageBoxes>(this);
    messages_ = messages ? messages : messageBoxes_.get();
    folderBox_ = std::make_unique<LineEditBox>(DEPgPathEdit);
    templateBox_ = std::make_unique<LineEditBox>(FEXltEdit);
    monthBox_ = std::make_unique<ComboBox>(CBMonth);
    yearBox_ = std::make_unique<SpinBox>(RXYear);
    execButton_ = std::make_unique<ToolButton>(SBExec);
    categoryList_ = std::make_unique<CheckList>(RXCategory);
    for (int k = 0; k < 3; ++k)
        lists_[k] = std::make_unique<ListBox>(LB[k]);
    progress_ = std::make_unique<TProgressWindow>();
    application_ = std::make_unique<Application>(endRequested_);

    FormControls ui;
    ui.DEPgPath = folderBox_.get();
    ui.FEXlt = templateBox_.get();
    ui.CBMonth = monthBox_.get();
    ui.RXYear = yearBox_.get();
    ui.SBExec = execButton_.get();
    ui.RXCategory = categoryList_.get();
    ui.LB = {lists_[0].get(), lists_[1].get(), lists_[2].get()};
    ui.messages = messages_;
    ui.progress = progress_.get();
    ui.application = application_.get();
    logic_ = std::make_unique<ReportForm>(ui, ToUtf8(programPath));
    for (const QString& m : MonthNames())
        logic_->monthNames.push_back(ToUtf8(m));
    logic_->onRunningChanged = [this](bool r) { setRunning(r); };

    wireEvents();

    // Outer size 650 x 690 on a classic frame (4-pixel borders, 23-pixel caption).
    resize(642, 663);
    lastGoodSize_ = size();
    layoutPerformerGroups();
}

TForm_VELT_Report::~TForm_VELT_Report() = default;

void TForm_VELT_Report::buildControls()
{
    Splitter1 = new SettingsSplitter(*this, this);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    setCentralWidget(Splitter1);

    // Settings area.
    GroupBox4 = MakeGroupBox(Splitter1, "GroupBox4", QStringLiteral("Настройки и выполнение"));
    GroupBox4->setMinimumHeight(1);
    auto* top = new QHBoxLayout(GroupBox4);
    top->setContentsMargins(2, 2, 2, 2);
    top->setSpacing(0);

    // Panel1 is placed by hand (layoutSettingsPanel): the layout's content
    // area starts below this style's taller group-box title, which would cut
    // off the bottom of the panel's controls at the designed height of 201.
    Panel1 = new QWidget(GroupBox4);
    Panel1->setObjectName("Panel1");
    top->addSpacing(kPanel1Width); // after the left margin of kPanel1Left
    GroupBox4->installEventFilter(this);

    // The panel is empty above the folder box's caption: the summary of the
    // last run goes there, so that the designed controls keep their places.
    LSummary = new QLabel(Panel1);
    LSummary->setObjectName("LSummary");
    LSummary->setGeometry(8, 2, 421, 52);
    LSummary->setWordWrap(true);
    LSummary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LSummary->setTextFormat(Qt::RichText);
    LSummary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    LSummary->hide();

    Label1 = MakeLabel(Panel1, "Label1", QStringLiteral("Путь к базам Tunedeck-а"), 8, 56);
    DEPgPath = MakePickerBox(Panel1, "DEPgPath", DEPgPathEdit, [this](QLineEdit* e) {
        const QString dir = QFileDialog::getExistingDirectory(this, QString(), e->text());
        if (!dir.isEmpty())
            e->setText(dir);
    });
    DEPgPath->setGeometry(9, 72, 420, 21);

    Label2 = MakeLabel(Panel1, "Label2", QStringLiteral("Путь к шаблону отчета"), 8, 96);
    FEXlt = MakePickerBox(Panel1, "FEXlt", FEXltEdit, [this](QLineEdit* e) {
        const QString file =
            QFileDialog::getOpenFileName(this, QString(), e->text(), QStringLiteral("All files (*)"));
        if (!file.isEmpty())
            e->setText(file);
    });
    FEXlt->setGeometry(9, 112, 420, 21);

    GroupBox7 = MakeGroupBox(Panel1, "GroupBox7", QStringLiteral("Дата отчета"));
    GroupBox7->setGeometry(2, 134, 193, 49);
    CBMonth = new QComboBox(GroupBox7);
    CBMonth->setObjectName("CBMonth");
    CBMonth->setEditable(true);
    CBMonth->setInsertPolicy(QComboBox::NoInsert);
    CBMonth->setMaxVisibleItems(17); // the months, the quarters and the year
    CBMonth->setGeometry(8, 20, 113, 21);
    RXYear = new QSpinBox(GroupBox7);
    RXYear->setObjectName("RXYear");
    RXYear->setRange(INT_MIN, INT_MAX);
    RXYear->setSingleStep(1);
    RXYear->setGeometry(124, 20, 65, 21);

    // The button's background: white at the top to the default silver at
    // the bottom. Fixed bounds, so that no caption or font change can shrink
    // it out from under the button.
    auto* head = new TAPHeadLabel(Panel1);
    head->SetAutoBounds(false);
    head->SetCaption(QString());
    head->SetBoundLines(TBoundLines{});
    head->Gradient().SetStartColor(clWhite);
    head->Gradient().SetStyle(gsTop);
    head->SubCaption().SetEllipsis(false);
    head->SubCaption().SetStyle(TFontStyles{});
    APHeadLabel1 = head;
    APHeadLabel1->setObjectName("APHeadLabel1");
    APHeadLabel1->setGeometry(204, 146, 225, 33);

    SBExec = new QToolButton(Panel1);
    SBExec->setObjectName("SBExec");
    SBExec->setText(QStringLiteral("Сформировать отчет"));
    SBExec->setIcon(MakeTickIcon());
    SBExec->setIconSize(QSize(16, 16));
    SBExec->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SBExec->setAutoRaise(true);
    SBExec->setFocusPolicy(Qt::NoFocus);
    SBExec->setAttribute(Qt::WA_TranslucentBackground);
    SBExec->setStyleSheet(QStringLiteral("QToolButton#SBExec { background: transparent; }"
                                         "QToolButton#SBExec:hover { border: 1px solid palette(mid); }"
                                         "QToolButton#SBExec:pressed { border: 1px solid palette(dark); }"));
    SBExec->setGeometry(204, 146, 225, 33);
    SBExec->raise();

    GroupBox6 = MakeGroupBox(GroupBox4, "GroupBox6", QStringLiteral("Категории, включаемые в отчет "));
    top->addWidget(GroupBox6, 1);
    auto* catLayout = new QVBoxLayout(GroupBox6);
    catLayout->setContentsMargins(2, 2, 2, 2);
    RXCategory = new QListWidget(GroupBox6);
    RXCategory->setObjectName("RXCategory");
    RXCategory->setUniformItemSizes(true);
    RXCategory->setMinimumSize(1, 1);
    GroupBox6->setMinimumSize(1, 1);
    catLayout->addWidget(RXCategory);

    // Performer area.
    GBArtists = MakeGroupBox(Splitter1, "GBArtists", QStringLiteral("Соответствия (перемещение Drap&&Drop)"));
    GBArtists->setMinimumHeight(1);
    auto* bottom = new QHBoxLayout(GBArtists);
    bottom->setContentsMargins(2, 2, 2, 2);
    bottom->setSpacing(0);
    const QString captions[3] = {QStringLiteral("Неопределенное (пропустить)"),
                                 QStringLiteral("Отечественное"), QStringLiteral("Зарубежное")};
    for (int k = 0; k < 3; ++k) {
        GB[k] = MakeGroupBox(GBArtists, k == 0 ? "GB_0" : (k == 1 ? "GB_1" : "GB_2"), captions[k]);
        GB[k]->setMinimumSize(1, 1);
        auto* l = new QVBoxLayout(GB[k]);
        l->setContentsMargins(2, 2, 2, 2);
        LB[k] = new PerformerList(k, *this, GB[k]);
        LB[k]->setMinimumSize(1, 1);
        l->addWidget(LB[k]);
        bottom->addWidget(GB[k], k == 1 ? 1 : 0);
    }
    GBArtists->installEventFilter(this);

    Splitter1->addWidget(GroupBox4);
    Splitter1->addWidget(GBArtists);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({201, 459});

    QWidget::setTabOrder(LB[0], LB[1]);
    QWidget::setTabOrder(LB[1], LB[2]);
    QWidget::setTabOrder(LB[2], RXCategory);
    QWidget::setTabOrder(RXCategory, FEXltEdit);
    QWidget::setTabOrder(FEXltEdit, DEPgPathEdit);
    QWidget::setTabOrder(DEPgPathEdit, CBMonth);
    QWidget::setTabOrder(CBMonth, RXYear);
}

void TForm_VELT_Report::wireEvents()
{
    connect(DEPgPathEdit, &QLineEdit::textChanged, this,
            [this] { logic_->RunEvent([this] { logic_->DEPgPathChange(); }); });
    connect(SBExec, &QToolButton::clicked, this, [this] {
        logic_->RunEvent([this] { logic_->SBExecClick(); });
        showRunSummary();
    });
    connect(LSummary, &QLabel::linkActivated, this, [this] { showSkippedPerformers(); });
    // The ticks are the report's input: while a run reads them they stay as they are.
    connect(RXCategory, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!logic_->running())
            return;
        const QSignalBlocker block(RXCategory);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { updateMinimumSize(); });
}

bool TForm_VELT_Report::FormCreate()
{
    logic_->RunEvent([this] { logic_->FormCreate(); });
    return !endRequested_;
}

void TForm_VELT_Report::setWorkbookSink(excel::IWorkbookSink* sink)
{
    logic_->sink = sink;
}

void TForm_VELT_Report::showRunSummary()
{
    const ReportForm& form = *logic_;
    if (form.Summary.empty()) {
        LSummary->hide();
        LSummary->clear();
        return;
    }
    QString html = FromUtf8(form.Summary).toHtmlEscaped();
    if (!form.Tally.unclassified.empty())
        html += QStringLiteral(" <a href=\"skipped\">Список исполнителей…</a>");
    LSummary->setText(html);
    LSummary->setToolTip(FromUtf8(form.Summary));
    LSummary->show();
    // An open list shows the run just made.
    if (skippedDialog_ && skippedDialog_->isVisible())
        skippedDialog_->setPerformers(form.RunPeriodText(), form.Tally.unclassified);
}

void TForm_VELT_Report::showSkippedPerformers()
{
    if (!skippedDialog_)
        skippedDialog_ = new SkippedPerformersDialog(
            this, [this](const std::string& name) { return findPerformer(name); });
    skippedDialog_->setPerformers(logic_->RunPeriodText(), logic_->Tally.unclassified);
    skippedDialog_->show();
    skippedDialog_->raise();
    skippedDialog_->activateWindow();
}

bool TForm_VELT_Report::findPerformer(const std::string& cp1251)
{
    int list = -1, index = -1;
    if (!logic_->FindPerformer(cp1251, list, index))
        return false;
    PerformerList* lb = LB[list];
    lb->clearSelection();
    lb->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    lb->scrollToItem(lb->item(index), QAbstractItemView::PositionAtCenter);
    return true;
}

void TForm_VELT_Report::setRunning(bool running)
{
    if (running) {
        LSummary->hide();
        // Disabling the focused folder box or category list would hand the
        // focus on to the next control, the template box, with its text
        // selected, where a keystroke replaces the template's name. The
        // window itself holds the focus during the run instead.
        focusBeforeRun_ = focusWidget();
        activeBeforeRun_ = isActiveWindow();
        if (focusBeforeRun_ && (DEPgPath->isAncestorOf(focusBeforeRun_) || focusBeforeRun_ == RXCategory))
            setFocus(Qt::OtherFocusReason);
    }
    execButton_->setRunning(running);
    DEPgPath->setEnabled(!running);
    RXCategory->setEnabled(!running);
    if (!running)
        restoreFocusAfterRun();
}

void TForm_VELT_Report::restoreFocusAfterRun()
{
    QWidget* back = focusBeforeRun_;
    focusBeforeRun_ = nullptr;
    // The progress window took the activation while it was shown; once it
    // is gone, nothing else of the program is active, and the window takes
    // it back. A window of another program that the user went to stays.
    const QWidget* active = QApplication::activeWindow();
    if (activeBeforeRun_ && (!active || !active->isVisible()))
        activateWindow();
    if (back && back->isEnabled() && back->isVisible() && back->window() == this)
        back->setFocus(Qt::OtherFocusReason);
}

void TForm_VELT_Report::listStartDrag(int list)
{
    logic_->StartDrag(list);
}
void TForm_VELT_Report::listEndDrag()
{
    logic_->EndDrag();
}
bool TForm_VELT_Report::listAccepts(int list) const
{
    return logic_->AcceptsDrop(list);
}

void TForm_VELT_Report::listDrop(int list)
{
    // A modal box inside the drag's own event loop would fight its mouse
    // grab: errors of a drop are shown once the drag is over.
    messageBoxes_->setDeferred(true);
    logic_->RunEvent([this, list] { logic_->Drop(list); });
    messageBoxes_->setDeferred(false);
}

int TForm_VELT_Report::splitterTop() const
{
    // Just under the settings area (the handle's own geometry may reach a
    // little over its neighbours to be easier to grab).
    return GroupBox4->mapTo(this, QPoint(0, GroupBox4->height())).y();
}

bool TForm_VELT_Report::trySplitterMove(int newHeight)
{
    // The splitter fills the window's client area.
    const int client = height();
    if (!velt::Splitter1CanResize(newHeight, client))
        return false;
    const int rest = Splitter1->height() - Splitter1->handleWidth() - newHeight;
    Splitter1->setSizes({newHeight, rest});
    updateMinimumSize();
    return true;
}

void TForm_VELT_Report::updateMinimumSize()
{
    const QSize frame = frameGeometry().size() - size();
    const int minW = 601 - frame.width();
    const int minH = std::max(501, splitterTop() + 25) - frame.height();
    setMinimumSize(std::max(minW, 1), std::max(minH, 1));
}

void TForm_VELT_Report::layoutPerformerGroups()
{
    const int w = OuterGroupWidth(GBArtists->width());
    GB[0]->setFixedWidth(std::max(w, 1));
    GB[2]->setFixedWidth(std::max(w, 1));
}

void TForm_VELT_Report::layoutSettingsPanel()
{
    Panel1->setGeometry(kPanel1Left, kPanel1Top, kPanel1Width,
                        std::max(GroupBox4->height() - kPanel1Top - kPanel1Left, 1));
}

void TForm_VELT_Report::resizeEvent(QResizeEvent* e)
{
    const QSize frame = frameGeometry().size() - size();
    const QSize outer = e->size() + frame;
    if (!inResize_ && lastGoodSize_.isValid() &&
        !velt::FormCanResize(outer.width(), outer.height(), splitterTop())) {
        inResize_ = true;
        resize(lastGoodSize_);
        inResize_ = false;
        return;
    }
    lastGoodSize_ = e->size();
    QMainWindow::resizeEvent(e);
}

void TForm_VELT_Report::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    updateMinimumSize();
    layoutPerformerGroups();
}

bool TForm_VELT_Report::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == GBArtists && e->type() == QEvent::Resize)
        layoutPerformerGroups();
    if (watched == GroupBox4 && e->type() == QEvent::Resize)
        layoutSettingsPanel();
    return QMainWindow::eventFilter(watched, e);
}

} // namespace velt::gui
