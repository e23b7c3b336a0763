/*
 * Turns an SQLite result code and the engine's message into one sentence for a clerk. clerkText
 * first picks out the extended constraint codes whose message names a column or rule, then sorts
 * the rest by primary code. The sentences for a missing value, a broken rule and a full disk are
 * public functions too, so their wording stays in one place.
 */
#include "data/EngineErrors.h"

#include "data/Backup.h"

#include <sqlcipher/sqlite3.h>

namespace engineerrors {

namespace {

// The name the engine puts after its sentence ("NOT NULL constraint failed: 表.欄"): the column alone.
QString nameAfterColon(const QString& engineText)
{
    // Without ": " in the message the name is empty, and the callers' sentences then leave it out.
    const qsizetype colon = engineText.lastIndexOf(QLatin1String(": "));
    const QString name = colon < 0 ? QString() : engineText.mid(colon + 2).trimmed();
    // "表.欄" becomes "欄"; with no dot lastIndexOf gives -1, so mid(0) keeps the whole name.
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
}

} // namespace

QString missingValueText(const QString& column)
{
    return column.isEmpty() ? QStringLiteral("必要的資料沒有填入，無法寫入")
                            : QStringLiteral("必要的資料沒有填入，無法寫入（欄位「%1」）").arg(column);
}

QString brokenRuleText(const QString& rule)
{
    return rule.isEmpty() ? QStringLiteral("資料不符合資料庫的規定，無法寫入")
                          : QStringLiteral("資料不符合資料庫的規定，無法寫入（「%1」）").arg(rule);
}

QString diskFullText()
{
    return QStringLiteral("磁碟空間已滿，資料無法寫入，請先清出磁碟空間後再試");
}

QString clerkText(int code, const QString& engineText)
{
    // The three extended codes must be tested before the switch, whose mask reduces them all to
    // SQLITE_CONSTRAINT: 1299 & 0xff is 19.
    if (code == SQLITE_CONSTRAINT_NOTNULL) {
        return missingValueText(nameAfterColon(engineText));
    }
    if (code == SQLITE_CONSTRAINT_CHECK) {
        return brokenRuleText(nameAfterColon(engineText));
    }
    if (code == SQLITE_CONSTRAINT_TRIGGER) {
        // The words of a rule the database file itself holds, written by its administrator.
        return QStringLiteral("資料庫的規則拒絕寫入（%1）").arg(engineText);
    }
    // The low byte is the primary code, so every extended form of a disk error lands in the one
    // SQLITE_IOERR case.
    switch (code & 0xff) {
    case SQLITE_IOERR:
        return QStringLiteral(
            "資料庫檔案無法讀寫（磁碟或網路磁碟發生錯誤），請確認存放資料庫的磁碟正常後再試");
    case SQLITE_FULL:
        return diskFullText();
    case SQLITE_READONLY:
        return QStringLiteral("資料庫檔案為唯讀，無法寫入，請確認資料庫檔案的寫入權限");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("沒有使用資料庫檔案的權限");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("資料庫正由其他售票視窗寫入中，請稍候再試");
    case SQLITE_CORRUPT: {
        const QString advice = backup::DamageAdvice();
        return QStringLiteral("資料庫檔案已損壞") +
               (advice.isEmpty() ? QString() : QStringLiteral("\r\n") + advice);
    }
    case SQLITE_NOTADB:
        return QStringLiteral("資料庫檔案已損壞，或資料庫密碼不正確");
    case SQLITE_CANTOPEN:
        return QStringLiteral("無法開啟資料庫檔案");
    case SQLITE_CONSTRAINT:
        if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY ||
            code == SQLITE_CONSTRAINT) {
            return QStringLiteral("資料與已儲存的紀錄重複，無法寫入");
        }
        // Other constraint kinds, such as a foreign key, get the sentence without a name.
        return brokenRuleText(QString());
    case SQLITE_NOMEM:
        return QStringLiteral("記憶體不足");
    case SQLITE_ABORT:
        return QStringLiteral("資料庫交易已中止，這次的變更都沒有儲存");
    default:
        return QStringLiteral("資料庫作業失敗（%1）").arg(engineText);
    }
}

} // namespace engineerrors
