/*
 * Writes query results as XML rows under a dataroot element and stores the rows of such a file
 * back into the database. Export builds the text in memory, refuses characters that XML cannot
 * hold, and touches the disk in its last step. Import bounds and parses the bytes through
 * LoadDocument, then pulls the row elements out of the same bytes with readRows, since the
 * document tree loses some characters. The rows then pass checks on their fields, on their codes
 * within the file and against the database before one transaction inserts them. Database work runs
 * in lambdas under an ErrorTrap, and its outcome decides whether what a lambda filled in may be
 * used.
 */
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

// One value of a result row, already turned to text. The null flag is kept beside the text because
// an empty text alone could mean either a null or an empty string.
struct Cell
{
    QString column;
    QString text;
    bool null = false;
};
using Row = std::vector<Cell>;

void saveFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed open, a
    // short write or a failed commit leaves a file that was already at the path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw QrlError(75, QStringLiteral("無法寫入檔案[%1]：%2").arg(path, file.errorString()),
                       QStringLiteral("modXML"));
    }
}

// Gives the text of one line for an error message, counting lines from 1. A line below 1 or past
// the last line break gives an empty text, so a failure without a position needs no special care.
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
    // The search splits at line feeds, so a file with CR LF line ends leaves a carriage return at
    // the end of the text.
    while (text.endsWith(QLatin1Char('\r'))) {
        text.chop(1);
    }
    // The byte cut comes first to keep the conversion small, and this one bounds what is shown:
    // 400 bytes of ASCII shrink to 200 characters, while three-byte characters yield about 133 and
    // pass uncut.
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
    // For the units a, line feed, < and at = 2, the loop sees one line feed, so line is 2,
    // lineStart is 2 and the column is 2 - 2 + 1 = 1. The offset stays counted from 0.
    failure.line = line;
    failure.column = at - lineStart + 1;
    failure.offset = at;
}

// Returns the position of the first match, or size when there is none. The callers add the length
// of the terminator to the result, so a section that is never closed takes them past the end and
// stops their loop: with size 50 an open comment gives 53.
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
    // The length is tested first, so a short remainder at the end of the text is never read
    // beyond.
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
        // The longer openers must be tried before the plain "<!" below, which also matches them
        // and would stop at the first ">", taking the rest of a comment or character data section
        // for markup. The search starts behind the opener so that its own dashes cannot serve as
        // the end: in "<!-->" the comment is still open.
        if (startsAt(u, size, i, "<!--")) {
            i = findFrom(u, size, i + 4, "-->") + 3;
        } else if (startsAt(u, size, i, "<![CDATA[")) {
            i = findFrom(u, size, i + 9, "]]>") + 3;
        } else if (startsAt(u, size, i, "<?")) {
            i = findFrom(u, size, i + 2, "?>") + 2;
        } else if (startsAt(u, size, i, "<!") || startsAt(u, size, i, "</")) {
            i = findFrom(u, size, i + 2, ">") + 1;
        } else {
            // Kept so that a refusal points at the "<" of the tag and not at the attribute that
            // went over the limit.
            const qsizetype tag = i;
            int here = 0;
            // Holds the quote character that opened the current value, or 0 outside a value. The
            // other kind of quote inside a value is plain text, as in "it's".
            Unit quote = 0;
            // A ">" inside a quoted value does not end the tag, and an "=" there is not counted:
            // <a b="x>y=z" c='1'> gives 2 attributes.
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
                    // Tested at each "=", so the pass stops at the first attribute too many. The
                    // limit per element is named first when both are exceeded at once.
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
            // Steps over the closing ">". If the tag was never closed, i already equals size and
            // the outer loop ends all the same.
            ++i;
        }
    }
    return std::nullopt;
}

