#include "app/gui/TForm_VELT_Report.h"

#include "app/core/FormRules.h"
#include "app/gui/widgets/APHeadLabel.h"
#include "app/gui/widgets/FRMessage.h"
#include "app/gui/widgets/TickIcon.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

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

// A performer list's items: a name too long for the list is cut at the
// list's right edge with "…", never scrolled sideways. The item asks for
// no width of its own, so that the list lays every item out as wide as
// it is; naturalWidth() tells what the whole text needs.
class NameDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(1);
        return size;
    }
    int naturalWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        return QStyledItemDelegate::sizeHint(option, index).width();
    }
};

// Where a window of `size` goes beside the window `main` on the screen area
// `screen`: right of it, else left of it, else over its right edge, kept on
// the screen; top aligned with it.
QPoint BesideWindow(const QRect& main, const QSize& size, const QRect& screen)
{
    const int gap = 8;
    if (screen.isEmpty())
        return {main.right() + gap, main.top()};
    int x = main.right() + 1 + gap;
    if (x + size.width() > screen.right() + 1) {
        x = main.left() - gap - size.width();
        if (x < screen.left())
            x = screen.right() + 1 - size.width();
    }
    x = std::max(screen.left(), x);
    const int y =
        std::clamp(main.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y};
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
    setItemDelegate(new NameDelegate(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);

    // The digit is the number of the list moved to, counting from the left.
    const char* const texts[3] = {"В неопределенные", "В отечественные", "В зарубежные"};
    for (int k = 0; k < 3; ++k) {
        auto* move = new QAction(QString::fromUtf8(texts[k]), this);
        move->setObjectName(QString("MoveTo%1").arg(k));
        move->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + k)));
        move->setShortcutContext(Qt::WidgetShortcut);
        move->setEnabled(k != number_);
        connect(move, &QAction::triggered, this, [this, k] { form_.moveSelected(number_, k); });
        addAction(move);
        moves_[k] = move;
    }
}

void PerformerList::contextMenuEvent(QContextMenuEvent* e)
{
    const std::unique_ptr<QMenu> menu(form_.makeListMenu(number_));
    menu->exec(e->globalPos());
}

bool PerformerList::isCut(int row)
{
    QListWidgetItem* it = item(row);
    if (!it)
        return false;
    const QModelIndex index = indexFromItem(it);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect rect = visualRect(index);
    option.rect = rect;
    const int needed = static_cast<const NameDelegate*>(itemDelegate())->naturalWidth(option, index);
    // What of the item the viewport shows.
    const int shown = std::min(rect.right(), viewport()->width() - 1) - rect.left() + 1;
    return needed > shown;
}

