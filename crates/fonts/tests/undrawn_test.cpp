#include "quorvant_cos/object.hpp"
#include "quorvant_fonts/undrawn.hpp"

#include <gtest/gtest.h>

namespace undrawn_test {

namespace qf = quorvant_fonts;
using quorvant_cos::object::Dict;
using quorvant_cos::object::Object;
using quorvant_cos::object::PdfString;

TEST(Undrawn, FirstUndrawable) {
    struct Row {
        const char* text;
        std::optional<char32_t> c;
    };
    const Row rows[] = {
        {"Price: 5 \u20AC\tnet\r\n", std::nullopt},
        {"na\u00EFve \u2122 \u03A9", U'\u03A9'},
        {"a\x07", U'\x07'},
        {"", std::nullopt},
        {"\U0001F600", U'\U0001F600'},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(qf::first_undrawable(r.text), r.c);
    }
}

TEST(Undrawn, MarkKeepsEntryOrder) {
    Dict d;
    d.set("Type", Object::name("Annot"));
    d.set("AP", Object(Dict()));
    qf::set_undrawn_mark(d, U'\u00E9');
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d.entries().back().first, "QVUndrawn");
    EXPECT_EQ(qf::undrawn_mark(d), U'\u00E9');
    EXPECT_EQ(*d.entries().back().second.as_string(), PdfString::text("\u00E9"));
    d.set("Z", Object(1));
    qf::set_undrawn_mark(d, U'\u03A9');
    EXPECT_EQ(d.entries()[2].first, "QVUndrawn"); // replaced in place
    EXPECT_EQ(qf::undrawn_mark(d), U'\u03A9');
    qf::set_undrawn_mark(d, std::nullopt);
    EXPECT_EQ(d.size(), 3u);
    EXPECT_FALSE(qf::undrawn_mark(d));
    qf::set_undrawn_mark(d, std::nullopt);
    EXPECT_EQ(d.size(), 3u);
}

TEST(Undrawn, MarkReadsOnlyDirectStrings) {
    struct Row {
        const char* what;
        Object value;
        std::optional<char32_t> c;
    };
    const Row rows[] = {
        {"name", Object::name("x"), std::nullopt},
        {"reference", Object(quorvant_cos::ObjRef{4, 0}), std::nullopt},
        {"empty", Object::string(""), std::nullopt},
        {"two characters", Object::string("ab"), U'a'},
        {"utf-16", Object(PdfString::text("\u4E2Dx")), U'\u4E2D'},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Dict d;
        d.set("QVUndrawn", r.value);
        EXPECT_EQ(qf::undrawn_mark(d), r.c);
    }
}

TEST(Undrawn, Message) {
    EXPECT_EQ(qf::undrawable_message("the reason", U'\u4E2D'),
              "the standard fonts can't draw \"\u4E2D\" (U+4E2D) in the reason; only Western "
              "European characters can be written there for now");
    struct Row {
        char32_t c;
        const char* shown;
        const char* code;
    };
    const Row rows[] = {
        {U'\u0301', "\\u{301}", "0301"},
        {U'\u03A9', "\u03A9", "03A9"},
        {U'\U0001F600', "\U0001F600", "1F600"},
        {U'"', "\\\"", "0022"},
        {U'\x07', "\\u{7}", "0007"},
        {U'\0', "\\0", "0000"},
        {U'\t', "\\t", "0009"},
        {U'\u00A0', "\\u{a0}", "00A0"},
        {U'\u2003', "\\u{2003}", "2003"},
        {U'\u200B', "\\u{200b}", "200B"},
        {U'\uE000', "\\u{e000}", "E000"},
        {U'\U0010FFFD', "\\u{10fffd}", "10FFFD"},
        {U'\uFF9E', "\uFF9E", "FF9E"},
        {U'\u0378', "\\u{378}", "0378"},
        {U'\\', "\\\\", "005C"},
        {U'\'', "\\'", "0027"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        const std::string m = qf::undrawable_message("x", r.c);
        EXPECT_NE(m.find(std::string("\"") + r.shown + "\" (U+" + r.code + ")"), std::string::npos)
            << m;
    }
}

}  // namespace undrawn_test
