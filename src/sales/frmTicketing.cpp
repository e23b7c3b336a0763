/*
 * Runs the sale window, where a clerk fills in one ticket at a time and passes it to the purchase
 * list. The fields are read into mTicket, the fare is looked up again when what it depends on
 * changes, and a checked ticket goes to frmTicketPayUp, whose signals bring the clerk back, report
 * removed tickets or end the transaction. mSeatsDate and mSeatsTrain record which train the free
 * seats belong to, so a change of either drops the list and the seat proposed from it. A return
 * journey takes two passes: TicketTripType goes from 1 to 2 after the outbound leg and to 0 after
 * the return leg.
 */
#include "sales/frmTicketing.h"

#include "sales/frmSeatMap.h"

#include "core/ChildHost.h"
#include "core/ErrorReport.h"
#include "core/Interaction.h"
#include "core/Twips.h"
#include "data/AppContext.h"
#include "data/modDB.h"
#include "sales/frmTicketPayUp.h"
#include "sales/modQRL.h"
#include "ui/ChildBorder.h"
#include "ui/FitText.h"
#include "ui/TextField.h"
#include "ui/frmCalendar.h"
#include "ui/frmModSelect.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The parent owns the label, as with the other helpers here. An object name is given just to the
// captions kept as members, which subSetLine enables and disables with their fields.
QLabel* panel(const QString& caption, QWidget* parent, const char* name = nullptr)
{
    auto* l = new QLabel(caption, parent);
    l->setFrameStyle(QFrame::Panel | QFrame::Raised);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(twips(1100));
    if (name) {
        l->setObjectName(QString::fromLatin1(name));
    }
    return l;
}

QLabel* valuePanel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setMinimumWidth(twips(1600));
    return l;
}

// The maximum length also cuts text set from code, not just typing, so a value written by
// setFieldText has to fit it too.
QLineEdit* field(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    return e;
}

QPushButton* button(const QString& caption, QWidget* parent, const char* name)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // An auto-default button would answer the Enter key if this widget tree ever sat in a QDialog.
    b->setAutoDefault(false);
    return b;
}

QRadioButton* option(const QString& caption, QWidget* parent, const char* name)
{
    auto* o = new QRadioButton(caption, parent);
    o->setObjectName(QString::fromLatin1(name));
    return o;
}

// The blank test comes first, so an empty field counts as "no number" without asking IsNumeric.
// Callers trim again before they convert, because this only tests the text.
bool isNumber(const QString& text)
{
    return !text.trimmed().isEmpty() && modDB::IsNumeric(text.trimmed());
}

} // namespace

frmTicketing::frmTicketing(AppContext& ctx, ChildHost& host, QWidget* parent)
    : QWidget(parent), mCtx(ctx), mHost(host)
{
    setObjectName(QStringLiteral("frmTicketing"));
    setWindowTitle(QStringLiteral("乘車售票作業"));
    // The order matters: the handlers are connected to widgets that must already exist, and
    // subSetDefault relies on those connections, since checking the line option there is what runs
    // subSetLine.
    buildControls();
    wireControls();
    subSetDefault();
    FixedChildBorder::apply(this, QSize(twips(12684), twips(8652)));
}

frmTicketing::~frmTicketing() = default;

