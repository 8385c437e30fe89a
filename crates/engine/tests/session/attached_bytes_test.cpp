// The bytes of a document that holds a large attachment, through the comment edits, undo and
// redo that follow it: each step's file and display bytes are what a fresh write of the working
// document gives, bytes handed out earlier stay as they were while held, and the saved file is
// the one this writer has always made.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "quorvant_annot/display_update.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace attached_bytes_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;

doc_state::Bytes bytes_of(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// One page with one square comment that has no appearance, behind a classic table.
doc_state::Bytes one_comment_file() {
    const std::vector<std::string> objects = {
        "<</Type /Catalog /Pages 2 0 R>>",
        "<</Type /Pages /Kids [3 0 R] /Count 1>>",
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R]>>",
        "<</Type /Annot /Subtype /Square /Rect [100 600 200 640] /C [1 0 0] /T (Ana)>>",
    };
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t n = 0; n < objects.size(); ++n) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", n + 1, objects[n]);
    }
    const std::size_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (const std::size_t o : offsets) out += fmt::format("{:010} 00000 n \n", o);
    out += fmt::format("trailer\n<</Size {} /Root 1 0 R>>\nstartxref\n{}\n%%EOF\n",
                       objects.size() + 1, xref);
    return bytes_of(out);
}

// Incompressible bytes, like the archives people attach.
std::vector<std::uint8_t> noise(std::size_t size) {
    std::vector<std::uint8_t> out(size);
    std::uint64_t x = 0x9E3779B97F4A7C15ULL;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = static_cast<std::uint8_t>(x >> 32);
    }
    return out;
}

std::uint64_t digest(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ULL;
    return h ^ bytes.size();
}

// The digest of a saved file with each comment's random /NM read as x's, so that two runs agree.
std::uint64_t saved_digest(std::vector<std::uint8_t> bytes) {
    constexpr std::string_view kName = "/NM (";
    constexpr std::size_t kUuid = 36;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (auto at = text.find(kName); at != std::string_view::npos; at = text.find(kName, at + 1)) {
        const std::size_t from = at + kName.size();
        if (from + kUuid <= bytes.size()) std::memset(bytes.data() + from, 'x', kUuid);
    }
    return digest(bytes);
}

edit::Edit attach(std::vector<std::uint8_t> data) {
    quorvant_annot::NewAnnotation a;
    a.page = 0;
    a.shape = quorvant_annot::shape::FileAttachment{
        quorvant_annot::types::AttachmentIcon::PushPin, {300, 500}, "archive.zip", std::move(data)};
    return edit::Edit(edit::AddAnnotation{std::move(a)});
}

// What a fresh write of the working document gives for its file bytes.
std::vector<std::uint8_t> fresh_file(const quorvant_cos::document::Document& working) {
    quorvant_cos::writer::WriteOptions options;
    options.id_seed = quorvant_cos::writer::kIdSeed;
    options.compact = true;
    options.skip_unlinked = false;
    auto written = quorvant_cos::writer::write_incremental(working, options);
    EXPECT_TRUE(written);
    return written ? std::move(*written) : std::vector<std::uint8_t>{};
}

