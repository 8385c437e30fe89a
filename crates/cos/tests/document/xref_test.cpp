// The cross-reference index and the section readers on small hand-made sections.

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <string>
#include <vector>

#include "document/reader.hpp"
#include "quorvant_cos/document/xref.hpp"
#include "quorvant_filters/flate.hpp"

namespace xref_test {

namespace {

using namespace std::string_literals;
using quorvant_cos::document::EntryMap;
using quorvant_cos::document::FileBytes;
using quorvant_cos::document::XrefEntry;
using quorvant_cos::document::XrefIndex;
using quorvant_cos::document::XrefRange;
using quorvant_cos::document::XrefRevisionSection;
using quorvant_cos::document::XrefSection;
namespace reader = quorvant_cos::document::reader;

// The result is made from the string's own pointer and length, so the string has to stay alive and
// unchanged while it is in use.
FileBytes bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The section carries its rows in its own data, with one range from position 0 and a stride of the
// three widths added up. Lookups on it therefore need no file bytes, and the tests pass an empty
// view. `rows` should hold `count` times that stride.
XrefSection stream_section(std::vector<std::uint8_t> rows, std::uint8_t w0, std::uint8_t w1,
                           std::uint8_t w2, std::uint32_t first, std::uint32_t count) {
    XrefSection s;
    s.data = std::make_shared<const std::vector<std::uint8_t>>(std::move(rows));
    s.widths[0] = w0;
    s.widths[1] = w1;
    s.widths[2] = w2;
    s.ranges.push_back(XrefRange{0, std::uint64_t{w0} + w1 + w2, first, count});
    s.entry_count = count;
    return s;
}

// A classic section over `text`, one range per (position, first, count).
XrefSection table(std::vector<XrefRange> ranges) {
    // No data is set here, so the range positions count into the file bytes handed to lookup, and
    // the same bytes must be passed each time.
    XrefSection s;
    s.ranges = std::move(ranges);
    for (const auto& r : s.ranges) s.entry_count += r.count;
    s.has_entries = true;
    return s;
}

TEST(XrefIndex, ClassicRowsAndRanges) {
    // Rows of 20 bytes; ranges "0 3" at 0 and "10 2" at 60.
    const std::string text =
        "0000000000 65535 f\r\n0000000100 00000 n\r\n0000000000 00000 n\r\n"
        "0000000200 70000 n\r\n0000000300 x n\r\n";
    const auto file = bytes_of(text);
    // Object 11 is the second row of the second range, at 60 + 20 = 80. With "x" in place of five
    // digits only 16 bytes are left there, and the row must still be read.
    const XrefSection s = table({XrefRange{0, 20, 0, 3}, XrefRange{60, 20, 10, 2}});
    struct Row {
        std::uint32_t num;
        std::optional<XrefEntry> entry;
    };
    // InUse takes the generation first and the offset second. Numbers 3 and 9 fall between the two
    // ranges and 12 lies just past the last one, which pins both ends of each range.
    const Row rows[] = {
        {0, XrefEntry::Free{65535}},
        {1, XrefEntry::InUse{0, 100}},
        {2, std::nullopt},  // "n" at offset 0 is no entry
        {3, std::nullopt},          {9, std::nullopt},
        {10, XrefEntry::InUse{65535, 200}},  // generation 70000 clamps
        {11, XrefEntry::InUse{0, 300}},      // generation "x" reads as 0
        {12, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.num);
        EXPECT_EQ(s.lookup(r.num, file), r.entry);
    }
}

TEST(XrefIndex, StreamRows) {
    // W [1 2 1]: 01 0010 00 and 02 0005 03; then a row of type 7.
    const auto s = stream_section({1, 0, 0x10, 0, 2, 0, 5, 3, 7, 0, 1, 0}, 1, 2, 1, 4, 3);
    // Numbers start at 4 and fields are read high byte first: 00 10 is offset 16 for object 4, and
    // 00 05 is stream 5 with index 3 for object 5.
    EXPECT_EQ(s.lookup(4, {}), XrefEntry(XrefEntry::InUse{0, 16}));
    EXPECT_EQ(s.lookup(5, {}), XrefEntry(XrefEntry::Compressed{5, 3}));
    // An unknown row type answers nothing; it is not turned into a free entry.
    EXPECT_EQ(s.lookup(6, {}), std::nullopt);
    // W [0 2 1]: every row is type 1; a zero offset answers nothing.
    const auto t = stream_section({0, 9, 1, 0, 0, 0}, 0, 2, 1, 0, 2);
    // With no type byte a row is three bytes: 00 09 is the offset and 01 the generation.
    EXPECT_EQ(t.lookup(0, {}), XrefEntry(XrefEntry::InUse{1, 9}));
    EXPECT_EQ(t.lookup(1, {}), std::nullopt);
    // A stream number beyond 32 bits saturates.
    const auto u = stream_section({2, 1, 0, 0, 0, 0, 0, 0, 0, 4}, 1, 8, 1, 0, 1);
    // The eight-byte field holds 2 to the power 56. Cutting it to its low 32 bits would give
    // stream 0, a wrong but plausible number, so the largest value is expected instead.
    EXPECT_EQ(u.lookup(0, {}), XrefEntry(XrefEntry::Compressed{4294967295u, 4}));
}

TEST(XrefIndex, NewestSectionDecidesAndHybridFillsGaps) {
    const std::string text = "0000000500 00000 n\r\n0000000000 00000 f\r\n0000000900 00000 n\r\n";
    const auto file = bytes_of(text);
    XrefIndex::Sections secs;
    // Newest: 5 free (row at 20), 7 free (row 20), 8 in use at 900 (row 40).
    XrefRevisionSection newest;
    // The second range may have a stride of 0 because it holds a single row; it reuses the free
    // row at 20 for object 7.
    newest.section = table({XrefRange{20, 20, 5, 1}, XrefRange{20, 0, 7, 1},
                                  XrefRange{40, 20, 8, 1}});
    // Partner: 7 and 8 compressed.
    newest.xref_stm = stream_section({2, 0, 12, 3, 2, 0, 12, 4}, 1, 2, 1, 7, 2);
    XrefRevisionSection older;
    older.section = table({XrefRange{0, 20, 5, 1}});
    // Sections go in newest first, since lookup takes their order as their age.
    secs.sections.push_back(std::move(newest));
    secs.sections.push_back(std::move(older));
    const XrefIndex index(std::move(secs));
    // The free entry in the newest section ends the search, so the older offset 500 must not bring
    // object 5 back. Object 7 is free in the table but its partner places it; object 8 is in use
    // in the table, which outranks the partner.
    EXPECT_EQ(index.lookup(5, file), XrefEntry(XrefEntry::Free{0}));
    EXPECT_EQ(index.lookup(7, file), XrefEntry(XrefEntry::Compressed{12, 3}));
    EXPECT_EQ(index.lookup(8, file), XrefEntry(XrefEntry::InUse{0, 900}));
    // Free numbers are left out of object_numbers, while the map and names() keep them: object 5
    // counts there, and object 6, listed nowhere, does not.
    EXPECT_EQ(index.object_numbers(file), (std::vector<std::uint32_t>{7, 8}));
    const auto m = index.to_map(file);
    EXPECT_EQ(m.size(), 3u);
    EXPECT_TRUE(index.names(5, file));
    EXPECT_FALSE(index.names(6, file));
}

TEST(XrefIndex, EntryMapFirstWinsAndStaysSorted) {
    auto m = EntryMap::from_items_first_wins({{9, XrefEntry::Free{1}},
                                              {3, XrefEntry::InUse{0, 10}},
                                              {9, XrefEntry::InUse{0, 20}}});
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(*m.find(9), XrefEntry(XrefEntry::Free{1}));
    m.insert_or_assign(5, XrefEntry::Compressed{1, 2});
    // The new key 5 has to land between 3 and 9, not at the end.
    EXPECT_EQ(m.items()[1].first, 5u);
    EXPECT_TRUE(m.erase(3));
    EXPECT_FALSE(m.contains(3));
}

// A chain of cross-reference streams, newest last in the file, each /Index [0 rows] of free
// rows compressed with FlateDecode.
std::string stream_chain(int sections, int rows) {
    // With /W [1 0 0] a row is one byte, so the decoded size in bytes equals the number of rows,
    // and a zero byte is a free entry.
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(rows), 0);
    const auto packed = quorvant_filters::flate::encode(zeros);
    const std::string data(packed.begin(), packed.end());
    std::string s = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
    std::size_t prev = 0;
    for (int i = 0; i < sections; ++i) {
        // The offset is taken before the object is appended. It becomes the /Prev of the next
        // section, and the last one becomes startxref; the oldest section has no /Prev.
        const std::size_t at = s.size();
        s += fmt::format("{} 0 obj << /Type /XRef /W [1 0 0] /Index [0 {}] /Size {} /Root 1 0 R "
                         "/Filter /FlateDecode /Length {}{} >>\nstream\n",
                         10 + i, rows, rows, data.size(),
                         i == 0 ? std::string() : fmt::format(" /Prev {}", prev)) +
             data + "\nendstream\nendobj\n";
        prev = at;
    }
    s += fmt::format("startxref\n{}\n%%EOF\n", prev);
    return s;
}

TEST(XrefChain, EagerPassHasATotalBudget) {
    const std::string s = stream_chain(3, 1000);
    reader::ChainSource src{std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end()),
                            0, quorvant_cos::document::Document::kMaxDecodeLimit};
    std::vector<std::string> notes;
    // Three sections of 1000 one-byte rows come to 3000 entries and 3000 decoded bytes, so this
    // budget fits exactly and must be accepted.
    reader::EagerBudget enough{3000, 3000};
    EXPECT_TRUE(reader::read_xref_chain(src, notes, true, enough).has_value());
    // Each budget tightens one limit and leaves the other roomy. A single section stays well below
    // 2500, so only a total kept across the sections can fail, here at the third.
    for (auto budget : {reader::EagerBudget{2500, 1 << 20}, reader::EagerBudget{1 << 20, 2500}}) {
        auto r = reader::read_xref_chain(src, notes, true, budget);
        ASSERT_FALSE(r.has_value());
        EXPECT_NE(r.error().message().find("cross-reference data exceeds the reading budget"),
                  std::string::npos);
    }
}

