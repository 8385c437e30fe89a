// An update that changes objects scattered over a file lists the unchanged ones between them
// again, so that its cross-reference section has a few subsections; the file still resolves
// every object as before and passes qpdf's check.

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <map>
#include <memory>
#include <string>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_cos/writer/xref_out.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace quorvant_cos::writer {

namespace bridge_test {

namespace {

using document::Document;

Document open_bytes(const std::vector<std::uint8_t>& bytes) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    auto r = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!r) throw std::runtime_error(r.error().message());
    return std::move(*r);
}

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// The subsections of the newest section of an opened file.
std::size_t newest_subsections(const Document& doc) {
    const auto* s = std::get_if<document::XrefIndex::Sections>(&doc.xref().value);
    if (!s || s->sections.empty()) return 0;
    return s->sections.front().section.ranges.size();
}

TEST(BridgeGaps, JoinsTheSmallestAnsweredGapsFirst) {
    const Rows changed = {{1, Row::InUse{0, 10}},
                          {2, Row::InUse{0, 20}},
                          {10, Row::InUse{0, 30}},
                          {12, Row::Free{1}},
                          {40, Row::InUse{0, 40}}};
    // Every number answers except 30.
    const auto current = [](std::uint32_t n) -> std::optional<Row> {
        if (n == 30) return std::nullopt;
        if (n % 2 == 0) return Row::Compressed{99, n};
        return Row::InUse{0, 1000 + n};
    };
    struct Case {
        const char* name;
        std::size_t entry_bytes, header_bytes, max;
        std::size_t runs;
        std::vector<std::uint32_t> added;  // numbers listed again
    } cases[] = {
        {"under the limit, no gap is cheap", 20, 12, 32, 4, {}},
        {"cheap single-entry gap", 6, 14, 32, 3, {11}},
        {"limit two", 20, 12, 2, 2, {3, 4, 5, 6, 7, 8, 9, 11}},
        // The largest gap holds a number nothing answers: it stays.
        {"limit one", 20, 12, 1, 2, {3, 4, 5, 6, 7, 8, 9, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows rows = changed;
        bridge_gaps(rows, current, c.entry_bytes, c.header_bytes, c.max);
        EXPECT_EQ(subsection_count(rows), c.runs);
        EXPECT_EQ(rows.size(), changed.size() + c.added.size());
        for (const auto& [n, e] : changed) EXPECT_EQ(rows.at(n), e) << n;
        for (const std::uint32_t n : c.added) {
            ASSERT_TRUE(rows.contains(n)) << n;
            EXPECT_EQ(rows.at(n), *current(n)) << n;
        }
    }
}

// Objects 1..3 are the catalog, page tree and page; 4..N strings the catalog lists; object 150 is missing so one
// gap holds a number the file never had.
std::string many_objects(int last) {
    std::string all;
    for (int n = 4; n <= last; ++n) {
        if (n != 150) all += fmt::format("{} 0 R ", n);
    }
    std::string t = "%PDF-1.5\n1 0 obj <</Type /Catalog/Pages 2 0 R/All [" + all + "]>> endobj\n"
                    "2 0 obj <</Type /Pages/Kids [3 0 R]/Count 1>> endobj\n"
                    "3 0 obj <</Type /Page/Parent 2 0 R/MediaBox [0 0 612 792]>> endobj\n";
    for (int n = 4; n <= last; ++n) {
        if (n == 150) continue;
        t += fmt::format("{} 0 obj (value {}) endobj\n", n, n);
    }
    t += "{{xref}}trailer\n<</Size {{size}}/Root 1 0 R>>\nstartxref\n{{startxref}}\n%%EOF\n";
    return quorvant_testkit::build_pdf(t);
}

TEST(Incremental, ScatteredEditsShareAFewSubsections) {
    const auto classic = bytes_of(many_objects(400));
    // The same objects packed into object streams under a cross-reference stream.
    WriteOptions compact;
    compact.compact = true;
    const auto packed = write_full(open_bytes(classic), compact);
    ASSERT_TRUE(packed.has_value()) << packed.error().message();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        bool has_hole;  // object 150 was never written
    } cases[] = {{"classic table", classic, true}, {"stream and object streams", *packed, false}};
    const bool have_qpdf = quorvant_testkit::tool_exists("qpdf");
    quorvant_testkit::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc = open_bytes(c.file);
        std::map<std::uint32_t, Object> want;
        for (const std::uint32_t n : doc.object_numbers()) want[n] = *doc.get(n);
        // Every third string changes, one is freed, one is added: about 130 runs. (The packed
        // file is numbered afresh; its object streams stay as they are.)
        for (std::uint32_t n = 5; n <= 400; n += 3) {
            if (!want.contains(n) || !want[n].as_string()) continue;
            const Object v = Object::string(fmt::format("changed {}", n));
            doc.set(n, 0, v);
            want[n] = v;
        }
        doc.free(200, 0);
        want.erase(200);
        const ObjRef added = doc.add(Object::string("added"));
        ASSERT_TRUE(doc.update_dict(1, 0, [&](Dict& d) { d.set("Extra", Object(added)); }));
        want[1] = *doc.get(1);
        want[added.num] = Object::string("added");

        const auto out = write_incremental(doc, {});
        ASSERT_TRUE(out.has_value()) << out.error().message();
        ASSERT_TRUE(std::equal(c.file.begin(), c.file.end(), out->begin()));
        const Document back = open_bytes(*out);
        EXPECT_TRUE(back.repair_notes().empty());
        EXPECT_LE(newest_subsections(back), kMaxBridgedSubsections);
        for (const auto& [n, v] : want) EXPECT_EQ(*back.get(n), v) << n;
        // Freed: a free row over a plain object, a null object over an object-stream slot
        // (which qpdf takes without a warning).
        EXPECT_TRUE(back.get(200)->is_null());
        if (c.has_hole) {
            EXPECT_EQ(back.generation(200), 1);
        }
        if (c.has_hole) {
            // The newest section says nothing of the number the file never had.
            EXPECT_GE(newest_subsections(back), 2u);
            const auto* s = std::get_if<document::XrefIndex::Sections>(&back.xref().value);
            ASSERT_NE(s, nullptr);
            EXPECT_FALSE(s->sections.front().section.lookup(150, back.file_bytes()));
        }

        if (have_qpdf) {
            const std::string path = dir.path() + "/out.pdf";
            quorvant_testkit::write_file(path, std::string(out->begin(), out->end()));
            const auto r = quorvant_testkit::run_tool({"qpdf", "--check", path});
            EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        }
    }
}

}  // namespace

}  // namespace bridge_test

}  // namespace quorvant_cos::writer
