#include "app/QrlApplication.h"

#include "core/ErrorReport.h"
#include "core/Interaction.h"

QrlApplication::QrlApplication(int& argc, char** argv) : QApplication(argc, argv) {}

QString UnhandledFailureText(std::exception_ptr failure)
{
    const QrlError e = toQrlError(failure);
    return QStringLiteral("程式發生未處理的錯誤\r\n\r\n錯誤編號：%1\r\n錯誤描述：%2\r\n錯誤來源：%3")
        .arg(e.number())
        .arg(e.description(), e.source());
}

bool QrlApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const QString text = UnhandledFailureText(std::current_exception());
        if (mInteraction) {
            try {
                mInteraction->message(text, QStringLiteral("程式錯誤"), MsgIcon::Critical);
            } catch (...) {
                qWarning("%s", qPrintable(text));
            }
        } else {
            qWarning("%s", qPrintable(text));
        }
        return false;
    }
}
