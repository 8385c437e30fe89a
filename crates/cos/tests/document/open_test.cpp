// Opening damaged files: each kind of damage opens, with the repair notes it should give.

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace open_test {

namespace {

using namespace std::string_literals;
using quorvant_cos::CosError;
using quorvant_cos::Object;
using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;
using quorvant_testkit::build_pdf;

quorvant_cos::bytes::SharedBuf buf(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

quorvant_cos::document::Result<Document> open(const std::string& s,
                                              std::uint64_t limit = Document::kMaxDecodeLimit) {
    return Document::open_as(buf(s), Credentials{}, limit);
}

constexpr const char* kBody = R"(1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >> endobj
)";

std::string base() {
    return build_pdf(std::string("%PDF-1.7\n") + kBody +
                     "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n"
                     "{{startxref}}\n%%EOF\n");
}

std::size_t pos_of(const std::string& s, std::string_view what, std::size_t from = 0) {
    const auto p = s.find(what, from);
    if (p == std::string::npos) throw std::logic_error("fixture text not found");
    return p;
}

// Replaces the startxref value of a file by `value`.
std::string with_startxref(std::string s, std::uint64_t value) {
    const auto k = s.rfind("startxref\n") + 10;
    const auto e = s.find('\n', k);
    return s.replace(k, e - k, std::to_string(value));
}

std::uint64_t startxref_of(const std::string& s) {
    const auto k = s.rfind("startxref\n") + 10;
    return std::stoull(s.substr(k, s.find('\n', k) - k));
}

// The catalog, the page tree and the page load and hold what the body wrote.
void expect_readable(const Document& d) {
    ASSERT_TRUE(d.root().has_value());
    const auto cat = d.get(d.root()->num);
    ASSERT_NE(cat->as_dict(), nullptr);
    EXPECT_EQ(cat->as_dict()->name("Type"), "Catalog");
    const auto page = d.get(3);
    ASSERT_NE(page->as_dict(), nullptr);
    EXPECT_EQ(page->as_dict()->name("Type"), "Page");
}

struct DamageCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> notes;
};

std::vector<DamageCase> damage_cases() {
    std::vector<DamageCase> cases;
    const std::string clean = base();
    const std::uint64_t sx = startxref_of(clean);
    cases.push_back({"clean", clean, {}});

    // Junk before the header, counted in the offsets: nothing to repair.
    cases.push_back({"junk before header, offsets from file start",
                     build_pdf(std::string(100, 'j') + "\n%PDF-1.7\n" + kBody +
                               "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n"
                               "{{startxref}}\n%%EOF\n"),
                     {}});

    // Junk before the header, offsets counted from the header: every section is read on the
    // retry relative to the header.
    cases.push_back(
        {"junk before header, offsets from header",
         std::string(20, 'j') + clean,
         // 20 bytes early, the parse meets "... 0 200 300 ..." and wants "obj" at the 300.
         {fmt::format("xref at {} unreadable (syntax error at byte {}: expected 'obj'); "
                      "retrying relative to the header",
                      sx, sx + 8)}});

    // Every offset shifted, startxref corrected: the table reads, each object is found by
    // its definition in the file.
    {
        std::string s = clean;
        s.insert(9, "% 17 bytes added\n");
        cases.push_back({"all offsets shifted", with_startxref(s, sx + 17), {}});
    }

    // Line ends converted: the offsets no longer match; startxref lands in the table.
    {
        const std::string lf = quorvant_testkit::crlf_to_lf(clean);
        cases.push_back({"CRLF to LF", lf, {}});
    }

    // Line ends converted to CR LF: every offset moves and startxref lands before the table.
    cases.push_back(
        {"LF to CRLF",
         quorvant_testkit::to_crlf(clean),
         {fmt::format("cross-reference data unreadable (syntax error at byte {}: expected "
                      "object header); rebuilding from object headers",
                      sx),
          "rebuilt cross-reference index from 3 object headers"}});

    // Truncated before the table: no startxref.
    {
        const std::string s = clean.substr(0, pos_of(clean, "xref\n"));
        cases.push_back(
            {"truncated tail",
             s,
             {fmt::format("cross-reference data unreadable (syntax error at byte {}: no "
                          "startxref); rebuilding from object headers",
                          s.size()),
              "rebuilt cross-reference index from 3 object headers"}});
    }

    // The table deleted: startxref points at the trailer keyword.
    {
        std::string s = clean;
        const auto x = pos_of(s, "xref\n");
        s.erase(x, pos_of(s, "trailer") - x);
        cases.push_back(
            {"deleted xref",
             s,
             {fmt::format("cross-reference data unreadable (syntax error at byte {}: expected "
                          "object header); rebuilding from object headers",
                          sx),
              "rebuilt cross-reference index from 3 object headers"}});
    }

    // startxref beyond the end of the file.
    cases.push_back(
        {"wrong startxref",
         with_startxref(clean, 999999),
         {fmt::format("cross-reference data unreadable (syntax error at byte {}: expected "
                      "object header); rebuilding from object headers",
                      999999),
          "rebuilt cross-reference index from 3 object headers"}});

    // /Prev naming the section itself.
    cases.push_back(
        {"Prev loop",
         build_pdf(std::string("%PDF-1.7\n") + kBody +
                   "{{xref}}trailer << /Size {{size}} /Root 1 0 R /Prev {{startxref}} >>\n"
                   "startxref\n{{startxref}}\n%%EOF\n"),
         {fmt::format("cross-reference chain loops at offset {}; stopped", sx)}});

    // /Prev given as a reference to an object holding the offset.
    {
        std::string s = build_pdf(std::string("%PDF-1.7\n") + kBody +
                                  "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\n"
                                  "startxref\n{{startxref}}\n%%EOF\n"
                                  "4 0 obj 0000000000 endobj\n"
                                  "{{xref}}trailer << /Size {{size}} /Root 1 0 R /Prev 4 0 R >>\n"
                                  "startxref\n{{startxref}}\n%%EOF\n");
        const auto first = pos_of(s, "xref\n");
        const auto o4 = pos_of(s, "4 0 obj ") + 8;
        s.replace(o4, 10, fmt::format("{:010}", first));
        const auto second = pos_of(s, "\nxref\n", first + 1) + 1;
        cases.push_back({"Prev as reference",
                         s,
                         {fmt::format("the trailer at {} gives /Prev as the reference 4 0 R; "
                                      "reading the offset {} it holds",
                                      second, first)}});
    }

    // A subsection declared from 1 whose first row is object 0's free-list head.
    {
        const std::string s = build_pdf(
            std::string("%PDF-1.7\n") + kBody +
            "xref\n1 4\n0000000000 65535 f\r\n{{off:1}} 00000 n\r\n{{off:2}} 00000 n\r\n"
            "{{off:3}} 00000 n\r\ntrailer << /Size 4 /Root 1 0 R >>\nstartxref\n" +
            std::to_string(9 + std::string(kBody).size()) + "\n%%EOF\n");
        cases.push_back({"subsection from 1 beginning with object 0",
                         s,
                         {fmt::format("xref subsection at {} is numbered from 1 but begins with "
                                      "object 0's entry; read from 0",
                                      9 + std::string(kBody).size())}});
    }
    return cases;
}

TEST(OpenDamage, EachDamageOpensWithItsNotes) {
    for (const auto& c : damage_cases()) {
        SCOPED_TRACE(c.name);
        auto d = open(c.bytes);
        ASSERT_TRUE(d.has_value()) << d.error().message();
        EXPECT_EQ(d->repair_notes(), c.notes);
        expect_readable(*d);
    }
}

TEST(OpenDamage, HeaderRelativeRevisionIsMarked) {
    auto d = open(std::string(20, 'j') + base());
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->header_offset(), 20u);
    ASSERT_EQ(d->revisions().size(), 1u);
    EXPECT_TRUE(d->revisions()[0].header_relative);
}

