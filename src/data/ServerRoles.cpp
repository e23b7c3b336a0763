#include "data/ServerRoles.h"

#include "core/QrlError.h"
#include "data/Database.h"

#include <QRegularExpression>

namespace serverroles {

QString RoleNameProblem(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    if (!plain.match(name).hasMatch()) {
        return QStringLiteral("售票窗口的帳號名稱只能由小寫英文字母、數字與底線組成（以字母或底線開頭）：%1")
            .arg(name);
    }
    return {};
}

void GrantWindowRole(Database& db, const QString& role)
{
    if (const QString problem = RoleNameProblem(role); !problem.isEmpty()) {
        throw QrlError(5, problem, QStringLiteral("schema"));
    }
    const QString r = quoteIdentifier(role);
    Transaction t(db);
    if (!db.scalar(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {role}).isValid()) {
        db.executeScript(QStringLiteral("CREATE ROLE %1 LOGIN").arg(r));
    }
    const QString schema = quoteIdentifier(db.scalar(QStringLiteral("SELECT current_schema()")).toString());
    // Everything is read; each table is written only as the windows write it: sales are added and
    // refunded (the refund's three columns only, so a sale's price or seat cannot be changed after),
    // the day's totals follow every sale and refund by the save's own statement, transaction numbers
    // are taken from their sequence (never set: only the owner's tools move it), the day's closes and
    // the reprint log are added to, the designer keeps the ticket formats, and the seat control window
    // marks seats. TRUNCATE, REFERENCES and TRIGGER are nowhere, and only the owner may alter a table,
    // drop an index or switch a trigger off.
    db.executeScript(QStringLiteral(R"(REVOKE CREATE ON SCHEMA %2 FROM PUBLIC;
REVOKE ALL ON ALL TABLES IN SCHEMA %2 FROM %1;
GRANT USAGE ON SCHEMA %2 TO %1;
GRANT SELECT ON ALL TABLES IN SCHEMA %2 TO %1;
GRANT INSERT, UPDATE ("退票", "退票日期", "退票金額") ON "O_售票紀錄" TO %1;
GRANT INSERT, UPDATE ON "O_每日售票統計" TO %1;
GRANT USAGE ON SEQUENCE "s_交易編號" TO %1;
GRANT INSERT ON "O_日結紀錄", "O_補印紀錄" TO %1;
GRANT INSERT, UPDATE, DELETE ON "HeadLabelFormat", "DetailLabelFormat" TO %1;
GRANT UPDATE ON "B_列車座位表" TO %1;)")
                         .arg(r, schema));
    t.commit();
}

QStringList WindowRoles(Database& db)
{
    QStringList roles;
    Query q(db, QStringLiteral(R"(SELECT DISTINCT grantee FROM information_schema.role_table_grants
WHERE table_schema = current_schema() AND table_name = 'O_售票紀錄' AND privilege_type = 'INSERT'
  AND grantee <> current_user ORDER BY grantee)"));
    while (q.next()) {
        roles << q.value(0).toString();
    }
    return roles;
}

} // namespace serverroles
