#pragma once
// Documents with images for the image pass's tests, built object by object: pages with their
// content, forms, and images as Flate samples or JPEG data made by the shared codec (or, for
// YCCK, by libjpeg itself).

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_cos/parser.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_create/jpeg.hpp"

#include <gtest/gtest.h>

#include <cstdio> // before jpeglib.h, which needs FILE

#include <jpeglib.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace optimize_fixture {

using Doc = quorvant_cos::document::Document;
using quorvant_cos::ObjRef;
using quorvant_cos::object::Array;
using quorvant_cos::object::Dict;
using quorvant_cos::object::Object;
using quorvant_cos::object::Stream;
using Samples = std::vector<std::uint8_t>;

// A value written in PDF syntax ("<< /Type /XObject >>", "[0 1]").
inline Object pdf(std::string_view text) {
    quorvant_cos::parser::Lexer lexer(text, 0);
    auto o = lexer.object();
    EXPECT_TRUE(o) << text;
    return o ? std::move(*o) : Object();
}

inline Dict pdf_dict(std::string_view text) {
    Object o = pdf(text);
    const Dict* d = o.as_dict();
    return d ? *d : Dict{};
}

inline Object ref(ObjRef r) {
    return Object(r);
}

inline std::string text_of(const Object& o) {
    std::vector<std::uint8_t> out;
    quorvant_cos::writer::serialize(o, out);
    return std::string(out.begin(), out.end());
}

// The header version, the trailer and every object as syntax (stream data included): what
// "unchanged" compares, since an encrypted save differs each time.
inline std::string snapshot(const Doc& doc) {
    std::string out = doc.version() + text_of(Object(doc.trailer()));
    for (const std::uint32_t num : doc.object_numbers()) {
        const auto o = doc.get(num);
        out += "\n" + std::to_string(num) + " " + text_of(*o);
        if (const Stream* s = o->as_stream())
            out.append(s->data.view().begin(), s->data.view().end());
    }
    return out;
}

// A photograph-like picture: smooth shading with fine texture, which JPEG shortens far more than
// Flate does.
inline Samples photo(std::uint32_t w, std::uint32_t h, int n, std::uint32_t seed = 1) {
    Samples s(static_cast<std::size_t>(w) * h * static_cast<std::size_t>(n));
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c) {
                state = state * 1664525u + 1013904223u;
                const double base =
                    128 + 90 * std::sin((x + 7.0 * c) / 9.0) * std::cos((y + 3.0 * c) / 13.0);
                const double v = base + static_cast<double>(state >> 28) - 8.0;
                s[(static_cast<std::size_t>(y) * w + x) * static_cast<std::size_t>(n) +
                  static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
            }
    return s;
}

inline Samples jpeg_of(const Samples& samples, std::uint32_t w, std::uint32_t h, int n,
                       int quality = 90) {
    auto j = quorvant_create::jpeg_codec::encode(samples, w, h, n, quality);
    EXPECT_TRUE(j);
    return j ? *j : Samples{};
}

// An Adobe APP14 segment with colour transform `transform`, put just after the JFIF segment, or
// in its place (a decoder then takes the transform alone for the colour model).
inline Samples with_adobe(Samples jpeg, std::uint8_t transform, bool drop_jfif = false) {
    const Samples app14{0xFF, 0xEE, 0x00, 0x0E, 'A',  'd',  'o',  'b',
                        'e',  0x00, 0x64, 0x00, 0x00, 0x00, 0x00, transform};
    std::size_t at = 2;
    if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0)
        at = 4 + (std::size_t{jpeg[4]} << 8 | jpeg[5]);
    if (drop_jfif) {
        jpeg.erase(jpeg.begin() + 2, jpeg.begin() + static_cast<std::ptrdiff_t>(at));
        at = 2;
    }
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), app14.begin(), app14.end());
    return jpeg;
}

// CMYK samples written as a YCCK JPEG (Adobe transform 2), as image editors store CMYK.
inline Samples ycck_jpeg(const Samples& cmyk, std::uint32_t w, std::uint32_t h) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, JCS_YCCK);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(cmyk.data() + std::size_t{c.next_scanline} * w * 4);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Samples data(out, out + size);
    std::free(out);
    return data;
}

// The JPEG data without its Adobe APP14 segment.
inline Samples without_adobe(Samples jpeg) {
    for (std::size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;) {
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        if (jpeg[at + 1] == 0xEE) {
            jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(at),
                       jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
            break;
        }
        if (jpeg[at + 1] == 0xDA) break;
        at += 2 + length;
    }
    return jpeg;
}

