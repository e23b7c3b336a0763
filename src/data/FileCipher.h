#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

// How the encrypted file is keyed, and every cipher parameter it was made with.
//
// The first 16 bytes of a file are its salt, stored in the clear by the engine. A file made by this
// version has a salt that names how its key is derived: "Q", the scheme (1: scrypt with r = 8, p = 1),
// log2 of scrypt's N and log2 of the page size, then 12 random bytes. The key is derived here, once
// per process for a password and salt, and handed to the engine as a raw key, so every further
// connection to the file costs no derivation. A file made before (any other salt) was keyed by the
// engine itself with SQLCipher 3.4's defaults (PBKDF2-HMAC-SHA1, 64,000 rounds); its key is derived
// here the same way, so it opens as it always did.
//
// Either way the cipher is AES-256-CBC with an HMAC-SHA1 of every page (its key derived by 2 rounds
// of PBKDF2-HMAC-SHA1), set explicitly at every open, in SQLCipher 3.4's words and, when the linked
// library is SQLCipher 4, in its own, whose defaults differ.
namespace filecipher {

constexpr int kSaltSize = 16;
constexpr int kKeySize = 32;

struct Scheme
{
    // Made by this version: its key from scrypt; otherwise the engine's own PBKDF2.
    bool scrypt = false;
    int scryptLogN = 0;
    // 0 for a file made before, whose page size is not written anywhere: 4096, then 1024, are tried.
    int pageSize = 0;
};

// What a file's salt says it was made with.
Scheme SchemeOf(const QByteArray& salt);

// The scheme of a new file: scrypt with N = 2^15 (32 MiB and about 0.1 s for one derivation).
Scheme NewScheme();

// A new salt naming a scheme.
QByteArray NewSalt(const Scheme& scheme);

// The salt at the start of a file; empty when the file is shorter than one.
QByteArray SaltOfFile(const QString& path);

// The engine's key for a password and salt: "x'" + key + salt in hex + "'". Derived once per process
// for each password and salt. Throws QrlError when the derivation fails.
QByteArray KeySpec(const QString& password, const QByteArray& salt);

// Keys an engine handle and sets every cipher parameter before the file is first read; pageSize is
// the scheme's, or the one being tried for a file made before. Returns the engine's result code.
int Apply(sqlite3* db, const QByteArray& keySpec, int pageSize);

} // namespace filecipher