void frmTicketing::buildControls()
{
    auto* grid = new QGridLayout;
    // Each grid line uses row as it stands, and its last widget advances it with row++. A widget
    // added to a line must go before that last one, or it lands a line too low.
    int row = 0;

    ssoLineA = option(QStringLiteral("主線"), this, "ssoLineA");
    ssoLineB = option(QStringLiteral("雲峰線"), this, "ssoLineB");
    // The other option pairs each sit in a group box of their own, where Qt makes siblings
    // exclusive. These two sit directly on the window, so the group keeps them exclusive whatever
    // other options are added beside them.
    auto* lineGroup = new QButtonGroup(this);
    lineGroup->addButton(ssoLineA);
    lineGroup->addButton(ssoLineB);
    // Checked before wireControls connects anything, so no handler runs on the half-built form.
    ssoLineA->setChecked(true);
    auto* lineRow = new QHBoxLayout;
    lineRow->addWidget(ssoLineA);
    lineRow->addWidget(ssoLineB);
    lineRow->addStretch();
    grid->addWidget(panel(QStringLiteral("車線別"), this), row, 0);
    grid->addLayout(lineRow, row++, 1, 1, 3);

    txtDate = field(this, "txtDate", 10);
    sscSelectDate = button(QStringLiteral("..."), this, "sscSelectDate");
    grid->addWidget(panel(QStringLiteral("乘車日期"), this), row, 0);
    grid->addWidget(txtDate, row, 1);
    grid->addWidget(sscSelectDate, row++, 2);

    sspTrainNumber = panel(QStringLiteral("車次"), this, "sspTrainNumber");
    txtTrainNumber = field(this, "txtTrainNumber", 3);
    sscSelectTrain = button(QStringLiteral("..."), this, "sscSelectTrain");
    sscTicketQuery = button(QStringLiteral("餘票查詢(&R)"), this, "sscTicketQuery");
    grid->addWidget(sspTrainNumber, row, 0);
    grid->addWidget(txtTrainNumber, row, 1);
    grid->addWidget(sscSelectTrain, row, 2);
    grid->addWidget(sscTicketQuery, row++, 3);

    txtStationID_Origin = field(this, "txtStationID_Origin", 4);
    sspStationName_Origin = valuePanel(this, "sspStationName_Origin");
    sscSelectSID_Origin = button(QStringLiteral("..."), this, "sscSelectSID_Origin");
    grid->addWidget(panel(QStringLiteral("起站"), this), row, 0);
    grid->addWidget(txtStationID_Origin, row, 1);
    grid->addWidget(sscSelectSID_Origin, row, 2);
    grid->addWidget(sspStationName_Origin, row++, 3);

    txtStationID_Destination = field(this, "txtStationID_Destination", 4);
    sspStationName_Destination = valuePanel(this, "sspStationName_Destination");
    sscSelectSIDDestination = button(QStringLiteral("..."), this, "sscSelectSIDDestination");
    grid->addWidget(panel(QStringLiteral("到站"), this), row, 0);
    grid->addWidget(txtStationID_Destination, row, 1);
    grid->addWidget(sscSelectSIDDestination, row, 2);
    grid->addWidget(sspStationName_Destination, row++, 3);

    ssfCarriageClass = new QGroupBox(QStringLiteral("車種"), this);
    ssfCarriageClass->setObjectName(QStringLiteral("ssfCarriageClass"));
    ssoCarriageClassA = option(QStringLiteral("翠嶺號"), ssfCarriageClass, "ssoCarriageClassA");
    ssoCarriageClassB = option(QStringLiteral("青溪號（無座）"), ssfCarriageClass, "ssoCarriageClassB");
    ssoCarriageClassA->setChecked(true);
    sspCarriageNumber = panel(QStringLiteral("車廂編號"), ssfCarriageClass, "sspCarriageNumber");
    txtCarriageNumber = field(ssfCarriageClass, "txtCarriageNumber", 1);
    sspCarriageSeatNumber = panel(QStringLiteral("座位編號"), ssfCarriageClass, "sspCarriageSeatNumber");
    txtCarriageSeatNumber = field(ssfCarriageClass, "txtCarriageSeatNumber", 2);
    sscSelectSeat = button(QStringLiteral("..."), ssfCarriageClass, "sscSelectSeat");
    sscSeatMap = button(QStringLiteral("座位圖(&M)"), ssfCarriageClass, "sscSeatMap");
    auto* classGrid = new QGridLayout(ssfCarriageClass);
    classGrid->addWidget(ssoCarriageClassA, 0, 0);
    classGrid->addWidget(ssoCarriageClassB, 0, 1, 1, 2);
    classGrid->addWidget(sspCarriageNumber, 1, 0);
    classGrid->addWidget(txtCarriageNumber, 1, 1);
    classGrid->addWidget(sspCarriageSeatNumber, 2, 0);
    classGrid->addWidget(txtCarriageSeatNumber, 2, 1);
    classGrid->addWidget(sscSelectSeat, 2, 2);
    classGrid->addWidget(sscSeatMap, 1, 2);
    grid->addWidget(ssfCarriageClass, row++, 0, 1, 4);

    ssfTicketTrip = new QGroupBox(QStringLiteral("去回程"), this);
    ssfTicketTrip->setObjectName(QStringLiteral("ssfTicketTrip"));
    ssoTicketTripSingle = option(QStringLiteral("單程票"), ssfTicketTrip, "ssoTicketTripSingle");
    ssoTicketTripDouble = option(QStringLiteral("去回票"), ssfTicketTrip, "ssoTicketTripDouble");
    ssoTicketTripSingle->setChecked(true);
    txtTrainDualTrip = field(ssfTicketTrip, "txtTrainDualTrip", 3);
    txtTrainDualTrip->setAlignment(Qt::AlignCenter);
    // This field only shows which leg is being sold. tripOptionClicked and prepareReturnLeg write
    // it, and the state itself is mTicket.TicketTripType.
    txtTrainDualTrip->setReadOnly(true);
    txtTrainDualTrip->setFocusPolicy(Qt::NoFocus);
    auto* tripRow = new QHBoxLayout(ssfTicketTrip);
    tripRow->addWidget(ssoTicketTripSingle);
    tripRow->addWidget(ssoTicketTripDouble);
    tripRow->addWidget(txtTrainDualTrip);

    ssfTicketPrice = new QGroupBox(QStringLiteral("票別"), this);
    ssfTicketPrice->setObjectName(QStringLiteral("ssfTicketPrice"));
    ssoTicketPriceA = option(QStringLiteral("全票(&F)"), ssfTicketPrice, "ssoTicketPriceA");
    ssoTicketPriceB = option(QStringLiteral("半票(&H)"), ssfTicketPrice, "ssoTicketPriceB");
    ssoTicketPriceA->setChecked(true);
    auto* priceRow = new QHBoxLayout(ssfTicketPrice);
    priceRow->addWidget(ssoTicketPriceA);
    priceRow->addWidget(ssoTicketPriceB);
    auto* options = new QHBoxLayout;
    options->addWidget(ssfTicketTrip);
    options->addWidget(ssfTicketPrice);
    grid->addLayout(options, row++, 0, 1, 4);

    txtTicketPrice = field(this, "txtTicketPrice", 10);
    // The clerk can't type a fare: subRefreshPrice fills this field, and subReadTicket reads it
    // back into the ticket.
    txtTicketPrice->setEnabled(false);
    txtTicketPrice->setAlignment(Qt::AlignCenter);
    grid->addWidget(panel(QStringLiteral("票價"), this), row, 0);
    grid->addWidget(txtTicketPrice, row++, 1);

    sspPurchaseTicketsCount = valuePanel(this, "sspPurchaseTicketsCount");
    sspPurchaseTicketsCount->setText(QStringLiteral("0"));
    grid->addWidget(panel(QStringLiteral("交易購票清單中現有車票張數"), this), row, 0, 1, 2);
    grid->addWidget(sspPurchaseTicketsCount, row++, 2, 1, 2);
    // By now row is 9, one past the last used grid line (0 to 8). Giving that empty line the
    // stretch lets it take the spare height, so the fields stay packed at the top.
    grid->setRowStretch(row, 1);

    flxMain = new QTableWidget(0, 4, this);
    flxMain->setObjectName(QStringLiteral("flxMain"));
    flxMain->setHorizontalHeaderLabels({QStringLiteral("日期"), QStringLiteral("車次"),
                                        QStringLiteral("車廂編號"), QStringLiteral("座位編號")});
    flxMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flxMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    flxMain->setSelectionMode(QAbstractItemView::SingleSelection);
    flxMain->verticalHeader()->setVisible(false);
    // The widest values: a date, a train, a carriage and a seat number.
    const struct
    {
        int twips;
        const char* widest;
    } widths[] = {{1100, "0000/00/00"}, {700, "000"}, {1100, "0"}, {1100, "00"}};
    for (int c = 0; c < 4; ++c) {
        fittext::fitColumn(flxMain, c, widths[c].twips, QString::fromLatin1(widths[c].widest));
    }

    sscTicketPurchase = button(QStringLiteral("新增至交易購票清單(&N)"), this, "sscTicketPurchase");
    sscExit = button(QStringLiteral("離開(&X)"), this, "sscExit");
    auto* commands = new QHBoxLayout;
    commands->addStretch();
    commands->addWidget(sscTicketPurchase);
    commands->addWidget(sscExit);

    auto* top = new QHBoxLayout;
    top->addLayout(grid, 3);
    top->addWidget(flxMain, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(commands);

    // Tab walks the form as it reads, top to bottom and left to right; the free-seat grid only shows,
    // so Tab leaves it and the arrows walk its rows.
    flxMain->setTabKeyNavigation(false);
    const QList<QWidget*> order = {ssoLineA,
                                   ssoLineB,
                                   txtDate,
                                   sscSelectDate,
                                   txtTrainNumber,
                                   sscSelectTrain,
                                   sscTicketQuery,
                                   txtStationID_Origin,
                                   sscSelectSID_Origin,
                                   txtStationID_Destination,
                                   sscSelectSIDDestination,
                                   ssoCarriageClassA,
                                   ssoCarriageClassB,
                                   txtCarriageNumber,
                                   sscSeatMap,
                                   txtCarriageSeatNumber,
                                   sscSelectSeat,
                                   ssoTicketTripSingle,
                                   ssoTicketTripDouble,
                                   ssoTicketPriceA,
                                   ssoTicketPriceB,
                                   sscTicketPurchase,
                                   sscExit,
                                   flxMain};
    // setTabOrder links two widgets at a time, so the 24 entries need 23 calls, made front to back
    // because each link builds on the one before. A new control has to be added to this list to
    // get its place in the walk.
    for (qsizetype i = 1; i < order.size(); ++i) {
        setTabOrder(order.at(i - 1), order.at(i));
    }
}

void frmTicketing::wireControls()
{
    using modUI::FieldKind;
    using modUI::TextField;
    // The first two entries in the braces are the field before and the field after, which chains
    // date, train, origin and destination in that order. The last argument repeats the maximum
    // length given in buildControls.
    TextField::attach(mCtx, txtDate, FieldKind::Date, {nullptr, txtTrainNumber, nullptr, nullptr}, 10);
    TextField::attach(mCtx, txtTrainNumber, FieldKind::TrainNumber,
                      {txtDate, txtStationID_Origin, nullptr, nullptr}, 3);
    auto* origin = TextField::attach(mCtx, txtStationID_Origin, FieldKind::StationID,
                                     {txtTrainNumber, txtStationID_Destination, sscTicketQuery, flxMain}, 4);
    auto* destination = TextField::attach(mCtx, txtStationID_Destination, FieldKind::StationID,
                                          {txtStationID_Origin, nullptr, sscTicketQuery, flxMain}, 4);
    // Leaving the window is never held up by a field's check.
    modUI::setCausesValidation(sscExit, false);

    connect(origin, &TextField::changed, this,
            [this] { stationChanged(txtStationID_Origin, sspStationName_Origin); });
    connect(destination, &TextField::changed, this,
            [this] { stationChanged(txtStationID_Destination, sspStationName_Destination); });
    connect(origin, &TextField::left, this, &frmTicketing::subRefreshPrice);
    connect(destination, &TextField::left, this, &frmTicketing::subRefreshPrice);
    // Connected to the line edit itself rather than to the kit's change signal, so a value written
    // by setFieldText, which raises bolSkipChange, also drops seats that no longer match. One
    // signal from ssoLineA is enough for the line, because the pair is exclusive and each switch
    // toggles it.
    connect(txtDate, &QLineEdit::textChanged, this, &frmTicketing::clearStaleSeats);
    connect(txtTrainNumber, &QLineEdit::textChanged, this, &frmTicketing::clearStaleSeats);
    connect(ssoLineA, &QRadioButton::toggled, this, &frmTicketing::clearStaleSeats);

    // A switch toggles both options, one off and one on. Acting only on the one turned on runs
    // subSetLine once for each switch.
    connect(ssoLineA, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            subSetLine();
        }
    });
    connect(ssoLineB, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            subSetLine();
        }
    });
    // clicked, unlike toggled, does not fire on setChecked, so code that sets one of these options
    // must refresh the fare itself, as subSetLine does, or use click(), as sscSeatMapClick does.
    for (QRadioButton* o : {ssoCarriageClassA, ssoCarriageClassB, ssoTicketPriceA, ssoTicketPriceB}) {
        connect(o, &QRadioButton::clicked, this, &frmTicketing::subRefreshPrice);
    }
    connect(ssoTicketTripSingle, &QRadioButton::clicked, this, &frmTicketing::tripOptionClicked);
    connect(ssoTicketTripDouble, &QRadioButton::clicked, this, &frmTicketing::tripOptionClicked);

    connect(sscSelectDate, &QPushButton::clicked, this, &frmTicketing::pickDate);
    connect(sscSelectTrain, &QPushButton::clicked, this, &frmTicketing::pickTrain);
    connect(sscSelectSID_Origin, &QPushButton::clicked, this, &frmTicketing::pickOrigin);
    connect(sscSelectSIDDestination, &QPushButton::clicked, this, &frmTicketing::pickDestination);
    connect(sscTicketQuery, &QPushButton::clicked, this, &frmTicketing::sscTicketQueryClick);
    connect(flxMain, &QTableWidget::cellClicked, this, [this](int row, int) { flxMainClick(row); });
    connect(sscSeatMap, &QPushButton::clicked, this, &frmTicketing::sscSeatMapClick);
    connect(sscTicketPurchase, &QPushButton::clicked, this, &frmTicketing::sscTicketPurchaseClick);
    connect(sscExit, &QPushButton::clicked, this, &frmTicketing::sscExitClick);
}

