/*
 * Drives the sale window and its purchase list through a real main window, by clicks and key
 * events, and checks the fields, the messages and the rows left in the sales table. A typical path
 * goes from the sale form to the list, back for more tickets, and then to payment or cancellation,
 * after which a fresh sale window is expected. Answers to message boxes are queued on the scripted
 * user interface before the action that raises them, because the box is answered while that action
 * is still running. The clock, database, office and output folder come from one test environment
 * per test. Closed windows disappear only once their deferred deletion has been run, so lookups by
 * form name come after that step.
 */
#include "StoredSale.h"
#include "TestEnv.h"
#include "app/frmMain.h"
#include "core/ErrorReport.h"
#include "core/QrlError.h"
#include "data/Database.h"
#include "printing/PrinterBackend.h"
#include "printing/modLabel.h"
#include "sales/frmTicketPayUp.h"
#include "sales/frmTicketing.h"
#include "sales/modQRL.h"
#include "ui/TextField.h"
#include "ui/frmModSelect.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The sale window on a main window, as the clerk has it; tickets print into a PDF file.
class SaleWindow : public ::testing::Test
{
  protected:
    // Builds the world in dependency order: first the clock and the ticket output, then the main
    // window that uses the context, then the registration of the sale form, and last the
    // activation that keyboard focus needs.
    void SetUp() override
    {
        // A day far from the machine's: the window and its free seats follow the program's clock alone.
        env.clock().setNow(QDateTime(QDate(2008, 7, 10), QTime(9, 0)));
        pdf = QDir(env.folder()).filePath(QStringLiteral("printed.pdf"));
        // No backend is handed in, so the output path set next decides where tickets go.
        // ASaleWithoutAPrinterIsConfirmedOnceWithItsFile takes that path away again to test the
        // remaining case.
        modLabel::SetPrinterBackend(nullptr);
        modLabel::SetPdfOutput(pdf);
        main = std::make_unique<frmMain>(env.ctx());
        // Ties the menu action to a factory under a form name. open() triggers the action and
        // sale() looks the form up by name, so the name here and the one in sale() must stay the
        // same.
        main->registerChild(main->mnuTicketing, QStringLiteral("frmTicketing"),
                            [](AppContext& ctx, ChildHost& host) { return new frmTicketing(ctx, host); });
        main->show();
        // Qt gives focus to a widget only inside the active window. Without this line
        // QApplication::focusWidget() could be null, and press(), keys() and pressDelete() would
        // fail on their first assertion.
        QApplication::setActiveWindow(main.get());
    }
    // The output path is set through a free call and not through the fixture, so it is taken back
    // here before the next test. The main window goes while the context it was built on still
    // exists.
    void TearDown() override
    {
        modLabel::SetPdfOutput(QString());
        main.reset();
    }

    // Goes through the menu, as a clerk does, instead of constructing the form. The result is null
    // if no form of the expected type stands under the name afterwards, so tests that could fail
    // there assert on it before use.
    frmTicketing* open()
    {
        main->mnuTicketing->trigger();
        return sale();
    }
    // Looks the window up anew at each call and does not cache it: paying or cancelling replaces
    // the sale window, and a pointer kept from open() then no longer names the current one. A
    // missing child gives null, since qobject_cast passes null through.
    frmTicketing* sale()
    {
        return qobject_cast<frmTicketing*>(main->childForm(QStringLiteral("frmTicketing")));
    }
    // Null while no transaction has a list, which many tests use as proof that nothing was added.
    // The list appears with the first accepted ticket and is gone after payment, cancellation or
    // the removal of its last ticket, once settle() has run.
    frmTicketPayUp* payUp()
    {
        return qobject_cast<frmTicketPayUp*>(main->childForm(QStringLiteral("frmTicketPayUp")));
    }

    // Replaces the content by key events, so the field's own key handling takes part. The field is
    // emptied first and thus passes through an empty state even when the same text is typed again.
    // All keys go to this one field, even if it hands the focus on halfway; keys() behaves
    // differently there.
    void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    // A key as the clerk presses it: to whatever has the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The assertion ends this helper only, not the calling test: a fatal gtest failure returns
        // from the function it stands in. The failure is still recorded against the test.
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr) << "nothing has the focus";
        QTest::keyClick(to, key, modifiers);
    }
    void keys(const QString& text)
    {
        // The target is looked up again for each character, because a field may pass the focus on
        // when it is complete. After "a010" in the destination, for example, a fifth character
        // would reach the free-seat button and not the field.
        for (const QChar c : text) {
            QWidget* to = QApplication::focusWidget();
            ASSERT_NE(to, nullptr) << "nothing has the focus";
            QTest::keyClicks(to, QString(c));
        }
    }
    // Tab (or Shift+Tab) until the named control has the focus.
    void tabTo(const QString& name, Qt::Key key = Qt::Key_Tab)
    {
        // Presses nothing if the control already has the focus. The limit of 30 presses ends the
        // search when the control is not in the tab order or is disabled, and the assertion below
        // then reports it.
        for (int i = 0; i < 30 && focusName() != name; ++i) {
            press(key);
        }
        ASSERT_EQ(focusName(), name) << "not reached by " << (key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
    }
    // Delete as the X keyboard delivers it: with the text "\x7f".
    void pressDelete()
    {
        // The text is passed explicitly, so a field that judges keys by the text they carry sees a
        // character here. That is what DeleteWorksInEveryKeyedField relies on to show that Delete
        // is not swallowed as an unwanted character.
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr) << "nothing has the focus";
        QTest::sendKeyEvent(QTest::Click, to, Qt::Key_Delete, QString(QChar(0x7f)), Qt::NoModifier);
    }
    QString focusName()
    {
        // An empty result stands for no focus as well as for a focused widget without an object
        // name, so comparisons with a name fail in both cases.
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }

    // Counts the rows of the whole table and not those of one transaction. A sale stored through a
    // second context is included, as TwoTransactionsForOneSeatStoreOnlyTheFirst shows with its
    // expected count of 1.
    int sales() { return env.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄")")).toInt(); }
    // deleteLater() only posts an event, and these tests run no event loop that would deliver it.
    // Sending the deferred deletions here destroys the closed windows, so pointers to them must
    // not be followed afterwards.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Fills a reserved-seat ticket on train and stations and adds it to the list.
    void addTicket(frmTicketing* w, const QString& train, const QString& to, const QString& carriage,
                   const QString& seat)
    {
        // The train comes before the carriage and seat, because changing it empties a seat that
        // the window itself proposed. The origin is left as the form has it. Nothing is asserted:
        // a caller that expects a refusal queues the message first and checks the list afterwards.
        type(w->txtTrainNumber, train);
        type(w->txtStationID_Destination, to);
        type(w->txtCarriageNumber, carriage);
        type(w->txtCarriageSeatNumber, seat);
        w->sscTicketPurchase->click();
    }

    // Declared before the main window so that it is destroyed after it: members go in reverse
    // order, and the window holds on to the context from here.
    TestEnv env;
    QString pdf;
    std::unique_ptr<frmMain> main;
};

// Pins the defaults the other tests build on: they type neither date nor origin and count on the
// main line, reserved class, single trip and normal price being selected already.
TEST_F(SaleWindow, OpensOnTodayAndTheLocalStation)
{
    frmTicketing* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("乘車售票作業"));
    // Compared with the program's clock, which SetUp puts on 10 July 2008; the machine's date
    // would not match.
    EXPECT_EQ(w->txtDate->text(), env.clock().now().date().toString(QStringLiteral("yyyy/MM/dd")));
    EXPECT_EQ(w->txtStationID_Origin->text(), QStringLiteral("A001"));
    EXPECT_EQ(w->sspStationName_Origin->text(), QStringLiteral("嵐谷"));
    EXPECT_TRUE(w->ssoLineA->isChecked());
    EXPECT_TRUE(w->ssoCarriageClassA->isChecked());
    EXPECT_TRUE(w->ssoTicketTripSingle->isChecked());
    EXPECT_TRUE(w->ssoTicketPriceA->isChecked());
    // The price follows from the stations, class and trip type, so the clerk cannot type into it
    // under the normal price.
    EXPECT_FALSE(w->txtTicketPrice->isEnabled());
    EXPECT_EQ(w->sscTicketPurchase->text(), QStringLiteral("新增至交易購票清單(&N)"));
}

// The office decides how the window opens, so it is set before open(). B002 opens on the branch
// line; A017 opens on the main line, although the branch line can also be chosen from there.
TEST_F(SaleWindow, BranchLineOfficesOpenOnTheirLine)
{
    env.ctx().sLocalStationID = QStringLiteral("B002");
    frmTicketing* w = open();
    EXPECT_TRUE(w->ssoLineB->isChecked());
    EXPECT_EQ(w->txtStationID_Origin->text(), QStringLiteral("B002"));
    EXPECT_TRUE(w->txtStationID_Destination->text().isEmpty());
    EXPECT_FALSE(w->txtTrainNumber->isEnabled());
    EXPECT_TRUE(w->ssoCarriageClassB->isChecked());
    // With bolUnloadMe set, close() unloads the window, and settle() then deletes it. Both are
    // needed before the office changes, so that the next open() builds a new window that starts
    // from the new office.
    w->bolUnloadMe = true;
    w->close();
    settle();

    env.ctx().sLocalStationID = QStringLiteral("A017");
    w = open();
    EXPECT_TRUE(w->ssoLineA->isChecked());
    EXPECT_TRUE(w->txtStationID_Destination->text().isEmpty());
    w->ssoLineB->click();
    // Switching the line at A017 fills in the destination by itself, and with both ends known the
    // fare appears without a further key.
    EXPECT_EQ(w->txtStationID_Destination->text(), QStringLiteral("B002"));
    EXPECT_EQ(w->txtTicketPrice->text(), QStringLiteral("95")) << "class 2 fare A017-B002 on the branch line";
}

