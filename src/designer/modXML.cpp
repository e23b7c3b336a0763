#include "designer/modXML.h"

#include "core/ErrorReport.h"
#include "core/Interaction.h"
#include "core/QrlError.h"
#include "data/AppContext.h"
#include "data/modConn.h"
#include "designer/FormatTables.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <string_view>
#include <utility>
#include <vector>

namespace modXML {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kRoot = QStringLiteral("dataroot");

using Row = std::vector<std::pair<QString, QString>>;

void saveFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw QrlError(75, QStringLiteral("無法寫入檔案[%1]：%2").arg(path, file.errorString()),
                       QStringLiteral("modXML"));
    }
}

QString sourceLine(const QByteArray& bytes, qint64 line)
{
    if (line < 1) {
        return {};
    }
    qint64 current = 1;
    qsizetype start = 0;
    while (current < line) {
        const qsizetype next = bytes.indexOf('\n', start);
        if (next < 0) {
            return {};
        }
        start = next + 1;
        ++current;
    }
    qsizetype end = bytes.indexOf('\n', start);
    if (end < 0) {
        end = bytes.size();
    }
    // A hostile file may be one enormous line: show only its beginning.
    QString text = QString::fromUtf8(bytes.mid(start, qMin<qsizetype>(end - start, 400)));
    while (text.endsWith(QLatin1Char('\r'))) {
        text.chop(1);
    }
    return text.left(200);
}

// Where a refusal found before parsing points: line and column counted from 1, as the reader counts.
template <typename Unit> void placeOf(const Unit* units, qsizetype at, LoadFailure& failure)
{
    qint64 line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < at; ++i) {
        if (units[i] == Unit('\n')) {
            ++line;
            lineStart = i + 1;
        }
    }
    failure.line = line;
    failure.column = at - lineStart + 1;
    failure.offset = at;
}

template <typename Unit>
qsizetype findFrom(const Unit* units, qsizetype size, qsizetype from, std::string_view what)
{
    for (qsizetype i = from; i + qsizetype(what.size()) <= size; ++i) {
        bool same = true;
        for (size_t k = 0; k < what.size() && same; ++k) {
            same = units[i + qsizetype(k)] == Unit(what[k]);
        }
        if (same) {
            return i;
        }
    }
    return size;
}

template <typename Unit> bool startsAt(const Unit* units, qsizetype size, qsizetype at, std::string_view what)
{
    if (at + qsizetype(what.size()) > size) {
        return false;
    }
    for (size_t k = 0; k < what.size(); ++k) {
        if (units[at + qsizetype(k)] != Unit(what[k])) {
            return false;
        }
    }
    return true;
}

// Counts the attributes of every start tag in one linear pass over the markup: each attribute has
// exactly one "=" outside its quoted value. Comments, character data sections, processing
// instructions and declarations are stepped over whole. The units are bytes of an encoding that keeps
// ASCII as it is (UTF-8, Big5, Latin-1) or the UTF-16 of a wider one.
template <typename Unit> std::optional<LoadFailure> countAttributes(const Unit* u, qsizetype size)
{
    qint64 total = 0;
    qsizetype i = 0;
    while (i < size) {
        if (u[i] != Unit('<')) {
            ++i;
            continue;
        }
        if (startsAt(u, size, i, "<!--")) {
            i = findFrom(u, size, i + 4, "-->") + 3;
        } else if (startsAt(u, size, i, "<![CDATA[")) {
            i = findFrom(u, size, i + 9, "]]>") + 3;
        } else if (startsAt(u, size, i, "<?")) {
            i = findFrom(u, size, i + 2, "?>") + 2;
        } else if (startsAt(u, size, i, "<!") || startsAt(u, size, i, "</")) {
            i = findFrom(u, size, i + 2, ">") + 1;
        } else {
            const qsizetype tag = i;
            int here = 0;
            Unit quote = 0;
            for (++i; i < size && (quote != 0 || u[i] != Unit('>')); ++i) {
                if (quote != 0) {
                    if (u[i] == quote) {
                        quote = 0;
                    }
                } else if (u[i] == Unit('"') || u[i] == Unit('\'')) {
                    quote = u[i];
                } else if (u[i] == Unit('=')) {
                    ++here;
                    ++total;
                    if (here > kMaxAttributesPerElement || total > kMaxAttributes) {
                        LoadFailure failure;
                        failure.code = QXmlStreamReader::CustomError;
                        failure.reason = here > kMaxAttributesPerElement
                                             ? QStringLiteral("單一元素的屬性數量超過上限 %1")
                                                   .arg(kMaxAttributesPerElement)
                                             : QStringLiteral("屬性總數超過上限 %1").arg(kMaxAttributes);
                        placeOf(u, tag, failure);
                        return failure;
                    }
                }
            }
            ++i;
        }
    }
    return std::nullopt;
}

