/*
 * Runs a modal list picker over one replaceable page source, which is either a database query or
 * the rows a caller adds. A fill builds a source, gives the model a plain pointer to it and keeps
 * the ownership in mSource, so the source has to live as long as the model reads from it. Heading
 * clicks and typed letters go to that same source, for sorting and for lookup. Accepting copies
 * the chosen rows into two parallel lists and rejecting empties them, so the count showModal
 * returns tells a choice from a cancel. Fills, sorts and lookups run inside an ErrorTrap, while a
 * failed page read is reported by signal.
 */
#include "ui/frmModSelect.h"

#include "core/ErrorReport.h"
#include "core/Twips.h"
#include "data/AppContext.h"
#include "data/modConn.h"
#include "data/modDB.h"

#include "data/PagedModel.h"
#include "data/PagedQuery.h"
#include "ui/PagedView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The list: typing looks the beginning up in the whole list (Home and End go to the whole list's ends
// through its PagedView).
class PickerList : public QTreeView
{
  public:
    PickerList(frmModSelect* picker, QWidget* parent) : QTreeView(parent), mPicker(picker) {}

    // Replaces the view's own search, which could look only through the rows the model holds now.
    // With "1" and then "0" typed quickly the second lookup is for "10"; after a longer pause it
    // is for "0" alone. A lookup that finds nothing still keeps its text for the next key.
    void keyboardSearch(const QString& search) override
    {
        if (search.isEmpty()) {
            return;
        }
        // Keys typed in quick succession extend the text looked up.
        if (!mTyped.isValid() || mTyped.elapsed() > QApplication::keyboardInputInterval()) {
            mText.clear();
        }
        // Restarted on every key, so the pause is measured from the latest key and not from the
        // first.
        mTyped.start();
        mText += search;
        mPicker->findPrefix(mText);
    }

  private:
    // Not owned: the picker is also the parent of this list, so it is there whenever a key
    // arrives.
    frmModSelect* mPicker = nullptr;
    QElapsedTimer mTyped;
    QString mText;
};

} // namespace

frmModSelect::frmModSelect(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      mCtx(ctx)
{
    setObjectName(QStringLiteral("frmModSelect"));
    setWindowTitle(QStringLiteral("選擇"));
    setFixedSize(twips(5724), twips(4092));

    mModel = new PagedModel(this);
    mList = new PickerList(this, this);
    mList->setObjectName(QStringLiteral("lstvMain"));
    mList->setModel(mModel);
    mList->setToolTip(QStringLiteral("滑鼠點選標題列可以該欄資料進行排序"));
    mList->setRootIsDecorated(false);
    mList->setItemsExpandable(false);
    mList->setUniformRowHeights(true);
    mList->setAllColumnsShowFocus(true);
    // The view must not sort by itself, since it holds only some of the rows; a heading click goes
    // to lstvMainColumnClick, which has the source do it.
    mList->setSortingEnabled(false);
    mView = new PagedView(mList, mModel);
    mList->setSelectionBehavior(QAbstractItemView::SelectRows);
    mList->setSelectionMode(QAbstractItemView::SingleSelection);
    mList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Turning sorting off above also makes the headings unclickable, so this has to come after it,
    // or sectionClicked would never be emitted.
    mList->header()->setSectionsClickable(true);
    // Without this the last column would be stretched past the equal width applyColumns gives it.
    mList->header()->setStretchLastSection(false);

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
    connect(mList, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) {
            accept();
        }
    });
    // Reported once the view has finished the layout or paint that asked for the rows.
    connect(mModel, &PagedModel::fetchFailed, this, &frmModSelect::reportFetchFailure, Qt::QueuedConnection);
}

// Defined here because the header only declares the page source, and the unique_ptr needs the
// complete type to destroy it.
frmModSelect::~frmModSelect() = default;

// Only stores the query and its values; nothing is read until subRefresh runs, directly or through
// showModal. An empty query text makes showModal keep the rows the caller added.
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
    mList->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                        : QAbstractItemView::SingleSelection);
}

void frmModSelect::clearSelection()
{
    mSelectedValue.clear();
    mSelectedName.clear();
}