std::optional<LoadFailure> countAttributes(const QByteArray& bytes)
{
    // The reader's own guess of the encoding: a byte-order mark or the first characters' zero bytes.
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes);
    // Text in a wider encoding has zero bytes between its ASCII characters, so the markers would
    // not be found in the raw bytes; it is decoded and scanned as UTF-16. UTF-8 and undetected
    // encodings are scanned as bytes without a copy.
    if (encoding && *encoding != QStringConverter::Utf8) {
        const QString text = QStringDecoder(*encoding).decode(bytes);
        return countAttributes(text.utf16(), text.size());
    }
    return countAttributes(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
}

// Fills bytes as well as doc, because the caller reads the rows from the bytes. An empty result
// means success; otherwise the failure says why.
std::optional<LoadFailure> loadFile(const QString& path, QDomDocument& doc, QByteArray& bytes)
{
    LoadFailure failure;
    QFile file(path);
    // Turns a too large file away by its reported size before anything is read into memory.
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
    // Asks for one byte more than the limit: a file of exactly the limit passes, while one that
    // grew after the size test, or whose size was reported too small, shows itself by the extra
    // byte.
    bytes = file.read(kMaxFileBytes + 1);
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

// The nil mark is looked up by this namespace and not by its prefix, so a file that binds another
// prefix to it is read the same way.
const QString kXsiNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// One column element of a row element as the file holds it.
struct FileField
{
    QString name;
    QString text;
    // Marked xsi:nil: the stored value was null.
    bool nil = false;
};

struct FileRow
{
    QString name;
    std::vector<FileField> fields;
};

// The row elements of the first dataroot element, with every character of their fields' texts as
// written: a text of blanks alone and a carriage return written as a reference come back as they were
// (a document tree drops the one and reads the other as a line feed). Empty when there is no dataroot.
std::optional<std::vector<FileRow>> readRows(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    bool inRoot = false;
    // Takes the first start tag named dataroot at whatever depth it stands. The caller gets here
    // after loadFile has accepted the same bytes, so running to the end means that the element is
    // missing, not that the text is broken.
    while (!reader.atEnd() && !inRoot) {
        inRoot = reader.readNext() == QXmlStreamReader::StartElement && reader.name() == kRoot;
    }
    if (!inRoot) {
        return std::nullopt;
    }
    std::vector<FileRow> rows;
    // Counted from inside dataroot: 1 is a row element, 2 a field of it. Elements nested deeper
    // start no field of their own.
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 1) {
                rows.push_back({reader.name().toString(), {}});
            } else if (depth == 2) {
                // Both spellings of a true XML Schema boolean are accepted; a missing attribute
                // gives an empty text and so counts as not nil.
                const QStringView nil = reader.attributes().value(kXsiNamespace, QStringLiteral("nil"));
                rows.back().fields.push_back({reader.name().toString(), QString(),
                                              nil == QLatin1String("true") || nil == QLatin1String("1")});
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // An end tag at depth 0 is that of dataroot itself, so whatever follows it is not
            // read.
            if (depth == 0) {
                break;
            }
            --depth;
        } else if (token == QXmlStreamReader::Characters && depth >= 2) {
            // Text is appended because the reader may deliver it in pieces, and text of deeper
            // elements joins in: ab<i>c</i> gives "abc". At depth 2 or more a field has already
            // been pushed, so back() is valid; line breaks between fields lie at depth 1 and are
            // dropped.
            rows.back().fields.back().text += reader.text();
        }
    }
    return rows;
}

// The texts of a row element's fields, by column, and which columns the element has at all.
struct RowFields
{
    // The three lists run parallel to the table's columns. A column the file lacks has an empty
    // value and false in both flags, so present is what tells it from an empty element.
    QStringList values;
    std::vector<bool> present;
    std::vector<bool> null;
};

// The format items' QR code size came after the exchange files' layout.
bool isYoungerColumn(const QString& column)
{
    return column.compare(QLatin1String("QRSize"), Qt::CaseInsensitive) == 0;
}