std::optional<LoadFailure> countAttributes(const QByteArray& bytes)
{
    // The reader's own guess of the encoding: a byte-order mark or the first characters' zero bytes.
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes);
    if (encoding && *encoding != QStringConverter::Utf8) {
        const QString text = QStringDecoder(*encoding).decode(bytes);
        return countAttributes(text.utf16(), text.size());
    }
    return countAttributes(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
}

std::optional<LoadFailure> loadFile(const QString& path, QDomDocument& doc)
{
    LoadFailure failure;
    QFile file(path);
    if (file.size() > kMaxFileBytes) {
        failure.code = QXmlStreamReader::CustomError;
        failure.reason = QStringLiteral("檔案大小超過上限 %1 位元組").arg(kMaxFileBytes);
        return failure;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        failure.code = QXmlStreamReader::CustomError;
        failure.reason = QStringLiteral("無法開啟檔案：") + file.errorString();
        return failure;
    }
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) {
        failure.code = QXmlStreamReader::CustomError;
        failure.reason = QStringLiteral("檔案大小超過上限 %1 位元組").arg(kMaxFileBytes);
        return failure;
    }
    return LoadDocument(bytes, doc);
}

QString loadProblem(const LoadFailure& f, const QString& path)
{
    return QStringLiteral("XML檔案載入錯誤") + kCrLf + kCrLf + QStringLiteral("錯誤代碼：") +
           QString::number(f.code) + kCrLf + QStringLiteral("錯誤敘述：") + f.reason + kCrLf +
           QStringLiteral("錯誤行數：") + QString::number(f.line) + kCrLf + QStringLiteral("錯誤位置：") +
           QString::number(f.column) + kCrLf + QStringLiteral("檔案編號：") + QString::number(f.offset) +
           kCrLf + QStringLiteral("路徑檔名：") +
           QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString() + kCrLf +
           QStringLiteral("文字內容：") + f.sourceText;
}

// The texts of a row element's fields, by column, and which columns the element has at all.
struct RowFields
{
    QStringList values;
    std::vector<bool> present;
};

// The format items' QR code size came after the exchange files' layout.
bool isYoungerColumn(const QString& column)
{
    return column.compare(QLatin1String("QRSize"), Qt::CaseInsensitive) == 0;
}

RowFields rowFields(const QDomNode& row, const QStringList& upperColumns)
{
    RowFields fields{QStringList(upperColumns.size()), std::vector<bool>(size_t(upperColumns.size()), false)};
    for (QDomNode field = row.firstChild(); !field.isNull(); field = field.nextSibling()) {
        if (!field.isElement()) {
            continue;
        }
        const qsizetype index = upperColumns.indexOf(field.nodeName().toUpper());
        if (index >= 0) {
            fields.values[index] = field.toElement().text();
            fields.present[size_t(index)] = true;
        }
    }
    return fields;
}

