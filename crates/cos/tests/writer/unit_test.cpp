// Exact bytes of the writers on small documents: table entries, stream rows, object-stream
// headers, the appended update, the rewritten file.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "document/reader.hpp"
#include "hostile_files.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/large_buffer.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_cos/writer/xref_out.hpp"
#include "quorvant_filters/flate.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace quorvant_cos::writer {

namespace unit_test {

namespace {

using document::Document;

std::string str(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

Document open(const std::string& bytes) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto r = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!r) throw std::runtime_error(r.error().message());
    return std::move(*r);
}

Document reopen(const std::vector<std::uint8_t>& bytes) { return open(str(bytes)); }

const char* kSmall = R"(%PDF-1.4
1 0 obj <</Type /Catalog/Pages 2 0 R>> endobj
2 0 obj <</Type /Pages/Kids [3 0 R]/Count 1>> endobj
3 0 obj <</Type /Page/Parent 2 0 R/MediaBox [0 0 612 792]/Rotate 0>> endobj
4 0 obj <</Title (Old title)>> endobj
5 0 obj (orphan) endobj
{{xref}}trailer
<</Size {{size}}/Root 1 0 R/Info 4 0 R>>
startxref
{{startxref}}
%%EOF
)";

TEST(XrefTable, Golden) {
    struct Case {
        const char* name;
        TableRows rows;
        bool zero;
        const char* want;
    } cases[] = {
        {"runs", {{1, {17, 0, true}}, {2, {40, 0, true}}, {3, {0, 2, false}}, {7, {99, 1, true}}},
         false,
         "xref\n1 3\n0000000017 00000 n \n0000000040 00000 n \n0000000000 00002 f \n"
         "7 1\n0000000099 00001 n \n"},
        {"with zero", {{1, {17, 0, true}}, {2, {40, 0, true}}}, true,
         "xref\n0 3\n0000000000 65535 f \n0000000017 00000 n \n0000000040 00000 n \n"},
        {"with zero over a row of its own", {{0, {5, 0, true}}, {1, {17, 0, true}}}, true,
         "xref\n0 2\n0000000000 65535 f \n0000000017 00000 n \n"},
        {"zero alone", {}, true, "xref\n0 1\n0000000000 65535 f \n"},
        {"empty", {}, false, "xref\n0 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> out;
        write_xref_table(out, c.rows, c.zero);
        EXPECT_EQ(str(out), c.want);
        // The same rows as a sorted list write the same bytes.
        const std::vector<std::pair<std::uint32_t, TableRow>> list(c.rows.begin(), c.rows.end());
        std::vector<std::uint8_t> from_list;
        write_xref_table(from_list, list, c.zero);
        EXPECT_EQ(str(from_list), c.want);
    }
}

// "N 00000 n" as a table entry gives an offset.
std::string fmt_offset(std::size_t offset) {
    std::string digits = std::to_string(offset);
    return std::string(10 - std::min<std::size_t>(10, digits.size()), '0') + digits + " 00000 n";
}

std::string fmt_case(int full, bool stamp) {
    return std::string(full ? "full" : "incremental") + (stamp ? " stamped" : " plain");
}

// The stream data of the only stream in `text`, with Flate undone but the predictor kept.
std::vector<std::uint8_t> predicted_rows(const std::string& text) {
    const auto start = text.find("stream\n") + 7;
    const auto end = text.rfind("\nendstream");
    Dict d;
    d.set("Filter", Object::name("FlateDecode"));
    const Stream s = Stream::from_raw(
        d, std::vector<std::uint8_t>(text.begin() + static_cast<std::ptrdiff_t>(start),
                                     text.begin() + static_cast<std::ptrdiff_t>(end)));
    auto r = s.decoded_first_filter_strict(1 << 20);
    return r ? *r : std::vector<std::uint8_t>{};
}

TEST(XrefStream, WidthsIndexAndUpRows) {
    struct Case {
        const char* name;
        Rows rows;
        const char* w;
        const char* index;
    } cases[] = {
        {"small offsets", {{1, Row::InUse{0, 10}}, {2, Row::InUse{0, 200}}}, "/W [1 1 2]",
         "/Index [0 3 9 1]"},
        {"offset 70000", {{1, Row::InUse{0, 70000}}}, "/W [1 3 2]", "/Index [0 2 9 1]"},
        {"index 300", {{1, Row::Compressed{4, 300}}}, "/W [1 1 2]", "/Index [0 2 9 1]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> out;
        Dict trailer;
        write_xref_stream(out, 0, trailer, c.rows, 9);
        const std::string s = str(out);
        EXPECT_NE(s.find(c.w), std::string::npos) << s.substr(0, 200);
        EXPECT_NE(s.find(c.index), std::string::npos);
        EXPECT_NE(s.find("/Type /XRef/Size 10"), std::string::npos);
        EXPECT_NE(s.find("/DecodeParms <</Predictor 12/Columns "), std::string::npos);
        EXPECT_EQ(trailer.integer("Size"), 10);
        EXPECT_TRUE(s.starts_with("9 0 obj\n"));
        EXPECT_TRUE(s.ends_with("endobj\nstartxref\n0\n%%EOF\n"));
    }
}

TEST(XrefStream, NoZeroRowWithPrevAndUpPredictorBytes) {
    // With /Prev and small offsets the widths are [1 2 1]: 0x0010 and 0x0020 give the rows
    // 02 01 00 10 00 and 02 00 00 10 00; the stream's own row follows.
    Dict trailer;
    trailer.set("Prev", Object::integer(5));
    std::vector<std::uint8_t> out(300, ' ');  // puts the stream's own offset at 300
    write_xref_stream(out, 0, trailer, {{1, Row::InUse{0, 0x10}}, {2, Row::InUse{0, 0x20}}},
                      3);
    const std::string s = str(out);
    EXPECT_NE(s.find("/Index [1 3]"), std::string::npos) << s.substr(300, 200);
    EXPECT_NE(s.find("/W [1 2 1]"), std::string::npos);
    EXPECT_NE(s.find("startxref\n300\n"), std::string::npos);
    const std::vector<std::uint8_t> want = {2, 1, 0, 0x10, 0, 2, 0, 0, 0x10, 0,
                                            2, 0, 0x01, 0x0C, 0};  // own row: offset 300
    EXPECT_EQ(predicted_rows(s.substr(300)), want);
    EXPECT_EQ(trailer.integer("Size"), 4);

    // The section reads back through our own reader.
    const std::string head = "%PDF-1.5\n";
    std::vector<std::uint8_t> file(head.begin(), head.end());
    const std::string cat = "1 0 obj\n<</Type /Catalog/Pages 2 0 R>>\nendobj\n";
    const std::string pages = "2 0 obj\n<</Type /Pages/Kids []/Count 0>>\nendobj\n";
    const std::uint64_t o1 = file.size();
    file.insert(file.end(), cat.begin(), cat.end());
    const std::uint64_t o2 = file.size();
    file.insert(file.end(), pages.begin(), pages.end());
    Dict t2;
    t2.set("Root", Object(ObjRef{1, 0}));
    write_xref_stream(file, 0, t2, {{1, Row::InUse{0, o1}}, {2, Row::InUse{0, o2}}}, 3);
    const Document doc = reopen(file);
    EXPECT_TRUE(doc.repair_notes().empty());
    EXPECT_EQ(doc.dict(*doc.get(2))->name("Type"), "Pages");
    ASSERT_EQ(doc.revisions().size(), 1u);
    EXPECT_TRUE(doc.revisions()[0].is_stream);
}

TEST(ObjectStreamBatch, HeaderFirstAndLimits) {
    const Document doc = Document::new_empty();
    ObjectStreamBatch batch;
    Rows rows;
    std::vector<std::uint8_t> out;
    std::uint32_t next = 40;
    const std::vector<std::uint8_t> twelve(12, 'x');
    ASSERT_TRUE(batch.push(5, twelve, doc, next, rows, out).has_value());
    ASSERT_TRUE(batch.push(6, {'7'}, doc, next, rows, out).has_value());
    EXPECT_EQ(str(batch.header), "5 0 6 13 ");
    ASSERT_TRUE(batch.flush(doc, next, rows, out).has_value());
    EXPECT_EQ(next, 41u);
    EXPECT_TRUE(str(out).starts_with("40 0 obj\n<</Type /ObjStm/N 2/First 9/Filter /FlateDecode"));
    EXPECT_EQ(rows.at(5), Row(Row::Compressed{40, 0}));
    EXPECT_EQ(rows.at(6), Row(Row::Compressed{40, 1}));
    EXPECT_EQ(rows.at(40), Row(Row::InUse{0, 0}));

    // 101 objects: the 101st starts stream 42; a 9,000,000-byte object is flushed alone.
    for (std::uint32_t i = 0; i < 101; ++i) {
        ASSERT_TRUE(batch.push(100 + i, {'1'}, doc, next, rows, out).has_value());
    }
    EXPECT_EQ(rows.at(199), Row(Row::Compressed{41, 99}));
    EXPECT_EQ(rows.at(200), Row(Row::Compressed{42, 0}));
    const std::vector<std::uint8_t> big(9'000'000, 'b');
    ASSERT_TRUE(batch.push(300, big, doc, next, rows, out).has_value());
    EXPECT_EQ(rows.at(300), Row(Row::Compressed{43, 0}));
    EXPECT_EQ(batch.count, 0u);
    EXPECT_EQ(next, 44u);

    std::uint32_t last = 0xFFFFFFFFu;
    ASSERT_TRUE(batch.push(1, {'1'}, doc, next, rows, out).has_value());
    const auto err = batch.flush(doc, last, rows, out);
    ASSERT_FALSE(err.has_value());
    EXPECT_EQ(err.error().message(), "syntax error at byte 0: too many objects to save");
}

TEST(PdfDate, Examples) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "D:19700101000000Z"},          {1700000000, "D:20231114221320Z"},
        {-1, "D:19691231235959Z"},         {951782400, "D:20000229000000Z"},
        {-62135596800, "D:00010101000000Z"}, {253402300799, "D:99991231235959Z"},
    };
    for (const auto& [s, want] : cases) {
        SCOPED_TRACE(s);
        EXPECT_EQ(pdf_date(s), want);
    }
}