// Page 1 as mutool draws it.
std::string drawn(const tk::TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& pdf) {
    const auto path = dir.file(name + ".pdf");
    tk::write_file(path, text_of(pdf));
    const auto picture = dir.file(name + ".ppm");
    auto r = tk::run_tool({"mutool", "draw", "-q", "-r", "36", "-o", picture, path, "1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return tk::read_file(picture);
}

TEST(AttachedBytes, EditsBesideALargeAttachmentWriteWhatAFreshWriteGives) {
    QV_REQUIRE_CORPUS();
    const bool peers = tk::tool_exists("qpdf") && tk::tool_exists("mutool");
    struct Case {
        const char* name;
        doc_state::Bytes file;
        std::optional<std::string> password;
        // The saved file's digest (see saved_digest) as this writer has always written it; 0 for
        // none to compare.
        std::uint64_t saved;
    };
    const auto corpus = [](const char* rel) {
        return bytes_of(tk::read_file((tk::corpus_dir() / rel).string()));
    };
    const Case cases[] = {
        {"classic table", one_comment_file(), std::nullopt, 0x3b8ef8a4b3189e88},
        {"cross-reference stream", corpus("pdfjs/freetext_no_appearance.pdf"), std::nullopt,
         0xcf0015ddda255437},
        {"encrypted", corpus("qpdf/20-pages.pdf"), "user", 0},
    };
    // Large enough that its buffers are the large kind, as a big attachment's are.
    const auto data = noise(std::size_t{17} << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        session.clock = [] { return std::int64_t{1'700'000'000}; };
        const auto id = session.open("a.pdf", {}, c.file, c.password).value();
        auto& doc = *session.find(id).value();
        const auto apply = [&](edit::Edit e) {
            return [&session, id, e] { return session.apply(id, e).has_value(); };
        };
        struct Step {
            const char* what;
            std::function<bool()> run;
        };
        const std::vector<Step> steps{
            {"attach", apply(attach(data))},
            {"move", apply(edit::Edit(edit::MoveComment{{0, 0}, {5, 0}}))},
            {"text", apply(edit::Edit(edit::EditComment{"Changed", {0, 0}}))},
            {"undo", [&] { return session.undo(id).has_value(); }},
            {"move back", apply(edit::Edit(edit::MoveComment{{0, 0}, {-5, 0}}))},
            {"undo", [&] { return session.undo(id).has_value(); }},
            {"redo", [&] { return session.redo(id).has_value(); }},
            {"delete", apply(edit::Edit(edit::DeleteComment{{0, 0}}))},
            {"undo", [&] { return session.undo(id).has_value(); }},
        };
        // Every step's bytes, held to the end, with their digests when they were made.
        std::vector<std::pair<doc_state::Bytes, std::uint64_t>> held;
        tk::TempDir dir;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            ASSERT_TRUE(step.run());
            ASSERT_FALSE(doc.editor->doc.edits().empty());
            const auto fresh = fresh_file(doc.editor->doc);
            ASSERT_EQ(doc.bytes->size(), fresh.size());
            EXPECT_TRUE(*doc.bytes == fresh);
            held.emplace_back(doc.bytes, digest(*doc.bytes));
            held.emplace_back(doc.display_bytes, digest(*doc.display_bytes));
            if (doc.display_bytes.get() == doc.bytes.get()) continue;
            // The display is the file with the drawn comments appended...
            ASSERT_GT(doc.display_bytes->size(), doc.bytes->size());
            EXPECT_EQ(std::memcmp(doc.display_bytes->data(), doc.bytes->data(), doc.bytes->size()),
                      0);
            if (!peers) continue;
            // ...and shows what a drawing made afresh for these bytes shows.
            quorvant_annot::draw::DisplayUpdate update;
            quorvant_annot::draw::AppearanceCache cache;
            auto again = update.append(doc.editor->doc, cache, *doc.bytes);
            ASSERT_EQ(again.outcome, quorvant_annot::draw::DisplayUpdate::Outcome::Appended);
            EXPECT_EQ(drawn(dir, "kept", *doc.display_bytes), drawn(dir, "fresh", again.bytes));
            auto check = tk::run_tool({"qpdf", "--check", dir.file("kept.pdf")});
            EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        }
        for (std::size_t i = 0; i < held.size(); ++i)
            EXPECT_EQ(digest(*held[i].first), held[i].second) << "bytes of step " << i / 2;

        auto saved = session.save_bytes(id);
        ASSERT_TRUE(saved) << saved.error().message();
        // An encrypted file's strings are encrypted with a random start each time.
        if (!c.password) {
            const auto got = saved_digest(**saved);
            EXPECT_EQ(got, c.saved) << fmt::format("{:#x}", got);
        }
        if (!peers) continue;
        const auto path = dir.file("saved.pdf");
        tk::write_file(path, text_of(**saved));
        std::vector<std::string> argv{"qpdf", "--check"};
        if (c.password) argv.push_back("--password=" + *c.password);
        argv.push_back(path);
        auto check = tk::run_tool(argv);
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    }
}

}  // namespace

}  // namespace attached_bytes_test