void frmTicketing::setFieldText(QLineEdit* f, const QString& text)
{
    // The window rewrites the field itself: the kit's change check stands aside.
    const bool skip = modUI::bolSkipChange;
    modUI::bolSkipChange = true;
    f->setText(text);
    modUI::bolSkipChange = skip;
    // This write bypasses the kit's change handling, so the station name and the fare are brought
    // up to date by hand. Without this a swap of stations would leave the old names and price on
    // the form.
    if (f == txtStationID_Origin) {
        stationChanged(f, sspStationName_Origin);
    } else if (f == txtStationID_Destination) {
        stationChanged(f, sspStationName_Destination);
    }
}

void frmTicketing::subSetDefault()
{
    if (mCtx.sLocalStationID == QLatin1String("B002")) {
        // This fires the toggled handler, so subSetLine has already cleared and disabled the train
        // and seat controls when the fields below are filled.
        ssoLineB->setChecked(true);
    }
    // Today comes from the context's clock, the same one sscTicketPurchaseClick uses to decide
    // whether to ask about a past date.
    setFieldText(txtDate, mCtx.clock().today().toString(QStringLiteral("yyyy/MM/dd")));
    setFieldText(txtStationID_Origin, mCtx.sLocalStationID);
    if (ssoLineB->isChecked()) {
        QString destination;
        if (mCtx.sLocalStationID == QLatin1String("A017")) {
            destination = QStringLiteral("B001");
        } else if (mCtx.sLocalStationID == QLatin1String("B001")) {
            destination = QStringLiteral("A017");
        }
        setFieldText(txtStationID_Destination, destination);
    }
}

