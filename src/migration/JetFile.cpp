/*
 * Opens a Jet 4 database through libmdb and hands out its tables as forward-only row readers.
 * JetFile::open checks the first page, the size and the locks before libmdb sees the file, then
 * reads the catalog; table() finds an entry and prepares a JetTable, on which next() must succeed
 * before value() is called. A JetTable borrows the library handle of its JetFile, so it must be
 * destroyed first. Tables of one file also share the handle's page buffer, so read one table at a
 * time. Problems with the file or a table are thrown as QrlError, while a bad single value is only
 * marked in its JetValue.
 */
#include "migration/JetFile.h"

#include "core/QrlError.h"
#include "migration/JetConvert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>

// libmdb 1.0 includes glib inside extern "C"; glib's C++ templates must be seen first.
#include <glib.h>
#include <mdbtools.h>

namespace {

const QString kSource = QStringLiteral("JetFile");
constexpr qint64 kPage = 4096;
// libmdb writes bound values with this many bytes at most, and reads the catalog's long properties
// through buffers of the same size; mdb-export's size is the one that is well tried.
constexpr size_t kBindSize = 200000;

// The header holds library objects as void pointers, which keeps libmdb and glib out of every file
// that includes it.
MdbHandle* handle(void* p)
{
    return static_cast<MdbHandle*>(p);
}

// Being noreturn, it lets the checks below read as a plain sequence: whatever follows a refusal
// may rely on the condition having passed.
[[noreturn]] void refuse(const QString& path, const QString& why)
{
    throw QrlError(13, QStringLiteral("%1: %2").arg(path, why), kSource);
}

// Reads the file's first page and refuses anything that is not a whole Jet 4 file.
void checkFileKind(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        refuse(path, QStringLiteral("the file does not exist"));
    }
    if (!info.isFile()) {
        refuse(path, QStringLiteral("not a file"));
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        refuse(path, QStringLiteral("the file cannot be read (%1)").arg(f.errorString()));
    }
    // A program writing the file (Access over a share, the old program under Wine) holds a write lock on it.
    struct flock lock = {};
    // F_GETLK takes no lock; it asks whether a read lock would be blocked, which only another
    // process's write lock does, so other readers do not matter. When the query itself fails, the
    // check is passed over.
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(f.handle(), F_GETLK, &lock) == 0 && lock.l_type == F_WRLCK) {
        refuse(path, QStringLiteral("the file is locked by another program (process %1); close it first")
                         .arg(lock.l_pid));
    }
    const QByteArray head = f.read(kPage);
    // 32 bytes cover every header position read below, the last being the version byte at 0x14.
    if (head.size() < 0x20) {
        refuse(path, QStringLiteral("not an Access database file (too short)"));
    }
    // The lengths are given because these literals hold zero bytes; without one, the magic would
    // end at its first byte and be empty, and startsWith would accept any file.
    const QByteArray magic("\x00\x01\x00\x00", 4);
    const bool jet = head.mid(4, 16) == QByteArray("Standard Jet DB\0", 16);
    const bool ace = head.mid(4, 16) == QByteArray("Standard ACE DB\0", 16);
    if (!head.startsWith(magic) || (!jet && !ace)) {
        refuse(path, QStringLiteral("not an Access database file"));
    }
    // Read as unsigned so that a byte of 0x80 or more counts as a high version, not a negative
    // one. Only version 1 with the Jet name gets past the two tests that follow.
    const int version = static_cast<unsigned char>(head.at(0x14));
    if (ace || version >= 2) {
        refuse(path,
               QStringLiteral(
                   "an Access 2007 or later (.accdb) file; save it in Access 2000 format (.mdb) first"));
    }
    if (version == 0) {
        refuse(path,
               QStringLiteral("an Access 97 (Jet 3) file; convert it to Access 2000 format in Access first"));
    }
    // 12288 bytes pass and 12289 do not. A file cut exactly between two pages also passes here and
    // is left to the row count in open.
    if (info.size() < 3 * kPage || info.size() % kPage != 0) {
        refuse(path, QStringLiteral("the file is truncated (%1 bytes is not a whole number of pages)")
                         .arg(info.size()));
    }
    // Access keeps a lock file beside a database that is open; reading under it could take half a write.
    for (const char* suffix : {".ldb", ".laccdb"}) {
        // Only the last extension is replaced, so data.old.mdb is checked against data.old.ldb.
        const QString lock = info.dir().filePath(info.completeBaseName() + QString::fromLatin1(suffix));
        if (QFileInfo::exists(lock)) {
            refuse(path,
                   QStringLiteral("the file is in use (%1 exists); close every program that has it open, "
                                  "or delete the lock file if none has")
                       .arg(lock));
        }
    }
}