// Sorts the fields of one row element into the order of the table's columns. Names match without
// letter case, provided upperColumns is in upper case: with LABELID, ITEMNO an element itemno
// lands at index 1. Elements that match no column are dropped, and of a repeated one the last
// counts.
RowFields rowFields(const FileRow& row, const QStringList& upperColumns)
{
    RowFields fields{QStringList(upperColumns.size()), std::vector<bool>(size_t(upperColumns.size()), false),
                     std::vector<bool>(size_t(upperColumns.size()), false)};
    for (const FileField& field : row.fields) {
        const qsizetype index = upperColumns.indexOf(field.name.toUpper());
        if (index >= 0) {
            fields.values[index] = field.text;
            fields.present[size_t(index)] = true;
            fields.null[size_t(index)] = field.nil;
        }
    }
    return fields;
}

// Whether a field stands for a null value: marked so, or an empty number (a null number is written as
// an empty element by every exporter of this layout).
bool isNullField(const RowFields& fields, qsizetype c, FormatTables::ColumnKind kind)
{
    // For text columns only the mark makes a null; an empty or blank text stays a text. For the
    // other kinds blanks alone count as null too.
    return fields.null[size_t(c)] ||
           (kind != FormatTables::ColumnKind::Text && fields.values[c].trimmed().isEmpty());
}

QString expectedWords(FormatTables::ColumnKind kind)
{
    return kind == FormatTables::ColumnKind::Boolean   ? QStringLiteral("是否值（1、0）")
           : kind == FormatTables::ColumnKind::Integer ? QStringLiteral("整數")
                                                       : QStringLiteral("數字");
}

// Why a row cannot go into its table, or empty: every number and yes/no field must be there and
// read as its kind (or be null where the table allows it), and the format's code must not be blank.
QString rowProblem(const QString& table, const RowFields& fields, const QStringList& columns,
                   const std::vector<FormatTables::ColumnKind>& kinds)
{
    // Stops at the first problem in column order, so the message names one field per refusal.
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const FormatTables::ColumnKind kind = kinds[size_t(c)];
        const QString& value = fields.values[c];
        const bool required = FormatTables::IsRequired(table, columns[c]);
        if (kind == FormatTables::ColumnKind::Text) {
            // A file that lacks the LabelID element ends here as well, since its value is then
            // empty.
            if (columns[c] == QLatin1String("LabelID") && value.trimmed().isEmpty()) {
                return QStringLiteral("欄位[%1]空白").arg(columns[c]);
            }
            if (required && fields.null[size_t(c)]) {
                return QStringLiteral("欄位[%1]不可為空值").arg(columns[c]);
            }
            continue;
        }
        // Must come before isNullField: a missing number has an empty value and would be taken for
        // a null, and so pass unnoticed where the table allows nulls.
        if (!fields.present[size_t(c)]) {
            // A column younger than the exchange files keeps its default when a file lacks it.
            if (isYoungerColumn(columns[c])) {
                continue;
            }
            return QStringLiteral("缺少欄位[%1]").arg(columns[c]);
        }
        if (isNullField(fields, c, kind)) {
            if (required) {
                return QStringLiteral("欄位[%1]的內容[%2]不是%3").arg(columns[c], value, expectedWords(kind));
            }
            continue;
        }
        // Called for its exception alone. The result is dropped, and ImportTable converts the
        // value again when it binds it.
        try {
            FormatTables::FromText(kind, value);
        } catch (const QrlError&) {
            return QStringLiteral("欄位[%1]的內容[%2]不是%3").arg(columns[c], value, expectedWords(kind));
        }
    }
    return {};
}

// The ordinal counts from 1 among the elements of this table, not among all rows of the file. The
// code is left out when blank, which is the case when the blank code is itself the reason.
QString refusal(const QString& table, int ordinal, const QString& labelId, const QString& why)
{
    QString element = QStringLiteral("第%1個[%2]元素").arg(ordinal).arg(table);
    if (!labelId.trimmed().isEmpty()) {
        element += QStringLiteral("（LabelID：%1）").arg(labelId);
    }
    return QStringLiteral("格式檔案的內容不完整或不正確，未匯入任何資料") + kCrLf + kCrLf + element + kCrLf +
           why;
}

QString formatRefusal(const QString& why)
{
    return why + QStringLiteral("，未匯入任何資料");
}

