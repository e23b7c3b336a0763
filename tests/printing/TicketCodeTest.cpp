/*
 * Follows a ticket's code from label to scanner and back. A label is printed through modLabel into
 * a PDF, rendered to an image and scanned, and the scanned text is checked against the sales table
 * with the installation's secret. The fixture gives each test a new secret, two sold tickets and
 * the format Q1. The scanning tests are skipped when their two external tools are absent; the
 * drawing test reads recorded printer jobs instead, and the last one removes the secret to see
 * printing refused.
 */
#include "printing/TicketCode.h"
#include "PrintingFixture.h"
#include "TestEnv.h"
#include "data/InstallConfig.h"
#include "printing/PreviewCanvas.h"
#include "printing/QrSymbol.h"
#include "printing/modLabel.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

struct ToolRun
{
    // Stays -1 when the program cannot be started or runs past the two-minute limit, so a caller
    // comparing with 0 counts both as failures.
    int exitCode = -1;
    QString out;
};

ToolRun run(const QString& program, const QStringList& args)
{
    ToolRun r;
    QProcess p;
    p.start(program, args);
    if (p.waitForFinished(120000)) {
        r.exitCode = p.exitCode();
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return r;
}

// A format with one QR code item of the ticket number, 20 mm wide, and the number beside it.
void addCodeFormat(Database& db, const QString& id, float x, int alignment)
{
    FormatGeometry g;
    g.paperWidth = 60;
    g.paperHeight = 30;
    g.labelWidth = 60;
    g.labelHeight = 30;
    // Both items name the same field. The first becomes a code through the QRSize set below; the
    // second gets none and prints as text, which gives one code and one text per label.
    addFormat(db, id, g,
              {FormatItem(QStringLiteral("車票編號"), QString(), x, 5, alignment),
               FormatItem(QStringLiteral("車票編號"), QString(), 30, 5, 0, QString(), 10)});
    db.execute(QStringLiteral(
                   R"(UPDATE "DetailLabelFormat" SET "QRSize" = 20 WHERE "LabelID" = ? AND "ItemNo" = 1)"),
               {id});
}

bool scannerInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty();
}

// Prints ticket A0000001 with a format into a PDF, renders it at 300 dpi and reads every code on it.
QStringList printAndScan(AppContext& ctx, const QString& folder, const QString& formatID)
{
    const QString pdf = QDir(folder).filePath(formatID + QStringLiteral(".pdf"));
    modLabel::SetPrinterBackend(nullptr);
    modLabel::SetPdfOutput(pdf);
    if (!modLabel::PrintLable(ctx, 0, formatID, QStringLiteral("車票編號"),
                              {{QStringLiteral("A0000001"), QStringLiteral("1")}})) {
        return {};
    }
    const QString png = QDir(folder).filePath(formatID);
    // -singlefile keeps the page number out of the file name, so the image is exactly formatID
    // plus .png, the name given to the scanner below. At 300 dpi a 20 mm code is about 236 pixels
    // wide.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdf, png});
    // --raw leaves out the symbology prefix and -q the statistics, so a line of output is the bare
    // text of one code. zbarimg exits with a nonzero status when it finds none.
    const ToolRun scanned = run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"),
                                                            png + QStringLiteral(".png")});
    return scanned.exitCode == 0 ? scanned.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

class TicketCodeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Written to the folder the environment works in, then read back, so the tests hold the
        // same secret the labels are made with. A wrong length stops the test before its body
        // runs.
        installconfig::WriteNewCodeSecret(env.folder());
        secret = installconfig::ReadCodeSecret(env.folder());
        ASSERT_EQ(secret.size(), 32);
        Sale a;
        a.ticket = QStringLiteral("A0000001");
        a.seat = 7;
        Sale b;
        b.ticket = QStringLiteral("A0000002");
        b.seat = 8;
        insertSales(env.db(), {a, b});
        addCodeFormat(env.db(), QStringLiteral("Q1"), 5, 0);
    }
    // A target left set would send a later test's labels to a file instead of its recorded
    // printer.
    void TearDown() override { modLabel::SetPdfOutput(QString()); }

    TestEnv env;
    QByteArray secret;
};

