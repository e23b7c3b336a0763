/*
 * Opens windows of the program in the 10-point screen face and measures, by font metrics, whether
 * their controls have room for the texts they carry. cutTexts walks the widgets below a window and
 * returns one entry for each text it finds too large, so a test passes on an empty list and prints
 * the entries otherwise. The fixture builds a test environment and a main window for each test.
 * Child windows are opened through menu actions or buttons, while the calendar, the picker and the
 * two dialogs are constructed directly. The optional pictures have no part in the result.
 */
#include "StoredSale.h"
#include "TestEnv.h"
#include "aftersale/frmReprintReason.h"
#include "app/ChildWindows.h"
#include "app/GuiInteraction.h"
#include "app/frmMain.h"
#include "app/frmModErr.h"
#include "printing/modLabel.h"
#include "sales/frmTicketPayUp.h"
#include "sales/frmTicketing.h"
#include "ui/frmCalendar.h"
#include "ui/frmModSelect.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QString plain(QString text)
{
    // An access key's "&" takes no room; "&&" is one "&".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    // Pairs were parked as character 1 above, so only access-key marks are removed here: "A&&B"
    // ends as "A&B", where removing every ampersand at once would give "AB".
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Every text of a window that does not show whole at the window's own size, as "control: text".
QStringList cutTexts(QWidget* window)
{
    QStringList cut;
    auto note = [&cut](const QWidget* w, const QString& text) {
        cut << QStringLiteral("%1 (%2): %3")
                   .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()), text);
    };
    // The search goes through all levels below the window; the window itself is not in the list.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Visibility is asked relative to the window, so a control on a hidden page is skipped, as
        // nobody sees its text at this size.
        if (!w->isVisibleTo(window) || w->width() <= 0) {
            continue;
        }
        // Taken from the control's own font, which may differ from the application's.
        const QFontMetrics fm(w->font());
        if (auto* l = qobject_cast<QLabel*>(w)) {
            const QString text = plain(l->text());
            // A label that wraps, holds rich text or shows a picture has no plain line whose width
            // could be compared.
            if (text.isEmpty() || l->wordWrap() || l->textFormat() == Qt::RichText || !l->pixmap().isNull()) {
                continue;
            }
            const QRect r = l->contentsRect();
            // The huge rectangle puts no limit on the text, so the result is its natural size: for
            // several lines, the width of the longest one.
            const QRect need = fm.boundingRect(QRect(0, 0, 10000, 10000), int(l->alignment()), text);
            if (r.width() < need.width() || r.height() < fm.height()) {
                note(l, text);
            }
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            const QString text = plain(b->text());
            // A push button needs its text and a few pixels for the frame. Other buttons, such as
            // check boxes, also draw an indicator beside the text, which their size hint includes.
            const int need =
                qobject_cast<QPushButton*>(b) ? fm.horizontalAdvance(text) + 6 : b->sizeHint().width();
            if (!text.isEmpty() && (b->width() < need || b->height() < fm.height())) {
                note(b, text);
            }
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            // One line height is added to the title's width as room for the frame at its ends.
            if (!g->title().isEmpty() && g->width() < fm.horizontalAdvance(plain(g->title())) + fm.height()) {
                note(g, g->title());
            }
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // A field shows its whole value at once, with room for its frame.
            if (!e->text().isEmpty() && e->echoMode() == QLineEdit::Normal &&
                e->width() < fm.horizontalAdvance(e->text()) + 8) {
                note(e, e->text());
            }
            // The height matters for an empty or masked field too, so it is checked apart from the
            // text, and the entry does not show the value.
            if (e->height() < fm.height() + 2) {
                note(e, QStringLiteral("(height)"));
            }
        } else if (auto* t = qobject_cast<QTableView*>(w)) {
            const QAbstractItemModel* m = t->model();
            if (!m) {
                continue;
            }
            const QHeaderView* h = t->horizontalHeader();
            const QFontMetrics hfm(h->font());
            // The style's margin is counted twice, once for each side of the heading.
            const int margin = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
            for (int c = 0; c < m->columnCount(); ++c) {
                if (t->isColumnHidden(c) || h->sectionSize(c) == 0) {
                    continue;
                }
                const QString heading = m->headerData(c, Qt::Horizontal).toString();
                // A heading that wraps needs the wider of its two halves on a line, and two lines.
                const bool wraps = (h->defaultAlignment() & Qt::TextWordWrap) != 0;
                // Rounded up, so the first half takes the odd character: a heading of 5 characters
                // is measured as 3 and 2.
                const qsizetype half = (heading.size() + 1) / 2;
                const int headingNeed = wraps ? std::max(hfm.horizontalAdvance(heading.left(half)),
                                                         hfm.horizontalAdvance(heading.mid(half)))
                                              : hfm.horizontalAdvance(heading);
                if (wraps && h->height() < 2 * hfm.lineSpacing()) {
                    note(t, QStringLiteral("heading height ") + heading);
                }
                // isVisible is true only when the window is on screen too, so a window has to be
                // shown before it is measured, or narrow headings pass unnoticed.
                if (h->isVisible() && h->sectionSize(c) < headingNeed + margin) {
                    note(t, QStringLiteral("heading ") + heading);
                }
                // The cells of a grid the clerk types into hold the clerk's own texts, of any length.
                const int rows =
                    t->editTriggers() == QAbstractItemView::NoEditTriggers ? std::min(m->rowCount(), 20) : 0;
                // A format's own text may be longer than its column, as any typed text in a grid.
                for (int r = 0; r < rows && heading != QStringLiteral("格式文字"); ++r) {
                    // At most the first 20 rows are read, which bounds the work on a long list.
                    const QString text = m->index(r, c).data().toString();
                    if (t->columnWidth(c) < fm.horizontalAdvance(text) + 6) {
                        note(t, QStringLiteral("cell ") + heading + QStringLiteral(" = ") + text);
                        // One entry per column is enough, since the other rows share the same
                        // width.
                        break;
                    }
                }
            }
        }
    }
    return cut;
}

