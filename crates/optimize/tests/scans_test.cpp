// Progressive JPEG data with more scans than the codec reads fails the image; the same picture in
// fewer scans is read. The files are written here with libjpeg and a scan script of our own.

#include "quorvant_optimize/images.hpp"

#include <jpeglib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace optimize_scans_test {

namespace {

namespace images = quorvant_optimize::images;

// Every coefficient of every component in its own scans, each bit plane below `top` in a
// refinement scan of its own: top + 1 scans per coefficient, 64 (top + 1) per component.
std::vector<std::uint8_t> progressive(int components, int size, int top) {
    std::vector<jpeg_scan_info> scans;
    for (int c = 0; c < components; ++c) {
        for (int k = 0; k < 64; ++k) {
            scans.push_back({1, {c, 0, 0, 0}, k, k, 0, top});
            for (int al = top - 1; al >= 0; --al)
                scans.push_back({1, {c, 0, 0, 0}, k, k, al + 1, al});
        }
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    jpeg_mem_dest(&cinfo, &out, &out_size);
    cinfo.image_width = static_cast<JDIMENSION>(size);
    cinfo.image_height = static_cast<JDIMENSION>(size);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(size * components));
    while (cinfo.next_scanline < cinfo.image_height) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<std::uint8_t>((i * 7 + cinfo.next_scanline * 13) & 0xFF);
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> bytes(out, out + out_size);
    std::free(out);
    return bytes;
}

TEST(ProgressiveScans, MoreThanAThousandFailTheImage) {
    EXPECT_TRUE(images::jpeg_samples(progressive(1, 16, 10), 16, 16, 1, false)); // 704 scans
    EXPECT_TRUE(images::jpeg_samples(progressive(3, 16, 4), 16, 16, 3, true));   // 960 scans
    EXPECT_FALSE(images::jpeg_samples(progressive(3, 16, 5), 16, 16, 3, true));  // 1,152 scans
    EXPECT_FALSE(images::jpeg_samples(progressive(3, 16, 10), 16, 16, 3, true)); // 2,112 scans
}

} // namespace

} // namespace optimize_scans_test
