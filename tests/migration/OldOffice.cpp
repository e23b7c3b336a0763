/*
 * Builds, in memory, the tables of an old ticket office's database and has a Python script turn
 * them into a Jet 4 file for the migration tests. makeOffice fills each table with two parallel
 * lists: rows, the JSON values handed to the script, and expected, the values they should count
 * as, in which booleans are -1 or 0. A caller can look up or drop tables in the returned office
 * before passing it to writeJet4, which sends only names, columns and rows to the script. The sale
 * data is computed from the ticket number alone, so the same count gives the same office.
 */
#include "OldOffice.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Each column becomes a short array, [name, type] or [name, type, chars]. The third element is
// left out unless chars is positive, so a type without a length never carries a zero size into the
// layout.
QJsonArray columnsJson(const QList<OldColumn>& columns)
{
    QJsonArray a;
    for (const OldColumn& c : columns) {
        QJsonArray one{c.name, c.type};
        if (c.chars > 0) {
            one.append(c.chars);
        }
        a.append(one);
    }
    return a;
}

// A typed null, so that a conditional with a QJsonValue on its other side has one common type and
// the row keeps its place for the missing value.
const QJsonValue null = QJsonValue(QJsonValue::Null);

// The texts are plain UTF-8 literals and have to go through QString::fromUtf8 before use. The two
// flags do not exclude each other: A017 lies on both lines.
struct Station
{
    const char* code;
    const char* name;
    const char* english;
    const char* prefix;
    bool main;
    bool branch;
};

// The order matters. The fare loops in makeOffice take the first 17 entries by index as the main
// line and use the distance between two indexes as the distance to charge for, so a station
// inserted among them changes the fares and pushes A017 out of range.
const Station kStations[] = {
    {"A001", "嘉義", "Chiayi", "A", true, false},
    {"A002", "北門", "Beimen", "B", true, false},
    {"A003", "竹崎", "Zhuqi", "C", true, false},
    {"A004", "樟腦寮", "Zhangnaoliao", "D", true, false},
    {"A005", "獨立山", "Dulishan", "E", true, false},
    {"A006", "梨園寮", "Liyuanliao", "F", true, false},
    {"A007", "交力坪", "Jiaoliping", "G", true, false},
    {"A008", "奮起湖", "Fenqihu", "H", true, false},
    {"A009", "多林", "Duolin", "I", true, false},
    {"A010", "十字路", "Shizilu", "J", true, false},
    {"A011", "第一分道", "Diyi Fendao", "K", true, false},
    {"A012", "二萬平", "Erwanping", "L", true, false},
    {"A013", "神木", "Shenmu", "M", true, false},
    {"A014", "阿里山", "Alishan", "N", true, false},
    {"A015", "沼平", "Zhaoping", "O", true, false},
    {"A016", "對高岳", "Duigaoyue", "P", true, false},
    {"A017", "祝山", "Zhushan", "Q", true, true},
    {"B001", "眠月", "Mianyue", "R", false, true},
    {"B002", "石猴", "Shihou", "S", false, true},
};