// Follows one ticket through the whole path: form, free-seat query, list, payment, stored row,
// printed file and the fresh window for the next customer.
TEST_F(SaleWindow, AWholeSaleFromTheKeyboardIsStoredAndPrinted)
{
    frmTicketing* w = open();
    type(w->txtTrainNumber, QStringLiteral("5"));
    // Typed in lower case on purpose: the field turns it into capitals, and the station name and
    // fare are found from the converted code.
    type(w->txtStationID_Destination, QStringLiteral("a010"));
    EXPECT_EQ(w->txtStationID_Destination->text(), QStringLiteral("A010"));
    EXPECT_EQ(w->sspStationName_Destination->text(), QStringLiteral("翠嶺"));
    EXPECT_EQ(w->txtTicketPrice->text(), QStringLiteral("196"));
    w->sscTicketQuery->click();
    // The query picks the first free seat. With nothing sold and nothing in the list, that is
    // carriage 1, seat 1.
    EXPECT_EQ(w->txtCarriageNumber->text(), QStringLiteral("1"));
    EXPECT_EQ(w->txtCarriageSeatNumber->text(), QStringLiteral("1"));
    QTest::keyClick(w, Qt::Key_N, Qt::AltModifier);
    // A hidden sale window means that Alt+N has already put the ticket into the list. Clicking
    // regardless would ask for the ticket a second time and upset the row count below.
    if (w->isVisible()) {
        w->sscTicketPurchase
            ->click(); // the access key needs a focused window; the button is the same command
    }
    frmTicketPayUp* list = payUp();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->flxMain->rowCount(), 1);
    EXPECT_EQ(list->flxMain->item(0, 0)->text(), QStringLiteral("A0000001"));
    EXPECT_EQ(list->sspTotalPrice->text(), QStringLiteral("196"));
    type(list->txtActualReceive, QStringLiteral("500"));
    // The change follows while the amount is typed: 500 received less 196 due leaves 304.
    EXPECT_EQ(list->sspRemain->text(), QStringLiteral("304"));

    // Queued before the click, since the confirmation is raised and answered inside it.
    // lastPrompt() then holds what was shown.
    env.ui().expectMessage();
    list->sscPayUp->click();
    EXPECT_TRUE(env.ui().lastPrompt().text.startsWith(QStringLiteral("儲存成功")));
    EXPECT_EQ(env.ui().lastPrompt().title, QStringLiteral("購票交易"));
    EXPECT_EQ(sales(), 1);
    EXPECT_TRUE(QFile::exists(pdf));
    // The list and the used sale window are deleted here. Without this, payUp() could still find
    // the list that is on its way out.
    settle();
    EXPECT_EQ(payUp(), nullptr);
    frmTicketing* fresh = sale();
    ASSERT_NE(fresh, nullptr);
    // The form is replaced and not merely emptied, so no state of the finished sale can reach the
    // next customer. Code that keeps a pointer to the sale window has to fetch it again after a
    // payment.
    EXPECT_NE(fresh, w);
    EXPECT_EQ(fresh->intTicketCount(), 0);
    EXPECT_EQ(fresh->txtStationID_Origin->text(), QStringLiteral("A001"));
}

// One purchase click per leg: the first stores the outbound leg in the list and turns the form
// round, the second adds the return leg and ends the journey. Station fields are locked in
// between, so the two legs belong together.
TEST_F(SaleWindow, AReturnJourneyRunsBothLegs)
{
    frmTicketing* w = open();
    type(w->txtTrainNumber, QStringLiteral("5"));
    type(w->txtStationID_Destination, QStringLiteral("A010"));
    w->ssoTicketTripDouble->click();
    EXPECT_EQ(w->txtTrainDualTrip->text(), QStringLiteral("去程"));
    type(w->txtCarriageNumber, QStringLiteral("2"));
    type(w->txtCarriageSeatNumber, QStringLiteral("3"));
    w->sscTicketPurchase->click();

    // The return leg: stations exchanged, train cleared, the return price.
    EXPECT_EQ(w->txtStationID_Origin->text(), QStringLiteral("A010"));
    EXPECT_EQ(w->txtStationID_Destination->text(), QStringLiteral("A001"));
    EXPECT_EQ(w->txtTrainDualTrip->text(), QStringLiteral("回程"));
    EXPECT_TRUE(w->txtTrainNumber->text().isEmpty());
    EXPECT_FALSE(w->txtStationID_Origin->isEnabled());
    EXPECT_EQ(w->txtTicketPrice->text(), QStringLiteral("138")) << "0.7 of 196, rounded up";
    // The list is in front from here on, but the test keeps filling the sale form behind it
    // without pressing the button that leads back. Both forms stay alive for the whole
    // transaction.
    EXPECT_TRUE(payUp()->isVisible());

    // Train 5 took the outbound leg from A001 to A010, so it runs the wrong way for A010 to A001.
    // The ticket is refused and the form stays in the return step; train 6 is then accepted.
    type(w->txtTrainNumber, QStringLiteral("5"));
    env.ui().expectMessage();
    w->sscTicketPurchase->click();
    EXPECT_EQ(env.ui().lastPrompt().text, QStringLiteral("車行方向起迄站輸入錯誤\r\n\r\n "));
    type(w->txtTrainNumber, QStringLiteral("6"));
    type(w->txtCarriageNumber, QStringLiteral("1"));
    type(w->txtCarriageSeatNumber, QStringLiteral("1"));
    w->sscTicketPurchase->click();
    frmTicketPayUp* list = payUp();
    // Fatal on purpose: the cells of row 1 are followed as pointers below, and a missing row would
    // give null there.
    ASSERT_EQ(list->flxMain->rowCount(), 2);
    EXPECT_EQ(list->flxMain->item(0, 10)->text(), QStringLiteral("去程"));
    EXPECT_EQ(list->flxMain->item(1, 10)->text(), QStringLiteral("回程"));
    EXPECT_EQ(list->flxMain->item(1, 11)->text(), QStringLiteral("138"));
    // The outbound fare of 196 and the return fare of 138 make 334. The return fare comes from 0.7
    // × 196 = 137.2, taken up to the next whole amount.
    EXPECT_EQ(list->sspTotalPrice->text(), QStringLiteral("334"));
    // The journey is over: the form is open again for a single ticket from the office.
    EXPECT_TRUE(w->ssoTicketTripSingle->isChecked());
    EXPECT_EQ(w->txtStationID_Origin->text(), QStringLiteral("A001"));
    EXPECT_TRUE(w->txtStationID_Origin->isEnabled());
}

// A seat counts as taken as soon as it is in the open list, before any sale is stored. The test
// checks this from both sides: what the window proposes, and what it accepts from the clerk.
TEST_F(SaleWindow, ASeatInTheListIsNeitherProposedNorTakenTwice)
{
    frmTicketing* w = open();
    addTicket(w, QStringLiteral("5"), QStringLiteral("A010"), QStringLiteral("1"), QStringLiteral("1"));
    // After the first seat went into the list the grid proposes the next one.
    EXPECT_EQ(w->txtCarriageSeatNumber->text(), QStringLiteral("2"));
    // Carriage and seat are checked together, columns 2 and 3 of the grid, because seat 1 of
    // another carriage may well be offered.
    for (int r = 0; r < w->flxMain->rowCount(); ++r) {
        EXPECT_FALSE(w->flxMain->item(r, 2)->text() == QStringLiteral("1") &&
                     w->flxMain->item(r, 3)->text() == QStringLiteral("1"));
    }
    payUp()->sscMultiPurchase->click();
    EXPECT_TRUE(w->isVisible());
    env.ui().expectMessage();
    // The destination differs from that of the first ticket, but train, date, carriage and seat
    // are the same, which is enough for the refusal. The row count below shows that the list was
    // left alone.
    addTicket(w, QStringLiteral("5"), QStringLiteral("A005"), QStringLiteral("1"), QStringLiteral("1"));
    EXPECT_EQ(env.ui().lastPrompt().title, QStringLiteral("新增至交易購票清單"));
    EXPECT_TRUE(env.ui().lastPrompt().text.startsWith(QStringLiteral("劃位重複")));
    EXPECT_EQ(payUp()->flxMain->rowCount(), 1);
    // Unreserved, the same numbers are no seat at all.
    w->ssoCarriageClassB->click();
    // The carriage and seat numbers are still in the form, yet an unreserved ticket claims no
    // seat, so the same click that was refused a moment ago now adds a second row.
    w->sscTicketPurchase->click();
    EXPECT_EQ(payUp()->flxMain->rowCount(), 2);
}

// Another window sells the seat this one proposed while its list was open: back from the list, the
// window proposes a seat that is still free.
TEST_F(SaleWindow, BackFromTheListTheSeatsSoldMeanwhileAreNoLongerProposed)
{
    frmTicketing* w = open();
    addTicket(w, QStringLiteral("5"), QStringLiteral("A010"), QStringLiteral("1"), QStringLiteral("1"));
    // Fatal because the rest depends on it: the other window sells exactly seat 2, and only a
    // proposal of seat 2 can then become outdated.
    ASSERT_EQ(w->txtCarriageSeatNumber->text(), QStringLiteral("2"));
    ScriptedInteraction* otherUi = nullptr;
    // A second context stands for another running program: it has its own database connection and
    // its own scripted user interface, which is returned through otherUi. The sale is written
    // straight to the table, so this window gets no notice of it.
    auto other = env.openSecondContext(otherUi);
    storeSale(other->db(), {.ticket = QStringLiteral("A0000901"),
                            .soldAt = env.clock().now(),
                            .rideDate = env.clock().today(),
                            .destination = QStringLiteral("A010"),
                            .carriageClass = 1,
                            .carriage = 1,
                            .seat = 2,
                            .price = 196,
                            .transaction = QStringLiteral("X0000901"),
                            .keepDayTotals = false});
    // Coming back from the list has to read the free seats again. Seat 1 is in the list and seat 2
    // is now sold, so the proposal must move to seat 3; keeping the earlier result would offer
    // seat 2.
    payUp()->sscMultiPurchase->click();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->txtCarriageNumber->text(), QStringLiteral("1"));
    EXPECT_EQ(w->txtCarriageSeatNumber->text(), QStringLiteral("3"));
    for (int r = 0; r < w->flxMain->rowCount(); ++r) {
        EXPECT_FALSE(w->flxMain->item(r, 2)->text() == QStringLiteral("1") &&
                     w->flxMain->item(r, 3)->text() == QStringLiteral("2"))
            << "the seat sold by the other window is listed";
    }
}

// The cancel button and the close box lead to the same question, with No as the default so that a
// careless Enter keeps the tickets. No leaves the very same list; Yes discards it without storing
// a row.
TEST_F(SaleWindow, CancelAskedAndAnsweredBothWays)
{
    frmTicketing* w = open();
    addTicket(w, QStringLiteral("211"), QStringLiteral("A003"), QStringLiteral("2"), QStringLiteral("9"));
    frmTicketPayUp* list = payUp();
    env.ui().expectMessage(MsgResult::No);
    list->sscCancel->click();
    EXPECT_EQ(env.ui().lastPrompt().title, QStringLiteral("是否取消交易"));
    EXPECT_EQ(env.ui().lastPrompt().defaultButton, MsgResult::No);
    // Compares the pointer, so it would also notice a list that had been closed and rebuilt with
    // the same content.
    EXPECT_EQ(payUp(), list);
    EXPECT_EQ(list->flxMain->rowCount(), 1);

    // The close box asks the same; Yes drops the transaction and opens a fresh sale window.
    env.ui().expectMessage(MsgResult::Yes);
    list->close();
    settle();
    EXPECT_EQ(payUp(), nullptr);
    EXPECT_EQ(sales(), 0);
    ASSERT_NE(sale(), nullptr);
    EXPECT_EQ(sale()->intTicketCount(), 0);
}

