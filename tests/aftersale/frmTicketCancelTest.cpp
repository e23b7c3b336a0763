/*
 * Drives the refund window with mouse and keyboard over three sales, one of them already refunded.
 * The tests cover the opening state, a complete refund, refusals, choosing a ticket and the
 * display of zero values. Answers to messages and dialogs are queued before the click that brings
 * them up, since the click returns only after they are closed. Results are read from the grid by
 * ticket number and heading, and for refunds also from the database.
 */
#include "aftersale/frmTicketCancel.h"
#include "AftersaleFixture.h"
#include "TestEnv.h"
#include "ui/frmModSelect.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString text(QTableView* grid, int row, int column)
{
    return grid->model()->index(row, column).data().toString();
}

int rows(QTableView* grid)
{
    return grid->model()->rowCount();
}

// With refunded tickets included, this is the column that carries the refund mark.
int lastColumn(QTableView* grid)
{
    return grid->model()->columnCount() - 1;
}

// The grid's row of a ticket, -1 when it is not listed.
int rowOf(QTableView* grid, const QString& ticket)
{
    // Only the rows the model holds at this moment are searched, so a row number is good until the
    // grid is read again.
    for (int r = 0; r < rows(grid); ++r) {
        if (text(grid, r, 0) == ticket) {
            return r;
        }
    }
    return -1;
}

QStringList headings(QTableView* grid)
{
    QStringList out;
    // Runs up to and including lastColumn, which is an index and not a count.
    for (int c = 0; c <= lastColumn(grid); ++c) {
        out << grid->model()->headerData(c, Qt::Horizontal).toString();
    }
    return out;
}

class frmTicketCancelTest : public ::testing::Test
{
  protected:
    // Stores two tickets that can be refunded and A0000003, which already is, before the window
    // opens and reads them.
    void SetUp() override
    {
        insertSale(env.db(), {QStringLiteral("A0000001")});
        insertSale(env.db(), {QStringLiteral("A0000002"), QStringLiteral("2026-12-20"), 5, 1, 2});
        insertSale(env.db(), {QStringLiteral("A0000003"), QStringLiteral("2026-12-20"), 5, 1, 3, 100, true});
        window = std::make_unique<frmTicketCancel>(env.ctx());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    TestEnv env;
    // Declared after env, so the window is destroyed while the environment it was built on still
    // exists.
    std::unique_ptr<frmTicketCancel> window;
};

TEST_F(frmTicketCancelTest, OpensWithRefundedTicketsMarked)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("退票作業"));
    EXPECT_TRUE(window->sscIncludeCancelTicket->isChecked());
    EXPECT_EQ(window->txtTicketPrice->text(), QStringLiteral("30"));
    // Focus given to the window itself has to be passed on to the ticket field.
    window->setFocus();
    EXPECT_TRUE(window->txtTicketID->hasFocus())
        << "the main window focuses the child, the clerk lands in its first field";
    QTableView* grid = window->flxMain;
    EXPECT_EQ(headings(grid).last(), QStringLiteral("退票"));
    // Stops the test if the ticket is missing, as the row would then be -1 and the cell text
    // empty.
    ASSERT_GE(rowOf(grid, QStringLiteral("A0000003")), 0);
    EXPECT_EQ(text(grid, rowOf(grid, QStringLiteral("A0000003")), lastColumn(grid)),
              QStringLiteral("(已退票)"));
    EXPECT_EQ(text(grid, rowOf(grid, QStringLiteral("A0000001")), lastColumn(grid)), QString());

    // Unticking the box reads the list again: the mark column disappears and three rows become
    // two. The second click brings A0000003 back.
    QTest::mouseClick(window->sscIncludeCancelTicket, Qt::LeftButton);
    EXPECT_FALSE(headings(grid).contains(QStringLiteral("退票")));
    EXPECT_EQ(rowOf(grid, QStringLiteral("A0000003")), -1);
    EXPECT_EQ(rows(grid), 2);

    QTest::mouseClick(window->sscIncludeCancelTicket, Qt::LeftButton);
    EXPECT_EQ(rows(grid), 3);
}