// Whole seconds only, as text. Rows and expected values both use this form, so the two can be
// compared as strings.
QString moment(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// Returns the first table whose name matches exactly, or nullptr. The pointer leads into the
// tables list itself, so edits through it change the office, and adding or removing tables can
// leave it dangling.
OldTable* OldOffice::table(const QString& name)
{
    for (OldTable& t : tables) {
        if (t.name == name) {
            return &t;
        }
    }
    return nullptr;
}

// Removes every table with this name; an unknown name changes nothing. Pointers obtained earlier
// from table() must not be used afterwards.
void OldOffice::removeTable(const QString& name)
{
    tables.removeIf([&](const OldTable& t) { return t.name == name; });
}

// The sales argument sets the number of generated tickets; zero or less leaves the sale table with
// its columns but no rows. From three upwards one resold ticket is added, so makeOffice(3) holds
// four sales. Each table is copied into the office once it is complete, so rows added to the local
// variable after that would be lost.
OldOffice makeOffice(int sales)
{
    OldOffice o;

    OldTable st{QStringLiteral("B_車站代碼表"),
                {{QStringLiteral("車站代碼"), QStringLiteral("text"), 4},
                 {QStringLiteral("車站名稱"), QStringLiteral("text"), 20},
                 {QStringLiteral("車站英文名稱"), QStringLiteral("text"), 50},
                 {QStringLiteral("車票編碼"), QStringLiteral("text"), 1},
                 {QStringLiteral("主線"), QStringLiteral("bool")},
                 {QStringLiteral("雲峰線"), QStringLiteral("bool")}},
                {},
                {}};
    for (const Station& s : kStations) {
        const QString code = QString::fromUtf8(s.code);
        const QString name = QString::fromUtf8(s.name);
        const QString english = QString::fromUtf8(s.english);
        const QString prefix = QString::fromUtf8(s.prefix);
        // The row takes real booleans while the expected list has -1 for true and 0 for false. The
        // other boolean columns below follow the same rule.
        st.add({code, name, english, prefix, s.main, s.branch},
               {code, name, english, prefix, s.main ? -1 : 0, s.branch ? -1 : 0});
    }
    o.tables << st;

    OldTable trains{QStringLiteral("B_車次表"),
                    {{QStringLiteral("車次"), QStringLiteral("long")},
                     {QStringLiteral("車行方向"), QStringLiteral("int")}},
                    {},
                    {}};
    // Only the first pair spells out its type; the remaining braces are converted to it. The sales
    // below pick from these same four train numbers.
    for (const auto& [train, dir] : {std::pair{5, 1}, {6, 2}, {211, 1}, {214, 2}}) {
        trains.add({train, dir}, {train, dir});
    }
    o.tables << trains;

    // Class 1 fares as currency, class 2 as whole numbers: both are amounts.
    OldTable fares{QStringLiteral("B_車票售價表"),
                   {{QStringLiteral("起站代碼"), QStringLiteral("text"), 4},
                    {QStringLiteral("迄站代碼"), QStringLiteral("text"), 4},
                    {QStringLiteral("線別代碼"), QStringLiteral("int")},
                    {QStringLiteral("翠嶺號票價"), QStringLiteral("money")},
                    {QStringLiteral("青溪號票價"), QStringLiteral("long")}},
                   {},
                   {}};
    // Each pair of main line stations is stored once, from the lower index to the higher, which
    // makes 17 * 16 / 2 = 136 rows. No row exists for the opposite direction.
    for (int i = 0; i < 17; ++i) {
        for (int j = i + 1; j < 17; ++j) {
            const QString from = QString::fromUtf8(kStations[i].code);
            const QString to = QString::fromUtf8(kStations[j].code);
            // Neighbouring stations cost 50 + 20 = 70 in class 1 and 30 + 15 = 45 in class 2; A001
            // to A017, 16 steps apart, costs 370 and 270.
            const int first = 50 + 20 * (j - i);
            const int second = 30 + 15 * (j - i);
            // The currency amount is passed as text with four decimals, "70.0000", and is expected
            // as the plain number 70.
            fares.add({from, to, 1, QString::number(first) + QStringLiteral(".0000"), second},
                      {from, to, 1, first, second});
        }
    }
    // The two branch fares give the currency without decimals, so both spellings of an amount
    // occur in the table.
    fares.add({QStringLiteral("A017"), QStringLiteral("B001"), 2, QStringLiteral("100"), 80},
              {QStringLiteral("A017"), QStringLiteral("B001"), 2, 100, 80});
    // A missing fare is expected as an invalid QVariant, which keeps it apart from a fare of 0.
    fares.add({QStringLiteral("A017"), QStringLiteral("B002"), 2, QStringLiteral("150"), null},
              {QStringLiteral("A017"), QStringLiteral("B002"), 2, 150, QVariant()});
    o.tables << fares;

    // An old seat table with a column the program never had.
    OldTable seats{QStringLiteral("B_列車座位表"),
                   {{QStringLiteral("車廂編號"), QStringLiteral("int")},
                    {QStringLiteral("座位編號"), QStringLiteral("int")},
                    {QStringLiteral("車站代碼"), QStringLiteral("text"), 4},
                    {QStringLiteral("欄"), QStringLiteral("byte")},
                    {QStringLiteral("列"), QStringLiteral("byte")},
                    {QStringLiteral("可劃位"), QStringLiteral("bool")},
                    {QStringLiteral("說明"), QStringLiteral("text"), 50}},
                   {},
                   {}};
    for (int carriage = 1; carriage <= 6; ++carriage) {
        // The numbers are listed by hand because there is no seat 23: they run from 1 to 22 and
        // then jump to 24.
        for (int seat : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24}) {
            // Just one seat in the whole train cannot be reserved, number 24 in carriage 6, and it
            // alone carries a note.
            const bool free = !(carriage == 6 && seat == 24);
            // Seats are laid out four to a row: seat 22 gives 21 % 4 + 1 = 2 and 21 / 4 + 1 = 6,
            // seat 24 gives 4 and 6. The expected list has six values against seven in the row,
            // because the last column is not expected back.
            seats.add({carriage, seat, QStringLiteral("A001"), (seat - 1) % 4 + 1, (seat - 1) / 4 + 1, free,
                       free ? null : QJsonValue(QStringLiteral("車長席"))},
                      {carriage, seat, QStringLiteral("A001"), (seat - 1) % 4 + 1, (seat - 1) / 4 + 1,
                       free ? -1 : 0});
        }
    }
    o.tables << seats;

    // Builds a two-column table of number and text. The sales below use these numbers, so the
    // codes here and the 1, 2 and 0 to 2 chosen there have to stay in step.
    const auto codeTable = [](const char* table, const char* code, const char* name,
                              std::initializer_list<std::pair<int, const char*>> rows) {
        OldTable t{QString::fromUtf8(table),
                   {{QString::fromUtf8(code), QStringLiteral("int")},
                    {QString::fromUtf8(name), QStringLiteral("text"), 10}},
                   {},
                   {}};
        for (const auto& [c, n] : rows) {
            t.add({c, QString::fromUtf8(n)}, {c, QString::fromUtf8(n)});
        }
        return t;
    };
    o.tables << codeTable("B_車種代碼表", "車種代碼", "車種名稱", {{1, "翠嶺號"}, {2, "青溪號"}});
    o.tables << codeTable("B_票別代碼表", "票別代碼", "票別名稱", {{1, "全票"}, {2, "半票"}});
    o.tables << codeTable("B_車程代碼表", "車程別", "車程名稱", {{0, "單程"}, {1, "去程"}, {2, "回程"}});

    OldTable sale{QStringLiteral("O_售票紀錄"),
                  {{QStringLiteral("車票編號"), QStringLiteral("text"), 10},
                   {QStringLiteral("購票日期"), QStringLiteral("datetime")},
                   {QStringLiteral("乘車日期"), QStringLiteral("datetime")},
                   {QStringLiteral("車線"), QStringLiteral("int")},
                   {QStringLiteral("車次"), QStringLiteral("long")},
                   {QStringLiteral("起站代碼"), QStringLiteral("text"), 4},
                   {QStringLiteral("迄站代碼"), QStringLiteral("text"), 4},
                   {QStringLiteral("車種"), QStringLiteral("int")},
                   {QStringLiteral("車廂編號"), QStringLiteral("int")},
                   {QStringLiteral("座位編號"), QStringLiteral("int")},
                   {QStringLiteral("票別"), QStringLiteral("int")},
                   {QStringLiteral("車程別"), QStringLiteral("int")},
                   {QStringLiteral("票價"), QStringLiteral("money")},
                   {QStringLiteral("交易編號"), QStringLiteral("text"), 10},
                   {QStringLiteral("退票"), QStringLiteral("bool")},
                   {QStringLiteral("退票日期"), QStringLiteral("datetime")},
                   {QStringLiteral("退票金額"), QStringLiteral("money")},
                   {QStringLiteral("售票員"), QStringLiteral("text"), 20},
                   {QStringLiteral("備註"), QStringLiteral("memo")}},
                  {},
                  {}};
    // The number of the current transaction, and below it how many more tickets still belong to
    // it.
    int transaction = 0;
    int inTransaction = 0;
    for (int n = 1; n <= sales; ++n) {
        if (inTransaction == 0) {
            ++transaction;
            // The size comes from the ticket that opens the transaction. Tickets 1 and 2 share
            // X0000001, ticket 3 is alone in X0000002, and 4 and 5 share X0000003.
            inTransaction = 1 + n % 3;
        }
        --inTransaction;
        const QString ticket = QStringLiteral("A%1").arg(n, 7, 10, QLatin1Char('0'));
        const QString trans = QStringLiteral("X%1").arg(transaction, 7, 10, QLatin1Char('0'));
        // 132 reserved places a day (6 carriages of 22 seats), so no two live sales share a seat.
        const int place = n % 132;
        // The travel date moves on whenever the places run out: ticket 131 takes place 131 on 18
        // December, ticket 132 takes place 0 on the 19th.
        const QDate travel = QDate(2008, 12, 18).addDays(n / 132);
        // Tickets are sold up to four days ahead, one every five minutes from 08:00. The highest
        // place, 131, gives 18:55, so the time never wraps past midnight. Ticket 4 is sold on 14
        // December at 08:20.
        QDateTime sold(travel.addDays(-(n % 5)), QTime(8, 0).addSecs(place * 300));
        if (n == 7) {
            // The day's last second must survive.
            sold.setTime(QTime(23, 59, 59));
        }
        const int train = n % 4 == 0 ? 5 : n % 4 == 1 ? 6 : n % 4 == 2 ? 211 : 214;
        const bool reserved = n % 6 != 0;
        // The place is split into carriage and seat, both counted from 1: place 131 becomes
        // carriage 6, seat 22. Seat 24 is therefore never sold. Every sixth ticket has no
        // reservation and gets 0 for both.
        const int carriage = reserved ? 1 + place / 22 : 0;
        const int seat = reserved ? 1 + place % 22 : 0;
        const int price = reserved ? 100 + 10 * (n % 9) : 60;
        const int half = n % 7 == 0 ? 2 : 1;
        // Tickets 5 and 6 form an outward and a return trip, as do 10 and 11. Without the n > 1
        // test ticket 1 would be a return trip with no outward ticket before it.
        const int trip = n % 5 == 0 ? 1 : n % 5 == 1 && n > 1 ? 2 : 0;
        const bool refunded = n % 10 == 3;
        const QDateTime refundAt = sold.addSecs(3600 + n);
        // All prices are multiples of 10, so the division loses nothing. Ticket 3 costs 130 and
        // has a fee of 13, refunded one hour and three seconds after its sale.
        const int fee = price / 10;
        // Old class 2 rows hold either 0 or nothing in carriage and seat; both mean "no reserved seat".
        const QJsonValue oldCarriage = reserved ? QJsonValue(carriage) : (n % 12 == 0 ? null : QJsonValue(0));
        // Ticket 6 stores 0 and ticket 12 stores null; the expected list has 0 for both.
        const QJsonValue oldSeat = reserved ? QJsonValue(seat) : (n % 12 == 0 ? null : QJsonValue(0));
        // The order must match the columns above, since values are matched by position. The
        // destination runs from A002 to A017 and so never equals the starting station A001.
        QJsonArray row{ticket,
                       moment(sold),
                       travel.toString(Qt::ISODate),
                       1,
                       train,
                       QStringLiteral("A001"),
                       QStringLiteral("A%1").arg(2 + n % 16, 3, 10, QLatin1Char('0')),
                       reserved ? 1 : 2,
                       oldCarriage,
                       oldSeat,
                       half,
                       trip,
                       QString::number(price),
                       trans,
                       refunded,
                       refunded ? QJsonValue(moment(refundAt)) : null,
                       refunded ? QJsonValue(QString::number(fee)) : null,
                       n % 2 ? QStringLiteral("王小明") : QStringLiteral("Lin"),
                       n % 50 == 0 ? QJsonValue(QStringLiteral("團體票 group")) : null};
        // Two values shorter than the row: it stops at the refund amount, leaving out the clerk
        // and the remark. The first 17 positions line up with the row, which the resale below
        // relies on.
        QVariantList stored{ticket,
                            moment(sold),
                            travel.toString(Qt::ISODate),
                            1,
                            train,
                            QStringLiteral("A001"),
                            QStringLiteral("A%1").arg(2 + n % 16, 3, 10, QLatin1Char('0')),
                            reserved ? 1 : 2,
                            carriage,
                            seat,
                            half,
                            trip,
                            price,
                            trans,
                            refunded ? -1 : 0,
                            refunded ? QVariant(moment(refundAt)) : QVariant(),
                            refunded ? QVariant(fee) : QVariant()};
        sale.add(row, stored);
    }
    // A refunded seat sold again: only the live sale holds the seat.
    if (sales >= 3) {
        // Index 2 is ticket 3, the first refunded one, as 3 % 10 is 3. Both lists are copied, so
        // the refunded sale stays in the table next to the new one.
        QJsonArray again = sale.rows.at(2);
        QVariantList stored = sale.expected.at(2);
        // Position 14 is the refund flag. The resale is added only if that ticket really was
        // refunded; otherwise two live sales would hold carriage 1, seat 4 on the same day.
        if (stored.at(14).toInt() != 0) {
            // The 9 million range keeps these numbers clear of the generated ones, which count up
            // from 1. Everything not replaced here, such as seat, date and price, stays that of
            // ticket 3.
            again[0] = QStringLiteral("A9000001");
            again[13] = QStringLiteral("X9000001");
            again[14] = false;
            again[15] = null;
            again[16] = null;
            stored[0] = QStringLiteral("A9000001");
            stored[13] = QStringLiteral("X9000001");
            stored[14] = 0;
            stored[15] = QVariant();
            stored[16] = QVariant();
            sale.add(again, stored);
        }
    }
    o.tables << sale;

    OldTable version{QStringLiteral("M_系統版本"),
                     {{QStringLiteral("系統版本"), QStringLiteral("text"), 20},
                      {QStringLiteral("資料庫版本"), QStringLiteral("text"), 20}},
                     {},
                     {}};
    version.add({QStringLiteral("1.0.5"), QStringLiteral("2008.12")},
                {QStringLiteral("1.0.5"), QStringLiteral("2008.12")});
    o.tables << version;

    OldTable head{QStringLiteral("HeadLabelFormat"),
                  {{QStringLiteral("LabelID"), QStringLiteral("text"), 10},
                   {QStringLiteral("LabelName"), QStringLiteral("text"), 20},
                   {QStringLiteral("DataTable"), QStringLiteral("text"), 50},
                   {QStringLiteral("PrinterName"), QStringLiteral("text"), 100},
                   {QStringLiteral("PaperWidth"), QStringLiteral("float")},
                   {QStringLiteral("PaperHeight"), QStringLiteral("float")},
                   {QStringLiteral("MarginTop"), QStringLiteral("float")},
                   {QStringLiteral("MarginLeft"), QStringLiteral("float")},
                   {QStringLiteral("LabelWidth"), QStringLiteral("float")},
                   {QStringLiteral("LabelHeight"), QStringLiteral("float")},
                   {QStringLiteral("LabelCols"), QStringLiteral("int")},
                   {QStringLiteral("LabelRows"), QStringLiteral("int")},
                   {QStringLiteral("LabelHD"), QStringLiteral("float")},
                   {QStringLiteral("LabelVD"), QStringLiteral("double")}},
                  {},
                  {}};
    // Fractions such as 0.1 have no exact binary form. A single precision 0.1 widened to double
    // reads about 0.1000000015, which is not equal to the 0.1 in the expected list.
    head.add({QStringLiteral("T01"), QStringLiteral("翠嶺號車票"), QStringLiteral("V_車票檢視表"),
              QStringLiteral("TSC TTP-245"), 80.0, 50.0, 0.1, 2.5, 80.0, 50.0, 1, 1, 0.0, 0.0},
             {QStringLiteral("T01"), QStringLiteral("翠嶺號車票"), QStringLiteral("V_車票檢視表"),
              QStringLiteral("TSC TTP-245"), 80.0, 50.0, 0.1, 2.5, 80.0, 50.0, 1, 1, 0.0, 0.0});
    // The missing printer name is expected as an empty string, unlike the missing fare above,
    // which is expected as an invalid QVariant.
    head.add({QStringLiteral("A4x2"), QStringLiteral("A4 sheet"), QStringLiteral("V_車票檢視表"), null, 210.0,
              297.0, 10.3, 7.75, 95.0, 60.0, 2, 4, 5.0, 0.35},
             {QStringLiteral("A4x2"), QStringLiteral("A4 sheet"), QStringLiteral("V_車票檢視表"), QString(),
              210.0, 297.0, 10.3, 7.75, 95.0, 60.0, 2, 4, 5.0, 0.35});
    o.tables << head;

    OldTable detail{QStringLiteral("DetailLabelFormat"),
                    {{QStringLiteral("LabelID"), QStringLiteral("text"), 10},
                     {QStringLiteral("ItemNo"), QStringLiteral("int")},
                     {QStringLiteral("ColumnName"), QStringLiteral("text"), 50},
                     {QStringLiteral("FormatText"), QStringLiteral("text"), 255},
                     {QStringLiteral("SetX"), QStringLiteral("float")},
                     {QStringLiteral("SetY"), QStringLiteral("float")},
                     {QStringLiteral("Alignment"), QStringLiteral("int")},
                     {QStringLiteral("FontName"), QStringLiteral("text"), 50},
                     {QStringLiteral("FontSize"), QStringLiteral("int")},
                     {QStringLiteral("FontBold"), QStringLiteral("bool")},
                     {QStringLiteral("FontUnderline"), QStringLiteral("bool")},
                     {QStringLiteral("FontItalic"), QStringLiteral("bool")},
                     {QStringLiteral("FontStrikeOut"), QStringLiteral("bool")}},
                    {},
                    {}};
    const char* columns[] = {"",         "車票編號", "乘車日期", "車次", "起站名稱",
                             "迄站名稱", "車廂編號", "座位編號", "票價", "起站英文名稱"};
    for (int item = 1; item <= 10; ++item) {
        const QString column = QString::fromUtf8(columns[item - 1]);
        // The four flags are the bits of the item number, so ten items give ten different
        // combinations: item 5 is bold and italic, item 10 is underlined and struck out.
        const bool bold = item & 1, underline = item & 2, italic = item & 4, strike = item & 8;
        const QString format = item == 1   ? QStringLiteral("阿里山森林鐵路")
                               : item == 3 ? QStringLiteral("yyyy/mm/dd")
                                           : QString();
        // One position for each item, so the array must be as long as the loop. Most of the values
        // are fractions that single precision cannot hold exactly.
        const double typed[] = {2.5, 10.1, 0.3, 33.7, 61.05, 7.0, 12.2, 45.9, 0.1, 70.35};
        const double x = typed[item - 1];
        // An empty column name or format goes into the row as null but is expected as an empty
        // string. The remaining numbers follow the item: item 1 gets SetY 7, alignment 1 and font
        // size 9, item 10 gets 43, 1 and 18.
        detail.add({QStringLiteral("T01"), item, column.isEmpty() ? null : QJsonValue(column),
                    format.isEmpty() ? null : QJsonValue(format), x, 3.0 + item * 4, item % 3,
                    item == 1 ? QStringLiteral("標楷體") : QStringLiteral("細明體"), 8 + item, bold,
                    underline, italic, strike},
                   {QStringLiteral("T01"), item, column, format, x, 3.0 + item * 4, item % 3,
                    item == 1 ? QStringLiteral("標楷體") : QStringLiteral("細明體"), 8 + item, bold ? -1 : 0,
                    underline ? -1 : 0, italic ? -1 : 0, strike ? -1 : 0});
    }
    // Every font flag at once.
    detail.add({QStringLiteral("A4x2"), 1, QStringLiteral("車票編號"), null, 1.0, 1.0, 0,
                QStringLiteral("Arial"), 12, true, true, true, true},
               {QStringLiteral("A4x2"), 1, QStringLiteral("車票編號"), QString(), 1.0, 1.0, 0,
                QStringLiteral("Arial"), 12, -1, -1, -1, -1});
    o.tables << detail;
    return o;
}

