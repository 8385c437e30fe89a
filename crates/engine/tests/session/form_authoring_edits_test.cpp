// Form authoring edits through the session with the real form library, on real files: the tab
// order written for every page and changed one field at a time, and a picture given to a push
// button, each saved and read back by peer tools; undo gives back the file's bytes.

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_create/picture.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/author/tree.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace form_authoring_edits_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::document::Document;
using quorvant_forms::Field;
using Json = nlohmann::json;

// The iterator pair copies byte by byte, so zero bytes inside a PDF survive. The buffer is shared
// and immutable, and it owns its data, so the string passed in may go away afterwards.
doc_state::Bytes bytes_of(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

std::string text_of(const doc_state::Bytes& b) { return std::string(b->begin(), b->end()); }

// Gives nullopt when the bytes do not open as a document. On success the document is moved out of
// the result, since the caller is to own it.
std::optional<Document> document_of(const std::string& bytes) {
    auto doc = Document::open_as(bytes_of(bytes), {}, Document::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

// Bytes that do not open and a document without fields both give an empty list, so callers check
// the size or count what they saw.
std::vector<Field> fields_of(const std::string& bytes) {
    const auto doc = document_of(bytes);
    return doc ? quorvant_forms::read::fields_with_adopted(*doc).fields : std::vector<Field>{};
}

// One session holding one document, with the input kept beside it. If opening fails, the
// expectation is recorded and `id` keeps its zero-initialised value.
struct Opened {
    Session session;
    doc_state::DocId id{};
    std::string original;

    explicit Opened(std::string bytes) : original(std::move(bytes)) {
        // Reads `original`, not `bytes`, because the parameter has already been moved from in the
        // initialiser list.
        auto opened = session.open("in.pdf", {}, bytes_of(original), std::nullopt);
        EXPECT_TRUE(opened) << opened.error().message();
        if (opened) id = *opened;
    }
    std::string saved() {
        auto s = session.save_bytes(id);
        EXPECT_TRUE(s) << s.error().message();
        return s ? text_of(*s) : std::string();
    }
};

// qpdf's JSON of a saved file: its pages and its objects.
struct QpdfView {
    Json json;
    explicit QpdfView(const std::string& bytes) {
        tk::TempDir dir;
        tk::write_file(dir.file("f.pdf"), bytes);
        const auto run = tk::run_tool({"qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf", dir.file("f.pdf")});
        // With exceptions turned off, output that is not JSON gives a discarded value instead of
        // throwing. The parsed tree is held in memory, so the view no longer needs the temporary
        // directory.
        json = Json::parse(run.out, nullptr, false);
    }
    // Takes a reference as qpdf prints it: "7 0 R" is looked up under "obj:7 0 R". A stream gives
    // its dictionary, and an unknown object gives null. The result points into `json`, so the view
    // must outlive it. Every branch yields a const lvalue; a branch that made a temporary would
    // leave the returned reference dangling.
    const Json& object(const std::string& ref) const {
        static const Json none;
        const auto& objects = json["qpdf"][1];
        const auto key = "obj:" + ref;
        if (!objects.contains(key)) return none;
        const auto& o = objects[key];
        return o.contains("value") ? o["value"] : o.contains("stream") ? o["stream"]["dict"] : none;
    }
    // Follows one step only, and hands direct values back as they are, so callers need not know
    // whether an entry was written inline or as a reference.
    const Json& resolve(const Json& j) const { return j.is_string() && j.get<std::string>().ends_with(" R") ? object(j) : j; }
    std::vector<std::string> page_refs() const {
        std::vector<std::string> out;
        for (const auto& p : json["pages"]) out.push_back(p["object"].get<std::string>());
        return out;
    }
};

// The widgets of one page in rank order: (top, left, rank).
struct Placed {
    double top, left;
    std::size_t rank;
    std::string name;
    quorvant_cos::ObjRef widget;
};
// `page` counts from 0. A field with several widgets on the page gives one entry for each, all
// with the same name. Rectangles may name their corners in either order, so max and min settle
// them: [300 450 200 400] gives top 450 and left 200.
std::vector<Placed> ranked_on(const std::vector<Field>& fields, std::uint64_t page) {
    std::vector<Placed> out;
    for (const auto& f : fields)
        for (const auto& w : f.widgets)
            if (w.page == page)
                out.push_back({std::max(w.rect[1], w.rect[3]), std::min(w.rect[0], w.rect[2]), w.tab_index, f.name, w.reference});
    std::sort(out.begin(), out.end(), [](const Placed& a, const Placed& b) { return a.rank < b.rank; });
    return out;
}

TEST(FormAuthoringEdits, TabOrderByRowsOnEveryPage) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    Opened doc(tk::read_file((tk::corpus_dir() / "qpdf/form-document-defaults.pdf").string()));
    // Page indexes count from 0, and the second value 0 selects row order, which shows up as /R
    // below.
    ASSERT_TRUE(doc.session.apply(doc.id, edit::SetTabOrder{{0, 1, 2}, 0}));
    const auto saved = doc.saved();
    const QpdfView view(saved);
    const auto pages = view.page_refs();
    ASSERT_EQ(pages.size(), 3u);
    for (const auto& p : pages) EXPECT_EQ(view.object(p).value("/Tabs", ""), "/R") << p;

    // Read back, each page's widgets come row by row: lower rows later, a row left to right.
    const auto fields = fields_of(saved);
    std::size_t seen = 0;
    for (std::uint64_t page = 0; page < 3; ++page) {
        const auto order = ranked_on(fields, page);
        seen += order.size();
        for (std::size_t i = 1; i < order.size(); ++i) {
            const auto& a = order[i - 1];
            const auto& b = order[i];
            SCOPED_TRACE(a.name + " then " + b.name);
            // Tops less than 2 units apart count as one row: 700 and 701 are compared by their
            // left edges, while 700 followed by 680 is a step down to a lower row.
            if (std::abs(a.top - b.top) < 2.0) EXPECT_LE(a.left, b.left);
            else EXPECT_GT(a.top, b.top);
        }
    }
    // Pages with fewer than two widgets compare nothing. Six or more widgets over three pages put
    // at least two on some page, so the ordering check cannot pass without having run.
    EXPECT_GT(seen, 5u);

    // Index 3 is one past the end of the three pages, and the message counts from 1, hence "page
    // 4". One bad index refuses the edit even though page 0 exists.
    const auto past = doc.session.apply(doc.id, edit::SetTabOrder{{0, 3}, 1});
    ASSERT_FALSE(past.has_value());
    EXPECT_NE(past.error().message().find("page 4 does not exist"), std::string::npos) << past.error().message();
}

TEST(FormAuthoringEdits, MovingAFieldEarlierRewritesItsPagesList) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    Opened doc(tk::read_file((tk::corpus_dir() / "pdfjs/fields_order.pdf").string()));
    const auto before = ranked_on(fields_of(doc.original), 0);
    ASSERT_GE(before.size(), 2u);
    const std::string first = before[0].name;
    const std::string second = before[1].name;
    // The first field moved earlier stays where it is: no step, the document not modified.
    ASSERT_TRUE(doc.session.apply(doc.id, edit::MoveInTabOrder{first, true}));
    {
        auto* d = *doc.session.find(doc.id);
        EXPECT_TRUE(d->editor->undo.empty());
        EXPECT_FALSE(d->modified);
    }
    ASSERT_TRUE(doc.session.apply(doc.id, edit::MoveInTabOrder{second, true}));
    // Exactly one step: the move that changed nothing added none, so the single undo below returns
    // to the file's own order.
    EXPECT_EQ((*doc.session.find(doc.id))->editor->undo.size(), 1u);
    const auto saved = doc.saved();

    const auto after = ranked_on(fields_of(saved), 0);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0].name, second);
    EXPECT_EQ(after[1].name, first);
    for (std::size_t i = 2; i < after.size(); ++i) EXPECT_EQ(after[i].name, before[i].name);

    // The page lists the widgets in the new order and no longer names a tab order.
    const QpdfView view(saved);
    const auto& page = view.object(view.page_refs().at(0));
    // A /Tabs entry such as /R would have viewers work out the order from positions instead of
    // following the list.
    EXPECT_FALSE(page.contains("/Tabs"));
    const auto& annots = view.resolve(page["/Annots"]);
    std::vector<std::string> listed;
    for (const auto& a : annots) listed.push_back(a.get<std::string>());
    // Finds a field's place in the page's list through its widget reference, which must print in
    // the same "n g R" form qpdf uses. A widget that is not listed gives the list's length.
    const auto at = [&](const std::string& name) {
        for (const auto& p : after)
            if (p.name == name) return std::find(listed.begin(), listed.end(), p.widget.to_string()) - listed.begin();
        // The type is spelled out because both returns of the lambda must deduce to the same type;
        // a plain -1 would be an int and not compile.
        return std::ptrdiff_t{-1};
    };
    EXPECT_LT(at(second), at(first));

    ASSERT_TRUE(doc.session.undo(doc.id));
    EXPECT_EQ(ranked_on(fields_of(doc.saved()), 0)[0].name, first);
}