QString formatNames(const QStringList& ids)
{
    // Each code gets its own brackets: A and B become 格式[A]、[B].
    QStringList named;
    for (const QString& id : ids) {
        named << QLatin1Char('[') + id + QLatin1Char(']');
    }
    return QStringLiteral("格式") + named.join(QStringLiteral("、"));
}

// Characters XML 1.0 cannot carry at all, not even as references.
std::optional<char32_t> unwritableCharacter(const QString& text)
{
    // UCS-4 joins surrogate pairs, so U+1F600 is tested as one value and falls in the last range;
    // its two halves taken singly lie in the gap between 0xD7FF and 0xE000 and would be refused.
    for (const char32_t c : text.toUcs4()) {
        const bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                        (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!ok) {
            return c;
        }
    }
    return std::nullopt;
}

// A carriage return written as it is would be read back as a line feed: it goes as a reference.
void writeExactText(QXmlStreamWriter& writer, const QString& text)
{
    // Marks the start of the text not yet written. For "a\r\nb" the loop writes a and &#13;, and
    // the last call writes the line feed and b.
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\r')) {
            writer.writeCharacters(text.mid(from, i - from));
            writer.writeEntityReference(QStringLiteral("#13"));
            from = i + 1;
        }
    }
    writer.writeCharacters(text.mid(from));
}

} // namespace

