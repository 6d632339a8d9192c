#include "app/gui/QtControls.h"

#include "support/Text.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QSpinBox>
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
    const QLocale locale = QLocale::system();
    QStringList names;
    if (locale.language() == QLocale::C) {
        names = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                 "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
        return names;
    }
    for (int m = 1; m <= 12; ++m) {
        QString n = locale.standaloneMonthName(m, QLocale::LongFormat);
        if (!n.isEmpty())
            n[0] = n[0].toUpper();
        names << n;
    }
    return names;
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
    return box_->value();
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
    const QByteArray b = list_->item(i)->data(kBytesRole).toByteArray();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

void ListBox::setText(int i, std::string_view cp1251)
{
    QListWidgetItem* item = list_->item(i);
    item->setText(FromCp1251(cp1251));
    item->setData(kBytesRole, QByteArray(cp1251.data(), static_cast<qsizetype>(cp1251.size())));
    item->setSelected(false);
}

void ListBox::append(std::string_view cp1251)
{
    list_->addItem(MakeItem(cp1251));
}

void ListBox::remove(int i)
{
    delete list_->takeItem(i);
}

bool ListBox::isSelected(int i) const
{
    return list_->item(i)->isSelected();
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