bool PerformerList::viewportEvent(QEvent* e)
{
    if (e->type() != QEvent::ToolTip)
        return QListWidget::viewportEvent(e);
    // Over a name, its whole text when it is cut short, and nothing else;
    // the list's own tool tip only where there is no name.
    const auto* help = static_cast<QHelpEvent*>(e);
    const QModelIndex index = indexAt(help->pos());
    if (index.isValid() && isCut(index.row()))
        QToolTip::showText(help->globalPos(), item(index.row())->text(), viewport(), visualRect(index));
    else if (!index.isValid() && !toolTip().isEmpty())
        QToolTip::showText(help->globalPos(), toolTip(), viewport());
    else
        QToolTip::hideText();
    return true;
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
    : TForm_VELT_Report(PortablePlaces(ToUtf8(programPath)), messages, parent)
{
}

TForm_VELT_Report::TForm_VELT_Report(FilePlaces places, IMessages* messages, QWidget* parent)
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
    for (int k = 0; k < 3; ++k) {
        lists_[k] = std::make_unique<ListBox>(LB[k]);
        captions_[k] = std::make_unique<ListCaption>(GB[k], LB[k]);
    }
    progress_ = std::make_unique<TProgressWindow>();
    application_ = std::make_unique<Application>(endRequested_);
    folderNote_ = std::make_unique<TextLine>(LFolderNote);
    auto* settle = new QTimer(this);
    settle->setObjectName("FolderSettleTimer");
    settleTimer_ = std::make_unique<SettleTimer>(settle);
    folderSettler_ = std::make_unique<PathSettler>(*settleTimer_, [this] {
        logic_->RunEvent([this] { logic_->DEPgPathChange(); });
        // The last run's summary gives way to what the new folder lacks.
        if (!LFolderNote->isHidden())
            LSummary->hide();
    });
    connect(settle, &QTimer::timeout, this, [this] { folderSettler_->timeout(); });

    FormControls ui;
    ui.DEPgPath = folderBox_.get();
    ui.FEXlt = templateBox_.get();
    ui.CBMonth = monthBox_.get();
    ui.RXYear = yearBox_.get();
    ui.SBExec = execButton_.get();
    ui.RXCategory = categoryList_.get();
    ui.LB = {lists_[0].get(), lists_[1].get(), lists_[2].get()};
    ui.GB = {captions_[0].get(), captions_[1].get(), captions_[2].get()};
    ui.messages = messages_;
    ui.progress = progress_.get();
    ui.application = application_.get();
    ui.folderNote = folderNote_.get();
    logic_ = std::make_unique<ReportForm>(ui, std::move(places));
    for (const QString& m : MonthNames())
        logic_->monthNames.push_back(ToUtf8(m));
    logic_->onRunningChanged = [this](bool r) { setRunning(r); };
    logic_->handOnAirJobToWorker = [this](ReportForm::OnAirJob job) { runOnAirJobOnPool(std::move(job)); };

    wireEvents();

    // Outer size 650 x 690 on a classic frame (4-pixel borders, 23-pixel caption).
    resize(642, 663);
    lastGoodSize_ = size();
    layoutPerformerGroups();
}

