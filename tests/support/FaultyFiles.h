#pragma once

#include <QString>

// Disk faults on demand, below the database engine: a file layer that passes every call through to
// the real one until a test arms a fault for the files under one folder. It stays installed as the
// engine's default file layer for the rest of the process; unarmed it changes nothing.
namespace faultyfiles {

enum class Fault {
    None,
    WriteError, // every write and sync fails as an I/O error (a file that became unwritable)
    DiskFull,   // every write fails as a full disk
};

// Installs the layer (once); files opened before it are not watched, so call it before opening.
void install();
// Installs the layer and arms `fault` for the files whose path begins with `folder`, after
// `okWrites` more writes have gone through; with `failures` at 0 or more, only that many writes
// are refused (the cause goes away by itself).
void arm(const QString& folder, Fault fault, int okWrites = 0, int failures = -1);
// Lets every call through again.
void heal();
// Writes refused since the fault was armed.
int refusedWrites();

} // namespace faultyfiles
