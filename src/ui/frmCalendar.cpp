#include "ui/frmCalendar.h"

#include "core/Twips.h"
#include "data/AppContext.h"
#include "ui/modUI.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QVBoxLayout>

frmCalendar::frmCalendar(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      mCtx(ctx)
{
    setObjectName(QStringLiteral("frmCalendar"));
    setWindowTitle(QStringLiteral("日期"));
    setFixedSize(twips(5640), twips(2940));

    mCalendar = new QCalendarWidget(this);
    mCalendar->setObjectName(QStringLiteral("mvw"));
    mCalendar->setGridVisible(true);
    mCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Taking the focus here never counts as leaving a checked field of the window below.
    mCalendar->setProperty("causesValidation", false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mCalendar);

    connect(mCalendar, &QCalendarWidget::clicked, this, [this](QDate date) {
        takeDate(date);
        accept();
    });
    connect(mCalendar, &QCalendarWidget::activated, this, [this](QDate date) {
        takeDate(date);
        accept();
    });
    // Enter on any part of the calendar (its month buttons, the year box) takes the current day too.
    for (QWidget* child : mCalendar->findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

void frmCalendar::takeDate(const QDate& date)
{
    if (!date.isValid()) {
        return;
    }
    strYear = QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    strMonth = QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
    strDay = QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}

bool frmCalendar::PickDate(QString& text)
{
    // The calendar opens on the day the caller's text names, so Enter keeps a date typed as digits;
    // a text that is no date opens it on today.
    const QDate today = mCtx.clock().today();
    QString typed;
    QDate start = today;
    if (modUI::funFormatDate(text, typed, today)) {
        start = QDate::fromString(typed, QStringLiteral("yyyy/MM/dd"));
    }
    if (!start.isValid() || start < mCalendar->minimumDate() || start > mCalendar->maximumDate()) {
        start = today;
    }
    mCalendar->setSelectedDate(start);
    mCalendar->setCurrentPage(start.year(), start.month());
    takeDate(start);
    mCancelMark.clear();
    mCalendar->setFocus(Qt::OtherFocusReason);
    mCtx.ui().execDialog(*this, QStringLiteral("frmCalendar"));
    if (!mCancelMark.isEmpty()) {
        mCancelMark.clear();
        return false;
    }
    text = strYear + QLatin1Char('/') + strMonth + QLatin1Char('/') + strDay;
    return true;
}

bool frmCalendar::PickDate(AppContext& ctx, QWidget* parent, QString& text)
{
    frmCalendar dlg(ctx, parent);
    return dlg.PickDate(text);
}

// Esc and the close box both end here: neither chooses a day.
void frmCalendar::reject()
{
    mCancelMark = QStringLiteral("1");
    QDialog::reject();
}

void frmCalendar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        takeDate(mCalendar->selectedDate());
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool frmCalendar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            takeDate(mCalendar->selectedDate());
            accept();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
