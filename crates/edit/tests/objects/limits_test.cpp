// The gate in front of object selection, on generated pages at and just past each limit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects_support.hpp"

namespace limits_test {

namespace {

using namespace objects_test;

std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// A Flate stream that decodes to a comment of `size` bytes: one operator-free line.
ObjRef big_stream(Doc& doc, std::size_t size) {
    std::vector<std::uint8_t> data(size, 'x');
    data[0] = '%';
    return doc.add(Object(Stream::flate(Dict{}, data)));
}

std::string gate(const Doc& doc, std::uint64_t page = 0) {
    auto r = obj::checked_streams(doc, page);
    return r ? "<passed " + std::to_string(r->size()) + ">" : r.error().message();
}

const char* const kDecode = "the page content cannot be decoded within its size limit";
const char* const kDeep = "the page graphics state is nested too deeply";
const char* const kOps = "this page has too many content operations for group selection";
const char* const kMissing = "a page content stream is missing";

}  // namespace

TEST(CheckedStreams, ContentsAbsentSingleOrListed) {
    EXPECT_EQ(gate(one_page()), "<passed 0>");
    EXPECT_EQ(gate(one_page(), 1), "page 2 does not exist");

    Doc single = one_page();
    const ObjRef s = add_stream(single, "q Q");
    ASSERT_TRUE(single.update_dict(3, 0, [&](Dict& d) { d.set("Contents", Object(s)); }));
    auto r = obj::checked_streams(single, 0);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].entry, Object(s));
    EXPECT_EQ(std::string((*r)[0].bytes.begin(), (*r)[0].bytes.end()), "q Q");
}

TEST(CheckedStreams, StreamCountAndMissingStreams) {
    for (const std::size_t n : {std::size_t{10'000}, std::size_t{10'001}}) {
        Doc doc = one_page();
        const ObjRef empty = add_stream(doc, "");
        set_contents(doc, std::vector<ObjRef>(n, empty));
        EXPECT_EQ(gate(doc), n == 10'000
                                 ? "<passed 10000>"
                                 : "this page has too many content streams to select objects together");
    }
    for (const Object& odd : {Object(), Object(Dict{}), Object::integer(4)}) {
        Doc doc = one_page();
        const ObjRef s = add_stream(doc, "q Q");
        Array list{Object(s), odd};
        ASSERT_TRUE(doc.update_dict(3, 0, [&](Dict& d) { d.set("Contents", Object(list)); }));
        EXPECT_EQ(gate(doc), kMissing);
    }
    // A reference to nothing resolves to null.
    Doc dangling = one_page("/Contents 40 0 R");
    EXPECT_EQ(gate(dangling), kMissing);
}

TEST(CheckedStreams, UndecodableStreamsGiveOneSentence) {
    Dict flate;
    flate.set("Filter", Object::name("FlateDecode"));
    Dict unknown;
    unknown.set("Filter", Object::name("NoSuchDecode"));
    // A valid deflate stream cut short: the decoder recovers a part of it.
    std::vector<std::uint8_t> whole(4000, 'q');
    for (std::size_t i = 1; i < whole.size(); i += 2) whole[i] = ' ';
    const auto full = Stream::flate(Dict{}, whole);
    const auto raw = full.data.view();
    const std::string truncated(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(raw.size() / 2));
    // The plain decoder hands back what it recovered; the gate refuses it, since a move would
    // write the part back as the whole stream.
    {
        const auto cut = Stream::from_raw(flate, bytes_of(truncated));
        EXPECT_TRUE(cut.decoded_within(1 << 20).has_value());
    }
    for (const auto& [data, dict] : std::vector<std::pair<std::string, Dict>>{
             {"not deflate data at all", flate}, {"q Q", unknown}, {truncated, flate}}) {
        Doc doc = one_page();
        set_contents(doc, {add_stream(doc, "q"), add_stream(doc, data, dict)});
        EXPECT_EQ(gate(doc), kDecode);
    }
}

TEST(CheckedStreams, DecodedSizeLimitsPerStreamAndPage) {
    constexpr std::size_t MiB = std::size_t{1} << 20;
    Doc two = one_page();
    const ObjRef sixty = big_stream(two, 60 * MiB);
    set_contents(two, {sixty, sixty});
    EXPECT_EQ(gate(two), "<passed 2>");
    Doc three = two;
    set_contents(three, {sixty, sixty, big_stream(three, 9 * MiB)});
    EXPECT_EQ(gate(three), kDecode);
    Doc one = one_page();
    set_contents(one, {big_stream(one, 64 * MiB + 1)});
    EXPECT_EQ(gate(one), kDecode);
    Doc exactly = one_page();
    set_contents(exactly, {big_stream(exactly, 64 * MiB)});
    EXPECT_EQ(gate(exactly), "<passed 1>");
}

TEST(CheckedStreams, OperatorsAndNestingAcrossStreams) {
    struct Case {
        std::vector<std::string> streams;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{repeat("q ", 1024)}, "<passed 1>"},
        {{repeat("q ", 1025)}, kDeep},
        {{repeat("q ", 1000), repeat("q ", 25)}, kDeep},
        // q in one stream, its Q in the next.
        {{repeat("q ", 1024), "Q q"}, "<passed 2>"},
        {{repeat("q ", 1024), "q Q"}, kDeep},
        // Extra Q never takes the depth below 0.
        {{repeat("Q ", 50) + repeat("q ", 1024)}, "<passed 1>"},
        {{repeat("Q ", 50), repeat("q ", 1025)}, kDeep},
        {{repeat("n ", 60'000), repeat("n ", 40'000)}, "<passed 2>"},
        {{repeat("n ", 60'000), repeat("n ", 40'001)}, kOps},
        // The count is judged before the nesting of the same stream.
        {{repeat("q ", 1025) + repeat("n ", 100'000)}, kOps},
    };
    for (const Case& c : cases) {
        Doc doc = one_page();
        std::vector<ObjRef> refs;
        for (const auto& s : c.streams) refs.push_back(add_stream(doc, s));
        set_contents(doc, refs);
        EXPECT_EQ(gate(doc), c.expected) << c.streams.size() << " " << c.streams[0].substr(0, 8);
    }
}

}  // namespace limits_test