// Under a real display the windows are also kept as pictures, for a person to look at.
void keepPicture(QWidget* w, const QString& name)
{
    // Without the variable no picture is written.
    const QString dir = qEnvironmentVariable("QRL_SHOTS_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
}

// Fixture that holds the environment, the main window built on it and the font to put back
// afterwards. The font and the label output outlive a test, so TearDown has to set both again.
class TextsWhole : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The application font is shared by the whole process and is saved before it is replaced.
        mFont = QApplication::font();
        // The screen face the program sets at start-up.
        QFont screen(QStringLiteral("Noto Sans CJK TC"));
        screen.setPointSize(10);
        QApplication::setFont(screen);
        modLabel::SetPdfOutput(QDir(env.folder()).filePath(QStringLiteral("printed.pdf")));
        main = std::make_unique<frmMain>(env.ctx());
        registerChildWindows(*main);
        // The main window is shown before children are opened, because the heading check in
        // cutTexts depends on real visibility.
        main->show();
        QApplication::setActiveWindow(main.get());
    }
    void TearDown() override
    {
        // The window goes first, while the environment it was built on still exists and before the
        // font changes under it.
        main.reset();
        modLabel::SetPdfOutput(QString());
        QApplication::setFont(mFont);
    }

    // Triggering the action runs its handlers before it returns, so the child can be looked up at
    // once. Callers check the result for null before using it.
    QWidget* open(QAction* item, const QString& kind)
    {
        item->trigger();
        return main->childForm(kind);
    }

    // Declared before main and therefore destroyed after it, which keeps the context alive for as
    // long as the window.
    TestEnv env;
    std::unique_ptr<frmMain> main;
    QFont mFont;
};

