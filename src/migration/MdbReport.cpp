// The reading child's report to the importing process, and the report's lines for the clerk.
#include "migration/MdbImport.h"

#include "core/QrlError.h"

#include <limits>

namespace mdbimport {

namespace {

const QString kSource = QStringLiteral("mdbimport");

// The report travels as tagged, length-prefixed fields; the reader checks every length against what is
// left, so a report cut short by a dying child (or any other bytes) is refused, never trusted.
constexpr char kReportMagic[] = "QRL-IMPORT-1";
// Travels as a full eight-byte number right after the magic. A report cut off before it reads as
// 0, which is neither value, so DecodeReport refuses it.
enum class ReportKind : quint8 { Outcome = 1, Failure = 2 };

// Fields carry no names or type tags, only their order. DecodeReport must read them in the order
// EncodeReport wrote them, so a field added on one side has to be added at the same place on the
// other.
class ReportWriter
{
  public:
    void number(qint64 v)
    {
        // Least significant byte first: 258 becomes 02 01 and six zero bytes. Negative values
        // travel as their two's complement bits and come back unchanged.
        for (int i = 0; i < 8; ++i) {
            mBytes.append(char(quint64(v) >> (8 * i)));
        }
    }
    void text(const QString& s)
    {
        const QByteArray utf8 = s.toUtf8();
        // The length counts UTF-8 bytes, not characters: "車次" is written as 6 followed by six
        // bytes.
        number(utf8.size());
        mBytes.append(utf8);
    }
    void texts(const QStringList& list)
    {
        number(list.size());
        for (const QString& s : list) {
            text(s);
        }
    }
    // Without a length in front; used for the magic, whose length the reader already knows.
    void raw(QByteArrayView bytes) { mBytes.append(bytes); }
    QByteArray bytes() const { return mBytes; }

  private:
    QByteArray mBytes;
};

// Failure sticks: the first read that does not fit clears mOk, and later reads yield 0 or empty
// values without moving on. Callers can therefore read a whole record and check ok() once before
// using it. The bytes are only viewed, so they must outlive the reader.
class ReportReader
{
  public:
    explicit ReportReader(QByteArrayView bytes) : mBytes(bytes) {}

    bool ok() const { return mOk; }
    bool atEnd() const { return mAt == mBytes.size(); }

    qint64 number()
    {
        if (!take(8)) {
            return 0;
        }
        quint64 v = 0;
        for (int i = 7; i >= 0; --i) {
            // take() has already moved mAt past the field, so its bytes lie at mAt - 8 to mAt - 1;
            // the highest is taken first.
            v = (v << 8) | quint8(mBytes[mAt - 8 + i]);
        }
        return qint64(v);
    }
    // A count of items that each take at least minBytes: never more than the bytes left can hold.
    qint64 count(qint64 minBytes)
    {
        const qint64 n = number();
        // Checked before anything is looped over or cut out by this number. With 40 bytes left and
        // minBytes 8, a count of 5 passes and 6 fails. Dividing what is left, instead of
        // multiplying n, cannot overflow.
        if (n < 0 || n > (mBytes.size() - mAt) / minBytes) {
            mOk = false;
            return 0;
        }
        return n;
    }
    QString text()
    {
        const qint64 n = count(1);
        if (!take(n)) {
            return {};
        }
        return QString::fromUtf8(mBytes.sliced(mAt - n, n));
    }
    QStringList texts()
    {
        QStringList list;
        // Even an empty text takes the eight bytes of its length.
        const qint64 n = count(8);
        for (qint64 i = 0; i < n && mOk; ++i) {
            list << text();
        }
        return list;
    }
    bool expect(QByteArrayView what)
    {
        if (!take(what.size()) || mBytes.sliced(mAt - what.size(), what.size()) != what) {
            mOk = false;
        }
        return mOk;
    }