// Column types not listed become Other, so a table holding one can still be opened and its other
// columns read.
JetType typeOf(int mdbType)
{
    switch (mdbType) {
    case MDB_BOOL:
        return JetType::Bool;
    case MDB_BYTE:
        return JetType::Byte;
    case MDB_INT:
        return JetType::Int16;
    case MDB_LONGINT:
        return JetType::Int32;
    case MDB_MONEY:
        return JetType::Money;
    case MDB_FLOAT:
        return JetType::Single;
    case MDB_DOUBLE:
        return JetType::Double;
    case MDB_DATETIME:
        return JetType::DateTime;
    case MDB_TEXT:
        return JetType::Text;
    case MDB_MEMO:
        return JetType::Memo;
    default:
        return JetType::Other;
    }
}

// Zero means no fixed length to hold a value against: texts, memos, unsupported types, and yes/no
// values, which value() handles earlier.
int fixedSize(JetType type)
{
    switch (type) {
    case JetType::Byte:
        return 1;
    case JetType::Int16:
        return 2;
    case JetType::Int32:
    case JetType::Single:
        return 4;
    case JetType::Money:
    case JetType::Double:
    case JetType::DateTime:
        return 8;
    default:
        return 0;
    }
}

// A memo's bytes: inline in the row, on one long-value page, or on a chain of them.
bool readMemo(MdbHandle* mdb, int start, int len, QByteArray& out)
{
    if (len < MDB_MEMO_OVERHEAD) {
        return false;
    }
    // The top two bits of the first word tell where the bytes are and the low 30 give their
    // length: 0x80000005 is 5 bytes inline, 0x40000064 is 100 bytes on one page, and 0x00002000 is
    // 8192 bytes on a chain.
    const quint32 header = quint32(mdb_get_int32(mdb->pg_buf, start));
    const qint64 total = header & 0x3fffffff;
    if (header & 0x80000000u) {
        // The length comes from the file, so it must fit in what the row holds before anything is
        // copied.
        if (total > len - MDB_MEMO_OVERHEAD) {
            return false;
        }
        out = QByteArray(reinterpret_cast<const char*>(mdb->pg_buf) + start + MDB_MEMO_OVERHEAD, total);
        return true;
    }
    int pgRow = int(mdb_get_int32(mdb->pg_buf, start + 4));
    void* buf = nullptr;
    int off = 0;
    size_t partLen = 0;
    if (header & 0x40000000u) {
        // The page may hold more than the memo's length, but less means bytes are missing.
        if (mdb_find_pg_row(mdb, pgRow, &buf, &off, &partLen) != 0 || qint64(partLen) < total) {
            return false;
        }
        out = QByteArray(static_cast<const char*>(buf) + off, total);
        return true;
    }
    out.clear();
    out.reserve(total);
    // Each page of the chain starts with the next page's address; a chain longer than the file is damage.
    for (int hops = 0; pgRow != 0 && out.size() < total; ++hops) {
        // 2^20 pages of 4096 bytes are 4 GiB, more than a Jet file can hold, so the limit ends a
        // chain that loops back on itself. A part under 4 bytes has no room for the next address.
        if (hops > 1 << 20 || mdb_find_pg_row(mdb, pgRow, &buf, &off, &partLen) != 0 || partLen < 4) {
            return false;
        }
        const char* row = static_cast<const char*>(buf) + off;
        // The next address is taken and the bytes are copied out before the next lookup, which may
        // reuse the buffer.
        pgRow = int(mdb_get_int32(const_cast<char*>(row), 0));
        out.append(row + 4, qsizetype(partLen) - 4);
    }
    // A chain that ends early is a failure, never a shortened text; one that brings too much is
    // cut to the stated length below.
    if (out.size() < total) {
        return false;
    }
    out.truncate(total);
    return true;
}

} // namespace

QString jetTypeName(JetType type)
{
    // Without a default label, a compiler that checks enum switches can point out a new type that
    // has no name here.
    switch (type) {
    case JetType::Bool:
        return QStringLiteral("Yes/No");
    case JetType::Byte:
        return QStringLiteral("Byte");
    case JetType::Int16:
        return QStringLiteral("Integer");
    case JetType::Int32:
        return QStringLiteral("Long Integer");
    case JetType::Money:
        return QStringLiteral("Currency");
    case JetType::Single:
        return QStringLiteral("Single");
    case JetType::Double:
        return QStringLiteral("Double");
    case JetType::DateTime:
        return QStringLiteral("Date/Time");
    case JetType::Text:
        return QStringLiteral("Text");
    case JetType::Memo:
        return QStringLiteral("Memo");
    case JetType::Other:
        break;
    }
    return QStringLiteral("an unsupported type");
}