// Closing the sale window has three outcomes, all covered here: with tickets in the list it merely
// hides, in the return step it asks first, and after Yes it takes the whole transaction with it.
TEST_F(SaleWindow, ClosingTheSaleWindowDuringATransactionShowsTheList)
{
    frmTicketing* w = open();
    addTicket(w, QStringLiteral("5"), QStringLiteral("A010"), QStringLiteral("3"), QStringLiteral("4"));
    payUp()->sscMultiPurchase->click();
    ASSERT_TRUE(w->isVisible());
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(payUp()->isVisible());
    // The window was hidden and not unloaded: the lookup still finds the same object, so the form
    // keeps its state for the next ticket.
    EXPECT_EQ(sale(), w);

    // In the return-leg step the clerk is asked first; No keeps everything.
    payUp()->sscMultiPurchase->click();
    type(w->txtStationID_Destination, QStringLiteral("A010"));
    w->ssoTicketTripDouble->click();
    // Only the seat number is typed; train and carriage are whatever the form still holds. Seat 5
    // differs from seat 4 of the first ticket, which keeps the two from colliding.
    type(w->txtCarriageSeatNumber, QStringLiteral("5"));
    w->sscTicketPurchase->click();
    payUp()->sscMultiPurchase->click();
    env.ui().expectMessage(MsgResult::No);
    // The question is asked once through the exit button and once through close(), so both ways
    // out are covered. After No the two rows are still there, the outbound leg included.
    w->sscExit->click();
    EXPECT_EQ(env.ui().lastPrompt().title, QStringLiteral("確定離開？"));
    EXPECT_EQ(sale(), w);
    EXPECT_EQ(payUp()->flxMain->rowCount(), 2);
    env.ui().expectMessage(MsgResult::Yes);
    w->close();
    settle();
    EXPECT_EQ(payUp(), nullptr);
    // Unlike a cancel in the list, leaving the sale window this way opens no fresh one: the clerk
    // wanted out, so both forms are gone.
    EXPECT_EQ(sale(), nullptr);
    EXPECT_EQ(sales(), 0);
}

// The list checks seats when a ticket is added, but another program can sell the seat before
// payment. The save has to look again, and it must store nothing if the seat is gone.
TEST_F(SaleWindow, TwoTransactionsForOneSeatStoreOnlyTheFirst)
{
    frmTicketing* w = open();
    addTicket(w, QStringLiteral("5"), QStringLiteral("A010"), QStringLiteral("3"), QStringLiteral("5"));
    frmTicketPayUp* first = payUp();

    // Another office window (another program instance) sells the seat first.
    ScriptedInteraction* otherUi = nullptr;
    auto other = env.openSecondContext(otherUi);
    // Starts from a bare record and sets what makes two sales compete for a seat: date, line,
    // train, class, carriage and seat. All six match the ticket that waits in the list.
    StoredSale theirs = bareSale(QStringLiteral("B0000001"));
    theirs.rideDate = env.clock().now().date();
    theirs.line = 1;
    theirs.train = 5;
    theirs.carriageClass = 1;
    theirs.carriage = 3;
    theirs.seat = 5;
    storeSale(other->db(), theirs);
    env.ui().expectMessage();
    first->sscPayUp->click();
    EXPECT_TRUE(env.ui().lastPrompt().text.startsWith(QStringLiteral("重覆劃位，儲存失敗！")));
    // The one row is the sale of the other program. A count of 2 would mean that the same seat was
    // sold twice.
    EXPECT_EQ(sales(), 1);
    EXPECT_EQ(payUp(), first) << "the list stays for the clerk to cancel";
}

// A missing fare must neither leave an earlier price standing nor let a ticket through. The
// refusal names the stations concerned and puts the focus on the destination, where the clerk can
// correct it.
TEST_F(SaleWindow, APairWithoutAFareShowsNoPriceAndIsRefused)
{
    frmTicketing* w = open();
    type(w->txtTrainNumber, QStringLiteral("5"));
    type(w->txtStationID_Destination, QStringLiteral("A010"));
    // The main line's fare has to be on show first, otherwise the check for an empty price below
    // would prove nothing.
    ASSERT_EQ(w->txtTicketPrice->text(), QStringLiteral("196"));
    // The branch line has no fare from A001: the main line's fare must not stay behind.
    w->ssoLineB->click();
    type(w->txtStationID_Destination, QStringLiteral("B002"));
    EXPECT_TRUE(w->txtTicketPrice->text().isEmpty());
    env.ui().expectMessage();
    w->sscTicketPurchase->click();
    EXPECT_EQ(env.ui().lastPrompt().title, QStringLiteral("表單欄位檢查"));
    EXPECT_TRUE(env.ui().lastPrompt().text.contains(QStringLiteral("A001")));
    EXPECT_TRUE(env.ui().lastPrompt().text.contains(QStringLiteral("B002")));
    EXPECT_EQ(payUp(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), w->txtStationID_Destination);
    w->bolUnloadMe = true;
    w->close();
    settle();

    // A fresh window on the branch line: A001 is no station of that line, whatever the destination.
    w = open();
    w->ssoLineB->click();
    // B001 belongs to the branch line while the origin A001 does not, so here the message names
    // the line as well as the station.
    type(w->txtStationID_Destination, QStringLiteral("B001"));
    EXPECT_TRUE(w->txtTicketPrice->text().isEmpty());
    env.ui().expectMessage();
    w->sscTicketPurchase->click();
    EXPECT_TRUE(env.ui().lastPrompt().text.contains(QStringLiteral("A001")));
    EXPECT_TRUE(env.ui().lastPrompt().text.contains(QStringLiteral("雲峰線")));
    EXPECT_EQ(payUp(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), w->txtStationID_Destination);
}

// Runs a whole branch-line journey from each end. The form must finish with the office as origin
// and the other end as destination, which fails if the stations are exchanged once too often or
// once too few.
TEST_F(SaleWindow, ABranchLineReturnJourneyAtAJunctionOfficeEndsWhereItBegan)
{
    struct Case
    {
        const char* office;
        const char* destination; // typed, or proposed by the line switch when empty
        // The far end of the journey: the origin of the return leg, and the destination the form
        // shows again once both legs are in the list.
        const char* expected;
    };
    const Case cases[] = {{"A017", "", "B002"}, {"B002", "A017", "A017"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.office);
        env.ctx().sLocalStationID = QString::fromLatin1(c.office);
        frmTicketing* w = open();
        w->ssoLineB->click();
        if (*c.destination) {
            type(w->txtStationID_Destination, QString::fromLatin1(c.destination));
        }
        w->ssoTicketTripDouble->click();
        // No train or seat is typed, since the branch line is sold unreserved. The first click
        // adds the outbound leg and turns the stations round; the second adds the return leg.
        w->sscTicketPurchase->click();
        ASSERT_EQ(w->txtStationID_Origin->text(), QString::fromLatin1(c.expected)) << "the return leg";
        w->sscTicketPurchase->click();
        ASSERT_NE(payUp(), nullptr);
        EXPECT_EQ(payUp()->flxMain->rowCount(), 2);
        payUp()->sscMultiPurchase->click();
        EXPECT_EQ(w->txtStationID_Origin->text(), QString::fromLatin1(c.office));
        EXPECT_EQ(w->txtStationID_Destination->text(), QString::fromLatin1(c.expected));
        EXPECT_TRUE(w->ssoTicketTripSingle->isChecked());
        EXPECT_TRUE(w->ssoLineB->isChecked());
        EXPECT_FALSE(w->txtTrainNumber->isEnabled());
        EXPECT_EQ(w->txtTicketPrice->text(), QStringLiteral("95")) << "the single class 2 fare A017-B002";
        env.ui().expectMessage(MsgResult::Yes);
        payUp()->sscCancel->click();
        settle();
        // Cancelling the list opened a fresh sale window for the office of this pass. It has to go
        // too, so that the next pass opens one for its own office.
        sale()->bolUnloadMe = true;
        sale()->close();
        settle();
    }
}

// The table has been cut down to carriage 1, seat 1 for each train. One ticket in the list
// therefore fills the train, although nothing has been sold yet.
TEST_F(SaleWindow, AFullTrainIsSaidSoAndItsSeatFieldsCleared)
{
    // One sellable seat per train.
    env.db().execute(QStringLiteral(
        R"(UPDATE "B_列車座位表" SET "可劃位" = 0 WHERE NOT ("車廂編號" = 1 AND "座位編號" = 1))"));
    frmTicketing* w = open();
    type(w->txtTrainNumber, QStringLiteral("211"));
    type(w->txtStationID_Destination, QStringLiteral("A005"));
    w->sscTicketQuery->click();
    ASSERT_EQ(w->txtCarriageSeatNumber->text(), QStringLiteral("1"));
    w->sscTicketPurchase->click();
    payUp()->sscMultiPurchase->click();
    EXPECT_TRUE(w->txtCarriageNumber->text().isEmpty()) << "the seat just listed is not proposed again";
    EXPECT_TRUE(w->txtCarriageSeatNumber->text().isEmpty());

    // Typed by hand so that there is something to clear: the query finds no free seat and must not
    // leave numbers standing that look like its answer.
    type(w->txtCarriageNumber, QStringLiteral("1"));
    type(w->txtCarriageSeatNumber, QStringLiteral("1"));
    env.ui().expectMessage();
    w->sscTicketQuery->click();
    EXPECT_EQ(env.ui().lastPrompt().title, QStringLiteral("餘票查詢"));
    EXPECT_TRUE(env.ui().lastPrompt().text.startsWith(QStringLiteral("此車次已無空位")));
    // The message has to say which train on which day is full, since the clerk may be comparing
    // several.
    EXPECT_TRUE(env.ui().lastPrompt().text.contains(w->txtDate->text()));
    EXPECT_TRUE(env.ui().lastPrompt().text.contains(QStringLiteral("211")));
    EXPECT_TRUE(w->txtCarriageNumber->text().isEmpty());
    EXPECT_TRUE(w->txtCarriageSeatNumber->text().isEmpty());
    EXPECT_EQ(w->flxMain->rowCount(), 0);
}

// A date before the program's clock may be sold, but only after a question whose default is No. 15
// March 2008 lies before 10 July 2008 and so triggers it.
TEST_F(SaleWindow, APastTravelDateIsConfirmedFirst)
{
    frmTicketing* w = open();
    type(w->txtDate, QStringLiteral("2008/03/15"));
    env.ui().expectMessage(MsgResult::No);
    addTicket(w, QStringLiteral("5"), QStringLiteral("A010"), QStringLiteral("1"), QStringLiteral("1"));
    ASSERT_EQ(env.ui().prompts().size(), 1u);
    const auto& asked = env.ui().lastPrompt();
    EXPECT_EQ(asked.icon, MsgIcon::Question);
    EXPECT_EQ(asked.buttons, MsgButtons::YesNo);
    EXPECT_EQ(asked.defaultButton, MsgResult::No);
    EXPECT_TRUE(asked.text.contains(QStringLiteral("2008/03/15")));
    EXPECT_EQ(payUp(), nullptr) << "No adds nothing";
    EXPECT_EQ(QApplication::focusWidget(), w->txtDate);

    env.ui().expectMessage(MsgResult::Yes);
    // A plain second click is enough: after No the form still holds all that was typed, so the
    // clerk need not enter the ticket again.
    w->sscTicketPurchase->click();
    ASSERT_NE(payUp(), nullptr);
    EXPECT_EQ(payUp()->flxMain->item(0, 1)->text(), QStringLiteral("2008/03/15"));

    // Today's tickets go in without a question.
    payUp()->sscMultiPurchase->click();
    type(w->txtDate, env.clock().today().toString(QStringLiteral("yyyy/MM/dd")));
    // Drops the prompts recorded so far, so that the empty list below speaks for the ticket of
    // today alone.
    env.ui().clear();
    addTicket(w, QStringLiteral("5"), QStringLiteral("A010"), QStringLiteral("1"), QStringLiteral("2"));
    EXPECT_TRUE(env.ui().prompts().empty());
    EXPECT_EQ(payUp()->flxMain->rowCount(), 2);
}

