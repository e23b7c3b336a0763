/*
 * Paints the carriages as blocks of seat squares, wrapped over as many lines as the available
 * width asks for, and lets the clerk pick a seat by mouse or keyboard. Painting, hit testing and
 * the size hint share the same geometry helpers, which rest on mPerLine, so arrange() has to run
 * after each change of carriages or width. One seat is current, held as a pair of indices into
 * mCarriages; clicks and arrow keys move it, and a click or Enter emits chosen() if the seat is
 * free.
 */
#include "sales/SeatMapView.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cstdlib>
#include <limits>

namespace {

// Pixels. Seats repeat every kCell + kGap = 40; kHeader is the band above each block for its two
// captions, and kBetween separates both neighbouring blocks and lines.
constexpr int kCell = 36;
constexpr int kGap = 4;
constexpr int kMargin = 12;
constexpr int kHeader = 44;
constexpr int kBetween = 20;

} // namespace

SeatMapView::SeatMapView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SeatMapView"));
    // Strong focus accepts Tab as well as a click, so the arrow keys work either way.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
}

void SeatMapView::setCarriages(QList<seatmap::Carriage> carriages)
{
    mCarriages = std::move(carriages);
    // The old indices refer to the replaced list and must not outlive it.
    mCurrentCarriage = -1;
    mCurrentSeat = -1;
    // The first free seat is current, so Enter alone takes it.
    for (int c = 0; c < mCarriages.size() && mCurrentCarriage < 0; ++c) {
        for (int s = 0; s < mCarriages[c].seats.size(); ++s) {
            if (mCarriages[c].seats[s].state == seatmap::State::Free) {
                mCurrentCarriage = c;
                mCurrentSeat = s;
                break;
            }
        }
    }
    // With no free seat the very first one becomes current, so the arrow keys still have a
    // starting point; Enter on it emits nothing.
    if (mCurrentCarriage < 0 && !mCarriages.isEmpty() && !mCarriages.first().seats.isEmpty()) {
        mCurrentCarriage = 0;
        mCurrentSeat = 0;
    }
    arrange();
}

// A width of 0 or less means no limit: all carriages go on one line.
void SeatMapView::setAvailableWidth(int width)
{
    mAvailableWidth = std::max(0, width);
    arrange();
}

void SeatMapView::arrange()
{
    const int n = int(mCarriages.size());
    // At least 1 even without carriages, because the geometry helpers divide by it.
    mPerLine = std::max(1, n);
    if (mAvailableWidth > 0) {
        // The fewest lines that fit, the carriages shared evenly between them.
        for (int lines = 1; lines <= n; ++lines) {
            const int perLine = (n + lines - 1) / lines;
            bool fits = true;
            for (int first = 0; first < n && fits; first += perLine) {
                fits = lineWidth(first, std::min(perLine, n - first)) <= mAvailableWidth;
            }
            // Stored before the test, so if no arrangement fits, the last pass leaves one carriage
            // per line, wider than asked.
            mPerLine = perLine;
            if (fits) {
                break;
            }
        }
    }
    // The size hint depends on mPerLine, so the layout has to be told as well as the painting.
    updateGeometry();
    update();
}

int SeatMapView::lineWidth(int firstIndex, int count) const
{
    // The loop adds a kBetween after the last carriage too, so one is taken off in advance. Two
    // carriages of 4 columns: 24 - 20 + 2 * (160 + 20) = 364.
    int width = 2 * kMargin - kBetween;
    for (int i = firstIndex; i < firstIndex + count && i < mCarriages.size(); ++i) {
        width += mCarriages[i].cols * (kCell + kGap) + kBetween;
    }
    return width;
}

// The tallest carriage sets the height of every line, which keeps the lines evenly spaced.
int SeatMapView::rowCount() const
{
    int rows = 0;
    for (const seatmap::Carriage& c : mCarriages) {
        rows = std::max(rows, c.rows);
    }
    return rows;
}

int SeatMapView::lineTop(int line) const
{
    return kMargin + line * (kHeader + rowCount() * (kCell + kGap) + kBetween);
}

