/*
 * Edits the seat table through SeatTableModel and then reads the database with plain SQL, so that
 * what the model reports is checked against what was stored. Each test builds its own TestEnv,
 * calls refresh() to load the rows and finds its seat with rowOf. An edit goes in through setData
 * and is written by submitRow. Two case tables split the refusals: a bad single value is turned
 * down by setData, while a conflict that involves the row or the database passes setData and is
 * turned down by submitRow. Both kinds are seen through the editRefused signal, whose first
 * argument is the message.
 */
#include "reference/SeatTableModel.h"
#include "TestEnv.h"
#include "data/Database.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The stored value of one cell of the seat at carriage/seat, as text ("" for null).
QString storedCell(Database& db, int carriage, int seat, int column)
{
    // A placeholder can bind a value but not a column name, so the name is quoted and put into the
    // text, while carriage and seat stay bound.
    const QString sql =
        QStringLiteral(R"(SELECT %1 FROM "B_列車座位表" WHERE "車廂編號" = ? AND "座位編號" = ?)")
            .arg(quoteIdentifier(SeatTableModel::columnName(column)));
    Query q(db, sql, {carriage, seat});
    if (!q.next()) {
        // Differs from the empty text given for null, so a case that expects a cleared cell cannot
        // pass because its row has gone.
        return QStringLiteral("<no row>");
    }
    const QVariant v = q.value(0);
    return v.isNull() ? QString() : v.toString();
}

