// LeakSanitizer suppressions of test binaries that draw text: fontconfig keeps caches for the life
// of the process (pango fills them on first use), which the leak checker reports at exit.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