// The focus is checked after nearly each step, because every key goes to whatever control has it.
// One change in the tab order or in where a window opens its focus sends the following keys
// elsewhere, and the assertions show at which step.
TEST_F(SaleWindow, ThreeTicketsSoldWithTheKeyboardOnly)
{
    frmTicketing* w = open();
    ASSERT_EQ(focusName(), QStringLiteral("txtStationID_Destination"));

    // A reserved return journey A001→A010: train 5 out, train 6 back.
    tabTo(QStringLiteral("txtTrainNumber"), Qt::Key_Backtab);
    keys(QStringLiteral("5"));
    // The first Enter leaves the train field for the origin, the second leaves the origin, which
    // is already filled, for the destination.
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    ASSERT_EQ(focusName(), QStringLiteral("txtStationID_Destination"));
    keys(QStringLiteral("a010"));
    // The fourth character of the code has already moved the focus off the destination. The access
    // key works from wherever the focus is inside the window.
    press(Qt::Key_R, Qt::AltModifier);
    ASSERT_FALSE(w->txtCarriageSeatNumber->text().isEmpty()) << "a seat is proposed";
    tabTo(QStringLiteral("ssoTicketTripSingle"));
    // An arrow key selects the neighbour within a group of radio buttons, which is how the trip
    // type is changed without a mouse.
    press(Qt::Key_Right);
    ASSERT_TRUE(w->ssoTicketTripDouble->isChecked());
    ASSERT_EQ(w->txtTrainDualTrip->text(), QStringLiteral("去程"));
    press(Qt::Key_N, Qt::AltModifier);
    frmTicketPayUp* list = payUp();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(focusName(), QStringLiteral("txtActualReceive")) << "the list opens on the amount received";

    // Alt+N has a different meaning in each window: in the sale form it adds the ticket, in the
    // list it goes back for another one. The checks of the focus in between make sure which window
    // receives it.
    press(Qt::Key_N, Qt::AltModifier); // 繼續購票
    ASSERT_TRUE(w->isVisible());
    ASSERT_EQ(focusName(), QStringLiteral("txtTrainNumber")) << "the return leg's stations are fixed";
    keys(QStringLiteral("6"));
    press(Qt::Key_R, Qt::AltModifier);
    press(Qt::Key_N, Qt::AltModifier);
    ASSERT_EQ(list->flxMain->rowCount(), 2);
    ASSERT_EQ(focusName(), QStringLiteral("txtActualReceive"));

    // An unreserved single A001→A005 on train 211.
    press(Qt::Key_N, Qt::AltModifier);
    ASSERT_EQ(focusName(), QStringLiteral("txtStationID_Destination"));
    tabTo(QStringLiteral("txtTrainNumber"), Qt::Key_Backtab);
    keys(QStringLiteral("211"));
    tabTo(QStringLiteral("txtStationID_Destination"));
    keys(QStringLiteral("a005"));
    tabTo(QStringLiteral("ssoCarriageClassA"));
    press(Qt::Key_Right);
    ASSERT_TRUE(w->ssoCarriageClassB->isChecked());
    // No seat query this time: the unreserved class needs no seat, so the ticket goes in directly.
    press(Qt::Key_N, Qt::AltModifier);
    ASSERT_EQ(list->flxMain->rowCount(), 3);
    ASSERT_EQ(focusName(), QStringLiteral("txtActualReceive"));

    // The amount received, typed, and Enter pays up.
    const qint32 due = list->funGetTotalPrice();
    keys(QStringLiteral("1000"));
    // The expected text carries no thousands separator, which is right because the change from
    // 1000 stays below 1,000.
    EXPECT_EQ(list->sspRemain->text(), QString::number(1000 - due));
    env.ui().expectMessage();
    press(Qt::Key_Return);
    ASSERT_FALSE(env.ui().prompts().empty());
    EXPECT_TRUE(env.ui().lastPrompt().text.startsWith(QStringLiteral("儲存成功")));
    EXPECT_EQ(sales(), 3);
    EXPECT_TRUE(QFile::exists(pdf));

    QList<QVariantList> stored;
    Query q(
        env.db(),
        QStringLiteral(
            R"(SELECT "車種", "車程別", "車次", "起站代碼", "迄站代碼", "票價" FROM "O_售票紀錄" ORDER BY "車票編號")"));
    // Rows come back in the order of the ticket numbers, which is the order in which the tickets
    // entered the list. The comparison below by index depends on it.
    while (q.next()) {
        stored.append({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5)});
    }
    ASSERT_EQ(stored.size(), 3);
    // Asked from the fare function and not written as a number, so the stored price is compared
    // with the program's own fare for the same journey.
    const qint32 unreservedFare =
        modQRL::GetTicketPrice(env.ctx(), 1, 2, QStringLiteral("A001"), QStringLiteral("A005"), 1, 0);
    // One row per stored ticket. The trip codes in use are 1 for the outbound leg, 2 for the
    // return leg and 0 for a single; the class is 1 for reserved and 2 for unreserved.
    const struct
    {
        int carriageClass, trip, train;
        const char *from, *to;
        qint32 price;
    } expected[] = {{1, 1, 5, "A001", "A010", 196},
                    {1, 2, 6, "A010", "A001", 138},
                    {2, 0, 211, "A001", "A005", unreservedFare}};
    qint64 sum = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stored[i][0].toInt(), expected[i].carriageClass);
        EXPECT_EQ(stored[i][1].toInt(), expected[i].trip);
        EXPECT_EQ(stored[i][2].toInt(), expected[i].train);
        EXPECT_EQ(stored[i][3].toString(), QString::fromLatin1(expected[i].from));
        EXPECT_EQ(stored[i][4].toString(), QString::fromLatin1(expected[i].to));
        EXPECT_EQ(stored[i][5].toInt(), expected[i].price);
        sum += stored[i][5].toInt();
    }
    // Ties the table to the window: what was stored must add up to the amount that the list asked
    // the customer for before the payment.
    EXPECT_EQ(sum, due);
}

// The first 12 columns are for the clerk and must fit at the opening size; the 6 after them carry
// codes and are kept at width 0. Adding or moving a column means adjusting both ranges here and
// the column indexes used in the other tests.
TEST_F(SaleWindow, ThePurchaseListShowsEveryColumnOfATicketAtItsOpeningSize)
{
    frmTicketing* w = open();
    addTicket(w, QStringLiteral("5"), QStringLiteral("A008"), QStringLiteral("6"), QStringLiteral("24"));
    frmTicketPayUp* list = payUp();
    ASSERT_NE(list, nullptr);
    QTableWidget* grid = list->flxMain;
    ASSERT_EQ(grid->columnCount(), 18) << "the codes stay in the row for the save";
    // Heading and cells may use different fonts, so each text is measured with its own.
    const QFontMetrics heading(grid->horizontalHeader()->font());
    const QFontMetrics cell(grid->font());
    for (int c = 0; c < 12; ++c) {
        const QString title = grid->horizontalHeaderItem(c)->text();
        SCOPED_TRACE(title.toStdString());
        // Left edge plus width gives the right edge of the column within the visible area. If that
        // is beyond the viewport, the clerk would have to scroll to read it.
        EXPECT_LE(grid->columnViewportPosition(c) + grid->columnWidth(c), grid->viewport()->width())
            << "visible without scrolling";
        EXPECT_GE(grid->columnWidth(c), heading.horizontalAdvance(title));
        EXPECT_GE(grid->columnWidth(c), cell.horizontalAdvance(grid->item(0, c)->text()));
    }
    for (int c = 12; c < 18; ++c) {
        EXPECT_EQ(grid->columnWidth(c), 0) << "bookkeeping column " << c;
        // Width 0 hides a column but must not mean that it was left unfilled, since the values are
        // taken from the row later.
        EXPECT_FALSE(grid->item(0, c)->text().isEmpty());
    }
}

// The amount field is where the clerk ends up each time the list comes to the front, so payment
// needs no mouse. The test also covers what the field does with a large amount and with one that
// is too small.
TEST_F(SaleWindow, TheAmountReceivedIsReachedAndPaidFromTheKeyboard)
{
    frmTicketing* w = open();
    addTicket(w, QStringLiteral("5"), QStringLiteral("A010"), QStringLiteral("2"), QStringLiteral("2"));
    frmTicketPayUp* list = payUp();
    ASSERT_EQ(focusName(), QStringLiteral("txtActualReceive"));

    // The grid is left by Tab, not walked.
    list->flxMain->setFocus();
    // A table normally uses Tab to step from cell to cell, which would hold the clerk inside the
    // grid.
    press(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), list->flxMain);

    // A group's payment: six digits, and the change beyond 9,999 shown.
    list->txtActualReceive->setFocus();
    keys(QStringLiteral("120000"));
    EXPECT_EQ(list->txtActualReceive->text(), QStringLiteral("120000"));
    // 120,000 less the fare of 196 leaves 119,804.
    EXPECT_EQ(list->sspRemain->text(), QStringLiteral("119,804")) << "with thousands separators";

    // Short of the due, Enter stays and saves nothing.
    list->txtActualReceive->selectAll();
    keys(QStringLiteral("100"));
    // 100 does not cover the 196 due. No message is queued, as the field simply keeps the focus.
    press(Qt::Key_Return);
    EXPECT_EQ(sales(), 0);
    EXPECT_EQ(focusName(), QStringLiteral("txtActualReceive"));

    // Back from the sale window the focus is in the amount again.
    list->sscMultiPurchase->click();
    ASSERT_TRUE(w->isVisible());
    w->sscExit->click();
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(focusName(), QStringLiteral("txtActualReceive"));

    list->txtActualReceive->selectAll();
    keys(QStringLiteral("500"));
    env.ui().expectMessage();
    // Key_Enter is the key on the number pad, Key_Return the one in the main block. Qt reports
    // them as different keys, so both have to pay.
    press(Qt::Key_Enter);
    EXPECT_TRUE(env.ui().lastPrompt().text.startsWith(QStringLiteral("儲存成功")));
    EXPECT_EQ(sales(), 1);
}

// Each child form sits in a frame of the main window. Hiding the form has to hide its frame and
// drop its entry from the window menu, and showing it has to bring both back.
TEST_F(SaleWindow, AHiddenChildWindowLeavesNoFrameAndNoWindowListEntry)
{
    frmTicketing* w = open();
    auto* saleFrame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_NE(saleFrame, nullptr);
    addTicket(w, QStringLiteral("5"), QStringLiteral("A010"), QStringLiteral("1"), QStringLiteral("3"));
    EXPECT_FALSE(saleFrame->isVisible()) << "no empty frame behind the list";
    auto listed = [this] {
        // The menu is brought up to date when it is about to open. Emitting the signal does that
        // without showing the menu, so the actions read next are current.
        emit main->mnuWindows->aboutToShow();
        QStringList titles;
        for (QAction* a : main->mnuWindows->actions()) {
            titles << a->text();
        }
        return titles.join(QLatin1Char('|'));
    };
    EXPECT_FALSE(listed().contains(QStringLiteral("乘車售票作業")));
    EXPECT_TRUE(listed().contains(QStringLiteral("交易購票結帳清單")));

    payUp()->sscMultiPurchase->click();
    EXPECT_TRUE(saleFrame->isVisible());
    EXPECT_TRUE(listed().contains(QStringLiteral("乘車售票作業")));
    EXPECT_FALSE(listed().contains(QStringLiteral("交易購票結帳清單")));

    // A minimised frame stays in the main window.
    w->sscExit->click();
    auto* listFrame = qobject_cast<QMdiSubWindow*>(payUp()->parentWidget());
    // Minimising also changes the state of the frame, and must not be taken for hiding: a frame
    // that vanished here could not be restored by the clerk.
    listFrame->showMinimized();
    EXPECT_TRUE(listFrame->isVisible());
}