TEST(EnsureId, KeepsPairsAndDerivesOtherwise) {
    Dict kept;
    kept.set("ID", Object(Array{Object::integer(1), Object::integer(2)}));
    ensure_id(kept, 1, {});
    EXPECT_EQ(kept.get("ID")->as_array()->at(0), Object::integer(1));

    const std::vector<std::uint8_t> bytes(10000, 'a');
    Dict a, b, c, empty;
    a.set("ID", Object(Array{Object::string("x")}));
    ensure_id(a, 7, bytes);
    ensure_id(b, 7, bytes);
    ensure_id(c, 8, bytes);
    ensure_id(empty, 7, {});
    const auto& id = *a.get("ID")->as_array();
    ASSERT_EQ(id.size(), 2u);
    EXPECT_EQ(id[0], id[1]);
    EXPECT_EQ(id[0].as_string()->bytes.size(), 16u);
    EXPECT_TRUE(id[0].as_string()->hex);
    EXPECT_EQ(*a.get("ID"), *b.get("ID"));
    EXPECT_NE(*a.get("ID"), *c.get("ID"));
    // Seed alone: h = seed ^ FNV offset basis, first 8 bytes big-endian.
    const std::uint64_t h = 7 ^ 0xCBF29CE484222325ULL;
    std::string head;
    for (int i = 7; i >= 0; --i) head.push_back(static_cast<char>((h >> (8 * i)) & 0xFF));
    EXPECT_EQ(empty.get("ID")->as_array()->at(0).as_string()->bytes.substr(0, 8), head);
}

TEST(Incremental, NoEditsAppendsEmptySection) {
    const std::string file = quorvant_testkit::build_pdf(kSmall);
    const Document doc = open(file);
    Dict t = doc.trailer();
    t.set("ID", Object(Array{Object::string("a"), Object::string("a")}));
    Document with_id = doc;
    with_id.trailer_mut() = t;
    const auto out = write_incremental(with_id, {});
    ASSERT_TRUE(out.has_value()) << out.error().message();
    const std::string s = str(*out);
    ASSERT_TRUE(s.starts_with(file));
    const std::uint64_t prev = doc.revisions().back().xref_offset;
    EXPECT_EQ(s.substr(file.size()),
              "xref\n0 0\ntrailer\n<</Size 6/Root 1 0 R/Info 4 0 R/ID [(a) (a)]/Prev " +
                  std::to_string(prev) + ">>\nstartxref\n" + std::to_string(file.size()) +
                  "\n%%EOF\n");
}

