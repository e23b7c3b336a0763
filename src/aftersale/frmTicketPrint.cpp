/*
 * Lets the clerk find a ticket and print it again, and keeps the table of its earlier reprints in
 * step. The search fields, query button and grid come from a TicketSearch, and this window borrows
 * their pointers. The number field is the state shared by all paths: a change of its text reloads
 * the log, and the print button reads the ticket from it. A reprint passes several checks, each of
 * which can end it, before a reason is asked and the print run starts.
 */
#include "aftersale/frmTicketPrint.h"

#include "aftersale/ReprintLog.h"
#include "aftersale/TicketScan.h"
#include "aftersale/TicketSearch.h"
#include "aftersale/frmReprintReason.h"
#include "core/ErrorReport.h"
#include "core/Interaction.h"
#include "core/Twips.h"
#include "data/AppContext.h"
#include "printing/modLabel.h"
#include "ui/ChildBorder.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

using aftersale::Listing;

frmTicketPrint::frmTicketPrint(AppContext& ctx, QWidget* parent) : QWidget(parent), mCtx(ctx)
{
    setObjectName(QStringLiteral("frmTicketPrint"));
    setWindowTitle(QStringLiteral("車票補印作業"));
    FixedChildBorder::apply(this, QSize(twips(12036), twips(8040)));

    // A spoiled ticket may also be one refunded since: the picker offers every sale.
    mSearch =
        new TicketSearch(ctx, this, Listing::IncludingRefunded, QStringLiteral("frmTicketPrint.subQuery"));
    // These pointers name the widgets TicketSearch made, not copies, so they must be set before
    // the layout and the connections below use them.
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

    // The three columns match the indexes 0, 1 and 2 that subShowReprintLog fills.
    lstReprintLog = new QTableWidget(0, 3, this);
    lstReprintLog->setObjectName(QStringLiteral("lstReprintLog"));
    lstReprintLog->setHorizontalHeaderLabels(
        {QStringLiteral("補印時間"), QStringLiteral("工作站"), QStringLiteral("補印原因")});
    lstReprintLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstReprintLog->setSelectionMode(QAbstractItemView::NoSelection);
    lstReprintLog->setFocusPolicy(Qt::NoFocus);
    lstReprintLog->verticalHeader()->hide();
    lstReprintLog->horizontalHeader()->setStretchLastSection(true);
    lstReprintLog->setColumnWidth(0, twips(2400));
    lstReprintLog->setColumnWidth(1, twips(2000));
    lstReprintLog->setMaximumHeight(twips(1500));
    auto* logCaption = new QLabel(QStringLiteral("補印紀錄"), this);
    layout->addWidget(logCaption);
    layout->addWidget(lstReprintLog);
    // textChanged also fires when code sets the text, so any change of number reloads the log. The
    // connection comes after lstReprintLog is made because the slot writes to that table at once.
    connect(txtTicketID, &QLineEdit::textChanged, this, &frmTicketPrint::subShowReprintLog);

    connect(sscQueryTicket, &QPushButton::clicked, this, &frmTicketPrint::subQuery);
    connect(sscTicketPrint, &QPushButton::clicked, this, &frmTicketPrint::sscTicketPrintClick);
    connect(sscExit, &QPushButton::clicked, this, &QWidget::close);

    // The window opens with the clerk in its first field.
    setFocusProxy(txtTicketID);
    // A scanned ticket code finds its ticket.
    new TicketScan(ctx, txtTicketID, this, [this] { subQuery(); });
    subQuery();
}

void frmTicketPrint::subQuery()
{
    // Narrower than the picker built in the constructor: the grid leaves refunded tickets out.
    mSearch->query(Listing::Unrefunded);
}