// Applies the chosen line to the whole form. The second line is sold without train, carriage or
// seat, so those fields are emptied and disabled and the unreserved class is checked. Going back
// to the main line enables the controls again but restores neither the emptied values nor the
// class.
void frmTicketing::subSetLine()
{
    const bool main = ssoLineA->isChecked();
    mTicket.TrainLine = main ? 1 : 2;
    if (!main) {
        setFieldText(txtTrainNumber, QString());
        setFieldText(txtCarriageNumber, QString());
        setFieldText(txtCarriageSeatNumber, QString());
        if (mCtx.sLocalStationID == QLatin1String("A017")) {
            setFieldText(txtStationID_Destination, QStringLiteral("B002"));
        } else if (mCtx.sLocalStationID == QLatin1String("B002")) {
            setFieldText(txtStationID_Destination, QStringLiteral("A017"));
        }
        ssoCarriageClassB->setChecked(true);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{
             sscTicketQuery, sspTrainNumber, txtTrainNumber, sscSelectTrain, ssoCarriageClassA, sscSelectSeat, sscSeatMap,
             sspCarriageNumber, txtCarriageNumber, sspCarriageSeatNumber, txtCarriageSeatNumber}) {
        w->setEnabled(main);
    }
    // Still needed after the station writes above: they looked up the fare while the previous
    // class was checked, and setChecked does not trigger the clicked handler.
    subRefreshPrice();
}

// Copies the form into mTicket without judging it; the checks are funCheckTicket's. Number fields
// that are blank or not numeric become 0, but a date or price that can't be read leaves the
// earlier value in the record.
void frmTicketing::subReadTicket()
{
    TicketRecord& t = mTicket;
    t.TrainLine = ssoLineA->isChecked() ? 1 : 2;
    const QDate date = ticketform::ParseDate(txtDate->text());
    // A half-typed date must not wipe the last good one, so TrainDate changes only when the text
    // parses.
    if (!txtDate->text().trimmed().isEmpty() && date.isValid()) {
        t.TrainDate = date;
    }
    // The record holds the train as qint16, so the value is clamped to 0..32767 before the cast:
    // "211" stays 211, while a negative number becomes 0 instead of wrapping.
    t.TrainNumber =
        isNumber(txtTrainNumber->text())
            ? qint16(qBound(0, modDB::FieldToLong(txtTrainNumber->text().trimmed(), QStringLiteral("車次")),
                            32767))
            : 0;
    t.SID_Origin = txtStationID_Origin->text();
    t.SID_Destination = txtStationID_Destination->text();
    if (ssoCarriageClassA->isChecked()) {
        t.CarriageClass = 1;
        t.CarriageNumber =
            isNumber(txtCarriageNumber->text())
                ? modDB::FieldToInteger(txtCarriageNumber->text().trimmed(), QStringLiteral("車廂編號"))
                : 0;
        t.SeatNumber =
            isNumber(txtCarriageSeatNumber->text())
                ? modDB::FieldToInteger(txtCarriageSeatNumber->text().trimmed(), QStringLiteral("座位編號"))
                : 0;
    } else {
        t.CarriageClass = 2;
    }
    t.TicketPriceType = ssoTicketPriceA->isChecked() ? 1 : 2;
    // Only the single trip can be told from the options. With the return option checked the leg
    // may be 1 or 2, so the value set by tripOptionClicked or prepareReturnLeg has to survive this
    // read.
    if (ssoTicketTripSingle->isChecked()) {
        t.TicketTripType = 0;
    }
    if (isNumber(txtTicketPrice->text())) {
        t.TicketPrice = modDB::FieldToLong(txtTicketPrice->text().trimmed(), QStringLiteral("票價"));
    }
}

// Reads the form first, so the lookup uses what is on screen now. Line, class, both stations,
// price type and trip type all enter the fare, so a handler that changes one of them must end up
// here.
void frmTicketing::subRefreshPrice()
{
    subReadTicket();
    // The price shown is the fare of the pair on the form or nothing, never an earlier pair's.
    if (mTicket.SID_Origin.isEmpty() || mTicket.SID_Destination.isEmpty()) {
        txtTicketPrice->clear();
        return;
    }
    const ticketform::Fare fare =
        ticketform::FareOf(mCtx, mTicket.TrainLine, mTicket.CarriageClass, mTicket.SID_Origin,
                           mTicket.SID_Destination, mTicket.TicketPriceType, mTicket.TicketTripType);
    // No fare for this combination leaves the field blank rather than showing 0 as if it were a
    // price.
    if (!fare.found()) {
        txtTicketPrice->clear();
        return;
    }
    txtTicketPrice->setText(QString::number(fare.price));
    mTicket.TicketPrice = fare.price;
}

