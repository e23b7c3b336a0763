#include "reference/frmBaseCode_SeatManage.h"

#include "core/ErrorReport.h"
#include "core/Twips.h"
#include "data/AppContext.h"
#include "reference/SeatTableModel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

frmBaseCode_SeatManage::frmBaseCode_SeatManage(AppContext& ctx, QWidget* parent) : QWidget(parent), mCtx(ctx)
{
    setObjectName(QStringLiteral("frmBaseCode_SeatManage"));
    setWindowTitle(QStringLiteral("劃位管制表"));
    resize(twips(11136), twips(9324));

    Adodc1 = new SeatTableModel(ctx.db(), this);
    Adodc1->setObjectName(QStringLiteral("Adodc1"));
    dgMain = new QTableView(this);
    dgMain->setObjectName(QStringLiteral("dgMain"));
    dgMain->setModel(Adodc1);
    dgMain->setSelectionBehavior(QAbstractItemView::SelectItems);
    dgMain->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    sscRefresh = new QPushButton(QStringLiteral("重新整理(&R)"), this);
    sscRefresh->setObjectName(QStringLiteral("sscRefresh"));
    sscExit = new QPushButton(QStringLiteral("離開(&X)"), this);
    sscExit->setObjectName(QStringLiteral("sscExit"));

    // The grid writes the rows it leaves when the current cell moves to another row: every changed
    // row but the new current one.
    connect(dgMain->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                if (previous.isValid() && previous.row() != current.row()) {
                    submitChanged(current.row());
                }
            });
    // A click on a check box changes its row without making it current: the grid moves there, so the
    // row being worked on is written as it is left, like a row changed in a text cell.
    connect(Adodc1, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (topLeft == bottomRight && topLeft.column() == SeatTableModel::Assignable &&
                    topLeft.row() != dgMain->currentIndex().row() && Adodc1->isRowChanged(topLeft.row())) {
                    dgMain->setCurrentIndex(topLeft);
                }
            });
    // Shown after the edit that caused it has finished, so the box never opens inside the editor's commit.
    connect(Adodc1, &SeatTableModel::editRefused, this, &frmBaseCode_SeatManage::showRefusal,
            Qt::QueuedConnection);
    connect(sscRefresh, &QPushButton::clicked, this, &frmBaseCode_SeatManage::sscRefreshClick);
    connect(sscExit, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sscRefresh);
    buttons->addWidget(sscExit);
    // The keys go to the grid as soon as the window opens.
    setFocusProxy(dgMain);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dgMain);
    layout->addLayout(buttons);

    sscRefreshClick();
}

void frmBaseCode_SeatManage::submitPending()
{
    // A cell still open in its editor belongs to the row too (the buttons' access keys leave it open).
    if (QWidget* editor = dgMain->indexWidget(dgMain->currentIndex())) {
        QMetaObject::invokeMethod(dgMain, "commitData", Q_ARG(QWidget*, editor));
        QMetaObject::invokeMethod(dgMain, "closeEditor", Q_ARG(QWidget*, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
    submitChanged(-1);
}

void frmBaseCode_SeatManage::submitChanged(int exceptRow)
{
    for (int row : Adodc1->changedRows()) {
        if (row != exceptRow) {
            Adodc1->submitRow(row);
        }
    }
}

void frmBaseCode_SeatManage::sscRefreshClick()
{
    submitPending();
    ErrorTrap trap(mCtx.ui(),
                   [] { return QStringLiteral("例外程序：\tfrmBaseCode_SeatManage.sscRefresh_Click"); });
    trap.run([&] { Adodc1->refresh(); });
    dgMain->resizeColumnsToContents();
}

void frmBaseCode_SeatManage::closeEvent(QCloseEvent* event)
{
    submitPending();
    event->accept();
}

void frmBaseCode_SeatManage::showRefusal(const QString& message)
{
    mCtx.ui().message(message, SeatTableModel::refusalTitle(), MsgIcon::Warning, MsgButtons::Ok, std::nullopt,
                      this);
}