// tracemonkey's first page with one push button "Picture" at [200 400 300 450], written whole.
std::string with_push_button() {
    // Any step that fails gives an empty string, which the test checks before using the fixture.
    auto doc = document_of(tk::read_file((tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string()));
    if (!doc) return {};
    const auto pages = quorvant_forms::read::page_refs(*doc);
    const auto form = quorvant_forms::author::tree::ensure_form(*doc);
    if (!form || pages.empty()) return {};
    Dict mk;
    mk.set("BC", Object(quorvant_cos::Array{Object::real(0), Object::real(0), Object::real(0)}));
    mk.set("CA", quorvant_cos::PdfString::text("Go"));
    Dict widget;
    widget.set("FT", Object::name("Btn"));
    // 65536 is 1 << 16, the pushbutton flag. Without it a Btn field is a check box.
    widget.set("Ff", Object::integer(65536));
    widget.set("Type", Object::name("Annot"));
    widget.set("Subtype", Object::name("Widget"));
    widget.set("Rect", Object(quorvant_cos::Array{Object::real(200), Object::real(400), Object::real(300), Object::real(450)}));
    widget.set("F", Object::integer(4));
    widget.set("P", Object(pages[0]));
    widget.set("MK", Object(std::move(mk)));
    // The widget is added first because both calls below need its reference: one hangs it in the
    // form under the name "Picture", which the dictionary itself does not carry, the other lists
    // it on the page.
    const auto ref = doc->add(Object(std::move(widget)));
    if (!quorvant_forms::author::tree::attach(*doc, *form, ref, std::vector<std::string>{"Picture"})) return {};
    if (!quorvant_forms::author::tree::add_to_page(*doc, pages[0], ref.num)) return {};
    const auto bytes = quorvant_cos::writer::write_full(*doc, {});
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST(FormAuthoringEdits, PictureOnAPushButton) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftoppm"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    const std::string fixture = with_push_button();
    ASSERT_FALSE(fixture.empty());
    Opened doc(fixture);
    // The baseline goes through the same save as the final comparison, so a difference there can
    // come only from the edit and its undo.
    const auto untouched = doc.saved();
    std::vector<std::uint8_t> rgba;
    // 64 × 32 opaque pixels of one colour, 8192 bytes in all, so whichever part of the picture
    // lands on the sampled point has the same value.
    for (int i = 0; i < 64 * 32; ++i) rgba.insert(rgba.end(), {30, 90, 200, 255});
    const auto png = quorvant_create::picture::encode_rgba_png(rgba, 64, 32).value();
    ASSERT_TRUE(doc.session.apply(doc.id, edit::SetButtonImage{"Picture", std::make_shared<const std::vector<std::uint8_t>>(png)}));
    const auto saved = doc.saved();

    const QpdfView view(saved);
    const auto fields = fields_of(saved);
    const auto it = std::find_if(fields.begin(), fields.end(), [](const Field& f) { return f.name == "Picture"; });
    ASSERT_NE(it, fields.end());
    const auto& widget = view.object(it->widgets.at(0).reference.to_string());
    const auto& mk = view.resolve(widget["/MK"]);
    // 1 means icon only, without the caption "Go". The fallback -1 makes a missing entry fail.
    EXPECT_EQ(mk.value("/TP", -1), 1);
    ASSERT_TRUE(mk.contains("/I"));
    const auto& icon = view.object(mk["/I"].get<std::string>());
    EXPECT_EQ(icon.value("/Subtype", ""), "/Form");
    const auto& resources = view.resolve(icon["/Resources"]);
    const auto& xobjects = view.resolve(resources["/XObject"]);
    ASSERT_TRUE(xobjects.contains("/Im0"));
    const auto& image = view.object(xobjects["/Im0"].get<std::string>());
    EXPECT_EQ(image.value("/Width", 0), 64);
    EXPECT_EQ(image.value("/Height", 0), 32);

    // The picture's colour shows over the middle of the widget.
    tk::TempDir dir;
    tk::write_file(dir.file("b.pdf"), saved);
    // At 72 dpi one pixel is one PDF unit, which lets the widget's rectangle be used directly as
    // pixel coordinates.
    ASSERT_EQ(tk::run_tool({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", dir.file("b.pdf"), dir.file("p")}).exit_code, 0);
    const std::string ppm = tk::read_file(dir.file("p.ppm"));
    std::istringstream in(ppm);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    ASSERT_EQ(magic, "P6");
    // A single whitespace byte separates the header from the samples. Without the + 1 every colour
    // channel would be read one byte off.
    const auto start = static_cast<std::size_t>(in.tellg()) + 1;
    const auto pixel = [&](int x, int y) {
        // Rows follow each other with three bytes a pixel: at width 10, pixel (2, 1) starts 36
        // bytes in. The unsigned casts below matter because a sample of 200 could otherwise read
        // as -56.
        const auto at = start + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
        return std::array<int, 3>{static_cast<unsigned char>(ppm[at]), static_cast<unsigned char>(ppm[at + 1]),
                                  static_cast<unsigned char>(ppm[at + 2])};
    };
    // The middle of [200 400 300 450] is (250, 425). PDF measures upwards and image rows run
    // downwards, so on a page 792 high this is row 367.
    const auto centre = pixel(250, h - 425);
    EXPECT_NEAR(centre[0], 30, 12);
    EXPECT_NEAR(centre[1], 90, 12);
    EXPECT_NEAR(centre[2], 200, 12);

    ASSERT_TRUE(doc.session.undo(doc.id));
    EXPECT_EQ(doc.saved(), untouched);
}

} // namespace

}  // namespace form_authoring_edits_test
