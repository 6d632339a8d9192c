#include "app/gui/QtControls.h"

#include "app/core/ListCaptions.h"
#include "support/Text.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <limits>

namespace velt::gui {

namespace {

// Item data role holding an item's Windows-1251 text.
constexpr int kBytesRole = Qt::UserRole + 1;

QListWidgetItem* MakeItem(std::string_view cp1251)
{
    auto* item = new QListWidgetItem(FromCp1251(cp1251));
    item->setData(kBytesRole, QByteArray(cp1251.data(), static_cast<qsizetype>(cp1251.size())));
    return item;
}

// A performer list's item: its name's bytes and its detail are kept beside
// the text it shows, which is made of them when asked for. Changing them
// tells the list nothing by itself: the list tells its view once for all
// the items a refresh changed, instead of once per item.
class PerformerItem final : public QListWidgetItem {
  public:
    static constexpr int kType = QListWidgetItem::UserType + 1;
    explicit PerformerItem(std::string_view cp1251) : QListWidgetItem(nullptr, kType) { setName(cp1251); }
    QVariant data(int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            const QString shown = bytes.empty() ? QString::fromUtf8(kNoNameText) : name;
            return detail.isEmpty() ? shown : shown + detail;
        }
        if (role == Qt::ForegroundRole && bytes.empty())
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        if (role == kBytesRole)
            return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
        return QListWidgetItem::data(role);
    }
    void setName(std::string_view cp1251)
    {
        bytes = std::string(cp1251);
        name = FromCp1251(cp1251);
        detail.clear();
    }

    std::string bytes; // the name as the lists compare it
    QString name;      // the same, shown
    QString detail;    // shown after the name
};

PerformerItem* Performer(QListWidgetItem* item)
{
    return item && item->type() == PerformerItem::kType ? static_cast<PerformerItem*>(item) : nullptr;
}

} // namespace

QString FromCp1251(std::string_view cp1251)
{
    return QString::fromStdString(Cp1251ToUtf8(cp1251));
}
QString FromUtf8(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}
std::string ToUtf8(const QString& s)
{
    return s.toStdString();
}

