#pragma once

#include <QDialog>
#include <QString>

class AppContext;
class QCalendarWidget;

// The date picker: opens on the date the caller's text reads as (else on the clock's today) and hands back
// the chosen day as "yyyy/MM/dd".
//
//     frmCalendar dlg(ctx, this);
//     QString text = txtDate->text();
//     if (dlg.PickDate(text)) { txtDate->setText(text); }
class frmCalendar : public QDialog
{
    Q_OBJECT

  public:
    explicit frmCalendar(AppContext& ctx, QWidget* parent = nullptr);

    // Shows the calendar modally; on a chosen day `text` takes it and the result is true,
    // on a cancel (Esc or the close box) `text` is left as it was.
    bool PickDate(QString& text);

    // One call for a caller that keeps no dialog.
    static bool PickDate(AppContext& ctx, QWidget* parent, QString& text);

    QCalendarWidget* mvw() const { return mCalendar; }
    // "1" while a cancel is pending; PickDate clears it.
    const QString& cancelMark() const { return mCancelMark; }

  public slots:
    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void takeDate(const QDate& date);

    AppContext& mCtx;
    QCalendarWidget* mCalendar = nullptr;
    QString strYear;
    QString strMonth;
    QString strDay;
    QString mCancelMark;
};
