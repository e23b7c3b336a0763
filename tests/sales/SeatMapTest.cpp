/*
 * These tests check the seat map from database to clerk: the states loaded for a train's seats,
 * the colours painted for them, and the choice made by key or mouse. A fixture first stores a few
 * sales and blocks one seat, so the expected state of a seat follows from rows the test wrote
 * itself. Two tests go through the main window and the ticketing form, where the handler for the
 * map dialog has to be registered before the button that opens it is clicked. The others call the
 * loader, the view or the dialog directly, or read the database's plan for the load query.
 */
#include "sales/SeatMap.h"
#include "StoredSale.h"
#include "TestEnv.h"
#include "app/frmMain.h"
#include "data/Database.h"
#include "printing/PrinterBackend.h"
#include "printing/modLabel.h"
#include "sales/SeatMapView.h"
#include "sales/frmSeatMap.h"
#include "sales/frmTicketPayUp.h"
#include "sales/frmTicketing.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A train 5 on the travel date with a sold seat, a seat sold and refunded, a seat not for sale.
class SeatMapTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The day has to be set before the sales are stored, because sell() writes it as their
        // travel date. It is counted from the environment's clock, not the machine's.
        day = env.clock().now().date().addDays(2);
        sell(QStringLiteral("A0000091"), 1, 2, false);
        sell(QStringLiteral("A0000092"), 1, 3, true);
        env.db().execute(QStringLiteral(
            R"(UPDATE "B_列車座位表" SET "可劃位" = 0 WHERE "車廂編號" = 2 AND "座位編號" = 1)"));
    }

    // Only ticket, seat and refund flag vary; both sales share one transaction number, so the
    // seats differ in nothing else that could explain a different state.
    void sell(const QString& ticket, int carriage, int seat, bool refunded)
    {
        storeSale(env.db(), {.ticket = ticket,
                             .soldAt = QStringLiteral("2026-12-18 08:00:00"),
                             .rideDate = day.toString(QStringLiteral("yyyy-MM-dd")),
                             .destination = QStringLiteral("A010"),
                             .carriageClass = 1,
                             .carriage = carriage,
                             .seat = seat,
                             .price = 196,
                             .transaction = QStringLiteral("X0000091"),
                             .refunded = refunded,
                             .keepDayTotals = false});
    }

    // The pointer points into the list passed in, so that list must outlive it. Null means the
    // train has no such seat.
    static const seatmap::Seat* find(const QList<seatmap::Carriage>& cars, int carriage, int seat)
    {
        for (const seatmap::Carriage& c : cars) {
            for (const seatmap::Seat& s : c.seats) {
                if (c.number == carriage && s.seat == seat) {
                    return &s;
                }
            }
        }
        return nullptr;
    }

    TestEnv env;
    QDate day;
};

TEST_F(SeatMapTest, EachSeatHasItsStateAndColour)
{
    // Only the first entry matches both the day and train 5. The second differs by day and the
    // third by train, so seats 5 and 6 must stay free although they are on the list.
    const QList<ticketform::SeatFilter> listed = {{day, 5, 1, 4}, {day.addDays(1), 5, 1, 5}, {day, 6, 1, 6}};
    const QList<seatmap::Carriage> cars = seatmap::Load(env.db(), day, 5, listed);
    // Stops the test here on a wrong count, since the checks further down index the list directly.
    ASSERT_EQ(cars.size(), 6) << "train 5 runs six carriages";
    EXPECT_EQ(seatmap::Load(env.db(), day, 211, {}).size(), 5);
    EXPECT_TRUE(seatmap::Load(env.db(), day, 7, {}).isEmpty()) << "no such train";

    struct Case
    {
        const char* name;
        int carriage;
        int seat;
        seatmap::State state;
        QString ticket;
    };
    const Case cases[] = {
        {"a live sale", 1, 2, seatmap::State::Sold, QStringLiteral("A0000091")},
        {"a refunded sale frees its seat", 1, 3, seatmap::State::Free, QString()},
        {"in the purchase list", 1, 4, seatmap::State::Listed, QString()},
        {"listed for another day", 1, 5, seatmap::State::Free, QString()},
        {"listed on another train", 1, 6, seatmap::State::Free, QString()},
        {"not for sale", 2, 1, seatmap::State::Blocked, QString()},
        {"untouched", 6, 1, seatmap::State::Free, QString()},
    };
    SeatMapView view;
    view.setCarriages(cars);
    // The view is never shown, so it gets its full size by hand; the grab paints at the current
    // size and the sampled points must lie inside it.
    view.resize(view.sizeHint());
    const QImage picture = view.grab().toImage();
    for (const Case& c : cases) {
        const seatmap::Seat* s = find(cars, c.carriage, c.seat);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->state, c.state) << c.name;
        EXPECT_EQ(s->ticket, c.ticket) << c.name;
        // Painted in its state's colour (a corner, away from the seat number).
        const QRect r = view.seatRect(qint16(c.carriage), qint16(c.seat));
        const QPoint inside = r.topLeft() + QPoint(4, 4);
        // seatRect() answers in logical pixels while the grabbed image is in device pixels. At a
        // ratio of 2, the point 4,4 is pixel 8,8 of the image.
        EXPECT_EQ(picture.pixelColor(inside * picture.devicePixelRatio()).rgb(),
                  seatmap::Colour(c.state).rgb())
            << c.name;
    }
    const int seatsPerCarriage = int(cars.at(0).seats.size());
    // Two seats are taken in carriage 1: seat 2 sold and seat 4 listed. The refunded seat 3 counts
    // as free again.
    EXPECT_EQ(cars.at(0).freeCount(), seatsPerCarriage - 2);
    EXPECT_EQ(cars.at(1).freeCount(), int(cars.at(1).seats.size()) - 1);
    EXPECT_TRUE(SeatMapView::SeatToolTip(*find(cars, 1, 2)).contains(QStringLiteral("A0000091")));
    EXPECT_EQ(cars.at(0).cols, 4);
}