std::unique_ptr<JetFile> JetFile::open(const QString& path)
{
    checkFileKind(path);
    // The constructor is private, so make_unique cannot be used.
    std::unique_ptr<JetFile> file(new JetFile);
    file->mPath = path;
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb) {
        refuse(path,
               QStringLiteral("libmdb cannot open the file; it is damaged or not an Access 2000 database"));
    }
    // Handed over before the next refusal can throw, so that the destructor closes the handle on
    // every later failure.
    file->mMdb = mdb;
    mdb_set_bind_size(mdb, kBindSize);
    // Makes libmdb write yes/no values as "1" and "0"; JetTable::value tests for the '1'.
    mdb_set_boolean_fmt_numbers(mdb);
    if (!mdb_read_catalog(mdb, MDB_TABLE) || !mdb->catalog) {
        refuse(path, QStringLiteral("the table catalog cannot be read; the file is damaged or truncated"));
    }
    MdbCatalogEntry* objects = nullptr;
    for (guint i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry)) {
            file->mTables << QString::fromUtf8(entry->object_name);
        }
        // MSysObjects is a system table and so missing from mTables, yet its own entry is needed
        // for the count below.
        if (qstrcmp(entry->object_name, "MSysObjects") == 0) {
            objects = entry;
        }
    }
    // libmdb stops quietly at a page beyond the end, so a file cut at a page boundary shows only
    // as a catalog with fewer rows than its definition counts.
    MdbTableDef* catalog = objects ? mdb_read_table(objects) : nullptr;
    bool whole = catalog && mdb_read_columns(catalog);
    if (whole) {
        // The count needs the columns read and the table rewound first. One row more or less than
        // the definition states refuses the whole file.
        mdb_rewind_table(catalog);
        guint rows = 0;
        while (mdb_fetch_row(catalog)) {
            ++rows;
        }
        whole = rows == catalog->num_rows;
    }
    // Freed before the refusal below, since this raw pointer has no owner to release it when
    // refuse throws.
    if (catalog) {
        mdb_free_tabledef(catalog);
    }
    if (!whole) {
        refuse(path, QStringLiteral("the table catalog cannot be read; the file is damaged or truncated"));
    }
    return file;
}

JetFile::~JetFile()
{
    // The handle is null when mdb_open failed, because open had already created the object by
    // then.
    if (mMdb) {
        mdb_close(handle(mMdb));
    }
}

// Looks among user tables only, so a system table that table() could open is reported as absent.
bool JetFile::hasTable(const QString& name) const
{
    return mTables.contains(name, Qt::CaseInsensitive);
}

bool JetFile::isEncoded() const
{
    return handle(mMdb)->f->db_key != 0;
}

// Searches the whole catalog without regard to letter case and takes the first match. The returned
// reader stands before the first row.
std::unique_ptr<JetTable> JetFile::table(const QString& name)
{
    MdbHandle* mdb = handle(mMdb);
    MdbCatalogEntry* found = nullptr;
    for (guint i = 0; i < mdb->num_catalog && !found; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE &&
            QString::fromUtf8(entry->object_name).compare(name, Qt::CaseInsensitive) == 0) {
            found = entry;
        }
    }
    if (!found) {
        throw QrlError(3078, QStringLiteral("%1: no table %2").arg(mPath, name), kSource);
    }
    MdbTableDef* def = mdb_read_table(found);
    if (!def) {
        throw QrlError(
            3078, QStringLiteral("%1: the table %2 cannot be read; the file is damaged").arg(mPath, name),
            kSource);
    }
    std::unique_ptr<JetTable> t(new JetTable);
    t->mMdb = mdb;
    // The reader owns the definition from here on, so the throw below for unreadable columns still
    // frees it.
    t->mTable = def;
    t->mName = QString::fromUtf8(found->object_name);
    if (!mdb_read_columns(def)) {
        throw QrlError(
            3078,
            QStringLiteral("%1: the columns of %2 cannot be read; the file is damaged").arg(mPath, name),
            kSource);
    }
    // Kept so that a caller can compare it with the rows fetched.
    t->mDeclaredRows = def->num_rows;
    // Maps a column to its yes/no buffer, with -1 for the other types: Text, Bool, Int32, Bool
    // gives -1, 0, -1, 1.
    t->mBoolSlot.assign(def->num_cols, -1);
    for (guint c = 0; c < def->num_cols; ++c) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, c));
        JetColumn jc;
        jc.name = QString::fromUtf8(col->name);
        jc.type = typeOf(col->col_type);
        if (jc.type == JetType::Bool) {
            // A yes/no value lives in the row's null mask; libmdb's bound text "1"/"0" is its one clear form.
            t->mBoolSlot[c] = int(t->mBoolBuffers.size());
            // libmdb keeps the raw address, so each buffer is allocated on its own; growing the
            // vector then moves only the pointers. The extra byte leaves room for a terminator.
            t->mBoolBuffers.push_back(std::make_unique<char[]>(kBindSize + 1));
            // libmdb numbers columns from 1, the vectors here from 0.
            mdb_bind_column(def, int(c) + 1, t->mBoolBuffers.back().get(), nullptr);
        }
        t->mColumns.push_back(jc);
    }
    mdb_rewind_table(def);
    return t;
}

