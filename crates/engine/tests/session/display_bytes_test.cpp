// The display bytes of real files: comments without an appearance are drawn on a copy that the
// pages show, the file itself stays as it was, and the editor's cache keeps the drawings across
// the refreshes that leave comments alone.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_annot/draw.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/testing/fake.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_engine/edit_copy.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <fmt/format.h>

namespace display_bytes_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using StoreDoc = quorvant_cos::document::Document;

doc_state::Bytes read_bytes(const std::string& rel) {
    auto text = tk::read_file((tk::corpus_dir() / rel).string());
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

std::string text_of(const doc_state::Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

// The pixels of page 1 as pdftoppm draws them at 72 dpi, with or without annotations.
std::string poppler_page(const std::string& pdf, const std::string& out, bool annotations) {
    std::vector<std::string> argv{"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile"};
    if (!annotations) argv.push_back("-hide-annotations");
    argv.insert(argv.end(), {pdf, out});
    auto r = tk::run_tool(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return tk::read_file(out + ".ppm");
}

std::string mupdf_page(const std::string& pdf, const std::string& out) {
    auto r = tk::run_tool({"mutool", "draw", "-q", "-r", "72", "-o", out + ".ppm", pdf, "1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return tk::read_file(out + ".ppm");
}

// How many bytes of two pictures of one size differ by more than `levels`.
std::size_t differing(const std::string& a, const std::string& b, int levels) {
    EXPECT_EQ(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (std::abs(int{static_cast<unsigned char>(a[i])} - int{static_cast<unsigned char>(b[i])}) >
            levels)
            ++n;
    }
    return n;
}

TEST(DisplayBytes, CommentsWithoutAppearanceAreDrawnOnACopy) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) {
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    }
    struct Case {
        const char* rel;
        const char* subtype;  // the comment that lacks an appearance
    };
    for (const Case& c : {Case{"pdfjs/freetext_no_appearance.pdf", "FreeText"},
                          Case{"pdfjs/issue20062.pdf", "Polygon"}}) {
        SCOPED_TRACE(c.rel);
        Session session;
        const auto file = read_bytes(c.rel);
        const auto id = session.open(c.rel, {}, file, {}).value();
        auto& doc = *session.find(id).value();
        ASSERT_NE(text_of(doc.display_bytes), text_of(file));
        // The file and the working document stay as opened: a save writes no appearance.
        EXPECT_EQ(doc.bytes, file);
        EXPECT_TRUE(doc.editor->doc.edits().empty());
        EXPECT_GT(doc.editor->annot_cache.builds(), 0u);

        tk::TempDir dir;
        const auto pdf = dir.file("display.pdf");
        tk::write_file(pdf, text_of(doc.display_bytes));
        auto check = tk::run_tool({"qpdf", "--check", pdf});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;

        // The copy holds an appearance for the comment.
        auto shown = StoreDoc::open_as(doc.display_bytes, {}, StoreDoc::kMaxDecodeLimit).value();
        bool found = false;
        auto pages = quorvant_annot::lookup::page_refs(shown);
        ASSERT_TRUE(pages);
        const std::vector<quorvant_cos::ObjRef> refs = *pages;
        for (const auto& page : refs) {
            for (const auto& entry : quorvant_annot::lookup::annots(shown, page)) {
                auto ref = entry.as_ref();
                if (!ref) continue;
                auto dict = quorvant_annot::lookup::annot_dict(shown, *ref);
                const auto* subtype = dict.get("Subtype");
                if (!subtype || subtype->as_name() != c.subtype) continue;
                found = true;
                const auto* ap = dict.get("AP");
                ASSERT_NE(ap, nullptr);
                const auto resolved = shown.resolve(*ap);
                ASSERT_NE(resolved->as_dict(), nullptr);
                EXPECT_NE(resolved->as_dict()->get("N"), nullptr);
            }
        }
        EXPECT_TRUE(found);

        // The page shows it, and both peers draw the copy alike.
        const auto with = poppler_page(pdf, dir.file("with"), true);
        const auto without = poppler_page(pdf, dir.file("without"), false);
        EXPECT_GT(differing(with, without, 16), 20u);
        const auto mupdf = mupdf_page(pdf, dir.file("mupdf"));
        if (mupdf.size() == with.size()) {
            EXPECT_LE(static_cast<double>(differing(with, mupdf, 16)),
                      0.02 * static_cast<double>(with.size()));
        }
    }
}

TEST(DisplayBytes, NothingMissingShowsTheFileItself) {
    QV_REQUIRE_CORPUS();
    Session session;
    const auto file = read_bytes("pdfjs/tracemonkey_with_annotations.pdf");
    const auto id = session.open("t.pdf", {}, file, {}).value();
    auto& doc = *session.find(id).value();
    EXPECT_EQ(doc.display_bytes.get(), file.get());
    EXPECT_EQ(doc.editor->annot_cache.builds(), 0u);
}

TEST(DisplayBytes, CacheServesUnchangedCommentsAcrossRefreshesUndoAndRedo) {
    QV_REQUIRE_CORPUS();
    Session session;
    const auto file = read_bytes("pdfjs/freetext_no_appearance.pdf");
    const auto id = session.open("f.pdf", {}, file, {}).value();
    auto& doc = *session.find(id).value();
    auto& cache = doc.editor->annot_cache;
    const auto drawn = cache.builds();
    ASSERT_GT(drawn, 0u);
    EXPECT_EQ(cache.hits(), 0u);

    // Every appearance of a second display after an Info refresh comes from the cache.
    ASSERT_TRUE(session.refresh_scoped(doc, history::Scope::Info));
    const auto again = document::display_bytes(&*doc.editor, doc.bytes, session.services());
    EXPECT_EQ(text_of(again), text_of(doc.display_bytes));
    EXPECT_EQ(cache.builds(), drawn);
    EXPECT_EQ(cache.hits(), drawn);

    // A comment refresh that changed no comment draws none of them again.
    ASSERT_TRUE(session.refresh_scoped(doc, history::Scope::Annots));
    EXPECT_EQ(cache.builds(), drawn);
    EXPECT_GE(cache.hits(), drawn);

    // Nor do a change, its undo and its redo, which leave the comments as they were.
    ASSERT_TRUE(session.apply(id, edit::RotatePages{{0}, 90}));
    ASSERT_TRUE(session.undo(id));
    EXPECT_EQ(text_of(doc.bytes), text_of(file));
    ASSERT_TRUE(session.redo(id));
    EXPECT_EQ(cache.builds(), drawn);
    // What shows is what a display drawn without the cache shows.
    const std::string shown = text_of(doc.display_bytes);
    cache.clear();
    EXPECT_EQ(text_of(document::display_bytes(&*doc.editor, doc.bytes, session.services())), shown);
    EXPECT_EQ(cache.builds(), drawn);
    EXPECT_EQ(cache.hits(), 0u);
}

// A drawn copy that cannot be written (here one opened read-only under a small decode limit)
// leaves the file's own bytes on screen and says so in the repair notes.
TEST(DisplayBytes, AFailedWriteShowsTheFileAndNotesIt) {
    QV_REQUIRE_CORPUS();
    const auto file = read_bytes("pdfjs/freetext_no_appearance.pdf");
    auto annot = std::make_shared<::testing::NiceMock<quorvant_annot::testing::FakeService>>();
    ON_CALL(*annot, with_missing_appearances_cached)
        .WillByDefault([file](const StoreDoc&, quorvant_annot::draw::AppearanceCache&) {
            return std::optional<StoreDoc>(StoreDoc::open_as(file, {}, 1 << 20).value());
        });
    auto services = Services::defaults();
    services.annot = annot;
    Session session(services);
    const auto id = session.open("f.pdf", {}, file, {}).value();
    auto& doc = *session.find(id).value();
    EXPECT_EQ(doc.display_bytes.get(), file.get());
    const auto& notes = doc.editor->doc.repair_notes();
    ASSERT_FALSE(notes.empty());
    EXPECT_THAT(notes.back(), ::testing::StartsWith(
                                  "missing comment or field appearances could not be drawn ("));
    EXPECT_EQ(text_of(doc.bytes), text_of(file));
}

// A document whose comments all have appearances needs no drawing after a page turn, an undo,
// a redo or a save of the same objects: none of them walks the comments again.
TEST(DisplayBytes, StepsThatAddNoCommentDoNotLookAgain) {
    QV_REQUIRE_CORPUS();
    auto annot = std::make_shared<::testing::NiceMock<quorvant_annot::testing::FakeService>>();
    int walks = 0;
    ON_CALL(*annot, with_missing_appearances_cached)
        .WillByDefault([&walks](const StoreDoc&, quorvant_annot::draw::AppearanceCache&) {
            ++walks;
            return std::optional<StoreDoc>();
        });
    auto services = Services::defaults();
    services.annot = annot;
    Session session(services);
    const auto id =
        session.open("t.pdf", {}, read_bytes("pdfjs/tracemonkey_with_annotations.pdf"), {}).value();
    auto& doc = *session.find(id).value();
    ASSERT_EQ(walks, 1);
    ASSERT_TRUE(session.apply(id, edit::RotatePages{{0}, 90}));
    ASSERT_TRUE(session.undo(id));
    ASSERT_TRUE(session.redo(id));
    EXPECT_EQ(walks, 1);
    EXPECT_EQ(doc.display_bytes.get(), doc.bytes.get());
    auto saved = session.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    ASSERT_TRUE(session.check_save(id, *saved));
    ASSERT_TRUE(session.mark_saved(id, *saved, std::nullopt));
    EXPECT_EQ(walks, 1);
    EXPECT_EQ(doc.display_bytes.get(), doc.bytes.get());
}

// Pages of square comments without /AP behind a classic table.
doc_state::Bytes undrawn_squares(int pages, int per_page) {
    std::vector<std::string> objects{"<</Type /Catalog /Pages 2 0 R>>", ""};
    std::string kids;
    for (int p = 0; p < pages; ++p) {
        const int page = static_cast<int>(objects.size()) + 1;
        kids += fmt::format("{} 0 R ", page);
        std::string annots;
        for (int i = 0; i < per_page; ++i) annots += fmt::format("{} 0 R ", page + 1 + i);
        objects.push_back(
            fmt::format("<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [{}]>>", annots));
        for (int i = 0; i < per_page; ++i)
            objects.push_back(fmt::format("<</Type /Annot /Subtype /Square /Rect [100 {} 200 {}] "
                                          "/C [1 0 0] /Contents (Note {} on page {}) /T (Ana)>>",
                                          700 - i * 60, 740 - i * 60, i, p + 1));
    }
    objects[1] = fmt::format("<</Type /Pages /Kids [{}] /Count {}>>", kids, pages);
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
    return std::make_shared<const std::vector<std::uint8_t>>(out.begin(), out.end());
}

// Whether two files show the same: everything reachable from their catalogs is equal, each
// reference followed (object numbers may differ), streams by dictionary and data.
class SameShown {
  public:
    SameShown(const StoreDoc& a, const StoreDoc& b) : a_(a), b_(b) {}
    bool operator()() {
        const auto* ra = a_.trailer().get("Root");
        const auto* rb = b_.trailer().get("Root");
        return ra && rb && equal(*ra, *rb, "Root");
    }
    std::string where;

  private:
    using Object = quorvant_cos::Object;
    bool fail(const std::string& at) {
        if (where.empty()) where = at;
        return false;
    }
    bool dicts(const quorvant_cos::Dict& x, const quorvant_cos::Dict& y, const std::string& at) {
        std::set<std::string> keys;
        for (const auto& [k, v] : x) if (k != "Length") keys.insert(std::string(k));
        for (const auto& [k, v] : y) if (k != "Length") keys.insert(std::string(k));
        for (const auto& k : keys) {
            const Object* vx = x.get(k);
            const Object* vy = y.get(k);
            if (!vx || !vy) return fail(at + "/" + k + " missing");
            if (!equal(*vx, *vy, at + "/" + k)) return false;
        }
        return true;
    }
    bool equal(const Object& x, const Object& y, const std::string& at) {
        const auto rx = x.as_ref();
        const auto ry = y.as_ref();
        if (rx || ry) {
            if (!rx || !ry) return fail(at + " reference against direct value");
            const auto pair = std::make_pair(rx->num, ry->num);
            if (matched_.contains(pair)) return true;
            matched_.insert(pair);
            return equal(*a_.get(rx->num), *b_.get(ry->num), at);
        }
        if (const auto* dx = x.as_dict()) {
            const auto* dy = y.as_dict();
            return dy ? dicts(*dx, *dy, at) : fail(at + " dictionary against other");
        }
        if (const auto* sx = x.as_stream()) {
            const auto* sy = y.as_stream();
            if (!sy) return fail(at + " stream against other");
            if (sx->data != sy->data) return fail(at + " stream data");
            return dicts(sx->dict, sy->dict, at);
        }
        if (const auto* ax = x.as_array()) {
            const auto* ay = y.as_array();
            if (!ay || ax->size() != ay->size()) return fail(at + " array");
            for (std::size_t i = 0; i < ax->size(); ++i)
                if (!equal((*ax)[i], (*ay)[i], at + "[" + std::to_string(i) + "]")) return false;
            return true;
        }
        return x == y ? true : fail(at + " value");
    }
    const StoreDoc& a_;
    const StoreDoc& b_;
    std::set<std::pair<std::uint32_t, std::uint32_t>> matched_;
};

// The display as drawn afresh: a copy with every missing appearance drawn, written whole.
doc_state::Bytes fresh_display(const StoreDoc& doc) {
    auto drawn = quorvant_annot::draw::with_missing_appearances(doc);
    if (!drawn) return nullptr;
    quorvant_cos::writer::WriteOptions options;
    options.id_seed = quorvant_cos::writer::kIdSeed;
    options.compact = true;
    auto written = quorvant_cos::writer::write_incremental(*drawn, options);
    EXPECT_TRUE(written);
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(*written));
}

// The display bytes kept between refreshes write again only the comments an edit touched, and
// show what a fresh drawing of the whole document shows, through edits, undo and redo; both
// peers read them without a complaint.
TEST(DisplayBytes, TheKeptUpdateShowsWhatAFreshDrawingShows) {
    QV_REQUIRE_CORPUS();
    struct Case {
        const char* name;
        doc_state::Bytes file;
    };
    const Case cases[] = {{"classic table", undrawn_squares(3, 4)},
                          {"cross-reference stream", read_bytes("pdfjs/freetext_no_appearance.pdf")}};
    using E = edit::Edit;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        session.clock = [] { return std::int64_t{1'700'000'000}; };
        const auto id = session.open("k.pdf", {}, c.file, {}).value();
        // (The same Document stays in the session when a worker's copy is taken in.)
        auto& doc = *session.find(id).value();
        const auto comments = doc.info.annotations.size();
        ASSERT_GT(comments, 0u);
        const bool many = comments >= 12;
        struct Step {
            const char* what;
            std::function<bool()> run;
            // How many comments' parts the step writes again at most (the rest are copied).
            std::size_t written;
        };
        const auto apply = [&](E e) { return [&session, id, e] { return session.apply(id, e).has_value(); }; };
        std::vector<Step> steps{
            {"move", apply(E{edit::MoveComment{{0, 0}, {5, 0}}}), 1},
            {"undo", [&] { return session.undo(id).has_value(); }, 1},
            {"redo", [&] { return session.redo(id).has_value(); }, 1},
            {"text", apply(E{edit::EditComment{"Changed", {0, many ? 2u : 0u}}}), 1},
            {"delete", apply(E{edit::DeleteComment{{0, many ? 1u : 0u}}}), 1},
            {"turn", apply(E{edit::RotatePages{{0}, 90}}), 0},
            {"undo", [&] { return session.undo(id).has_value(); }, 0},
            {"undo", [&] { return session.undo(id).has_value(); }, 1},
            {"undo", [&] { return session.undo(id).has_value(); }, 1},
            {"redo", [&] { return session.redo(id).has_value(); }, 1},
        };
        // Pages in another order list the comments in another order: every part still serves.
        if (many) steps.push_back({"pages reordered", apply(E{edit::MovePages{{0}, 3}}), 0});
        // A file attached on a worker's copy, which the session takes in with the parts the
        // copy took along; the edits after it and their undo write only what they touch.
        const auto on_worker = [&session, id](E e) {
            return [&session, id, e] {
                const std::uint64_t changes = session.find(id).value()->changes;
                auto copy = edit_copy::copy_without_history(session, id);
                if (!copy) return false;
                Session worker(session.services());
                worker.clock = session.clock;
                worker.documents.push_back(std::move(*copy));
                auto edited = edit_copy::apply(worker, id, e);
                return edited &&
                       edit_copy::adopt(session, id, std::move(*edited), changes).has_value();
            };
        };
        quorvant_annot::NewAnnotation pinned;
        pinned.shape = quorvant_annot::shape::FileAttachment{
            quorvant_annot::types::AttachmentIcon::PushPin, {300, 500}, "archive.zip",
            std::vector<std::uint8_t>(4096, 0x5A)};
        const auto undo = [&] { return session.undo(id).has_value(); };
        steps.push_back({"attached on a worker", on_worker(E{edit::AddAnnotation{pinned}}), 1});
        steps.push_back({"move after it", apply(E{edit::MoveComment{{0, 0}, {-5, 0}}}), 1});
        steps.push_back({"undo", undo, 1});
        steps.push_back({"undo of the attachment", undo, 1});
        steps.push_back({"redo", [&] { return session.redo(id).has_value(); }, 1});
        tk::TempDir dir;
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            ASSERT_TRUE(step.run());
            const auto fresh = fresh_display(doc.editor->doc);
            if (!fresh) {
                EXPECT_EQ(doc.display_bytes.get(), doc.bytes.get());
                continue;
            }
            ASSERT_NE(doc.display_bytes.get(), doc.bytes.get());
            EXPECT_LE(doc.editor->display_update.written(), step.written);
            auto shown = StoreDoc::open_as(doc.display_bytes, {}, StoreDoc::kMaxDecodeLimit);
            auto drawn = StoreDoc::open_as(fresh, {}, StoreDoc::kMaxDecodeLimit);
            ASSERT_TRUE(shown && drawn);
            SameShown same(*shown, *drawn);
            EXPECT_TRUE(same()) << same.where;
            // The file itself carries none of the drawn appearances.
            EXPECT_NE(fresh_display(*StoreDoc::open_as(doc.bytes, {}, StoreDoc::kMaxDecodeLimit)),
                      nullptr);
            if (!tk::tool_exists("qpdf")) continue;
            const auto pdf = dir.file("kept.pdf");
            tk::write_file(pdf, text_of(doc.display_bytes));
            auto check = tk::run_tool({"qpdf", "--check", pdf});
            EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        }
        if (many) {
            EXPECT_GT(doc.editor->display_update.copied(), 8u);
        }
        if (tk::tool_exists("mutool")) {
            const auto pdf = dir.file("last.pdf");
            tk::write_file(pdf, text_of(doc.display_bytes));
            auto shown = tk::run_tool({"mutool", "show", pdf, "trailer"});
            EXPECT_EQ(shown.exit_code, 0) << shown.err;
            EXPECT_EQ(shown.err.find("error"), std::string::npos) << shown.err;
        }
    }
}

// Writes `objects` (object n + 1) behind a classic table; object 1 is the catalog.
doc_state::Bytes classic_file(const std::vector<std::string>& objects) {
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
    return std::make_shared<const std::vector<std::uint8_t>>(out.begin(), out.end());
}

// A document that has no field after one edit and gains one again by the next (here the
// delete of its only field, then the undo and redo of that delete): the field's widget, which
// has no appearance in the file, shows drawn whenever the field is there, and the comments'
// kept update serves while it is not.
TEST(DisplayBytes, AFieldComingBackIsDrawnAgainOnTheDisplay) {
    const auto file = classic_file({
        "<</Type /Catalog /Pages 2 0 R /AcroForm <</Fields [6 0 R] /DA (/Helv 10 Tf 0 g)>>>>",
        "<</Type /Pages /Kids [3 0 R] /Count 1>>",
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R]>>",
        "<</Type /Annot /Subtype /Square /Rect [100 700 200 740] /C [1 0 0] /T (Ana)>>",
        "<</Type /Annot /Subtype /Square /Rect [100 600 200 640] /C [0 0 1] /T (Ana)>>",
        "<</Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Ana) /Rect [300 100 400 120] "
        "/P 3 0 R /DA (/Helv 10 Tf 0 g)>>",
    });
    Session session;
    session.clock = [] { return std::int64_t{1'700'000'000}; };
    const auto id = session.open("f.pdf", {}, file, {}).value();
    auto& doc = *session.find(id).value();
    // The appearance dictionary of the page's widget, and whether the page has a widget.
    const auto widget_ap = [](const doc_state::Bytes& bytes, bool& found) {
        found = false;
        std::optional<quorvant_cos::Dict> ap;
        auto pdf = StoreDoc::open_as(bytes, {}, StoreDoc::kMaxDecodeLimit);
        if (!pdf) return ap;
        const auto page_object = pdf->get(3);
        const auto* page = page_object->as_dict();
        const auto* annots = page ? page->get("Annots") : nullptr;
        const auto list = annots ? pdf->resolve(*annots) : nullptr;
        if (!list || !list->as_array()) return ap;
        for (const auto& entry : *list->as_array()) {
            const auto annot = pdf->dict(entry);
            if (!annot || annot->name("Subtype") != "Widget") continue;
            found = true;
            if (const auto* value = annot->get("AP")) ap = pdf->dict(*value);
        }
        return ap;
    };
    bool found = false;
    ASSERT_EQ(doc.fields->size(), 1u);
    ASSERT_EQ(widget_ap(doc.bytes, found), std::nullopt);
    ASSERT_TRUE(found);
    const auto drawn = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(doc.fields->size(), 1u);
        const auto shown = widget_ap(doc.display_bytes, found);
        ASSERT_TRUE(found);
        ASSERT_TRUE(shown.has_value());
        EXPECT_NE(shown->get("N"), nullptr);
        EXPECT_EQ(widget_ap(doc.bytes, found), std::nullopt);
    };
    const auto gone = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(doc.fields->empty());
        ASSERT_NE(doc.display_bytes.get(), doc.bytes.get());
        widget_ap(doc.display_bytes, found);
        EXPECT_FALSE(found);
        const auto fresh = fresh_display(doc.editor->doc);
        ASSERT_NE(fresh, nullptr);
        auto shown = StoreDoc::open_as(doc.display_bytes, {}, StoreDoc::kMaxDecodeLimit);
        auto expected = StoreDoc::open_as(fresh, {}, StoreDoc::kMaxDecodeLimit);
        ASSERT_TRUE(shown && expected);
        SameShown same(*shown, *expected);
        EXPECT_TRUE(same()) << same.where;
    };
    drawn("opened");
    ASSERT_TRUE(session.apply(id, edit::DeleteField{"Name"}));
    gone("deleted");
    ASSERT_TRUE(session.apply(id, edit::MoveComment{{0, 0}, {5, 0}}));
    gone("comment moved");
    ASSERT_TRUE(session.undo(id));
    ASSERT_TRUE(session.undo(id));
    drawn("delete undone");
    ASSERT_TRUE(session.redo(id));
    gone("delete redone");
}

}  // namespace

}  // namespace display_bytes_test