// Covers each kind of field, as they differ in which characters they accept. Delete must work in
// all of them, though it arrives with a text that none of them would accept as input.
TEST_F(SaleWindow, DeleteWorksInEveryKeyedField)
{
    frmTicketing* w = open();
    addTicket(w, QStringLiteral("5"), QStringLiteral("A010"), QStringLiteral("1"), QStringLiteral("4"));
    frmTicketPayUp* list = payUp();
    list->sscMultiPurchase->click();
    struct Case
    {
        const char* name;
        QLineEdit* field;
        const char* text;
        const char* afterDelete; // Delete with the caret at the start
    };
    // The texts are chosen to stay within the field lengths and, for the station, to remain
    // incomplete: "A01" has three of four characters, so the field does not move on before Delete
    // is pressed.
    const Case cases[] = {
        {"date", w->txtDate, "02026/1/18", "2026/1/18"},
        {"train", w->txtTrainNumber, "56", "6"},
        {"carriage", w->txtCarriageNumber, "3", ""},
        {"station", w->txtStationID_Destination, "A01", "01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.field->setFocus();
        // Set directly and not typed, so the starting text does not depend on the key handling
        // that is under test.
        c.field->setText(QString::fromLatin1(c.text));
        c.field->setCursorPosition(0);
        pressDelete();
        EXPECT_EQ(c.field->text(), QString::fromLatin1(c.afterDelete));
    }
    // Puts a proper date back, because the loop left "2026/1/18" in the field.
    w->txtDate->setText(env.clock().today().toString(QStringLiteral("yyyy/MM/dd")));
    w->sscExit->click();
    ASSERT_TRUE(list->isVisible());
    list->txtActualReceive->setFocus();
    list->txtActualReceive->setText(QStringLiteral("500"));
    list->txtActualReceive->setCursorPosition(0);
    pressDelete();
    EXPECT_EQ(list->txtActualReceive->text(), QStringLiteral("00")) << "amount";
}

// The sample texts fill their fields: ten characters for the date, three for the train, one for
// the carriage. One more key must change nothing, raise no message and leave the focus where it
// is.
TEST_F(SaleWindow, ACharacterTypedPastAFieldsLengthIsNotTaken)
{
    frmTicketing* w = open();
    struct Case
    {
        const char* name;
        QLineEdit* field;
        const char* full;
    };
    const Case cases[] = {{"date", w->txtDate, "2026/12/18"},
                          {"train", w->txtTrainNumber, "211"},
                          {"carriage", w->txtCarriageNumber, "3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.field->setFocus();
        c.field->setText(QString::fromLatin1(c.full));
        c.field->setCursorPosition(int(c.field->text().size()));
        keys(QStringLiteral("1"));
        EXPECT_EQ(c.field->text(), QString::fromLatin1(c.full));
        EXPECT_EQ(QApplication::focusWidget(), c.field);
    }
    EXPECT_TRUE(env.ui().prompts().empty()) << "no message for a typed character";
}

// Unlike a single surplus key, a paste that is too long is reported. The message must stay
// readable, so it quotes only the start of the text, and the field keeps as much as fits.
TEST_F(SaleWindow, ALongPasteIsToldByItsBeginning)
{
    frmTicketing* w = open();
    const QString pasted(5000, QLatin1Char('1'));
    QApplication::clipboard()->setText(pasted);
    w->txtDate->setFocus();
    w->txtDate->selectAll();
    env.ui().expectMessage();
    press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(env.ui().prompts().size(), 1u);
    const QString text = env.ui().lastPrompt().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("欄位資料超過限制長度")));
    EXPECT_TRUE(text.contains(pasted.left(200) + QStringLiteral("…")));
    // Checks the cut from the other side: 200 characters are quoted, and 201 in a row would mean
    // that the limit is not kept.
    EXPECT_FALSE(text.contains(pasted.left(201)));
    EXPECT_TRUE(text.endsWith(QStringLiteral("限制長度：10")));
    // Ten characters fit into the date field, so ten of the 5000 pasted ones remain.
    EXPECT_EQ(w->txtDate->text(), pasted.left(10));
}

// Enter acts as "next" only when there is something in the field. In the amount field this matters
// more, because there Enter also pays: an empty amount must not store a sale.
TEST_F(SaleWindow, EnterOnAnEmptyTrainOrAmountFieldStays)
{
    frmTicketing* w = open();
    w->txtTrainNumber->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(focusName(), QStringLiteral("txtTrainNumber"));
    keys(QStringLiteral("5"));
    press(Qt::Key_Return);
    EXPECT_EQ(focusName(), QStringLiteral("txtStationID_Origin")) << "a filled field moves on";

    addTicket(w, QStringLiteral("5"), QStringLiteral("A010"), QStringLiteral("1"), QStringLiteral("6"));
    ASSERT_EQ(focusName(), QStringLiteral("txtActualReceive"));
    press(Qt::Key_Return);
    EXPECT_EQ(focusName(), QStringLiteral("txtActualReceive"));
    EXPECT_EQ(sales(), 0);
}

// Forces an exception inside the handling of a field and checks that it ends in an error report
// with number, text and source, and that Retry and Leave do what they say.
TEST_F(SaleWindow, AFailureInsideTheFieldKitIsReportedWithItsDetails)
{
    struct Case
    {
        const char* name;
        // A pointer to a member and not to a field, because each pass opens a new window and the
        // table is built before any of them exists.
        QLineEdit* frmTicketing::*field;
        const char* keys; // typed into the field, then Enter unless the field completes
        bool enter;
    };
    const Case cases[] = {
        {"Enter in the train field", &frmTicketing::txtTrainNumber, "5", true},
        {"a station code completed", &frmTicketing::txtStationID_Origin, "A002", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmTicketing* w = open();
        QLineEdit* field = w->*c.field;
        int thrown = 0;
        // The handler hangs on the signal that the field sends when it is left, so the exception
        // starts deep inside the key handling. With w as the context object, the connection ends
        // together with the window.
        QObject::connect(modUI::TextField::of(field), &modUI::TextField::left, w, [&thrown] {
            ++thrown;
            throw QrlError(3021, QStringLiteral("No current record"), QStringLiteral("DAO.Recordset"));
        });
        field->setFocus();
        // The selection lets the first key replace the old text. The origin already shows the
        // local station, and appended characters would not fit.
        field->selectAll();
        // Retry runs the step once more, which throws again, and Leave then gives up. That makes
        // two reports and two throws for one key press.
        env.ui().expectErrorReport(modMain::ErrRetry).expectErrorReport(modMain::ErrLeave);
        keys(QString::fromLatin1(c.keys));
        if (c.enter) {
            press(Qt::Key_Return);
        }
        EXPECT_EQ(thrown, 2) << "retry runs the step again";
        ASSERT_EQ(env.ui().prompts().size(), 2u);
        const QString report = env.ui().lastPrompt().text;
        EXPECT_TRUE(report.contains(QStringLiteral("3021")));
        EXPECT_TRUE(report.contains(QStringLiteral("No current record")));
        EXPECT_TRUE(report.contains(QStringLiteral("DAO.Recordset")));
        EXPECT_TRUE(report.contains(QStringLiteral("例外程序")));
        env.ui().clear();
        w->bolUnloadMe = true;
        w->close();
        settle();
    }
}

// With neither a printer nor an output path, the ticket goes into a PDF under the tickets folder.
// The clerk must hear about it in the same message that confirms the sale, not in a second box.
TEST_F(SaleWindow, ASaleWithoutAPrinterIsConfirmedOnceWithItsFile)
{
    // Undoes the path set in SetUp, so that the program has to choose the place for the file
    // itself.
    modLabel::SetPdfOutput(QString());
    frmTicketing* w = open();
    addTicket(w, QStringLiteral("5"), QStringLiteral("A010"), QStringLiteral("4"), QStringLiteral("4"));
    env.ui().clear();
    env.ui().expectMessage();
    payUp()->sscPayUp->click();
    const QStringList files =
        QDir(env.folder() + QStringLiteral("/tickets")).entryList({QStringLiteral("*.pdf")});
    ASSERT_EQ(files.size(), 1);
    ASSERT_EQ(env.ui().prompts().size(), 1u) << "one confirmation";
    const QString text = env.ui().lastPrompt().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("儲存成功")));
    // The path is shown in the notation of the platform, so the expected text is converted the
    // same way before the comparison.
    EXPECT_TRUE(
        text.contains(QDir::toNativeSeparators(env.folder() + QStringLiteral("/tickets/") + files.first())));
    EXPECT_EQ(sales(), 1);
}

// Digits without separators are read as a date before the calendar opens, whichever way it is
// opened. Enter in the calendar then writes the day back in the usual form with slashes.
TEST_F(SaleWindow, ADateTypedAsDigitsOpensTheCalendarOnThatDay)
{
    struct Case
    {
        const char* name;
        const char* typed;
        bool byButton; // the "..." button instead of Enter in the field
        QDate shown;   // the calendar's day when it opens
    };
    const Case cases[] = {
        {"eight digits, Enter", "20261225", false, QDate(2026, 12, 25)},
        {"six digits of the Republic, Enter", "971225", false, QDate(2008, 12, 25)},
        {"eight digits, the picker button", "20261225", true, QDate(2026, 12, 25)},
        {"a day that does not exist opens on today", "20261345", false, QDate(2008, 7, 10)},
    };
    frmTicketing* w = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.ui().clear();
        type(w->txtDate, QString::fromLatin1(c.typed));
        QDate shown;
        // Runs while the calendar is open and has to close it: it notes the selected day first and
        // then presses Enter, which accepts the dialog. The click or key press that opened it
        // returns only after that.
        env.ui().expectDialog(QStringLiteral("frmCalendar"), [&](QDialog& d) {
            shown = d.findChild<QCalendarWidget*>()->selectedDate();
            QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Return);
        });
        if (c.byButton) {
            w->sscSelectDate->click();
        } else {
            press(Qt::Key_Return);
        }
        // Nothing left in the script means that the dialog was really asked for. Without this
        // check a calendar that did not open would show up only as a wrong date.
        EXPECT_EQ(env.ui().pending(), 0u) << "the calendar opened";
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(w->txtDate->text(), c.shown.toString(QStringLiteral("yyyy/MM/dd")))
            << "Enter keeps the day";
    }
}

