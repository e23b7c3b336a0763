#include "ui/frmModSelect.h"

#include "core/ErrorReport.h"
#include "core/Twips.h"
#include "data/AppContext.h"
#include "data/modConn.h"
#include "data/modDB.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

// Rows compare their cells as text; rows with equal text keep their query order, so a sort and its
// reverse are repeatable.
class PickerItem : public QTreeWidgetItem
{
public:
    PickerItem(int position, const QStringList& cells) : QTreeWidgetItem(cells), mPosition(position)
    {
        setData(0, Qt::UserRole, QStringLiteral("K%1").arg(position));
    }

    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        const int order = text(column).compare(other.text(column), Qt::CaseInsensitive);
        if (order != 0) {
            return order < 0;
        }
        const int exact = text(column).compare(other.text(column), Qt::CaseSensitive);
        if (exact != 0) {
            return exact < 0;
        }
        return mPosition < static_cast<const PickerItem&>(other).mPosition;
    }

private:
    int mPosition = 0;
};

} // namespace

frmModSelect::frmModSelect(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      mCtx(ctx)
{
    setObjectName(QStringLiteral("frmModSelect"));
    setWindowTitle(QStringLiteral("選擇"));
    setFixedSize(twips(5724), twips(4092));

    mList = new QTreeWidget(this);
    mList->setObjectName(QStringLiteral("lstvMain"));
    mList->setToolTip(QStringLiteral("滑鼠點選標題列可以該欄資料進行排序"));
    mList->setRootIsDecorated(false);
    mList->setUniformRowHeights(true);
    mList->setAllColumnsShowFocus(true);
    mList->setSortingEnabled(false);
    mList->setSelectionBehavior(QAbstractItemView::SelectRows);
    mList->setSelectionMode(QAbstractItemView::SingleSelection);
    mList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mList->header()->setSectionsClickable(true);
    mList->header()->setStretchLastSection(false);
    mList->setColumnCount(0);

    mOK = new QPushButton(QStringLiteral("確定"), this);
    mOK->setObjectName(QStringLiteral("cmdOK"));
    mOK->setDefault(true);
    mCancel = new QPushButton(QStringLiteral("取消"), this);
    mCancel->setObjectName(QStringLiteral("cmdCancel"));
    mCancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(mOK);
    buttons->addWidget(mCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mList, 1);
    layout->addLayout(buttons);

    connect(mOK, &QPushButton::clicked, this, &frmModSelect::accept);
    connect(mCancel, &QPushButton::clicked, this, &frmModSelect::reject);
    connect(mList->header(), &QHeaderView::sectionClicked, this, &frmModSelect::lstvMainColumnClick);
    connect(mList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item) {
            accept();
        }
    });
}

void frmModSelect::setSelectCommandText(const QString& selectCommandText, const QVariantList& params)
{
    mSelectCommandText = selectCommandText;
    mSelectParameters = params;
}

bool frmModSelect::MultiSelect() const
{
    return mList->selectionMode() == QAbstractItemView::ExtendedSelection;
}