TEST(Incremental, EditsFreesAndUnlinked) {
    std::string file = quorvant_testkit::build_pdf(kSmall);
    file.pop_back();  // ends in "%%EOF" with no line break
    Document doc = open(file);
    ASSERT_TRUE(doc.update_dict(3, 0, [](Dict& d) { d.set("Rotate", Object::integer(90)); }));
    doc.free(5, 0);
    const ObjRef linked_leaf = doc.add(Object::string("leaf"));
    const ObjRef linked = doc.add(Object(Array{Object(linked_leaf)}));
    ASSERT_TRUE(doc.update_dict(1, 0, [&](Dict& d) { d.set("Extra", Object(linked)); }));
    const ObjRef orphan = doc.add(Object::string("nobody"));

    WriteOptions opts;
    opts.skip_unlinked = true;
    const auto out = write_incremental(doc, opts);
    ASSERT_TRUE(out.has_value());
    const std::string s = str(*out);
    ASSERT_TRUE(s.starts_with(file));
    EXPECT_EQ(s[file.size()], '\n');
    const Document back = reopen(*out);
    EXPECT_TRUE(back.repair_notes().empty());
    EXPECT_EQ(back.dict(*back.get(3))->integer("Rotate"), 90);
    EXPECT_TRUE(back.get(5)->is_null());
    EXPECT_EQ(back.generation(5), 1);
    EXPECT_EQ(*back.get(linked_leaf.num), Object::string("leaf"));
    EXPECT_TRUE(back.get(orphan.num)->is_null());
    EXPECT_EQ(s.find("nobody"), std::string::npos);

    // Without skip_unlinked the orphan is written.
    const auto all = write_incremental(doc, {});
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(*reopen(*all).get(orphan.num), Object::string("nobody"));
}

TEST(Incremental, SizeKeepsTheLargerOldValue) {
    std::string tmpl = kSmall;
    tmpl.replace(tmpl.find("{{size}}"), 8, "500");
    const Document doc = open(quorvant_testkit::build_pdf(tmpl));
    const auto out = write_incremental(doc, {});
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(reopen(*out).trailer().integer("Size"), 500);
}

TEST(Incremental, HeaderRelativeOffsets) {
    const std::string junk = "GARBAGE-BEFORE-HEADER\n";
    const std::string file = junk + quorvant_testkit::build_pdf(kSmall);
    Document doc = open(file);
    ASSERT_FALSE(doc.revisions().empty());
    ASSERT_TRUE(doc.revisions().back().header_relative);
    ASSERT_TRUE(doc.update_dict(3, 0, [](Dict& d) { d.set("Rotate", Object::integer(180)); }));
    const auto out = write_incremental(doc, {});
    ASSERT_TRUE(out.has_value());
    const std::string s = str(*out);
    const auto obj_at = s.find("3 0 obj", file.size());
    EXPECT_NE(s.find(fmt_offset(obj_at - junk.size())), std::string::npos);
    const Document back = reopen(*out);
    EXPECT_EQ(back.dict(*back.get(3))->integer("Rotate"), 180);
}

TEST(Incremental, HeaderRelativeOffsetsWhenPaddingHidesThem) {
    // White space before the table: the stated offset, read from the first byte, lands in the
    // padding and the reader finds the table anyway. The update must still count from the
    // header, as the file does, or readers that shift every offset by the header miss it.
    std::string tmpl = kSmall;
    tmpl.replace(tmpl.find("{{xref}}"), 8, std::string(40, ' ') + "\n{{xref}}");
    const std::string junk = "leading junk\n";
    const std::string file = junk + quorvant_testkit::build_pdf(tmpl);
    Document doc = open(file);
    ASSERT_FALSE(doc.revisions().empty());
    ASSERT_FALSE(doc.revisions().back().header_relative);  // the reader did not need the retry
    ASSERT_TRUE(doc.update_dict(3, 0, [](Dict& d) { d.set("Rotate", Object::integer(90)); }));
    const auto out = write_incremental(doc, {});
    ASSERT_TRUE(out.has_value());
    const std::string s = str(*out);
    const auto obj_at = s.find("3 0 obj", file.size());
    const auto table_at = s.find("xref\n", file.size());
    EXPECT_NE(s.find(fmt_offset(obj_at - junk.size())), std::string::npos);
    EXPECT_NE(s.find("startxref\n" + std::to_string(table_at - junk.size()) + "\n", file.size()),
              std::string::npos);
    const Document back = reopen(*out);
    EXPECT_EQ(back.dict(*back.get(3))->integer("Rotate"), 90);
}

TEST(Incremental, OlderHybridPartnerStillReads) {
    // Object 7 is listed only by the /XRefStm partner of a hybrid section, which a later table
    // section makes the older one; our own update puts a third section on top. Every section's
    // partner is read (ISO 32000-1 §7.5.8.4), in the compact and in the eager pass.
    using namespace std::string_literals;
    const std::string file = quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj <</Type /Catalog/Pages 2 0 R/Seven 7 0 R>> endobj\n"
        "2 0 obj <</Type /Pages/Kids [3 0 R]/Count 1>> endobj\n"
        "3 0 obj <</Type /Page/Parent 2 0 R/MediaBox [0 0 612 792]>> endobj\n"
        "12 0 obj <</Type /ObjStm/N 1/First 4/Length {{len}}>>\nstream\n7 0 (seven)\n"
        "endstream endobj\n"
        "5 0 obj <</Type /XRef/W [1 2 1]/Size 13/Index [7 1]/Length 4>>\nstream\n"
        "\x02\x00\x0c\x00\nendstream endobj\n"
        "{{xref}}trailer\n<</Size 13/Root 1 0 R/XRefStm {{off:5}}>>\n"
        "startxref\n{{startxref}}\n%%EOF\n"
        "3 0 obj <</Type /Page/Parent 2 0 R/MediaBox [0 0 612 792]/Rotate 90>> endobj\n"
        "{{xref}}trailer\n<</Size 13/Root 1 0 R/Prev {{prev}}>>\n"
        "startxref\n{{startxref}}\n%%EOF\n"s);
    Document doc = open(file);
    ASSERT_EQ(doc.revisions().size(), 2u);
    ASSERT_EQ(*doc.get(7), Object::string("seven"));
    ASSERT_TRUE(doc.update_dict(1, 0, [](Dict& d) { d.set("Edited", Object::boolean(true)); }));
    const auto out = write_incremental(doc, {});
    ASSERT_TRUE(out.has_value()) << out.error().message();
    const Document back = reopen(*out);
    EXPECT_TRUE(back.repair_notes().empty());
    EXPECT_EQ(back.revisions().size(), 3u);
    EXPECT_EQ(*back.get(7), Object::string("seven"));

    document::reader::ChainSource src;
    src.image = back.file();
    for (const bool eager : {false, true}) {
        SCOPED_TRACE(eager ? "eager" : "compact");
        std::vector<std::string> notes;
        const auto chain = document::reader::read_xref_chain(src, notes, eager);
        ASSERT_TRUE(chain.has_value()) << chain.error().message();
        EXPECT_EQ(chain->index.is_map(), eager);
        const auto e = chain->index.lookup(7, src.bytes());
        ASSERT_TRUE(e && e->compressed());
        EXPECT_EQ(e->compressed()->stream, 12u);
    }
}

