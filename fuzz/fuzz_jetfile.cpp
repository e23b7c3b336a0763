// Our reading of the rows of an old file: damage on the pages that hold rows and long values (never
// the catalog, whose damage only libmdb reads, and which the import survives in its reading child)
// must come out as damaged or refused values, never as a read beyond what libmdb handed over.
#include "FuzzSupport.h"

#include "core/QrlError.h"
#include "migration/JetFile.h"
#include "migration/MdbImport.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <vector>

namespace {

constexpr int kPage = 4096;
// The damaged copy each input is written to, removed when the fuzzer ends.
char gPath[4096];

struct Base
{
    QByteArray bytes;
    // The pages of rows and of long values: data pages whose owner is neither the catalog (page 2)
    // nor the file itself (the usage maps).
    std::vector<int> rowPages;
    QString path;
};

const Base& base()
{
    static const Base b = [] {
        Base b;
        QFile f(qEnvironmentVariable("QRL_FUZZ_JET_BASE"));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "fuzz_jetfile: set QRL_FUZZ_JET_BASE to a Jet 4 file\n");
            std::abort();
        }
        b.bytes = f.readAll();
        for (int p = 1; p < b.bytes.size() / kPage; ++p) {
            const char* page = b.bytes.constData() + qsizetype(p) * kPage;
            const quint32 owner = quint8(page[4]) | quint8(page[5]) << 8 | quint8(page[6]) << 16 |
                                  quint32(quint8(page[7])) << 24;
            if (page[0] == 0x01 && owner != 0 && owner != 2) {
                b.rowPages.push_back(p);
            }
        }
        std::snprintf(gPath, sizeof gPath, "%s/fuzz_jetfile_%d.mdb",
                      QFile::encodeName(QDir::tempPath()).constData(), int(::getpid()));
        std::atexit([] { ::unlink(gPath); });
        b.path = QFile::decodeName(gPath);
        return b;
    }();
    return b;
}

mdbimport::Kind kindFor(JetType type)
{
    switch (type) {
    case JetType::Bool:
        return mdbimport::Kind::YesNo;
    case JetType::DateTime:
        return mdbimport::Kind::Moment;
    case JetType::Text:
    case JetType::Memo:
        return mdbimport::Kind::Text;
    case JetType::Single:
        return mdbimport::Kind::Length;
    default:
        return mdbimport::Kind::Amount;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzApplication();
    const Base& b = base();
    if (b.rowPages.empty()) {
        return 0;
    }
    // Patches: a page of rows, an offset in it, and up to 32 bytes to write there.
    QByteArray bytes = b.bytes;
    FuzzInput in(data, size);
    for (int patches = 0; patches < 16 && in.remaining() > 0; ++patches) {
        const int page = b.rowPages[in.byte() % b.rowPages.size()];
        const int offset = in.value<uint16_t>() % kPage;
        const int length = std::min<int>(in.byte() % 33, kPage - offset);
        for (int i = 0; i < length; ++i) {
            bytes[qsizetype(page) * kPage + offset + i] = char(in.byte());
        }
    }
    {
        QFile f(b.path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
            std::abort();
        }
    }
    try {
        const std::unique_ptr<JetFile> file = JetFile::open(b.path);
        for (const QString& name : file->tableNames()) {
            const std::unique_ptr<JetTable> table = file->table(name);
            for (qint64 rows = 0; rows < 10000 && table->next(); ++rows) {
                for (int c = 0; c < int(table->columns().size()); ++c) {
                    const JetValue v = table->value(c);
                    mdbimport::TargetColumn column;
                    column.name = table->columns()[size_t(c)].name;
                    column.kind = kindFor(v.type);
                    QVariant out;
                    QString why;
                    if (!mdbimport::ConvertValue(column, v, out, why)) {
                        FUZZ_CHECK(!why.isEmpty(), "a refusal without a reason");
                    }
                }
            }
        }
    } catch (const QrlError&) {
    }
    return 0;
}