JetTable::~JetTable()
{
    // Only the definition is released; the handle in mMdb belongs to the JetFile.
    if (mTable) {
        mdb_free_tabledef(static_cast<MdbTableDef*>(mTable));
    }
}

int JetTable::columnIndex(const QString& name) const
{
    for (size_t i = 0; i < mColumns.size(); ++i) {
        if (mColumns[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            return int(i);
        }
    }
    return -1;
}

// Each fetch replaces the value positions and the yes/no buffers, so take all values needed from a
// row first. False can also mean that libmdb met a page beyond the end of the file; fewer rows
// than declaredRows() show that.
bool JetTable::next()
{
    return mdb_fetch_row(static_cast<MdbTableDef*>(mTable)) != 0;
}

// The column is not range-checked, so a -1 from columnIndex must be caught by the caller. The
// result holds its own copy of the data and stays valid after the next fetch.
JetValue JetTable::value(int column) const
{
    auto* def = static_cast<MdbTableDef*>(mTable);
    MdbHandle* mdb = static_cast<MdbHandle*>(mMdb);
    auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, guint(column)));
    JetValue v;
    v.type = mColumns[size_t(column)].type;
    if (v.type == JetType::Bool) {
        // A yes/no value is never null: anything but '1' reads as no.
        v.isNull = false;
        v.integer = mBoolBuffers[size_t(mBoolSlot[size_t(column)])][0] == '1' ? 1 : 0;
        return v;
    }
    const int start = col->cur_value_start;
    const int len = col->cur_value_len;
    if (len <= 0) {
        // libmdb gives an empty text and a null the same zero length; both read as no value.
        v.isNull = true;
        return v;
    }
    v.isNull = false;
    // The sum is taken in 64 bits so that a damaged position cannot overflow. A value of 8 bytes
    // at 4090 would end at 4098, past the page, and is marked damaged.
    if (start < 0 || qint64(start) + len > kPage) {
        v.damaged = true;
        return v;
    }
    const int size = fixedSize(v.type);
    // A fixed-size value of another length is not decoded, as reading it would take in bytes of
    // its neighbours.
    if (size > 0 && len != size) {
        v.damaged = true;
        return v;
    }
    unsigned char* buf = mdb->pg_buf;
    switch (v.type) {
    case JetType::Byte:
        v.integer = mdb_get_byte(buf, start);
        break;
    case JetType::Int16:
        // The cast restores the sign whatever the library returns: FF FF becomes -1.
        v.integer = qint16(mdb_get_int16(buf, start));
        break;
    case JetType::Int32:
        v.integer = qint32(mdb_get_int32(buf, start));
        break;
    case JetType::Money: {
        qint64 raw = 0;
        // The bytes are stored lowest first, so the loop starts at the highest: 48 E8 01 and five
        // zeros give 125000, which is 12.5. Shifting as unsigned keeps the sign bit out of signed
        // arithmetic.
        for (int i = 7; i >= 0; --i) {
            raw = qint64(quint64(raw) << 8) | buf[start + i];
        }
        v.integer = raw;
        break;
    }
    case JetType::Single:
        // Both forms are kept because widening shows the float's error; singleToDecimal needs the
        // float itself to get back to 0.1.
        v.single = mdb_get_single(buf, start);
        v.real = double(v.single);
        break;
    case JetType::Double:
    // Left as the OLE number, so a date out of range is not noticed here but in oleDateToMoment.
    case JetType::DateTime:
        v.real = mdb_get_double(buf, start);
        break;
    case JetType::Text: {
        bool ok = true;
        v.text = jetconvert::decodeText(QByteArrayView(reinterpret_cast<const char*>(buf) + start, len), &ok);
        // A text with a bad character is still returned, marked not intact; damaged is for bytes
        // that could not be read as a value.
        v.intact = ok;
        break;
    }
    case JetType::Memo: {
        QByteArray raw;
        if (!readMemo(mdb, start, len, raw)) {
            v.damaged = true;
            break;
        }
        bool ok = true;
        v.text = jetconvert::decodeText(raw, &ok);
        v.intact = ok;
        break;
    }
    case JetType::Bool:
    // An unsupported type with stored bytes comes back neither null nor damaged and without
    // content, so callers must look at the type.
    case JetType::Other:
        break;
    }
    return v;
}