TEST(Incremental, LargeFileKeepsEveryByte) {
    // Past the size at which the result buffer is set up differently (large pages): the update
    // is still the old bytes unchanged, then the new section.
    std::string tmpl = kSmall;
    const std::string filler(12u << 20, 'x');
    tmpl.replace(tmpl.find("5 0 obj (orphan) endobj"), 23,
                 "5 0 obj <</Length {{len}}>>\nstream\n" + filler + "\nendstream endobj");
    const std::string file = quorvant_testkit::build_pdf(tmpl);
    Document doc = open(file);
    ASSERT_TRUE(doc.update_dict(3, 0, [](Dict& d) { d.set("Rotate", Object::integer(90)); }));
    const auto out = write_incremental(doc, {});
    ASSERT_TRUE(out.has_value()) << out.error().message();
    ASSERT_GT(out->size(), file.size());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), out->begin()));
    const std::string tail(out->begin() + static_cast<std::ptrdiff_t>(file.size()), out->end());
    EXPECT_TRUE(tail.starts_with("3 0 obj\n")) << tail;
    EXPECT_TRUE(tail.ends_with("\n%%EOF\n")) << tail;
    const Document back = reopen(*out);
    EXPECT_EQ(back.dict(*back.get(3))->integer("Rotate"), 90);
    EXPECT_EQ(back.get(5)->as_stream()->data.view().size(), filler.size());
}

// Streams among the changed objects, a large one among them, in a table file and in a
// cross-reference stream file: the update is each changed object as write_indirect writes it,
// in order of number, and every row of the new section points at its object.
TEST(Incremental, StreamsAmongChangedObjectsAreWrittenInPlace) {
    struct Case {
        const char* name;
        Document doc;
    };
    std::string stream_file = quorvant_testkit::build_pdf(kSmall);
    {
        // The same objects behind a cross-reference stream, made by a full compact rewrite.
        WriteOptions compact;
        compact.compact = true;
        stream_file = str(write_full(open(stream_file), compact).value());
    }
    Case cases[] = {{"table", open(quorvant_testkit::build_pdf(kSmall))},
                    {"stream", open(stream_file)}};
    const std::vector<std::uint8_t> large(bytes::kLargeBuffer + 5, 'L');
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document& doc = c.doc;
        const auto file = *doc.file();
        const ObjRef empty = doc.add(Object(Stream::from_raw(Dict{}, {})));
        ASSERT_TRUE(doc.update_dict(3, 0, [](Dict& d) { d.set("Rotate", Object::integer(90)); }));
        Dict small_dict;
        small_dict.set("Kind", Object::name("small"));
        const ObjRef small = doc.add(Object(Stream::from_raw(small_dict, {'a', 'b', 'c'})));
        const ObjRef text = doc.add(Object::string("between"));
        const ObjRef big = doc.add(Object(Stream::from_raw(Dict{}, large)));
        ASSERT_TRUE(doc.update_dict(1, 0, [&](Dict& d) {
            d.set("Parts", Object(Array{Object(empty), Object(small), Object(text), Object(big)}));
        }));

        const auto out = write_incremental(doc, {});
        ASSERT_TRUE(out.has_value()) << out.error().message();
        ASSERT_TRUE(std::equal(file.begin(), file.end(), out->begin()));
        std::vector<std::uint8_t> objects;
        for (const auto& [num, slot] : doc.edits())
            write_indirect(num, 0, *doc.get(num), objects);
        const std::size_t at = file.size() + (file.back() == '\n' ? 0 : 1);
        ASSERT_GE(out->size(), at + objects.size());
        EXPECT_TRUE(std::equal(objects.begin(), objects.end(),
                               out->begin() + static_cast<std::ptrdiff_t>(at)));

        const Document back = reopen(*out);
        EXPECT_TRUE(back.repair_notes().empty());
        EXPECT_EQ(back.dict(*back.get(3))->integer("Rotate"), 90);
        EXPECT_EQ(*back.get(text.num), Object::string("between"));
        EXPECT_TRUE(back.get(empty.num)->as_stream()->data.empty());
        EXPECT_EQ(back.get(small.num)->as_stream()->data.view().size(), 3u);
        EXPECT_EQ(back.get(small.num)->as_stream()->dict.integer("Length"), 3);
        const auto big_data = back.get(big.num)->as_stream()->data.view();
        ASSERT_EQ(big_data.size(), large.size());
        EXPECT_TRUE(std::equal(big_data.begin(), big_data.end(), large.begin()));
        // Each row of the section points at its object's header.
        const auto& bytes = *out;
        for (const auto& [num, slot] : doc.edits()) {
            const auto row = back.xref().lookup(num, back.file_bytes());
            ASSERT_TRUE(row && row->in_use()) << num;
            const std::string head = std::to_string(num) + " 0 obj\n";
            const auto offset = static_cast<std::ptrdiff_t>(row->in_use()->offset);
            EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin() + offset)) << num;
        }
    }
}