TEST(OpenDamage, RebuildLeavesNoRevisions) {
    auto d = open(with_startxref(base(), 999999));
    ASSERT_TRUE(d.has_value());
    EXPECT_TRUE(d->revisions().empty());
    EXPECT_TRUE(d->revision_ends().empty());
    EXPECT_TRUE(d->xref().is_map());
}

TEST(OpenDamage, HybridDisagreementKeepsTableAndRecordsConflict) {
    // The table has object 7 in use; its /XRefStm partner says 7 is compressed.
    std::string s = build_pdf(
        std::string("%PDF-1.7\n") + kBody +
        "5 0 obj << /Type /XRef /W [1 2 1] /Size 8 /Index [7 1] /Length 4 >>\nstream\n"
        "\x02\x00\x0c\x03\nendstream endobj\n"s +
        "7 0 obj (seven) endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R /XRefStm {{off:5}} >>\n"
        "startxref\n{{startxref}}\n%%EOF\n");
    auto d = open(s);
    ASSERT_TRUE(d.has_value()) << d.error().message();
    EXPECT_EQ(d->repair_notes(), std::vector<std::string>{});
    EXPECT_TRUE(d->xref().is_map());  // the compact pass gave up
    const std::uint64_t sx = startxref_of(s);
    ASSERT_EQ(d->doubtful().size(), 1u);
    EXPECT_EQ(d->doubtful()[0], (std::pair<std::uint64_t, std::uint32_t>{sx, 7}));
    const auto seven = d->get(7);
    ASSERT_NE(seven->as_string(), nullptr);
    EXPECT_EQ(seven->as_string()->bytes, "seven");
}