// Runs on each edit of a station field. Typing "A017" passes through "A", "A0" and "A01", which
// only blank the price; the fourth character brings the name lookup and the fare.
void frmTicketing::stationChanged(QLineEdit* f, QLabel* namePanel)
{
    if (f->text().isEmpty()) {
        // No station, no name: the panel never names a station the field no longer holds.
        namePanel->clear();
    }
    if (f->text().size() != 4) {
        // Half a code is no pair: its fare is not known yet.
        txtTicketPrice->clear();
        return;
    }
    namePanel->setText(modQRL::GetStationName(mCtx, f->text()));
    subRefreshPrice();
}

// Choosing a return journey starts with the outbound leg, type 1. The type is set before the
// refresh because subReadTicket leaves it alone while the return option is checked. In the single
// case subReadTicket sets it to 0 itself.
void frmTicketing::tripOptionClicked()
{
    if (ssoTicketTripDouble->isChecked()) {
        txtTrainDualTrip->setText(QStringLiteral("去程"));
        mTicket.TicketTripType = 1;
        subRefreshPrice();
    } else {
        txtTrainDualTrip->clear();
        subRefreshPrice();
    }
}

void frmTicketing::pickDate()
{
    QString text = txtDate->text();
    if (!frmCalendar::PickDate(mCtx, this, text)) {
        // A cancelled calendar leaves no date behind.
        text.clear();
    }
    // Written with plain setText, unlike setFieldText, so a picked date passes through the same
    // change handling as a typed one.
    txtDate->setText(text);
}

void frmTicketing::pickTrain()
{
    // The timetable's few trains, listed by number (5, 6, 211, 214), as a heading click sorts them too.
    QStringList columns;
    QList<QStringList> rows;
    ErrorTrap trap(mCtx.ui(), [] { return QStringLiteral("例外程序：\tfrmTicketing.pickTrain"); });
    // The trap reports a database error to the clerk with the name of this procedure and makes run
    // return false, so no empty picker opens after a failure.
    if (!trap.run([&] {
            rows = modDB::ReadRowsAsText(
                mCtx.db(),
                QStringLiteral(
                    R"(SELECT "車次", CASE WHEN "車行方向" = 1 THEN '上行' ELSE '下行' END AS "上下行方向" )"
                    R"(FROM "B_車次表" ORDER BY "車次")"),
                {}, &columns);
        })) {
        return;
    }
    frmModSelect picker(mCtx, this);
    picker.setWindowTitle(QStringLiteral("選擇車次"));
    picker.subSetColumns(columns);
    for (const QStringList& row : std::as_const(rows)) {
        picker.addRow(row);
    }
    if (picker.showModal() > 0) {
        txtTrainNumber->setText(picker.SelectedValue().value(0));
    }
}

void frmTicketing::pickOrigin()
{
    const auto chosen =
        frmModSelect::choose(mCtx, this, QStringLiteral("選擇欲出發的車站"),
                             QStringLiteral(R"(SELECT "車站代碼", "車站名稱" FROM "B_車站代碼表")"));
    if (chosen) {
        // Plain setText again: the kit's changed signal then leads to stationChanged, which fills
        // in the name and the fare.
        txtStationID_Origin->setText(chosen->value);
    }
}

// Offers the stations of the chosen line, and on the main line with a known train and origin only
// those still ahead in its direction. The codes are compared as text: from A005, direction 1
// offers A006 and up, direction 2 offers A004 and down.
void frmTicketing::pickDestination()
{
    const bool main = ssoLineA->isChecked();
    QString sql = QStringLiteral(R"(SELECT "車站代碼", "車站名稱" FROM "B_車站代碼表" WHERE )");
    sql += main ? QStringLiteral(R"("主線" <> 0)") : QStringLiteral(R"("雲峰線" <> 0)");
    QVariantList params;
    const QString train = txtTrainNumber->text().trimmed();
    const QString origin = txtStationID_Origin->text();
    if (main && isNumber(train) && modDB::FieldToLong(train) > 0 && !origin.isEmpty()) {
        const QString direction = modDB::GetStatementValue(
            mCtx, QStringLiteral(R"(SELECT "車行方向" FROM "B_車次表" WHERE "車次" = ?)"),
            {modDB::FieldToLong(train)});
        // A train not found in the table matches neither direction, so the list then stays at all
        // stations of the line.
        if (direction == QLatin1String("1")) {
            sql += QStringLiteral(R"( AND "車站代碼" > ?)");
            params << origin;
        } else if (direction == QLatin1String("2")) {
            sql += QStringLiteral(R"( AND "車站代碼" < ?)");
            params << origin;
        }
    }
    const auto chosen = frmModSelect::choose(mCtx, this, QStringLiteral("選擇欲抵達的車站"), sql, params);
    if (chosen) {
        txtStationID_Destination->setText(chosen->value);
    }
}

void frmTicketing::sscTicketQueryClick()
{
    runFreeSeatQuery(true);
}

// The quiet counterpart of the query button: it runs after a ticket is added or removed and when
// the clerk comes back for more, so a full train brings no message here.
void frmTicketing::refreshFreeSeats()
{
    // Read anew only for a train on the form: without one a proposal would name some other train's seat.
    if (ssoLineA->isChecked() && isNumber(txtTrainNumber->text())) {
        runFreeSeatQuery(false);
    } else {
        clearStaleSeats();
    }
}

// Fills in a seat and remembers that the window chose it. clearStaleSeats compares the fields with
// this pair to tell a proposal from a seat the clerk typed. Two empty strings withdraw the
// proposal.
void frmTicketing::propose(const QString& carriage, const QString& seat)
{
    setFieldText(txtCarriageNumber, carriage);
    setFieldText(txtCarriageSeatNumber, seat);
    mProposedCarriage = carriage;
    mProposedSeat = seat;
}

