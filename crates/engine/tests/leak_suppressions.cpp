// The system recognizer, its image library and the OpenMP runtime are not built with the leak
// checker and keep one-time allocations for the life of the process. Matched by library only:
// a leak in this program's own code is still reported.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libtesseract.so\nleak:liblept.so\nleak:libgomp.so\nleak:libopencv_dnn.so\nleak:libopencv_core.so\n";
}
