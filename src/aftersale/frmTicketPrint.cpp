#include "aftersale/frmTicketPrint.h"

#include "aftersale/TicketSearch.h"
#include "core/Interaction.h"
#include "core/Twips.h"
#include "data/AppContext.h"
#include "printing/modLabel.h"
#include "ui/ChildBorder.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using aftersale::Listing;

frmTicketPrint::frmTicketPrint(AppContext& ctx, QWidget* parent) : QWidget(parent), mCtx(ctx)
{
    setObjectName(QStringLiteral("frmTicketPrint"));
    setWindowTitle(QStringLiteral("車票補印作業"));
    FixedChildBorder::apply(this, QSize(twips(12036), twips(8040)));

    // A spoiled ticket may also be one refunded since: the picker offers every sale.
    mSearch = new TicketSearch(ctx, this, Listing::IncludingRefunded, QStringLiteral("frmTicketPrint.subQuery"));
    txtTicketID = mSearch->txtTicketID;
    sscSelectTicket = mSearch->sscSelectTicket;
    txtDate = mSearch->txtDate;
    sscSelectDate = mSearch->sscSelectDate;
    txtTrainNumber = mSearch->txtTrainNumber;
    sscSelectTrain = mSearch->sscSelectTrain;
    sscQueryTicket = mSearch->sscQueryTicket;
    flxMain = mSearch->flxMain;

    sscTicketPrint = new QPushButton(QStringLiteral("補印車票(&P)"), this);
    sscTicketPrint->setObjectName(QStringLiteral("sscTicketPrint"));
    sscExit = new QPushButton(QStringLiteral("離開(&X)"), this);
    sscExit->setObjectName(QStringLiteral("sscExit"));

    auto* actions = new QHBoxLayout;
    actions->addWidget(sscQueryTicket);
    actions->addStretch();
    actions->addWidget(sscTicketPrint);
    actions->addWidget(sscExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(mSearch->fields());
    layout->addLayout(actions);
    layout->addWidget(flxMain);

    connect(sscQueryTicket, &QPushButton::clicked, this, &frmTicketPrint::subQuery);
    connect(sscTicketPrint, &QPushButton::clicked, this, &frmTicketPrint::sscTicketPrintClick);
    connect(sscExit, &QPushButton::clicked, this, &QWidget::close);

    // The window opens with the clerk in its first field.
    setFocusProxy(txtTicketID);
    subQuery();
}

void frmTicketPrint::subQuery()
{
    mSearch->query(Listing::Unrefunded);
}

void frmTicketPrint::sscTicketPrintClick()
{
    const QString ticket = txtTicketID->text().trimmed();
    if (ticket.isEmpty()) {
        return;
    }
    // The print run reports its own failures; only a finished run is announced as printed.
    if (!modLabel::PrintLable(mCtx, 0, mCtx.strLabelID, QStringLiteral("車票編號"), {{ticket, QStringLiteral("1")}})) {
        return;
    }
    mCtx.ui().message(QStringLiteral("〔車票編號：") + ticket + QStringLiteral("〕已補印至印表機"), QString(), MsgIcon::None,
                      MsgButtons::Ok, std::nullopt, this);
}