TEST(Incremental, ReadOnlyAndFallbacks) {
    const std::string file = quorvant_testkit::build_pdf(kSmall);
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(file.begin(), file.end());
    const auto limited = Document::open_as(buf, {}, 1 << 20);
    ASSERT_TRUE(limited.has_value());
    for (const auto& r : {write_incremental(*limited, {}), write_full(*limited, {})}) {
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, CosError::Kind::ReadOnlyDecodeLimit);
    }
    Document removed = open(file);
    removed.set_content_removed();
    const auto out = write_incremental(removed, {});
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(str(*out).starts_with(file));
    EXPECT_EQ(reopen(*out).revisions().size(), 1u);
}

TEST(ModDate, KeepsDirectInfoEntries) {
    std::string tmpl = kSmall;
    tmpl.replace(tmpl.find("/Info 4 0 R"), 11, "/Info <</Title (Kept)/Author (Me)>>");
    const Document doc = open(quorvant_testkit::build_pdf(tmpl));
    WriteOptions opts;
    opts.mod_date = "D:20240101000000Z";
    for (int full = 0; full < 2; ++full) {
        for (bool stamp : {true, false}) {
            SCOPED_TRACE(fmt_case(full, stamp));
            const auto out = full ? write_full(doc, stamp ? opts : WriteOptions{})
                                  : write_incremental(doc, stamp ? opts : WriteOptions{});
            ASSERT_TRUE(out.has_value());
            const Document back = reopen(*out);
            const auto info = back.dict(*back.resolve(*back.trailer().get("Info")));
            ASSERT_TRUE(info.has_value());
            EXPECT_EQ(info->get("Title")->as_string()->bytes, "Kept");
            EXPECT_EQ(info->get("Author")->as_string()->bytes, "Me");
            if (stamp) {
                EXPECT_EQ(info->get("ModDate")->as_string()->bytes, *opts.mod_date);
            }
        }
    }
    // A referenced /Info is stamped in place; the caller's document is unchanged.
    const Document plain = open(quorvant_testkit::build_pdf(kSmall));
    const auto out = write_incremental(plain, opts);
    ASSERT_TRUE(out.has_value());
    const Document back = reopen(*out);
    EXPECT_EQ(back.dict(*back.get(4))->get("ModDate")->as_string()->bytes, *opts.mod_date);
    EXPECT_EQ(back.dict(*back.get(4))->get("Title")->as_string()->bytes, "Old title");
    EXPECT_TRUE(plain.edits().empty());
}

TEST(Full, NumberingLayoutAndTrailer) {
    std::string tmpl = kSmall;
    tmpl.replace(tmpl.find("/Parent 2 0 R"), 13, "/Parent 2 0 R/Missing 77 0 R");
    tmpl.replace(tmpl.find("/Info 4 0 R"), 11, "/Info 4 0 R/XRefStm 3/Private 3 0 R");
    const Document doc = open(quorvant_testkit::build_pdf(tmpl));
    const auto out = write_full(doc, {});
    ASSERT_TRUE(out.has_value());
    const std::string s = str(*out);
    EXPECT_TRUE(s.starts_with("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<</Type /Catalog/Pages 4 0 R>>"))
        << s.substr(0, 80);
    EXPECT_NE(s.find("2 0 obj\n<</Title (Old title)>>\nendobj\n"), std::string::npos);
    EXPECT_NE(s.find("/Missing null"), std::string::npos);
    EXPECT_EQ(s.find("orphan"), std::string::npos);
    EXPECT_NE(s.find("xref\n0 5\n0000000000 65535 f \n0000000015 00000 n \n"), std::string::npos);
    EXPECT_NE(s.find("trailer\n<</Root 1 0 R/Info 2 0 R/Private 3 0 R/ID [<"), std::string::npos);
    EXPECT_NE(s.find(">]/Size 5>>"), std::string::npos);
    EXPECT_EQ(s.find("XRefStm"), std::string::npos);
    EXPECT_TRUE(reopen(*out).repair_notes().empty());
}

TEST(Full, CompactBatchesAndVersion) {
    std::string objs;
    std::string kids;
    for (int i = 0; i < 250; ++i) {
        objs += std::to_string(10 + i) + " 0 obj (v" + std::to_string(i) + ") endobj\n";
        kids += " " + std::to_string(10 + i) + " 0 R";
    }
    std::string tmpl = std::string(kSmall);
    tmpl.replace(tmpl.find("{{xref}}"), 0, objs + "9 0 obj [" + kids + "] endobj\n");
    tmpl.replace(tmpl.find("/Rotate 0"), 9, "/Rotate 0/Many 9 0 R");
    const Document doc = open(quorvant_testkit::build_pdf(tmpl));
    WriteOptions opts;
    opts.compact = true;
    const auto out = write_full(doc, opts);
    ASSERT_TRUE(out.has_value());
    const std::string s = str(*out);
    EXPECT_TRUE(s.starts_with("%PDF-1.5\n"));
    // Objects: catalog, info, pages, page, array, 250 strings = 255; streams 256..258.
    EXPECT_NE(s.find("256 0 obj\n<</Type /ObjStm/N 100"), std::string::npos);
    EXPECT_NE(s.find("257 0 obj\n<</Type /ObjStm/N 100"), std::string::npos);
    EXPECT_NE(s.find("258 0 obj\n<</Type /ObjStm/N 55"), std::string::npos);
    EXPECT_NE(s.find("259 0 obj\n<</Root 1 0 R"), std::string::npos);
    EXPECT_NE(s.find("/Type /XRef/Size 260"), std::string::npos);
    const Document back = reopen(*out);
    EXPECT_TRUE(back.repair_notes().empty());
    EXPECT_EQ(*back.get(255), Object::string("v249"));
    // Without compact the version stays.
    const auto plain = write_full(doc, {});
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(str(*plain).starts_with("%PDF-1.4\n"));
}