TEST_F(TicketCodeTest, APrintedCodeScansBackAndOnlyTheRealOneIsAccepted)
{
    if (!scannerInstalled()) {
        QRL_SKIP_MISSING("pdftoppm or zbarimg");
    }
    const QStringList scanned = printAndScan(env.ctx(), env.folder(), QStringLiteral("Q1"));
    ASSERT_EQ(scanned.size(), 1) << "no code found in the rendered ticket";
    const QString code = scanned.front();
    EXPECT_EQ(code, ticketcode::CodeFor(env.db(), secret, QStringLiteral("A0000001")));
    ASSERT_TRUE(code.startsWith(QStringLiteral("A0000001-")));
    EXPECT_FALSE(code.contains(QString::fromLatin1(secret.toBase64()))) << "the secret is never printed";

    // "A0000001-" is nine characters, so the check begins at position 9. Swapping its first
    // character between A and B gives a different check whatever the secret produced.
    const QString check = code.mid(9);
    QString changed = check;
    changed[0] = changed[0] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    struct Case
    {
        const char* name;
        QString text;
        ticketcode::Verdict verdict;
    };
    // Forged means the ticket exists but the check does not fit it, Unknown that no such ticket
    // was sold, and NotACode that the text has no check part. A check belongs to one ticket: moved
    // from A0000001 to A0000002, which is also sold, it is refused.
    const Case cases[] = {
        {"the printed code", code, ticketcode::Verdict::Live},
        {"scanned in small letters", code.toLower(), ticketcode::Verdict::Live},
        {"one character of the check changed", QStringLiteral("A0000001-") + changed,
         ticketcode::Verdict::Forged},
        {"another sold ticket's number with this check", QStringLiteral("A0000002-") + check,
         ticketcode::Verdict::Forged},
        {"a made-up number", QStringLiteral("A0999999-") + check, ticketcode::Verdict::Unknown},
        {"a plain ticket number", QStringLiteral("A0000001"), ticketcode::Verdict::NotACode},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ticketcode::Verify(env.db(), secret, c.text).verdict, c.verdict) << c.name;
    }
    // Another installation's secret does not accept this office's codes.
    EXPECT_EQ(ticketcode::Verify(env.db(), QByteArray(32, 'x'), code).verdict, ticketcode::Verdict::Forged);
    // A changed seat is a changed ticket: the code no longer checks.
    env.db().execute(
        QStringLiteral(R"(UPDATE "O_售票紀錄" SET "座位編號" = 9 WHERE "車票編號" = 'A0000001')"));
    EXPECT_EQ(ticketcode::Verify(env.db(), secret, code).verdict, ticketcode::Verdict::Forged);
    // The seat goes back to 7 so that the code is live again for the command-line checks below.
    env.db().execute(
        QStringLiteral(R"(UPDATE "O_售票紀錄" SET "座位編號" = 7 WHERE "車票編號" = 'A0000001')"));

    // The command-line checks run only where the built tool is found; otherwise the test ends
    // early on the checks above.
    const QString admin = QDir(qEnvironmentVariable("QRL_BIN_DIR")).filePath(QStringLiteral("qrl-admin"));
    if (!QFile::exists(admin)) {
        return;
    }
    const ToolRun live = run(admin, {QStringLiteral("verify"), env.folder(), code});
    EXPECT_EQ(live.exitCode, 0);
    EXPECT_EQ(live.out, QStringLiteral("A0000001: live"));
    const ToolRun forged =
        run(admin, {QStringLiteral("verify"), env.folder(), QStringLiteral("A0000001-") + changed});
    EXPECT_NE(forged.exitCode, 0);
    EXPECT_TRUE(forged.out.contains(QStringLiteral("unknown"))) << forged.out.toStdString();
    env.db().execute(QStringLiteral(
        R"(UPDATE "O_售票紀錄" SET "退票" = -1, "退票金額" = 30 WHERE "車票編號" = 'A0000001')"));
    // A refund changes the state reported for the ticket but not its check: the same printed code
    // is still recognised.
    const ToolRun refunded = run(admin, {QStringLiteral("verify"), env.folder(), code});
    EXPECT_EQ(refunded.out, QStringLiteral("A0000001: refunded"));
}

TEST_F(TicketCodeTest, CodesScanWithOtherItemsPrintedRightAgainstThem)
{
    if (!scannerInstalled()) {
        QRL_SKIP_MISSING("pdftoppm or zbarimg");
    }
    // Two codes side by side, edge to edge, and a solid black bar printed against their lower edge: each
    // code keeps the white margin a scanner needs inside its own square.
    FormatGeometry g;
    g.paperWidth = 70;
    g.paperHeight = 50;
    g.labelWidth = 70;
    g.labelHeight = 50;
    const QString bar(6, QChar(0x2588));
    // The codes are 20 wide and high: the first spans 5 to 25, the second 25 to 45, and both end
    // at 12 + 20 = 32, where the bar begins.
    addFormat(env.db(), QStringLiteral("Q9"), g,
              {FormatItem(QStringLiteral("車票編號"), QString(), 5, 12),
               FormatItem(QStringLiteral("車票編號"), QString(), 25, 12),
               FormatItem(QString(), bar, 5, 32, 0, QString(), 30)});
    env.db().execute(QStringLiteral(
        R"(UPDATE "DetailLabelFormat" SET "QRSize" = 20 WHERE "LabelID" = 'Q9' AND "ItemNo" IN (1, 2))"));
    const QString code = ticketcode::CodeFor(env.db(), secret, QStringLiteral("A0000001"));
    // Both items print the same ticket, so the order in which the scanner reports them does not
    // matter.
    EXPECT_EQ(printAndScan(env.ctx(), env.folder(), QStringLiteral("Q9")), QStringList({code, code}));
}