// Why a row cannot go into its table, or empty: every number and yes/no field must be there and
// read as its kind, and the format's code must not be blank.
QString rowProblem(const RowFields& fields, const QStringList& columns,
                   const std::vector<FormatTables::ColumnKind>& kinds)
{
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const FormatTables::ColumnKind kind = kinds[size_t(c)];
        const QString& value = fields.values[c];
        if (kind == FormatTables::ColumnKind::Text) {
            if (columns[c] == QLatin1String("LabelID") && value.trimmed().isEmpty()) {
                return QStringLiteral("欄位[%1]空白").arg(columns[c]);
            }
            continue;
        }
        if (!fields.present[size_t(c)]) {
            // A column younger than the exchange files keeps its default when a file lacks it.
            if (isYoungerColumn(columns[c])) {
                continue;
            }
            return QStringLiteral("缺少欄位[%1]").arg(columns[c]);
        }
        try {
            FormatTables::FromText(kind, value);
        } catch (const QrlError&) {
            const QString expected = kind == FormatTables::ColumnKind::Boolean
                                         ? QStringLiteral("是否值（1、0）")
                                     : kind == FormatTables::ColumnKind::Integer ? QStringLiteral("整數")
                                                                                 : QStringLiteral("數字");
            return QStringLiteral("欄位[%1]的內容[%2]不是%3").arg(columns[c], value, expected);
        }
    }
    return {};
}

QString refusal(const QString& table, int ordinal, const QString& labelId, const QString& why)
{
    QString element = QStringLiteral("第%1個[%2]元素").arg(ordinal).arg(table);
    if (!labelId.trimmed().isEmpty()) {
        element += QStringLiteral("（LabelID：%1）").arg(labelId);
    }
    return QStringLiteral("格式檔案的內容不完整或不正確，未匯入任何資料") + kCrLf + kCrLf + element + kCrLf +
           why;
}

QString duplicateQuestion(const QStringList& values)
{
    QString text = QStringLiteral("您欲匯入的資料已重複存在於資料庫") + kCrLf + kCrLf;
    for (int i = 0; i < values.size(); ++i) {
        text += QStringLiteral("欄位") + QString::number(i + 1) + QStringLiteral("：\t") + values[i] + kCrLf;
    }
    return text + kCrLf + QStringLiteral("是否取消匯入？");
}

} // namespace

// Reads and checks the whole text before the document is built: no document type declaration (so
// no entity can be declared, expanded or fetched from outside), bounded size, attributes, depth and
// element count.
std::optional<LoadFailure> LoadDocument(const QByteArray& bytes, QDomDocument& doc)
{
    LoadFailure failure;
    if (bytes.size() > kMaxFileBytes) {
        failure.code = QXmlStreamReader::CustomError;
        failure.reason = QStringLiteral("檔案大小超過上限 %1 位元組").arg(kMaxFileBytes);
        return failure;
    }
    if (auto attributes = countAttributes(bytes)) {
        attributes->sourceText = sourceLine(bytes, attributes->line);
        return attributes;
    }

    QXmlStreamReader reader(bytes);
    int depth = 0;
    qint64 elements = 0;
    qint64 markup = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            reader.raiseError(QStringLiteral("不接受文件類型宣告（DTD）"));
            break;
        case QXmlStreamReader::EntityReference:
            reader.raiseError(QStringLiteral("不接受實體參照"));
            break;
        case QXmlStreamReader::StartElement:
            if (++depth > kMaxDepth) {
                reader.raiseError(QStringLiteral("元素巢狀層數超過上限 %1").arg(kMaxDepth));
            } else if (++elements > kMaxElements) {
                reader.raiseError(QStringLiteral("元素數量超過上限 %1").arg(kMaxElements));
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            if (++markup > kMaxMarkup) {
                reader.raiseError(QStringLiteral("註解及處理指令數量超過上限 %1").arg(kMaxMarkup));
            }
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        failure.code = reader.error();
        failure.reason = reader.errorString();
        failure.line = reader.lineNumber();
        failure.column = reader.columnNumber();
        failure.offset = reader.characterOffset();
        failure.sourceText = sourceLine(bytes, failure.line);
        return failure;
    }

    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(bytes, false, &message, &line, &column)) {
        failure.code = QXmlStreamReader::NotWellFormedError;
        failure.reason = message;
        failure.line = line;
        failure.column = column;
        failure.sourceText = sourceLine(bytes, line);
        return failure;
    }
    return std::nullopt;
}

