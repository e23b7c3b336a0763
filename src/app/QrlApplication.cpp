/*
 * Catches what an event handler throws and shows it through the Interaction, or logs it while none
 * is set.
 */
#include "app/QrlApplication.h"

#include "core/ErrorReport.h"
#include "core/Interaction.h"

QrlApplication::QrlApplication(int& argc, char** argv) : QApplication(argc, argv) {}

QString UnhandledFailureText(std::exception_ptr failure)
{
    const QrlError e = toQrlError(failure);
    // The description and source are filled in by one call, so a "%3" inside the description is
    // not taken for a placeholder.
    return QStringLiteral("程式發生未處理的錯誤\r\n\r\n錯誤編號：%1\r\n錯誤描述：%2\r\n錯誤來源：%3")
        .arg(e.number())
        .arg(e.description(), e.source());
}

FailureNotice NoticeOfFailure(std::exception_ptr failure)
{
    const QrlError e = toQrlError(failure);
    // These kinds are marked handled, which makes notify show a warning rather than a critical
    // box.
    switch (e.kind()) {
    case QrlError::Kind::ConnectionLost:
    case QrlError::Kind::LockTimeout:
    case QrlError::Kind::Unconfirmed:
        return {e.description() + QStringLiteral("\r\n\r\n（錯誤編號：%1）").arg(e.number()),
                QStringLiteral("資料庫伺服器"), true};
    default:
        return {UnhandledFailureText(failure), QStringLiteral("程式錯誤"), false};
    }
}

bool QrlApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const FailureNotice notice = NoticeOfFailure(std::current_exception());
        const QString& text = notice.text;
        if (mInteraction) {
            // Showing the message can itself throw; the text then goes to the log and nothing
            // escapes into the event loop.
            try {
                mInteraction->message(text, notice.title,
                                      notice.handled ? MsgIcon::Warning : MsgIcon::Critical);
            } catch (...) {
                qWarning("%s", qPrintable(text));
            }
        } else {
            qWarning("%s", qPrintable(text));
        }
        return false;
    }
}