// A save meant to be as small as it can be deflates its object streams and its cross-reference
// stream at the strongest level; a normal compact save keeps the faster level. Both read back
// the same objects.
TEST(Full, SmallestDeflatesItsStreamsAtTheStrongestLevel) {
    std::string objs;
    std::string kids;
    for (int i = 0; i < 250; ++i) {
        objs += std::to_string(10 + i) + " 0 obj <</Name (entry " + std::to_string(i * 7919 % 1000) +
                ")/Kind /Row" + std::to_string(i % 13) + "/Value " + std::to_string(i * 31) +
                ">> endobj\n";
        kids += " " + std::to_string(10 + i) + " 0 R";
    }
    std::string tmpl = std::string(kSmall);
    tmpl.replace(tmpl.find("{{xref}}"), 0, objs + "9 0 obj [" + kids + "] endobj\n");
    tmpl.replace(tmpl.find("/Rotate 0"), 9, "/Rotate 0/Many 9 0 R");
    const Document doc = open(quorvant_testkit::build_pdf(tmpl));
    struct Row {
        bool smallest;
        int level;
    };
    for (const Row row : {Row{false, 6}, Row{true, 9}}) {
        SCOPED_TRACE(row.smallest ? "smallest" : "normal");
        WriteOptions opts;
        opts.compact = true;
        opts.smallest = row.smallest;
        const auto out = write_full(doc, opts);
        ASSERT_TRUE(out.has_value());
        const Document back = reopen(*out);
        EXPECT_TRUE(back.repair_notes().empty());
        for (std::uint32_t num = 1; num <= 255; ++num) {
            ASSERT_TRUE(back.get(num)) << num;
        }
        const auto last = back.get(255);
        ASSERT_TRUE(last && last->as_dict());
        ASSERT_NE(last->as_dict()->get("Value"), nullptr);
        EXPECT_EQ(*last->as_dict()->get("Value"), Object::integer(249 * 31));
        // Objects 256..258 are the object streams, 259 the cross-reference stream.
        for (std::uint32_t num = 256; num <= 259; ++num) {
            const auto obj = back.get(num);
            ASSERT_TRUE(obj) << num;
            const object::Stream* st = obj->as_stream();
            ASSERT_NE(st, nullptr) << num;
            // The inflated bytes, the cross-reference stream's predictor not undone.
            const auto raw = st->data.view();
            const auto decoded = quorvant_filters::flate::decode(raw, std::size_t{1} << 20);
            ASSERT_TRUE(decoded) << num;
            const auto want = quorvant_filters::flate::encode(*decoded, row.level);
            EXPECT_TRUE(std::equal(raw.begin(), raw.end(), want.begin(), want.end())) << num;
        }
    }
}

// The smallest save's cross-reference stream takes no wider rows than its objects need: the free
// head of object 0 does not widen the third field (it holds that field's largest value), and the
// default /Index is left out. Other saves keep 65535 and /Index. Every save reads back whole, by
// our reader and by qpdf.
TEST(Full, SmallestCrossReferenceRowsAreNoWiderThanTheObjectsNeed) {
    const Document doc = open(quorvant_testkit::build_pdf(kSmall));
    struct Row {
        bool smallest;
        std::int64_t w3;
        bool index;
        std::uint64_t head_generation;
    };
    for (const Row row : {Row{false, 2, true, 65535}, Row{true, 1, false, 255}}) {
        SCOPED_TRACE(row.smallest ? "smallest" : "normal");
        WriteOptions opts;
        opts.compact = true;
        opts.smallest = row.smallest;
        const auto out = write_full(doc, opts);
        ASSERT_TRUE(out.has_value());
        const Document back = reopen(*out);
        EXPECT_TRUE(back.repair_notes().empty());
        for (std::uint32_t num = 1; num <= 5; ++num) EXPECT_TRUE(back.get(num)) << num;
        const auto info = back.dict(*back.resolve(*back.trailer().get("Info")));
        ASSERT_TRUE(info);
        EXPECT_EQ(*info->get("Title"), Object::string("Old title"));
        // The cross-reference stream, the last object, and its row 0. The normal save stores the
        // rows deflated after the Up predictor (its first row as it is, after the predictor's
        // tag); the smallest save stores them in whichever form is smallest, for these six rows
        // without a predictor.
        const auto xref = back.get(static_cast<std::uint32_t>(*back.trailer().integer("Size")) - 1);
        ASSERT_TRUE(xref && xref->as_stream());
        const Dict& d = xref->as_stream()->dict;
        EXPECT_EQ(d.get("DecodeParms") != nullptr, !row.smallest);
        EXPECT_EQ(d.get("Index") != nullptr, row.index);
        const Object* w = d.get("W");
        ASSERT_TRUE(w && w->as_array() && w->as_array()->size() == 3);
        const auto w2 = (*w->as_array())[1].as_int(), w3 = (*w->as_array())[2].as_int();
        ASSERT_TRUE(w2 && w3);
        EXPECT_EQ(*w3, row.w3);
        std::optional<std::vector<std::uint8_t>> decoded;
        if (row.smallest) {
            if (auto rows = xref->as_stream()->decoded_strict()) decoded = std::move(*rows);
        } else if (auto rows = quorvant_filters::flate::decode(xref->as_stream()->data.view(), 1 << 20)) {
            decoded = std::move(*rows);
        }
        ASSERT_TRUE(decoded);
        const std::size_t tag = row.smallest ? 0 : 1;
        const auto at = static_cast<std::size_t>(1 + *w2) + tag;
        ASSERT_GE(decoded->size(), at + static_cast<std::size_t>(*w3));
        if (!row.smallest) {
            EXPECT_EQ((*decoded)[0], 2) << "the Up predictor";
        }
        EXPECT_EQ((*decoded)[tag], 0) << "a free row";
        std::uint64_t generation = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(*w3); ++i) generation = generation << 8 | (*decoded)[at + i];
        EXPECT_EQ(generation, row.head_generation);
        quorvant_testkit::TempDir dir;
        quorvant_testkit::write_file(dir.file("out.pdf"), str(*out));
        const auto check = quorvant_testkit::run_tool({"qpdf", "--check", dir.file("out.pdf")});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    }
}