TEST_F(TicketCodeTest, TheCodeIsDrawnAtItsSizeAndAlignment)
{
    FakePrinters::State printers;
    printers.names = {QStringLiteral("P")};
    printers.defaultName = QStringLiteral("P");
    printers.paper[QStringLiteral("P")] = anySize();
    installPrinters(printers);
    addCodeFormat(env.db(), QStringLiteral("Q2"), 40, 1);
    addCodeFormat(env.db(), QStringLiteral("Q3"), 40, 2);
    struct Case
    {
        const char* id;
        double left;
    };
    // The left edge follows from x and the alignment: 0 starts the code at x = 5, 1 ends it at x,
    // 40 - 20 = 20, and 2 centres it on x, 40 - 10 = 30.
    for (const Case& c : {Case{"Q1", 5}, Case{"Q2", 20}, Case{"Q3", 30}}) {
        ASSERT_TRUE(modLabel::PrintLable(env.ctx(), 0, QString::fromLatin1(c.id), QStringLiteral("車票編號"),
                                         {{QStringLiteral("A0000002"), QStringLiteral("1")}}));
        const Recording& job = printers.jobs.back();
        ASSERT_EQ(job.codes.size(), 1) << c.id;
        QRectF box;
        // The finder patterns in three corners reach all four sides of a QR symbol, so the union
        // of its dark rectangles is the symbol without its quiet zone.
        for (const QRectF& r : job.codes.front().rects) {
            box = box.united(r);
        }
        // The 20 mm square is the item's whole room: the quiet zone of four modules lies inside it.
        const double module = job.codes.front().rects.front().height();
        // With a symbol of 25 modules, for example, 33 share the 20 mm, a module is about 0.606
        // mm, and Q1's first dark edge lies at 5 + 2.42 = 7.42 mm.
        EXPECT_NEAR(box.left(), c.left + 4 * module, 1e-6) << c.id;
        EXPECT_NEAR(box.top(), 5 + 4 * module, 1e-6) << c.id;
        EXPECT_NEAR(box.width() + 8 * module, 20, 1e-6) << c.id;
        EXPECT_NEAR(box.height() + 8 * module, 20, 1e-6) << c.id;
        // The number item still prints as text; the code item prints no text.
        ASSERT_EQ(job.texts.size(), 1) << c.id;
        EXPECT_EQ(job.texts.front().text, QStringLiteral("A0000002"));
    }
}

TEST_F(TicketCodeTest, AFormatWithACodeIsNotPrintedWithoutASecret)
{
    QFile::remove(installconfig::ConfigPath(env.folder()));
    const QString pdf = QDir(env.folder()).filePath(QStringLiteral("refused.pdf"));
    modLabel::SetPrinterBackend(nullptr);
    modLabel::SetPdfOutput(pdf);
    env.ui().expectMessage();
    EXPECT_FALSE(modLabel::PrintLable(env.ctx(), 0, QStringLiteral("Q1"), QStringLiteral("車票編號"),
                                      {{QStringLiteral("A0000001"), QStringLiteral("1")}}));
    EXPECT_EQ(env.ui().lastPrompt().text, ticketcode::MissingSecretText());
    // Has to come before the last print of this test, because the PDF target still points to this
    // path.
    EXPECT_FALSE(QFile::exists(pdf));
    // The designer's preview still shows the code's place, with the number alone.
    PreviewCanvas box(QSize(600, 300), Qt::white);
    EXPECT_TRUE(modLabel::PrintLable(env.ctx(), 0, QStringLiteral("Q1"), QStringLiteral("車票編號"),
                                     {{QStringLiteral("A0000001"), QStringLiteral("1")}}, &box));
    // The refusal used up the one expected message, so the preview raised none of its own.
    EXPECT_EQ(env.ui().pending(), 0u);
    // A format without a code still prints.
    EXPECT_TRUE(modLabel::PrintLable(env.ctx(), 0, QStringLiteral("T01"), QStringLiteral("車票編號"),
                                     {{QStringLiteral("A0000001"), QStringLiteral("1")}}));
}

} // namespace
