/*
 * Shows the domestic share in a non-blocking window and keeps its choice in the settings file.
 * recount takes the inputs on the GUI thread and counts on a pool thread. The outcome is posted
 * back to the GUI thread, where done accepts it only if its generation is still the latest, then
 * showFigures fills the heading, chart, table and status. An edit of the day windows saves the
 * choice and counts again. The other controls save the choice and only redraw the figures already
 * held. A shared atomic flag lets a superseded or abandoned count stop early.
 */
#include "app/gui/AirShareWindow.h"

#include "app/core/IniFile.h"
#include "app/gui/QtControls.h"
#include "app/gui/ShareChartView.h"
#include "report/AirShareCount.h"
#include "support/Error.h"
#include "support/NativePath.h"
#include "support/SafeSave.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QThreadPool>
#include <QVBoxLayout>

namespace velt::gui {

// The result of one count, shared by the worker and done through a shared_ptr. done reads error
// first; shares is looked at only when there is no error.
struct AirShareWindow::Outcome {
    std::optional<AirShares> shares; // nothing when cancelled, refused or failed
    std::exception_ptr error;
};

namespace {

// Rich text: a coloured block of four non-breaking spaces, then the caption.
QString Swatch(const QColor& c, const QString& text)
{
    return QStringLiteral("<span style=\"background:%1\">&nbsp;&nbsp;&nbsp;&nbsp;</span>&nbsp;%2")
        .arg(c.name(), text);
}

// Right-aligned cell for figures; the table takes ownership once it is set.
QTableWidgetItem* NumberItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// A dash when there is no low end, a single value when both ends agree, otherwise "low–high".
QString RangeCell(const ShareRange& r)
{
    if (!r.low)
        return QStringLiteral("—");
    if (*r.low == *r.high)
        return FromUtf8(ShareText(r.low));
    return FromUtf8(ShareText(r.low) + "–" + ShareText(r.high));
}

} // namespace

AirShareWindow::AirShareWindow(QWidget* parent, InputsSource source, std::string settingsPath)
    : QWidget(parent, Qt::Window), source_(std::move(source)), settingsPath_(std::move(settingsPath))
{
    setObjectName("AirShareWindow");
    setWindowTitle(QStringLiteral("Доля отечественной музыки"));
    setWindowModality(Qt::NonModal);
    // The choice is read before the controls are made, because each control starts from it.
    choice_ = ReadAirShareChoice(IniFile::Load(settingsPath_));

    auto* layout = new QVBoxLayout(this);
    heading_ = new QLabel(this);
    heading_->setObjectName("ShareHeading");
    heading_->setWordWrap(true);
    layout->addWidget(heading_);

    auto* options = new QHBoxLayout;
    options->addWidget(new QLabel(QStringLiteral("Окна суток:"), this));
    windowsEdit_ = new QLineEdit(this);
    windowsEdit_->setObjectName("ShareWindows");
    windowsEdit_->setPlaceholderText(QStringLiteral("07:00-22:00, 15:00-22:00"));
    windowsEdit_->setText(FromUtf8(DayWindowsText(choice_.windows)));
    windowsEdit_->setToolTip(
        QStringLiteral("Окна суток через запятую, ЧЧ:ММ-ЧЧ:ММ. Исполнение относится к окну, "
                       "в котором началось; окно через полночь задается двумя: 22:00-24:00, "
                       "00:00-02:00."));
    options->addWidget(windowsEdit_, 1);
    options->addWidget(new QLabel(QStringLiteral("Доля:"), this));
    basisBox_ = new QComboBox(this);
    basisBox_->setObjectName("ShareBasis");
    basisBox_->addItems({QStringLiteral("по исполнениям"), QStringLiteral("по времени в эфире")});
    // Index 0 is Plays and 1 is Time, the same mapping choiceEdited reads back.
    basisBox_->setCurrentIndex(choice_.by == ShareBasis::Plays ? 0 : 1);
    options->addWidget(basisBox_);
    targetCheck_ = new QCheckBox(QStringLiteral("Цель, %:"), this);
    targetCheck_->setObjectName("ShareTargetOn");
    targetCheck_->setChecked(choice_.targetTenths.has_value());
    options->addWidget(targetCheck_);
    targetBox_ = new QDoubleSpinBox(this);
    targetBox_->setObjectName("ShareTarget");
    targetBox_->setRange(0, 100);
    targetBox_->setDecimals(1);
    targetBox_->setSingleStep(5);
    // 35 % is shown as the starting value when no target is set; it takes effect only once the box
    // is ticked.
    targetBox_->setValue(choice_.targetTenths ? *choice_.targetTenths / 10.0 : 35.0);
    targetBox_->setEnabled(choice_.targetTenths.has_value());
    options->addWidget(targetBox_);
    perBox_ = new QComboBox(this);
    perBox_->setObjectName("SharePer");
    perBox_->addItems(
        {QStringLiteral("за период"), QStringLiteral("за каждый день"), QStringLiteral("в каждом окне")});
    // The item order must follow TargetPer's values, since the index is the enum cast either way.
    perBox_->setCurrentIndex(static_cast<int>(choice_.per));
    perBox_->setEnabled(choice_.targetTenths.has_value());
    options->addWidget(perBox_);
    layout->addLayout(options);

    legend_ = new QLabel(this);
    legend_->setObjectName("ShareLegend");
    legend_->setTextFormat(Qt::RichText);
    // The swatch colours come from the chart view, so the legend matches the bars.
    legend_->setText(Swatch(ShareChartView::domesticColor(), QStringLiteral("отечественные")) +
                     QStringLiteral("&nbsp;&nbsp; ") +
                     Swatch(ShareChartView::undefinedColor(), QStringLiteral("неопределенные")) +
                     QStringLiteral("&nbsp;&nbsp; ") +
                     Swatch(ShareChartView::foreignColor(), QStringLiteral("зарубежные")) +
                     QStringLiteral("&nbsp;&nbsp; <span style=\"color:%1\"><b>- - -</b></span>&nbsp;цель; "
                                    "дни ниже цели отмечены красным")
                         .arg(ShareChartView::targetColor().name()));
    layout->addWidget(legend_);

    chart_ = new ShareChartView(this);
    layout->addWidget(chart_, 3);

    table_ = new QTableWidget(0, 0, this);
    table_->setObjectName("ShareTable");
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(table_, 2);

    auto* bottom = new QHBoxLayout;
    status_ = new QLabel(this);
    status_->setObjectName("ShareStatus");
    status_->setWordWrap(true);
    bottom->addWidget(status_, 1);
    saveButton_ = new QPushButton(QStringLiteral("Сохранить…"), this);
    saveButton_->setObjectName("ShareSave");
    saveButton_->setEnabled(false);
    bottom->addWidget(saveButton_);
    layout->addLayout(bottom);

    // The windows text is parsed only when editing ends, not on every keystroke.
    connect(windowsEdit_, &QLineEdit::editingFinished, this, [this] { windowsEdited(); });
    connect(basisBox_, &QComboBox::currentIndexChanged, this, [this] { choiceEdited(); });
    connect(targetCheck_, &QCheckBox::toggled, this, [this] { choiceEdited(); });
    connect(targetBox_, &QDoubleSpinBox::valueChanged, this, [this] { choiceEdited(); });
    connect(perBox_, &QComboBox::currentIndexChanged, this, [this] { choiceEdited(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
    resize(900, 640);
}

// The cancel flag tells a running count to stop; its outcome is still posted, and the QPointer
// drops it.
AirShareWindow::~AirShareWindow()
{
    // Closing the window moves the focus out of the windows box, which
    // signals the end of an edit while this object is half gone.
    QObject::disconnect(windowsEdit_, nullptr, this, nullptr);
    if (cancel_)
        cancel_->store(true, std::memory_order_relaxed);
}

// The first show counts, unless figures are already held or a count is running.
void AirShareWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!shares_ && !counting_)
        recount();
}

void AirShareWindow::inputsChanged()
{
    // A hidden window does not count on a change.
    if (isVisible())
        recount();
}

void AirShareWindow::recount()
{
    // Stops the count under way; its outcome would be ignored anyway, since the generation moves
    // on.
    if (cancel_)
        cancel_->store(true, std::memory_order_relaxed);
    const std::uint64_t generation = ++generation_;
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    counting_ = true;
    status_->setText(QStringLiteral("Подсчет…"));
    Inputs inputs;
    try {
        // source_ runs on the GUI thread. If it throws, the failure goes straight to done under
        // the new generation, so it is shown.
        inputs = source_();
    } catch (...) {
        auto failed = std::make_shared<Outcome>();
        failed->error = std::current_exception();
        done(generation, failed);
        return;
    }
    // The period text is held back until done accepts this count, so the heading never pairs a new
    // period with old figures.
    pendingPeriodText_ = inputs.periodText;
    // The worker keeps its own copy of the inputs; the outcome comes back
    // through the application object and is dropped when this window is gone.
    std::shared_ptr<std::atomic<bool>> cancel = cancel_;
    QPointer<AirShareWindow> self(this);
    QThreadPool::globalInstance()->start(
        [report = std::move(inputs.report), windows = choice_.windows, cancel, self, generation] {
            auto outcome = std::make_shared<Outcome>();
            try {
                // The task's own copy of the shared_ptr keeps the flag alive while the count reads
                // it through a raw pointer.
                outcome->shares = CountAirShares(report, windows, cancel.get());
            } catch (...) {
                outcome->error = std::current_exception();
            }
            // A queued call on the application object runs the lambda on the GUI thread. It
            // survives this window, and self is null there once the window is destroyed.
            QMetaObject::invokeMethod(
                qApp,
                [self, generation, outcome] {
                    if (self)
                        self->done(generation, outcome);
                },
                Qt::QueuedConnection);
        });
}

void AirShareWindow::done(std::uint64_t generation, std::shared_ptr<Outcome> outcome)
{
    // For example a count of generation 3 that ends after recount has moved to 4 is dropped here,
    // leaving counting_ set for the count of 4.
    if (generation != generation_)
        return; // a newer count is under way
    counting_ = false;
    cancel_.reset();
    if (outcome->error) {
        shares_.reset();
        std::string text;
        try {
            std::rethrow_exception(outcome->error);
        } catch (const Error& e) {
            text = e.russian();
        } catch (const std::exception& e) {
            text = e.what();
        } catch (...) {
            text = "неизвестная ошибка";
        }
        chart_->setDays({}, std::nullopt);
        table_->setRowCount(0);
        saveButton_->setEnabled(false);
        status_->setText(QStringLiteral("Не удалось подсчитать долю: %1").arg(FromUtf8(text)));
        return;
    }
    // No figures and no error: the count gave nothing to show, which the status explains.
    if (!outcome->shares) {
        shares_.reset();
        chart_->setDays({}, std::nullopt);
        table_->setRowCount(0);
        saveButton_->setEnabled(false);
        status_->setText(
            QStringLiteral("Нет данных: не отмечена ни одна категория или не найдена база песен."));
        return;
    }
    shares_ = std::move(outcome->shares);
    periodText_ = pendingPeriodText_;
    showFigures();
}

// A parse error leaves choice_ and the last count untouched and only reports in the status line.
void AirShareWindow::windowsEdited()
{
    std::vector<DayWindow> windows;
    try {
        windows = ParseDayWindows(ToUtf8(windowsEdit_->text()));
    } catch (const Error& e) {
        status_->setText(QStringLiteral("Окна суток не приняты: %1").arg(FromUtf8(e.russian())));
        return;
    }
    // editingFinished also fires when the focus leaves an unchanged box; equal windows neither
    // save nor count.
    if (windows == choice_.windows)
        return;
    choice_.windows = windows;
    saveChoice();
    recount();
}

void AirShareWindow::choiceEdited()
{
    choice_.by = basisBox_->currentIndex() == 1 ? ShareBasis::Time : ShareBasis::Plays;
    targetBox_->setEnabled(targetCheck_->isChecked());
    perBox_->setEnabled(targetCheck_->isChecked());
    if (targetCheck_->isChecked())
        choice_.targetTenths = static_cast<std::int32_t>(targetBox_->value() * 10 + 0.5);
    else
        choice_.targetTenths.reset();
    choice_.per = static_cast<TargetPer>(std::clamp(perBox_->currentIndex(), 0, 2));
    saveChoice();
    // Basis, target and its scope need no new count; the held figures are redrawn.
    if (shares_)
        showFigures();
}

// The file is loaded again and only this choice rewritten, so its other settings are kept. On
// failure the choice still holds in memory.
void AirShareWindow::saveChoice()
{
    try {
        IniFile ini = IniFile::Load(settingsPath_);
        WriteAirShareChoice(ini, choice_);
        ini.save(settingsPath_);
    } catch (const Error& e) {
        status_->setText(QStringLiteral("Настройки не сохранены: %1").arg(FromUtf8(e.russian())));
    }
}

// Requires shares_ to be set.
void AirShareWindow::showFigures()
{
    const AirShares& s = *shares_;
    heading_->setText(QStringLiteral("Доля отечественной музыки за %1 (%2 — %3), %4.")
                          .arg(FromUtf8(periodText_), FromUtf8(DottedDayText(s.period.first)),
                               FromUtf8(DottedDayText(s.period.last)),
                               choice_.by == ShareBasis::Plays ? QStringLiteral("по исполнениям")
                                                               : QStringLiteral("по времени в эфире")));
    chart_->setDays(ChartDaysOf(s, choice_),
                    choice_.target() ? std::optional(choice_.target()->tenths) : std::nullopt);

    // The table: a row per day; the day's plays, its share and range on
    // the chosen basis, then the range in each window.
    QStringList headers{QStringLiteral("Дата"),           QStringLiteral("Отеч."),
                        QStringLiteral("Заруб."),         QStringLiteral("Неопр."),
                        QStringLiteral("Нет в каталоге"), QStringLiteral("Доля, %"),
                        QStringLiteral("Диапазон, %")};
    for (const DayWindow& w : s.windows)
        headers << FromUtf8(DayWindowText(w)) + QStringLiteral(", %");
    table_->setColumnCount(static_cast<int>(headers.size()));
    table_->setHorizontalHeaderLabels(headers);
    table_->setRowCount(static_cast<int>(s.days.size()));
    // Each row's below flag is read from the chart days at the same index as the row.
    const std::vector<ChartDay> days = ChartDaysOf(s, choice_);
    const QColor belowColor(0xff, 0xd8, 0xd8);
    for (int r = 0; r < table_->rowCount(); ++r) {
        const DayShares& d = s.days[static_cast<std::size_t>(r)];
        const ShareRange range = ShareOf(d.all, choice_.by);
        int c = 0;
        table_->setItem(r, c++, new QTableWidgetItem(FromUtf8(DottedDayText(d.day))));
        table_->setItem(r, c++, NumberItem(QString::number(d.all.domesticPlays)));
        table_->setItem(r, c++, NumberItem(QString::number(d.all.foreignPlays)));
        table_->setItem(r, c++, NumberItem(QString::number(d.all.undefinedPlays)));
        table_->setItem(r, c++, NumberItem(QString::number(d.all.unknownPlays)));
        table_->setItem(r, c++, NumberItem(FromUtf8(ShareText(range.share))));
        table_->setItem(r, c++, NumberItem(RangeCell(range)));
        // One cell per window after the fixed columns, matching the headers added per window.
        for (const AirFigures& w : d.windows)
            table_->setItem(r, c++, NumberItem(RangeCell(ShareOf(w, choice_.by))));
        // A day below the target is tinted across every column.
        if (days[static_cast<std::size_t>(r)].below)
            for (int k = 0; k < table_->columnCount(); ++k)
                table_->item(r, k)->setBackground(belowColor);
    }
    table_->resizeColumnsToContents();

    const ShareRange total = ShareOf(s.total, choice_.by);
    QString text = QStringLiteral("За период: доля %1 %, диапазон %2 %; исполнений песен не из каталога: %3.")
                       .arg(FromUtf8(ShareText(total.share)), RangeCell(total))
                       .arg(s.total.unknownPlays);
    if (const std::optional<ShareTarget> t = choice_.target()) {
        JudgedTarget judged{*t, CheckTarget(s, *t)};
        const std::size_t misses = judged.misses().size();
        std::size_t checked = 0;
        // Only judged checks count. With none judged the target cannot be assessed, which differs
        // from being met.
        for (const TargetCheck& c : judged.checks)
            checked += c.judged ? 1 : 0;
        text += QStringLiteral(" Цель %1 %: ").arg(FromUtf8(PercentText(t->tenths)));
        if (checked == 0)
            text += QStringLiteral("оценить не по чему.");
        else if (misses == 0)
            text += QStringLiteral("достигнута.");
        else
            text +=
                QStringLiteral("ниже цели %1 из %2 (по нижней границе диапазона).").arg(misses).arg(checked);
    }
    status_->setText(text);
    saveButton_->setEnabled(true);
}

std::string AirShareWindow::saveTo(const QString& path, bool replace)
{
    // The returned message is shown by the caller; an empty string means the save succeeded.
    if (!shares_)
        return "нет подсчитанных данных";
    // The chart or the table is made in memory and saved as every file the
    // program writes is (support/SafeSave.h): a failed save leaves the old
    // file whole and nothing else behind.
    std::string bytes;
    if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
        // The image is at least 640 × 260. The chart is resized to it for rendering and then given
        // back its own size.
        QImage image(chart_->size().expandedTo(QSize(640, 260)), QImage::Format_RGB32);
        image.fill(Qt::white);
        const QSize old = chart_->size();
        chart_->resize(image.size());
        chart_->render(&image);
        chart_->resize(old);
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
            return ToUtf8(path) + ": не удалось получить изображение графика в формате PNG";
        bytes.assign(png.constData(), static_cast<std::size_t>(png.size()));
    } else {
        std::optional<JudgedTarget> judged;
        if (const std::optional<ShareTarget> t = choice_.target())
            judged = JudgedTarget{*t, CheckTarget(*shares_, *t)};
        // The CSV carries the target's judgement only when a target is set.
        bytes = AirShareCsv(*shares_, judged);
    }
    try {
        // With replace off, an existing file at the name makes the save fail rather than overwrite
        // it.
        SaveFile(PathFromUtf8(ToUtf8(path)), bytes, replace ? Existing::Replace : Existing::Refuse);
    } catch (const SaveError& e) {
        return ToUtf8(path) + ": не удалось записать файл (" + e.russian() + ")";
    }
    return {};
}

void AirShareWindow::save()
{
    QString filter;
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Сохранить"), QStringLiteral("Доля отечественной музыки.csv"),
        QStringLiteral("Таблица CSV (*.csv);;График PNG (*.png)"), &filter);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    QString target = path;
    // The dialog has asked before replacing the name it gave back; a name
    // the suffix made afterwards was never asked about, and is not replaced.
    bool replace = true;
    // The PNG filter was chosen but the name lacks the suffix: ".png" is added, and the new name
    // may not overwrite. A CSV name without its suffix is written as typed.
    const bool png = filter.contains(QStringLiteral("png"));
    if (png && !target.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
        target += QStringLiteral(".png");
        replace = false;
    }
    const std::string error = saveTo(target, replace);
    status_->setText(error.empty() ? QStringLiteral("Сохранено: %1").arg(target)
                                   : QStringLiteral("Не сохранено: %1").arg(FromUtf8(error)));
}

} // namespace velt::gui
