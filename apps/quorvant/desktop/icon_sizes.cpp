// Build-time tool: writes the program's icon at the sizes the desktop's icon theme asks for.
//   qv-icon-sizes SOURCE.png OUTDIR SIZE...   writes OUTDIR/SIZE.png for each SIZE
// The source is the large RGBA picture the window shows; smaller sizes are filtered down in
// linear light with premultiplied alpha, so the tile's edges stay clean at 16 px.
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: qv-icon-sizes SOURCE.png OUTDIR SIZE...\n");
        return 2;
    }
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load(argv[1], &w, &h, &channels, 4);
    if (!pixels) {
        std::fprintf(stderr, "qv-icon-sizes: cannot read %s: %s\n", argv[1], stbi_failure_reason());
        return 1;
    }
    int status = 0;
    for (int i = 3; i < argc; ++i) {
        char* end = nullptr;
        long size = std::strtol(argv[i], &end, 10);
        if (!end || *end != '\0' || size < 1 || size > 4096) {
            std::fprintf(stderr, "qv-icon-sizes: bad size %s\n", argv[i]);
            status = 2;
            continue;
        }
        const int s = static_cast<int>(size);
        std::vector<unsigned char> out(static_cast<std::size_t>(s) * static_cast<std::size_t>(s) * 4);
        if (!stbir_resize_uint8_srgb(pixels, w, h, 0, out.data(), s, s, 0, 4, 3, 0)) {
            std::fprintf(stderr, "qv-icon-sizes: cannot scale to %d\n", s);
            status = 1;
            continue;
        }
        const std::string path = std::string(argv[2]) + "/" + std::to_string(s) + ".png";
        if (!stbi_write_png(path.c_str(), s, s, 4, out.data(), s * 4)) {
            std::fprintf(stderr, "qv-icon-sizes: cannot write %s\n", path.c_str());
            status = 1;
        }
    }
    stbi_image_free(pixels);
    return status;
}