// The smallest save writes its own dictionaries (the object streams', the cross-reference
// stream's) with no space a delimiter makes needless, and stores the cross-reference rows in the
// smallest of their forms: a short table as it is, without filter or predictor, a long one
// deflated after the Up predictor. Every object reads back, qpdf finds nothing wrong, and the file
// is smaller than the normal compact save.
TEST(Full, SmallestWritesItsOwnDictionariesTightAndItsRowsInTheirSmallestForm) {
    std::string many = "%PDF-1.4\n1 0 obj <</Type /Catalog/Pages 2 0 R/Extra [";
    constexpr int kMany = 3000;
    for (int i = 0; i < kMany; ++i) many += std::to_string(4 + i) + " 0 R ";
    many += "]>> endobj\n2 0 obj <</Type /Pages/Kids [3 0 R]/Count 1>> endobj\n"
            "3 0 obj <</Type /Page/Parent 2 0 R/MediaBox [0 0 612 792]>> endobj\n";
    for (int i = 0; i < kMany; ++i)
        many += std::to_string(4 + i) + " 0 obj <</N " + std::to_string(i) + "/Name (item)>> endobj\n";
    many += "{{xref}}trailer\n<</Size {{size}}/Root 1 0 R>>\nstartxref\n{{startxref}}\n%%EOF\n";
    struct Case {
        const char* name;
        std::string text;
        std::size_t objects;
        bool filter;    // the rows deflated
        bool predictor; // after the Up predictor
    };
    const Case cases[] = {
        {"six rows", kSmall, 4, false, false},
        {"three thousand rows", many, 3 + kMany, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Document doc = open(quorvant_testkit::build_pdf(c.text));
        WriteOptions normal;
        normal.compact = true;
        WriteOptions smallest = normal;
        smallest.smallest = true;
        const auto plain = write_full(doc, normal);
        const auto out = write_full(doc, smallest);
        ASSERT_TRUE(plain && out);
        EXPECT_LT(out->size(), plain->size());
        const std::string text = str(*out);
        EXPECT_NE(str(*plain).find("/Type /XRef"), std::string::npos);
        EXPECT_NE(text.find("/Type/XRef"), std::string::npos);
        EXPECT_NE(text.find("/Type/ObjStm/N "), std::string::npos);
        EXPECT_EQ(text.find("/Type /"), std::string::npos) << "no needless space";
        const Document back = reopen(*out);
        EXPECT_TRUE(back.repair_notes().empty());
        std::size_t read = 0;
        for (const std::uint32_t num : back.object_numbers()) {
            const auto o = back.get(num);
            const Dict* d = o->as_dict();
            if (d != nullptr && !d->get("Type")) ++read;
            if (d != nullptr && d->name("Type") && *d->name("Type") != "ObjStm") ++read;
        }
        EXPECT_EQ(read, c.objects);
        const auto xref = back.get(static_cast<std::uint32_t>(*back.trailer().integer("Size")) - 1);
        ASSERT_TRUE(xref && xref->as_stream());
        const Dict& d = xref->as_stream()->dict;
        EXPECT_EQ(d.get("Filter") != nullptr, c.filter);
        EXPECT_EQ(d.get("DecodeParms") != nullptr, c.predictor);
        quorvant_testkit::TempDir dir;
        quorvant_testkit::write_file(dir.file("out.pdf"), text);
        const auto check = quorvant_testkit::run_tool({"qpdf", "--check", dir.file("out.pdf")});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    }
}

// Every value kind on its way through the renumbering: references (one with another
// generation, one to a missing object), escaped names and strings, hex strings, nested
// containers, and a stream whose /Length is a reference and becomes its data's length in place.
TEST(Full, EveryValueKindRenumbered) {
    const Document doc = open(quorvant_testkit::build_pdf(R"(%PDF-1.4
1 0 obj <</Type /Catalog/Pages 2 0 R/Extra 6 0 R>> endobj
2 0 obj <</Type /Pages/Kids [3 0 R]/Count 1>> endobj
3 0 obj <</Type /Page/Parent 2 0 R/MediaBox [0 0 612 792]/Contents 4 0 R>> endobj
4 0 obj <</Length 5 0 R/Note (x)>>
stream
abc
endstream
endobj
5 0 obj 3 endobj
6 0 obj [/A#20B (a\(b\)c\\d
x) <00FF> 7 1 R 7 0 R 99 0 R [1 0.5 -2] <</K 6 0 R/L [[]]>> true null] endobj
7 0 obj (seven) endobj
{{xref}}trailer
<</Size {{size}}/Root 1 0 R/ID [<01><02>]>>
startxref
{{startxref}}
%%EOF
)"));
    const auto plain = write_full(doc, {});
    ASSERT_TRUE(plain.has_value()) << plain.error().message();
    const std::string s = str(*plain);
    // Discovery order: 1, 2, 6, 3, 7 (generation 1), 7, 4; the /Length object is not reached.
    const char* want[] = {
        "1 0 obj\n<</Type /Catalog/Pages 2 0 R/Extra 3 0 R>>\nendobj\n",
        "3 0 obj\n[/A#20B (a\\(b\\)c\\\\d\\nx) <00FF> 5 0 R 6 0 R null [1 0.5 -2] "
        "<</K 3 0 R/L [[]]>> true null]\nendobj\n",
        "4 0 obj\n<</Type /Page/Parent 2 0 R/MediaBox [0 0 612 792]/Contents 7 0 R>>\nendobj\n",
        "5 0 obj\n(seven)\nendobj\n6 0 obj\n(seven)\nendobj\n",
        "7 0 obj\n<</Length 3/Note (x)>>\nstream\nabc\nendstream\nendobj\n",
        "xref\n0 8\n",
    };
    for (const char* w : want) EXPECT_NE(s.find(w), std::string::npos) << w << "\n" << s;

    // Packed into object streams, every object reads back as the plain file's.
    WriteOptions opts;
    opts.compact = true;
    const auto compact = write_full(doc, opts);
    ASSERT_TRUE(compact.has_value()) << compact.error().message();
    const Document a = reopen(*plain);
    const Document b = reopen(*compact);
    EXPECT_TRUE(a.repair_notes().empty());
    EXPECT_TRUE(b.repair_notes().empty());
    for (std::uint32_t n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(a.get(n)->is_null());
        EXPECT_EQ(*a.get(n), *b.get(n));
    }
}

// Array objects are copied to the new file from their bytes, without being built: the file
// must come out byte for byte as when the same values are built first (here: set in memory),
// whether the arrays stand in an object stream or in the file, in a plain or a compact save.
// Covered: references renumbered, to missing objects as null, reached only through a nested
// array; nested and empty arrays; dictionaries and every scalar kind inside; nesting past the
// bound; an array that does not read (its references become null, like a missing object's).
TEST(Full, ArraysWriteAsTheirBuiltValues) {
    std::string big = "[3 0 R 99 0 R [[1 [2 8 0 R]] []] <</A 6 0 R/B [7 0 R]>> /N#20x (s\\)) "
                      "<0a1> 1.25 -3 true false null";
    for (int i = 0; i < 3000; ++i) big += " " + std::to_string(i % 7) + " 0 R";
    // Past the bound the opening brackets are skipped, and the closing ones end the array.
    big += " " + std::string(140, '[') + "6 0 R" + std::string(140, ']') + "]";
    const std::vector<std::pair<std::uint32_t, std::string>> members = {
        {4, big}, {6, "(six)"}, {7, "[(seven) 6 0 R]"}, {8, "[1 2 3 0 R]"},
        // Last: its bytes end in the middle of it.
        {5, "[1 2 (never closed)"}};
    auto head = [](auto& f) {
        f.object(1, "<< /Type /Catalog /Pages 2 0 R /Big 4 0 R /Broken 5 0 R "
                    "/Again [5 0 R 5 0 R 7 0 R] >>");
        f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    };
    const std::string trailer = "/Root 1 0 R /ID [<01><02>]";

    hostile::XrefStreamFile packed;
    head(packed);
    {
        std::vector<std::pair<std::uint32_t, std::uint64_t>> rows;
        std::string bodies;
        for (const auto& [n, body] : members) {
            rows.emplace_back(n, bodies.size());
            bodies += body + "\n";
        }
        bodies.pop_back();
        packed.object(10, hostile::objstm(rows, bodies, true));
        for (std::uint32_t i = 0; i < rows.size(); ++i) packed.member(rows[i].first, 10, i);
    }
    hostile::XrefStreamFile flat;
    head(flat);
    for (const auto& [n, body] : members) flat.object(n, body);

    const Document from_stream = open(packed.finish(trailer));
    const Document from_file = open(flat.finish(trailer));
    Document built = from_file;
    for (std::uint32_t n = 1; n <= 8; ++n) built.set(n, 0, *from_file.get(n));
    ASSERT_TRUE(built.get(5)->is_null());

    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "plain");
        WriteOptions opts;
        opts.compact = compact;
        const auto want = write_full(built, opts);
        ASSERT_TRUE(want.has_value()) << want.error().message();
        for (const Document* doc : {&from_stream, &from_file}) {
            const auto got = write_full(*doc, opts);
            ASSERT_TRUE(got.has_value()) << got.error().message();
            EXPECT_EQ(str(*got), str(*want));
        }
        const Document back = reopen(*want);
        const auto catalog = back.dict(Object(*back.root()));
        ASSERT_TRUE(catalog.has_value());
        EXPECT_TRUE(catalog->get("Broken")->is_null());
        const auto arr = back.resolve(*catalog->get("Big"));
        ASSERT_NE(arr->as_array(), nullptr);
        EXPECT_EQ(arr->as_array()->size(), 3000u + 13u);
        EXPECT_TRUE((*arr->as_array())[1].is_null());  // 99 0 R
    }
}