// Drops the seat list once the form no longer matches the date and train it was read for. With a
// list for train 211, deleting one digit leaves "21" and empties the grid at once, so a row can't
// be picked for the wrong train.
void frmTicketing::clearStaleSeats()
{
    if (ssoLineA->isChecked() && ticketform::ParseDate(txtDate->text()) == mSeatsDate &&
        txtTrainNumber->text().trimmed() == mSeatsTrain) {
        return;
    }
    flxMain->setRowCount(0);
    mSeatsDate = QDate();
    mSeatsTrain.clear();
    // A seat the clerk typed stays; only the window's own proposal goes with what it was for.
    if (txtCarriageNumber->text() == mProposedCarriage && txtCarriageSeatNumber->text() == mProposedSeat) {
        setFieldText(txtCarriageNumber, QString());
        setFieldText(txtCarriageSeatNumber, QString());
    }
    mProposedCarriage.clear();
    mProposedSeat.clear();
}

// Reads the free seats for the date and train on the form, handing over strSeatFilters so that
// seats already on the purchase list are taken into account. The key is stored even when nothing
// is free, because an empty grid is also a valid answer for that train.
void frmTicketing::runFreeSeatQuery(bool tellWhenFull)
{
    const QDate date = ticketform::ParseDate(txtDate->text());
    const QList<QStringList> rows = ticketform::FreeSeats(mCtx, date, txtTrainNumber->text(), strSeatFilters);
    mSeatsDate = date;
    mSeatsTrain = txtTrainNumber->text().trimmed();
    // Going down to no rows first deletes the old items, which the table owns, before the new ones
    // are put in.
    flxMain->setRowCount(0);
    flxMain->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < 4; ++c) {
            flxMain->setItem(r, c, new QTableWidgetItem(rows[r].at(c)));
        }
    }
    if (!rows.isEmpty()) {
        // The columns are date, train, carriage and seat, so 2 and 3 are the seat. The first free
        // row becomes the proposal, replacing whatever the two fields held.
        propose(rows.first().at(2), rows.first().at(3));
        return;
    }
    // A seat proposed earlier is taken by now: leaving it would only be refused later.
    propose(QString(), QString());
    if (tellWhenFull) {
        mCtx.ui().message(ticketform::NoFreeSeatMessage(date, txtTrainNumber->text().trimmed()),
                          QStringLiteral("餘票查詢"), MsgIcon::Information, MsgButtons::Ok, std::nullopt,
                          this);
    }
}

void frmTicketing::flxMainClick(int row)
{
    if (row < 0 || row >= flxMain->rowCount() || !flxMain->item(row, 0)) {
        return;
    }
    // A row is taken only while it still belongs to the date and train on the form; otherwise its
    // seat number would be carried over to another train.
    const QDate date = ticketform::ParseDate(txtDate->text());
    if (!date.isValid() || date != ticketform::ParseDate(flxMain->item(row, 0)->text()) ||
        txtTrainNumber->text() != flxMain->item(row, 1)->text()) {
        return;
    }
    propose(flxMain->item(row, 2)->text(), flxMain->item(row, 3)->text());
}

// Lets the clerk pick a seat from the map. It needs a valid date and a train with carriages, and
// passes the current carriage and seat, or 0 where there is none. Giving up the choice leaves the
// form as it was.
void frmTicketing::sscSeatMapClick()
{
    const QString title = QStringLiteral("座位圖");
    const QDate date = ticketform::ParseDate(txtDate->text());
    if (!date.isValid()) {
        mCtx.ui().message(QStringLiteral("請先輸入正確的〔乘車日期〕"), title, MsgIcon::Warning, MsgButtons::Ok, std::nullopt,
                          this);
        return;
    }
    const QString trainText = txtTrainNumber->text().trimmed();
    // Text that is not a whole number ends as 0, because toInt returns 0 on failure, and then goes
    // through the carriage check below.
    const qint32 train = isNumber(trainText) ? trainText.toInt() : 0;
    if (modQRL::GetCarriageCount(train) <= 0) {
        mCtx.ui().message(QStringLiteral("請先輸入〔車次編號〕"), title, MsgIcon::Warning, MsgButtons::Ok, std::nullopt, this);
        return;
    }
    const QString carriageText = txtCarriageNumber->text().trimmed();
    const QString seatText = txtCarriageSeatNumber->text().trimmed();
    const auto choice = frmSeatMap::Choose(mCtx, this, date, train, strSeatFilters,
                                           qint16(isNumber(carriageText) ? carriageText.toInt() : 0),
                                           qint16(isNumber(seatText) ? seatText.toInt() : 0));
    if (!choice) {
        return;
    }
    // A seat is a reserved-class ticket, as a choice in the free-seat grid is.
    if (!ssoCarriageClassA->isChecked()) {
        // click() rather than setChecked(), because the fare refresh hangs on the clicked signal
        // and the class changes the fare.
        ssoCarriageClassA->click();
    }
    propose(QString::number(choice->carriage), QString::number(choice->seat));
    // From here the seat counts as a proposal for this date and train, like one from the grid:
    // changing either takes it off the form again.
    mSeatsDate = date;
    mSeatsTrain = trainText;
}

void frmTicketing::focusField(ticketform::Field f)
{
    using ticketform::Field;
    QLineEdit* target = nullptr;
    switch (f) {
    case Field::Date:
        target = txtDate;
        break;
    case Field::TrainNumber:
        target = txtTrainNumber;
        break;
    case Field::Origin:
        target = txtStationID_Origin;
        break;
    case Field::Destination:
        target = txtStationID_Destination;
        break;
    case Field::CarriageNumber:
        target = txtCarriageNumber;
        break;
    case Field::SeatNumber:
        target = txtCarriageSeatNumber;
        break;
    case Field::None:
        break;
    }
    // Field::None leaves target null, and the focus then stays where it is.
    if (target) {
        modUI::funTextBoxSetFocus(mCtx, target, true);
    }
}

