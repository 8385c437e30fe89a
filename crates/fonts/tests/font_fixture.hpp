#pragma once
// Test helpers: font dictionaries written as PDF text in an empty document, and tiny TrueType
// programs whose tables are the point of a test.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_cos/parser.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace fonts_test {

using quorvant_cos::document::Document;
using quorvant_cos::object::Dict;
using quorvant_cos::object::Object;
using quorvant_cos::object::Stream;
using quorvant_fonts::pdf::Metrics;

inline Object parse(std::string_view text) {
    quorvant_cos::parser::Lexer lex(text, 0);
    auto r = lex.object();
    EXPECT_TRUE(r) << text;
    return r ? *r : Object();
}

class FontDoc {
  public:
    Document doc = Document::new_empty();

    // Adds an object and gives the text of a reference to it.
    std::string add(std::string_view text) { return ref(doc.add(parse(text))); }
    std::string add_stream(std::string_view dict, std::string_view data) {
        const Object d = parse(dict);
        Stream s =
            Stream::from_raw(*d.as_dict(), std::vector<std::uint8_t>(data.begin(), data.end()));
        return ref(doc.add(Object(std::move(s))));
    }
    Metrics font(std::string_view dict) const {
        const Object d = parse(dict);
        EXPECT_TRUE(d.as_dict()) << dict;
        return Metrics::from_dict(doc, d.as_dict() ? *d.as_dict() : Dict());
    }

  private:
    static std::string ref(quorvant_cos::ObjRef r) {
        return fmt::format("{} {} R", r.num, r.generation);
    }
};

// A TrueType program with the given loca offsets (short format), one advance per glyph and a
// (3,1) Unicode character map, or a (3,0) symbol map when `symbol`.
struct TinyTtf {
    std::vector<std::uint32_t> loca; // glyph count + 1 entries, even values
    std::vector<std::uint16_t> advances;
    std::map<std::uint16_t, std::uint16_t> cmap; // character -> glyph
    bool symbol = false;
    std::uint16_t units_per_em = 1000;

    std::string build() const;
};

} // namespace fonts_test
