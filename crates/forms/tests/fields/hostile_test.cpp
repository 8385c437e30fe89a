// Hostile forms made in the store: huge page trees, /Parent loops, a widget many fields claim,
// and value and script streams that inflate far beyond what one read may decode.

#include "quorvant_forms/calc_order.hpp"
#include "quorvant_forms/read.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hostile_test {

namespace {

namespace read = quorvant_forms::read;
using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;

Dict dict(std::initializer_list<std::pair<const char*, Object>> entries) {
    Dict d;
    for (const auto& [k, v] : entries) d.set(k, v);
    return d;
}

Object rect() {
    return Object(Array{Object::integer(0), Object::integer(0), Object::integer(10), Object::integer(10)});
}

// A catalog with a form listing `fields` and a page tree of `pages`.
void finish(Document& doc, Array fields, Array kids) {
    const ObjRef form = doc.add(Object(dict({{"Fields", Object(std::move(fields))}})));
    const ObjRef pages = doc.add(Object(dict({{"Type", Object::name("Pages")}, {"Kids", Object(std::move(kids))}})));
    const ObjRef catalog = doc.add(Object(dict({{"Type", Object::name("Catalog")}, {"Pages", Object(pages)}, {"AcroForm", Object(form)}})));
    doc.trailer_mut().set("Root", Object(catalog));
}

// `bytes` zero bytes deflated in pieces, so the test never holds them whole.
std::vector<std::uint8_t> zero_bomb(std::uint64_t bytes) {
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<std::uint8_t> zeros(1 << 20, 0);
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> chunk(1 << 16);
    std::uint64_t left = bytes;
    for (;;) {
        const bool last = left <= zeros.size();
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(last ? left : zeros.size());
        left -= z.avail_in;
        do {
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
        } while (z.avail_out == 0);
        if (last) break;
    }
    deflateEnd(&z);
    return out;
}

TEST(HostileForms, APageTreeOfAMillionReferencesEnds) {
    Document doc = Document::new_empty();
    const ObjRef widget = doc.add(Object(dict({{"Subtype", Object::name("Widget")}, {"FT", Object::name("Tx")}, {"T", Object::string("late")}, {"Rect", rect()}})));
    const ObjRef page = doc.add(Object(dict({{"Type", Object::name("Page")}, {"Annots", Object(Array{Object(widget)})}})));
    Array kids;
    kids.reserve(1'000'002);
    // References to objects that do not exist still count as visited.
    for (std::uint32_t i = 0; i < 1'000'001; ++i) kids.emplace_back(ObjRef{2'000'000 + i, 0});
    kids.emplace_back(page);
    finish(doc, Array{Object(widget)}, std::move(kids));
    const auto read = read::fields_with_adopted(doc);
    ASSERT_EQ(read.fields.size(), 1u);
    ASSERT_EQ(read.fields[0].widgets.size(), 1u);
    EXPECT_FALSE(read.fields[0].widgets[0].page.has_value()) << "the page lies past the walk's bound";
}

TEST(HostileForms, ParentLoopsAndSharedWidgetsEnd) {
    Document doc = Document::new_empty();
    // An adopted widget whose /Parent chain loops: it has no root, so no field.
    const std::uint32_t a = doc.allocate_num();
    const std::uint32_t b = doc.allocate_num();
    doc.set(a, 0, Object(dict({{"Subtype", Object::name("Widget")}, {"FT", Object::name("Tx")}, {"Parent", Object(ObjRef{b, 0})}, {"Rect", rect()}})));
    doc.set(b, 0, Object(dict({{"T", Object::string("b")}, {"Parent", Object(ObjRef{a, 0})}})));
    // One widget in the /Kids of 10,000 fields.
    const ObjRef shared = doc.add(Object(dict({{"Subtype", Object::name("Widget")}, {"Rect", rect()}})));
    Array fields;
    for (int i = 0; i < 10'000; ++i)
        fields.emplace_back(doc.add(Object(dict({{"T", Object::string("f" + std::to_string(i))}, {"FT", Object::name("Tx")}, {"Kids", Object(Array{Object(shared)})}}))));
    const ObjRef page = doc.add(Object(dict({{"Type", Object::name("Page")}, {"Annots", Object(Array{Object(ObjRef{a, 0}), Object(shared)})}})));
    finish(doc, std::move(fields), Array{Object(page)});
    const auto read = read::fields_with_adopted(doc);
    ASSERT_EQ(read.fields.size(), 10'000u);
    EXPECT_EQ(read.adopted, 0u);
    EXPECT_EQ(read.fields[0].widgets.size(), 1u);
    std::size_t widgets = 0;
    for (const auto& f : read.fields) widgets += f.widgets.size();
    EXPECT_EQ(widgets, 1u);
}

TEST(HostileForms, StreamsBeyondTheReadBudgetReadAsAbsent) {
    Document doc = Document::new_empty();
    const auto bomb = zero_bomb(std::uint64_t{1} << 30);
    ASSERT_LT(bomb.size(), 2u << 20) << "a small file";
    Dict filter;
    filter.set("Filter", Object::name("FlateDecode"));
    const ObjRef stream = doc.add(Object(quorvant_cos::Stream::from_raw(filter, bomb)));
    const ObjRef small = doc.add(Object(quorvant_cos::Stream::flate(Dict{}, std::vector<std::uint8_t>{'4', '2'})));
    const auto script = [&](ObjRef js) {
        return Object(dict({{"C", Object(dict({{"S", Object::name("JavaScript")}, {"JS", Object(js)}}))}}));
    };
    Array fields;
    // Every field points at the same bomb: the read's one budget stops them all.
    for (int i = 0; i < 20; ++i)
        fields.emplace_back(doc.add(Object(dict({{"T", Object::string("v" + std::to_string(i))}, {"FT", Object::name("Tx")}, {"Rect", rect()}, {"V", Object(stream)}, {"AA", script(stream)}}))));
    fields.emplace_back(doc.add(Object(dict({{"T", Object::string("ok")}, {"FT", Object::name("Tx")}, {"Rect", rect()}, {"V", Object(small)}}))));
    finish(doc, std::move(fields), Array{});
    const auto read = read::fields_with_adopted(doc);
    ASSERT_EQ(read.fields.size(), 21u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(read.fields[static_cast<std::size_t>(i)].value.empty()) << i;
        EXPECT_EQ(read.fields[static_cast<std::size_t>(i)].actions.calculate_script, std::nullopt) << i;
    }
    // The budget is spent by then: a stream value after it is absent too, never a crash.
    EXPECT_TRUE(read.fields[20].value.empty() || read.fields[20].value == std::vector<std::string>{"42"});
    // A fresh read of just the small value reads it.
    Document fresh = Document::new_empty();
    const ObjRef again = fresh.add(Object(quorvant_cos::Stream::flate(Dict{}, std::vector<std::uint8_t>{'4', '2'})));
    Array one{fresh.add(Object(dict({{"T", Object::string("ok")}, {"FT", Object::name("Tx")}, {"Rect", rect()}, {"V", Object(again)}})))};
    finish(fresh, std::move(one), Array{});
    EXPECT_EQ(read::fields_with_adopted(fresh).fields.at(0).value, std::vector<std::string>{"42"});
    (void)quorvant_forms::calc_order::calculation_order(doc, read.fields);
}

} // namespace

}  // namespace hostile_test