TEST(XrefChain, CompactPassGivesUpBeyondItsLimits) {
    // Three sections of 1,000,000 rows: more than 2,000,000 entries in all. The compact pass
    // gives up; the eager pass (with its default budget of four times that) reads them.
    const std::string s = stream_chain(3, 1'000'000);
    reader::ChainSource src{std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end()),
                            0, quorvant_cos::document::Document::kMaxDecodeLimit};
    std::vector<std::string> notes;
    auto r = reader::read_xref_chain(src, notes);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // A map shows that the eager pass supplied the index. The three revisions show that the chain
    // itself was read, since a rebuild from object headers leaves none.
    EXPECT_TRUE(r->index.is_map());
    EXPECT_EQ(r->revisions.size(), 3u);
}

TEST(XrefSections, SubsectionStartRepair) {
    struct Row {
        const char* name;
        std::string file;
        std::uint32_t start;
    };
    // Both headers are 17 bytes long, so obj1.size() is the position of the first row in every
    // case.
    const std::string obj1 = "1 0 obj 5 endobj\n";
    const std::string obj2 = "2 0 obj 5 endobj\n";
    const Row rows[] = {
        {"object 1 at the offset", obj1 + "0000000000 65535 f\r\n0000000000 00000 n\r\n", 0},
        {"object 2 at the offset", obj2 + "0000000000 65535 f\r\n0000000000 00000 n\r\n", 1},
        {"first row not the free-list head", obj1 + "0000000000 00000 f\r\n0000000000 00000 n\r\n",
         1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The subsection is declared from 1, and its second row points at byte 0. If object 1
        // stands there, numbering really began at 0; if object 2 does, the declared start was
        // right. The first row must also carry generation 65535 for the start to move.
        EXPECT_EQ(reader::subsection_start(bytes_of(r.file), 0, obj1.size(), 1, 3), r.start);
    }
    // With a count of one there is no second row to compare, so the declared start stays.
    EXPECT_EQ(reader::subsection_start(bytes_of(rows[0].file), 0, obj1.size(), 1, 1), 1u);
}

TEST(XrefSections, ObjectHeaders) {
    const std::string s = "12 0 obj x]13 0 obj >14 0 obj 15 0obj 16 0 objx 4294967296 0 obj "
                          "5 70000 obj<<>>";
    // A header may follow white space or ">" but not "]", needs white space between the generation
    // and "obj", and may not run on as "objx". A number beyond 32 bits is dropped, while
    // generation 70000 reads as 0, unlike the table rows, where it clamps to 65535.
    const auto h = reader::object_headers(bytes_of(s));
    std::vector<std::pair<std::uint32_t, std::uint16_t>> got;
    for (const auto& x : h) got.emplace_back(x.num, x.generation);
    EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, std::uint16_t>>{{12, 0}, {14, 0}, {5, 0}}));
}

}  // namespace

}  // namespace xref_test
