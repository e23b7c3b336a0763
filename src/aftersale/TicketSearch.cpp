/*
 * Builds the search controls into a window and turns their text into a query on the paged grid
 * model. The ticket number field is the centre: typing, the picker and a chosen grid row all write
 * to it, and both filter() and the window using this class read it back. Nothing here starts a
 * search by itself; the window connects the query button and calls query(). Errors arrive two
 * ways: from the first load inside query(), and later from the model when scrolling fails to fetch
 * a page.
 */
#include "aftersale/TicketSearch.h"

#include "aftersale/TicketGridModel.h"
#include "aftersale/TicketScan.h"

#include "core/ErrorReport.h"
#include "data/AppContext.h"
#include "data/modDB.h"
#include "ui/FitText.h"
#include "ui/PagedView.h"
#include "ui/TextField.h"
#include "ui/frmCalendar.h"
#include "ui/frmModSelect.h"
#include "ui/modUI.h"

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

using aftersale::Listing;

QLabel* TicketSearch::panel(const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Raised);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(90);
    return label;
}

TicketSearch::TicketSearch(AppContext& ctx, QWidget* window, Listing pickerListing, QString routine)
    : QObject(window), mCtx(ctx), mWindow(window), mPickerListing(pickerListing), mRoutine(std::move(routine))
{
    auto field = [window](const char* name, int length) {
        auto* edit = new QLineEdit(window);
        edit->setObjectName(QLatin1String(name));
        edit->setMaxLength(length);
        return edit;
    };
    auto picker = [window](const char* name) {
        auto* button = new QPushButton(QStringLiteral("..."), window);
        button->setObjectName(QLatin1String(name));
        // In a dialog, push buttons are auto-default, and Enter in a field could then press a
        // picker.
        button->setAutoDefault(false);
        button->setFixedWidth(32);
        return button;
    };
    // Eight characters hold a ticket number; a TicketScan attached to the field later raises this
    // limit.
    txtTicketID = field("txtTicketID", 8);
    // Room for a scanned code (the number, "-" and its check code), not only for the number.
    txtTicketID->setMinimumWidth(
        txtTicketID->fontMetrics().horizontalAdvance(QString(TicketScan::kCodeLength, QLatin1Char('W'))) +
        txtTicketID->fontMetrics().averageCharWidth() * 2);
    sscSelectTicket = picker("sscSelectTicket");
    txtDate = field("txtDate", 10);
    sscSelectDate = picker("sscSelectDate");
    txtTrainNumber = field("txtTrainNumber", 3);
    sscSelectTrain = picker("sscSelectTrain");
    sscQueryTicket = new QPushButton(QStringLiteral("查詢已售出車票(&Q)"), window);
    sscQueryTicket->setObjectName(QStringLiteral("sscQueryTicket"));

    mModel = new TicketGridModel(this);
    flxMain = new QTableView(window);
    flxMain->setObjectName(QStringLiteral("flxMain"));
    // Setting the model also creates the selection model connected to further down, so this has to
    // come before that connection.
    flxMain->setModel(mModel);
    flxMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flxMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    flxMain->setSelectionMode(QAbstractItemView::SingleSelection);
    flxMain->verticalHeader()->hide();
    // Tab goes on to the next control; the arrows move in the list.
    flxMain->setTabKeyNavigation(false);
    mPaged = new PagedView(flxMain, mModel);

    mFields = new QGridLayout;
    int col = 0;
    for (auto [caption, edit, button] :
         {std::tuple{QStringLiteral("車票編號"), txtTicketID, sscSelectTicket},
          std::tuple{QStringLiteral("乘車日期"), txtDate, sscSelectDate},
          std::tuple{QStringLiteral("車次"), txtTrainNumber, sscSelectTrain}}) {
        mFields->addWidget(panel(caption, window), 0, col++);
        mFields->addWidget(edit, 0, col++);
        mFields->addWidget(button, 0, col++);
    }
    // Each of the three filters took three columns, 0 to 8, so `col` is now 9: an empty column
    // that takes the spare width and keeps the fields together at the left.
    mFields->setColumnStretch(col, 1);

    modUI::TextField::attach(ctx, txtDate, modUI::FieldKind::Date,
                             {nullptr, txtTrainNumber, nullptr, nullptr}, 10);
    modUI::TextField::attach(ctx, txtTrainNumber, modUI::FieldKind::TrainNumber,
                             {txtDate, nullptr, sscQueryTicket, nullptr}, 3);
    // The ticket number has no key discipline; entering it selects its whole text.
    txtTicketID->installEventFilter(this);
    // Ticket numbers are stored in capitals, whichever way they are typed.
    connect(txtTicketID, &QLineEdit::textEdited, this, [this](const QString& text) {
        // setText puts the cursor at the end, so its place is restored: typing "b" into the middle
        // of "A12" leaves the cursor right after the new "B". setText does not emit textEdited, so
        // this handler does not call itself.
        const QString upper = text.toUpper();
        if (upper != text) {
            const int cursor = txtTicketID->cursorPosition();
            txtTicketID->setText(upper);
            txtTicketID->setCursorPosition(cursor);
        }
    });

    connect(sscSelectTicket, &QPushButton::clicked, this, &TicketSearch::sscSelectTicketClick);
    connect(sscSelectDate, &QPushButton::clicked, this, &TicketSearch::sscSelectDateClick);
    connect(sscSelectTrain, &QPushButton::clicked, this, &TicketSearch::sscSelectTrainClick);
    connect(flxMain, &QTableView::clicked, this,
            [this](const QModelIndex& index) { flxMainClick(index.row()); });
    // A row reached with the keyboard is the chosen ticket as much as a clicked one.
    connect(flxMain->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The focus test keeps a row that becomes current while the clerk is elsewhere,
                // for instance during a reload, from overwriting the number in the field.
                if (current.isValid() && flxMain->hasFocus()) {
                    flxMainClick(current.row());
                }
            });
    // Reported once the view has finished the layout or paint that asked for the rows.
    connect(mModel, &TicketGridModel::fetchFailed, this, &TicketSearch::reportFetchFailure,
            Qt::QueuedConnection);
}

