#include "app/gui/SkippedPerformersDialog.h"

#include "app/core/ListCaptions.h"
#include "app/gui/QtControls.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velt::gui {

namespace {

// Item data role holding a performer's Windows-1251 name, for the exact
// compare with the lists.
constexpr int kNameRole = Qt::UserRole + 1;

} // namespace

SkippedPerformersDialog::SkippedPerformersDialog(QWidget* parent, Find find)
    : QDialog(parent), find_(std::move(find))
{
    setObjectName("SkippedPerformers");
    setModal(false);
    setWindowTitle(QStringLiteral("Пропущенные исполнители"));
    auto* layout = new QVBoxLayout(this);
    heading_ = new QLabel(this);
    heading_->setObjectName("SkippedHeading");
    heading_->setWordWrap(true);
    layout->addWidget(heading_);

    table_ = new QTableWidget(0, 2, this);
    table_->setObjectName("SkippedTable");
    table_->setHorizontalHeaderLabels({QStringLiteral("Исполнитель"), QStringLiteral("Исполнений")});
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSortingEnabled(false); // the run's order: most plays first
    layout->addWidget(table_, 1);

    status_ = new QLabel(this);
    status_->setObjectName("SkippedStatus");
    status_->setWordWrap(true);
    layout->addWidget(status_);

    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { findSelected(); });
    resize(420, 360);
}

void SkippedPerformersDialog::setPerformers(const std::string& periodText,
                                            const std::vector<PerformerPlays>& performers)
{
    heading_->setText(QStringLiteral("Исполнения этих исполнителей не вошли в отчет за %1: они не отнесены "
                                     "ни к отечественным, ни к зарубежным. Выберите исполнителя, чтобы найти "
                                     "его в списках, и перетащите его в нужный список.")
                          .arg(FromUtf8(periodText)));
    const QSignalBlocker block(table_);
    table_->clearContents();
    table_->setRowCount(static_cast<int>(performers.size()));
    for (int r = 0; r < table_->rowCount(); ++r) {
        const PerformerPlays& p = performers[static_cast<std::size_t>(r)];
        auto* name =
            new QTableWidgetItem(p.name.empty() ? QString::fromUtf8(kNoNameText) : FromCp1251(p.name));
        if (p.name.empty())
            name->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
        name->setData(kNameRole, QByteArray(p.name.data(), static_cast<qsizetype>(p.name.size())));
        auto* plays = new QTableWidgetItem(FromUtf8(GroupedNumber(p.plays)));
        plays->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(r, 0, name);
        table_->setItem(r, 1, plays);
    }
    status_->setText(QStringLiteral("Всего: %1.")
                         .arg(FromUtf8(GroupedNumber(static_cast<std::int64_t>(performers.size())))));
}

void SkippedPerformersDialog::findSelected()
{
    const QList<QTableWidgetItem*> selected = table_->selectedItems();
    if (selected.isEmpty())
        return;
    const QTableWidgetItem* name = table_->item(selected.front()->row(), 0);
    const QByteArray bytes = name->data(kNameRole).toByteArray();
    const bool found = find_ && find_(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    status_->setText(
        found ? QStringLiteral("%1: выбран в списке исполнителей.").arg(name->text())
              : QStringLiteral("%1: нет в списках исполнителей (выбрана другая папка?).").arg(name->text()));
}

} // namespace velt::gui
