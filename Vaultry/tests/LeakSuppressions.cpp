// Leaks of third-party drivers that the tests cannot mend, kept out of LeakSanitizer's report.
extern "C" const char* __lsan_default_suppressions();

// psqlODBC (either build) keeps a result it made for a statement that failed on the server.
extern "C" const char* __lsan_default_suppressions() { return "leak:psqlodbcw.so\nleak:psqlodbca.so\n"; }
