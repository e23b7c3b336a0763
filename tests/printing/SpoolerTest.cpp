#include "PrintingFixture.h"
#include "TestEnv.h"

#include "printing/QtPrinterBackend.h"
#include "printing/modLabel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

// The queue .ci/run sets up: CUPS with the cups-pdf driver, writing PDF files into ~/PDF.
const QString kQueue = QStringLiteral("PDF");

QString outputFolder()
{
    const QString configured = qEnvironmentVariable("QRL_CUPS_PDF_DIR");
    if (!configured.isEmpty()) {
        return configured;
    }
    // The driver writes into the home the user database gives the job's owner, whatever HOME says.
    const passwd* user = ::getpwuid(::getuid());
    const QString home = user ? QFile::decodeName(user->pw_dir) : QDir::homePath();
    return QDir(home).filePath(QStringLiteral("PDF"));
}

// The driver names its files after the job, whose name carries the format's ID: an ID of this run's own
// keeps other runs of the same queue apart.
QStringList pdfsOf(const QString& formatID)
{
    return QDir(outputFolder())
        .entryList({QStringLiteral("*") + formatID + QStringLiteral("*.pdf")}, QDir::Files);
}

TEST(Spooler, TicketsPrintedToAQueueKeepTheFormatPaperSize)
{
    if (!QPrinterInfo::availablePrinterNames().contains(kQueue)) {
        // CI starts the scheduler and the queue: there a missing queue is a fault, not a skip.
        if (qEnvironmentVariable("CI") == QLatin1String("true")) {
            FAIL() << "no CUPS queue named " << kQueue.toStdString() << " although CI should have made it";
        }
        GTEST_SKIP() << "no CUPS queue named " << kQueue.toStdString()
                     << " (start cupsd and add the cups-pdf queue)";
    }
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) {
        QRL_SKIP_MISSING("pdfinfo (poppler-utils)");
    }
    TestEnv env;
    modLabel::SetPrinterBackend(std::make_unique<QtPrinterBackend>());
    modLabel::SetPdfOutput(QString());
    const QString id = QStringLiteral("Q%1%2")
                           .arg(QCoreApplication::applicationPid() % 1000000)
                           .arg(QDateTime::currentMSecsSinceEpoch() % 1000);
    // The demo format under that ID, printing on the queue.
    env.db().execute(
        QStringLiteral(R"(INSERT INTO "HeadLabelFormat" ("LabelID", "LabelName", "DataTable", "PrinterName",
                     "PaperWidth", "PaperHeight", "MarginTop", "MarginLeft", "LabelWidth", "LabelHeight", "LabelCols",
                     "LabelRows", "LabelHD", "LabelVD") SELECT ?, "LabelName", "DataTable", ?, "PaperWidth",
                     "PaperHeight", "MarginTop", "MarginLeft", "LabelWidth", "LabelHeight", "LabelCols", "LabelRows",
                     "LabelHD", "LabelVD" FROM "HeadLabelFormat" WHERE "LabelID" = 'T01')"),
        {id, kQueue});
    env.db().execute(
        QStringLiteral(R"(INSERT INTO "DetailLabelFormat" ("LabelID", "ItemNo", "ColumnName", "FormatText",
                     "SetX", "SetY", "Alignment", "FontName", "FontSize", "FontBold", "FontUnderline", "FontItalic",
                     "FontStrikeOut", "QRSize") SELECT ?, "ItemNo", "ColumnName", "FormatText",
                     "SetX", "SetY", "Alignment", "FontName", "FontSize", "FontBold", "FontUnderline", "FontItalic",
                     "FontStrikeOut", "QRSize" FROM "DetailLabelFormat" WHERE "LabelID" = 'T01')"),
        {id});
    insertSales(env.db(), numberedSales(2));
    ASSERT_TRUE(modLabel::PrintLable(env.ctx(), 0, id, QStringLiteral("車票編號"),
                                     {{QStringLiteral("A0000001"), QStringLiteral("1")},
                                      {QStringLiteral("A0000002"), QStringLiteral("1")}}));
    EXPECT_EQ(modLabel::State().currentPrinter, kQueue);
    EXPECT_TRUE(env.ui().prompts().empty());

    // The spooler writes the file in its own time: wait until a complete one is there, a minute at most.
    QString text;
    for (int i = 0; i < 600 && text.isEmpty(); ++i) {
        QThread::msleep(100);
        const QStringList files = pdfsOf(id);
        if (files.size() == 1) {
            QProcess info;
            info.start(QStringLiteral("pdfinfo"), {QDir(outputFolder()).filePath(files.first())});
            if (info.waitForFinished(60000) && info.exitCode() == 0) {
                text = QString::fromUtf8(info.readAllStandardOutput());
                QFile::remove(QDir(outputFolder()).filePath(files.first()));
            }
        }
    }
    ASSERT_FALSE(text.isEmpty()) << "no complete file from the queue in " << outputFolder().toStdString();
    const auto pages = QRegularExpression(QStringLiteral(R"(Pages:\s+(\d+))")).match(text);
    const auto size =
        QRegularExpression(QStringLiteral(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)")).match(text);
    ASSERT_TRUE(pages.hasMatch() && size.hasMatch()) << text.toStdString();
    EXPECT_EQ(pages.captured(1).toInt(), 2);
    // 80 × 50 mm, to the point the driver rounds to.
    EXPECT_NEAR(size.captured(1).toDouble(), 80 * 72 / 25.4, 1.0) << text.toStdString();
    EXPECT_NEAR(size.captured(2).toDouble(), 50 * 72 / 25.4, 1.0) << text.toStdString();
    modLabel::SetPrinterBackend(nullptr);
}

} // namespace
