// The optimizer run on real files: the version rule against the encryption each file was made
// with, LZW data re-encoded as Flate read back against qpdf's own decoding, damaged LZW data left
// as it was, and thumbnails gone from what qpdf reads of the saved file.

#include "quorvant_optimize/run.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "image_fixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace optimize_run_corpus_test {

namespace {

using namespace optimize_fixture;
namespace tk = quorvant_testkit;
using quorvant_optimize::OptimizeError;
using quorvant_optimize::OptimizeOptions;
using quorvant_optimize::VersionChoice;
using Json = nlohmann::json;

// Answers true at each stage, so no run in these tests is cancelled.
struct Go final : quorvant_optimize::Progress {
    bool report(const quorvant_optimize::Stage&) override { return true; }
};

std::string path_of(const char* rel) {
    return (tk::corpus_dir() / rel).string();
}

// No password and an empty password are different arguments: the encrypted files pass "" or
// "user", the others leave it out.
Doc open_file(const char* rel, std::optional<std::string> password = std::nullopt) {
    const std::string bytes = tk::read_file(path_of(rel));
    quorvant_cos::document::Credentials c;
    c.password = std::move(password);
    auto doc = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(),
                                                                             bytes.end()),
                            c, Doc::kMaxDecodeLimit);
    // The function returns a value, so a fatal ASSERT cannot be used here. A failure is recorded
    // and the caller goes on with an empty document.
    EXPECT_TRUE(doc) << (doc ? "" : doc.error().message());
    return doc ? std::move(*doc) : Doc::new_empty();
}

quorvant_optimize::Result<quorvant_optimize::OptimizeReport> optimize(Doc& doc,
                                                                     const OptimizeOptions& o) {
    Go go;
    return quorvant_optimize::optimize_with_progress(doc, o, go);
}

// A failed write is recorded as a test failure and gives an empty string, which the callers then
// hand to qpdf as a file.
std::string saved(const Doc& doc) {
    auto bytes = quorvant_cos::writer::write_full(doc, {});
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// qpdf's objects by "N G R" (stream dictionaries as "dict").
std::map<std::string, Json> qpdf_objects(const std::string& path) {
    auto r = tk::run_tool({"qpdf", "--json", path});
    // qpdf exits with 3 when it succeeded with warnings, which still leaves usable JSON.
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 3) << r.err;
    std::map<std::string, Json> out;
    // The false turns exceptions off: bad JSON gives a discarded value, and the function then
    // returns an empty map.
    Json whole = Json::parse(r.out, nullptr, false);
    if (whole.is_discarded()) return out;
    // The second element of qpdf's "qpdf" array holds the objects. Its "trailer" key lacks the
    // prefix and is passed over; "obj:12 0 R" is stored as "12 0 R".
    for (auto& [key, value] : whole["qpdf"][1].items())
        if (key.starts_with("obj:")) out[key.substr(4)] = std::move(value);
    return out;
}

TEST(OptimizeRunCorpus, VersionRuleOnEncryptedFiles) {
    QV_REQUIRE_CORPUS();
    struct Row {
        const char* rel;
        const char* password;
        VersionChoice refused;  // fails with `required`
        const char* required;
        VersionChoice accepted; // then runs
    };
    // The first three rows ask for a version just below the required one, then for one that is
    // high enough. The issue7665 row accepts 2.0 where 1.7 is required, so a higher version counts
    // too. The last row has no requirement and goes straight to the accepted run.
    const Row rows[] = {
        {"qpdf/V4.pdf", "", VersionChoice::V1_4, "1.5", VersionChoice::V1_5},
        {"qpdf/V4-aes-clearmeta.pdf", "", VersionChoice::V1_5, "1.6", VersionChoice::V1_6},
        {"pdfjs/issue7665.pdf", "", VersionChoice::V1_6, "1.7", VersionChoice::V2_0},
        {"qpdf/20-pages.pdf", "user", VersionChoice::Keep, nullptr, VersionChoice::V1_4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rel);
        Doc doc = open_file(row.rel, row.password);
        OptimizeOptions o;
        if (row.required != nullptr) {
            o.version = row.refused;
            // A refusal has to come before any change. The second run below uses the same document
            // and relies on that.
            const std::string before = snapshot(doc);
            auto r = optimize(doc, o);
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), OptimizeError::encryption_needs_version(
                                     row.required,
                                     std::string(*quorvant_optimize::version_text(row.refused))));
            EXPECT_EQ(snapshot(doc), before);
        }
        o.version = row.accepted;
        auto r = optimize(doc, o);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(doc.version(), *quorvant_optimize::version_text(row.accepted));
    }
}