TEST(OpenDamage, HybridPartnerFillsFreeEntry) {
    // The table marks 7 free; the partner places it in object stream 12: both passes agree.
    std::string s = build_pdf(
        std::string("%PDF-1.7\n") + kBody +
        "5 0 obj << /Type /XRef /W [1 2 1] /Size 8 /Index [7 1] /Length 4 >>\nstream\n"
        "\x02\x00\x0c\x03\nendstream endobj\n"s +
        "{{xref}}trailer << /Size 8 /Root 1 0 R /XRefStm {{off:5}} >>\n"
        "startxref\n{{startxref}}\n%%EOF\n");
    // Append a free row for 7 into the table by rewriting the subsection.
    const auto x = pos_of(s, "xref\n");
    const auto t = pos_of(s, "trailer");
    std::string table = s.substr(x, t - x);
    table += "7 1\n0000000000 00001 f\r\n";
    s.replace(x, t - x, table);
    auto d = open(s);
    ASSERT_TRUE(d.has_value()) << d.error().message();
    const auto e = d->xref().lookup(7, d->file_bytes());
    ASSERT_TRUE(e.has_value());
    ASSERT_NE(e->compressed(), nullptr);
    EXPECT_EQ(e->compressed()->stream, 12u);
    EXPECT_EQ(e->compressed()->index, 3u);
}

TEST(OpenHeader, MarkerPositionAndVersion) {
    struct Row {
        std::string prefix;
        std::string marker_tail;
        bool found;
        std::string version;
    };
    const Row rows[] = {
        {"", "1.7\n", true, "1.7"},
        {"", "2.0\r\n", true, "2.0"},
        {"", "1\r\n", true, "1"},
        {"", "1 %", true, "1 %"},
        {std::string(1019, 'x'), "1.7\n", true, "1.7"},
        {std::string(1020, 'x'), "1.7\n", false, "1.4"},
        // A truncated three-byte sequence is one invalid sequence: one U+FFFD, not two.
        {"", "1\xE2\x82\n", true, "1\xEF\xBF\xBD"},
        // Two bytes that cannot start or continue anything: one U+FFFD each.
        {"", "\xFF\xFE" "2\n", true, "\xEF\xBF\xBD\xEF\xBF\xBD" "2"},
        // Unicode white space beyond ASCII is trimmed: U+3000, U+00A0.
        {"", "\xE3\x80\x80\n", true, ""},
        {"", "2\xC2\xA0\n", true, "2"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.prefix.size());
        SCOPED_TRACE(r.marker_tail);
        const std::string s = r.prefix + "%PDF-" + r.marker_tail + "\n" + kBody;
        auto d = open(s);
        ASSERT_TRUE(d.has_value()) << d.error().message();
        EXPECT_EQ(d->version(), r.version);
        if (r.found) {
            EXPECT_EQ(d->header_offset(), r.prefix.size());
        } else {
            ASSERT_FALSE(d->repair_notes().empty());
            EXPECT_EQ(d->repair_notes()[0],
                      "the %PDF- header is missing; reading the file as PDF 1.4");
        }
    }
}

TEST(OpenHeader, NoPdfAtAll) {
    for (const std::string& s : {std::string(), std::string("abc"), std::string(5000, 'z')}) {
        auto d = open(s);
        ASSERT_FALSE(d.has_value());
        EXPECT_EQ(d.error().kind, CosError::Kind::NotPdf);
    }
}

