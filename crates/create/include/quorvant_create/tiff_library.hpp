#pragma once
// libtiff, loaded with the first TIFF read or written rather than by the loader with the program:
// with the WebP, LERC, JBIG and deflate libraries it brings, it would be mapped and bound at every
// start of every program that links the image readers or the page exports. Include it only
// where TIFF is read or written: it brings libtiff's own header.
//
// The calls keep libtiff's names, so that a call reads as it would linked: tiff_calls().TIFFClose(t).

#include <tiffio.h>

#include <cstdint>

namespace quorvant_create {

inline constexpr const char* kTiffSoname = "libtiff.so.6";

struct TiffLibrary {
    decltype(&::TIFFClientOpenExt) TIFFClientOpenExt = nullptr;
    decltype(&::TIFFClose) TIFFClose = nullptr;
    decltype(&::TIFFIsTiled) TIFFIsTiled = nullptr;
    decltype(&::TIFFOpenOptionsAlloc) TIFFOpenOptionsAlloc = nullptr;
    decltype(&::TIFFOpenOptionsFree) TIFFOpenOptionsFree = nullptr;
    decltype(&::TIFFOpenOptionsSetErrorHandlerExtR) TIFFOpenOptionsSetErrorHandlerExtR = nullptr;
    decltype(&::TIFFOpenOptionsSetWarningHandlerExtR) TIFFOpenOptionsSetWarningHandlerExtR = nullptr;
    decltype(&::TIFFOpenOptionsSetMaxSingleMemAlloc) TIFFOpenOptionsSetMaxSingleMemAlloc = nullptr;
    decltype(&::TIFFRGBAImageOK) TIFFRGBAImageOK = nullptr;
    decltype(&::TIFFRGBAImageBegin) TIFFRGBAImageBegin = nullptr;
    decltype(&::TIFFRGBAImageGet) TIFFRGBAImageGet = nullptr;
    decltype(&::TIFFRGBAImageEnd) TIFFRGBAImageEnd = nullptr;
    decltype(&::TIFFReadDirectory) TIFFReadDirectory = nullptr;
    decltype(&::TIFFReadRGBAImageOriented) TIFFReadRGBAImageOriented = nullptr;
    decltype(&::TIFFReadScanline) TIFFReadScanline = nullptr;
    decltype(&::TIFFScanlineSize) TIFFScanlineSize = nullptr;
    decltype(&::TIFFWriteDirectory) TIFFWriteDirectory = nullptr;
    decltype(&::TIFFWriteScanline) TIFFWriteScanline = nullptr;
    decltype(&::TIFFVSetField) TIFFVSetField = nullptr;
    decltype(&::TIFFVGetField) TIFFVGetField = nullptr;
    decltype(&::TIFFVGetFieldDefaulted) TIFFVGetFieldDefaulted = nullptr;

    // libtiff's variadic calls, through their va_list forms.
    int TIFFSetField(TIFF* tif, std::uint32_t tag, ...) const;
    int TIFFGetField(TIFF* tif, std::uint32_t tag, ...) const;
    int TIFFGetFieldDefaulted(TIFF* tif, std::uint32_t tag, ...) const;

    // Loaded once per process; null when the library or one of its calls is missing.
    static const TiffLibrary* get();
};

// The loaded library, for code that runs only on a TIFF opened through it (get() was not null).
inline const TiffLibrary& tiff_calls() { return *TiffLibrary::get(); }

// "the TIFF library (libtiff.so.6) is not installed"
const char* tiff_missing();

}  // namespace quorvant_create