TEST_F(SaleWindow, EnterPressesTheFocusedButton)
{
    frmTicketing* w = open();
    type(w->txtTrainNumber, QStringLiteral("5"));
    w->txtStationID_Destination->setFocus();
    keys(QStringLiteral("A010"));
    ASSERT_EQ(focusName(), QStringLiteral("sscTicketQuery"))
        << "a complete destination moves on to the seats";
    // Emptied so that the values checked below can come only from the query that Enter starts.
    w->txtCarriageNumber->clear();
    w->txtCarriageSeatNumber->clear();
    press(Qt::Key_Return);
    EXPECT_EQ(w->txtCarriageNumber->text(), QStringLiteral("1")) << "the free-seat query ran";
    EXPECT_EQ(w->txtCarriageSeatNumber->text(), QStringLiteral("1"));

    tabTo(QStringLiteral("sscTicketPurchase"));
    // The number pad key is used on this button and the main Enter key on the others, since a
    // button has to answer to both.
    press(Qt::Key_Enter);
    frmTicketPayUp* list = payUp();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->flxMain->rowCount(), 1);
    list->sscMultiPurchase->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    EXPECT_TRUE(w->isVisible()) << "繼續購票 by Enter";
    EXPECT_FALSE(list->isVisible());
}

// Paying or dropping the transaction right after an outbound leg ends the return journey with it: no
// question about a journey already over, and no return fare can follow without its outbound leg.
TEST_F(SaleWindow, APaidOrDroppedTransactionEndsTheReturnJourney)
{
    // The dropped case runs first and stores nothing, so the expected counts are simply 0 and then
    // 1.
    for (const bool pay : {false, true}) {
        SCOPED_TRACE(pay ? "paid" : "dropped");
        frmTicketing* w = open();
        type(w->txtTrainNumber, QStringLiteral("5"));
        type(w->txtStationID_Destination, QStringLiteral("A017"));
        w->ssoTicketTripDouble->click();
        type(w->txtCarriageNumber, QStringLiteral("2"));
        type(w->txtCarriageSeatNumber, pay ? QStringLiteral("2") : QStringLiteral("1"));
        w->sscTicketPurchase->click();
        ASSERT_EQ(w->txtTrainDualTrip->text(), QStringLiteral("回程"));
        frmTicketPayUp* list = payUp();
        ASSERT_NE(list, nullptr);
        // Clears what earlier steps recorded; the check for exactly one prompt then covers the
        // payment or the cancel alone.
        env.ui().clear();
        if (pay) {
            env.ui().expectMessage();
            list->sscPayUp->click();
            ASSERT_EQ(env.ui().prompts().size(), 1u)
                << env.ui().messageTexts().join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(env.ui().lastPrompt().text.startsWith(QStringLiteral("儲存成功")));
        } else {
            env.ui().expectMessage(MsgResult::Yes);
            list->sscCancel->click();
            ASSERT_EQ(env.ui().prompts().size(), 1u)
                << env.ui().messageTexts().join(QStringLiteral(" | ")).toStdString();
            EXPECT_EQ(env.ui().lastPrompt().title, QStringLiteral("是否取消交易"));
        }
        settle();
        // Stopping after the outbound leg is allowed: it is sold as it stands, and no return leg
        // is made up for it.
        EXPECT_EQ(sales(), pay ? 1 : 0) << "the outbound leg is stored when paid, nothing more";
        EXPECT_EQ(payUp(), nullptr);
        frmTicketing* fresh = sale();
        ASSERT_NE(fresh, nullptr);
        EXPECT_NE(fresh, w);
        EXPECT_TRUE(fresh->ssoTicketTripSingle->isChecked()) << "ready for a new single ticket";
        EXPECT_TRUE(fresh->txtTrainDualTrip->text().isEmpty());
        EXPECT_TRUE(fresh->txtStationID_Origin->isEnabled());
        EXPECT_EQ(fresh->txtStationID_Origin->text(), QStringLiteral("A001"));

        // The next ticket is a single at the single fare.
        env.ui().clear();
        addTicket(fresh, QStringLiteral("5"), QStringLiteral("A017"), QStringLiteral("3"),
                  QStringLiteral("3"));
        ASSERT_NE(payUp(), nullptr);
        ASSERT_EQ(payUp()->flxMain->rowCount(), 1);
        // Trip type 0 is the single ticket. Together with the full fare of 329 it shows that
        // nothing of the return journey, neither its mark nor its reduced price, has reached the
        // fresh window.
        EXPECT_EQ(payUp()->list().rows().at(0).ticket.TicketTripType, 0);
        EXPECT_EQ(payUp()->flxMain->item(0, 11)->text(), QStringLiteral("329"));
        env.ui().expectMessage(MsgResult::Yes);
        payUp()->sscCancel->click();
        settle();
        sale()->bolUnloadMe = true;
        sale()->close();
        settle();
    }
}

// Deleting works on whole journeys: choosing either leg removes both. Ticket numbers, count, total
// and change are then worked out again, and the seats become available once more.
TEST_F(SaleWindow, ATicketTakenOffTheListTakesItsJourneyAlongAndTheFiguresFollow)
{
    frmTicketing* w = open();
    addTicket(w, QStringLiteral("5"), QStringLiteral("A010"), QStringLiteral("1"), QStringLiteral("1"));
    payUp()->sscMultiPurchase->click();
    // A return journey A001→A005: train 5 out, train 6 back.
    type(w->txtTrainNumber, QStringLiteral("5"));
    type(w->txtStationID_Destination, QStringLiteral("A005"));
    w->ssoTicketTripDouble->click();
    type(w->txtCarriageNumber, QStringLiteral("1"));
    type(w->txtCarriageSeatNumber, QStringLiteral("2"));
    w->sscTicketPurchase->click();
    type(w->txtTrainNumber, QStringLiteral("6"));
    type(w->txtCarriageNumber, QStringLiteral("1"));
    type(w->txtCarriageSeatNumber, QStringLiteral("3"));
    w->sscTicketPurchase->click();
    payUp()->sscMultiPurchase->click();
    addTicket(w, QStringLiteral("211"), QStringLiteral("A003"), QStringLiteral("2"), QStringLiteral("9"));
    frmTicketPayUp* list = payUp();
    ASSERT_EQ(list->flxMain->rowCount(), 4);
    // The return fare comes from 0.7 × 101 = 70.7, taken up to 71. With 431 due, 1000 received
    // gives back 569.
    EXPECT_EQ(list->sspTotalPrice->text(), QStringLiteral("431")) << "196 + 101 + 71 + 63";
    type(list->txtActualReceive, QStringLiteral("1000"));
    ASSERT_EQ(list->sspRemain->text(), QStringLiteral("569"));

    // Delete on the return leg asks about both legs; No keeps everything.
    list->flxMain->setFocus();
    // Row 2 is the return leg, after the single ticket in row 0 and the outbound leg in row 1. The
    // question must nevertheless name the numbers of both legs and leave out the first ticket.
    list->flxMain->setCurrentCell(2, 0);
    env.ui().clear();
    env.ui().expectMessage(MsgResult::No);
    pressDelete();
    ASSERT_EQ(env.ui().prompts().size(), 1u);
    // A copy, so the answers and prompts that follow cannot change what is checked here.
    const auto asked = env.ui().lastPrompt();
    EXPECT_EQ(asked.title, QStringLiteral("移除車票"));
    EXPECT_EQ(asked.icon, MsgIcon::Question);
    EXPECT_EQ(asked.defaultButton, MsgResult::No);
    EXPECT_TRUE(asked.text.contains(QStringLiteral("A0000002")));
    EXPECT_TRUE(asked.text.contains(QStringLiteral("A0000003")));
    EXPECT_FALSE(asked.text.contains(QStringLiteral("A0000001")));
    EXPECT_EQ(list->flxMain->rowCount(), 4);

    env.ui().expectMessage(MsgResult::Yes);
    pressDelete();
    // Two rows go at once. The former fourth ticket moves up to row 1 and takes number A0000002;
    // its seat 9 shows that it is the same ticket under a new number.
    ASSERT_EQ(list->flxMain->rowCount(), 2);
    EXPECT_EQ(list->flxMain->item(0, 0)->text(), QStringLiteral("A0000001"));
    EXPECT_EQ(list->flxMain->item(1, 0)->text(), QStringLiteral("A0000002"))
        << "numbered anew, one after another";
    EXPECT_EQ(list->flxMain->item(1, 8)->text(), QStringLiteral("9"));
    EXPECT_EQ(list->sspPurchaseTicketCount->text(), QStringLiteral("2"));
    // 196 + 63 = 259 remain due, and the 1000 already entered now gives back 741 without being
    // typed again.
    EXPECT_EQ(list->sspTotalPrice->text(), QStringLiteral("259"));
    EXPECT_EQ(list->sspRemain->text(), QStringLiteral("741"));
    // The sale window is hidden at this point, but its own ticket count has to follow, as the
    // clerk may go back to it.
    EXPECT_EQ(w->sspPurchaseTicketsCount->text(), QStringLiteral("2"));

    // The button does the same, by its access key: the first ticket goes.
    list->flxMain->setCurrentCell(0, 0);
    env.ui().expectMessage(MsgResult::Yes);
    QTest::keyClick(list->flxMain, Qt::Key_D, Qt::AltModifier);
    ASSERT_EQ(list->flxMain->rowCount(), 1);
    EXPECT_EQ(list->flxMain->item(0, 0)->text(), QStringLiteral("A0000001"));
    EXPECT_EQ(list->flxMain->item(0, 3)->text(), QStringLiteral("211"));

    // The seats that left the list are offered again.
    list->sscMultiPurchase->click();
    type(w->txtTrainNumber, QStringLiteral("5"));
    w->sscTicketQuery->click();
    // Carriage 1, seat 1 belonged to the first ticket that was removed, so the query must offer it
    // again as the first free seat.
    EXPECT_EQ(w->txtCarriageNumber->text(), QStringLiteral("1"));
    EXPECT_EQ(w->txtCarriageSeatNumber->text(), QStringLiteral("1"));
    w->sscExit->click();

    env.ui().clear();
    env.ui().expectMessage();
    list->txtActualReceive->setFocus();
    list->txtActualReceive->selectAll();
    // Only the ticket for 63 is left, so 100 is enough.
    keys(QStringLiteral("100"));
    press(Qt::Key_Return);
    EXPECT_TRUE(env.ui().lastPrompt().text.startsWith(QStringLiteral("儲存成功")));
    EXPECT_EQ(sales(), 1);
    // The number stored must be the one shown after renumbering: A0000001 now belongs to the
    // ticket on seat 9, not to the one that first carried it.
    EXPECT_EQ(
        env.db()
            .scalar(QStringLiteral(R"(SELECT "座位編號" FROM "O_售票紀錄" WHERE "車票編號" = 'A0000001')"))
            .toInt(),
        9);
}

