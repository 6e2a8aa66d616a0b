// LeakSanitizer suppressions of the test binary: fontconfig's process-wide caches, which pango
// fills on first use and which live until the process ends by design.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
