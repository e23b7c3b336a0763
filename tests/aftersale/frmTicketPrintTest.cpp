/*
 * Drives the ticket reprint window as a clerk would, by filling its fields and clicking its
 * buttons, and checks what comes out: grid rows, prompts, a PDF file or a printer job. Each test
 * class adds its own sales to the fixture's through addSales(). Dialogs and messages are scripted,
 * so a test queues the expected answers first, then clicks, then reads the recorded prompts. The
 * second class adds enough sales to make the grid's model drop and reload pages while the chosen
 * ticket has to stay the same.
 */
#include "aftersale/frmTicketPrint.h"
#include "AftersaleFixture.h"
#include "PrintingFixture.h"
#include "ReprintWindowFixture.h"
#include "TestEnv.h"
#include "aftersale/frmReprintReason.h"
#include "data/PagedModel.h"
#include "printing/PrinterBackend.h"
#include "printing/modLabel.h"
#include "ui/frmModSelect.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A refunded sale beside the two live ones: the reprint window lists and reprints only live sales.
class frmTicketPrintTest : public ReprintWindowTest
{
  protected:
    void addSales() override
    {
        // The travel date is the same as that of A0000001, so a filter on 2026-12-20 must still
        // leave this sale out. The closing true marks it refunded, which the picker test reads
        // back from the table as -1.
        insertSale(env.db(), {QStringLiteral("A0000003"), QStringLiteral("2026-12-20"), 5, 1, 2, 100, true});
    }
};

// Checks the list as the window opens it, then runs the filters one after another on the same
// window.
TEST_F(frmTicketPrintTest, ListsUnrefundedSalesAndFilters)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("車票補印作業"));
    EXPECT_EQ(gridFirstColumn(window->flxMain),
              (QStringList{QStringLiteral("A0000001"), QStringLiteral("A0000002")}));
    EXPECT_EQ(window->flxMain->model()->columnCount(), 10);

    struct Case
    {
        const char* name;
        QString date;
        QString train;
        QStringList tickets;
    };
    // An empty QString leaves that filter blank. The last two cases expect both live tickets,
    // since input that cannot be read as a date or a number must widen the list and not empty it:
    // 2026/02/30 is refused because that February has 28 days.
    const Case cases[] = {
        {"travel date", QStringLiteral("2026/12/21"), QString(), {QStringLiteral("A0000002")}},
        {"date as the clerk types it", QStringLiteral("20261220"), QString(), {QStringLiteral("A0000001")}},
        {"train", QString(), QStringLiteral("211"), {QStringLiteral("A0000002")}},
        {"a date that is none is no filter",
         QStringLiteral("2026/02/30"),
         QString(),
         {QStringLiteral("A0000001"), QStringLiteral("A0000002")}},
        {"a train that is no number is no filter",
         QString(),
         QStringLiteral("X"),
         {QStringLiteral("A0000001"), QStringLiteral("A0000002")}},
    };
    for (const Case& c : cases) {
        // Both fields are set in each round, so the filter of the case before cannot narrow this
        // one.
        window->txtDate->setText(c.date);
        window->txtTrainNumber->setText(c.train);
        QTest::mouseClick(window->sscQueryTicket, Qt::LeftButton);
        EXPECT_EQ(gridFirstColumn(window->flxMain), c.tickets) << c.name;
    }
}

// With no ticket number the click must end before the reason is asked: no prompt of either kind is
// recorded, and no file is written.
TEST_F(frmTicketPrintTest, EmptyTicketNumberPrintsNothing)
{
    QTest::mouseClick(window->sscTicketPrint, Qt::LeftButton);
    EXPECT_TRUE(env.ui().prompts().empty());
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(frmTicketPrintTest, ReprintsARefundedTicketChosenInThePicker)
{
    // The handler is queued before the click because the picker opens, and has to be answered,
    // inside that click. The cast relies on the dialog name alone to tell the type.
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [](QDialog& d) {
        auto& picker = static_cast<frmModSelect&>(d);
        // Inside a lambda a failed ASSERT leaves only the lambda, so OK would stay unclicked and
        // the test would go on. The check of txtTicketID after the click is what stops the test
        // then.
        ASSERT_TRUE(picker.selectValue(QStringLiteral("A0000003")));
        QTest::mouseClick(picker.cmdOK(), Qt::LeftButton);
    });
    QTest::mouseClick(window->sscSelectTicket, Qt::LeftButton);
    ASSERT_EQ(window->txtTicketID->text(), QStringLiteral("A0000003"));

    giveReason(QStringLiteral("車票污損"));
    env.ui().expectMessage(MsgResult::Ok);
    QTest::mouseClick(window->sscTicketPrint, Qt::LeftButton);
    EXPECT_TRUE(env.ui().lastPrompt().text.startsWith(QStringLiteral("〔車票編號：A0000003〕已補印")));
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("A0000003")));
    // The sale was inserted as refunded, and -1 is how that flag is stored. Reading it after the
    // print shows that the reprint neither cleared it nor touched the sale's state.
    EXPECT_EQ(env.db()
                  .scalar(QStringLiteral(R"(SELECT "退票" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000003')"))
                  .toInt(),
              -1)
        << "a reprint changes nothing";
}

