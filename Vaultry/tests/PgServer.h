// A private PostgreSQL server for the tests: its own cluster in a temporary folder, on a free
// loopback port, stopped and removed when the process ends.
#pragma once

#include <string>

namespace vaultry_test {

struct PgServer {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string user = "vesk_test";
    // Holds ';' and braces on purpose: every connection proves that values are quoted.
    std::string password = "pw;{x}";
    std::string folder;
};

// Starts the server on first use (initdb, then pg_ctl start; as the "postgres" system user when
// the process runs as root, since the server refuses root) and returns it. Throws
// std::runtime_error with the tool's output when the server cannot start. The binaries are
// taken from $VESK_PG_BINDIR, else from the newest /usr/lib/postgresql/<version>/bin.
const PgServer& SharedPgServer();

}  // namespace vaultry_test
