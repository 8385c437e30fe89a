// Opening through a solid index (one cross-reference stream appended after the bytes, in place
// of the file's chain) reads every file as its own chain does: the same pages, page records and
// pixels, on corpus files saved as updates, on updates our writer makes the way a page
// reorganisation does (encrypted ones too), and through qpdf's reading of the index itself.
// Chains that readers could resolve differently, and damaged files, open as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/resolved_index.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "raster/mupdf.hpp"
#include "raster/solid_index.hpp"
#include "raster/touched.hpp"

namespace solid_index_test {

namespace {

using namespace quorvant_render::raster;
namespace cosdoc = quorvant_cos::document;

SharedBytes read_bytes(const std::filesystem::path& path) {
    const std::string file_text = quorvant_testkit::read_file(path.string());
    return std::make_shared<const std::vector<std::uint8_t>>(file_text.begin(), file_text.end());
}

SharedBytes as_bytes(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// Every file of several sections goes through the solid index.
SolidPolicy always() {
    SolidPolicy p;
    p.min_entries = 0;
    p.min_ratio = 0;
    return p;
}

SolidPolicy never() {
    SolidPolicy p;
    p.never = true;
    return p;
}

std::shared_ptr<Parsed> open_with(const SharedBytes& bytes, const std::string* password,
                                  const SolidPolicy& policy) {
    SolidPolicyScope scope(policy);
    auto opened = open(bytes, password);
    return opened ? *opened : nullptr;
}

std::optional<cosdoc::Document> store_of(const SharedBytes& bytes, const std::string* password) {
    cosdoc::Credentials credentials;
    if (password) credentials.password = *password;
    auto doc = cosdoc::Document::open_as(bytes, credentials, cosdoc::Document::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

std::vector<std::uint8_t> pixels_of(Parsed& parsed, std::uint32_t page) {
    RenderRequest request;
    request.page_index = page;
    request.scale = 0.2f;
    const RenderConfig config;
    auto out = render_page(parsed, settings_for(config), config, request);
    if (out.error) return {};
    return out.pixels;
}

// The plain open and the solid one agree on everything a page reads as; whether the solid one
// read the index.
bool expect_same_reading(const SharedBytes& bytes, const std::string* password,
                         std::uint32_t most_pages = 6, const SolidPolicy& policy = always()) {
    auto plain = open_with(bytes, password, never());
    auto solid = open_with(bytes, password, policy);
    EXPECT_EQ(plain != nullptr, solid != nullptr);
    if (!plain || !solid) return false;
    EXPECT_FALSE(reads_solid_index(*plain));
    EXPECT_EQ(page_count(*plain), page_count(*solid));
    EXPECT_EQ(page_refs(*plain), page_refs(*solid));
    EXPECT_EQ(pdf_version_number(*plain), pdf_version_number(*solid));
    const std::uint32_t n = std::min(page_count(*plain), most_pages);
    for (std::uint32_t i = 0; i < n; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const auto a = page_record(*plain, i);
        const auto b = page_record(*solid, i);
        EXPECT_EQ(a.has_value(), b.has_value());
        if (a && b) {
            EXPECT_EQ(a->media, b->media);
            EXPECT_EQ(a->crop, b->crop);
            EXPECT_EQ(a->rotation, b->rotation);
            EXPECT_EQ(a->user_unit, b->user_unit);
        }
        const auto pa = pixels_of(*plain, i);
        const auto pb = pixels_of(*solid, i);
        EXPECT_EQ(pa.size(), pb.size());
        EXPECT_TRUE(pa == pb) << "the pixels differ";
    }
    return reads_solid_index(*solid);
}

// `bytes` after two updates from our writer: one rewriting every page object and the page-tree
// root with its kids reversed, as a page reorganisation does (the writer bridges the gaps
// between the rewritten numbers by repeating unchanged objects' entries), then one turning the
// first page, as a later edit's refresh writes. Null when the store cannot open the bytes.
SharedBytes reorganised(const SharedBytes& bytes, const std::string* password) {
    quorvant_cos::writer::WriteOptions options;
    options.id_seed = quorvant_cos::writer::kIdSeed;
    auto doc = store_of(bytes, password);
    if (!doc) return nullptr;
    const auto pages = quorvant_model::pages(*doc);
    if (pages.empty()) return nullptr;
    for (const auto& page : pages) doc->set(page.id.num, page.id.generation, *doc->get(page.id.num));
    if (const auto root = doc->root()) {
        if (const auto catalog = doc->dict(*doc->get(root->num))) {
            if (const auto top = catalog->reference("Pages")) {
                (void)doc->update_dict(top->num, top->generation, [](quorvant_cos::Dict& d) {
                    if (auto* kids = d.get_mut("Kids"); kids && kids->as_array_mut())
                        std::reverse(kids->as_array_mut()->begin(), kids->as_array_mut()->end());
                });
            }
        }
    }
    auto first = quorvant_cos::writer::write_incremental(*doc, options);
    if (!first) return nullptr;
    auto once = std::make_shared<const std::vector<std::uint8_t>>(std::move(*first));
    auto again = store_of(once, password);
    if (!again) return nullptr;
    const auto turned = quorvant_model::pages(*again);
    if (turned.empty()) return nullptr;
    (void)again->update_dict(turned[0].id.num, turned[0].id.generation,
                             [](quorvant_cos::Dict& d) { d.set("Rotate", quorvant_cos::Object(std::int64_t{90})); });
    auto second = quorvant_cos::writer::write_incremental(*again, options);
    if (!second) return nullptr;
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(*second));
}

// The password of a corpus row, when the manifest names one: "'pw (user)'" and the like.
std::string manifest_password(const std::string& field) {
    if (field.size() < 2 || field.front() != '\'') return {};
    auto end = field.find_first_of(" '", 1);
    return field.substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

TEST(SolidIndex, CorpusUpdatesReadAsTheirOwnChains) {
    QV_REQUIRE_CORPUS();
    std::size_t files = 0, solid = 0;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        if (!f.has_feature("incremental") || f.has_feature("enc:password-unknown")) continue;
        SCOPED_TRACE(f.rel);
        const std::string pw = manifest_password(f.password);
        const auto bytes = read_bytes(f.path);
        ++files;
        const bool read_solid = expect_same_reading(bytes, pw.empty() ? nullptr : &pw);
        solid += read_solid ? 1 : 0;
        // A file the store had to repair keeps its own chain.
        if (f.has_feature("damaged")) {
            auto store = store_of(bytes, pw.empty() ? nullptr : &pw);
            if (store && !store->repair_notes().empty()) {
                EXPECT_FALSE(read_solid);
            }
        }
    }
    EXPECT_GT(files, 30u);
    EXPECT_GT(solid, files / 2);
}

TEST(SolidIndex, ReorganisedFilesReadAsTheirOwnChains) {
    QV_REQUIRE_CORPUS();
    struct Row {
        const char* rel;
        const char* password;
    };
    const Row rows[] = {
        {"pdfjs/160F-2019.pdf", nullptr},  // object streams, cross-reference streams, signed
        {"qpdf/examples_qtest_bookmarks_5.pdf", nullptr},  // classic tables
        {"pdfjs/tracemonkey_with_annotations.pdf", nullptr},
        {"qpdf/20-pages.pdf", "user"},             // encrypted, RC4
        {"pdfjs/issue17069.pdf", ""},              // encrypted, AES, object streams
        {"qpdf/V4-aes-clearmeta.pdf", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rel);
        const std::string pw = row.password ? row.password : "";
        const std::string* password = row.password ? &pw : nullptr;
        const auto original = read_bytes(quorvant_testkit::corpus_dir() / row.rel);
        ASSERT_FALSE(original->empty());
        const auto bytes = reorganised(original, password);
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(expect_same_reading(bytes, password, 30));
        // The check a later edit's refresh makes reads the pages it names the same way too.
        const std::uint32_t pages = page_count(*open_with(bytes, password, never()));
        const std::vector<std::uint32_t> touched{0, pages - 1};
        std::vector<PageRecord> plain_records, solid_records;
        {
            SolidPolicyScope scope(never());
            auto checked = read_touched(bytes, password, pages, touched, &plain_records);
            ASSERT_TRUE(checked && *checked);
        }
        {
            SolidPolicyScope scope(always());
            auto checked = read_touched(bytes, password, pages, touched, &solid_records);
            ASSERT_TRUE(checked && *checked);
        }
        ASSERT_EQ(plain_records.size(), solid_records.size());
        for (std::size_t i = 0; i < plain_records.size(); ++i) {
            EXPECT_EQ(plain_records[i].media, solid_records[i].media);
            EXPECT_EQ(plain_records[i].rotation, solid_records[i].rotation);
        }
        EXPECT_EQ(solid_records.front().rotation, 90);
        // The default policy reads such files' own chains while they are short.
        auto plain = open_with(bytes, password, SolidPolicy{});
        ASSERT_TRUE(plain);
        EXPECT_FALSE(reads_solid_index(*plain));
    }
}

// qpdf reads the bytes with the index after them to the same objects at the same places as the
// bytes alone, plus the index's own stream; and finds nothing wrong with either.
TEST(SolidIndex, QpdfResolvesTheIndexAsTheChain) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    quorvant_testkit::TempDir dir;
    for (const char* rel : {"pdfjs/160F-2019.pdf", "pdfjs/tracemonkey_with_annotations.pdf",
                            "qpdf/20-pages.pdf"}) {
        SCOPED_TRACE(rel);
        const std::string pw = "user";
        const bool encrypted = std::string(rel) == "qpdf/20-pages.pdf";
        const auto bytes = reorganised(read_bytes(quorvant_testkit::corpus_dir() / rel),
                                       encrypted ? &pw : nullptr);
        ASSERT_TRUE(bytes);
        auto store = store_of(bytes, encrypted ? &pw : nullptr);
        ASSERT_TRUE(store);
        const auto tail = solid_tail(*store, always());
        ASSERT_TRUE(tail);
        std::string plain(bytes->begin(), bytes->end());
        std::string joined = plain + std::string(tail->begin(), tail->end());
        quorvant_testkit::write_file(dir.file("plain.pdf"), plain);
        quorvant_testkit::write_file(dir.file("solid.pdf"), joined);
        auto qpdf = [&](const std::string& file, const std::string& what) {
            std::vector<std::string> argv{"qpdf"};
            if (encrypted) argv.push_back("--password=" + pw);
            argv.push_back(what);
            argv.push_back(dir.file(file));
            return quorvant_testkit::run_tool(argv);
        };
        const auto a = qpdf("plain.pdf", "--show-xref");
        const auto b = qpdf("solid.pdf", "--show-xref");
        ASSERT_EQ(a.exit_code, 0) << a.err;
        ASSERT_EQ(b.exit_code, 0) << b.err;
        auto lines = [](const std::string& text) {
            std::vector<std::string> out;
            std::istringstream in(text);
            for (std::string line; std::getline(in, line);) out.push_back(line);
            return out;
        };
        auto want = lines(a.out);
        const std::string own = std::to_string(store->trailer().integer("Size").value_or(0)) +
                                "/0: uncompressed; offset = " + std::to_string(bytes->size() + 1);
        want.push_back(own);
        std::sort(want.begin(), want.end());
        auto got = lines(b.out);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
        EXPECT_EQ(qpdf("solid.pdf", "--check").exit_code, 0);
    }
}

// Hand-made chains: the index stands in only where every reader of the chain would resolve
// every number the same way; otherwise (and for a chain it could stand in for but need not) the
// file's own chain is read, and pages read the same either way.
TEST(SolidIndex, ChainsReadersCouldReadDifferentlyKeepTheirOwn) {
    const std::string body =
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>\nendobj\n"
        "4 0 obj\n<< /Length {{len}} >>\nstream\n0 0 1 rg 10 10 50 50 re f\nendstream\nendobj\n"
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n";
    // An update drawing in red instead, with `extra` in its trailer.
    auto update = [&](const std::string& extra) {
        return quorvant_testkit::build_pdf(
            body +
            "4 0 obj\n<< /Length {{len}} >>\nstream\n1 0 0 rg 10 10 50 50 re f\nendstream\nendobj\n"
            "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R /Prev {{prev}} " + extra +
            " >>\nstartxref\n{{startxref}}\n%%EOF\n");
    };
    // `pdf` with the first `from` at or after `start` replaced by `to` (of the same length, so
    // that no offset moves).
    auto replaced = [](std::string pdf, std::size_t start, const std::string& from,
                       const std::string& to) {
        const auto at = pdf.find(from, start);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos) pdf.replace(at, from.size(), to);
        return pdf;
    };
    const std::string clean = update("");
    char old_offset[16];
    std::snprintf(old_offset, sizeof old_offset, "%010zu", clean.find("4 0 obj"));
    struct Row {
        const char* what;
        std::string pdf;
        bool solid;
    };
    const Row rows[] = {
        {"a plain update", clean, true},
        // Hidden by the update's own entry, the older row is still read, and checked, by a
        // reader of the chain.
        {"an older row past the end of the file",
         replaced(clean, clean.find("xref"), std::string(old_offset) + " 00000 n",
                  "0000999999 00000 n"),
         false},
        {"a hybrid file's /XRefStm", update("/XRefStm 9"), false},
        {"a /Size below the numbers listed",
         replaced(clean, clean.rfind("trailer"), "/Size 5", "/Size 2"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto bytes = as_bytes(row.pdf);
        auto plain = open_with(bytes, nullptr, never());
        auto solid = open_with(bytes, nullptr, always());
        ASSERT_EQ(plain != nullptr, solid != nullptr);
        if (!plain) continue;
        EXPECT_EQ(reads_solid_index(*solid), row.solid);
        ASSERT_EQ(page_count(*plain), page_count(*solid));
        if (page_count(*plain) > 0) {
            EXPECT_TRUE(pixels_of(*plain, 0) == pixels_of(*solid, 0));
        }
    }
}

// The shape read from the chain's dictionaries alone agrees with the store's reading of it.
TEST(SolidIndex, ChainShapeMatchesTheStore) {
    QV_REQUIRE_CORPUS();
    std::size_t shaped = 0;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        if (f.has_feature("damaged") || f.has_feature("enc:")) continue;
        SCOPED_TRACE(f.rel);
        const auto bytes = read_bytes(f.path);
        const auto shape = cosdoc::chain_shape({bytes->data(), bytes->size()});
        auto store = store_of(bytes, nullptr);
        if (!shape || !store) continue;
        const auto* sections = std::get_if<cosdoc::XrefIndex::Sections>(&store->xref().value);
        if (!sections || !store->repair_notes().empty()) continue;
        const bool hybrid = std::any_of(sections->sections.begin(), sections->sections.end(),
                                        [](const auto& rs) { return rs.xref_stm.has_value(); });
        EXPECT_EQ(shape->hybrid, hybrid);
        if (hybrid) continue;
        ++shaped;
        EXPECT_EQ(shape->sections, sections->sections.size());
        std::uint64_t entries = 0;
        std::uint64_t stream_entries = 0;
        for (const auto& rs : sections->sections) {
            entries += rs.section.entry_count;
            if (rs.section.data) stream_entries += rs.section.entry_count;
        }
        EXPECT_EQ(shape->entries, entries);
        EXPECT_EQ(shape->stream_entries, stream_entries);
    }
    EXPECT_GT(shaped, 100u);
}

// A file listing many objects through a cross-reference stream reads the index in its place
// even when the stream is its only section, with the same pages and pixels; the rows of
// classic tables never count toward that, and a stream spanning more numbers than the policy
// allows keeps the file's own chain.
TEST(SolidIndex, LongCrossReferenceStreamsReadTheIndex) {
    QV_REQUIRE_CORPUS();
    SolidPolicy any_stream;
    any_stream.min_stream_entries = 1;
    SolidPolicy few_numbers;
    few_numbers.most_stream_numbers = 100000;
    const struct {
        const char* rel;
        SolidPolicy policy;
        bool solid;
    } rows[] = {
        {"perf/pdf-spec-1-100.pdf", SolidPolicy{}, true},  // one stream of 123,903 rows
        {"long/pgfmanual.pdf", SolidPolicy{}, true},       // one stream of 66,850 rows
        {"perf/abuild-manual-1-100.pdf", SolidPolicy{}, false},  // one table
        {"pdfjs/tracemonkey.pdf", any_stream, false},            // one table
        {"perf/pdf-spec-1-100.pdf", few_numbers, false},         // 123,903 numbers
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rel);
        const auto bytes = read_bytes(quorvant_testkit::corpus_dir() / row.rel);
        ASSERT_FALSE(bytes->empty());
        const auto shape = cosdoc::chain_shape({bytes->data(), bytes->size()});
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->sections, 1u);
        EXPECT_EQ(may_read_solid(*bytes, row.policy), row.solid);
        EXPECT_EQ(expect_same_reading(bytes, nullptr, 4, row.policy), row.solid);
    }
}

}  // namespace

}  // namespace solid_index_test
