#pragma once

#include "migration/MdbImport.h"

#include <functional>

// The reading child of an import: libmdb runs only there, so a file that crashes it takes only that process.
namespace mdbimport {

// Runs work in a child process that ends with this one and hands back the child's decoded report. Throws
// a QrlError when the child cannot start, is killed by a signal (a file that crashes the Jet reader), ends
// otherwise than normally, or sends back the error that stopped it.
Result ReadInChild(const QString& oldFile, const std::function<Result()>& work);

// The files of a database being written at path, removed by RemoveTemporaryFiles until disarmed.
void ArmRemoval(const QString& path);
void DisarmRemoval();

// A database file and the journals beside it.
void RemoveDatabaseFiles(const QString& path);

} // namespace mdbimport