// Every stored row of the seat control table, in seat order.
QString storedRows(Database& db)
{
    QStringList rows;
    // rowid settles the order of rows with the same carriage and seat, as in the IdenticalTwinRow
    // case, so two dumps of an unchanged table compare equal.
    Query q(db, QStringLiteral(R"(SELECT "車廂編號", "座位編號", "車站代碼", "欄", "列" FROM "B_列車座位表"
        ORDER BY "車廂編號", "座位編號", rowid)"));
    while (q.next()) {
        QStringList cells;
        // The bound must match the five columns selected above.
        for (int c = 0; c < 5; ++c) {
            cells << (q.value(c).isNull() ? QString() : q.value(c).toString());
        }
        rows << cells.join(QLatin1Char('/'));
    }
    return rows.join(QLatin1Char(';'));
}

// Searches the model's loaded rows, not the database, and gives the first match or -1. Callers
// need it because a model row number is not a seat number.
int rowOf(const SeatTableModel& model, int carriage, int seat)
{
    for (int r = 0; r < model.rowCount(); ++r) {
        if (model.index(r, SeatTableModel::CarriageNo).data().toInt() == carriage &&
            model.index(r, SeatTableModel::SeatNo).data().toInt() == seat) {
            return r;
        }
    }
    return -1;
}

struct CellCase
{
    // Becomes the last part of the test name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char* name;
    int column;
    QString typed;
    // What the database holds afterwards; unset when the edit must be refused.
    std::optional<QString> stored;
    // A piece of the refusal text.
    const char* refusal;
};

class SeatCellEdit : public ::testing::TestWithParam<CellCase>
{
};

TEST_P(SeatCellEdit, IsStoredOrRefusedLeavingTheTableAsItWas)
{
    const CellCase& c = GetParam();
    TestEnv env;
    SeatTableModel model(env.db());
    model.refresh();
    // Carriage 2, seat 5: the seat the edits aim at, so moved numbers are not taken by another row.
    const int row = rowOf(model, 2, 5);
    ASSERT_GE(row, 0);
    const QString before = storedCell(env.db(), 2, 5, c.column);
    const QString shownBefore = model.index(row, c.column).data().toString();
    // Has to be attached before setData, which is where a bad value raises the signal.
    QSignalSpy refused(&model, &SeatTableModel::editRefused);

    const bool accepted = model.setData(model.index(row, c.column), c.typed, Qt::EditRole);
    // Runs after a refused setData too, so the refusal branch also shows that a later submit
    // writes nothing and raises no second message.
    const bool written = model.submitRow(row);

    if (c.stored) {
        EXPECT_TRUE(accepted);
        EXPECT_TRUE(written);
        EXPECT_EQ(refused.count(), 0);
        // An edit may change the very numbers the row is found by. After
        // CarriageMovedToAFreeNumber the row is looked up at carriage 9, seat 5; other columns
        // leave it at 2 and 5.
        const int carriage = c.column == SeatTableModel::CarriageNo ? c.stored->toInt() : 2;
        const int seat = c.column == SeatTableModel::SeatNo ? c.stored->toInt() : 5;
        EXPECT_EQ(storedCell(env.db(), carriage, seat, c.column), *c.stored);
        EXPECT_FALSE(model.isRowChanged(row));
        // A second model loads from the database, so it cannot be showing the first model's own
        // copy of the edit.
        SeatTableModel reread(env.db());
        reread.refresh();
        const int again = rowOf(reread, carriage, seat);
        ASSERT_GE(again, 0);
        EXPECT_EQ(reread.index(again, c.column).data().toString(), *c.stored);
    } else {
        EXPECT_FALSE(accepted);
        ASSERT_EQ(refused.count(), 1);
        EXPECT_TRUE(refused.at(0).at(0).toString().contains(QString::fromUtf8(c.refusal)))
            << refused.at(0).at(0).toString().toStdString();
        EXPECT_EQ(storedCell(env.db(), 2, 5, c.column), before);
        EXPECT_EQ(model.index(row, c.column).data().toString(), shownBefore);
    }
}

// Accepted values are stored tidied: " 3 " becomes 3 and b002 becomes B002. Numbers end at 32767,
// the largest signed 16-bit value, so 40000 is refused; carriage and seat start at 1, row at 0.
// Z999 has the right form but names no station, so its message differs from that of A01 and A'01,
// which are malformed.
const CellCase kCellCases[] = {
    {"RowPosition", SeatTableModel::SeatRow, QStringLiteral("7"), QStringLiteral("7"), ""},
    {"ColumnPositionWithSpaces", SeatTableModel::SeatColumn, QStringLiteral(" 3 "), QStringLiteral("3"), ""},
    {"ColumnPositionCleared", SeatTableModel::SeatColumn, QString(), QString(), ""},
    {"CarriageMovedToAFreeNumber", SeatTableModel::CarriageNo, QStringLiteral("9"), QStringLiteral("9"), ""},
    {"StationLowerCase", SeatTableModel::StationID, QStringLiteral("b002"), QStringLiteral("B002"), ""},
    {"StationCleared", SeatTableModel::StationID, QString(), QString(), ""},
    {"CarriageText", SeatTableModel::CarriageNo, QStringLiteral("abc"), std::nullopt, "必須是整數"},
    {"SeatDecimal", SeatTableModel::SeatNo, QStringLiteral("1.5"), std::nullopt, "必須是整數"},
    {"CarriageZero", SeatTableModel::CarriageNo, QStringLiteral("0"), std::nullopt, "必須介於 1 與 32767"},
    {"SeatOver16Bits", SeatTableModel::SeatNo, QStringLiteral("40000"), std::nullopt, "必須介於 1 與 32767"},
    {"RowNegative", SeatTableModel::SeatRow, QStringLiteral("-1"), std::nullopt, "必須介於 0 與 32767"},
    {"SeatEmpty", SeatTableModel::SeatNo, QString(), std::nullopt, "不可空白"},
    {"StationUnknown", SeatTableModel::StationID, QStringLiteral("Z999"), std::nullopt, "查無此[ Z999 ]"},
    {"StationShort", SeatTableModel::StationID, QStringLiteral("A01"), std::nullopt, "車站代碼不正確"},
    {"StationWithQuote", SeatTableModel::StationID, QStringLiteral("A'01"), std::nullopt, "車站代碼不正確"},
};

INSTANTIATE_TEST_SUITE_P(Cells, SeatCellEdit, ::testing::ValuesIn(kCellCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SeatTableModel, ChecksBoxWritesYesAndNoAsTheTableKeepsThem)
{
    TestEnv env;
    SeatTableModel model(env.db());
    model.refresh();
    const int row = rowOf(model, 3, 4);
    ASSERT_GE(row, 0);
    const QModelIndex cell = model.index(row, SeatTableModel::Assignable);
    // The seat must start checked, or the first edit below would change nothing.
    ASSERT_EQ(cell.data(Qt::CheckStateRole).toInt(), Qt::Checked);

    ASSERT_TRUE(model.setData(cell, Qt::Unchecked, Qt::CheckStateRole));
    ASSERT_TRUE(model.submitRow(row));
    EXPECT_EQ(storedCell(env.db(), 3, 4, SeatTableModel::Assignable), QStringLiteral("0"));

    ASSERT_TRUE(model.setData(cell, Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(model.submitRow(row));
    // Yes is kept as -1, not 1, so SQL that compares this column with 1 would miss it.
    EXPECT_EQ(storedCell(env.db(), 3, 4, SeatTableModel::Assignable), QStringLiteral("-1"));
}

TEST(SeatTableModel, WritesEveryEditOfARowTogetherAndNothingBeforeTheRowIsLeft)
{
    TestEnv env;
    SeatTableModel model(env.db());
    model.refresh();
    const int row = rowOf(model, 1, 1);
    ASSERT_TRUE(model.setData(model.index(row, SeatTableModel::SeatColumn), QStringLiteral("8")));
    ASSERT_TRUE(model.setData(model.index(row, SeatTableModel::SeatRow), QStringLiteral("9")));
    EXPECT_EQ(model.changedRow(), row);
    // The edits are still held in the model here: changedRow names the row while the table keeps
    // the old 1.
    EXPECT_EQ(storedCell(env.db(), 1, 1, SeatTableModel::SeatColumn), QStringLiteral("1"));

    ASSERT_TRUE(model.submitRow(row));
    EXPECT_EQ(storedCell(env.db(), 1, 1, SeatTableModel::SeatColumn), QStringLiteral("8"));
    EXPECT_EQ(storedCell(env.db(), 1, 1, SeatTableModel::SeatRow), QStringLiteral("9"));
    EXPECT_EQ(model.changedRow(), -1);
    // No other seat took the values.
    EXPECT_EQ(
        env.db().scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "B_列車座位表" WHERE "欄" = 8)")).toInt(), 1);
}

// Row-level refusals: the whole row goes back to what is stored and the table is untouched.
struct RowCase
{
    const char* name;
    // Runs after the model has loaded, so what it changes is unknown to the model when the row is
    // submitted.
    std::function<void(TestEnv&)> before;
    int column;
    QString typed;
    const char* refusal;
};

class SeatRowRefusal : public ::testing::TestWithParam<RowCase>
{
};

TEST_P(SeatRowRefusal, RestoresTheRow)
{
    const RowCase& c = GetParam();
    TestEnv env;
    SeatTableModel model(env.db());
    model.refresh();
    const int row = rowOf(model, 1, 2);
    ASSERT_GE(row, 0);
    c.before(env);
    // Taken after the hook, so the hook's own change is not mistaken for a write by submitRow.
    const QString dump = storedRows(env.db());
    QSignalSpy refused(&model, &SeatTableModel::editRefused);

    // A valid edit goes first in each case. Finding A001 again afterwards shows that the whole row
    // was put back, not just the cell at fault.
    ASSERT_TRUE(model.setData(model.index(row, SeatTableModel::StationID), QStringLiteral("A003")));
    ASSERT_TRUE(model.setData(model.index(row, c.column), c.typed));
    QString reason;
    EXPECT_FALSE(model.submitRow(row, &reason));

    EXPECT_TRUE(reason.contains(QString::fromUtf8(c.refusal))) << reason.toStdString();
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.at(0).at(0).toString(), reason);
    EXPECT_FALSE(model.isRowChanged(row));
    EXPECT_EQ(model.index(row, SeatTableModel::StationID).data().toString(), QStringLiteral("A001"));
    EXPECT_EQ(model.index(row, SeatTableModel::SeatNo).data().toString(), QStringLiteral("2"));
    EXPECT_EQ(storedRows(env.db()).toStdString(), dump.toStdString());
}

const RowCase kRowCases[] = {
    {"SeatNumberAlreadyInTheCarriage", [](TestEnv&) {}, SeatTableModel::SeatNo, QStringLiteral("3"),
     "已在劃位管制表中"},
    {"ChangedByAnotherProgram",
     [](TestEnv& env) {
         // The other context changes the row position while the case edits the column position, so
         // the refusal must come from the row having changed, not from a clash in the edited cell.
         ScriptedInteraction* ui = nullptr;
         auto other = env.openSecondContext(ui);
         other->db().execute(
             QStringLiteral(R"(UPDATE "B_列車座位表" SET "列" = 5 WHERE "車廂編號" = 1 AND "座位編號" = 2)"));
     },
     SeatTableModel::SeatColumn, QStringLiteral("4"), "已被變更或刪除"},
    {"IdenticalTwinRow",
     [](TestEnv& env) {
         // Copies all six columns, so no column value can tell the two rows apart.
         env.db().execute(QStringLiteral(
             R"(INSERT INTO "B_列車座位表" ("車廂編號", "座位編號", "車站代碼", "欄", "列", "可劃位")
             SELECT "車廂編號", "座位編號", "車站代碼", "欄", "列", "可劃位" FROM "B_列車座位表"
             WHERE "車廂編號" = 1 AND "座位編號" = 2)"));
     },
     SeatTableModel::SeatColumn, QStringLiteral("4"), "完全相同"},
    {"RefusedByTheDatabase",
     [](TestEnv& env) {
         // 99 is within the model's range, so only the database turns it down, and its own text
         // must reach the reason.
         refuseWrites(env.db(), QStringLiteral("UPDATE"), QStringLiteral("B_列車座位表"),
                      QStringLiteral(R"(NEW."列" = 99)"), QStringLiteral("row 99 is locked"));
     },
     SeatTableModel::SeatRow, QStringLiteral("99"), "row 99 is locked"},
};

INSTANTIATE_TEST_SUITE_P(Rows, SeatRowRefusal, ::testing::ValuesIn(kRowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SeatTableModel, RefreshShowsRowsStoredMeanwhileAndDropsUnwrittenEdits)
{
    TestEnv env;
    SeatTableModel model(env.db());
    model.refresh();
    const int rows = model.rowCount();
    const int row = rowOf(model, 1, 1);
    ASSERT_TRUE(model.setData(model.index(row, SeatTableModel::SeatRow), QStringLiteral("42")));
    env.db().execute(QStringLiteral(R"(INSERT INTO "B_列車座位表" VALUES (7, 1, 'A001', 1, 1, 0))"));

    model.refresh();
    EXPECT_EQ(model.rowCount(), rows + 1);
    EXPECT_GE(rowOf(model, 7, 1), 0);
    EXPECT_EQ(model.changedRow(), -1);
    // The seat is looked up again because a reload may give it another row number.
    EXPECT_EQ(model.index(rowOf(model, 1, 1), SeatTableModel::SeatRow).data().toString(),
              QStringLiteral("1"));
}

} // namespace
