#pragma once

#include <QDateTime>

// Everything that asks for today or now asks a clock, so tests can be in 2008 or on a Sunday.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class FixedClock : public Clock
{
public:
    explicit FixedClock(QDateTime now = QDateTime(QDate(2026, 12, 18), QTime(9, 0))) : mNow(std::move(now)) {}
    QDateTime now() const override { return mNow; }
    void setNow(const QDateTime& now) { mNow = now; }
    void advanceSeconds(qint64 seconds) { mNow = mNow.addSecs(seconds); }

private:
    QDateTime mNow;
};