// The outbound leg is removed while the sale window still waits for the return leg. The list must
// tell the form to leave that step, otherwise a return fare could be sold without its first half.
TEST_F(SaleWindow, TakingOffTheOutboundLegEndsTheReturnStepAndTheLastTicketTheTransaction)
{
    frmTicketing* w = open();
    addTicket(w, QStringLiteral("5"), QStringLiteral("A010"), QStringLiteral("1"), QStringLiteral("1"));
    payUp()->sscMultiPurchase->click();
    type(w->txtTrainNumber, QStringLiteral("5"));
    type(w->txtStationID_Destination, QStringLiteral("A005"));
    w->ssoTicketTripDouble->click();
    type(w->txtCarriageNumber, QStringLiteral("1"));
    type(w->txtCarriageSeatNumber, QStringLiteral("2"));
    w->sscTicketPurchase->click();
    ASSERT_EQ(w->txtTrainDualTrip->text(), QStringLiteral("回程"));
    frmTicketPayUp* list = payUp();
    ASSERT_EQ(list->flxMain->rowCount(), 2);

    list->flxMain->setFocus();
    // Row 1 is the outbound leg, which has no partner in the list yet, so one row goes and the
    // earlier single ticket stays.
    list->flxMain->setCurrentCell(1, 0);
    env.ui().expectMessage(MsgResult::Yes);
    pressDelete();
    ASSERT_EQ(list->flxMain->rowCount(), 1);
    // Back in the sale window the journey is gone: a single from the office again.
    list->sscMultiPurchase->click();
    EXPECT_TRUE(w->ssoTicketTripSingle->isChecked());
    EXPECT_TRUE(w->txtTrainDualTrip->text().isEmpty());
    EXPECT_EQ(w->txtStationID_Origin->text(), QStringLiteral("A001"));
    EXPECT_TRUE(w->txtStationID_Origin->isEnabled());
    EXPECT_TRUE(w->ssfTicketTrip->isEnabled());
    env.ui().clear();
    // During a return step this close would ask first. That it asks nothing and shows the list
    // proves that the step has really ended.
    w->close();
    EXPECT_TRUE(env.ui().prompts().empty()) << "no return journey to abandon";
    ASSERT_TRUE(list->isVisible());

    // The last ticket off the list drops the transaction: a fresh sale window, nothing stored.
    list->flxMain->setFocus();
    list->flxMain->setCurrentCell(0, 0);
    env.ui().expectMessage(MsgResult::Yes);
    pressDelete();
    settle();
    // An empty list makes no sense to the clerk, so removing the last ticket ends the transaction
    // just as a cancel does, with a new sale window in its place.
    EXPECT_EQ(payUp(), nullptr);
    ASSERT_NE(sale(), nullptr);
    EXPECT_NE(sale(), w);
    EXPECT_EQ(sale()->intTicketCount(), 0);
    EXPECT_EQ(sales(), 0);
}