// Reads and checks the whole text before the document is built: no document type declaration (so
// no entity can be declared, expanded or fetched from outside), bounded size, attributes, depth and
// element count.
std::optional<LoadFailure> LoadDocument(const QByteArray& bytes, QDomDocument& doc)
{
    LoadFailure failure;
    // Repeated here because this function can be called with bytes that did not come through
    // loadFile.
    if (bytes.size() > kMaxFileBytes) {
        failure.code = QXmlStreamReader::CustomError;
        failure.reason = QStringLiteral("檔案大小超過上限 %1 位元組").arg(kMaxFileBytes);
        return failure;
    }
    // Runs ahead of the reader, which hands over a start tag only after collecting all its
    // attributes; a limit tested in the loop below would come too late. The scan knows no bytes of
    // the source line, so that text is added here.
    if (auto attributes = countAttributes(bytes)) {
        attributes->sourceText = sourceLine(bytes, attributes->line);
        return attributes;
    }

    QXmlStreamReader reader(bytes);
    int depth = 0;
    qint64 elements = 0;
    qint64 markup = 0;
    // raiseError puts the reader in its error state, which makes atEnd() true. Limits and real
    // syntax errors thus leave the loop the same way and are reported once, below, with the
    // reader's position.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            reader.raiseError(QStringLiteral("不接受文件類型宣告（DTD）"));
            break;
        // Predefined references such as &amp; and numeric ones such as the &#13; that the export
        // writes arrive as characters and do not come here.
        case QXmlStreamReader::EntityReference:
            reader.raiseError(QStringLiteral("不接受實體參照"));
            break;
        case QXmlStreamReader::StartElement:
            // The root counts as depth 1, so in an exported file a row is at 2 and a field at 3.
            if (++depth > kMaxDepth) {
                reader.raiseError(QStringLiteral("元素巢狀層數超過上限 %1").arg(kMaxDepth));
            } else if (++elements > kMaxElements) {
                reader.raiseError(QStringLiteral("元素數量超過上限 %1").arg(kMaxElements));
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        // Comments and processing instructions share one limit, because the element count does not
        // cover them.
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
    // The second parse builds the tree, after the limits have held. It reports no error code of
    // its own, so a general one is set for the message.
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

// Pairs queries[i] with tableNames[i], which names the row elements, and returns false if the
// lists are empty or differ in length. A pair with blank SQL or a blank name is skipped. A query
// without rows makes the result false, yet the other tables are still written, so false does not
// always mean that there is no file.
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
    // Declares the prefix of the xsi:nil marks written below. Without it a reader that handles
    // namespaces would reject the file for an undeclared prefix.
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
            // Starts from empty so that running the lambda again cannot double the rows.
            rows.clear();
            modConn::OpenConnection(ctx);
            Database& db = ctx.db();
            {
                // The inner block ends the query before the connection is closed.
                Query q(db, query.sql, query.params);
                std::vector<FormatTables::ColumnKind> kinds;
                while (q.next()) {
                    // The kinds are looked up once, at the first row, and serve all later rows by
                    // column position.
                    if (kinds.empty()) {
                        for (int c = 0; c < q.columnCount(); ++c) {
                            kinds.push_back(FormatTables::KindOf(db, table, q.columnName(c)));
                        }
                    }
                    Row row;
                    for (int c = 0; c < q.columnCount(); ++c) {
                        const QVariant value = q.value(c);
                        row.push_back({q.columnName(c), FormatTables::ToText(kinds[size_t(c)], value),
                                       !value.isValid() || value.isNull()});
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
        // After an ignored error the lambda may have stopped before its own CloseConnection, so it
        // is made up for here.
        if (trap.lastIgnored()) {
            modConn::CloseConnection(ctx);
        }
        if (rows.empty()) {
            failed = true;
            continue;
        }
        for (const Row& row : rows) {
            for (const Cell& cell : row) {
                // All cells of a table are checked before its first element is written. Returning
                // here means saveFile is never reached, so a file already at the path stays as it
                // was. The code is padded to four digits: 0x1 shows as U+0001.
                if (const auto c = unwritableCharacter(cell.text)) {
                    ctx.ui().message(
                        QStringLiteral("欄位[%1]的內容含有XML檔案無法表示的字元（U+%2），無法匯出")
                            .arg(cell.column,
                                 QString::number(uint(*c), 16).toUpper().rightJustified(4, QLatin1Char('0'))),
                        QStringLiteral("匯出檔案"), MsgIcon::Warning);
                    return false;
                }
            }
        }
        for (const Row& row : rows) {
            writer.writeStartElement(table);
            for (const Cell& cell : row) {
                if (cell.null) {
                    // Null and an empty text differ in a stored format: the mark keeps them apart.
                    writer.writeEmptyElement(cell.column);
                    writer.writeAttribute(QStringLiteral("xsi:nil"), QStringLiteral("true"));
                } else if (cell.text.isEmpty()) {
                    writer.writeEmptyElement(cell.column);
                } else {
                    writer.writeStartElement(cell.column);
                    writeExactText(writer, cell.text);
                    writer.writeEndElement();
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

// Returns true once all rows are stored. The table of the formats must come first in tableNames,
// as the later checks treat the others as its parts and the rows are inserted in that order.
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

    std::vector<FileRow> fileRows;
    if (!failed) {
        QDomDocument doc;
        QByteArray bytes;
        std::optional<std::vector<FileRow>> read;
        // The tree in doc is not read after this; building it is part of the check that the file
        // is well formed.
        if (const auto failure = loadFile(path, doc, bytes)) {
            failed = true;
            problem = loadProblem(*failure, path);
        } else if (!(read = readRows(bytes))) {
            failed = true;
            problem = QStringLiteral("無法識別的XML檔案") + kCrLf + kCrLf +
                      QStringLiteral("找不到[dataroot]資料元素") + kCrLf +
                      QStringLiteral("請確認此檔案卻為本程式所匯出之格式");
        } else {
            fileRows = std::move(*read);
        }
    }
    if (failed) {
        ctx.ui().message(problem, QStringLiteral("載入XML檔案"), MsgIcon::Warning);
        return false;
    }

    ErrorTrap trap(ctx.ui(), [] { return QStringLiteral("例外程序：\tmodXML.ImportTable"); });
    struct TableRows
    {
        QString name;
        // columns, upperColumns and kinds run parallel, and each entry of rows follows the same
        // order, so one index serves all four.
        QStringList columns;
        QStringList upperColumns;
        std::vector<FormatTables::ColumnKind> kinds;
        std::vector<RowFields> rows;
        // Stays -1 when the table has no such column; the checks that need it are then skipped.
        qsizetype labelIdAt = -1;
        qsizetype itemNoAt = -1;
    };
    std::vector<TableRows> tables;
    for (const QString& table : tableNames) {
        TableRows t;
        const bool opened = trap.run([&] {
            // The lists below are appended to, so a repeated run must begin with an empty record
            // or the columns would appear twice.
            t = TableRows();
            t.name = table;
            modConn::OpenConnection(ctx);
            Database& db = ctx.db();
            if (!db.hasTable(table)) {
                throw QrlError(3078, QStringLiteral("資料表[%1]不存在").arg(table), QStringLiteral("modXML"));
            }
            t.columns = db.columnNames(table);
            for (const QString& column : t.columns) {
                t.upperColumns << column.toUpper();
                t.kinds.push_back(FormatTables::KindOf(db, table, column));
            }
            t.labelIdAt = t.columns.indexOf(QStringLiteral("LabelID"));
            t.itemNoAt = t.columns.indexOf(QStringLiteral("ItemNo"));
        });
        // An ignored error cannot be passed over here: the column lists may be half filled, and
        // the steps that follow index by them.
        if (!opened || trap.lastIgnored()) {
            return false;
        }
        for (const FileRow& row : fileRows) {
            // Unlike column names, the element name must match the table name in letter case too.
            // Elements named after none of the tables are not imported.
            if (row.name == table) {
                t.rows.push_back(rowFields(row, t.upperColumns));
            }
        }
        tables.push_back(std::move(t));
    }
    const auto labelIdOf = [](const TableRows& t, const RowFields& row) {
        return t.labelIdAt >= 0 ? row.values[t.labelIdAt] : QString();
    };
    // Shows the reason and returns false, so that a check can end the import with a single return
    // statement.
    const auto refuse = [&](const QString& text) {
        ctx.ui().message(text, QStringLiteral("載入XML檔案"), MsgIcon::Warning);
        return false;
    };

    // Everything is checked before anything is written, and then written in one transaction: an
    // import stores whole formats or nothing, and never adds to or replaces a format that is there.
    bool anyRow = false;
    for (const TableRows& t : tables) {
        anyRow = anyRow || !t.rows.empty();
        for (size_t r = 0; r < t.rows.size(); ++r) {
            const QString why = rowProblem(t.name, t.rows[r], t.columns, t.kinds);
            if (!why.isEmpty()) {
                return refuse(refusal(t.name, int(r) + 1, labelIdOf(t, t.rows[r]), why));
            }
        }
    }
    if (!anyRow) {
        return refuse(formatRefusal(
            QStringLiteral("檔案中沒有任何標籤格式（%1）").arg(tableNames.join(QStringLiteral("、")))));
    }

    // The first table holds the formats, the others their parts: a part belongs to a format of the
    // same file. Codes compare as the tables compare them, without letter case.
    const TableRows& heads = tables.front();
    QStringList headIds;
    if (heads.labelIdAt >= 0) {
        for (const RowFields& row : heads.rows) {
            const QString id = labelIdOf(heads, row);
            // A1 and a1 are the same format here, so a file holding both is refused.
            if (headIds.contains(id, Qt::CaseInsensitive)) {
                return refuse(formatRefusal(formatNames({id}) + QStringLiteral("在檔案中出現不只一次")));
            }
            headIds << id;
        }
        for (size_t t = 1; t < tables.size(); ++t) {
            const TableRows& parts = tables[t];
            if (parts.labelIdAt < 0) {
                continue;
            }
            QStringList orphans;
            QStringList seen;
            for (const RowFields& row : parts.rows) {
                const QString id = labelIdOf(parts, row);
                // Codes without a format are collected, each once, to be named together after the
                // loop. A repeated item returns at once and is therefore reported ahead of them.
                if (!headIds.contains(id, Qt::CaseInsensitive) &&
                    !orphans.contains(id, Qt::CaseInsensitive)) {
                    orphans << id;
                }
                if (parts.itemNoAt >= 0) {
                    // Code and item number form one key, so code ab1 with item " 2 " becomes AB1,
                    // line feed, 2. The separator keeps code A with item 12 apart from code A1
                    // with item 2.
                    const QString item =
                        id.toUpper() + QLatin1Char('\n') + row.values[parts.itemNoAt].trimmed();
                    if (seen.contains(item)) {
                        return refuse(formatRefusal(formatNames({id}) +
                                                    QStringLiteral("的項目[%1]在檔案中出現不只一次")
                                                        .arg(row.values[parts.itemNoAt].trimmed())));
                    }
                    seen << item;
                }
            }
            if (!orphans.isEmpty()) {
                return refuse(
                    formatRefusal(formatNames(orphans) +
                                  QStringLiteral("的[%1]沒有同一檔案中的[%2]").arg(parts.name, heads.name)));
            }
        }

        QStringList present;
        const bool looked = trap.run([&] {
            present.clear();
            Database& db = ctx.db();
            for (const QString& id : std::as_const(headIds)) {
                bool there = false;
                for (const TableRows& t : tables) {
                    // Looks in the part tables as well: parts left in the database without their
                    // format also block the import, since the new rows would mix with them.
                    there =
                        there || (t.labelIdAt >= 0 &&
                                  db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE \"LabelID\" = ? LIMIT 1")
                                                .arg(quoteIdentifier(t.name)),
                                            {id})
                                      .isValid());
                }
                if (there) {
                    present << id;
                }
            }
        });
        if (!looked || trap.lastIgnored()) {
            return false;
        }
        if (!present.isEmpty()) {
            return refuse(formatRefusal(formatNames(present) +
                                        QStringLiteral("已存在於資料庫；匯入不會取代或增補既有的格式")));
        }
    }

    QString duplicate;
    const bool written = trap.run([&] {
        duplicate.clear();
        Database& db = ctx.db();
        // Leaving the lambda before commit, by an exception or by the return for a duplicate, must
        // store nothing, which is why commit is the last step after all tables.
        Transaction tx(db);
        for (const TableRows& t : tables) {
            for (const RowFields& row : t.rows) {
                QStringList usedColumns;
                QVariantList bound;
                for (qsizetype c = 0; c < t.columns.size(); ++c) {
                    // A column younger than the exchange files keeps its default when a file lacks it.
                    if (!row.present[size_t(c)] && isYoungerColumn(t.columns[c])) {
                        continue;
                    }
                    const FormatTables::ColumnKind kind = t.kinds[size_t(c)];
                    usedColumns << quoteIdentifier(t.columns[c]);
                    // An empty QVariant binds a null. The condition is the one rowProblem tested,
                    // so a null reaches a number or yes/no column only where the table allows it.
                    bound << (isNullField(row, c, kind)
                                  ? QVariant()
                                  : FormatTables::FromText(kind, row.values[c], t.columns[c]));
                }
                QStringList marks;
                // One mark for each column actually used, so a row without a younger column has a
                // shorter list: three columns give "?, ?, ?".
                marks.fill(QStringLiteral("?"), usedColumns.size());
                try {
                    db.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(quoteIdentifier(t.name), usedColumns.join(QStringLiteral(", ")),
                                        marks.join(QStringLiteral(", "))),
                               bound);
                } catch (const QrlError& e) {
                    // Errors other than a unique key go on to the trap.
                    if (!isUniqueKeyError(e)) {
                        throw;
                    }
                    // Another window stored the same format meanwhile.
                    duplicate = labelIdOf(t, row);
                    return;
                }
            }
        }
        tx.commit();
    });
    if (!written) {
        return false;
    }
    if (!duplicate.isEmpty()) {
        return refuse(formatRefusal(formatNames({duplicate}) +
                                    QStringLiteral("已存在於資料庫；匯入不會取代或增補既有的格式")));
    }
    // run can return true after an ignored error, when commit was not reached; without this test
    // the import would be reported as done.
    if (trap.failed()) {
        return refuse(QStringLiteral("匯入過程發生錯誤，未匯入任何資料"));
    }
    return true;
}

} // namespace modXML