// Returns the folder with the generator script, or an empty string when the script or python3
// cannot be found, so a caller can test this before trying to write a file. The environment
// variable goes before the folder set at build time.
QString mdbSamplesFolder()
{
    QString dir = qEnvironmentVariable("QRL_MDB_SAMPLES");
#ifdef QRL_MDB_SAMPLES_DIR
    if (dir.isEmpty()) {
        dir = QStringLiteral(QRL_MDB_SAMPLES_DIR);
    }
#endif
    // The check applies to whichever folder was chosen. If the environment variable names a folder
    // without the script, the result is empty and the built-in folder is not tried.
    if (dir.isEmpty() || !QFile::exists(QDir(dir).filePath(QStringLiteral("mkjet4.py"))) ||
        QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) {
        return {};
    }
    return dir;
}

// Returns an empty string on success and a message on failure, so a non-empty result means there
// is no usable file. The expected values take no part in it.
QString writeJet4(const OldOffice& office, const QString& out, const QString& encodeKey)
{
    const QString samples = mdbSamplesFolder();
    if (samples.isEmpty()) {
        return QStringLiteral("the fixture generator cannot be found");
    }
    QJsonArray tables;
    for (const OldTable& t : office.tables) {
        QJsonArray rows;
        for (const QJsonArray& r : t.rows) {
            rows.append(r);
        }
        tables.append(QJsonObject{{QStringLiteral("name"), t.name},
                                  {QStringLiteral("columns"), columnsJson(t.columns)},
                                  {QStringLiteral("rows"), rows}});
    }
    // The layout is written beside the output file under the same name plus ".json", so the folder
    // of out must exist and be writable.
    const QString specPath = out + QStringLiteral(".json");
    QFile layoutFile(specPath);
    if (!layoutFile.open(QIODevice::WriteOnly)) {
        return QStringLiteral("cannot write %1").arg(specPath);
    }
    layoutFile.write(QJsonDocument(QJsonObject{{QStringLiteral("tables"), tables}}).toJson(QJsonDocument::Compact));
    // Closing flushes the data to disk. The script is a separate process and could otherwise read
    // an incomplete layout.
    layoutFile.close();
    QStringList args{QDir(samples).filePath(QStringLiteral("mkjet4.py")), specPath,
                     QDir(samples).filePath(QStringLiteral("V2000_with-password.mdb")), out};
    // Without a key the option is left off altogether rather than passed with an empty value.
    if (!encodeKey.isEmpty()) {
        args << QStringLiteral("--encode-key") << encodeKey;
    }
    QProcess p;
    p.start(QStringLiteral("python3"), args);
    // Waits up to ten minutes. A script that cannot be started also ends up here, because the wait
    // then returns false. The exit code has meaning only after a normal exit, so that is tested
    // first.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return QStringLiteral("mkjet4.py failed: %1").arg(QString::fromUtf8(p.readAllStandardError()));
    }
    // Reached only on success; after a failure the layout stays on disk, where it can be examined.
    QFile::remove(specPath);
    return {};
}