TEST_F(SeatMapTest, AClerkPicksASeatWithTheArrowKeysAndSellsIt)
{
    const QString pdf = QDir(env.folder()).filePath(QStringLiteral("printed.pdf"));
    // No printer backend and a PDF path in the test's own folder: the tickets printed by the sale
    // end up in a file there.
    modLabel::SetPrinterBackend(nullptr);
    modLabel::SetPdfOutput(pdf);
    frmMain main(env.ctx());
    main.registerChild(main.mnuTicketing, QStringLiteral("frmTicketing"),
                       [](AppContext& ctx, ChildHost& host) { return new frmTicketing(ctx, host); });
    main.show();
    QApplication::setActiveWindow(&main);
    main.mnuTicketing->trigger();
    auto* w = qobject_cast<frmTicketing*>(main.childForm(QStringLiteral("frmTicketing")));
    ASSERT_NE(w, nullptr);
    w->txtDate->setText(day.toString(QStringLiteral("yyyy/MM/dd")));
    w->txtTrainNumber->setText(QStringLiteral("5"));
    w->txtStationID_Destination->setText(QStringLiteral("A010"));
    // Emptied so that the numbers read back after the dialog can only have come from the map.
    w->txtCarriageNumber->clear();
    w->txtCarriageSeatNumber->clear();

    env.ui().expectDialog(QStringLiteral("frmSeatMap"), [](QDialog& d) {
        auto& map = static_cast<frmSeatMap&>(d);
        SeatMapView* view = map.view;
        map.activateWindow();
        // A widget has keyboard focus only while its window is active, so the focus check has to
        // wait for activation.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&map));
        EXPECT_TRUE(view->hasFocus()) << "the keys go to the map";
        ASSERT_NE(view->current(), nullptr);
        EXPECT_EQ(view->current()->seat, 1) << "the first free seat is current";
        QTest::keyClick(view, Qt::Key_Right);
        EXPECT_EQ(view->current()->seat, 2);
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_TRUE(map.isVisible()) << "a sold seat cannot be chosen";
        QTest::keyClick(view, Qt::Key_Right);
        // Seats stand four to a row: right from 2 gives 3, and down adds a row, 3 + 4 = 7.
        QTest::keyClick(view, Qt::Key_Down);
        EXPECT_EQ(view->current()->seat, 7);
        QTest::keyClick(view, Qt::Key_Return);
    });
    w->sscSeatMap->click();
    // Nothing pending proves that the dialog did open and its handler ran; otherwise the checks
    // inside it would have been passed over silently.
    EXPECT_EQ(env.ui().pending(), 0u);
    EXPECT_EQ(w->txtCarriageNumber->text(), QStringLiteral("1"));
    EXPECT_EQ(w->txtCarriageSeatNumber->text(), QStringLiteral("7"));

    w->sscTicketPurchase->click();
    auto* list = qobject_cast<frmTicketPayUp*>(main.childForm(QStringLiteral("frmTicketPayUp")));
    ASSERT_NE(list, nullptr);
    list->txtActualReceive->setText(QStringLiteral("500"));
    env.ui().expectMessage();
    list->sscPayUp->click();
    EXPECT_TRUE(env.ui().lastPrompt().text.startsWith(QStringLiteral("儲存成功")));
    EXPECT_EQ(
        env.db()
            .scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄" WHERE "乘車日期" = ? AND "車次" = 5 )"
                                   R"(AND "車廂編號" = 1 AND "座位編號" = 7 AND "退票" = 0)"),
                    {day.toString(QStringLiteral("yyyy-MM-dd"))})
            .toInt(),
        1);
    // The output path is shared by the whole process, so it is cleared for the tests that follow.
    modLabel::SetPdfOutput(QString());
}