// A label format that does not exist makes the print fail after the reason was given. The clerk
// must then get a message, but not the one that reports a finished reprint.
TEST_F(frmTicketPrintTest, NoPrintedMessageWhenTheFormatCannotBeLoaded)
{
    env.ctx().strLabelID = QStringLiteral("NOSUCH");
    window->txtTicketID->setText(QStringLiteral("A0000001"));
    giveReason(QStringLiteral("印表機卡紙"));
    env.ui().expectMessage(MsgResult::Ok);
    QTest::mouseClick(window->sscTicketPrint, Qt::LeftButton);
    // The two prompts are the reason dialog and the failure message.
    EXPECT_EQ(env.ui().prompts().size(), 2u);
    EXPECT_FALSE(env.ui().lastPrompt().text.contains(QStringLiteral("〕已補印")));
    EXPECT_FALSE(QFile::exists(pdf));
}

// The number is looked up before the reason is asked, so the single prompt recorded is the
// warning. Afterwards the focus is back in the number field, ready for a correction.
TEST_F(frmTicketPrintTest, AnUnknownNumberIsRefusedBeforeAnythingIsPrinted)
{
    window->txtTicketID->setText(QStringLiteral("A9999999"));
    env.ui().expectMessage(MsgResult::Ok);
    QTest::mouseClick(window->sscTicketPrint, Qt::LeftButton);
    ASSERT_EQ(env.ui().prompts().size(), 1u) << "no reason is asked for a ticket that was never sold";
    EXPECT_EQ(env.ui().lastPrompt().kind, QStringLiteral("message"));
    EXPECT_EQ(env.ui().lastPrompt().icon, MsgIcon::Warning);
    EXPECT_TRUE(env.ui().lastPrompt().text.contains(QStringLiteral("A9999999")));
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(window->txtTicketID->hasFocus());
}

TEST_F(frmTicketPrintTest, TheReprintSaysWhereTheTicketWent)
{
    // A printer queue.
    FakePrinters::State printers;
    // The jobs are read back from this local object after the print, so it has to outlive the use
    // of the fake printers installed from it.
    printers.names = {QStringLiteral("TicketLabel")};
    printers.defaultName = QStringLiteral("TicketLabel");
    installPrinters(printers);
    window->txtTicketID->setText(QStringLiteral("A0000001"));
    giveReason(QStringLiteral("印表機卡紙"));
    env.ui().expectMessage(MsgResult::Ok);
    QTest::mouseClick(window->sscTicketPrint, Qt::LeftButton);
    ASSERT_EQ(printers.jobs.size(), 1u);
    EXPECT_TRUE(env.ui().lastPrompt().text.contains(QStringLiteral("TicketLabel")));

    // No printer at all: the PDF file written, told once.
    modLabel::SetPrinterBackend(nullptr);
    // Clearing the output path as well makes the program choose its own file, which the test then
    // looks for in the tickets folder.
    modLabel::SetPdfOutput(QString());
    // Forgets the prompts of the first print, so that the count of two below covers the second
    // print alone. The ticket number is not entered again: the field must still hold A0000001.
    env.ui().clear();
    giveReason(QStringLiteral("印表機卡紙"));
    env.ui().expectMessage(MsgResult::Ok);
    QTest::mouseClick(window->sscTicketPrint, Qt::LeftButton);
    const QStringList files =
        QDir(env.folder() + QStringLiteral("/tickets")).entryList({QStringLiteral("*.pdf")});
    ASSERT_EQ(files.size(), 1);
    ASSERT_EQ(env.ui().prompts().size(), 2u) << "the reason, then one message";
    // The path is compared with native separators because that is the form shown to the clerk; on
    // Windows a comparison with forward slashes would fail.
    EXPECT_TRUE(env.ui().lastPrompt().text.contains(
        QDir::toNativeSeparators(env.folder() + QStringLiteral("/tickets/") + files.first())));
    EXPECT_FALSE(env.ui().lastPrompt().text.contains(QStringLiteral("已補印至印表機")));
}

