/*
 * Turns a failed step into a logged report and a user's choice, and that choice into control flow.
 * The trap catches whatever the step throws, converts it to a QrlError, adds the routine's detail
 * text and shows the report; the answer then repeats the step, passes over it or leaves the
 * routine.
 */
#include "core/ErrorReport.h"

#include "core/Interaction.h"
#include "core/Log.h"

#include <new>

namespace modMain {

QString ErrorReportText(const QrlError* error, const QString& detail)
{
    QString text;
    if (error) {
        text +=
            QStringLiteral("例外編號　　　　：") + QString::number(error->number()) + QStringLiteral("\r\n");
        text += QStringLiteral("例外描述　　　　：") + error->description() + QStringLiteral("\r\n");
        text += QStringLiteral("例外來源　　　　：") + error->source() + QStringLiteral("\r\n");
    }
    return text + detail;
}

int ShowErrorReport(Interaction& interaction, const QrlError* error, const QString& detail)
{
    const QString text = ErrorReportText(error, detail);
    qCCritical(lcError).noquote() << "error report:" << qrllog::OneLine(text);
    const int choice = interaction.errorReport(text);
    qCInfo(lcError).noquote() << "error report answered"
                              << (choice == ErrIgnore  ? "ignore"
                                  : choice == ErrRetry ? "retry"
                                                       : "leave");
    // Any answer other than 4 or 5 counts as leave: a 2, for example, is returned as 3.
    if (choice == ErrIgnore || choice == ErrRetry) {
        return choice;
    }
    return ErrLeave;
}

} // namespace modMain

ErrorTrap::ErrorTrap(Interaction& interaction, DetailFn detail)
    : mInteraction(interaction), mDetail(std::move(detail))
{
}

bool ErrorTrap::run(const std::function<void()>& step)
{
    mLastIgnored = false;
    mRestart = false;
    for (;;) {
        // Carries the exception out of the handler, so the report is shown after the catch block
        // has ended.
        std::exception_ptr failure;
        try {
            step();
            return true;
        } catch (...) {
            failure = std::current_exception();
        }
        // Stays set for the trap's lifetime, while the two flags reset above describe the latest
        // run only.
        mFailed = true;
        const QrlError error = toQrlError(failure);
        const int choice = modMain::ShowErrorReport(mInteraction, &error, mDetail ? mDetail() : QString());
        // Asked before the choice is acted on, so neither retry nor ignore can carry on inside a
        // lost transaction.
        if (mLost && mLost()) {
            mRestart = choice == modMain::ErrRetry;
            return false;
        }
        if (choice == modMain::ErrRetry) {
            continue;
        }
        if (choice == modMain::ErrIgnore) {
            mLastIgnored = true;
            return true;
        }
        return false;
    }
}

// The failure must not be null, since it is rethrown to find its type. bad_alloc is caught before
// std::exception, its base, or it would never get number 7.
QrlError toQrlError(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const QrlError& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return QrlError(7, QStringLiteral("記憶體不足"), QStringLiteral("QRL"));
    } catch (const std::exception& e) {
        return QrlError(-1, QStringLiteral("程式發生內部錯誤（%1）").arg(QString::fromLocal8Bit(e.what())),
                        QStringLiteral("QRL"));
    } catch (...) {
        return QrlError(-1, QStringLiteral("程式發生不明的錯誤"), QStringLiteral("QRL"));
    }
}