void frmModSelect::setMultiSelect(bool multiSelect)
{
    mList->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void frmModSelect::clearSelection()
{
    mSelectedValue.clear();
    mSelectedName.clear();
}

void frmModSelect::subSetColumns(const QStringList& names)
{
    mList->clear();
    mList->setColumnCount(int(names.size()));
    mList->setHeaderLabels(names);
    mList->header()->setSortIndicatorShown(false);
    mSortColumn = -1;
    if (names.isEmpty()) {
        return;
    }
    if (layout()) {
        layout()->activate();
    }
    const int width = std::max(0, (mList->width() - twips(300)) / int(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        mList->setColumnWidth(i, width);
    }
}

void frmModSelect::addRow(const QStringList& values)
{
    if (values.isEmpty()) {
        return;
    }
    QStringList cells = values;
    // Only the first column, the value handed back, loses its surrounding spaces.
    cells[0] = cells[0].trimmed();
    auto* item = new PickerItem(mList->topLevelItemCount() + 1, cells);
    for (int i = 1; i < cells.size(); ++i) {
        item->setData(i, Qt::UserRole, QStringLiteral("M%1_%2").arg(mList->topLevelItemCount() + 1).arg(i + 1));
    }
    mList->addTopLevelItem(item);
}

void frmModSelect::subRefresh()
{
    ErrorTrap trap(mCtx.ui(), [] { return QStringLiteral("例外程序：\tfrmModSelect.subRefresh\r\n"); });
    bool opened = false;
    if (!trap.run([&] { opened = modConn::OpenConnection(mCtx); }) || !opened) {
        return;
    }
    QStringList columns;
    std::vector<QStringList> rows;
    bool haveColumns = false;
    // The read runs as one step: a retry reads the result again from its start, while ignore and
    // leave keep the rows read before the failure.
    const bool goOn = trap.run([&] {
        rows.clear();
        Query q(*mCtx.shared.cnnMain, mSelectCommandText, mSelectParameters);
        columns = q.columnNames();
        haveColumns = true;
        while (q.next()) {
            QStringList row;
            row.reserve(q.columnCount());
            for (int i = 0; i < q.columnCount(); ++i) {
                row << modDB::FieldToString(q.value(i));
            }
            rows.push_back(row);
        }
    });
    clearSelection();
    subSetColumns(haveColumns ? columns : QStringList());
    for (const QStringList& row : rows) {
        addRow(row);
    }
    if (QTreeWidgetItem* first = mList->topLevelItem(0)) {
        mList->setCurrentItem(first);
    }
    if (!goOn) {
        // Leaving ends the fill, but the shared connection is not left open behind it.
        trap.run([&] { modConn::CloseConnection(mCtx); });
        return;
    }
    trap.run([&] { modConn::CloseConnection(mCtx); });
}

void frmModSelect::lstvMainColumnClick(int column)
{
    ErrorTrap trap(mCtx.ui(), [] { return QStringLiteral("例外程序：\tlstvMain_ColumnClick\r\n"); });
    trap.run([&] {
        if (column == mSortColumn) {
            mSortOrder = mSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        } else {
            mSortColumn = column;
        }
        mList->sortItems(mSortColumn, mSortOrder);
        mList->header()->setSortIndicatorShown(true);
        mList->header()->setSortIndicator(mSortColumn, mSortOrder);
        if (QTreeWidgetItem* current = mList->currentItem()) {
            mList->scrollToItem(current);
        }
    });
}

int frmModSelect::showModal()
{
    if (!mSelectCommandText.isEmpty()) {
        subRefresh();
    } else {
        clearSelection();
    }
    mCtx.ui().execDialog(*this, QStringLiteral("frmModSelect"));
    return SelectedCount();
}

std::optional<frmModSelect::Choice> frmModSelect::choose(AppContext& ctx, QWidget* parent, const QString& caption,
                                                         const QString& selectCommandText, const QVariantList& params)
{
    frmModSelect dlg(ctx, parent);
    if (!caption.isEmpty()) {
        dlg.setWindowTitle(caption);
    }
    dlg.setSelectCommandText(selectCommandText, params);
    if (dlg.showModal() <= 0) {
        return std::nullopt;
    }
    return Choice{dlg.SelectedValue().value(0), dlg.SelectedName().value(0)};
}

void frmModSelect::accept()
{
    clearSelection();
    for (int i = 0; i < mList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = mList->topLevelItem(i);
        if (item->isSelected()) {
            mSelectedValue << item->text(0);
            mSelectedName << (mList->columnCount() > 1 ? item->text(1) : QString());
        }
    }
    QDialog::accept();
}

void frmModSelect::reject()
{
    clearSelection();
    QDialog::reject();
}

void frmModSelect::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    mList->setFocus(Qt::OtherFocusReason);
    if (QTreeWidgetItem* current = mList->currentItem()) {
        current->setSelected(true);
        mList->scrollToItem(current);
    }
}