  private:
    bool take(qint64 n)
    {
        // Compares n with the remainder, since mAt + n could overflow for a huge n. A refused take
        // leaves mAt where it was.
        if (!mOk || n < 0 || n > mBytes.size() - mAt) {
            mOk = false;
            return false;
        }
        mAt += n;
        return true;
    }

    QByteArrayView mBytes;
    qsizetype mAt = 0;
    bool mOk = true;
};

} // namespace

QByteArray EncodeReport(const Result& result)
{
    ReportWriter w;
    w.raw(kReportMagic);
    w.number(qint64(ReportKind::Outcome));
    w.number(result.succeeded ? 1 : 0);
    w.number(qint64(result.tables.size()));
    for (const TableReport& t : result.tables) {
        w.text(t.table);
        w.number(t.rowsRead);
        w.number(t.rowsWritten);
        w.texts(t.leftOut);
        w.number(t.leftEmpty ? 1 : 0);
    }
    w.texts(result.notes);
    w.texts(result.problems);
    return w.bytes();
}

QByteArray EncodeReport(const QrlError& error)
{
    ReportWriter w;
    w.raw(kReportMagic);
    // The importing process rebuilds the error from these three fields and throws it as if the
    // reading had happened there.
    w.number(qint64(ReportKind::Failure));
    w.number(error.number());
    w.text(error.description());
    w.text(error.source());
    return w.bytes();
}

Result DecodeReport(const QByteArray& bytes)
{
    ReportReader r(bytes);
    const auto malformed = [] {
        return QrlError(
            3078,
            QStringLiteral("the reader of the old file sent back an incomplete report; nothing was "
                           "written"),
            kSource);
    };
    if (!r.expect(kReportMagic)) {
        throw malformed();
    }
    const qint64 kind = r.number();
    if (kind == qint64(ReportKind::Failure)) {
        const qint64 number = r.number();
        const QString description = r.text();
        const QString source = r.text();
        // The number travels in 64 bits but QrlError takes 32, so its range is checked before the
        // cast. Bytes left over are refused just like missing ones.
        if (!r.ok() || !r.atEnd() || number < std::numeric_limits<qint32>::min() ||
            number > std::numeric_limits<qint32>::max()) {
            throw malformed();
        }
        throw QrlError(qint32(number), description, source);
    }
    if (kind != qint64(ReportKind::Outcome)) {
        throw malformed();
    }
    Result result;
    result.succeeded = r.number() == 1;
    // A table's report takes at least its five fields.
    const qint64 tables = r.count(5 * 8);
    // A table cut off halfway is still appended, but the check after the loop throws before the
    // result can be returned.
    for (qint64 i = 0; i < tables && r.ok(); ++i) {
        TableReport t;
        t.table = r.text();
        t.rowsRead = r.number();
        t.rowsWritten = r.number();
        t.leftOut = r.texts();
        t.leftEmpty = r.number() == 1;
        result.tables.push_back(t);
    }
    result.notes = r.texts();
    result.problems = r.texts();
    if (!r.ok() || !r.atEnd()) {
        throw malformed();
    }
    return result;
}

QStringList ReportLines(const Result& result)
{
    QStringList lines;
    for (const TableReport& r : result.tables) {
        if (r.leftEmpty) {
            lines << QStringLiteral("%1: not in old files; left empty").arg(r.table);
            continue;
        }
        // Gives for example "B_車次表: 1 row read, 1 written"; only the count read chooses between
        // row and rows.
        QString line = QStringLiteral("%1: %2 %3 read, %4 written")
                           .arg(r.table)
                           .arg(r.rowsRead)
                           .arg(r.rowsRead == 1 ? QStringLiteral("row") : QStringLiteral("rows"))
                           .arg(r.rowsWritten);
        if (!r.leftOut.isEmpty()) {
            line += QStringLiteral("; left out: %1").arg(r.leftOut.join(QStringLiteral(", ")));
        }
        lines << line;
    }
    lines << result.notes;
    return lines;
}

} // namespace mdbimport
