#pragma once

#include "sales/SeatMap.h"

#include <QWidget>

#include <optional>

// The picture of a train's carriages side by side: each seat at its row and column, the carriage
// number and its free seats above it, gaps where columns are missing. One seat is current (framed);
// the arrow keys move it, Enter or a click chooses it when it is free. A seat's tool tip says what it is.
class SeatMapView : public QWidget
{
    Q_OBJECT

  public:
    explicit SeatMapView(QWidget* parent = nullptr);

    void setCarriages(QList<seatmap::Carriage> carriages);
    // The widest the map may be drawn: carriages that do not fit side by side go on further lines,
    // as evenly as they can. 0 puts every carriage on one line.
    void setAvailableWidth(int width);
    int carriagesPerLine() const { return mPerLine; }
    const QList<seatmap::Carriage>& carriages() const { return mCarriages; }

    // Makes a seat current; false when the map has no such seat.
    bool setCurrent(qint16 carriage, qint16 seat);
    const seatmap::Seat* current() const;

    // The seat drawn at a point of the widget, and the rectangle a seat is drawn in.
    const seatmap::Seat* seatAt(const QPoint& pos) const;
    QRect seatRect(qint16 carriage, qint16 seat) const;

    QSize sizeHint() const override;

    // What a seat's tool tip says: its place and state, and the ticket number of a sold seat.
    static QString SeatToolTip(const seatmap::Seat& seat);

  signals:
    void chosen(qint16 carriage, qint16 seat);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

  private:
    int blockLeft(int index) const;
    int lineTop(int line) const;
    int lineWidth(int firstIndex, int count) const;
    int rowCount() const;
    void arrange();
    QRect rectOf(int carriageIndex, const seatmap::Seat& s) const;
    void move(int dx, int dy);
    void choose(const seatmap::Seat& s);

    QList<seatmap::Carriage> mCarriages;
    int mCurrentCarriage = -1;
    int mCurrentSeat = -1;
    int mAvailableWidth = 0;
    int mPerLine = 1;
};