TEST(Full, RereadMismatchStopsTheSave) {
    const Document doc = open(quorvant_testkit::build_pdf(kSmall));
    const document::ObjectReader snapshot(doc);
    const auto missing = reread(snapshot, 99, 0, false);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(),
              "syntax error at byte 0: object 99 read differently while saving; nothing was written");
    EXPECT_FALSE(reread(snapshot, 3, 0, true).has_value());
    EXPECT_TRUE(reread(snapshot, 3, 0, false).has_value());
}

// The table of old references to new numbers: keys that differ only by generation, numbers
// far apart and close together, the table growing many times over; the first number given to a
// key stays, and a key never given one answers 0.
TEST(Full, NumberMapKeepsEveryKeyThroughGrowth) {
    NumberMap map;
    EXPECT_EQ(map.get(ref_key({1, 0})), 0u);
    EXPECT_FALSE(map.contains(0));
    constexpr std::uint32_t kKeys = 5000;
    const auto old_of = [](std::uint32_t i) {
        // Runs of neighbours, strides of a power of two, a few generations of one number.
        const std::uint32_t num = i % 3 == 0 ? i : (i % 3 == 1 ? i << 12 : 7);
        const auto generation = static_cast<std::uint16_t>(i % 3 == 2 ? i : 0);
        return ObjRef{num, generation};
    };
    for (std::uint32_t i = 0; i < kKeys; ++i) map.emplace(ref_key(old_of(i)), i + 1);
    map.emplace(ref_key(old_of(10)), 99999);  // already numbered: kept
    map.emplace(ref_key({123456, 0}), 0);     // 0 is no number
    EXPECT_EQ(map.size(), std::size_t{kKeys});
    for (std::uint32_t i = 0; i < kKeys; ++i) {
        ASSERT_EQ(map.get(ref_key(old_of(i))), i + 1) << i;
    }
    EXPECT_EQ(map.get(ref_key({7, 1})), 0u) << "generation 1 of 7 was never given (i % 3 == 2 gives 2, 5, ...)";
    EXPECT_EQ(map.get(ref_key({123456, 0})), 0u);
    EXPECT_EQ(map.get(ref_key({kKeys + 1, 0})), 0u);
    // Looked up through the renumbering as well: a missing reference becomes null.
    const Object renumbered = renumber(Object(Array{Object(old_of(4)), Object(ObjRef{7, 1})}), map);
    ASSERT_NE(renumbered.as_array(), nullptr);
    EXPECT_EQ((*renumbered.as_array())[0].as_ref(), (ObjRef{5, 0}));
    EXPECT_TRUE((*renumbered.as_array())[1].is_null());
}

TEST(Full, TrailerKeyRewritten) {
    for (const char* k : {"W", "ID", "Info", "Prev", "Root", "Size", "Type", "Index", "Filter",
                          "Length", "Encrypt", "XRefStm", "DecodeParms"}) {
        EXPECT_TRUE(trailer_key_rewritten(k)) << k;
    }
    for (const char* k : {"", "size", "Private", "AuthCode"}) EXPECT_FALSE(trailer_key_rewritten(k)) << k;
}

}  // namespace

}  // namespace unit_test

}  // namespace quorvant_cos::writer