TEST_F(TextsWhole, InEveryWindowAtItsOpeningSize)
{
    const struct
    {
        // A pointer to a member, so the table names menu items without needing a main window.
        QAction* frmMain::*item;
        const char* kind;
    } windows[] = {
        {&frmMain::mnuBaseStationCode, "frmBaseCode_Station"},
        {&frmMain::mnuBaseCodeTrainTime, "frmBaseCode_TrainTime"},
        {&frmMain::mnuBaseCodeTicketPrice, "frmBaseCode_TicketPrice"},
        {&frmMain::mnuBaseCodeSeatManage, "frmBaseCode_SeatManage"},
        {&frmMain::mnuTicketPrint, "frmTicketPrint"},
        {&frmMain::mnuTicketCancel, "frmTicketCancel"},
        {&frmMain::mnuReportDaily, "frmReportDaily"},
        {&frmMain::mnuSystemSetting, "frmSetting"},
        {&frmMain::mnuSystemTicketFormat, "frmTicketFormat"},
        {&frmMain::mnuDayClose, "frmDayClose"},
    };
    for (const auto& w : windows) {
        // Adds the window's name to any failure reported in this turn of the loop.
        SCOPED_TRACE(w.kind);
        // The plain pointer is needed because unique_ptr has no ->* operator; w.item is evaluated
        // first and then applied to the window.
        QWidget* child = open(main.get()->*w.item, QString::fromLatin1(w.kind));
        ASSERT_NE(child, nullptr);
        const QStringList cut = cutTexts(child);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
        keepPicture(child->parentWidget(), QString::fromLatin1(w.kind));
        child->close();
        // No event loop runs between the turns, so deletions that were put off by closing are
        // carried out here, before the next window opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TextsWhole, InTheSaleWindowItsFreeSeatsAndThePurchaseList)
{
    auto* sale = qobject_cast<frmTicketing*>(open(main->mnuTicketing, QStringLiteral("frmTicketing")));
    ASSERT_NE(sale, nullptr);
    sale->txtTrainNumber->setText(QStringLiteral("214"));
    sale->txtStationID_Destination->setText(QStringLiteral("A010"));
    sale->txtStationID_Origin->setText(QStringLiteral("A017"));
    sale->sscTicketQuery->click();
    // With no rows in the grid its cells would go unmeasured and the check would prove little.
    ASSERT_GT(sale->flxMain->rowCount(), 0);
    QStringList cut = cutTexts(sale);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
    keepPicture(sale->parentWidget(), QStringLiteral("frmTicketing"));

    sale->sscTicketPurchase->click();
    auto* list = qobject_cast<frmTicketPayUp*>(main->childForm(QStringLiteral("frmTicketPayUp")));
    ASSERT_NE(list, nullptr);
    // The width of an empty field is not checked, so a six-digit amount gives it something to
    // hold.
    list->txtActualReceive->setText(QStringLiteral("120000"));
    cut = cutTexts(list);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
    keepPicture(list->parentWidget(), QStringLiteral("frmTicketPayUp"));
    keepPicture(main.get(), QStringLiteral("frmMain"));
}

TEST_F(TextsWhole, InTheDailyReportTheDatePickerAndAMessageBox)
{
    // A day with a sale on it.
    storeSale(env.db(), {.ticket = QStringLiteral("A0000001"),
                         .soldAt = env.clock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                         .rideDate = env.clock().today(),
                         .train = 214,
                         .origin = QStringLiteral("A017"),
                         .destination = QStringLiteral("A010"),
                         .carriageClass = 1,
                         .carriage = 1,
                         .seat = 1,
                         .price = 158,
                         .keepDayTotals = false});
    // Opened after the sale is stored, whose date comes from the environment's clock and not from
    // the real day.
    QWidget* report = open(main->mnuReportDaily, QStringLiteral("frmReportDaily"));
    ASSERT_NE(report, nullptr);
    QStringList cut = cutTexts(report);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
    keepPicture(report->parentWidget(), QStringLiteral("frmReportDaily-sale"));

    frmCalendar calendar(env.ctx(), main.get());
    // Shown without a modal loop, so control comes straight back to the measuring.
    calendar.show();
    cut = cutTexts(&calendar);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
    keepPicture(&calendar, QStringLiteral("frmCalendar"));
    calendar.hide();

    GuiInteraction ui;
    // Queued before the box opens, because message does not return until the box is closed. The
    // box's own event loop runs this function, which measures the box and then rejects it to let
    // the test go on.
    QTimer::singleShot(0, qApp, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        const QStringList boxCut = cutTexts(box);
        EXPECT_TRUE(boxCut.isEmpty()) << boxCut.join(QLatin1Char('\n')).toStdString();
        keepPicture(box, QStringLiteral("QMessageBox"));
        box->reject();
    });
    ui.message(QStringLiteral("欲放棄本次交易的所有購票清單？\r\n\r\n您欲放棄去回程車票購票作業，將無法保留本"
                              "次交易的購票清單\r\n確定放棄本次交易並重新一筆新的交易？"),
               QStringLiteral("確定離開？"), MsgIcon::Question, MsgButtons::YesNo, MsgResult::No, main.get());
}

TEST_F(TextsWhole, InTheListPickerTheErrorReportAndTheReprintReason)
{
    frmModSelect picker(env.ctx(), main.get());
    // Set before the window is shown, so that there are two columns of stations to measure.
    picker.setSelectCommandText(
        QStringLiteral(R"(SELECT "車站代碼", "車站名稱" FROM "B_車站代碼表" ORDER BY "車站代碼")"));
    picker.show();
    QStringList cut = cutTexts(&picker);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
    keepPicture(&picker, QStringLiteral("frmModSelect"));
    picker.hide();

    // The text contains a tab, as in the reports that the backup tests expect.
    frmModErr report(QStringLiteral("例外程序：\tmodDB.GetStatementValue"), main.get());
    report.show();
    cut = cutTexts(&report);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
    keepPicture(&report, QStringLiteral("frmModErr"));
    report.hide();

    // Takes the interaction object and a ticket number instead of the whole context.
    frmReprintReason reason(env.ui(), QStringLiteral("A0000001"), main.get());
    reason.show();
    cut = cutTexts(&reason);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
    keepPicture(&reason, QStringLiteral("frmReprintReason"));
}

} // namespace