TEST(OpenHeader, FdfWithObjectHeaderOpensAsPdf14) {
    auto d = open(std::string("%FDF-1.2\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                              "trailer << /Root 1 0 R >>\n"));
    ASSERT_TRUE(d.has_value()) << d.error().message();
    EXPECT_EQ(d->version(), "1.4");
    EXPECT_EQ(d->repair_notes().front(),
              "the %PDF- header is missing; reading the file as PDF 1.4");
}

TEST(OpenRebuild, ErrorsWithoutObjectsOrCatalog) {
    auto none = open("%PDF-1.7\nnothing here\n");
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().message(), "syntax error at byte 0: no objects found");
    auto no_catalog = open("%PDF-1.7\n1 0 obj << /Type /Font >> endobj\n");
    ASSERT_FALSE(no_catalog.has_value());
    EXPECT_EQ(no_catalog.error().message(), "syntax error at byte 0: no document catalog found");
}

TEST(OpenRebuild, LaterTrailerWinsAndCatalogFallback) {
    // Two trailers leading to catalogs: the later one wins.
    auto two = open(std::string("%PDF-1.7\n") + kBody +
                    "4 0 obj << /Type /Catalog /Pages 2 0 R /Mark 1 >> endobj\n"
                    "trailer << /Root 1 0 R >>\ntrailer << /Root 4 0 R /Size 5 >>\n");
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->root()->num, 4u);
    // No trailer at all: the catalog found by its /Type.
    auto bare = open("%PDF-1.7\n3 0 obj << /Type /Catalog /Pages 4 0 R >> endobj\n");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->root()->num, 3u);
    EXPECT_EQ(bare->trailer().size(), 1u);
    EXPECT_EQ(bare->next_num(), 4u);
}

TEST(OpenRebuild, EncryptedTrailerFailsCleanly) {
    // No cross-reference data: the trailer naming /Encrypt is found by the rebuild; no empty
    // user password matches its /U, so a password is asked for.
    auto d = open(std::string("%PDF-1.7\n") + kBody +
                  "4 0 obj << /Filter /Standard /V 1 /R 2 /O <00> /U <00> /P -4 >> endobj\n"
                  "trailer << /Size 5 /Root 1 0 R /Encrypt 4 0 R >>\n%%EOF\n");
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().kind, CosError::Kind::PasswordRequired) << d.error().message();
}

TEST(OpenFinish, NextNumberAndSize) {
    struct Row {
        std::string size;
        std::uint32_t next;
        bool exhausted_note;
    };
    const Row rows[] = {{"10", 10, false},   {"2", 4, false},  {"7.5", 4, false},
                        {"-3", 4, false},    {"20.0", 20, false},
                        {"10000000000", 4294967295u, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.size);
        auto d = open(build_pdf(std::string("%PDF-1.7\n") + kBody + "{{xref}}trailer << /Size " +
                                r.size + " /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->next_num(), r.next);
        const bool has = !d->repair_notes().empty() &&
                         d->repair_notes().back() ==
                             "exhausted trailer /Size; new objects use unused object numbers";
        EXPECT_EQ(has, r.exhausted_note);
    }
}

TEST(OpenFinish, DecodeLimitClampAndReadOnly) {
    auto big = open(base(), 2ULL << 30);
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(big->decode_limit(), Document::kMaxDecodeLimit);
    EXPECT_FALSE(big->is_read_only());
    auto small = open(base(), 256ULL << 20);
    ASSERT_TRUE(small.has_value());
    EXPECT_TRUE(small->is_read_only());
}

TEST(OpenChain, RevisionEnds) {
    std::string s = build_pdf(std::string("%PDF-1.7\n") + kBody +
                              "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\n"
                              "startxref\n{{startxref}}\n%%EOF\r\n\r\n"
                              "4 0 obj 4 endobj\n"
                              "{{xref}}trailer << /Size {{size}} /Root 1 0 R /Prev {{prev}} >>\n"
                              "startxref\n{{startxref}}\n%%EOF");
    auto d = open(s);
    ASSERT_TRUE(d.has_value());
    ASSERT_EQ(d->revisions().size(), 2u);
    const auto ends = d->revision_ends();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], pos_of(s, "%%EOF") + 7);  // after the first CR LF only
    EXPECT_EQ(ends[1], s.size());
}

}  // namespace

}  // namespace open_test