TEST_F(frmTicketCancelTest, RefundThroughTheWindow)
{
    QTest::keyClicks(window->txtTicketID, QStringLiteral("A0000002"));
    // Tabbing into the fee field selects its text, so typing replaces it.
    window->txtTicketPrice->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(window->txtTicketPrice, QStringLiteral("20"));
    // Two messages come up in turn, the first answered Yes and the second OK. Both must be queued
    // before the click.
    env.ui().expectMessage(MsgResult::Yes).expectMessage(MsgResult::Ok);
    QTest::mouseClick(window->sscCancelTicket, Qt::LeftButton);

    // Nothing left in the queue means that both messages were really shown.
    EXPECT_EQ(env.ui().pending(), 0u);
    for (const auto& prompt : env.ui().prompts()) {
        EXPECT_EQ(prompt.parent, window.get())
            << "shown over the refund window: " << prompt.text.toStdString();
    }
    EXPECT_EQ(window->txtTicketID->text(), QString());
    EXPECT_EQ(window->txtTicketPrice->text(), QStringLiteral("20")) << "the fee stays for the next ticket";
    QTableView* grid = window->flxMain;
    // Looked up again by number, because the refund has refreshed the grid. The ticket stays
    // listed, now marked, as the window opens with refunded tickets included.
    const int row = rowOf(grid, QStringLiteral("A0000002"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(text(grid, row, lastColumn(grid)), QStringLiteral("(已退票)"));
    // Confirms that the typed fee of 20 was stored, not the 30 the window opens with.
    EXPECT_EQ(
        env.db()
            .scalar(QStringLiteral(R"(SELECT "退票金額" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000002')"))
            .toInt(),
        20);
}

TEST_F(frmTicketCancelTest, RefusalsPutTheFocusOnTheFieldToMend)
{
    env.ui().expectMessage(MsgResult::Ok);
    // No ticket number has been entered yet, so the refusal sends the focus to that field.
    QTest::mouseClick(window->sscCancelTicket, Qt::LeftButton);
    EXPECT_TRUE(window->txtTicketID->hasFocus());

    QTest::keyClicks(window->txtTicketID, QStringLiteral("A0000001"));
    // With a valid ticket and no fee, the refusal concerns the fee and the focus moves there.
    window->txtTicketPrice->clear();
    env.ui().expectMessage(MsgResult::Ok);
    QTest::mouseClick(window->sscCancelTicket, Qt::LeftButton);
    EXPECT_TRUE(window->txtTicketPrice->hasFocus());
    EXPECT_TRUE(env.ui().lastPrompt().text.contains(QStringLiteral("尚未輸入退票金額")));
    // The refused attempt must leave the sale unrefunded in the database.
    EXPECT_EQ(env.db()
                  .scalar(QStringLiteral(R"(SELECT "退票" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000001')"))
                  .toInt(),
              0);
}

TEST_F(frmTicketCancelTest, ChoosingATicket)
{
    QTableView* grid = window->flxMain;
    const int row = rowOf(grid, QStringLiteral("A0000002"));
    ASSERT_GE(row, 0);
    // Column 1 is the travel date, so the click shows that the number is taken from the clicked
    // row and not from the clicked cell. The rectangle is in viewport coordinates, which is why
    // the click goes to the viewport.
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(window->txtTicketID->text(), QStringLiteral("A0000002"));

    // The picker offers only tickets that can still be refunded.
    QStringList offered;
    // The handler runs during the click below, while offered still exists, so capturing by
    // reference works. A failed ASSERT inside it leaves only the handler.
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [&](QDialog& d) {
        auto& picker = static_cast<frmModSelect&>(d);
        for (int i = 0; i < picker.rowCount(); ++i) {
            offered << picker.text(i, 0);
        }
        ASSERT_TRUE(picker.selectValue(QStringLiteral("A0000001")));
        QTest::mouseClick(picker.cmdOK(), Qt::LeftButton);
    });
    QTest::mouseClick(window->sscSelectTicket, Qt::LeftButton);
    EXPECT_EQ(window->txtTicketID->text(), QStringLiteral("A0000001"));
    // Sorted because the picker's order does not matter here, only that the refunded A0000003 is
    // absent.
    offered.sort();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("A0000001"), QStringLiteral("A0000002")}));
}

TEST_F(frmTicketCancelTest, NoZeroForAnUnreservedSeatOrABranchLineTrain)
{
    // Unreserved: carriage and seat 0; a branch-line ticket: train 0.
    insertSale(env.db(), {QStringLiteral("A0000004"), QStringLiteral("2026-12-20"), 5, 0, 0});
    insertSale(env.db(), {QStringLiteral("A0000005"), QStringLiteral("2026-12-20"), 0, 0, 0});
    // The two sales were added after the window had opened, so the list has to be read again to
    // show them.
    QTest::mouseClick(window->sscQueryTicket, Qt::LeftButton);
    QTableView* grid = window->flxMain;
    const QStringList columns = headings(grid);
    // Columns are found by heading, so the test does not depend on their order. A missing heading
    // gives -1, which the check on the smallest of the three catches.
    const int train = int(columns.indexOf(QStringLiteral("車次")));
    const int carriage = int(columns.indexOf(QStringLiteral("車廂編號")));
    const int seat = int(columns.indexOf(QStringLiteral("座位編號")));
    ASSERT_GE(std::min({train, carriage, seat}), 0);
    const int unreserved = rowOf(grid, QStringLiteral("A0000004"));
    const int branch = rowOf(grid, QStringLiteral("A0000005"));
    const int reserved = rowOf(grid, QStringLiteral("A0000002"));
    ASSERT_GE(std::min({unreserved, branch, reserved}), 0);
    // Each zero is blanked by itself: the unreserved ticket still shows train 5 while its carriage
    // and seat are empty.
    EXPECT_EQ(text(grid, unreserved, train), QStringLiteral("5"));
    EXPECT_EQ(text(grid, unreserved, carriage), QString());
    EXPECT_EQ(text(grid, unreserved, seat), QString());
    EXPECT_EQ(text(grid, branch, train), QString());
    // A reserved ticket keeps its numbers, so the blanks above come from the zeros and not from
    // empty columns.
    EXPECT_EQ(text(grid, reserved, carriage), QStringLiteral("1"));
    EXPECT_EQ(text(grid, reserved, seat), QStringLiteral("2"));
}

} // namespace