// Checks the ticket on the form and adds it to the transaction. The refusals come first and leave
// the ticket count, seat filters and purchase list untouched. After that the order is: update this
// window, hand over the record, show the list, then set the form up for the next leg or ticket.
void frmTicketing::sscTicketPurchaseClick()
{
    const QString title = QStringLiteral("新增至交易購票清單");
    // A ticket without its number could never be reprinted or refunded.
    const QString numbering = modQRL::NumberingRefusal(mCtx);
    if (!numbering.isEmpty()) {
        mCtx.ui().message(numbering, title, MsgIcon::Warning, MsgButtons::Ok, std::nullopt, this);
        return;
    }
    if (mTicket.TicketTripType == 2 && !(mInTransaction && mPayUp && mPayUp->list().awaitsReturnLeg())) {
        // A return fare is sold only with its outbound leg in the same transaction.
        endReturnJourney();
        mCtx.ui().message(
            QStringLiteral("回程票須與去程票在同一筆交易中購買\r\n\r\n交易購票清單中已無此趟的去程票，"
                           "請重新選擇車程"),
            title, MsgIcon::Warning, MsgButtons::Ok, std::nullopt, this);
        return;
    }
    ticketform::FormInput form;
    form.mainLine = ssoLineA->isChecked();
    form.date = txtDate->text();
    form.trainNumber = txtTrainNumber->text();
    form.origin = txtStationID_Origin->text();
    form.destination = txtStationID_Destination->text();
    form.reservedClass = ssoCarriageClassA->isChecked();
    form.carriageNumber = txtCarriageNumber->text();
    form.seatNumber = txtCarriageSeatNumber->text();
    form.priceType = ssoTicketPriceA->isChecked() ? 1 : 2;
    // The option can't tell the outbound leg from the return leg, so for a return journey the type
    // comes from mTicket: 1 on the first pass, 2 on the second.
    form.tripType = ssoTicketTripSingle->isChecked() ? 0 : mTicket.TicketTripType;
    form.listedSeats = strSeatFilters;
    const ticketform::CheckResult check = ticketform::funCheckTicket(mCtx, form, mTicket);
    if (!check.passed) {
        mCtx.ui().message(check.message, QStringLiteral("表單欄位檢查"), MsgIcon::Warning, MsgButtons::Ok,
                          std::nullopt, this);
        focusField(check.focus);
        return;
    }
    intTrainDirection = check.intTrainDirection;
    const TicketRecord& t = mTicket;
    if (mInTransaction && mPayUp &&
        mPayUp->IsDuplicateSeat(t.TrainLine, t.TrainDate, t.TrainNumber, t.SID_Origin, t.SID_Destination,
                                form.reservedClass ? 1 : 2, t.CarriageNumber, t.SeatNumber)) {
        mCtx.ui().message(
            QStringLiteral("劃位重複\r\n\r\n本張購票劃位與交易中的【交易購票清單】座位重複，請重新劃位"),
            QStringLiteral("新增至交易購票清單"), MsgIcon::Warning, MsgButtons::Ok, std::nullopt, this);
        return;
    }
    const QString pastDate = ticketform::PastDateQuestion(t.TrainDate, mCtx.clock().today());
    // No is the default answer, and anything but Yes sends the clerk back to the date field with
    // nothing added.
    if (!pastDate.isEmpty() &&
        mCtx.ui().message(pastDate, QStringLiteral("新增至交易購票清單"), MsgIcon::Question,
                          MsgButtons::YesNo, MsgResult::No, this) != MsgResult::Yes) {
        focusField(ticketform::Field::Date);
        return;
    }

    hide();
    mInTransaction = true;
    ++mTicketCount;
    sspPurchaseTicketsCount->setText(QString::number(mTicketCount));
    // Only a main-line ticket in the reserved class holds a seat. It is noted before
    // refreshFreeSeats runs at the end, so that the seat just sold is known to the next query and
    // is not proposed a second time.
    if (form.mainLine && form.reservedClass) {
        strSeatFilters.append({t.TrainDate, t.TrainNumber, t.CarriageNumber, t.SeatNumber});
    }
    // Both buttons now describe what they do within a transaction; sscExitClick goes back to the
    // list instead of closing the window.
    sscTicketPurchase->setText(QStringLiteral("續購至購票交易清單(&N)"));
    sscExit->setText(QStringLiteral("回到購票交易清單(&X)"));
    subReadTicket();
    // Must follow subReadTicket, which copies the price from the field: the fare recorded is the
    // one the check worked out.
    mTicket.TicketPrice = check.price;
    // Created with the first ticket and reused while it exists. It gets no parent, so this window
    // does not own it, and the connections name this window as context so that they end with it.
    if (!mPayUp) {
        mPayUp = new frmTicketPayUp(mCtx, mHost);
        connect(mPayUp, &frmTicketPayUp::continuePurchasing, this, [this] {
            refreshFreeSeats();
            mHost.ShowChildForm(this);
        });
        connect(mPayUp, &frmTicketPayUp::transactionEnded, this, &frmTicketing::transactionEnded);
        connect(mPayUp, &frmTicketPayUp::ticketsRemoved, this, &frmTicketing::followPurchaseList);
    }
    const qint16 trip = mTicket.TicketTripType;
    mPayUp->AddTicketRecord(mTicket);
    showPurchaseList();
    // An outbound leg turns the form round for the journey back, a return leg gives it back to
    // single tickets, and a single ticket changes nothing.
    if (trip == 1) {
        prepareReturnLeg();
    } else if (trip == 2) {
        endReturnJourney();
    }
    refreshFreeSeats();
}