bool ExportTable(AppContext& ctx, const QList<TableQuery>& queries, const QStringList& tableNames,
                 const QString& path)
{
    if (queries.isEmpty() || tableNames.isEmpty() || queries.size() != tableNames.size()) {
        return false;
    }
    ErrorTrap trap(ctx.ui(), [] { return QStringLiteral("例外程序：\tmodXML.ExportTable"); });
    bool failed = false;

    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(false);
    writer.writeStartDocument();
    writer.writeStartElement(kRoot);
    writer.writeAttribute(QStringLiteral("xmlns:od"), QStringLiteral("urn:schemas-microsoft-com:officedata"));
    writer.writeAttribute(QStringLiteral("xmlns:xsi"),
                          QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
    writer.writeAttribute(QStringLiteral("generated"),
                          ctx.clock().now().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")));

    for (qsizetype i = 0; i < queries.size(); ++i) {
        const TableQuery& query = queries[i];
        const QString& table = tableNames[i];
        if (query.sql.trimmed().isEmpty() || table.trimmed().isEmpty()) {
            continue;
        }
        std::vector<Row> rows;
        const bool goOn = trap.run([&] {
            rows.clear();
            modConn::OpenConnection(ctx);
            Database& db = ctx.db();
            {
                Query q(db, query.sql, query.params);
                std::vector<FormatTables::ColumnKind> kinds;
                while (q.next()) {
                    if (kinds.empty()) {
                        for (int c = 0; c < q.columnCount(); ++c) {
                            kinds.push_back(FormatTables::KindOf(db, table, q.columnName(c)));
                        }
                    }
                    Row row;
                    for (int c = 0; c < q.columnCount(); ++c) {
                        row.emplace_back(q.columnName(c), FormatTables::ToText(kinds[size_t(c)], q.value(c)));
                    }
                    rows.push_back(std::move(row));
                }
            }
            modConn::CloseConnection(ctx);
        });
        if (!goOn) {
            modConn::CloseConnection(ctx);
            return false;
        }
        if (trap.lastIgnored()) {
            modConn::CloseConnection(ctx);
        }
        if (rows.empty()) {
            failed = true;
            continue;
        }
        for (const Row& row : rows) {
            writer.writeStartElement(table);
            for (const auto& [column, text] : row) {
                if (text.isEmpty()) {
                    writer.writeEmptyElement(column);
                } else {
                    writer.writeTextElement(column, text);
                }
            }
            writer.writeEndElement();
        }
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    // The writer ends the document with a line break; the file holds nothing after the root.
    while (bytes.endsWith('\n')) {
        bytes.chop(1);
    }

    if (!trap.run([&] { saveFile(path, bytes); })) {
        return false;
    }
    return !failed && !trap.failed();
}

bool ImportTable(AppContext& ctx, const QString& path, const QStringList& tableNames)
{
    bool failed = true;
    QString problem;
    if (tableNames.isEmpty()) {
        problem = QStringLiteral("匯入資料表名稱不允許空白");
    } else if (path.isEmpty()) {
        problem = QStringLiteral("匯出檔名及路徑不允許空白");
    } else if (!QFileInfo(path).isFile()) {
        problem = QStringLiteral("匯出路徑檔名[") + path + QStringLiteral("]不正確");
    } else {
        failed = false;
    }

    QDomDocument doc;
    if (!failed) {
        if (const auto failure = loadFile(path, doc)) {
            failed = true;
            problem = loadProblem(*failure, path);
        } else if (doc.elementsByTagName(kRoot).isEmpty()) {
            failed = true;
            problem = QStringLiteral("無法識別的XML檔案") + kCrLf + kCrLf +
                      QStringLiteral("找不到[dataroot]資料元素") + kCrLf +
                      QStringLiteral("請確認此檔案卻為本程式所匯出之格式");
        }
    }

    if (!failed) {
        ErrorTrap trap(ctx.ui(), [] { return QStringLiteral("例外程序：\tmodXML.ImportTable"); });
        const QDomElement root = doc.elementsByTagName(kRoot).item(0).toElement();
        struct TableColumns
        {
            QStringList columns;
            QStringList upperColumns;
            std::vector<FormatTables::ColumnKind> kinds;
        };
        std::vector<TableColumns> tables;
        for (const QString& table : tableNames) {
            TableColumns t;
            const bool opened = trap.run([&] {
                t = TableColumns();
                modConn::OpenConnection(ctx);
                Database& db = ctx.db();
                if (!db.hasTable(table)) {
                    throw QrlError(3078, QStringLiteral("資料表[%1]不存在").arg(table),
                                   QStringLiteral("modXML"));
                }
                t.columns = db.columnNames(table);
                for (const QString& column : t.columns) {
                    t.upperColumns << column.toUpper();
                    t.kinds.push_back(FormatTables::KindOf(db, table, column));
                }
            });
            if (!opened) {
                return false;
            }
            tables.push_back(std::move(t));
        }

        // A file whose rows lack fields or hold them in the wrong type is refused whole, before
        // anything is written: a half format would be stored and then fail wherever it is used.
        for (size_t t = 0; t < tables.size() && problem.isEmpty(); ++t) {
            const QString& table = tableNames[qsizetype(t)];
            int ordinal = 0;
            for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
                if (!node.isElement() || node.nodeName() != table) {
                    continue;
                }
                ++ordinal;
                const RowFields fields = rowFields(node, tables[t].upperColumns);
                const QString why = rowProblem(fields, tables[t].columns, tables[t].kinds);
                if (!why.isEmpty()) {
                    const qsizetype idAt = tables[t].columns.indexOf(QStringLiteral("LabelID"));
                    problem = refusal(table, ordinal, idAt >= 0 ? fields.values[idAt] : QString(), why);
                    break;
                }
            }
        }
        if (!problem.isEmpty()) {
            ctx.ui().message(problem, QStringLiteral("載入XML檔案"), MsgIcon::Warning);
            return false;
        }

        for (size_t t = 0; t < tables.size(); ++t) {
            const QString& table = tableNames[qsizetype(t)];
            const QStringList& columns = tables[t].columns;
            const QStringList& upperColumns = tables[t].upperColumns;
            const std::vector<FormatTables::ColumnKind>& kinds = tables[t].kinds;
            QString insertSql;
            if (columns.isEmpty()) {
                continue;
            }

            for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
                if (!node.isElement() || node.nodeName() != table) {
                    continue;
                }
                const RowFields rf = rowFields(node, upperColumns);
                const QStringList& values = rf.values;
                const std::vector<bool>& present = rf.present;

                // A value that cannot be converted is reported; ignoring it leaves the column to the
                // table's default.
                QStringList usedColumns;
                QVariantList bound;
                for (qsizetype c = 0; c < columns.size(); ++c) {
                    // A column younger than the exchange files keeps its default when a file lacks it.
                    if (!present[size_t(c)] && isYoungerColumn(columns[c])) {
                        continue;
                    }
                    QVariant value;
                    if (!trap.run([&] {
                            value = FormatTables::FromText(kinds[size_t(c)], values[c], columns[c]);
                        })) {
                        return false;
                    }
                    if (trap.lastIgnored()) {
                        continue;
                    }
                    usedColumns << quoteIdentifier(columns[c]);
                    bound << value;
                }
                if (usedColumns.isEmpty()) {
                    continue;
                }
                QStringList marks;
                marks.fill(QStringLiteral("?"), usedColumns.size());
                insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(quoteIdentifier(table), usedColumns.join(QStringLiteral(", ")),
                                     marks.join(QStringLiteral(", ")));

                bool duplicate = false;
                const bool written = trap.run([&] {
                    duplicate = false;
                    try {
                        ctx.db().execute(insertSql, bound);
                    } catch (const QrlError& e) {
                        if (!isUniqueKeyError(e)) {
                            throw;
                        }
                        duplicate = true;
                    }
                });
                if (!written) {
                    return false;
                }
                if (duplicate) {
                    failed = true;
                    problem = duplicateQuestion(values);
                    const MsgResult answer = ctx.ui().message(problem, QStringLiteral("取消匯入檔案"),
                                                              MsgIcon::Question, MsgButtons::OkCancel);
                    if (answer != MsgResult::Cancel) {
                        return false;
                    }
                }
            }
        }
        if (trap.failed()) {
            failed = true;
            if (problem.isEmpty()) {
                problem = QStringLiteral("匯入過程發生錯誤，部分資料未匯入");
            }
        }
    }

    if (failed) {
        ctx.ui().message(problem, QStringLiteral("載入XML檔案"), MsgIcon::Warning);
    }
    return !failed;
}

} // namespace modXML
