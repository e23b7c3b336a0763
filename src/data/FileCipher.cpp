/*
 * Derives the raw key of an encrypted database file and hands it, with the cipher settings, to the
 * engine. The salt decides the derivation: SchemeOf reads its first four bytes, and derive follows
 * with scrypt or PBKDF2. To open a file, SaltOfFile's result goes to KeySpec, and KeySpec's text
 * to Apply before anything reads the database; for a new file the salt comes from NewSalt. Derived
 * keys are kept in one cache, shared by all threads under a mutex.
 */
#include "data/FileCipher.h"

#include "core/QrlError.h"

#include <sqlcipher/sqlite3.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

#include <list>
#include <mutex>
#include <utility>

namespace filecipher {

namespace {

const QString kSource = QStringLiteral("filecipher");

constexpr char kMark = 'Q';
constexpr unsigned char kScryptScheme = 1;
constexpr int kScryptR = 8;
constexpr int kScryptP = 1;
// The engine's own derivation of the files made before.
constexpr int kEarlierRounds = 64000;
constexpr int kNewScryptLogN = 15;
constexpr int kNewPageSize = 4096;

int log2Of(int n)
{
    // Finds the smallest l with 2^l >= n: 4096 gives 12. The result is exact only for powers of
    // two; 5000 would give 13.
    int l = 0;
    while ((1 << l) < n) {
        ++l;
    }
    return l;
}

QByteArray derive(const QString& password, const QByteArray& salt)
{
    const QByteArray pw = password.toUtf8();
    const Scheme scheme = SchemeOf(salt);
    QByteArray key(kKeySize, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(key.data());
    const auto* s = reinterpret_cast<const unsigned char*>(salt.constData());
    int ok = 0;
    if (scheme.scrypt) {
        // With scryptLogN 15, N is 32768: scrypt needs 32 MiB and the limit below comes to 64 MiB.
        const uint64_t n = uint64_t(1) << scheme.scryptLogN;
        // scrypt needs 128 * r * N bytes; the limit leaves room above that and refuses absurd salts.
        const uint64_t memory = 256 * uint64_t(kScryptR) * n;
        ok = EVP_PBE_scrypt(pw.constData(), size_t(pw.size()), s, size_t(salt.size()), n, kScryptR, kScryptP,
                            memory, out, size_t(key.size()));
    } else {
        ok = PKCS5_PBKDF2_HMAC_SHA1(pw.constData(), int(pw.size()), s, int(salt.size()), kEarlierRounds,
                                    int(key.size()), out);
    }
    // Both OpenSSL calls return 1 on success; any other result is reported as lack of memory.
    if (ok != 1) {
        throw QrlError(SQLITE_NOMEM, QStringLiteral("資料庫金鑰無法產生（記憶體不足）"), kSource);
    }
    return key;
}

// The keys derived in this process, by a digest of password and salt, newest first: the start-up
// handle, the shared connection, the print engine's, the designer's and the grids' all open the
// same file.
class KeyCache
{
  public:
    QByteArray keyFor(const QString& password, const QByteArray& salt)
    {
        // The digest serves as the cache's id, so the list holds no password.
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(salt);
        h.addData(password.toUtf8());
        const QByteArray id = h.result();
        {
            std::lock_guard lock(mMutex);
            for (auto it = mKeys.begin(); it != mKeys.end(); ++it) {
                if (it->first == id) {
                    // splice moves the node without copying it, so the iterator is still valid for
                    // the return below.
                    mKeys.splice(mKeys.begin(), mKeys, it);
                    return it->second;
                }
            }
        }
        // Derived with the lock released, so lookups of other keys need not wait for a slow
        // derivation. Threads that miss at the same time each derive, and get equal keys.
        const QByteArray key = derive(password, salt);
        std::lock_guard lock(mMutex);
        mKeys.emplace_front(id, key);
        while (mKeys.size() > kKept) {
            // The key unused for longest is at the back; its bytes are overwritten before the
            // memory is freed.
            OPENSSL_cleanse(mKeys.back().second.data(), size_t(mKeys.back().second.size()));
            mKeys.pop_back();
        }
        return key;
    }

  private:
    static constexpr size_t kKept = 16;
    std::mutex mMutex;
    std::list<std::pair<QByteArray, QByteArray>> mKeys;
};

KeyCache& keyCache()
{
    static KeyCache cache;
    return cache;
}

// The major version of the linked SQLCipher: its defaults, and the names of some settings, differ.
int libraryMajor()
{
    static const int major = [] {
        sqlite3* db = nullptr;
        int found = 3;
        if (sqlite3_open(":memory:", &db) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA cipher_version", -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW) {
                found = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                            .split('.')
                            .value(0)
                            .toInt();
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return found;
    }();
    return major;
}

} // namespace

Scheme SchemeOf(const QByteArray& salt)
{
    Scheme s;
    // The size is tested first because the later bytes are read by index. A salt that fails any
    // test here or below counts as that of a file made before, not as an error.
    if (salt.size() != kSaltSize || salt.at(0) != kMark ||
        static_cast<unsigned char>(salt.at(1)) != kScryptScheme) {
        return s;
    }
    // A byte above 127 turns negative where char is signed; the range test refuses it either way.
    const int logN = salt.at(2);
    const int logPage = salt.at(3);
    // The bounds keep page sizes to 512 through 65536 bytes and N to 2^22, for which scrypt
    // already needs 4 GiB.
    if (logN < 10 || logN > 22 || logPage < 9 || logPage > 16) {
        return s;
    }
    s.scrypt = true;
    s.scryptLogN = logN;
    s.pageSize = 1 << logPage;
    return s;
}

Scheme NewScheme()
{
    Scheme s;
    s.scrypt = true;
    s.scryptLogN = kNewScryptLogN;
    s.pageSize = kNewPageSize;
    return s;
}

QByteArray NewSalt(const Scheme& scheme)
{
    QByteArray salt(kSaltSize, Qt::Uninitialized);
    // All 16 bytes are filled first and the first four then overwritten; the other way round the
    // marks would be lost. For NewScheme they become 'Q', 1, 15 and 12.
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    salt[0] = kMark;
    salt[1] = char(kScryptScheme);
    salt[2] = char(scheme.scryptLogN);
    salt[3] = char(log2Of(scheme.pageSize));
    return salt;
}

QByteArray SaltOfFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    // A short read gives an empty salt, the same answer as a file that cannot be opened.
    const QByteArray salt = f.read(kSaltSize);
    return salt.size() == kSaltSize ? salt : QByteArray();
}

QByteArray KeySpec(const QString& password, const QByteArray& salt)
{
    // The 32-byte key gives 64 hex digits and the salt 32. SQLCipher takes 96 digits in this form
    // as a raw key with its salt and runs no password derivation.
    return "x'" + keyCache().keyFor(password, salt).toHex() + salt.toHex() + "'";
}

int Apply(sqlite3* db, const QByteArray& keySpec, int pageSize)
{
    // The key comes first, since the settings below apply to the cipher it attaches. A wrong key
    // is not noticed here, only when the engine first decrypts a page.
    int rc = sqlite3_key(db, keySpec.constData(), int(keySpec.size()));
    if (rc != SQLITE_OK) {
        return rc;
    }
    // Every setting the file was made with, whatever the library's defaults: the iteration count is
    // that of the engine's own derivation, which a raw key skips.
    QByteArray settings = "PRAGMA kdf_iter = 64000; PRAGMA fast_kdf_iter = 2; PRAGMA cipher_use_hmac = ON; "
                          "PRAGMA cipher_hmac_pgno = le; PRAGMA cipher_hmac_salt_mask = \"x'3a'\"; ";
    // SQLCipher 4 must be told to use SHA1, because its own defaults are SHA512.
    if (libraryMajor() >= 4) {
        settings +=
            "PRAGMA cipher_hmac_algorithm = HMAC_SHA1; PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1; "
            "PRAGMA cipher_plaintext_header_size = 0; ";
    } else {
        settings += "PRAGMA cipher = 'aes-256-cbc'; ";
    }
    settings += "PRAGMA cipher_page_size = " + QByteArray::number(pageSize) + ";";
    return sqlite3_exec(db, settings.constData(), nullptr, nullptr, nullptr);
}

} // namespace filecipher
