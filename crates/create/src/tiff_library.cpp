/*
 * Binds libtiff's functions at run time into one shared table, so callers reach them through the
 * object that get() returns. get() fills the table on its first call and gives null when the set
 * is not complete, so the result must be tested before use. The three variadic methods are thin
 * layers over the bound va_list functions.
 */
#include "quorvant_create/tiff_library.hpp"

#include <cstdarg>

#include "quorvant_core/loaded_library.hpp"

namespace quorvant_create {

// C++ can't pass "..." on to another variadic function, so the arguments travel as a va_list.
// Nothing checks them: their types must be those libtiff expects for the tag.
int TiffLibrary::TIFFSetField(TIFF* tif, std::uint32_t tag, ...) const {
    va_list ap;
    va_start(ap, tag);
    const int r = TIFFVSetField(tif, tag, ap);
    va_end(ap);
    return r;
}

int TiffLibrary::TIFFGetField(TIFF* tif, std::uint32_t tag, ...) const {
    va_list ap;
    va_start(ap, tag);
    const int r = TIFFVGetField(tif, tag, ap);
    va_end(ap);
    return r;
}

int TiffLibrary::TIFFGetFieldDefaulted(TIFF* tif, std::uint32_t tag, ...) const {
    va_list ap;
    va_start(ap, tag);
    const int r = TIFFVGetFieldDefaulted(tif, tag, ap);
    va_end(ap);
    return r;
}

const TiffLibrary* TiffLibrary::get() {
    // Runs once, even with concurrent first callers; a null result is kept too, until the process
    // ends.
    static const TiffLibrary* const lib = [] () -> const TiffLibrary* {
        // Static, like the table, because the bound pointers are used long after this lambda
        // returns.
        static quorvant_core::LoadedLibrary so(kTiffSoname);
        static TiffLibrary l;
        so.bind(l.TIFFClientOpenExt, "TIFFClientOpenExt");
        so.bind(l.TIFFClose, "TIFFClose");
        so.bind(l.TIFFIsTiled, "TIFFIsTiled");
        so.bind(l.TIFFOpenOptionsAlloc, "TIFFOpenOptionsAlloc");
        so.bind(l.TIFFOpenOptionsFree, "TIFFOpenOptionsFree");
        so.bind(l.TIFFOpenOptionsSetErrorHandlerExtR, "TIFFOpenOptionsSetErrorHandlerExtR");
        so.bind(l.TIFFOpenOptionsSetWarningHandlerExtR, "TIFFOpenOptionsSetWarningHandlerExtR");
        so.bind(l.TIFFOpenOptionsSetMaxSingleMemAlloc, "TIFFOpenOptionsSetMaxSingleMemAlloc");
        so.bind(l.TIFFRGBAImageOK, "TIFFRGBAImageOK");
        so.bind(l.TIFFRGBAImageBegin, "TIFFRGBAImageBegin");
        so.bind(l.TIFFRGBAImageGet, "TIFFRGBAImageGet");
        so.bind(l.TIFFRGBAImageEnd, "TIFFRGBAImageEnd");
        so.bind(l.TIFFReadDirectory, "TIFFReadDirectory");
        so.bind(l.TIFFReadRGBAImageOriented, "TIFFReadRGBAImageOriented");
        so.bind(l.TIFFReadScanline, "TIFFReadScanline");
        so.bind(l.TIFFScanlineSize, "TIFFScanlineSize");
        so.bind(l.TIFFWriteDirectory, "TIFFWriteDirectory");
        so.bind(l.TIFFWriteScanline, "TIFFWriteScanline");
        so.bind(l.TIFFVSetField, "TIFFVSetField");
        so.bind(l.TIFFVGetField, "TIFFVGetField");
        so.bind(l.TIFFVGetFieldDefaulted, "TIFFVGetFieldDefaulted");
        return so.complete() ? &l : nullptr;
    }();
    return lib;
}

const char* tiff_missing() { return "the TIFF library (libtiff.so.6) is not installed"; }

}  // namespace quorvant_create
