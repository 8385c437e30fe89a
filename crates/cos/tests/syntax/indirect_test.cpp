/*
 * Tests `parse_indirect_in`, which reads an object header and its body at a byte offset and gives
 * the reference with the object, and `EndstreamOffsets`, the list of "endstream" positions it
 * turns to when /Length does not fit. Most tests go through `parse_at`, which passes no image;
 * those about shared data, a short image or threads call the function directly. A direct or
 * resolved /Length is tried first, the search comes second, and the dictionary then holds the
 * length found.
 */
#include "quorvant_cos/parser.hpp"
#include "quorvant_testkit/fixture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace indirect_test {

namespace {

using quorvant_cos::CosError;
using quorvant_cos::ObjRef;
using quorvant_cos::bytes::SharedBuf;
using quorvant_cos::parser::EndstreamOffsets;
using quorvant_cos::parser::LengthResolver;
using quorvant_cos::parser::no_length;
using quorvant_cos::parser::parse_indirect_in;
using namespace quorvant_cos::object;

// Borrows the characters, so the text must outlive the span.
std::span<const std::uint8_t> span_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Copies the text into a shared, constant buffer that streams can view and keep alive; it no
// longer depends on `s`.
SharedBuf image_of(std::string_view s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// By default there is no image, indirect lengths get no answer and no list of offsets is shared
// between calls.
auto parse_at(std::string_view text, std::size_t offset = 0,
              const LengthResolver& resolve = no_length, const EndstreamOffsets* ends = nullptr) {
    return parse_indirect_in(span_of(text), nullptr, offset, resolve, ends);
}

// Success gives "(ok)", so an input that parses by surprise shows up as a plain mismatch of text.
std::string err_of(std::string_view text, std::size_t offset = 0) {
    auto r = parse_at(text, offset);
    return r ? "(ok)" : r.error().message();
}

// A marker text instead of a null dereference lets the comparison fail readably when the object is
// not a stream.
std::string data_of(const Object& o) {
    const Stream* s = o.as_stream();
    if (!s) return "(not a stream)";
    auto v = s->data.view();
    return {reinterpret_cast<const char*>(v.data()), v.size()};
}

TEST(ParseIndirect, Bodies) {
    struct Case {
        std::string_view text;
        std::size_t offset;
        ObjRef ref;
        Object want;
    };
    // A missing "endobj" is accepted, and a stray ")" or "]" as the body reads as null. Large
    // header numbers are clamped: 4294967296 becomes 4294967295 and 70000 becomes 65535. Blanks
    // and comments before the header are skipped. "streamx" is not the keyword, so the dictionary
    // stands alone.
    const Case cases[] = {
        {"1 0 obj 42 endobj", 0, {1, 0}, Object::integer(42)},
        {"1 0 obj 42", 0, {1, 0}, Object::integer(42)},
        {"1 0 obj ) endobj", 0, {1, 0}, Object()},
        {"1 0 obj ] %c\n endobj", 0, {1, 0}, Object()},
        {"4294967296 70000 obj null", 0, {4294967295u, 65535}, Object()},
        {"+7 +2 obj true", 0, {7, 2}, Object::boolean(true)},
        {"xx\n %c\n 3 0 obj 5 0 R endobj", 2, {3, 0}, Object(ObjRef{5, 0})},
        {"1 0 obj<</A 1>>streamx", 0, {1, 0}, Object::integer(0)}, // dictionary alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = parse_at(c.text, c.offset);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(r->first, c.ref);
        // Integer 0 is used in the table as a mark for "some dictionary"; a row that really
        // expects 0 would need another mark.
        if (c.want == Object::integer(0)) {
            EXPECT_EQ(r->second.kind(), ObjectKind::Dictionary);
        } else {
            EXPECT_EQ(r->second, c.want);
        }
    }
}

TEST(ParseIndirect, HeaderErrors) {
    struct Case {
        std::string_view text;
        std::size_t offset;
        std::string message;
    };
    // The offset is that of the token refused: "1 0 objx" fails at 4, where the word begins. A
    // start of 99 in a text of 7 bytes is an error at 99. A minus sign is refused, and so is
    // 18446744073709551616, which does not fit in 64 bits and is therefore not clamped.
    const Case cases[] = {
        {"1 0 obj endobj", 0, "syntax error at byte 8: unexpected keyword \"endobj\""},
        {"-1 0 obj 5", 0, "syntax error at byte 0: expected object header"},
        {"  x 1 0 obj 5", 2, "syntax error at byte 2: expected object header"},
        {"1 0 objx 5", 0, "syntax error at byte 4: expected 'obj'"},
        {"1 0\n  5", 0, "syntax error at byte 6: expected 'obj'"},
        {"1 0 obj", 99, "syntax error at byte 99: expected object header"},
        {"1 0 obj (abc", 0, "syntax error at byte 12: unterminated string"},
        {"18446744073709551616 0 obj 1", 0, "syntax error at byte 0: expected object header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(err_of(c.text, c.offset), c.message);
    }
}

TEST(ParseIndirect, StreamDataStart) {
    struct Case {
        std::string_view text;
        std::string data;
    };
    // After "stream" one line end is skipped, be it CR LF, LF or a lone CR, with any blanks before
    // it. Without a line end the blank belongs to the data, so " abc" has 4 bytes. With /Length 0
    // the first newline ends the keyword's line and the second stands before "endstream".
    const Case cases[] = {
        {"1 0 obj<</Length 3>>stream\r\nabc\nendstream", "abc"},
        {"1 0 obj<</Length 3>>stream\nabc\nendstream", "abc"},
        {"1 0 obj<</Length 3>>stream\rabc\nendstream", "abc"},
        {"1 0 obj<</Length 3>>stream  \t\nabc\nendstream", "abc"},
        {"1 0 obj<</Length 4>>stream abc\nendstream", " abc"},
        {"1 0 obj<</Length 3>>\n%c\nstream\nabc endstream", "abc"},
        {"1 0 obj<</Length 0>>stream\n\nendstream", ""},
        {"1 0 obj<</Length 3>>stream\nabc%c\nendstream", "abc"}, // comment before endstream
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = parse_at(c.text);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(data_of(r->second), c.data);
        EXPECT_EQ(r->second.as_stream()->dict.integer("Length"),
                  static_cast<std::int64_t>(c.data.size()));
    }
}

TEST(ParseIndirect, WrongLengthsFindEndstream) {
    EndstreamOffsets shared;
    // The lengths are too long, too short, negative, real, unanswered, too large for an integer,
    // so large that adding the start would overflow, or absent. One line end before "endstream"
    // (CR LF, LF or CR) is not data, so each row comes to the same 6 bytes.
    const std::string_view cases[] = {
        "1 0 obj<</Length 30>>stream\nabcdef\r\nendstream",
        "1 0 obj<</Length 2>>stream\nabcdef\nendstream",
        "1 0 obj<</Length -6>>stream\nabcdef\rendstream",
        "1 0 obj<</Length 6.0>>stream\nabcdef\nendstream",
        "1 0 obj<</Length 9 0 R>>stream\nabcdef\nendstream",
        "1 0 obj<</Length 99999999999999999999>>stream\nabcdef\nendstream",
        "1 0 obj<</Length 9223372036854775807>>stream\nabcdef\nendstream",
        "1 0 obj<</Filter/X>>stream\nabcdef\nendstream",
        "1 0 obj<</Length 6>>stream\nabcdefendstreamx\nendstream",
    };
    for (auto text : cases) {
        SCOPED_TRACE(text);
        // The search must give the same result with and without a list of offsets.
        for (bool with_list : {false, true}) {
            SCOPED_TRACE(with_list);
            EndstreamOffsets fresh;
            auto r = parse_at(text, 0, no_length, with_list ? &fresh : nullptr);
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(data_of(r->second), "abcdef");
            const Dict& d = r->second.as_stream()->dict;
            EXPECT_EQ(d.integer("Length"), 6);
            // A corrected /Length keeps its place, index 0; where it was absent it is appended, so
            // it comes after /Filter at index 1.
            EXPECT_EQ(d.position("Length").second, d.get("Filter") ? 1u : 0u);
        }
    }
    // The list is computed on first need and then reused.
    std::string_view good = "1 0 obj<</Length 3>>stream\nabc\nendstream";
    // /Length 3 is right here, so the list must not be built although one is offered.
    ASSERT_TRUE(parse_at(good, 0, no_length, &shared));
    EXPECT_FALSE(shared.computed());
}

TEST(ParseIndirect, ResolverAnswersIndirectLength) {
    // "ab endstream c" is 14 bytes long and contains the keyword, so only a length that is trusted
    // before any search can give all of it.
    std::string_view text = "1 0 obj<</Length 9 0 R>>stream\nab endstream c\nendstream";
    int calls = 0;
    LengthResolver resolve = [&](ObjRef r) -> std::optional<std::int64_t> {
        ++calls;
        if (r == ObjRef{9, 0}) return 14;
        return std::nullopt;
    };
    auto r = parse_at(text, 0, resolve);
    ASSERT_TRUE(r);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(data_of(r->second), "ab endstream c");
    // Without the answer the first "endstream" ends it.
    auto s = parse_at(text);
    ASSERT_TRUE(s);
    // The blank before the keyword stays in the data, since no more than a line end is taken off.
    EXPECT_EQ(data_of(s->second), "ab ");
}

TEST(ParseIndirect, StreamErrors) {
    // Byte 27 is where the data begin: 7 for the header, 13 for the dictionary, 6 for "stream" and
    // 1 for the newline.
    EXPECT_EQ(err_of("1 0 obj<</Length 3>>stream\nabc"),
              "syntax error at byte 27: stream without endstream");
    EXPECT_EQ(err_of("1 0 obj<</Length 3>>stream\n"),
              "syntax error at byte 27: stream without endstream");
    EXPECT_EQ(err_of("1 0 obj<<>>stream"), "syntax error at byte 17: stream without endstream");
    // An image that does not hold the bytes parsed is refused, never read past its end.
    std::string_view text = "1 0 obj<</Length 3>>stream\nabc\nendstream";
    // The image ends at byte 20, before the data at 27 to 30, although the span holds them all.
    auto small = image_of(text.substr(0, 20));
    auto r = parse_indirect_in(span_of(text), small, 0, no_length, nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "syntax error at byte 27: stream data past the end of the file");
}

TEST(ParseIndirect, StreamDataViewsTheImage) {
    std::string text = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj<</Length {{len}}>>stream\nhello world\nendstream\nendobj\n");
    auto image = image_of(text);
    auto at = text.find("1 0 obj");
    auto r = parse_indirect_in(span_of(text), image, at, no_length, nullptr);
    ASSERT_TRUE(r) << r.error().message();
    const Stream* s = r->second.as_stream();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->data.buf(), image); // a view, not a copy
    EXPECT_EQ(data_of(r->second), "hello world");
    // The view keeps the image alive after every other owner is gone.
    Object kept = r->second;
    image.reset();
    // The image is a copy, so overwriting the text shows that the data are not read from the span
    // that was parsed.
    text.assign(text.size(), 'x');
    EXPECT_EQ(data_of(kept), "hello world");
}

TEST(EndstreamOffsets, ComputedOnceForAllThreads) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        // 200 objects of under 60 bytes each stay far below 99999, so each length runs past the
        // end and each parse needs the list.
        text += std::to_string(i + 1) + " 0 obj<</Length 99999>>stream\nxx" + std::to_string(i) +
                "\nendstream\nendobj\n";
    }
    std::vector<std::size_t> starts;
    for (std::size_t at = text.find(" 0 obj"); at != std::string::npos;
         at = text.find(" 0 obj", at + 1)) {
        std::size_t s = at;
        // Goes back from " 0 obj" to the start of the line, where the object number begins.
        while (s > 0 && text[s - 1] != '\n')
            --s;
        starts.push_back(s);
    }
    EXPECT_EQ(EndstreamOffsets::compute(span_of(text)).size(), 200u);
    // One byte short of the keyword, so nothing may match; the next line is the shortest text that
    // does, at offset 0.
    EXPECT_TRUE(EndstreamOffsets::compute(span_of("endstrea")).empty());
    EXPECT_EQ(EndstreamOffsets::compute(span_of("endstream")), (std::vector<std::size_t>{0}));

    auto image = image_of(text);
    EndstreamOffsets shared;
    std::vector<std::thread> threads;
    // One counter for each thread, so that no two threads write the same element and no lock is
    // needed.
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < starts.size(); ++i) {
                auto r = parse_indirect_in(span_of(text), image, starts[i], no_length, &shared);
                if (!r || data_of(r->second) != "xx" + std::to_string(i)) ++bad[t];
            }
        });
    }
    // The joins must come before `bad` is read, and before the text and list that the threads use
    // by reference go away.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(bad, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_TRUE(shared.computed());
    // A list built for other bytes is a programming error, never a read outside them.
    std::string_view other = "1 0 obj<<>>stream\nx\nendstream";
    // The dictionary has no /Length, which makes the parser consult the list, and its offsets were
    // computed for a much longer text.
    EXPECT_THROW((void)parse_indirect_in(span_of(other), nullptr, 0, no_length, &shared),
                 std::logic_error);
}

} // namespace

}  // namespace indirect_test