TForm_VELT_Report::~TForm_VELT_Report()
{
    // Closing the window moves the focus out of the folder box, which
    // signals the end of an edit after this object's members are gone.
    QObject::disconnect(DEPgPathEdit, nullptr, this, nullptr);
}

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
    // What the folder lacks: the last line above the folder's caption, in
    // the summary's place (the caption's own line holds the share button).
    LFolderNote = new QLabel(Panel1);
    LFolderNote->setObjectName("LFolderNote");
    LFolderNote->setGeometry(8, 38, 421, 16);
    LFolderNote->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LFolderNote->setStyleSheet(QStringLiteral("QLabel#LFolderNote { color: #a00000; }"));
    LFolderNote->hide();
    DEPgPath = MakePickerBox(Panel1, "DEPgPath", DEPgPathEdit, [this](QLineEdit* e) {
        const QString dir = QFileDialog::getExistingDirectory(this, QString(), e->text());
        if (dir.isEmpty())
            return;
        e->setText(dir);
        folderSettler_->readNow();
    });
    DEPgPath->setGeometry(9, 72, 420, 21);

    Label2 = MakeLabel(Panel1, "Label2", QStringLiteral("Путь к шаблону отчета"), 8, 96);
    FEXlt = MakePickerBox(Panel1, "FEXlt", FEXltEdit, [this](QLineEdit* e) { pickTemplate(e); });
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
    RXYear->setRange(kFirstWindowYear, kLastWindowYear);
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

    // On the line of the folder box's caption, right of it and above the
    // report button's column: the one free place of the panel, so that the
    // designed controls keep their places.
    SBShares = new QToolButton(Panel1);
    SBShares->setObjectName("SBShares");
    SBShares->setText(QStringLiteral("Доля отечественной музыки…"));
    SBShares->setAutoRaise(true);
    SBShares->setFocusPolicy(Qt::TabFocus);
    SBShares->setGeometry(204, 54, 225, 17);
    // The play list, on the template caption's line above the report
    // button: the same period and ticks, every play.
    SBPlays = new QToolButton(Panel1);
    SBPlays->setObjectName("SBPlays");
    SBPlays->setText(QStringLiteral("Эфирная справка…"));
    SBPlays->setToolTip(QStringLiteral("Сохранить список всех исполнений отчетного периода из отмеченных "
                                       "категорий по времени выхода в эфир"));
    SBPlays->setAutoRaise(true);
    SBPlays->setFocusPolicy(Qt::TabFocus);
    SBPlays->setGeometry(204, 94, 225, 17);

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

    // Performer area: the search and the on-air mode above the three lists.
    GBArtists = MakeGroupBox(Splitter1, "GBArtists", QStringLiteral("Соответствия (перемещение Drap&&Drop)"));
    GBArtists->setMinimumHeight(1);
    auto* area = new QVBoxLayout(GBArtists);
    area->setContentsMargins(2, 2, 2, 2);
    area->setSpacing(2);
    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(2, 0, 2, 0);
    tools->setSpacing(8);
    EDFilter = new QLineEdit(GBArtists);
    EDFilter->setObjectName("EDFilter");
    EDFilter->setPlaceholderText(QStringLiteral("Поиск исполнителя"));
    EDFilter->setToolTip(
        QStringLiteral("Показать в списках только исполнителей, в имени которых есть этот текст "
                       "(без учета регистра букв). Esc очищает поиск."));
    EDFilter->setClearButtonEnabled(true);
    EDFilter->setMinimumWidth(1);
    EDFilter->installEventFilter(this);
    CHOnAir = new QCheckBox(QStringLiteral("Только прозвучавшие в отчетном периоде"), GBArtists);
    CHOnAir->setObjectName("CHOnAir");
    CHOnAir->setToolTip(
        QStringLiteral("Показать только исполнителей, прозвучавших в выбранном месяце, квартале "
                       "или году в отмеченных категориях, и число их исполнений — так, как их "
                       "сосчитает отчет."));
    tools->addWidget(EDFilter, 1);
    tools->addWidget(CHOnAir);
    area->addLayout(tools);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    area->addLayout(bottom, 1);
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
        GB[k]->installEventFilter(this);
    }
    GBArtists->installEventFilter(this);

    // Undo and redo of moves: for the whole window, except where a text box
    // has the focus and takes the keys for its own text.
    undoAction_ = new QAction(QStringLiteral("Отменить перемещение"), this);
    undoAction_->setObjectName("UndoMove");
    undoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redoAction_ = new QAction(QStringLiteral("Повторить перемещение"), this);
    redoAction_->setObjectName("RedoMove");
    redoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    auto* find = new QAction(this);
    find->setObjectName("FindPerformer");
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, [this] {
        EDFilter->setFocus(Qt::ShortcutFocusReason);
        EDFilter->selectAll();
    });
    for (QAction* a : {undoAction_, redoAction_, find}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }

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
    // The designed order first, so that the performer lists still come first.
    QWidget::setTabOrder(RXYear, EDFilter);
    QWidget::setTabOrder(EDFilter, CHOnAir);
}

