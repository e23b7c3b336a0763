#include "FaultyFiles.h"
#include "PrintingFixture.h"
#include "TestEnv.h"
#include "core/ChildHost.h"
#include "printing/modLabel.h"
#include "sales/Checkout.h"
#include "sales/frmTicketPayUp.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The list alone, without a main window: opening the next sale window is only counted.
class Host : public ChildHost
{
public:
    void ShowChildForm(QWidget*) override {}
    QWidget* childForm(const QString&) const override { return nullptr; }
    QWidget* openChild(const QString&) override
    {
        ++opened;
        return nullptr;
    }
    int opened = 0;
};

TicketRecord seat(qint16 carriage, qint16 number)
{
    TicketRecord t;
    t.TrainDate = QDate(2026, 12, 20);
    t.TrainNumber = 5;
    t.SID_Origin = QStringLiteral("A001");
    t.SID_Destination = QStringLiteral("A010");
    t.CarriageNumber = carriage;
    t.SeatNumber = number;
    t.TicketPrice = 196;
    return t;
}

QStringList printedTicketNumbers(const FakePrinters::State& printers)
{
    QStringList numbers;
    for (const Recording& job : printers.jobs) {
        for (const Recording::Text& text : job.texts) {
            if (text.text.size() == 8 && text.text.startsWith(QLatin1Char('A')) && text.text.mid(1).toInt() > 0) {
                numbers << text.text;
            }
        }
    }
    return numbers;
}

// Pay-up prints exactly what it stored: numbers another window took meanwhile are not printed, a save
// the disk refused prints nothing and leaves the list for the next pay-up, which then prints.
TEST(PayUp, PrintsExactlyTheTicketsItStored)
{
    TestEnv env;
    FakePrinters::State printers;
    printers.names = {QStringLiteral("TicketLabel")};
    printers.defaultName = QStringLiteral("TicketLabel");
    installPrinters(printers);
    Host host;
    auto* list = new frmTicketPayUp(env.ctx(), host, nullptr);
    list->AddTicketRecord(seat(2, 1));
    list->AddTicketRecord(seat(2, 2));

    ScriptedInteraction* otherUi = nullptr;
    auto other = env.openSecondContext(otherUi);
    PurchaseList theirs;
    theirs.AddTicketRecord(*other, seat(3, 1));
    ASSERT_TRUE(checkout::funSaveTransaction(*other, theirs));
    ASSERT_EQ(theirs.rows().at(0).ticketID, QStringLiteral("A0000001"));

    if (!TestEnv::onServer()) {
        // The disk refuses the save: nothing prints and the list stays.
        faultyfiles::arm(env.folder(), faultyfiles::Fault::WriteError);
        env.ui().expectMessage();
        list->sscPayUp->click();
        faultyfiles::heal();
        EXPECT_TRUE(printers.jobs.empty()) << "a save that failed printed";
        EXPECT_EQ(host.opened, 0);
    }

    env.ui().clear();
    env.ui().expectMessage();
    list->sscPayUp->click();
    EXPECT_TRUE(env.ui().lastPrompt().text.startsWith(QStringLiteral("儲存成功")));
    EXPECT_EQ(printedTicketNumbers(printers), (QStringList{QStringLiteral("A0000002"), QStringLiteral("A0000003")}));
    EXPECT_EQ(env.db()
                  .scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "O_售票紀錄" WHERE "車票編號" IN ('A0000002', 'A0000003') AND "車廂編號" = 2)"))
                  .toInt(),
              2);
    EXPECT_EQ(host.opened, 1);
    modLabel::SetPrinterBackend(nullptr);
}

} // namespace