// Moves the frame without emitting chosen(). An unknown seat returns false and leaves the current
// one as it was.
bool SeatMapView::setCurrent(qint16 carriage, qint16 seat)
{
    for (int c = 0; c < mCarriages.size(); ++c) {
        for (int s = 0; s < mCarriages[c].seats.size(); ++s) {
            if (mCarriages[c].number == carriage && mCarriages[c].seats[s].seat == seat) {
                mCurrentCarriage = c;
                mCurrentSeat = s;
                update();
                return true;
            }
        }
    }
    return false;
}

// The pointer leads into mCarriages, so it must not be kept across setCarriages(). Null when there
// is no current seat.
const seatmap::Seat* SeatMapView::current() const
{
    if (mCurrentCarriage < 0) {
        return nullptr;
    }
    return &mCarriages[mCurrentCarriage].seats[mCurrentSeat];
}

int SeatMapView::blockLeft(int index) const
{
    int x = kMargin;
    // Starts at the first carriage of the same line: with 3 per line, index 4 starts at 3 and adds
    // only that block's width.
    for (int i = index - index % mPerLine; i < index; ++i) {
        x += mCarriages[i].cols * (kCell + kGap) + kBetween;
    }
    return x;
}

QRect SeatMapView::rectOf(int carriageIndex, const seatmap::Seat& s) const
{
    // Columns and rows count from 1, so column 3 begins 80 pixels right of the block's edge.
    return QRect(blockLeft(carriageIndex) + (s.col - 1) * (kCell + kGap),
                 lineTop(carriageIndex / mPerLine) + kHeader + (s.row - 1) * (kCell + kGap), kCell, kCell);
}

QRect SeatMapView::seatRect(qint16 carriage, qint16 seat) const
{
    for (int c = 0; c < mCarriages.size(); ++c) {
        for (const seatmap::Seat& s : mCarriages[c].seats) {
            if (mCarriages[c].number == carriage && s.seat == seat) {
                return rectOf(c, s);
            }
        }
    }
    return {};
}

// Null for the gaps between seats, the captions and the margins.
const seatmap::Seat* SeatMapView::seatAt(const QPoint& pos) const
{
    for (int c = 0; c < mCarriages.size(); ++c) {
        for (const seatmap::Seat& s : mCarriages[c].seats) {
            if (rectOf(c, s).contains(pos)) {
                return &s;
            }
        }
    }
    return nullptr;
}

QSize SeatMapView::sizeHint() const
{
    if (mCarriages.isEmpty()) {
        return {200, 2 * kMargin + kHeader};
    }
    const int n = int(mCarriages.size());
    int width = 0;
    for (int first = 0; first < n; first += mPerLine) {
        width = std::max(width, lineWidth(first, std::min(mPerLine, n - first)));
    }
    const int lines = (n + mPerLine - 1) / mPerLine;
    // lineTop(lines) is where one more line would begin; the spacing before it is swapped for the
    // bottom margin.
    return {width, lineTop(lines) - kBetween + kMargin};
}

QString SeatMapView::SeatToolTip(const seatmap::Seat& seat)
{
    QString text = QStringLiteral("第 %1 車 %2 號：").arg(seat.carriage).arg(seat.seat) +
                   seatmap::LegendText(seat.state);
    if (seat.state == seatmap::State::Sold) {
        text += QStringLiteral("\n車票編號：") + seat.ticket;
    }
    return text;
}

void SeatMapView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    QFont header = font();
    header.setBold(true);
    for (int c = 0; c < mCarriages.size(); ++c) {
        const seatmap::Carriage& car = mCarriages[c];
        const QRect top(blockLeft(c), lineTop(c / mPerLine), car.cols * (kCell + kGap) - kGap, kHeader - 6);
        p.setFont(header);
        p.setPen(palette().color(QPalette::Text));
        p.drawText(top, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("第 %1 車").arg(car.number));
        p.setFont(font());
        p.drawText(top, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("空位 %1").arg(car.freeCount()));
        for (int s = 0; s < car.seats.size(); ++s) {
            const seatmap::Seat& seat = car.seats[s];
            const QRect r = rectOf(c, seat);
            p.fillRect(r, seatmap::Colour(seat.state));
            p.setPen(Qt::black);
            // A one-pixel outline is drawn one pixel past the rectangle's width and height, hence
            // the reduction to stay within the cell.
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.drawText(r, Qt::AlignCenter, QString::number(seat.seat));
            if (c == mCurrentCarriage && s == mCurrentSeat) {
                QPen frame(hasFocus() ? QColor(0x1f, 0x4e, 0xd8) : QColor(0x40, 0x40, 0x40), 3);
                p.setPen(frame);
                // The frame lies in the 4-pixel gap around the cell, so it covers neither this
                // seat's number nor its neighbours. It is blue with focus and grey without.
                p.drawRect(r.adjusted(-3, -3, 2, 2));
            }
        }
    }
}