void TForm_VELT_Report::wireEvents()
{
    // The folder is read once its text settles (PathSettler.h); the logic's
    // own changes of the text fire no signal.
    connect(DEPgPathEdit, &QLineEdit::textChanged, this, [this] { folderSettler_->edited(); });
    connect(DEPgPathEdit, &QLineEdit::returnPressed, this, [this] { folderSettler_->readNow(); });
    connect(DEPgPathEdit, &QLineEdit::editingFinished, this, [this] { folderSettler_->finished(); });
    // The box's own text, which changes also while it holds no valid year
    // (the box signals only valid ones).
    if (auto* yearText = RXYear->findChild<QLineEdit*>())
        connect(yearText, &QLineEdit::textChanged, this, [this] { logic_->YearChanged(); });
    connect(RXYear, &QSpinBox::valueChanged, this, [this] { logic_->YearChanged(); });
    connect(SBExec, &QToolButton::clicked, this, [this] {
        // A folder typed a moment ago is read before the run uses it.
        folderSettler_->finished();
        logic_->RunEvent([this] { logic_->SBExecClick(); });
        showRunSummary();
    });
    connect(SBPlays, &QToolButton::clicked, this, [this] { savePlays(); });
    connect(LSummary, &QLabel::linkActivated, this, [this] { showSkippedPerformers(); });
    connect(SBShares, &QToolButton::clicked, this, [this] { showAirShares(); });
    // The ticks are the report's input: while a run reads them they stay as they are.
    connect(RXCategory, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!logic_->running()) {
            onAirInputsChanged();
            return;
        }
        const QSignalBlocker block(RXCategory);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { updateMinimumSize(); });

    connect(EDFilter, &QLineEdit::textChanged, this,
            [this](const QString& text) { logic_->RunEvent([&] { logic_->SetFilter(ToUtf8(text)); }); });
    connect(CHOnAir, &QCheckBox::toggled, this,
            [this](bool on) { logic_->RunEvent([&] { logic_->SetOnAir(on); }); });
    connect(CBMonth, &QComboBox::currentIndexChanged, this, [this] { onAirInputsChanged(); });
    connect(RXYear, &QSpinBox::valueChanged, this, [this] { onAirInputsChanged(); });
    connect(undoAction_, &QAction::triggered, this, [this] { undoMove(); });
    connect(redoAction_, &QAction::triggered, this, [this] { redoMove(); });
}

void TForm_VELT_Report::pickTemplate(QLineEdit* edit)
{
    const std::string name = ToUtf8(edit->text());
    const std::string folder = name.empty() ? std::string() : logic_->places().TemplateFolder(name);
    QString start = edit->text();
    if (!folder.empty())
        start = QDir(FromUtf8(folder)).filePath(edit->text());
    else if (name.empty())
        start = FromUtf8(logic_->places().TemplateFolder(kDefaultShape));
    const QString file = QFileDialog::getOpenFileName(
        this, QString(), start, QStringLiteral("Шаблоны отчета (*.xltx *.xlt *.xlsx);;Все файлы (*)"));
    if (!file.isEmpty())
        edit->setText(file);
}

void TForm_VELT_Report::onAirInputsChanged()
{
    logic_->RunEvent([this] { logic_->OnAirInputsChanged(); });
    classificationChanged();
}

void TForm_VELT_Report::classificationChanged()
{
    if (sharesWindow_)
        sharesWindow_->inputsChanged();
}

void TForm_VELT_Report::showAirShares()
{
    if (!sharesWindow_)
        sharesWindow_ = new AirShareWindow(
            this,
            [this] {
                AirShareWindow::Inputs inputs;
                inputs.report = ShareCountInputs(*logic_, inputs.periodText);
                return inputs;
            },
            logic_->SettingsPath());
    sharesWindow_->show();
    sharesWindow_->raise();
    sharesWindow_->activateWindow();
}

void TForm_VELT_Report::runOnAirJobOnPool(ReportForm::OnAirJob job)
{
    // The worker keeps its own copy of the inputs; the outcome comes back
    // through the application object, which outlives this window, and is
    // dropped when the window is gone.
    QPointer<TForm_VELT_Report> self(this);
    QThreadPool::globalInstance()->start([job = std::move(job), self] {
        auto outcome = std::make_shared<ReportForm::OnAirOutcome>(ReportForm::RunOnAirJob(job));
        QMetaObject::invokeMethod(
            qApp,
            [self, outcome] {
                if (self)
                    self->logic_->RunEvent([&] { self->logic_->OnAirJobDone(std::move(*outcome)); });
            },
            Qt::QueuedConnection);
    });
}

void TForm_VELT_Report::moveSelected(int from, int to)
{
    logic_->RunEvent([&] { logic_->MoveSelected(from, to); });
    classificationChanged();
}

void TForm_VELT_Report::undoMove()
{
    logic_->RunEvent([this] { logic_->Undo(); });
    classificationChanged();
}

void TForm_VELT_Report::redoMove()
{
    logic_->RunEvent([this] { logic_->Redo(); });
    classificationChanged();
}