// Brings the headings in line with a newly filled list: no sort column, ascending order, no
// indicator, and the width shared out equally. The sort state is reset even when there are no
// names, as no earlier sort applies to the new source.
void frmModSelect::applyColumns(const QStringList& names)
{
    mList->header()->setSortIndicatorShown(false);
    mSortColumn = -1;
    mSortOrder = Qt::AscendingOrder;
    if (names.isEmpty()) {
        return;
    }
    // Before the dialog is first shown the list has no laid-out size yet, so the layout is run now
    // to make its width usable below.
    if (layout()) {
        layout()->activate();
    }
    // With a list 300 wide and an allowance of 20, two columns get 140 each. The lower bound of 0
    // covers a list narrower than the allowance.
    const int width = std::max(0, (mList->width() - twips(300)) / int(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        mList->setColumnWidth(i, width);
    }
}

// Starts a list filled by the caller: rows added earlier are dropped and only the headings remain.
// It has to come before addRow, which builds its source from the columns stored here.
void frmModSelect::subSetColumns(const QStringList& names)
{
    mOwnColumns = names;
    mOwnRows.clear();
    mSource = std::make_unique<paged::ListPageSource>(mOwnColumns, mOwnRows);
    mModel->setSource(mSource.get());
    mModel->reload();
    applyColumns(names);
}

// Keeps the row in mOwnRows and rebuilds the source from all rows so far, then reloads. A row
// without values is ignored, which also makes the access to the first cell below valid.
void frmModSelect::addRow(const QStringList& values)
{
    if (values.isEmpty()) {
        return;
    }
    QStringList cells = values;
    // Only the first column, the value handed back, loses its surrounding spaces.
    cells[0] = cells[0].trimmed();
    mOwnRows << cells;
    mSource = std::make_unique<paged::ListPageSource>(mOwnColumns, mOwnRows);
    mModel->setSource(mSource.get());
    mModel->reload();
}

// Fills the list from the stored query. When the connection cannot be opened it returns before
// touching the list or the earlier choice. Otherwise the model always ends up on a source owned by
// mSource, either the query or an empty list, and the sort state starts afresh.
void frmModSelect::subRefresh()
{
    ErrorTrap trap(mCtx.ui(), [] { return QStringLiteral("例外程序：\tfrmModSelect.subRefresh\r\n"); });
    bool opened = false;
    if (!trap.run([&] { opened = modConn::OpenConnection(mCtx); }) || !opened) {
        return;
    }
    clearSelection();
    auto source =
        std::make_unique<paged::QueryPageSource>(*mCtx.shared.cnnMain, mSelectCommandText, mSelectParameters);
    QStringList columns;
    bool loaded = false;
    // Naming the columns and reading the first page run as one step: a retry starts the list again,
    // while ignore and leave show an empty list (with its headings, when they could be read).
    const bool goOn = trap.run([&] {
        columns = source->columns();
        mModel->setSource(source.get());
        mModel->reload();
        loaded = true;
    });
    if (loaded) {
        // The model was given the new source inside the step above, so the old one is no longer
        // read when this assignment destroys it.
        mSource = std::move(source);
    } else {
        mSource = std::make_unique<paged::ListPageSource>(columns, QList<QStringList>());
        mModel->setSource(mSource.get());
        mModel->reload();
    }
    applyColumns(columns);
    setCurrentRow(0);
    if (!goOn) {
        // Leaving ends the fill, but the shared connection is not left open behind it.
        trap.run([&] { modConn::CloseConnection(mCtx); });
        return;
    }
    // The connection stays open for the pages read as the list scrolls, as it does for every grid.
    trap.run([&] { modConn::CloseConnection(mCtx); });
}

// A click on the sorted heading turns the direction round; a click on another heading moves the
// sort there and keeps the direction. From a fresh list, clicking column 0 twice gives ascending
// and then descending, and a click on column 1 then sorts that one descending.
void frmModSelect::lstvMainColumnClick(int column)
{
    ErrorTrap trap(mCtx.ui(), [] { return QStringLiteral("例外程序：\tlstvMain_ColumnClick\r\n"); });
    trap.run([&] {
        if (!mSource) {
            return;
        }
        int sortColumn = mSortColumn;
        Qt::SortOrder sortOrder = mSortOrder;
        if (column == sortColumn) {
            sortOrder = sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        } else {
            sortColumn = column;
        }
        // The database sorts the whole list; the window then starts at its first row.
        mSource->setOrder(sortColumn, sortOrder == Qt::DescendingOrder);
        mModel->reload();
        // The members change only after the reload has succeeded. A retry therefore works out the
        // same direction again instead of turning it round twice, and after an error the indicator
        // stays on the earlier column.
        mSortColumn = sortColumn;
        mSortOrder = sortOrder;
        mList->header()->setSortIndicatorShown(true);
        mList->header()->setSortIndicator(mSortColumn, mSortOrder);
        setCurrentRow(0);
    });
}

int frmModSelect::rowCount() const
{
    return mModel->rowCount();
}

QString frmModSelect::text(int row, int column) const
{
    return mModel->cell(row, column);
}

QStringList frmModSelect::headings() const
{
    return mModel->columns();
}

void frmModSelect::setCurrentRow(int row)
{
    const QModelIndex index = mModel->index(row, 0);
    if (index.isValid()) {
        mList->setCurrentIndex(index);
        mList->scrollTo(index, QAbstractItemView::PositionAtCenter);
    }
}

// Compares the whole first column exactly and takes the first match. Rows from addRow have that
// column trimmed, so a value with surrounding spaces finds none of them.
bool frmModSelect::selectValue(const QString& value)
{
    for (int row = 0; row < mModel->rowCount(); ++row) {
        if (mModel->cell(row, 0) == value) {
            setCurrentRow(row);
            return true;
        }
    }
    return false;
}

bool frmModSelect::findPrefix(const QString& prefix)
{
    if (!mSource || prefix.isEmpty()) {
        return false;
    }
    ErrorTrap trap(mCtx.ui(), [] { return QStringLiteral("例外程序：\tlstvMain_KeyPress\r\n"); });
    bool found = false;
    trap.run([&] {
        QVariantList key = mSource->findPrefix(prefix);
        // The text as typed is tried first, so lower-case data can be found; the second query is
        // spared when capitals would change nothing.
        if (key.isEmpty() && prefix.toUpper() != prefix) {
            key = mSource->findPrefix(prefix.toUpper());
        }
        if (key.isEmpty()) {
            return;
        }
        // The source answers with a key and not a row number; the model turns it into a row of its
        // own, and a negative row counts as not found.
        const int row = mModel->anchorAt(key);
        if (row >= 0) {
            setCurrentRow(row);
            found = true;
        }
    });
    return found;
}

void frmModSelect::goToEnd()
{
    mView->goToEnd();
}

void frmModSelect::goToStart()
{
    mView->goToStart();
}

void frmModSelect::reportFetchFailure()
{
    // This runs later than the signal, so the error may be gone by now. The local copy keeps the
    // reported error in place while the message box is open.
    const std::optional<QrlError> error = mModel->fetchError();
    if (!error) {
        return;
    }
    if (modMain::ShowErrorReport(mCtx.ui(), &*error,
                                 QStringLiteral("例外程序：\tfrmModSelect.subRefresh\r\n")) ==
        modMain::ErrRetry) {
        mModel->retryFetch();
    }
}

// The dialog's own result code is not used: accept and reject have already set the chosen lists
// when execDialog returns, so their size is the answer.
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

std::optional<frmModSelect::Choice> frmModSelect::choose(AppContext& ctx, QWidget* parent,
                                                         const QString& caption,
                                                         const QString& selectCommandText,
                                                         const QVariantList& params)
{
    frmModSelect dlg(ctx, parent);
    if (!caption.isEmpty()) {
        dlg.setWindowTitle(caption);
    }
    dlg.setSelectCommandText(selectCommandText, params);
    // Accepting an empty list also ends here with a count of 0, so the caller cannot tell it from
    // a cancel.
    if (dlg.showModal() <= 0) {
        return std::nullopt;
    }
    return Choice{dlg.SelectedValue().value(0), dlg.SelectedName().value(0)};
}

// The choice is copied out before the dialog closes, so the caller reads plain strings that no
// longer depend on the model. Starting from empty lists keeps an earlier choice from being added
// to.
void frmModSelect::accept()
{
    clearSelection();
    QModelIndexList chosen =
        mList->selectionModel() ? mList->selectionModel()->selectedRows() : QModelIndexList();
    // The selection model gives rows in the order they were selected; sorting returns them in list
    // order.
    std::sort(chosen.begin(), chosen.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : chosen) {
        mSelectedValue << mModel->cell(index.row(), 0);
        // A list with one column adds an empty name, so that the value and the name of a choice
        // keep the same position in both lists.
        mSelectedName << (mModel->columnCount() > 1 ? mModel->cell(index.row(), 1) : QString());
    }
    // The chosen row scrolled so far away that the list let it go: it is still the one chosen.
    if (chosen.isEmpty() && mView->keptRow() && mView->keptSelected()) {
        mSelectedValue << mView->keptRow()->value(0);
        mSelectedName << mView->keptRow()->value(1);
    }
    QDialog::accept();
}

// Esc and the close box arrive here as well as the cancel button, so each of them gives a count of
// 0.
void frmModSelect::reject()
{
    clearSelection();
    QDialog::reject();
}

void frmModSelect::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    mList->setFocus(Qt::OtherFocusReason);
    const QModelIndex current = mList->currentIndex();
    if (current.isValid()) {
        // Selecting the current row in full makes OK or Enter take it at once, because accept
        // counts only rows that are selected across all columns.
        mList->selectionModel()->select(current, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        mList->scrollTo(current);
    }
}
