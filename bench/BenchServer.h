#pragma once

#include <QString>

class Database;

// The server a benchmark runs on, as connection parameters: QRL_BENCH_SERVER's, or a throw-away
// cluster on this machine with durable commits over its socket, started once per program and stopped
// and removed when it ends.
QString benchServer();

// Makes the schema with the demo data on an empty server database and loads the sales of `from`
// (a file) into it, with their day totals and the transaction numbers' sequence past them.
void loadServer(Database& to, Database& from);
