// The tables the program uses and the columns each takes from an old file.
#include "migration/MdbImport.h"

namespace mdbimport {

namespace {

// Everything not set here keeps the struct's defaults: the column may be empty, is no key and has
// no fallback.
TargetColumn col(const char* name, Kind kind)
{
    TargetColumn c;
    c.name = QString::fromUtf8(name);
    c.kind = kind;
    return c;
}

// Sets key and required together, which keeps the rule that every key column holds a value. Letter
// case counts unless caseless is passed.
TargetColumn key(const char* name, Kind kind, bool caseless = false)
{
    TargetColumn c = col(name, kind);
    c.key = true;
    c.required = true;
    c.caseless = caseless;
    return c;
}

// The column is not marked required; the fallback alone keeps an empty old value from staying
// empty. Yes/no columns pass -1 for true and 0 for false.
TargetColumn withDefault(const char* name, Kind kind, int value)
{
    TargetColumn c = col(name, kind);
    c.fallback = value;
    return c;
}

// The order of the push_back calls is the order of import. The last value of each table is
// newInSchema: false for a table taken from the old file, true for one left empty.
std::vector<TargetTable> makeTables()
{
    using K = Kind;
    std::vector<TargetTable> t;
    t.push_back(
        {QStringLiteral("B_車站代碼表"),
         {key("車站代碼", K::Text), col("車站名稱", K::Text), col("車站英文名稱", K::Text),
          col("車票編碼", K::Text), withDefault("主線", K::YesNo, 0), withDefault("雲峰線", K::YesNo, 0)},
         false});
    t.push_back({QStringLiteral("B_車次表"), {key("車次", K::Int32), col("車行方向", K::Int16)}, false});
    t.push_back({QStringLiteral("B_車票售價表"),
                 {key("起站代碼", K::Text), key("迄站代碼", K::Text), key("線別代碼", K::Int16),
                  col("翠嶺號票價", K::Amount), col("青溪號票價", K::Amount)},
                 false});
    // Seats have no key of their own; carriage and seat must still be there.
    TargetColumn carriage = col("車廂編號", K::Int16);
    TargetColumn seat = col("座位編號", K::Int16);
    // Required is set by hand because key() would also forbid two rows with the same carriage and
    // seat.
    carriage.required = true;
    seat.required = true;
    // An empty 可劃位 becomes -1, true, unlike the other yes/no columns here, which fall back to
    // false.
    TargetTable seats{QStringLiteral("B_列車座位表"),
                      {carriage, seat, col("車站代碼", K::Text), col("欄", K::Int16), col("列", K::Int16),
                       withDefault("可劃位", K::YesNo, -1)},
                      false};
    t.push_back(seats);
    // The key columns describe the new table only; being marked new, it takes no rows from the old
    // file.
    t.push_back({QStringLiteral("B_列車時刻表"),
                 {key("車次", K::Int32), key("車站代碼", K::Text), col("時刻", K::Text)},
                 true});
    t.push_back(
        {QStringLiteral("B_車種代碼表"), {key("車種代碼", K::Int16), col("車種名稱", K::Text)}, false});
    t.push_back(
        {QStringLiteral("B_票別代碼表"), {key("票別代碼", K::Int16), col("票別名稱", K::Text)}, false});
    t.push_back({QStringLiteral("B_車程代碼表"), {key("車程別", K::Int16), col("車程名稱", K::Text)}, false});
    // An empty train, carriage or seat becomes 0 and an empty 退票 becomes false. The other columns
    // outside the key have no fallback, so a ticket without a refund keeps its 退票日期 and 退票金額
    // empty. The purchase is kept to the second, the travel date as a day.
    t.push_back({QStringLiteral("O_售票紀錄"),
                 {key("車票編號", K::Text), col("購票日期", K::Moment), col("乘車日期", K::Date),
                  col("車線", K::Int16), withDefault("車次", K::Int32, 0), col("起站代碼", K::Text),
                  col("迄站代碼", K::Text), col("車種", K::Int16), withDefault("車廂編號", K::Int16, 0),
                  withDefault("座位編號", K::Int16, 0), col("票別", K::Int16), col("車程別", K::Int16),
                  col("票價", K::Amount), col("交易編號", K::Text), withDefault("退票", K::YesNo, 0),
                  col("退票日期", K::Moment), col("退票金額", K::Amount)},
                 false});
    // The office's reprint log and day closes: the old program kept neither.
    t.push_back({QStringLiteral("O_補印紀錄"),
                 {col("車票編號", K::Text), col("補印時間", K::Moment), col("工作站", K::Text),
                  col("補印原因", K::Text)},
                 true});
    // Keyed by the day alone, so there is one close per date.
    t.push_back({QStringLiteral("O_日結紀錄"),
                 {key("日結日期", K::Date), col("日結時間", K::Moment), col("工作站", K::Text),
                  col("起算時間", K::Moment), col("截止時間", K::Moment), col("發售張數", K::Int32),
                  col("發售金額", K::Amount), col("退票張數", K::Int32), col("退還金額", K::Amount),
                  col("退票手續費", K::Amount), col("應有現金", K::Amount), col("實點現金", K::Amount),
                  col("差額", K::Amount)},
                 true});
    // Neither column is a key or required, so repeated or empty versions do not stand in the way
    // of an import.
    t.push_back(
        {QStringLiteral("M_系統版本"), {col("系統版本", K::Text), col("資料庫版本", K::Text)}, false});
    // A format item's QR code size came after the old program: its items are all texts.
    TargetColumn codeSize = withDefault("QRSize", K::Length, 0);
    // Marks this one column, not its table: the other columns still come from the old file, and
    // each imported item gets size 0.
    codeSize.newInSchema = true;
    // With caseless set, the IDs "Ticket" and "TICKET" are the same key.
    t.push_back({QStringLiteral("HeadLabelFormat"),
                 {key("LabelID", K::Text, true), col("LabelName", K::Text), col("DataTable", K::Text),
                  col("PrinterName", K::Text), col("PaperWidth", K::Length), col("PaperHeight", K::Length),
                  col("MarginTop", K::Length), col("MarginLeft", K::Length), col("LabelWidth", K::Length),
                  col("LabelHeight", K::Length), col("LabelCols", K::Int16), col("LabelRows", K::Int16),
                  col("LabelHD", K::Length), col("LabelVD", K::Length)},
                 false});
    // Caseless applies to LabelID only, and the key is the pair: ("A", 1) and ("a", 1) collide,
    // ("A", 2) does not. FontSize is a plain whole number, not a length in millimetres.
    t.push_back(
        {QStringLiteral("DetailLabelFormat"),
         {key("LabelID", K::Text, true), key("ItemNo", K::Int16), col("ColumnName", K::Text),
          col("FormatText", K::Text), col("SetX", K::Length), col("SetY", K::Length),
          col("Alignment", K::Int16), col("FontName", K::Text), col("FontSize", K::Int16),
          withDefault("FontBold", K::YesNo, 0), withDefault("FontUnderline", K::YesNo, 0),
          withDefault("FontItalic", K::YesNo, 0), withDefault("FontStrikeOut", K::YesNo, 0), codeSize},
         false});
    return t;
}

} // namespace

const std::vector<TargetTable>& Tables()
{
    // Built at the first call and kept until the program ends, so references to tables and columns
    // stay valid.
    static const std::vector<TargetTable> tables = makeTables();
    return tables;
}

// Compares names exactly, letter case included; a column's caseless flag concerns its key values,
// not its name. Callers must test for -1 before using the result as an index.
int ColumnIndex(const TargetTable& t, const QString& name)
{
    for (size_t i = 0; i < t.columns.size(); ++i) {
        if (t.columns[i].name == name) {
            return int(i);
        }
    }
    return -1;
}

} // namespace mdbimport