// A long history in the reprint grid: it holds a few pages whichever way the clerk goes.
class frmTicketPrintLongTest : public ReprintWindowTest
{
  protected:
    void addSales() override
    {
        Transaction t(env.db());
        // Starts at 3 because the fixture already holds A0000001 and A0000002, which brings the
        // total to 300. The number is padded to seven digits, so text order equals number order.
        // The last two values are distinct as a pair for each i: 39 gives 1 and 40, 40 gives 2 and
        // 1, 300 gives 8 and 21.
        for (int i = 3; i <= 300; ++i) {
            insertSale(env.db(), {QStringLiteral("A%1").arg(i, 7, 10, QLatin1Char('0')),
                                  QStringLiteral("2026-12-20"), 5, 1 + i / 40, 1 + i % 40});
        }
        t.commit();
    }
};

// Walks 300 sales in pages of 20 by scroll bar, page keys and Ctrl+Home or Ctrl+End. Throughout,
// the model may hold at most 60 rows, which is three pages, and the ticket number field must
// follow the current row.
TEST_F(frmTicketPrintLongTest, TheGridGoesToTheEndAndBackKeepingTheChosenTicket)
{
    auto* model = static_cast<PagedModel*>(window->flxMain->model());
    model->setPageSize(20);
    model->setKeptRows(1);
    // Queries again after the page size is changed, so that the rows under test are read with the
    // new settings.
    QTest::mouseClick(window->sscQueryTicket, Qt::LeftButton);
    QTableView* grid = window->flxMain;
    // The list opens at the latest sales.
    EXPECT_EQ(model->cell(model->rowCount() - 1, 0), QStringLiteral("A0000300"));
    EXPECT_FALSE(model->atStart());
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(model->cell(grid->currentIndex().row(), 0), QStringLiteral("A0000001"));
    EXPECT_EQ(window->txtTicketID->text(), QStringLiteral("A0000001"))
        << "the row reached by keys is the chosen one";
    // After Ctrl+Home row 0 is A0000001, so row 2 is A0000003. The click goes to the viewport
    // because visualRect() is given in viewport coordinates.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(model->index(2, 1)).center());
    ASSERT_EQ(window->txtTicketID->text(), QStringLiteral("A0000003"));
    const auto current = [&] { return model->cell(grid->currentIndex().row(), 0); };

    // Dragged to the end and back with the scroll bar.
    QScrollBar* bar = grid->verticalScrollBar();
    // A scroll bar signals only a change of value, so it is moved one step off the end and back to
    // make the model read on. The end is reached when the model has no further rows and the bar is
    // at its maximum; the limit of 100 rounds keeps a failure from looping forever.
    for (int i = 0; i < 100 && !(model->atEnd() && bar->value() == bar->maximum()); ++i) {
        bar->setValue(bar->maximum() - 1);
        bar->setValue(bar->maximum());
        ASSERT_LE(model->rowCount(), 60);
    }
    EXPECT_EQ(model->cell(model->rowCount() - 1, 0), QStringLiteral("A0000300"));
    // -1 shows that the chosen row has left the model. The way back must therefore restore the
    // choice from its key, as its old row number means nothing by then.
    EXPECT_EQ(model->rowOfKey({QStringLiteral("A0000003")}), -1);
    for (int i = 0; i < 100 && !(model->atStart() && bar->value() == bar->minimum()); ++i) {
        bar->setValue(bar->minimum() + 1);
        bar->setValue(bar->minimum());
        ASSERT_LE(model->rowCount(), 60);
    }
    EXPECT_EQ(current(), QStringLiteral("A0000003")) << "the clicked ticket is the chosen one again";
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(grid->currentIndex().row(), {}));

    // Page by page with the keyboard, from the chosen ticket to the last.
    grid->setFocus();
    QStringList paged{current()};
    // Records the ticket reached by each key press. The zero padding lets the plain text sort
    // below prove that the order never went backwards.
    for (int i = 0; i < 100 && current() != QStringLiteral("A0000300"); ++i) {
        QTest::keyClick(grid, Qt::Key_PageDown);
        paged << current();
        ASSERT_LE(model->rowCount(), 60);
    }
    EXPECT_EQ(current(), QStringLiteral("A0000300"));
    QStringList sorted = paged;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(paged, sorted) << "each page further on";
    EXPECT_EQ(window->txtTicketID->text(), QStringLiteral("A0000300")) << "the keys choose as a click does";

    // Ctrl+Home and Ctrl+End reach the list's real ends, not those of the rows read so far.
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(current(), QStringLiteral("A0000001"));
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(current(), QStringLiteral("A0000300"));
    EXPECT_EQ(window->txtTicketID->text(), QStringLiteral("A0000300"));
    EXPECT_LE(model->rowCount(), 60);
}

} // namespace