// Text that does not read as a date or a number leaves its filter unset, so the search gets wider
// instead of failing. With "12" as the train and an unreadable date, tickets of train 12 on every
// day are found.
aftersale::TicketFilter TicketSearch::filter() const
{
    aftersale::TicketFilter f;
    f.ticketId = txtTicketID->text().trimmed();
    QString day;
    if (modUI::funFormatDate(txtDate->text(), day, mCtx.clock().today())) {
        f.travelDate = QDate::fromString(day, QStringLiteral("yyyy/MM/dd"));
    }
    const QString train = txtTrainNumber->text().trimmed();
    if (modDB::IsNumeric(train)) {
        f.trainNumber = train.toDouble();
    }
    return f;
}

// The filter is read once, before the load, and the model keeps a copy for its later pages.
// Editing the fields while scrolling therefore does not change the listing until the next query.
void TicketSearch::query(Listing listing)
{
    const aftersale::TicketFilter f = filter();
    ErrorTrap trap(mCtx.ui(), [&] { return detail(); });
    // The list opens at its end, where today's sales are.
    if (trap.run([&] { mModel->reset(mCtx.db(), f, listing, TicketGridModel::Start::AtEnd); }) &&
        !trap.lastIgnored()) {
        // Widths come first, since they decide whether a horizontal scroll bar takes up height.
        // The layout is then done at once, so that the scroll to the bottom counts the new rows.
        flxMain->resizeColumnsToContents();
        fittext::widenToHeadings(flxMain);
        flxMain->doItemsLayout();
        flxMain->scrollToBottom();
    }
}

// Reports the texts as they stand in the fields, not the parsed filter, so an entry that filter()
// left out still shows in the report.
QString TicketSearch::detail() const
{
    return QStringLiteral("例外程序　　　　：") + mRoutine + QStringLiteral("\r\ntxtTicketID　　　：") +
           txtTicketID->text() + QStringLiteral("\r\ntxtDate　　　　　：") + txtDate->text() +
           QStringLiteral("\r\ntxtTrainNumber　：") + txtTrainNumber->text();
}

void TicketSearch::reportFetchFailure()
{
    // The signal is queued, so the model is asked for its present error here; when it holds none,
    // there is nothing left to report.
    const std::optional<QrlError> error = mModel->fetchError();
    if (!error) {
        return;
    }
    // The fetch is tried again only when the clerk chooses retry; any other answer leaves the rows
    // as they are.
    if (modMain::ShowErrorReport(mCtx.ui(), &*error, detail()) == modMain::ErrRetry) {
        mModel->retryFetch();
    }
}

bool TicketSearch::eventFilter(QObject* watched, QEvent* event)
{
    // The timer runs after the current event, since a mouse press handled later would drop the
    // selection. The field is the timer's context, so nothing runs once it is destroyed. The event
    // itself is passed on and the field still gets its focus.
    if (watched == txtTicketID && event->type() == QEvent::FocusIn) {
        // After the line edit's own handling of the click that brought the focus.
        QTimer::singleShot(0, txtTicketID, [this] { modUI::selectWhole(txtTicketID); });
    }
    return QObject::eventFilter(watched, event);
}

// A cancelled picker leaves the field as it was. A choice only fills the field; the grid changes
// with the next query.
void TicketSearch::sscSelectTicketClick()
{
    if (auto choice = frmModSelect::choose(mCtx, mWindow, QStringLiteral("選擇"),
                                           aftersale::TicketPickerSql(mPickerListing))) {
        txtTicketID->setText(choice->value);
    }
}

void TicketSearch::sscSelectDateClick()
{
    // Cancelling the calendar empties the field: the search then runs over every travel date.
    QString text = txtDate->text();
    if (frmCalendar::PickDate(mCtx, mWindow, text)) {
        txtDate->setText(text);
    } else {
        txtDate->clear();
    }
}

// Works as the ticket picker does: cancelling keeps the train number, unlike the date picker,
// which empties its field.
void TicketSearch::sscSelectTrainClick()
{
    if (auto choice =
            frmModSelect::choose(mCtx, mWindow, QStringLiteral("選擇"), aftersale::TrainPickerSql())) {
        txtTrainNumber->setText(choice->value);
    }
}

// Puts the row's ticket into the field, where the window's own action finds it. The next query is
// then narrowed to that one ticket until the field is cleared. One mouse click can come here
// twice, through the current row and through the click, and sets the same number both times. A row
// that does not exist gives an empty number and leaves the field alone.
void TicketSearch::flxMainClick(int row)
{
    const QString ticket = mModel->ticketAt(row);
    if (!ticket.isEmpty()) {
        txtTicketID->setText(ticket);
    }
}