QStringList MonthNames()
{
    // The window speaks Russian whatever the system's language (an English
    // Windows included), and so do its months.
    return {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
            "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
}

// --- Text box -----------------------------------------------------------------

std::string LineEditBox::text() const
{
    return ToUtf8(edit_->text());
}

void LineEditBox::setText(const std::string& utf8)
{
    const QSignalBlocker block(edit_);
    edit_->setText(FromUtf8(utf8));
}

void TextLine::setText(const std::string& utf8)
{
    // Cut with "…" where the line has no room; whole in the tool tip.
    const QString text = FromUtf8(utf8);
    label_->setText(label_->fontMetrics().elidedText(text, Qt::ElideRight, label_->width()));
    label_->setToolTip(text);
    label_->setVisible(!text.isEmpty());
}

// --- Month box ----------------------------------------------------------------

void ComboBox::clear()
{
    const QSignalBlocker block(box_);
    box_->clear();
}

void ComboBox::add(const std::string& utf8)
{
    const QSignalBlocker block(box_);
    box_->addItem(FromUtf8(utf8));
}

int ComboBox::count() const
{
    return box_->count();
}
std::string ComboBox::itemText(int i) const
{
    return ToUtf8(box_->itemText(i));
}

int ComboBox::selectedIndex() const
{
    // A typed text that names no month selects nothing.
    const int i = box_->currentIndex();
    if (i >= 0 && box_->itemText(i) == box_->currentText())
        return i;
    return box_->findText(box_->currentText(), Qt::MatchExactly);
}

void ComboBox::setSelectedIndex(int i)
{
    const QSignalBlocker block(box_);
    box_->setCurrentIndex(i);
}

// --- Year box -----------------------------------------------------------------

double SpinBox::value() const
{
    // What the box shows, even while it is out of the box's range (the box
    // keeps its last good value meanwhile): the report button follows it.
    bool ok = false;
    const int typed = box_->cleanText().toInt(&ok);
    return ok ? typed : 0;
}

void SpinBox::setValue(double v)
{
    const QSignalBlocker block(box_);
    const double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    box_->setValue(static_cast<int>(std::isnan(v) ? 0 : (v < lo ? lo : (v > hi ? hi : v))));
}

// --- Report button ------------------------------------------------------------

void ToolButton::setEnabled(bool enabled)
{
    enabled_ = enabled;
    apply();
}

void ToolButton::setRunning(bool running)
{
    running_ = running;
    apply();
}

void ToolButton::apply()
{
    button_->setEnabled(enabled_ && !running_);
}

// --- Performer list -----------------------------------------------------------

int ListBox::count() const
{
    return list_->count();
}

std::string ListBox::text(int i) const
{
    QListWidgetItem* item = list_->item(i);
    if (const PerformerItem* p = Performer(item))
        return p->bytes;
    const QByteArray b = item->data(kBytesRole).toByteArray();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

void ListBox::setText(int i, std::string_view cp1251)
{
    QListWidgetItem* item = list_->item(i);
    if (PerformerItem* p = Performer(item)) {
        p->setName(cp1251);
        changed(i);
    } else {
        item->setText(FromCp1251(cp1251));
        item->setData(kBytesRole, QByteArray(cp1251.data(), static_cast<qsizetype>(cp1251.size())));
    }
    if (!item->isSelected())
        return;
    if (refreshing_)
        unselect_.push_back(i);
    else
        item->setSelected(false);
}

void ListBox::append(std::string_view cp1251)
{
    list_->addItem(new PerformerItem(cp1251));
}

void ListBox::remove(int i)
{
    delete list_->takeItem(i);
}

bool ListBox::isSelected(int i) const
{
    return list_->item(i)->isSelected();
}

void ListBox::setDetail(int i, std::string_view utf8)
{
    PerformerItem* p = Performer(list_->item(i));
    if (!p)
        return;
    const QString detail = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    if (detail == p->detail)
        return;
    p->detail = detail;
    changed(i);
}

void ListBox::changed(int row)
{
    if (!refreshing_) {
        QAbstractItemModel* model = list_->model();
        const QModelIndex index = model->index(row, 0);
        emit model->dataChanged(index, index, {Qt::DisplayRole});
        return;
    }
    changedFirst_ = changedFirst_ < 0 ? row : std::min(changedFirst_, row);
    changedLast_ = std::max(changedLast_, row);
}

void ListBox::removeFrom(int position)
{
    const int n = list_->count();
    if (position < n)
        list_->model()->removeRows(position, n - position);
    // Rows waiting to be unselected or shown again that are gone now.
    while (!unselect_.empty() && unselect_.back() >= position)
        unselect_.pop_back();
    changedLast_ = std::min(changedLast_, position - 1);
    if (changedLast_ < changedFirst_)
        changedFirst_ = changedLast_ = -1;
}

void ListBox::beginRefresh()
{
    refreshing_ = true;
    unselect_.clear();
    changedFirst_ = changedLast_ = -1;
}

void ListBox::endRefresh()
{
    refreshing_ = false;
    QAbstractItemModel* model = list_->model();
    if (changedFirst_ >= 0)
        emit model->dataChanged(model->index(changedFirst_, 0), model->index(changedLast_, 0),
                                {Qt::DisplayRole});
    changedFirst_ = changedLast_ = -1;
    if (unselect_.empty())
        return;
    // Neighbouring rows as one range: the selection model keeps ranges, and
    // thousands of one-row ranges would slow every later change.
    QItemSelection selection;
    for (std::size_t i = 0; i < unselect_.size();) {
        std::size_t j = i;
        while (j + 1 < unselect_.size() && unselect_[j + 1] == unselect_[j] + 1)
            ++j;
        selection.select(model->index(unselect_[i], 0), model->index(unselect_[j], 0));
        i = j + 1;
    }
    unselect_.clear();
    list_->selectionModel()->select(selection, QItemSelectionModel::Deselect);
}

// --- Performer list caption -----------------------------------------------------

void ListCaption::setCaption(const std::string& wordsUtf8, const std::string& countUtf8)
{
    if (set_ && wordsUtf8 == words_ && countUtf8 == count_)
        return;
    words_ = wordsUtf8;
    count_ = countUtf8;
    set_ = true;
    fit();
}

void ListCaption::setToolTip(const std::string& utf8)
{
    if (utf8 == toolTip_)
        return;
    toolTip_ = utf8;
    fit();
}

void ListCaption::fit()
{
    if (!set_)
        return;
    // The caption starts where the style puts it; at its right end a gap
    // keeps it apart from the next box's caption.
    QStyleOptionGroupBox option;
    option.initFrom(box_);
    option.text = box_->title();
    option.lineWidth = 1;
    option.textAlignment = box_->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect label =
        box_->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box_);
    const QFontMetrics metrics(box_->font());
    const int indent = std::max(label.left(), 0);
    const int gap = std::max(indent, metrics.averageCharWidth()); // before the next box's caption
    const int width = std::max(box_->width() - indent - gap, 0);
    const std::string fitted = FitListCaption(words_, count_, width, [&metrics](std::string_view t) {
        return metrics.horizontalAdvance(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
    });
    const std::string whole = ListCaptionText(words_, count_);
    // The group box's caption takes "&" as a mnemonic mark.
    box_->setTitle(FromUtf8(fitted).replace(QLatin1Char('&'), QLatin1String("&&")));
    QString tip = fitted == whole ? QString() : FromUtf8(whole);
    if (!toolTip_.empty())
        tip += (tip.isEmpty() ? QString() : QStringLiteral("\n\n")) + FromUtf8(toolTip_);
    box_->setToolTip(tip);
    list_->setToolTip(FromUtf8(toolTip_));
}

// --- Category list ------------------------------------------------------------

void CheckList::clear()
{
    const QSignalBlocker block(list_);
    list_->clear();
}

void CheckList::add(std::string_view cp1251)
{
    const QSignalBlocker block(list_);
    QListWidgetItem* item = MakeItem(cp1251);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    list_->addItem(item);
}

void CheckList::setChecked(int i, bool checked)
{
    const QSignalBlocker block(list_);
    list_->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool CheckList::isChecked(int i) const
{
    return list_->item(i)->checkState() == Qt::Checked;
}

int CheckList::count() const
{
    return list_->count();
}

// --- Message boxes ------------------------------------------------------------

void MessageBoxes::warning(const std::string& utf8)
{
    show(Kind::Warning, utf8);
}
void MessageBoxes::error(const std::string& utf8)
{
    show(Kind::Error, utf8);
}
void MessageBoxes::information(const std::string& utf8)
{
    show(Kind::Information, utf8);
}

void MessageBoxes::show(Kind kind, const std::string& utf8)
{
    const QString text = FromUtf8(utf8);
    auto present = [kind, text](QWidget* parent) {
        switch (kind) {
        case Kind::Warning:
            QMessageBox::warning(parent, QObject::tr("Предупреждение"), text);
            break;
        case Kind::Error:
            QMessageBox::critical(parent, QObject::tr("Ошибка"), text);
            break;
        case Kind::Information:
            QMessageBox::information(parent, QObject::tr("Информация"), text);
            break;
        }
    };
    if (deferred_) {
        QPointer<QWidget> parent(parent_);
        QTimer::singleShot(0, parent_, [parent, present] { present(parent); });
        return;
    }
    present(parent_);
}

} // namespace velt::gui
