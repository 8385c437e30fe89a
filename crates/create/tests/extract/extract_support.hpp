#pragma once
// Small image XObjects written as PDF text, and the pixels of the PNG files made from them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <png.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_cos/parser.hpp"

namespace extract_test {

using quorvant_cos::object::Dict;
using quorvant_cos::object::Object;
using quorvant_cos::object::Stream;
using Doc = quorvant_cos::document::Document;
using Bytes = std::vector<std::uint8_t>;

inline Object parse(std::string_view text) {
    quorvant_cos::parser::Lexer lex(text, 0);
    auto o = lex.object();
    if (!o) throw std::logic_error("test object does not parse: " + std::string(text));
    return std::move(*o);
}

inline Dict dict(std::string_view text) { return *parse(text).as_dict(); }

inline Stream stream(std::string_view d, Bytes data) { return Stream::from_raw(dict(d), std::move(data)); }

// A decoded PNG: its colour type (2 RGB, 6 RGBA) and its pixels, 3 or 4 bytes each.
struct Png {
    int type = -1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes pixels;
};

inline Png read_png(const Bytes& file) {
    Png out;
    if (file.size() < 33) return out;
    out.type = file[25];
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return out;
    image.format = out.type == 6 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) out.pixels.clear();
    return out;
}

}  // namespace extract_test
