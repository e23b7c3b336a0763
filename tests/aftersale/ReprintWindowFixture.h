/*
 * Gives derived tests a visible, active reprint window over a prepared database. Sales are stored
 * first, then the PDF target is set, and the window is built last. A test calls giveReason before
 * the click that opens the reason dialog.
 */
#pragma once

#include "AftersaleFixture.h"
#include "TestEnv.h"
#include "aftersale/frmReprintReason.h"
#include "aftersale/frmTicketPrint.h"
#include "printing/modLabel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The reprint window over two live sales (and those a test adds), its tickets printed into a PDF file.
class ReprintWindowTest : public ::testing::Test
{
  public:
    void SetUp() override
    {
        insertSale(env.db(), {QStringLiteral("A0000001"), QStringLiteral("2026-12-20"), 5, 1, 1});
        insertSale(env.db(), {QStringLiteral("A0000002"), QStringLiteral("2026-12-21"), 211, 1, 1});
        // Runs before the window is built, so sales added by a derived class are already stored
        // when it opens.
        addSales();
        pdf = QDir(env.folder()).filePath(QStringLiteral("printed.pdf"));
        modLabel::SetPrinterBackend(nullptr);
        modLabel::SetPdfOutput(pdf);
        window = std::make_unique<frmTicketPrint>(env.ctx());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // The PDF target is held by modLabel and not by the fixture, so it would otherwise carry over
    // into later tests.
    void TearDown() override { modLabel::SetPdfOutput(QString()); }

    // The reason asked before a reprint, typed into its dialog.
    void giveReason(const QString& reason)
    {
        // The handler runs after giveReason has returned, so it keeps its own copy of the reason.
        env.ui().expectDialog(QStringLiteral("frmReprintReason"), [reason](QDialog& d) {
            auto& ask = static_cast<frmReprintReason&>(d);
            ask.cboReason->setCurrentText(reason);
            QTest::mouseClick(ask.buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
    }

    TestEnv env;
    QString pdf;
    std::unique_ptr<frmTicketPrint> window;

  protected:
    virtual void addSales() {}
};