TEST_F(SeatMapTest, AClickChoosesOnlyAFreeSeat)
{
    frmSeatMap map(env.ctx(), day, 5, {});
    ASSERT_TRUE(map.load());
    map.show();
    SeatMapView* view = map.view;
    view->resize(view->sizeHint());
    // One sold seat and one not for sale: a click moves the current seat there but leaves the
    // choice empty.
    for (const auto& [carriage, seat] : {std::pair{1, 2}, std::pair{2, 1}}) {
        QTest::mouseClick(view, Qt::LeftButton, {}, view->seatRect(qint16(carriage), qint16(seat)).center());
        EXPECT_FALSE(map.choice.has_value()) << carriage << "-" << seat;
        EXPECT_EQ(view->current()->seat, seat) << "the seat clicked is current";
    }
    QTest::mouseClick(view, Qt::LeftButton, {}, view->seatRect(3, 9).center());
    ASSERT_TRUE(map.choice.has_value());
    EXPECT_EQ(map.choice->carriage, 3);
    EXPECT_EQ(map.choice->seat, 9);
    // The dialog was shown, not executed, so the accepted result comes from the click itself.
    EXPECT_EQ(map.result(), QDialog::Accepted);
}

} // namespace

namespace {

// The sales are probed through an index, never scanned, so the map opens as fast at a million sales.
TEST(SeatMapQuery, LooksSalesUpThroughAnIndex)
{
    TestEnv env;
    if (env.db().engine() != Engine::File) {
        GTEST_SKIP() << "the plan is the file engine's";
    }
    // SQLite only describes the plan here and does not run the query, so the bound values need no
    // matching rows.
    Query plan(env.db(), QStringLiteral("EXPLAIN QUERY PLAN ") + seatmap::LoadSql(),
               {QStringLiteral("2026-12-20"), 5, 6});
    QStringList steps;
    while (plan.next()) {
        // Column 3 of the plan holds the readable text of a step.
        steps << plan.value(3).toString();
    }
    const QString all = steps.join(QLatin1Char('\n'));
    // The word TABLE is optional because SQLite releases differ in writing it.
    EXPECT_TRUE(all.contains(
        QRegularExpression(QStringLiteral("SEARCH (TABLE )?O_售票紀錄 AS s USING (COVERING )?INDEX"))))
        << all.toStdString();
    EXPECT_FALSE(all.contains(QRegularExpression(QStringLiteral("SCAN (TABLE )?O_售票紀錄"))))
        << all.toStdString();
}

// The map of a six-carriage train fits the main window and the screen: no carriage lies past the
// dialog's edge, at the main window's opening size as on a narrower one.
TEST_F(SeatMapTest, TheWholeTrainFitsInsideTheMainWindow)
{
    frmMain main(env.ctx());
    main.registerChild(main.mnuTicketing, QStringLiteral("frmTicketing"),
                       [](AppContext& ctx, ChildHost& host) { return new frmTicketing(ctx, host); });
    main.show();
    QApplication::setActiveWindow(&main);
    main.mnuTicketing->trigger();
    auto* w = qobject_cast<frmTicketing*>(main.childForm(QStringLiteral("frmTicketing")));
    ASSERT_NE(w, nullptr);
    w->txtDate->setText(day.toString(QStringLiteral("yyyy/MM/dd")));
    w->txtTrainNumber->setText(QStringLiteral("5"));
    // Both widths are fixed before the first pass, so resizing inside the loop does not alter
    // them.
    for (const int mainWidth : {main.width(), 700}) {
        SCOPED_TRACE(mainWidth);
        main.resize(mainWidth, main.height());
        // Counted inside the dialog's handler and compared after the click, so a map that never
        // opened or came up empty fails instead of passing with no seat checked.
        int carriages = 0;
        env.ui().expectDialog(QStringLiteral("frmSeatMap"), [&](QDialog& d) {
            auto& map = static_cast<frmSeatMap&>(d);
            map.adjustSize();
            // The frame includes the window's borders, so the comparison covers all the dialog
            // takes up on screen.
            EXPECT_LE(map.frameGeometry().width(), mainWidth);
            EXPECT_LE(map.frameGeometry().width(), map.screen()->availableGeometry().width());
            EXPECT_LE(map.frameGeometry().height(), map.screen()->availableGeometry().height());
            const QRect shown = map.view->rect();
            for (const seatmap::Carriage& c : map.view->carriages()) {
                ++carriages;
                for (const seatmap::Seat& seat : c.seats) {
                    // Both rectangles are in the view's own coordinates, and contains() demands
                    // the whole seat, so one cut off at the edge fails.
                    EXPECT_TRUE(shown.contains(map.view->seatRect(c.number, seat.seat)))
                        << "carriage " << c.number << " seat " << seat.seat;
                }
            }
            d.reject();
        });
        w->sscSeatMap->click();
        EXPECT_EQ(carriages, 6);
    }
}

} // namespace