// Click and Enter both end here, so this one test keeps sold, listed and blocked seats from being
// emitted.
void SeatMapView::choose(const seatmap::Seat& s)
{
    if (s.state == seatmap::State::Free) {
        emit chosen(s.carriage, s.seat);
    }
}

void SeatMapView::mousePressEvent(QMouseEvent* event)
{
    const seatmap::Seat* s = seatAt(event->position().toPoint());
    if (!s) {
        return;
    }
    // A seat that is not free becomes current too, though choose() then emits nothing.
    setCurrent(s->carriage, s->seat);
    choose(*s);
}

void SeatMapView::move(int dx, int dy)
{
    if (mCurrentCarriage < 0) {
        return;
    }
    const seatmap::Seat& from = mCarriages[mCurrentCarriage].seats[mCurrentSeat];
    // The nearest seat in the direction asked, first within the carriage, then in the neighbouring one
    // (left and right only), where the seat of the same row nearest the facing side is taken.
    int bestC = -1;
    int bestS = -1;
    int bestCost = std::numeric_limits<int>::max();
    const seatmap::Carriage& car = mCarriages[mCurrentCarriage];
    for (int s = 0; s < car.seats.size(); ++s) {
        const seatmap::Seat& to = car.seats[s];
        const int ddx = to.col - from.col;
        const int ddy = to.row - from.row;
        // Just one of dx and dy is non-zero; a positive product means the seat lies on the side
        // asked for.
        const bool ahead = dx != 0 ? (ddx * dx > 0) : (ddy * dy > 0);
        if (!ahead) {
            continue;
        }
        const int along = dx != 0 ? std::abs(ddx) : std::abs(ddy);
        const int across = dx != 0 ? std::abs(ddy) : std::abs(ddx);
        // Leaving the row or column weighs 100 times a step along it. Going right from column 1, a
        // seat 3 columns on in the same row costs 3 and beats the next column one row down, at
        // 101. On a tie the earlier seat in the list stays.
        const int cost = across * 100 + along;
        if (cost < bestCost) {
            bestCost = cost;
            bestC = mCurrentCarriage;
            bestS = s;
        }
    }
    // Only when nothing lies ahead in this carriage. The neighbour is the next by index, so Right
    // at the end of a line goes on to the first carriage of the line below.
    if (bestC < 0 && dx != 0) {
        const int next = mCurrentCarriage + dx;
        if (next >= 0 && next < mCarriages.size()) {
            const seatmap::Carriage& other = mCarriages[next];
            for (int s = 0; s < other.seats.size(); ++s) {
                const seatmap::Seat& to = other.seats[s];
                // Distance from the side entered: going right column 1 costs 0, going left the
                // last column does.
                const int edge = dx > 0 ? to.col - 1 : other.cols - to.col;
                const int cost = std::abs(to.row - from.row) * 100 + edge;
                if (cost < bestCost) {
                    bestCost = cost;
                    bestC = next;
                    bestS = s;
                }
            }
        }
    }
    // With no seat found, as at the outer ends, the current one stays.
    if (bestC >= 0) {
        mCurrentCarriage = bestC;
        mCurrentSeat = bestS;
        update();
    }
}

void SeatMapView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        move(-1, 0);
        return;
    case Qt::Key_Right:
        move(1, 0);
        return;
    case Qt::Key_Up:
        move(0, -1);
        return;
    case Qt::Key_Down:
        move(0, 1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const seatmap::Seat* s = current()) {
            choose(*s);
        }
        return;
    default:
        // The base class ignores keys it does not use, which lets them travel on to the parent,
        // Escape in a dialog for example.
        QWidget::keyPressEvent(event);
    }
}

bool SeatMapView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const seatmap::Seat* s = seatAt(help->pos());
        if (!s) {
            // Between seats a tip still showing is removed, and the ignored event shows that no
            // tip belongs here.
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        QToolTip::showText(help->globalPos(), SeatToolTip(*s), this);
        return true;
    }
    return QWidget::event(event);
}
