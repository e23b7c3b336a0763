/*
 * Shows the seats of one train on one day in a modal dialog and hands back the free seat picked.
 * Choose drives it: it builds the dialog, has load read the seats and fit the map to the space,
 * sets the starting seat and runs the dialog. The map's chosen signal stores the answer and
 * accepts. load must come before the dialog is run, since the constructor leaves the map without
 * carriages.
 */
#include "sales/frmSeatMap.h"

#include "core/ErrorReport.h"
#include "core/Interaction.h"
#include "data/AppContext.h"
#include "sales/SeatMapView.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

frmSeatMap::frmSeatMap(AppContext& ctx, const QDate& date, qint32 train,
                       const QList<ticketform::SeatFilter>& listed, QWidget* parent)
    : QDialog(parent), mCtx(ctx), mDate(date), mTrain(train), mListed(listed)
{
    setObjectName(QStringLiteral("frmSeatMap"));
    setWindowTitle(QStringLiteral("座位圖"));
    lblTitle = new QLabel(QStringLiteral("乘車日期 %1　車次 %2　（方向鍵移動，Enter 或按一下選定空位）")
                              .arg(date.toString(QStringLiteral("yyyy/MM/dd")))
                              .arg(train),
                          this);
    view = new SeatMapView(this);
    auto* legend = new QHBoxLayout;
    for (seatmap::State state :
         {seatmap::State::Free, seatmap::State::Sold, seatmap::State::Listed, seatmap::State::Blocked}) {
        auto* swatch = new QLabel(this);
        swatch->setFixedSize(18, 18);
        // Without this the label would not paint the Window colour set below, and the swatch would
        // stay blank.
        swatch->setAutoFillBackground(true);
        QPalette pal = swatch->palette();
        pal.setColor(QPalette::Window, seatmap::Colour(state));
        swatch->setPalette(pal);
        swatch->setFrameStyle(QFrame::Box);
        legend->addWidget(swatch);
        legend->addWidget(new QLabel(seatmap::LegendText(state), this));
        legend->addSpacing(16);
    }
    legend->addStretch();
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    // Push buttons in a dialog are auto-default, so Enter could press Cancel; here Enter belongs
    // to the map.
    cmdCancel->setAutoDefault(false);
    legend->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle);
    layout->addWidget(view, 1);
    layout->addLayout(legend);

    connect(view, &SeatMapView::chosen, this, [this](qint16 carriage, qint16 seat) {
        // The answer is stored before accept(), because Choose reads it once the dialog has
        // closed.
        choice = Choice{carriage, seat};
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    view->setFocus();
}

void frmSeatMap::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The keys move on the map from the start.
    view->setFocus();
}

bool frmSeatMap::load()
{
    QList<seatmap::Carriage> carriages;
    ErrorTrap trap(mCtx.ui(), [&] {
        return QStringLiteral(
                   "例外程序　　　　：frmSeatMap.load\r\n乘車日期　　　　：%1\r\n車次　　　　　　：%2")
            .arg(mDate.toString(QStringLiteral("yyyy/MM/dd")))
            .arg(mTrain);
    });
    // On failure the map is left as it was and the caller must not show the dialog.
    if (!trap.run([&] { carriages = seatmap::Load(mCtx.db(), mDate, mTrain, mListed); })) {
        return false;
    }
    view->setCarriages(carriages);
    // The whole train in view, within the main window and the screen (an office's 1,024 pixels): the
    // carriages that do not fit side by side go on a second line rather than past the edge.
    int room = 0;
    if (const QScreen* screen =
            parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()) {
        room = screen->availableGeometry().width();
    }
    if (const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
        main && main->width() > 0) {
        // The narrower of screen and main window counts: 1,024 and 1,000 pixels give 1,000. If
        // neither is known, room stays 0 and all carriages go on one line.
        room = room > 0 ? std::min(room, main->width()) : main->width();
    }
    const QMargins margins = layout()->contentsMargins();
    // The dialog's own frame, which the window manager draws around it.
    constexpr int kFrame = 24;
    // With a room of 1,000 and margins of 11 on each side, the map may take 1000 - 11 - 11 - 24 =
    // 954 pixels.
    view->setAvailableWidth(room > 0 ? room - margins.left() - margins.right() - kFrame : 0);
    // Comes after the carriages and the width, since the size needed depends on how many carriages
    // share a line.
    view->setMinimumSize(view->sizeHint());
    return true;
}

std::optional<frmSeatMap::Choice> frmSeatMap::Choose(AppContext& ctx, QWidget* parent, const QDate& date,
                                                     qint32 train,
                                                     const QList<ticketform::SeatFilter>& listed,
                                                     qint16 carriage, qint16 seat)
{
    frmSeatMap dialog(ctx, date, train, listed, parent);
    if (!dialog.load()) {
        return std::nullopt;
    }
    // Zero in either number means the form names no seat. A seat the map does not have is no
    // error: setCurrent's answer is ignored and the map opens anyway.
    if (carriage > 0 && seat > 0) {
        dialog.view->setCurrent(carriage, seat);
    }
    if (ctx.ui().execDialog(dialog, QStringLiteral("frmSeatMap")) != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.choice;
}
