/*
 * Builds and fills read-only table windows and keeps the first column in sight while the others
 * scroll sideways. FillGrid replaces the cells, after which SetFixedFirstColumn colours the first
 * column and lays a second view over it. That order matters, since refilling discards the coloured
 * items and may change the widths and heights the overlay copies. The overlay shares the grid's
 * model and selection, and its keeper object is found again by name on later calls.
 */
#include "reference/GridFill.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace reference {

void BuildGridWindow(QWidget* window, QTableWidget*& flxMain, QPushButton*& sscExit)
{
    flxMain = new QTableWidget(window);
    flxMain->setObjectName(QStringLiteral("flxMain"));
    flxMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flxMain->verticalHeader()->hide();
    sscExit = new QPushButton(QStringLiteral("離開(&X)"), window);
    sscExit->setObjectName(QStringLiteral("sscExit"));
    QObject::connect(sscExit, &QPushButton::clicked, window, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sscExit);
    // Focus given to the window goes on to the grid, so the arrow keys work there at once.
    window->setFocusProxy(flxMain);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(flxMain);
    layout->addLayout(buttons);
}


namespace {

const QString kFixedViewName = QStringLiteral("fixedColumn");
const QString kKeeperName = QStringLiteral("fixedColumnKeeper");

// A second view over the grid's own model that shows only the first column, laid over the grid's
// left edge; it follows the grid's rows, heights and vertical scrolling.
class FixedColumn : public QObject
{
  public:
    // Parented to the grid, so the keeper and its view are destroyed with it and need no other
    // owner.
    explicit FixedColumn(QTableWidget* grid) : QObject(grid), mGrid(grid)
    {
        setObjectName(kKeeperName);
        mView = new QTableView(grid);
        mView->setObjectName(kFixedViewName);
        mView->setModel(grid->model());
        mView->setSelectionModel(grid->selectionModel());
        mView->setFocusPolicy(Qt::NoFocus);
        mView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        mView->verticalHeader()->hide();
        mView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        mView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        mView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Both views must scroll in the same unit, rows or pixels, since their scroll bars
        // exchange raw values.
        mView->setVerticalScrollMode(grid->verticalScrollMode());
        mView->setFrameShape(QFrame::NoFrame);
        mView->setStyleSheet(QStringLiteral("QTableView { border-right: 1px solid palette(mid); }"));
        grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        // The two are siblings inside the grid; the viewport must lie below, or it would cover the
        // fixed column.
        grid->viewport()->stackUnder(mView);

        connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this,
                [this](int section, int, int size) {
                    if (section == 0) {
                        mView->setColumnWidth(0, size);
                        place();
                    }
                });
        connect(grid->verticalHeader(), &QHeaderView::sectionResized, this,
                [this](int section, int, int size) { mView->setRowHeight(section, size); });
        // The two scroll bars drive each other without looping, because setValue emits
        // valueChanged only when the value really changes.
        connect(mView->verticalScrollBar(), &QScrollBar::valueChanged, grid->verticalScrollBar(),
                &QScrollBar::setValue);
        connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, mView->verticalScrollBar(),
                &QScrollBar::setValue);
        grid->installEventFilter(this);
        mView->show();
    }

    QTableView* view() const { return mView; }

    // After a fill: only the first column shows, at the grid's widths and heights.
    void refresh()
    {
        // A refill can change the column count, so hiding is set again for each column, with
        // column 0 explicitly shown.
        for (int c = 0; c < mGrid->columnCount(); ++c) {
            mView->setColumnHidden(c, c != 0);
        }
        if (mGrid->columnCount() > 0) {
            mView->setColumnWidth(0, mGrid->columnWidth(0));
        }
        for (int r = 0; r < mGrid->rowCount(); ++r) {
            mView->setRowHeight(r, mGrid->rowHeight(r));
        }
        mView->horizontalHeader()->setFixedHeight(mGrid->horizontalHeader()->height());
        mView->setVisible(mGrid->columnCount() > 0);
        place();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The view is in no layout, so its place is worked out again when the grid is resized or
        // shown. The event itself still goes on to the grid.
        if (watched == mGrid && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
            mView->horizontalHeader()->setFixedHeight(mGrid->horizontalHeader()->height());
            place();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    // Covers column 0 from the heading down to the bottom of the viewport, inside the grid's
    // frame. With a frame of 1, row headings 0 wide and a column of 80, the view starts at 1, 1
    // and is 80 wide.
    void place()
    {
        const int frame = mGrid->frameWidth();
        mView->setGeometry(frame + mGrid->verticalHeader()->width(), frame,
                           mGrid->columnCount() > 0 ? mGrid->columnWidth(0) : 0,
                           mGrid->viewport()->height() + mGrid->horizontalHeader()->height());
    }

    QTableWidget* mGrid = nullptr;
    QTableView* mView = nullptr;
};

} // namespace

void FillGrid(QTableWidget* grid, const GridData& data)
{
    // clear() drops items and headings but not the table's size, so both counts are set before the
    // headings and items, which need existing cells to land in.
    grid->clear();
    grid->setColumnCount(int(data.headings.size()));
    grid->setRowCount(int(data.rows.size()));
    grid->setHorizontalHeaderLabels(data.headings);
    for (int r = 0; r < data.rows.size(); ++r) {
        const QVariantList& row = data.rows.at(r);
        for (int c = 0; c < row.size(); ++c) {
            auto* item = new QTableWidgetItem(CellText(row.at(c)));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            grid->setItem(r, c, item);
        }
    }
}

void SetFixedFirstColumn(QTableWidget* grid)
{
    const QPalette palette = grid->palette();
    for (int r = 0; r < grid->rowCount(); ++r) {
        // A row filled from an empty list has no item here.
        if (QTableWidgetItem* item = grid->item(r, 0)) {
            item->setBackground(palette.brush(QPalette::Button));
            item->setForeground(palette.brush(QPalette::ButtonText));
            item->setFlags(Qt::ItemIsEnabled);
        }
    }
    // Done before refresh, which copies the finished width to the overlay.
    grid->resizeColumnToContents(0);
    // Found by name: the keeper has no meta-object of its own to be found by type.
    auto* fixed =
        static_cast<FixedColumn*>(grid->findChild<QObject*>(kKeeperName, Qt::FindDirectChildrenOnly));
    if (!fixed) {
        fixed = new FixedColumn(grid);
    }
    fixed->refresh();
}

QTableView* FixedColumnView(const QTableWidget* grid)
{
    return grid->findChild<QTableView*>(kFixedViewName, Qt::FindDirectChildrenOnly);
}

} // namespace reference
