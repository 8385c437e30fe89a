# A Debian package of the installed layout: `cpack -G DEB` in a release tree. Its dependencies
# are the shared libraries the program really links, found by dpkg-shlibdeps, so the package
# installs with apt-get on a fresh Debian 12 and never names a library it does not use.
set(CPACK_PACKAGE_NAME quorvant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestrelon PDF project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kestrelon PDF, an open-source PDF workbench")
set(CPACK_PACKAGE_DESCRIPTION
    "Reads, edits, fills, signs, organizes, redacts and converts PDF files, locally and\nprivately: no telemetry, no account and no cloud processing.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kestrelon PDF contributors <noreply@invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The SVG library is loaded at run time (with the first icon drawn), so dpkg-shlibdeps cannot see
# it. xdg-utils gives the association check its xdg-mime and opens links; zenity is the file
# dialog where no desktop portal answers. The desktop's database and icon caches are refreshed by
# the triggers of the packages that own them.
# The system recognizer's English data is a data package, which dpkg-shlibdeps cannot see either;
# nor the recognizer's, network, archive and TIFF libraries, loaded when first used. The text
# recognizer's network runner (lib/quorvant) is a file of the package, whose libraries
# dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "librsvg2-2, tesseract-ocr-eng, libtesseract5, libcurl4, libarchive13, libtiff6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, zenity")
# `cpack` installs only what the package holds, without building the benchmarks and tools of
# the tree first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
include(CPack)