inline const char* space_of(int n) {
    return n == 1 ? "/DeviceGray" : n == 4 ? "/DeviceCMYK" : "/DeviceRGB";
}

struct Built {
    Doc doc = Doc::new_empty();
    ObjRef pages_ref;
    ObjRef catalog;
    std::vector<ObjRef> pages;
    Array kids;

    Built() {
        pages_ref = doc.add(Object(Dict{}));
        catalog = doc.add(Object(pdf_dict("<< /Type /Catalog >>")));
    }

    ObjRef add(Object o) { return doc.add(std::move(o)); }

    // An image stream: `extra` entries in PDF syntax join Width, Height, ColorSpace and
    // BitsPerComponent (and may replace them).
    ObjRef raw_image(std::uint32_t w, std::uint32_t h, int n, std::string_view extra,
                     Samples data) {
        Dict d =
            pdf_dict("<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                     std::to_string(h) + " /ColorSpace " + space_of(n) + " /BitsPerComponent 8 >>");
        for (const auto& [k, v] : pdf_dict(std::string("<<") + std::string(extra) + ">>"))
            d.set(k, v);
        return add(Object(Stream::from_raw(std::move(d), std::move(data))));
    }
    ObjRef flate_image(std::uint32_t w, std::uint32_t h, int n, std::string_view extra = "",
                       std::uint32_t seed = 1) {
        Dict d =
            pdf_dict("<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                     std::to_string(h) + " /ColorSpace " + space_of(n) + " /BitsPerComponent 8 >>");
        Stream s = Stream::flate(std::move(d), photo(w, h, n, seed));
        // After the encoding, so that a /Filter among them names another filter for the data.
        for (const auto& [k, v] : pdf_dict(std::string("<<") + std::string(extra) + ">>"))
            s.dict.set(k, v);
        return add(Object(std::move(s)));
    }
    ObjRef jpeg_image(std::uint32_t w, std::uint32_t h, int n, std::string_view extra = "",
                      int quality = 90) {
        return raw_image(w, h, n, std::string("/Filter /DCTDecode ") + std::string(extra),
                         jpeg_of(photo(w, h, n), w, h, n, quality));
    }
    ObjRef form(std::string_view content, std::string_view dict_text) {
        Dict d = pdf_dict(std::string("<< /Type /XObject /Subtype /Form /BBox [0 0 1000 1000] ") +
                          std::string(dict_text) + " >>");
        return add(Object(Stream::from_raw(std::move(d), Samples(content.begin(), content.end()))));
    }
    ObjRef content(std::string_view text) {
        return add(Object(Stream::flate(
            Dict{}, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))));
    }
    // A page of 612 × 792 drawing `content` with `resources` ("<< /XObject << /Im0 5 0 R >> >>").
    ObjRef page(std::string_view content_text, Dict resources, std::string_view extra = "") {
        Dict d = pdf_dict(std::string("<< /Type /Page /MediaBox [0 0 612 792] ") +
                          std::string(extra) + " >>");
        d.set("Parent", ref(pages_ref));
        d.set("Resources", Object(std::move(resources)));
        if (!d.get("Contents")) d.set("Contents", ref(content(content_text)));
        const ObjRef p = add(Object(std::move(d)));
        pages.push_back(p);
        kids.push_back(ref(p));
        finish();
        return p;
    }
    void finish() {
        Dict tree = pdf_dict("<< /Type /Pages >>");
        tree.set("Kids", Object(kids));
        tree.set("Count", Object::integer(static_cast<std::int64_t>(kids.size())));
        doc.set(pages_ref.num, 0, Object(std::move(tree)));
        Dict cat = pdf_dict("<< /Type /Catalog >>");
        cat.set("Pages", ref(pages_ref));
        doc.set(catalog.num, 0, Object(std::move(cat)));
        doc.trailer_mut().set("Root", ref(catalog));
    }
    std::string save() const {
        auto bytes = quorvant_cos::writer::write_full(doc, {});
        EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }
};

// "<< /XObject << /Im0 7 0 R /Im1 8 0 R >> >>" for the given images, named Im0, Im1, …
inline Dict xobjects(std::initializer_list<std::pair<std::string, ObjRef>> items) {
    Dict x;
    for (const auto& [name, r] : items)
        x.set(name, ref(r));
    Dict res;
    res.set("XObject", Object(std::move(x)));
    return res;
}

} // namespace optimize_fixture