// Runs when tickets are taken off the purchase list. The count and the seat filters are rebuilt
// from what remains instead of being adjusted, so one removal may take several tickets, such as
// both legs of a return journey.
void frmTicketing::followPurchaseList()
{
    if (!mPayUp) {
        return;
    }
    const PurchaseList& list = mPayUp->list();
    mTicketCount = list.intTicketCount();
    sspPurchaseTicketsCount->setText(QString::number(mTicketCount));
    strSeatFilters.clear();
    for (const PurchaseList::Row& row : list.rows()) {
        const TicketRecord& t = row.ticket;
        // The same condition under which sscTicketPurchaseClick records a seat; the two must stay
        // alike, or a removal would change which seats are held back.
        if (t.TrainLine == 1 && t.CarriageClass == 1) {
            strSeatFilters.append({t.TrainDate, t.TrainNumber, t.CarriageNumber, t.SeatNumber});
        }
    }
    // The outbound leg went with its journey: the return leg is no longer to be sold.
    if (mTicket.TicketTripType == 2 && !list.awaitsReturnLeg()) {
        endReturnJourney();
    }
    // A seat taken off the list is free again.
    if (mSeatsDate.isValid()) {
        // Emptying the key first makes the list count as out of date. If no train is on the form,
        // refreshFreeSeats goes to clearStaleSeats, which would otherwise find a match and keep
        // the old rows.
        mSeatsDate = QDate();
        refreshFreeSeats();
    }
}

void frmTicketing::transactionEnded()
{
    // Both flags are set before close(), because closeEvent reads them: during a transaction
    // without bolUnloadMe it refuses to close and goes back to the purchase list.
    mInTransaction = false;
    bolUnloadMe = true;
    close();
}

// The origin is copied first, since the first write replaces it. Between the two writes both
// fields hold the same code, and the refresh after the second one settles the fare for the real
// pair.
void frmTicketing::swapStations()
{
    const QString origin = txtStationID_Origin->text();
    setFieldText(txtStationID_Origin, txtStationID_Destination->text());
    setFieldText(txtStationID_Destination, origin);
}

// Turns the form round after the outbound leg. Stations, line, price type and trip are locked so
// that the second ticket matches the first; only date, train, class and seat are left to choose.
// Emptying the train also drops the outbound train's seats.
void frmTicketing::prepareReturnLeg()
{
    setFieldText(txtTrainNumber, QString());
    for (QWidget* w : std::initializer_list<QWidget*>{sscSelectSID_Origin, sscSelectSIDDestination,
                                                      ssfTicketPrice, ssfTicketTrip, ssoLineA, ssoLineB}) {
        w->setEnabled(false);
    }
    // Set before the swap, because writing the stations looks up the fare and that lookup uses the
    // trip type.
    mTicket.TicketTripType = 2;
    txtTrainDualTrip->setText(QStringLiteral("回程"));
    swapStations();
    txtStationID_Origin->setEnabled(false);
    txtStationID_Destination->setEnabled(false);
}

// Undoes prepareReturnLeg, both after the return leg is added and when its outbound leg has left
// the list. It swaps the stations back, so it may only run while they are turned round; a second
// call would reverse them again.
void frmTicketing::endReturnJourney()
{
    for (QWidget* w : std::initializer_list<QWidget*>{sscSelectSID_Origin, sscSelectSIDDestination, ssoLineA,
                                                      ssoLineB, ssfTicketPrice, ssfTicketTrip,
                                                      txtStationID_Origin, txtStationID_Destination}) {
        w->setEnabled(true);
    }
    // The line stays as it was, and so do its train and seat controls: running the line switch
    // here would reset the destination before the stations go back.
    swapStations();
    ssoTicketTripSingle->setChecked(true);
    // Called by hand because setChecked does not emit clicked. It clears the leg shown, sets the
    // trip type to 0 and looks up the single fare.
    tripOptionClicked();
}

void frmTicketing::showPurchaseList()
{
    if (!mPayUp) {
        return;
    }
    mHost.ShowChildForm(mPayUp);
}

// Outside a transaction this closes the window. In the return leg it also calls close(), and
// closeEvent then asks whether to give up the whole transaction. Otherwise the clerk goes back to
// the purchase list and nothing is lost.
void frmTicketing::sscExitClick()
{
    if (!mInTransaction) {
        bolUnloadMe = true;
        close();
        return;
    }
    if (inReturnLeg()) {
        close();
        return;
    }
    hide();
    showPurchaseList();
}

// Decides what closing means, whether it comes from the exit button, the window frame or the end
// of a transaction. In the return leg it takes a Yes to drop everything; in an open transaction it
// only leads back to the purchase list; otherwise the window really closes.
void frmTicketing::closeEvent(QCloseEvent* event)
{
    if (inReturnLeg()) {
        const MsgResult answer = mCtx.ui().message(
            QStringLiteral("欲放棄本次交易的所有購票清單？\r\n\r\n您欲放棄去回程車票購票作業，將無法保留本次"
                           "交易的購票清單\r\n確定放棄本次交易並重新一筆新的交易？"),
            QStringLiteral("確定離開？"), MsgIcon::Question, MsgButtons::YesNo, MsgResult::No, this);
        if (answer != MsgResult::Yes) {
            event->ignore();
            return;
        }
        bolUnloadMe = true;
        if (mPayUp) {
            // The purchase list's flag is raised before its close(), so that it closes as at the
            // end of a transaction.
            mPayUp->bolUnloadMe = true;
            mPayUp->close();
        }
    } else if (mInTransaction && !bolUnloadMe) {
        event->ignore();
        hide();
        showPurchaseList();
        return;
    }
    // Reached only when the close goes ahead. The transaction's flags and held seats are cleared
    // so that nothing of it carries over.
    bolUnloadMe = false;
    mInTransaction = false;
    strSeatFilters.clear();
    discardChild(this);
    event->accept();
}

// Runs at each show, so also when the clerk returns from the purchase list. The focus is set here
// as well as on activation, so the clerk can type straight away in both cases.
void frmTicketing::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchChildActivation(this, mWatchingActivation, [this] { focusOnActivation(); });
    focusOnActivation();
}

void frmTicketing::focusOnActivation()
{
    // In the return leg the stations are fixed: the clerk goes on with the train.
    if (!modUI::funTextBoxSetFocus(mCtx, txtStationID_Destination)) {
        modUI::funTextBoxSetFocus(mCtx, txtTrainNumber);
    }
}
