// Flattening comments and form fields of every small corpus file with annotations or a form,
// through the engine and saved: the file passes qpdf's check, its pages render as the original
// with its annotations and as qpdf's own flattening of the same file, and only what the
// flattening leaves by its rules stays listed.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/flatten.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace flatten_corpus_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
namespace flatten = quorvant_edit::flatten;
using StoreDoc = quorvant_cos::document::Document;
using quorvant_cos::Dict;
using quorvant_cos::Object;

constexpr int kShards = 8;

// The manifest's password text reads '<password> (<kind>)'. Editing an encrypted file takes its
// owner password; a file whose owner password is not known is left out.
struct Password {
    std::optional<std::string> text;
    bool owner = false;
};
Password password_of(const tk::CorpusFile& f) {
    Password p;
    const std::string& m = f.password;
    if (m.size() < 2 || m[0] != '\'') return p;
    const auto kind = m.find(" (", 1);
    if (kind == std::string::npos) return p;
    p.text = m.substr(1, kind - 1);
    p.owner = m.compare(kind, 8, " (owner)") == 0;
    return p;
}

doc_state::Bytes as_bytes(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

std::optional<StoreDoc> open_store(const doc_state::Bytes& bytes, const std::optional<std::string>& pw) {
    quorvant_cos::document::Credentials c;
    c.password = pw;
    auto doc = StoreDoc::open_as(bytes, c, StoreDoc::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

bool hidden(const StoreDoc& doc, const Dict& annot) {
    const Object* f = annot.get("F");
    const auto v = f ? doc.resolve(*f) : nullptr;
    return v && v->as_int() && (*v->as_int() & 0x22) != 0;
}

// A value on the widget or a field above it, within 64 /Parent steps.
bool has_value(const StoreDoc& doc, const Dict& widget) {
    std::optional<Dict> node = widget;
    for (int step = 0; node && step <= 64; ++step) {
        if (node->get("V")) return true;
        const Object* parent = node->get("Parent");
        node = parent ? doc.dict(*parent) : std::nullopt;
    }
    return false;
}

// What a page of the original holds, as far as the comparisons care.
struct PageFacts {
    flatten::RefSet listed;      // the annotations it lists
    bool annotated = false;      // lists any annotation
    bool all_drawable = true;    // every visible annotation has a stored appearance to draw
};

std::vector<PageFacts> page_facts(const StoreDoc& doc) {
    std::vector<PageFacts> out;
    for (const auto& page : quorvant_model::pages(doc)) {
        PageFacts facts;
        const Object* a = page.dict.get("Annots");
        const auto list = a ? doc.resolve(*a) : nullptr;
        if (list && list->as_array()) {
            for (const Object& e : *list->as_array()) {
                if (e.as_ref()) facts.listed.insert(*e.as_ref());
                const auto d = doc.dict(e);
                if (!d) continue;
                facts.annotated = true;
                const auto sub = d->name("Subtype").value_or("");
                if (sub == "Link" || sub == "Popup" || hidden(doc, *d)) continue;
                if (!flatten::appearance(doc, *d)) facts.all_drawable = false;
            }
        }
        out.push_back(facts);
    }
    return out;
}

// The catalog's /AcroForm dictionary.
std::optional<Dict> acroform(const StoreDoc& doc) {
    const Object* root = doc.trailer().get("Root");
    const auto catalog = root ? doc.dict(*root) : std::nullopt;
    const Object* form = catalog ? catalog->get("AcroForm") : nullptr;
    return form ? doc.dict(*form) : std::nullopt;
}

bool needs_appearances(const StoreDoc& doc) {
    const auto acro = acroform(doc);
    const Object* need = acro ? acro->get("NeedAppearances") : nullptr;
    const auto v = need ? doc.resolve(*need) : nullptr;
    return v && v->as_bool() && *v->as_bool();
}

// A page of `file` as pdftoppm draws it at 72 dpi in grey (a PGM's bytes); empty when it does
// not render.
std::string grey_page(const tk::TempDir& dir, const std::string& file, int page,
                      const std::vector<std::string>& pw) {
    const std::string p = std::to_string(page);
    std::vector<std::string> args{"pdftoppm", "-r", "72", "-f", p, "-l", p, "-gray", "-singlefile"};
    args.insert(args.end(), pw.begin(), pw.end());
    args.push_back(file);
    args.push_back(dir.file("page"));
    tk::run_tool(args);
    const std::string out = tk::read_file(dir.file("page.pgm"));
    std::filesystem::remove(dir.file("page.pgm"));
    return out;
}

// The share of pixels (in percent) off by more than 24 grey levels between two renders of a
// page; 100 when either does not render.
double off_share(const std::string& x, const std::string& y) {
    if (x.empty() || x.size() != y.size()) return 100;
    std::size_t off = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const int d = static_cast<unsigned char>(x[i]) - static_cast<unsigned char>(y[i]);
        if (d > 24 || d < -24) ++off;
    }
    return 100.0 * static_cast<double>(off) / static_cast<double>(x.size());
}

bool in_sweep(const tk::CorpusFile& f) {
    return (f.features.find("annots:") != std::string::npos || f.has_feature("acroform")) &&
           f.pages >= 0 && f.pages <= 20;
}

// Files the flattening refuses by its rules, with what the refusal must name.
// (None at present: a FreeText whose text its named font cannot draw, such as
// freetext_no_appearance.pdf's Arabic, is drawn in a face that covers it.)
const std::map<std::string, std::string> kRefused = {};
// XFA forms whose flattening must take the XFA out with them, which a signed form refuses (the
// removal rewrites the file); the form stays as it was.
const std::set<std::string> kXfaNotRemovable = {
    "pdfjs/xfa_filled_imm1344e.pdf",
};
// Files that do not open at all.
const std::map<std::string, std::string> kUnreadable = {
    {"pdfjs/poppler-395-0-fuzzed.pdf", "no pages"},
};
// Pages that may render unlike the original, each with the reason. Only pages with a visible
// annotation that has no stored appearance may be listed: there the original's look is the
// renderer's own guess, and the flattened page shows the appearance drawn for it.
const std::map<std::pair<std::string, int>, std::string> kLooksDiffer = {
    {{"pdfjs/issue12337.pdf", 1},
     "a Highlight without an appearance: the flattened page shows the appearance drawn for it, "
     "the renderer draws the original's its own way"},
    {{"pdfjs/freetext_no_appearance.pdf", 1},
     "a FreeText without an appearance: the flattened page shows the text in a face that covers "
     "its Arabic, the renderer draws the original's its own way"},
};

class FlattenSweep : public ::testing::TestWithParam<int> {};

TEST_P(FlattenSweep, SavedFilesLookAsBeforeAndKeepOnlyWhatIsLeftByRule) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftoppm"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    int files = 0;
    for (const tk::CorpusFile& f : tk::corpus_shard(GetParam(), kShards)) {
        if (!in_sweep(f)) continue;
        SCOPED_TRACE(f.rel);
        const Password known = password_of(f);
        if (f.has_feature("enc:") && !known.owner) continue;
        const auto pw = known.owner ? known.text : std::nullopt;
        const std::string in = f.path.string();
        const auto original = as_bytes(tk::read_file(in));
        Session session;
        auto id = session.open(f.rel, {}, original, pw);
        if (const auto it = kUnreadable.find(f.rel); it != kUnreadable.end()) {
            ASSERT_FALSE(id);
            EXPECT_NE(id.error().message().find(it->second), std::string::npos) << id.error().message();
            continue;
        }
        ASSERT_TRUE(id) << id.error().message();
        ++files;
        const auto applied = session.apply(*id, edit::Flatten{true, true});
        if (const auto it = kRefused.find(f.rel); it != kRefused.end()) {
            ASSERT_FALSE(applied);
            EXPECT_NE(applied.error().message().find(it->second), std::string::npos) << applied.error().message();
            EXPECT_NE(applied.error().message().find("nothing was flattened"), std::string::npos);
            EXPECT_FALSE((*session.find(*id))->modified);
            continue;
        }
        if (kXfaNotRemovable.contains(f.rel)) {
            ASSERT_FALSE(applied);
            EXPECT_EQ(applied.error().kind, EditError::Kind::SignedDocument) << applied.error().message();
            EXPECT_FALSE((*session.find(*id))->modified);
            continue;
        }
        ASSERT_TRUE(applied) << applied.error().message();
        auto saved = session.save_bytes(*id);
        ASSERT_TRUE(saved) << saved.error().message();
        tk::TempDir dir;
        const std::string out = dir.file("flat.pdf");
        tk::write_file(out, std::string((*saved)->begin(), (*saved)->end()));
        std::vector<std::string> qpw, ppw;
        if (pw) {
            qpw = {"--password=" + *pw};
            ppw = {"-opw", *pw};
        }
        {
            // The update is appended to the original: a sound original gives a sound file, and a
            // damaged one keeps its own warnings but gains no error.
            std::vector<std::string> args{"qpdf", "--check"};
            args.insert(args.end(), qpw.begin(), qpw.end());
            args.push_back(out);
            const auto check = tk::run_tool(args);
            if (f.qpdf_check == 0) {
                EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
            } else {
                EXPECT_TRUE(check.exit_code == 0 || check.exit_code == 3) << check.out << check.err;
            }
        }
        const auto before = open_store(original, pw);
        ASSERT_TRUE(before);
        const auto facts = page_facts(*before);
        const bool regenerated = needs_appearances(*before);
        const std::string peer = dir.file("peer.pdf");
        {
            std::vector<std::string> args{"qpdf", "--flatten-annotations=all"};
            args.insert(args.end(), qpw.begin(), qpw.end());
            args.push_back(in);
            args.push_back(peer);
            tk::run_tool(args);
        }
        for (std::size_t i = 0; i < facts.size(); ++i) {
            if (!facts[i].annotated) continue;
            const int page = static_cast<int>(i) + 1;
            SCOPED_TRACE(fmt::format("page {}", page));
            // The flattened page is drawn once for both comparisons.
            const std::string flat = grey_page(dir, out, page, ppw);
            const double own = off_share(grey_page(dir, in, page, ppw), flat);
            if (const auto it = kLooksDiffer.find({f.rel, page}); it != kLooksDiffer.end()) {
                EXPECT_FALSE(facts[i].all_drawable) << "listed, but every annotation had an appearance";
                RecordProperty(fmt::format("{} page {}", f.rel, page), it->second);
            } else {
                EXPECT_LE(own, 1.0) << "against the original";
            }
            // Beside qpdf's flattening where both draw the same stored appearances.
            if (facts[i].all_drawable && !regenerated) {
                EXPECT_LE(off_share(grey_page(dir, peer, page, ppw), flat), 1.0)
                    << "against qpdf's flattening";
            }
        }
        // What stays listed is what the flattening leaves by its rules: links and other kinds it
        // does not choose, hidden annotations, popups of annotations that stay, comments it
        // could not give an appearance, and widgets without one that hold a value.
        const auto after = open_store(*saved, pw);
        ASSERT_TRUE(after);
        bool widgets_left = false;
        int number = 0;
        for (const auto& page : quorvant_model::pages(*after)) {
            ++number;
            const Object* a = page.dict.get("Annots");
            const auto list = a ? after->resolve(*a) : nullptr;
            if (!list || !list->as_array()) continue;
            flatten::RefSet listed;
            for (const Object& e : *list->as_array())
                if (e.as_ref()) listed.insert(*e.as_ref());
            for (const Object& e : *list->as_array()) {
                SCOPED_TRACE(fmt::format("page {}", number));
                const auto d = after->dict(e);
                if (!d) continue;
                const auto sub = d->name("Subtype").value_or("");
                widgets_left = widgets_left || sub == "Widget";
                if (sub == "Popup") {
                    // A popup goes with its annotation when that was listed on the page.
                    const Object* parent = d->get("Parent");
                    const bool parent_was_listed = parent && parent->as_ref() &&
                                                   static_cast<std::size_t>(number) <= facts.size() &&
                                                   facts[number - 1].listed.contains(*parent->as_ref());
                    EXPECT_TRUE(!parent_was_listed || listed.contains(*parent->as_ref()))
                        << "a popup outlived its annotation";
                    continue;
                }
                if (!flatten::selected(*after, *d, flatten::FlattenWhich::Comments, true) || hidden(*after, *d))
                    continue;
                EXPECT_FALSE(flatten::appearance(*after, *d)) << "a " << sub << " it could draw stayed";
                if (sub == "Widget") {
                    EXPECT_TRUE(has_value(*after, *d)) << "a widget without a value stayed";
                }
            }
        }
        if (!widgets_left) {
            const auto acro = acroform(*after);
            const Object* fields = acro ? acro->get("Fields") : nullptr;
            const auto list = fields ? after->resolve(*fields) : nullptr;
            if (list && list->as_array()) {
                EXPECT_TRUE(list->as_array()->empty()) << "fields stayed with no widget";
            }
        }
    }
    RecordProperty("files", files);
}

INSTANTIATE_TEST_SUITE_P(Shards, FlattenSweep, ::testing::Range(0, kShards));

}  // namespace

}  // namespace flatten_corpus_test
