#pragma once

#include "core/QrlError.h"

#include <QString>

#include <functional>

class Interaction;

namespace modMain {

// The error report's choices.
constexpr int ErrIgnore = 5;
constexpr int ErrRetry = 4;
constexpr int ErrLeave = 3;

// The report text: number, description and source lines when an error is given, then the detail text.
QString ErrorReportText(const QrlError* error, const QString& detail);

// Shows the error report and returns the user's choice (5 ignore, 4 retry, 3 leave).
int ShowErrorReport(Interaction& interaction, const QrlError* error, const QString& detail);

} // namespace modMain

// Runs the steps of a trapped routine. A failing step shows the error report with the routine's
// detail text; ignore goes on after the step, retry runs it again, leave tells the caller to return.
//
//     ErrorTrap trap(ui, [&] { return detailText(); });
//     if (!trap.run([&] { openConnection(); })) return value;
class ErrorTrap
{
public:
    using DetailFn = std::function<QString()>;

    ErrorTrap(Interaction& interaction, DetailFn detail);

    // True to go on with the next step (the step succeeded or was ignored), false to leave.
    bool run(const std::function<void()>& step);

    // A failure that ended the routine's database transaction cannot be mended by repeating one step:
    // what came before it is gone. With `lost` telling so, retry makes run() leave with
    // restartRequested() set, so the routine begins its transaction again; ignore leaves as well.
    void setTransactionLost(std::function<bool()> lost) { mLost = std::move(lost); }
    bool restartRequested() const { return mRestart; }

    // Whether the last step that ran was ignored after a failure.
    bool lastIgnored() const { return mLastIgnored; }
    // Whether any failure was reported while this trap was armed.
    bool failed() const { return mFailed; }

private:
    Interaction& mInteraction;
    DetailFn mDetail;
    std::function<bool()> mLost;
    bool mRestart = false;
    bool mLastIgnored = false;
    bool mFailed = false;
};

// Turns any exception into the one error type, so traps and the top-level guard see number,
// description and source whatever was thrown.
QrlError toQrlError(std::exception_ptr failure);
