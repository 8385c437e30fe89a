// Page content streams: reading them under a budget, splicing operators, and writing back only
// the streams that changed, never over damaged data.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_content/pieces.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_filters/flate.hpp"
#include "text_support.hpp"

namespace splice_test {

namespace {

using namespace text_test;
namespace lines = quorvant_edit::text::lines;
using lines::SpliceEdit;

// The three parts belong to one reading of a page: an index into ops is what splice hands its
// callback, and an operator's range is an offset into the bytes of pieces. Mixing parts from two
// readings would edit the wrong bytes.
struct Joined {
    lines::StreamList streams;
    quorvant_content::Pieces pieces;
    std::vector<interp::Op> ops;
};

Joined joined(const Doc& doc) {
    auto page = lines::page_dict(doc, 0);
    EXPECT_TRUE(page);
    auto streams = lines::content_streams(doc, *page);
    EXPECT_TRUE(streams) << streams.error().message();
    Joined j{std::move(*streams), {}, {}};
    // The streams were moved into j, so the join must read j.streams and not the emptied local.
    j.pieces = lines::join(j.streams);
    // The streams are parsed as one run of bytes, with ends marking where each stops.
    j.ops = quorvant_content::parse_pieces(j.pieces.bytes, j.pieces.ends).ops;
    return j;
}

std::string text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// With array false, /Contents is a plain reference to the first stream and later ones are not
// listed, so datas must then hold at least one item.
Doc with_streams(const std::vector<std::string>& datas, bool array = true) {
    Doc doc = edit_test::one_page("/Resources " + resources());
    std::vector<quorvant_cos::ObjRef> refs;
    for (const auto& d : datas) refs.push_back(edit_test::add_stream(doc, d));
    if (array) {
        edit_test::set_contents(doc, refs);
    } else {
        // Object 3, generation 0 is the page dictionary.
        EXPECT_TRUE(doc.update_dict(3, 0, [&](Dict& d) { d.set("Contents", Object(refs[0])); }));
    }
    return doc;
}

TEST(Splice, EditsBytesInPlace) {
    // Each row edits the operator whose name is `at` (the first such) of the stream "q (a)Tj(b)Tj
    // Q" or of a second piece.
    struct Row {
        const char* name;
        std::string content;
        // The first two characters name the operator and an optional digit says which occurrence
        // to edit: "Tj2" is the second Tj. An empty value edits nothing.
        std::string at;
        // The operators to write, then whether the old one stays after them. The default writes
        // none and keeps the old one.
        SpliceEdit edit;
        std::string want;
    };
    const interp::Op cm("cm", {Object::integer(1), Object::integer(0), Object::integer(0),
                               Object::integer(1), Object::integer(5), Object::integer(5)});
    const interp::Op tj("Tj", {Object::string("X")});
    // An edit covers the operator with its operands but not the white space around them, so
    // deleting from "q (a) Tj  (b)" leaves three spaces. A written operator ends in a newline, and
    // gets one in front unless it follows a space or starts the stream. The NUL row passes its
    // lengths, 10 and 12, because a plain literal would end at the NUL.
    const std::vector<Row> rows = {
        {"keep", "q (a)Tj(b)Tj Q", "", {}, "q (a)Tj(b)Tj Q"},
        {"delete", "q (a) Tj  (b) Tj Q", "Tj", {{}, false}, "q   (b) Tj Q"},
        {"replace after a string", "q (a)Tj(b)Tj Q", "Tj2", {{tj}, false}, "q (a)Tj\n(X) Tj\n Q"},
        {"replace after a space", "q (a) Tj (b) Tj Q", "Tj2", {{tj}, false}, "q (a) Tj (X) Tj\n Q"},
        {"replace after NUL", std::string("q\0(b) Tj Q", 10), "Tj", {{tj}, false},
         std::string("q\0\n(X) Tj\n Q", 12)},
        {"insert before", "q (a) Tj Q", "Tj", {{cm}, true}, "q 1 0 0 1 5 5 cm\n(a) Tj Q"},
        {"at the very start", "(a)Tj", "Tj", {{tj}, false}, "(X) Tj\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const Doc doc = with_streams({r.content});
        const Joined j = joined(doc);
        int seen = 0;
        const std::string want_name = r.at.substr(0, 2);
        const int want_count = r.at.size() > 2 ? r.at[2] - '0' : 1;
        const auto out = lines::splice(j.pieces, j.ops, [&](std::size_t i) {
            // The order of the tests matters: seen goes up only for operators with the wanted
            // name. This counts on splice asking once for each operator, in order.
            if (r.at.empty() || j.ops[i].name != want_name || ++seen != want_count) return SpliceEdit{};
            return r.edit;
        });
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(text(out[0]), r.want);
    }
}

TEST(Splice, RewrittenContentsReplacesOnlyChangedStreams) {
    Doc doc = with_streams({"q ", "BT (a) Tj ET", "Q "});
    // A stream dictionary with keys of its own.
    const auto keyed = doc.add(Object(quorvant_cos::Stream::from_raw(
        dict("<< /Length 12 /DecodeParms << /Predictor 1 >> /DL 12 /QVMark /Kept >>"),
        edit_test::bytes_of("BT (a) Tj ET"))));
    // The middle item now refers to the stream with its own keys, so the edit below has a
    // dictionary to carry over.
    auto refs = edit_test::content_refs(doc);
    refs[1] = keyed;
    edit_test::set_contents(doc, refs);
    Joined j = joined(doc);
    ASSERT_EQ(j.streams.size(), 3u);
    EXPECT_EQ(j.streams[1].entry, Object(keyed));

    // Keeping everything gives the same bytes and the same /Contents.
    const auto same = lines::splice(j.pieces, j.ops, [](std::size_t) { return SpliceEdit{}; });
    const auto kept = lines::rewritten_contents(doc, j.streams, same);
    ASSERT_TRUE(kept);
    // An unchanged result must equal the value already on the page, not merely an array with the
    // same data.
    EXPECT_EQ(*kept, *doc.get(3)->as_dict()->get("Contents"));

    const auto out = lines::splice(j.pieces, j.ops, [&](std::size_t i) {
        return j.ops[i].name == "Tj" ? SpliceEdit{{}, false} : SpliceEdit{};
    });
    const auto changed = lines::rewritten_contents(doc, j.streams, out);
    ASSERT_TRUE(changed);
    const auto* arr = changed->as_array();
    ASSERT_NE(arr, nullptr);
    ASSERT_EQ(arr->size(), 3u);
    EXPECT_EQ((*arr)[0], j.streams[0].entry);
    EXPECT_EQ((*arr)[2], j.streams[2].entry);
    const auto fresh = (*arr)[1].as_ref();
    ASSERT_TRUE(fresh);
    // The edited data goes into a new object. PDF lets pages share a content stream, so changing
    // the old object could alter another page.
    EXPECT_NE(*fresh, keyed);
    const auto made = doc.get(fresh->num);
    const Dict& d = made->as_stream()->dict;
    EXPECT_EQ(d.name("Filter"), std::optional<std::string_view>("FlateDecode"));
    EXPECT_EQ(d.name("QVMark"), std::optional<std::string_view>("Kept"));
    // /Length, /DL and /DecodeParms described the old 12 bytes and would be false for the new
    // Flate data. /QVMark says nothing about the encoding, so it is carried over.
    EXPECT_EQ(d.get("Length"), nullptr);
    EXPECT_EQ(d.get("DL"), nullptr);
    EXPECT_EQ(d.get("DecodeParms"), nullptr);
    // Both spaces around the deleted "(a) Tj" remain.
    EXPECT_EQ(edit_test::data_of(doc, *fresh), "BT  ET");
}

// When /Contents is a bare reference, the rewritten value is one too, to a new object, and not a
// one-item array.
TEST(Splice, SingleStreamStaysSingle) {
    Doc doc = with_streams({"BT (a) Tj ET"}, false);
    Joined j = joined(doc);
    ASSERT_EQ(j.streams.size(), 1u);
    EXPECT_TRUE(j.streams[0].entry.as_ref().has_value());
    const auto out = lines::splice(j.pieces, j.ops, [&](std::size_t i) {
        return j.ops[i].name == "Tj" ? SpliceEdit{{}, false} : SpliceEdit{};
    });
    const auto contents = lines::rewritten_contents(doc, j.streams, out);
    ASSERT_TRUE(contents);
    ASSERT_TRUE(contents->as_ref().has_value());
    EXPECT_NE(*contents->as_ref(), *j.streams[0].entry.as_ref());
}

TEST(Splice, TheDecodeBudgetBoundsTheReading) {
    const Doc doc = with_streams({std::string(1000, ' '), "q Q"});
    auto page = lines::page_dict(doc, 0);
    ASSERT_TRUE(page);
    quorvant_cos::budget::DecodeBudget small;
    // The first stream decodes to 1000 bytes, over the 500 left, so the whole reading fails
    // instead of returning only the streams that fit.
    small.limit = small.remaining = 500;
    const auto got = lines::content_streams_within(doc, *page, small);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message().rfind("the page content is too large to read: ", 0), 0u)
        << got.error().message();

    // A /Contents item that is not a stream reads as empty; the others stay.
    Doc odd = with_streams({"q Q"});
    ASSERT_TRUE(odd.update_dict(3, 0, [](Dict& d) {
        d.set("Contents", Object(obj("[4 0 R (text) 99 0 R]")));
    }));
    const Joined j = joined(odd);
    // Items that give no data still take a place, so a stream's index stays equal to its index in
    // the array.
    ASSERT_EQ(j.streams.size(), 3u);
    EXPECT_EQ(text(j.streams[0].bytes), "q Q");
    EXPECT_TRUE(j.streams[1].bytes.empty());
    EXPECT_TRUE(j.streams[2].bytes.empty());
}

// The first stream is cut Flate data holding "Broken part"; the second holds "Whole part".
Doc damaged_page() {
    Doc doc = edit_test::one_page("/Resources " + resources());
    // The text comes first so that it lies before the cut and can still be decoded.
    std::string first = "BT /F1 10 Tf 100 700 Td (Broken part) Tj ET\n";
    // Path filler that does not compress away; a cut inside it leaves operands, not a comment
    // that would run on into the next stream.
    for (int i = 0; i < 4000; ++i) {
        // The products modulo a prime give scattered numbers: i = 1 writes "7919 4999 m" and i = 2
        // writes "5831 25 m". The largest product, 3999 * 104729, still fits a 32-bit int.
        first += std::to_string(i * 7919 % 10007) + " " + std::to_string(i * 104729 % 9973) + " m\n";
    }
    const std::vector<std::uint8_t> plain(first.begin(), first.end());
    auto packed = quorvant_filters::flate::encode(plain);
    // Half of the compressed bytes are dropped, so decoding starts well and then runs out of data.
    packed.resize(packed.size() / 2);
    const auto broken =
        doc.add(Object(quorvant_cos::Stream::from_raw(dict("<< /Filter /FlateDecode >>"), packed)));
    const auto whole =
        edit_test::add_stream(doc, "BT /F1 10 Tf 100 600 Td (Whole part) Tj ET");
    edit_test::set_contents(doc, {broken, whole});
    return doc;
}

TEST(Splice, DamagedStreamsAreReadButNeverWritten) {
    Doc doc = damaged_page();
    const auto got = lines::text_lines(doc, 0);
    ASSERT_TRUE(got) << got.error().message();
    std::vector<std::string> texts;
    for (const auto& l : *got) texts.push_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Broken part", "Whole part"}));

    Joined j = joined(doc);
    ASSERT_TRUE(j.streams[0].damaged);
    EXPECT_FALSE(j.streams[1].damaged);
    // Both streams have a Tj, so the name alone is not enough: stream_of turns the operator's
    // offset in the joined bytes into a stream index.
    const auto second_tj = [&](std::size_t i) {
        return j.ops[i].name == "Tj" && lines::stream_of(j.pieces, j.ops[i].range.start) == 1;
    };
    const auto first_tj = [&](std::size_t i) {
        return j.ops[i].name == "Tj" && lines::stream_of(j.pieces, j.ops[i].range.start) == 0;
    };
    const interp::Op tj("Tj", {Object::string("Edited")});

    const auto touch_second = lines::splice(j.pieces, j.ops, [&](std::size_t i) {
        return second_tj(i) ? SpliceEdit{{tj}, false} : SpliceEdit{};
    });
    const auto ok = lines::rewritten_contents(doc, j.streams, touch_second);
    ASSERT_TRUE(ok) << ok.error().message();
    const auto* arr = ok->as_array();
    ASSERT_NE(arr, nullptr);
    // Damage in a stream whose bytes did not change is no obstacle, since its old entry is reused
    // as it stands.
    EXPECT_EQ((*arr)[0], j.streams[0].entry);
    EXPECT_NE((*arr)[1], j.streams[1].entry);

    // Taken after the successful rewrite, which added an object of its own, so that the comparison
    // covers the refused call alone.
    const auto before = doc.read_state();
    const auto touch_first = lines::splice(j.pieces, j.ops, [&](std::size_t i) {
        return first_tj(i) ? SpliceEdit{{tj}, false} : SpliceEdit{};
    });
    // Writing this stream back would keep only what could be decoded before the cut, and the rest
    // would be lost.
    const auto refused = lines::rewritten_contents(doc, j.streams, touch_first);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "the page content is damaged, so this text can't be rewritten");
    EXPECT_TRUE(before.matches(doc));
}

}  // namespace

}  // namespace splice_test
