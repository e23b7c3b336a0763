/*
 * Hands out dbMain as a reference, turning null into a QrlError.
 */
#include "data/AppContext.h"

#include "core/QrlError.h"

Database& AppContext::db() const
{
    if (!dbMain) {
        throw QrlError(3704, QStringLiteral("資料庫連線已關閉"), QStringLiteral("QRL"));
    }
    return *dbMain;
}
