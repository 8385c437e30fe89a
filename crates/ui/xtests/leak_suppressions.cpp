// The session bus library keeps what it allocates for the life of the process; the window
// programs' leak check looks past it.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
