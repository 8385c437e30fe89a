// Adding, duplicating and deleting form fields through the session with the real form library,
// on real files, saved and read back by peer tools; undo gives back the file.

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace field_lifecycle_edits_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using quorvant_cos::document::Document;
using quorvant_forms::Field;
using quorvant_forms::FieldKind;
using quorvant_forms::NewField;
using Json = nlohmann::json;

doc_state::Bytes bytes_of(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// Reads the saved bytes apart from any session, so a field counts only if it reached the file.
// EXPECT is used because ASSERT can't return from a function with a result; a failed open gives an
// empty list.
std::vector<Field> fields_of(const std::string& bytes) {
    auto doc = Document::open_as(bytes_of(bytes), {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc);
    return doc ? quorvant_forms::read::fields_with_adopted(*doc).fields : std::vector<Field>{};
}

// Holds one open document for a test, with the bytes it came from, so that later saves can be set
// against the original.
struct Opened {
    Session session;
    doc_state::DocId id{};
    std::string original;

    // The original is read in the initialiser list because the body already passes it to the
    // session. If opening fails, the id keeps its default value and the failure is recorded.
    explicit Opened(const std::string& rel) : original(tk::read_file((tk::corpus_dir() / rel).string())) {
        auto opened = session.open("in.pdf", {}, bytes_of(original), std::nullopt);
        EXPECT_TRUE(opened) << opened.error().message();
        if (opened) id = *opened;
    }
    // Gives a copy of the bytes the session would save now, with undone edits left out. A failed
    // save is recorded and returns an empty string, so callers go on to their own checks.
    std::string saved() {
        auto s = session.save_bytes(id);
        EXPECT_TRUE(s) << s.error().message();
        return s ? std::string((*s)->begin(), (*s)->end()) : std::string();
    }
};

// Each key becomes one --json-key argument, which limits the output to the parts a test reads. The
// last two parse arguments turn exceptions off, so output that is not JSON gives a discarded
// value.
Json qpdf_json(const std::string& bytes, std::initializer_list<const char*> keys) {
    tk::TempDir dir;
    tk::write_file(dir.file("f.pdf"), bytes);
    std::vector<std::string> argv{"qpdf", "--json=2"};
    for (const char* k : keys) argv.push_back(std::string("--json-key=") + k);
    argv.push_back(dir.file("f.pdf"));
    return Json::parse(tk::run_tool(argv).out, nullptr, false);
}

// Each page's /Annots entries as qpdf reads them ("N G R", or the entry's JSON text).
std::vector<std::vector<std::string>> annotations_by_page(const std::string& bytes) {
    // Both parts are needed: pages gives the page objects in order, and qpdf gives the objects
    // their references lead to.
    const auto json = qpdf_json(bytes, {"pages", "qpdf"});
    // The qpdf part is an array whose second element maps "obj:N G R" to each object.
    const auto& objects = json["qpdf"][1];
    // Follows one reference and passes everything else through. A plain object keeps its content
    // under "value", while a stream gives its dictionary, so callers can treat both alike.
    const auto value = [&](const Json& j) -> Json {
        if (!j.is_string() || !objects.contains("obj:" + j.get<std::string>())) return j;
        const auto& o = objects["obj:" + j.get<std::string>()];
        return o.contains("value") ? o["value"] : o["stream"]["dict"];
    };
    std::vector<std::vector<std::string>> out;
    for (const auto& p : json["pages"]) {
        const Json page = value(p["object"]);
        std::vector<std::string> list;
        // The /Annots entry may be an array or a reference to one, and value() settles which. A
        // page without it still adds an empty list, so the position in the result stays the page
        // index.
        if (page.contains("/Annots"))
            for (const auto& a : value(page["/Annots"])) list.push_back(a.is_string() ? a.get<std::string>() : a.dump());
        out.push_back(std::move(list));
    }
    return out;
}

// The exit code is 0 only when qpdf has neither errors nor warnings, so a file it had to repair
// counts as a failure too.
int qpdf_check(const std::string& bytes) {
    tk::TempDir dir;
    tk::write_file(dir.file("f.pdf"), bytes);
    return tk::run_tool({"qpdf", "--check", dir.file("f.pdf")}).exit_code;
}

// A binary PPM page render at 144 dpi.
struct Render {
    int width = 0, height = 0;
    std::string pixels;
    // Rows run from the top left, three bytes a pixel. With a width of 1224, pixel (41, 10) starts
    // at (10 * 1224 + 41) * 3 = 36843. The point must lie inside the image.
    std::array<int, 3> at(int x, int y) const {
        const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        // Without the casts a signed char would turn bright values negative: 204 would come back
        // as -52.
        return {static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
                static_cast<unsigned char>(pixels[i + 2])};
    }
};
// The page number counts from 1 here, unlike the page indexes in the edits, which count from 0.
std::optional<Render> render(const std::string& bytes, int page) {
    tk::TempDir dir;
    tk::write_file(dir.file("f.pdf"), bytes);
    const std::string n = std::to_string(page);
    // With -singlefile the output name gets no page number, so the picture is p.ppm whatever page
    // was asked for.
    tk::run_tool({"pdftoppm", "-r", "144", "-f", n, "-l", n, "-singlefile", dir.file("f.pdf"), dir.file("p")});
    const std::string data = tk::read_file(dir.file("p.ppm"));
    std::istringstream in(data);
    std::string magic;
    Render r;
    int max = 0;
    in >> magic >> r.width >> r.height >> max;
    // Anything but a binary PPM with one byte a channel is turned away, since at() depends on that
    // layout.
    if (magic != "P6" || max != 255) return std::nullopt;
    // One whitespace byte parts the header from the pixels. For "P6", "1224 1584" and "255" on
    // lines of their own, reading stops at offset 16 and the pixels begin at 17. Skipping
    // whitespace in general could swallow pixel bytes.
    const auto start = static_cast<std::size_t>(in.tellg()) + 1;
    r.pixels = data.substr(start);
    // A picture cut short is refused here, so that at() can index any point within the width and
    // height.
    if (r.pixels.size() < static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 3) return std::nullopt;
    return r;
}

TEST(FieldLifecycleEdits, NineKindsOnARealPage) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftoppm"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    Opened doc("pdfjs/tracemonkey.pdf");
    // One row of the table: what to add, then the type and flags qpdf should report for it.
    struct Add {
        const char* name;
        NewField kind;
        const char* type;
        int flags;
    };
    // Some flag values are sums: the radio's 49152 is 16384 + 32768, and the dropdown's 393216 is
    // 131072 + 262144. The date has the same type as the text field, and the image the same type
    // and flags as the button.
    const std::vector<Add> adds = {
        {"t", NewField::Text{true}, "/Tx", 4096},
        {"d", NewField::Date{}, "/Tx", 0},
        {"c", NewField::CheckBox{}, "/Btn", 0},
        {"r", NewField::Radio{"one", std::nullopt}, "/Btn", 49152},
        {"dd", NewField::Dropdown{{"A", "B"}, true}, "/Ch", 393216},
        {"l", NewField::ListBox{{"x", "y"}, false}, "/Ch", 0},
        {"b", NewField::Button{"Go"}, "/Btn", 65536},
        {"i", NewField::Image{}, "/Btn", 65536},
        {"s", NewField::Signature{}, "/Sig", 0},
    };
    // A column of widgets down the left margin of page 1, 100 wide and 24 high.
    std::map<std::string, std::array<double, 4>> boxes;
    for (std::size_t i = 0; i < adds.size(); ++i) {
        // The boxes step down by 40 points, which leaves 16 between them. The first spans 700 to
        // 724 and the ninth 380 to 404, so no frame touches the next and each can be sampled
        // alone.
        const std::array<double, 4> box{20, 700.0 - 40.0 * static_cast<double>(i), 120, 724.0 - 40.0 * static_cast<double>(i)};
        boxes[adds[i].name] = box;
        const auto applied = doc.session.apply(doc.id, edit::AddField{adds[i].name, adds[i].kind, 0, box});
        ASSERT_TRUE(applied) << adds[i].name << ": " << applied.error().message();
    }
    // No name is given because this button joins the group "r" as its second choice. It sits to
    // the right of the first one, whose box also spans 580 to 604, so the column's edges stay
    // clear.
    ASSERT_TRUE(doc.session.apply(doc.id, edit::AddField{std::nullopt, NewField::Radio{"two", "r"}, 0, {140, 580, 164, 604}}));
    const auto saved = doc.saved();
    EXPECT_EQ(qpdf_check(saved), 0);
    // Setting QV_KEEP_FIELDS to a path keeps the saved file for a look; the test itself does not
    // depend on it.
    if (const char* keep = std::getenv("QV_KEEP_FIELDS")) tk::write_file(keep, saved);

    const auto json = qpdf_json(saved, {"acroform"});
    std::map<std::string, std::pair<std::string, int>> seen;
    std::map<std::string, int> widgets;
    // The radio group is listed once for each widget, so its entry in seen is written twice with
    // the same name, while widgets counts both.
    for (const auto& f : json["acroform"]["fields"]) {
        const auto name = f["fullname"].get<std::string>();
        seen[name] = {f["fieldtype"].get<std::string>(), f["fieldflags"].get<int>()};
        ++widgets[name];
    }
    for (const auto& a : adds) {
        SCOPED_TRACE(a.name);
        ASSERT_TRUE(seen.contains(a.name));
        EXPECT_EQ(seen[a.name].first, a.type);
        EXPECT_EQ(seen[a.name].second, a.flags);
    }
    EXPECT_EQ(widgets["r"], 2);

    // Each frame is drawn in 0.55 grey along the rectangle's edges (the image button has none).
    const auto page = render(saved, 1);
    ASSERT_TRUE(page.has_value());
    for (const auto& a : adds) {
        if (std::string(a.name) == "i") continue;
        SCOPED_TRACE(a.name);
        const auto& b = boxes[a.name];
        // Midpoints of the four edges, half a point inside: 1 pixel in at 144 dpi.
        const int left = static_cast<int>(b[0] * 2) + 1, right = static_cast<int>(b[2] * 2) - 2;
        // PDF heights run up from the bottom and image rows run down from the top, so the box is
        // flipped. On a page 792 points high (1584 pixels), the first box gives 1584 - 1448 + 1 =
        // 137 for the top and 1584 - 1400 - 2 = 182 for the bottom.
        const int top = page->height - static_cast<int>(b[3] * 2) + 1, bottom = page->height - static_cast<int>(b[1] * 2) - 2;
        const int mx = (left + right) / 2, my = (top + bottom) / 2;
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{left, my}, {right, my}, {mx, top}, {mx, bottom}}) {
            const auto px = page->at(x, y);
            // Grey 0.55 is 0.55 * 255, about 140. The margin of 24 accepts 116 to 164, which
            // allows for edge smoothing but still rules out white paper and black ink.
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], 140, 24) << x << "," << y;
        }
    }

    // Opened again, the nine read back with their names and kinds.
    const auto fields = fields_of(saved);
    // The date reads back as text and the image as a push button, because the reader gives them no
    // kind of their own.
    const std::map<std::string, FieldKind> kinds = {{"t", FieldKind::Text},      {"d", FieldKind::Text},
                                                    {"c", FieldKind::CheckBox},  {"r", FieldKind::Radio},
                                                    {"dd", FieldKind::Combo},    {"l", FieldKind::List},
                                                    {"b", FieldKind::PushButton}, {"i", FieldKind::PushButton},
                                                    {"s", FieldKind::Signature}};
    // The count stays at nine although ten widgets were added, since the second radio button
    // belongs to an existing field. With equal counts, an unexpected extra field fails here.
    ASSERT_EQ(fields.size(), kinds.size());
    for (const auto& f : fields) EXPECT_EQ(kinds.at(f.name), f.kind) << f.name;
}