QMenu* TForm_VELT_Report::makeListMenu(int list)
{
    auto* menu = new QMenu(LB[list]);
    menu->setObjectName("ListMenu");
    // The menu's own copies of the commands, enabled as they apply now; the
    // shortcuts of the originals stay as they are.
    const auto add = [this, menu](const QAction* like, bool enabled, std::function<void()> run) {
        QAction* a = menu->addAction(like->text());
        a->setShortcut(like->shortcut());
        a->setShortcutContext(Qt::WidgetShortcut);
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, std::move(run));
    };
    for (int k = 0; k < 3; ++k)
        add(LB[list]->moveAction(k), logic_->CanMoveSelected(list, k),
            [this, list, k] { moveSelected(list, k); });
    menu->addSeparator();
    add(undoAction_, logic_->CanUndo(), [this] { undoMove(); });
    add(redoAction_, logic_->CanRedo(), [this] { redoMove(); });
    return menu;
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

void TForm_VELT_Report::savePlays()
{
    if (logic_->running())
        return;
    QString name;
    if (!logic_->RunEvent([&] { name = QString::fromStdString(logic_->PlaysFileName()); }))
        return;
    const QString folder = !playsFolder_.isEmpty()
                               ? playsFolder_
                               : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString offered = QDir(folder).filePath(name);
    QString path;
    if (askPlaysPath) {
        path = askPlaysPath(offered);
    } else {
        // The dialog adds ".xlsx" itself, so that it asks about the very
        // file that would be replaced.
        QFileDialog dialog(this, QStringLiteral("Эфирная справка"), offered,
                           QStringLiteral("Книга Excel (*.xlsx)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("xlsx"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().front();
    }
    if (path.isEmpty())
        return;
    // A name the dialog agreed to may be replaced; one the suffix made
    // afterwards was never asked about, and is not.
    bool replace = true;
    if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".xlsx");
        replace = false;
    }
    bool written = false;
    logic_->RunEvent([&] { written = logic_->SBPlaysClick(ToUtf8(path), replace); });
    if (!written)
        return;
    playsFolder_ = QFileInfo(path).absolutePath();
    const bool opened =
        openWorkbook ? openWorkbook(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (!opened)
        messages_->information("Эфирная справка сохранена в файл " + ToUtf8(path) +
                               ", но открыть его не удалось: не найдена программа для работы с таблицами.");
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
    bool first = false;
    if (!skippedDialog_) {
        skippedDialog_ = new SkippedPerformersDialog(
            this, [this](const std::string& name) { return findPerformer(name); });
        // A window of its own takes the application's font, not this one's.
        skippedDialog_->setFont(font());
        first = true;
    }
    skippedDialog_->setPerformers(logic_->RunPeriodText(), logic_->Tally.unclassified);
    if (first) {
        // Beside this window, where the lists stay in sight; later it opens
        // where the user left it.
        skippedDialog_->adjustSize();
        skippedDialog_->move(BesideWindow(frameGeometry(), skippedDialog_->frameGeometry().size(),
                                          screen() ? screen()->availableGeometry() : QRect()));
    }
    skippedDialog_->show();
    skippedDialog_->raise();
    skippedDialog_->activateWindow();
}

bool TForm_VELT_Report::findPerformer(const std::string& cp1251)
{
    int list = -1, index = -1;
    if (!logic_->FindPerformer(cp1251, list, index)) {
        if (EDFilter->text().isEmpty())
            return false;
        EDFilter->clear(); // the search hid it
        if (!logic_->FindPerformer(cp1251, list, index))
            return false;
    }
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
    SBPlays->setEnabled(!running);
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
    classificationChanged();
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
    for (int k = 0; k < 3; ++k)
        if (watched == GB[k] && captions_[k] &&
            (e->type() == QEvent::Resize || e->type() == QEvent::FontChange))
            captions_[k]->fit();
    if (watched == EDFilter && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && !EDFilter->text().isEmpty()) {
        EDFilter->clear();
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

} // namespace velt::gui
