/*
 * Types ticket numbers and scanned codes into the reprint and refund windows and checks what the
 * field, the grid and the prompts show afterwards. The two template functions hold the steps, and
 * the tests at the end run each of them for both windows. A code secret is written to the
 * environment's folder first, because the codes are computed from it. Input is sent as key presses
 * ending in Enter, so it takes the same path as a keyboard or scanner.
 */
#include "AftersaleFixture.h"
#include "TestEnv.h"
#include "aftersale/frmTicketCancel.h"
#include "aftersale/frmTicketPrint.h"
#include "data/InstallConfig.h"
#include "printing/TicketCode.h"

#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The reprint and refund windows take a scanned code in their ticket-number field.
template <typename Window> void scanInto(const char* windowName)
{
    TestEnv env;
    installconfig::WriteNewCodeSecret(env.folder());
    const QByteArray secret = installconfig::ReadCodeSecret(env.folder());
    insertSale(env.db(), {QStringLiteral("A0000001"), QStringLiteral("2026-12-20"), 5, 1, 1});
    insertSale(env.db(), {QStringLiteral("A0000002"), QStringLiteral("2026-12-20"), 5, 1, 2});
    const QString code = ticketcode::CodeFor(env.db(), secret, QStringLiteral("A0000002"));
    // The ticket number has eight characters and a hyphen follows, so the check code starts at
    // index 9.
    const QString check = code.mid(9);

    Window window(env.ctx());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Case
    {
        const char* name;
        QString scanned;
        QString refusal; // empty: accepted
    };
    // Both refusals reuse the check code of A0000002. On A0000001, which was sold, it counts as
    // forged; on A0000009, which no sale has, the number is reported as unknown instead.
    const Case cases[] = {
        {"the ticket's own code", code, QString()},
        {"another ticket's check code", QStringLiteral("A0000001-") + check,
         ticketcode::RefusalText({ticketcode::Verdict::Forged, QStringLiteral("A0000001")})},
        {"a number no sale has", QStringLiteral("A0000009-") + check,
         ticketcode::RefusalText({ticketcode::Verdict::Unknown, QStringLiteral("A0000009")})},
    };
    for (const Case& c : cases) {
        // Forgets the prompts of the round before, so the checks below see only what this scan
        // brought up.
        env.ui().clear();
        window.txtTicketID->clear();
        window.txtTicketID->setFocus();
        // Announced before typing, since the message comes up while Enter is still being handled.
        if (!c.refusal.isEmpty()) {
            env.ui().expectMessage();
        }
        // A scanner types the code and Enter.
        QTest::keyClicks(window.txtTicketID, c.scanned);
        QTest::keyClick(window.txtTicketID, Qt::Key_Return);
        EXPECT_EQ(env.ui().pending(), 0u) << windowName << ": " << c.name;
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(env.ui().prompts().empty()) << windowName << ": " << c.name;
            // An accepted code is cut down to its ticket number, and the grid then lists that
            // ticket alone.
            EXPECT_EQ(window.txtTicketID->text(), QStringLiteral("A0000002")) << windowName << ": " << c.name;
            EXPECT_EQ(gridFirstColumn(window.flxMain), QStringList{QStringLiteral("A0000002")}) << windowName;
        } else {
            ASSERT_FALSE(env.ui().prompts().empty()) << windowName << ": " << c.name;
            EXPECT_EQ(env.ui().lastPrompt().text, c.refusal) << windowName << ": " << c.name;
            EXPECT_EQ(env.ui().lastPrompt().icon, MsgIcon::Warning);
            EXPECT_EQ(window.txtTicketID->text(), c.scanned) << windowName << ": the scan stays for a look";
            // The refused text is left selected, so the next scan replaces it instead of being
            // added to it.
            EXPECT_EQ(window.txtTicketID->selectedText(), c.scanned) << windowName;
        }
    }

    // Without a secret no code is taken for a ticket.
    QFile::remove(installconfig::ConfigPath(env.folder()));
    env.ui().clear();
    window.txtTicketID->clear();
    env.ui().expectMessage();
    QTest::keyClicks(window.txtTicketID, code);
    QTest::keyClick(window.txtTicketID, Qt::Key_Return);
    EXPECT_EQ(env.ui().lastPrompt().text, ticketcode::MissingSecretText()) << windowName;
}

// A number typed by hand: put in capitals as typed and listed by Enter; the field shows a whole code.
template <typename Window> void typeInto(const char* windowName)
{
    TestEnv env;
    installconfig::WriteNewCodeSecret(env.folder());
    insertSale(env.db(), {QStringLiteral("A0000001"), QStringLiteral("2026-12-20"), 5, 1, 1});
    insertSale(env.db(), {QStringLiteral("A0000002"), QStringLiteral("2026-12-20"), 5, 1, 2});
    Window window(env.ctx());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Both sales are listed at first, so the single row after Enter comes from the typed number.
    ASSERT_EQ(window.flxMain->model()->rowCount(), 2);

    window.txtTicketID->setFocus();
    QTest::keyClicks(window.txtTicketID, QStringLiteral("a000000"));
    EXPECT_EQ(window.txtTicketID->text(), QStringLiteral("A000000")) << windowName;
    // A letter typed between others keeps the cursor where it was typed.
    window.txtTicketID->setCursorPosition(1);
    // Deletes the first 0 and types it again, which restores A000000; the 2 added at the end makes
    // it A0000002.
    QTest::keyClick(window.txtTicketID, Qt::Key_Delete);
    QTest::keyClicks(window.txtTicketID, QStringLiteral("0"));
    QTest::keyClick(window.txtTicketID, Qt::Key_End);
    QTest::keyClicks(window.txtTicketID, QStringLiteral("2"));
    EXPECT_EQ(window.txtTicketID->text(), QStringLiteral("A0000002")) << windowName;
    QTest::keyClick(window.txtTicketID, Qt::Key_Return);
    EXPECT_TRUE(env.ui().prompts().empty()) << windowName;
    // A bare number without a check code is accepted, even though a secret exists.
    EXPECT_EQ(gridFirstColumn(window.flxMain), QStringList{QStringLiteral("A0000002")}) << windowName;

    // The longest scanned code is seen whole in the field.
    const QString code = ticketcode::CodeFor(env.db(), installconfig::ReadCodeSecret(env.folder()),
                                             QStringLiteral("A0000002"));
    // Only the width matters here, so the number need not belong to a sale. Nine characters and a
    // check code of eight make the 17 tested below.
    window.txtTicketID->setText(QStringLiteral("AB000000-") + code.mid(9));
    ASSERT_EQ(window.txtTicketID->text().size(), 17);
    const int textWidth = window.txtTicketID->fontMetrics().horizontalAdvance(window.txtTicketID->text());
    // The text has to fit with 8 pixels to spare, measured in the field's own font.
    EXPECT_GT(window.txtTicketID->contentsRect().width() - 8, textWidth) << windowName;
}

TEST(TicketScan, TheReprintWindowTakesATypedNumber)
{
    typeInto<frmTicketPrint>("reprint");
}

TEST(TicketScan, TheRefundWindowTakesATypedNumber)
{
    typeInto<frmTicketCancel>("refund");
}

TEST(TicketScan, TheReprintWindowTakesAScannedCode)
{
    scanInto<frmTicketPrint>("reprint");
}

TEST(TicketScan, TheRefundWindowTakesAScannedCode)
{
    scanInto<frmTicketCancel>("refund");
}

} // namespace