TEST(FieldLifecycleEdits, ATextFieldJoinsAnExistingForm) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    Opened doc("qpdf/form-document-defaults.pdf");
    const auto before = qpdf_json(doc.original, {"acroform"});
    // The edit has no name, so one is chosen for it, and its page index 1 is the second page. That
    // is why qpdf should report Text1 at page position 2.
    ASSERT_TRUE(doc.session.apply(doc.id, edit::AddField{std::nullopt, NewField::Text{}, 1, {100, 100, 200, 120}}));
    const auto saved = doc.saved();
    EXPECT_EQ(qpdf_check(saved), 0);
    const auto after = qpdf_json(saved, {"acroform"});
    // Every field that was there is as it was; the new one is Text1.
    std::map<std::string, Json> was;
    // Fields are keyed by object reference, not name, so a field rewritten under another object
    // number would not pass as the old one.
    for (const auto& f : before["acroform"]["fields"]) was[f["object"].get<std::string>()] = f;
    std::size_t kept = 0;
    bool added = false;
    for (const auto& f : after["acroform"]["fields"]) {
        const auto key = f["object"].get<std::string>();
        if (was.contains(key)) {
            EXPECT_EQ(f, was[key]) << key;
            ++kept;
        } else {
            EXPECT_EQ(f["fullname"], "Text1");
            EXPECT_EQ(f["pageposfrom1"], 2);
            added = true;
        }
    }
    // The loop above walks only the fields that are there now. This count is what catches one that
    // went missing.
    EXPECT_EQ(kept, was.size());
    EXPECT_TRUE(added);
    EXPECT_EQ(after["acroform"]["needappearances"], before["acroform"]["needappearances"]);

    // The form moved into an object of its own with every entry kept; /DR keeps its fonts and
    // gains only the missing standard ones.
    const auto objects = qpdf_json(saved, {"qpdf"})["qpdf"][1];
    const auto old_objects = qpdf_json(doc.original, {"qpdf"})["qpdf"][1];
    // Here the reference comes without its "obj:" prefix and must exist. A stream gives its
    // dictionary.
    const auto value = [](const Json& objs, const std::string& ref) -> Json {
        const auto& o = objs["obj:" + ref];
        return o.contains("value") ? o["value"] : o["stream"]["dict"];
    };
    const auto trailer_root = [&](const Json& objs) { return objs["trailer"]["value"]["/Root"].get<std::string>(); };
    const Json old_catalog = value(old_objects, trailer_root(old_objects));
    const Json catalog = value(objects, trailer_root(objects));
    ASSERT_TRUE(old_catalog["/AcroForm"].is_object()) << "the file's form is written in its catalog";
    // In this JSON a reference is a string and a direct dictionary is an object, so the change of
    // JSON type shows that the form moved out of the catalog.
    ASSERT_TRUE(catalog["/AcroForm"].is_string());
    const Json form = value(objects, catalog["/AcroForm"].get<std::string>());
    for (const auto& [key, v] : old_catalog["/AcroForm"].items()) {
        ASSERT_TRUE(form.contains(key)) << key;
        // These two entries are expected to change. The field list was checked through qpdf's form
        // listing above, and the fonts in /DR are compared below.
        if (key != "/Fields" && key != "/DR") {
            EXPECT_EQ(form[key], v) << key;
        }
    }
    // Both the resources and their font dictionary may be written in place or by reference, so
    // each is followed separately before the names are gathered.
    const auto fonts_of = [&](const Json& objs, const Json& dr) {
        const Json d = dr.is_string() ? value(objs, dr.get<std::string>()) : dr;
        const Json f = d["/Font"].is_string() ? value(objs, d["/Font"].get<std::string>()) : d["/Font"];
        std::vector<std::string> names;
        for (const auto& [k, v] : f.items()) names.push_back(k);
        return names;
    };
    const auto old_fonts = fonts_of(old_objects, old_catalog["/AcroForm"]["/DR"]);
    const auto fonts = fonts_of(objects, form["/DR"]);
    for (const auto& f : old_fonts) EXPECT_NE(std::find(fonts.begin(), fonts.end(), f), fonts.end()) << f;
    for (const auto& f : fonts) {
        if (std::find(old_fonts.begin(), old_fonts.end(), f) == old_fonts.end()) {
            EXPECT_TRUE(f == "/Helv" || f == "/TiRo" || f == "/Cour") << f;
        }
    }
}