// Ticket numbers are built from the local station's prefix. If either is missing, the ticket is
// refused on entry, before the clerk has taken any money, and the message points to the system
// settings.
TEST_F(SaleWindow, NoTicketIsAddedWhileNoNumberCanBeFormed)
{
    struct Case
    {
        const char* name;
        const char* office;
        bool prefixless;
    };
    const Case cases[] = {{"no local station", "", false},
                          {"a station without a ticket prefix", "A001", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.ctx().sLocalStationID = QString::fromLatin1(c.office);
        if (c.prefixless) {
            env.db().execute(
                QStringLiteral(R"(UPDATE "B_車站代碼表" SET "車票編碼" = '' WHERE "車站代碼" = 'A001')"));
        }
        frmTicketing* w = open();
        // Typed in so that the origin is filled in both cases and the missing ticket number is the
        // one thing left to refuse.
        type(w->txtStationID_Origin, QStringLiteral("A001"));
        env.ui().clear();
        env.ui().expectMessage();
        addTicket(w, QStringLiteral("5"), QStringLiteral("A010"), QStringLiteral("1"), QStringLiteral("1"));
        ASSERT_EQ(env.ui().prompts().size(), 1u);
        EXPECT_EQ(env.ui().lastPrompt().icon, MsgIcon::Warning);
        EXPECT_TRUE(env.ui().lastPrompt().text.contains(QStringLiteral("【系統設定】")));
        EXPECT_EQ(payUp(), nullptr) << "nothing entered the list";
        EXPECT_EQ(sales(), 0);
        w->bolUnloadMe = true;
        w->close();
        settle();
    }
}

// A proposed seat is valid for one train, date and line. Changing any of these must empty the
// panel and the proposal, while numbers the clerk typed are the clerk's own and stay.
TEST_F(SaleWindow, TheSeatPanelFollowsTheTrainDateAndLine)
{
    frmTicketing* w = open();
    type(w->txtTrainNumber, QStringLiteral("5"));
    type(w->txtStationID_Destination, QStringLiteral("A010"));
    w->sscTicketQuery->click();
    ASSERT_GT(w->flxMain->rowCount(), 0);
    ASSERT_EQ(w->txtCarriageSeatNumber->text(), QStringLiteral("1"));

    struct Case
    {
        const char* name;
        // Held as a function so that the change happens inside the loop, after the query has
        // filled the panel again.
        std::function<void()> change;
    };
    const Case cases[] = {
        {"another train", [&] { type(w->txtTrainNumber, QStringLiteral("211")); }},
        {"another date", [&] { type(w->txtDate, QStringLiteral("2008/07/11")); }},
        {"the branch line", [&] { w->ssoLineB->click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass goes back to the main line and train 5 before it queries. The date is not
        // reset, so the last case runs on 11 July; the part after the loop puts it back.
        w->ssoLineA->click();
        type(w->txtTrainNumber, QStringLiteral("5"));
        w->sscTicketQuery->click();
        ASSERT_EQ(w->txtCarriageNumber->text(), QStringLiteral("1"));
        c.change();
        EXPECT_EQ(w->flxMain->rowCount(), 0) << "no seats of what the form no longer shows";
        EXPECT_TRUE(w->txtCarriageNumber->text().isEmpty());
        EXPECT_TRUE(w->txtCarriageSeatNumber->text().isEmpty());
    }

    // A seat the clerk typed stays.
    w->ssoLineA->click();
    type(w->txtDate, QStringLiteral("2008/07/10"));
    type(w->txtTrainNumber, QStringLiteral("5"));
    w->sscTicketQuery->click();
    // Carriage 3, seat 7 differs from the proposal of carriage 1, seat 1, which is how the form
    // can tell that the clerk chose it.
    type(w->txtCarriageNumber, QStringLiteral("3"));
    type(w->txtCarriageSeatNumber, QStringLiteral("7"));
    type(w->txtTrainNumber, QStringLiteral("211"));
    EXPECT_EQ(w->txtCarriageNumber->text(), QStringLiteral("3"));
    EXPECT_EQ(w->txtCarriageSeatNumber->text(), QStringLiteral("7"));

    // The return leg proposes nothing of the outbound train.
    type(w->txtTrainNumber, QStringLiteral("5"));
    w->ssoTicketTripDouble->click();
    w->sscTicketPurchase->click();
    ASSERT_EQ(w->txtTrainDualTrip->text(), QStringLiteral("回程"));
    payUp()->sscMultiPurchase->click();
    // The return leg has no train yet, so neither the free seats nor the chosen seat of the
    // outbound train may be left on the form.
    EXPECT_EQ(w->flxMain->rowCount(), 0);
    EXPECT_TRUE(w->txtCarriageNumber->text().isEmpty());
    type(w->txtTrainNumber, QStringLiteral("6"));
    w->sscTicketQuery->click();
    ASSERT_GT(w->flxMain->rowCount(), 0);
    // Column 1 of the grid is the train number; a single row with train 5 would show that the old
    // result was mixed in.
    for (int r = 0; r < w->flxMain->rowCount(); ++r) {
        EXPECT_EQ(w->flxMain->item(r, 1)->text(), QStringLiteral("6"));
    }
}

TEST_F(SaleWindow, AFullTrainCountsTheSeatsOfTheListAsTaken)
{
    // One sellable seat per train.
    env.db().execute(QStringLiteral(
        R"(UPDATE "B_列車座位表" SET "可劃位" = 0 WHERE NOT ("車廂編號" = 1 AND "座位編號" = 1))"));
    frmTicketing* w = open();
    // Takes the one seat that can be sold. It is only in the list, so a check of the stored sales
    // alone would still call it free.
    addTicket(w, QStringLiteral("211"), QStringLiteral("A005"), QStringLiteral("1"), QStringLiteral("1"));
    payUp()->sscMultiPurchase->click();
    ASSERT_TRUE(w->txtCarriageNumber->text().isEmpty());
    env.ui().clear();
    env.ui().expectMessage();
    // The seat fields are empty, but asking the clerk to fill them in would be no help on a full
    // train. The message has to give the real reason, with date and train.
    w->sscTicketPurchase->click();
    ASSERT_EQ(env.ui().prompts().size(), 1u);
    const QString text = env.ui().lastPrompt().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("此車次已無空位"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2008/07/10")));
    EXPECT_TRUE(text.contains(QStringLiteral("211")));
    EXPECT_EQ(payUp()->flxMain->rowCount(), 1);
}

// Zero passes as a digit while it is typed, so the check comes when the ticket is added. The
// amount is handled likewise: it can be typed, but it is refused at Enter and again at payment.
TEST_F(SaleWindow, CarriageAndSeatZeroAndAnAmountThatIsNoWholeAmountAreRefused)
{
    frmTicketing* w = open();
    struct Case
    {
        const char* carriage;
        const char* seat;
        const char* message;
    };
    const Case cases[] = {{"0", "4", "[車廂編號：0]輸入不正正確，請重新輸入"},
                          {"1", "0", "[座位編號]不正確\r\n\r\n無[0]號座位編號"}};
    for (const Case& c : cases) {
        env.ui().clear();
        env.ui().expectMessage();
        addTicket(w, QStringLiteral("5"), QStringLiteral("A010"), QString::fromLatin1(c.carriage),
                  QString::fromLatin1(c.seat));
        // Compared word for word and not by its beginning, because the message has to repeat the
        // number that was refused.
        EXPECT_EQ(env.ui().lastPrompt().text, QString::fromUtf8(c.message));
        EXPECT_EQ(payUp(), nullptr);
    }
    addTicket(w, QStringLiteral("5"), QStringLiteral("A010"), QStringLiteral("1"), QStringLiteral("4"));
    frmTicketPayUp* list = payUp();
    ASSERT_NE(list, nullptr);

    list->txtActualReceive->setFocus();
    keys(QStringLiteral("-1.5"));
    EXPECT_TRUE(list->sspRemain->text().isEmpty()) << "no change for no amount";
    env.ui().clear();
    env.ui().expectMessage();
    press(Qt::Key_Return);
    ASSERT_EQ(env.ui().prompts().size(), 1u);
    EXPECT_EQ(env.ui().lastPrompt().title, QStringLiteral("欄位驗證"));
    EXPECT_TRUE(env.ui().lastPrompt().text.startsWith(QStringLiteral("金額格式不正確")));
    EXPECT_TRUE(env.ui().lastPrompt().text.contains(QStringLiteral("[-1.5]")));
    EXPECT_EQ(focusName(), QStringLiteral("txtActualReceive"));
    env.ui().expectMessage();
    // Alt+P reaches the pay-up button directly and passes over the check made by Enter in the
    // field, so the button needs the same check of its own.
    QTest::keyClick(list->txtActualReceive, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(sales(), 0) << "pay-up refuses it too";
    EXPECT_EQ(env.ui().lastPrompt().title, QStringLiteral("欄位驗證"));
}

// Fields that are empty or disabled must look it: a station name needs a code beside it, and seat
// fields stay blank on the branch line. The last part checks how a total above 999 is written.
TEST_F(SaleWindow, NamesAndFiguresShowWhatTheFormHolds)
{
    // A branch-line office opens with an empty destination and no name for it.
    env.ctx().sLocalStationID = QStringLiteral("B002");
    frmTicketing* w = open();
    EXPECT_TRUE(w->txtStationID_Destination->text().isEmpty());
    EXPECT_TRUE(w->sspStationName_Destination->text().isEmpty());

    // The return leg of a branch-line journey: the disabled seat fields stay empty.
    type(w->txtStationID_Destination, QStringLiteral("A017"));
    w->ssoTicketTripDouble->click();
    w->sscTicketPurchase->click();
    ASSERT_EQ(w->txtTrainDualTrip->text(), QStringLiteral("回程"));
    payUp()->sscMultiPurchase->click();
    EXPECT_FALSE(w->txtCarriageNumber->isEnabled());
    EXPECT_TRUE(w->txtCarriageNumber->text().isEmpty());
    EXPECT_TRUE(w->txtCarriageSeatNumber->text().isEmpty());
    w->sscTicketPurchase->click();

    // After a cancel the fresh window names no destination either.
    env.ui().expectMessage(MsgResult::Yes);
    payUp()->sscCancel->click();
    settle();
    ASSERT_NE(sale(), nullptr);
    EXPECT_TRUE(sale()->sspStationName_Destination->text().isEmpty());
    sale()->bolUnloadMe = true;
    sale()->close();
    settle();

    // The amount due with thousands separators, as the report shows amounts.
    env.ctx().sLocalStationID = QStringLiteral("A001");
    w = open();
    for (int seat = 1; seat <= 6; ++seat) {
        // There is no list before the first ticket, so the first pass goes straight to the form.
        // After that the list is in front, and the button has to bring the form back.
        if (payUp()) {
            payUp()->sscMultiPurchase->click();
        }
        addTicket(w, QStringLiteral("5"), QStringLiteral("A010"), QStringLiteral("1"), QString::number(seat));
    }
    ASSERT_EQ(payUp()->flxMain->rowCount(), 6);
    // Six tickets at 196 make 1,176, the smallest number of this fare that needs a separator.
    EXPECT_EQ(payUp()->sspTotalPrice->text(), QStringLiteral("1,176"));
}

// Printing comes after saving, so a missing ticket format cannot undo the sale. The clerk needs
// two messages: why nothing was printed, and which stored tickets have to be printed later.
TEST_F(SaleWindow, TicketsStoredButNotPrintedAreNamedForTheReprint)
{
    struct Case
    {
        const char* name;
        std::function<void()> breakFormat;
    };
    const Case cases[] = {
        {"a format code that names none", [&] { env.ctx().strLabelID = QStringLiteral("ZZ9"); }},
        {"the format deleted in the designer",
         [&] {
             // The case before left a code that names no format, so a code is set first and its
             // records are then deleted: the code is in order, but nothing stands behind it.
             env.ctx().strLabelID = QStringLiteral("T01");
             env.db().execute(QStringLiteral(R"(DELETE FROM "DetailLabelFormat" WHERE "LabelID" = ?)"),
                              {env.ctx().strLabelID});
             env.db().execute(QStringLiteral(R"(DELETE FROM "HeadLabelFormat" WHERE "LabelID" = ?)"),
                              {env.ctx().strLabelID});
         }},
    };
    int stored = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakFormat();
        frmTicketing* w = open();
        addTicket(w, QStringLiteral("5"), QStringLiteral("A010"), QStringLiteral("1"),
                  QString::number(2 * stored + 1));
        payUp()->sscMultiPurchase->click();
        addTicket(w, QStringLiteral("5"), QStringLiteral("A010"), QStringLiteral("1"),
                  QString::number(2 * stored + 2));
        // Read before the payment, because the list and its rows are gone afterwards while the
        // message still has to name these numbers.
        const QString first = payUp()->flxMain->item(0, 0)->text();
        const QString second = payUp()->flxMain->item(1, 0)->text();
        env.ui().clear();
        env.ui().expectMessage().expectMessage();
        payUp()->sscPayUp->click();
        stored += 2;
        EXPECT_EQ(sales(), stored);
        ASSERT_EQ(env.ui().prompts().size(), 2u);
        // What went wrong, in words, never an empty box.
        EXPECT_EQ(env.ui().prompts()[0].title, QStringLiteral("標籤列印初始化錯誤"));
        // The format error comes first and the confirmation second; the fixed order lets the
        // checks tell them apart by position.
        EXPECT_TRUE(env.ui().prompts()[0].text.contains(QStringLiteral("找不到車票列印格式")))
            << env.ui().prompts()[0].text.toStdString();
        // Then that the sale is stored, which tickets, and where to print them.
        const auto& told = env.ui().lastPrompt();
        EXPECT_EQ(told.title, QStringLiteral("購票交易"));
        EXPECT_EQ(told.icon, MsgIcon::Warning);
        EXPECT_TRUE(told.text.startsWith(QStringLiteral("儲存成功")));
        EXPECT_TRUE(told.text.contains(first));
        EXPECT_TRUE(told.text.contains(second));
        EXPECT_TRUE(told.text.contains(QStringLiteral("補印")));
        settle();
        EXPECT_EQ(payUp(), nullptr) << "the transaction is over";
    }
}

// Train numbers have to be sorted by value. As text, 211 and 214 would come before 5 and 6, both
// when the picker opens and after a click on the heading.
TEST_F(SaleWindow, TheTrainPickerListsTrainsByNumber)
{
    frmTicketing* w = open();
    std::vector<QStringList> orders;
    env.ui().expectDialog(QStringLiteral("frmModSelect"), [&](QDialog& d) {
        auto& picker = static_cast<frmModSelect&>(d);
        auto trains = [&] {
            QStringList out;
            for (int r = 0; r < picker.rowCount(); ++r) {
                out << picker.text(r, 0);
            }
            return out;
        };
        orders.push_back(trains());
        QHeaderView* header = picker.lstvMain()->header();
        // Two clicks on the same heading: the first sorts upwards, the second turns the order
        // round. With the opening state that gives the three orders compared below.
        for (int click = 0; click < 2; ++click) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(0) + header->sectionSize(0) / 2,
                                     header->height() / 2));
            orders.push_back(trains());
        }
        // Down to the third train of the list as it stands (by number, downwards), and Enter chooses it.
        picker.lstvMain()->setFocus();
        // Home selects the first row whatever was current before. Two steps down in 214, 211, 6, 5
        // lead to 6, so the choice also shows that the keys follow the order on the screen.
        QTest::keyClick(picker.lstvMain(), Qt::Key_Home);
        QTest::keyClick(picker.lstvMain(), Qt::Key_Down);
        QTest::keyClick(picker.lstvMain(), Qt::Key_Down);
        QTest::keyClick(picker.lstvMain(), Qt::Key_Return);
    });
    w->sscSelectTrain->click();
    // Recorded inside the dialog but compared here, after it has closed; the fatal check covers
    // the indexes used next.
    ASSERT_EQ(orders.size(), 3u);
    const QStringList up = {"5", "6", "211", "214"};
    const QStringList down = {"214", "211", "6", "5"};
    EXPECT_EQ(orders[0], up) << "opens by number";
    EXPECT_EQ(orders[1], up) << "a heading click sorts by number too";
    EXPECT_EQ(orders[2], down);
    EXPECT_EQ(w->txtTrainNumber->text(), QStringLiteral("6"));
}

// A return journey sold, taken off the list again, and a single sold instead: every step by the keys.
TEST_F(SaleWindow, AReturnJourneyDroppedAndASingleSoldByTheKeyboardOnly)
{
    frmTicketing* w = open();
    ASSERT_EQ(focusName(), QStringLiteral("txtStationID_Destination"));
    tabTo(QStringLiteral("txtTrainNumber"), Qt::Key_Backtab);
    keys(QStringLiteral("5"));
    tabTo(QStringLiteral("txtStationID_Destination"));
    keys(QStringLiteral("a010"));
    ASSERT_EQ(focusName(), QStringLiteral("sscTicketQuery"));
    press(Qt::Key_Return); // 餘票查詢 by Enter
    ASSERT_FALSE(w->txtCarriageSeatNumber->text().isEmpty());
    tabTo(QStringLiteral("ssoTicketTripSingle"));
    press(Qt::Key_Right);
    ASSERT_TRUE(w->ssoTicketTripDouble->isChecked());
    press(Qt::Key_N, Qt::AltModifier);
    frmTicketPayUp* list = payUp();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(focusName(), QStringLiteral("txtActualReceive"));
    press(Qt::Key_N, Qt::AltModifier); // 繼續購票: the return leg
    ASSERT_EQ(focusName(), QStringLiteral("txtTrainNumber"));
    keys(QStringLiteral("6"));
    press(Qt::Key_R, Qt::AltModifier);
    press(Qt::Key_N, Qt::AltModifier);
    ASSERT_EQ(list->flxMain->rowCount(), 2);

    // The customer changes their mind: into the list, Delete, Yes; both legs go and so does the transaction.
    ASSERT_EQ(focusName(), QStringLiteral("txtActualReceive"));
    // From the amount field backwards through the tab order, which shows that the grid can be
    // reached by keys even though Tab does not walk its cells.
    tabTo(QStringLiteral("flxMain"), Qt::Key_Backtab);
    env.ui().expectMessage(MsgResult::Yes);
    pressDelete();
    // The text says that outbound and return leg go together, so the clerk knows that one Delete
    // removes two tickets.
    EXPECT_TRUE(env.ui().lastPrompt().text.contains(QStringLiteral("去程與回程")));
    settle();
    EXPECT_EQ(payUp(), nullptr);
    frmTicketing* fresh = sale();
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(fresh->ssoTicketTripSingle->isChecked());

    // A single A001→A005 on train 211, reserved, paid by Enter on the amount.
    ASSERT_EQ(focusName(), QStringLiteral("txtStationID_Destination"));
    // The fresh window starts with the focus on the destination, just like the first one, so the
    // same keys lead to the train field.
    tabTo(QStringLiteral("txtTrainNumber"), Qt::Key_Backtab);
    keys(QStringLiteral("211"));
    tabTo(QStringLiteral("txtStationID_Destination"));
    keys(QStringLiteral("a005"));
    press(Qt::Key_R, Qt::AltModifier);
    press(Qt::Key_N, Qt::AltModifier);
    list = payUp();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->flxMain->rowCount(), 1);
    ASSERT_EQ(focusName(), QStringLiteral("txtActualReceive"));
    // 200 covers the 101 due, so Enter on the amount pays at once.
    keys(QStringLiteral("200"));
    env.ui().expectMessage();
    press(Qt::Key_Return);
    EXPECT_TRUE(env.ui().lastPrompt().text.startsWith(QStringLiteral("儲存成功")));
    ASSERT_EQ(sales(), 1);
    Query q(env.db(),
            QStringLiteral(R"(SELECT "車票編號", "車次", "迄站代碼", "車程別", "票價" FROM "O_售票紀錄")"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("A0000001")) << "the dropped journey took no number";
    EXPECT_EQ(q.value(1).toInt(), 211);
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("A005"));
    EXPECT_EQ(q.value(3).toInt(), 0);
    // The full single fare from A001 to A005. A return leg on the same stretch would have cost 71,
    // so nothing of the dropped journey is left in the price.
    EXPECT_EQ(q.value(4).toInt(), 101);
}

} // namespace