TEST(OptimizeRunCorpus, LzwBecomesFlateWithQpdfsDecodedBytes) {
    QV_REQUIRE_CORPUS();
    const std::string in = path_of("qpdf/lin8.pdf");
    // The stream filtered [/ASCII85Decode /LZWDecode], as qpdf lists it.
    std::string wanted;
    for (const auto& [key, value] : qpdf_objects(in)) {
        if (!value.contains("stream")) continue;
        const Json& filter = value["stream"]["dict"]["/Filter"];
        if (filter == Json::array({"/ASCII85Decode", "/LZWDecode"})) wanted = key;
    }
    ASSERT_FALSE(wanted.empty());
    // stoul stops at the first character that is not a digit, so "12 0 R" gives 12.
    const std::uint32_t num = static_cast<std::uint32_t>(std::stoul(wanted));
    // qpdf decodes the original file on its own here, which gives the expected bytes independently
    // of the library under test.
    const auto shown = tk::run_tool(
        {"qpdf", "--show-object=" + std::to_string(num), "--filtered-stream-data", in});
    ASSERT_FALSE(shown.out.empty()) << shown.err;

    Doc doc = open_file("qpdf/lin8.pdf");
    OptimizeOptions o;
    // With the step for unencoded streams off, streams without a filter are not turned into Flate
    // in this run.
    o.flate_unencoded = false;
    auto r = optimize(doc, o);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_GE(r->lzw_converted, 1u);
    const auto after = doc.get(num);
    ASSERT_TRUE(after->as_stream());
    // The filter is now a single name: the ASCII85 layer in front of the LZW data has gone along
    // with it, and no parameters remain.
    EXPECT_EQ(after->as_stream()->dict.name("Filter"), "FlateDecode");
    EXPECT_EQ(after->as_stream()->dict.get("DecodeParms"), nullptr);
    const auto bytes = after->as_stream()->decoded_strict();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), shown.out);

    // Saved, qpdf reads the same bytes back.
    tk::TempDir dir;
    tk::write_file(dir.file("out.pdf"), saved(doc));
    // Exit code 0 means neither errors nor warnings; a file with warnings would give 3.
    const auto check = tk::run_tool({"qpdf", "--check", dir.file("out.pdf")});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

TEST(OptimizeRunCorpus, DamagedLzwStaysAsItWas) {
    QV_REQUIRE_CORPUS();
    for (const char* rel : {"qpdf/damaged-stream.pdf", "qpdf/bad-data.pdf"}) {
        SCOPED_TRACE(rel);
        Doc doc = open_file(rel);
        // The dictionary as syntax and the raw data.
        const auto stored = [&](std::uint32_t num) {
            const auto o = doc.get(num);
            const auto data = o->as_stream()->data.view();
            return text_of(*o) + std::string(data.begin(), data.end());
        };
        std::vector<std::pair<std::uint32_t, std::string>> lzw;
        for (const std::uint32_t num : doc.object_numbers()) {
            const auto o = doc.get(num);
            const Stream* s = o->as_stream();
            if (s == nullptr || s->dict.name("Filter") != "LZWDecode") continue;
            // The case depends on data that strict decoding refuses. If it decoded, the run would
            // be right to convert it and the comparison below would mean nothing.
            ASSERT_FALSE(s->decoded_strict()) << "expected damaged data in " << num;
            lzw.emplace_back(num, stored(num));
        }
        // Without this, a file with no matching stream would pass with nothing compared.
        ASSERT_FALSE(lzw.empty());
        auto r = optimize(doc, OptimizeOptions{});
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(r->lzw_converted, 0u);
        for (const auto& [num, before] : lzw)
            EXPECT_EQ(stored(num), before);
    }
}

TEST(OptimizeRunCorpus, ThumbnailsLeaveTheSavedFile) {
    QV_REQUIRE_CORPUS();
    const auto count_thumbs = [](const std::string& path) {
        int thumbs = 0;
        for (const auto& [key, value] : qpdf_objects(path)) {
            // qpdf puts an ordinary object under "value" and a stream's dictionary under "stream"
            // and "dict". The is_object test on the next line must come first, because value()
            // throws on numbers, arrays and the like.
            const Json& v = value.contains("value") ? value["value"] : value["stream"]["dict"];
            if (v.is_object() && v.value("/Type", "") == "/Page" && v.contains("/Thumb")) ++thumbs;
        }
        return thumbs;
    };
    // Establishes the starting count, so that the 0 after saving is a result of the run.
    ASSERT_EQ(count_thumbs(path_of("qpdf/lin8.pdf")), 30);
    Doc doc = open_file("qpdf/lin8.pdf");
    OptimizeOptions o;
    o.discard_thumbnails = true;
    auto r = optimize(doc, o);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->thumbnails_removed, 30u);
    tk::TempDir dir;
    tk::write_file(dir.file("out.pdf"), saved(doc));
    EXPECT_EQ(count_thumbs(dir.file("out.pdf")), 0);
    // The page count shows that the thumbnails went while their pages stayed; losing the pages
    // would also bring the count to 0.
    const auto pages = tk::run_tool({"qpdf", "--show-npages", dir.file("out.pdf")});
    EXPECT_EQ(pages.out, "30\n");
}

} // namespace

} // namespace optimize_run_corpus_test