TEST(FieldLifecycleEdits, DuplicateOntoBothPagesAndDeleteEveryField) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftoppm"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    {
        Opened doc("pdfjs/form_two_pages.pdf");
        const auto fields = fields_of(doc.original);
        ASSERT_FALSE(fields.empty());
        const auto& field = fields.front();
        // The field must start with a single widget, so that the two counted after the edit are
        // the old one and one copy.
        ASSERT_EQ(field.widgets.size(), 1u);
        // Both pages are asked for although the field is already on one of them. That page is
        // passed over, so one widget becomes two, not three.
        ASSERT_TRUE(doc.session.apply(doc.id, edit::DuplicateField{field.name, {0, 1}}));
        const auto saved = doc.saved();
        EXPECT_EQ(qpdf_check(saved), 0);
        const auto after = fields_of(saved);
        const auto it = std::find_if(after.begin(), after.end(), [&](const Field& f) { return f.name == field.name; });
        ASSERT_NE(it, after.end());
        ASSERT_EQ(it->widgets.size(), 2u);
        EXPECT_NE(it->widgets[0].page, it->widgets[1].page);
        // qpdf lists one annotation per page for it.
        const auto json = qpdf_json(saved, {"acroform"});
        std::vector<int> pages;
        for (const auto& f : json["acroform"]["fields"])
            if (f["fullname"] == field.name) pages.push_back(f["pageposfrom1"].get<int>());
        // Sorting leaves the test free of the order in which qpdf lists the widgets.
        std::sort(pages.begin(), pages.end());
        EXPECT_EQ(pages, (std::vector<int>{1, 2}));
        // The same again adds nothing.
        const auto again = doc.session.apply(doc.id, edit::DuplicateField{field.name, {0, 1}});
        // With nothing left to add the edit is refused with a message, not accepted as an empty
        // change.
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().message(), field.name + " is already on those pages");
    }
    {
        Opened doc("pdfjs/fields_order.pdf");
        const auto fields = fields_of(doc.original);
        ASSERT_GE(fields.size(), 2u);
        const auto before = annotations_by_page(doc.original);
        // The deletions travel as one edit, so the single undo at the end has to bring all the
        // fields back.
        edit::Batch batch{"Delete " + std::to_string(fields.size()) + " fields", {}};
        for (const auto& f : fields) batch.edits.emplace_back(edit::DeleteField{f.name});
        ASSERT_TRUE(doc.session.apply(doc.id, edit::Edit(std::move(batch))));
        const auto saved = doc.saved();
        const auto json = qpdf_json(saved, {"acroform"});
        EXPECT_TRUE(json["acroform"]["fields"].empty());
        EXPECT_TRUE(fields_of(saved).empty());
        // Every annotation that was not a widget is still listed, in its order.
        std::vector<std::string> widgets;
        // The references are taken from the original file and written as text in the form qpdf
        // uses, so that they can be matched with the page lists.
        for (const auto& f : fields)
            for (const auto& w : f.widgets) widgets.push_back(w.reference.to_string());
        auto others = before;
        // Taking the widgets out of the old lists gives the expected result. Comparing page by
        // page also catches another annotation that was lost, moved or reordered.
        for (auto& page : others)
            std::erase_if(page, [&](const std::string& a) {
                return std::find(widgets.begin(), widgets.end(), a) != widgets.end();
            });
        EXPECT_EQ(annotations_by_page(saved), others);
        ASSERT_TRUE(doc.session.undo(doc.id));
        EXPECT_EQ(fields_of(doc.saved()).size(), fields.size());
    }
}

} // namespace

}  // namespace field_lifecycle_edits_test