void frmTicketPrint::sscTicketPrintClick()
{
    // The number is read once, so the checks, the print run and the messages all speak of the same
    // ticket even if the field changes meanwhile.
    const QString ticket = txtTicketID->text().trimmed();
    if (ticket.isEmpty()) {
        return;
    }
    const QString title = windowTitle();
    bool available = false;
    // One trap serves the three guarded steps below. When run gives false the click ends there,
    // because the step's result was not obtained.
    ErrorTrap trap(mCtx.ui(), [&] {
        return QStringLiteral("例外程序：\tfrmTicketPrint.sscTicketPrint_Click\r\n車票編號：") + ticket;
    });
    if (!trap.run([&] { available = reprintlog::Available(mCtx.db()); })) {
        return;
    }
    // Without the log table a reprint could not be recorded, so it is refused before anything
    // prints.
    if (!available) {
        mCtx.ui().message(reprintlog::MissingTableText(), title, MsgIcon::Warning, MsgButtons::Ok,
                          std::nullopt, this);
        return;
    }
    // A number no sale holds is refused before anything is asked or printed.
    bool sold = false;
    if (!trap.run([&] { sold = reprintlog::IsSoldTicket(mCtx.db(), ticket); })) {
        return;
    }
    if (!sold) {
        mCtx.ui().message(reprintlog::UnknownTicketText(ticket), title, MsgIcon::Warning, MsgButtons::Ok,
                          std::nullopt, this);
        // The refused number is left selected, so the next one typed replaces it.
        txtTicketID->setFocus(Qt::OtherFocusReason);
        txtTicketID->selectAll();
        return;
    }
    // No reason means no reprint: nothing has been printed or logged at this point.
    const std::optional<QString> reason = frmReprintReason::Ask(mCtx.ui(), ticket, this);
    if (!reason) {
        return;
    }
    // The print run reports its own failures; only a finished run is logged and announced as printed.
    reprintlog::Outcome printed = reprintlog::Outcome::NotPrinted;
    // Declared outside the block because the closing message needs it after the telling object is
    // gone.
    QString where;
    {
        // The message below says where the ticket went, so the run does not tell it on its own.
        modLabel::CallerTellsDestination telling;
        if (!trap.run(
                [&] { printed = reprintlog::Reprint(mCtx, ticket, *reason, mCtx.strLabelID, title); })) {
            return;
        }
        where = modLabel::LastDestinationText();
    }
    // Printing does not change the number field, so textChanged will not reload the log. The call
    // stands before the outcome test so that the table is read again whatever the run returned.
    subShowReprintLog();
    if (printed != reprintlog::Outcome::Printed) {
        return;
    }
    mCtx.ui().message(reprintlog::ReprintedText(ticket, where), title, MsgIcon::Information, MsgButtons::Ok,
                      std::nullopt, this);
}

void frmTicketPrint::subShowReprintLog()
{
    // Old rows go first, so an empty number, a failed read or a missing table never leaves another
    // ticket's reprints on show.
    lstReprintLog->setRowCount(0);
    const QString ticket = txtTicketID->text().trimmed();
    if (ticket.isEmpty()) {
        return;
    }
    QList<reprintlog::Entry> entries;
    ErrorTrap trap(mCtx.ui(), [&] {
        return QStringLiteral("例外程序：\tfrmTicketPrint.subShowReprintLog\r\n車票編號：") + ticket;
    });
    // A missing table is no error here: entries stays empty and no message appears, since this
    // runs on every change of the text.
    if (!trap.run([&] {
            if (reprintlog::Available(mCtx.db())) {
                entries = reprintlog::ForTicket(mCtx.db(), ticket);
            }
        })) {
        return;
    }
    // The rows must exist before setItem is called on them; two entries give rows 0 and 1. The
    // table owns the items it is given.
    lstReprintLog->setRowCount(int(entries.size()));
    for (int r = 0; r < entries.size(); ++r) {
        const reprintlog::Entry& e = entries.at(r);
        lstReprintLog->setItem(r, 0, new QTableWidgetItem(e.moment));
        lstReprintLog->setItem(r, 1, new QTableWidgetItem(e.workstation));
        lstReprintLog->setItem(r, 2, new QTableWidgetItem(e.reason));
    }
}
