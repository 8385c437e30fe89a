// Changing field properties through the session with the real form library, on real files:
// each change saved and read back by qpdf, the restyled widgets rendered by pdftoppm, renames
// followed by the calculations that read the field, and refusals leaving the file unchanged.

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <array>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/af/script.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace field_props_edits_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
namespace af = quorvant_forms::af;
namespace look = quorvant_forms::author::look;
using quorvant_cos::document::Document;
using quorvant_forms::Field;
using quorvant_forms::FieldProps;
using quorvant_forms::NewField;
using Json = nlohmann::json;

doc_state::Bytes bytes_of(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

std::vector<Field> fields_of(const std::string& bytes) {
    auto doc = Document::open_as(bytes_of(bytes), {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc);
    return doc ? quorvant_forms::read::fields_with_adopted(*doc).fields : std::vector<Field>{};
}

// The result points into the given list, so the list must outlive it and stay unchanged; callers
// keep the list in a variable for that reason. An unknown name gives null, which tests check
// before use or expect.
const Field* named(const std::vector<Field>& fields, const std::string& name) {
    for (const auto& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

// The original bytes stay beside the session so that a test can check whether undo or a refusal
// left the file exactly as it was.
struct Opened {
    Session session;
    doc_state::DocId id{};
    std::string original;

    explicit Opened(const std::string& rel) : original(tk::read_file((tk::corpus_dir() / rel).string())) {
        auto opened = session.open("in.pdf", {}, bytes_of(original), std::nullopt);
        EXPECT_TRUE(opened) << opened.error().message();
        if (opened) id = *opened;
    }
    std::string saved() {
        auto s = session.save_bytes(id);
        EXPECT_TRUE(s) << s.error().message();
        return s ? std::string((*s)->begin(), (*s)->end()) : std::string();
    }
    // The edit's error message, or "ok".
    std::string change(const std::string& field, FieldProps props) {
        auto r = session.apply(id, edit::ChangeFieldProperties{field, std::move(props)});
        return r ? "ok" : r.error().message();
    }
};

// qpdf's view of a saved file: its objects by reference, references followed on request.
struct QpdfView {
    Json objects;
    // The directory is needed only while qpdf runs. The parsed objects are kept in memory, so the
    // view stays usable after the file is gone and does not follow later edits.
    explicit QpdfView(const std::string& bytes) {
        tk::TempDir dir;
        tk::write_file(dir.file("f.pdf"), bytes);
        const auto run = tk::run_tool({"qpdf", "--json=2", "--json-key=qpdf", dir.file("f.pdf")});
        objects = Json::parse(run.out, nullptr, false)["qpdf"][1];
    }
    // Takes a reference such as "4 0 R". One that the file does not hold gives a null value
    // instead of adding an entry to the map.
    Json object(const std::string& ref) const {
        const auto key = "obj:" + ref;
        if (!objects.contains(key)) return {};
        const auto& o = objects[key];
        return o.contains("value") ? o["value"] : o["stream"]["dict"];
    }
    // A reference is told from other strings by its ending: "10 0 R" is looked up, while "/Tx"
    // comes back as it is. One step is followed, so nested references need a call each.
    Json resolve(const Json& j) const {
        return j.is_string() && j.get<std::string>().ends_with(" R") ? object(j.get<std::string>()) : j;
    }
    // Takes the object number alone and assumes generation 0. Tests also use it for widgets that
    // are objects of their own, such as 83.
    Json field(std::uint32_t num) const { return object(std::to_string(num) + " 0 R"); }
    // The text of an action's /JS.
    std::string script(const Json& action) const {
        const Json a = resolve(action);
        const Json js = a.value("/JS", Json());
        // A script that is not a string is returned as its JSON text, so a failed comparison shows
        // what was found.
        return js.is_string() ? js.get<std::string>() : js.dump();
    }
};

int qpdf_check(const std::string& bytes) {
    tk::TempDir dir;
    tk::write_file(dir.file("f.pdf"), bytes);
    return tk::run_tool({"qpdf", "--check", dir.file("f.pdf")}).exit_code;
}

// A value that is not a number becomes -1 so that the others keep their positions. Anything but an
// array gives an empty list, which the size and equality checks then reject.
std::vector<double> numbers(const Json& j) {
    std::vector<double> out;
    if (j.is_array())
        for (const auto& v : j) out.push_back(v.is_number() ? v.get<double>() : -1);
    return out;
}

// A binary PPM render of the page at 72 dpi (one pixel a point).
struct Render {
    int width = 0, height = 0;
    std::string pixels;
    // The vertical axis is flipped: on a page 792 points high, y = 700 is row 792 - 1 - 700 = 91.
    // Fractions are dropped, and the point must lie on the page.
    std::array<int, 3> at(double x, double y) const {  // PDF points, origin at the bottom left
        const int px = static_cast<int>(x);
        const int py = height - 1 - static_cast<int>(y);
        const auto i = (static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + static_cast<std::size_t>(px)) * 3;
        return {static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
                static_cast<unsigned char>(pixels[i + 2])};
    }
};
std::optional<Render> render(const std::string& bytes, int page, const std::string& keep_as = "") {
    tk::TempDir dir;
    tk::write_file(dir.file("f.pdf"), bytes);
    const std::string n = std::to_string(page);
    tk::run_tool({"pdftoppm", "-r", "72", "-f", n, "-l", n, "-singlefile", dir.file("f.pdf"), dir.file("p")});
    // A second run makes the PNG for people to look at, and pdftoppm adds the suffix to keep_as.
    // The checks use only the PPM.
    if (!keep_as.empty()) tk::run_tool({"pdftoppm", "-r", "72", "-png", "-f", n, "-l", n, "-singlefile", dir.file("f.pdf"), keep_as});
    const std::string data = tk::read_file(dir.file("p.ppm"));
    std::istringstream in(data);
    std::string magic;
    Render r;
    int max = 0;
    in >> magic >> r.width >> r.height >> max;
    if (magic != "P6" || max != 255) return std::nullopt;
    // Reading stops right after the maximum value, and exactly one whitespace byte comes before
    // the pixels, hence the 1.
    r.pixels = data.substr(static_cast<std::size_t>(in.tellg()) + 1);
    if (r.pixels.size() < static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 3) return std::nullopt;
    return r;
}

constexpr const char* kDefaults = "qpdf/form-document-defaults.pdf";

// This has to be a macro because GTEST_SKIP returns from the function it stands in. Inside a
// helper it would leave only the helper, and the test would run on without qpdf.
#define REQUIRE_PEERS()                                                   \
    QV_REQUIRE_CORPUS();                                                  \
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing"

TEST(FieldPropsEdits, TooltipAndFlags) {
    REQUIRE_PEERS();
    Opened doc(kDefaults);
    ASSERT_EQ(doc.change("Text Box 1", {.tooltip = "Your name", .read_only = true, .required = true, .max_len = std::optional<std::uint64_t>(12)}), "ok");
    const auto saved = doc.saved();
    EXPECT_EQ(qpdf_check(saved), 0);
    const Json f = QpdfView(saved).field(4);
    // The default stands in for a missing key, so an absent entry fails the comparison. The "u:"
    // is how qpdf marks a text string.
    EXPECT_EQ(f.value("/TU", ""), "u:Your name");
    // The value 3 is both flags together: 1 for read-only and 2 for required.
    EXPECT_EQ(f.value("/Ff", -1), 3);
    EXPECT_EQ(f.value("/MaxLen", -1), 12);
    // Undo gives the file back.
    ASSERT_TRUE(doc.session.undo(doc.id));
    // The bytes must be equal, not just the fields. Comparing inside EXPECT_TRUE keeps a failure
    // from printing two whole PDF files.
    EXPECT_TRUE(doc.saved() == doc.original);
}

TEST(FieldPropsEdits, CompleteLookIsWrittenAndDrawn) {
    REQUIRE_PEERS();
    if (!tk::tool_exists("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
    Opened doc(kDefaults);
    look::Look lk;
    lk.font = look::FieldFont::Courier;
    lk.text_colour = {0, 0, 0.5};
    lk.fill_colour = quorvant_forms::Rgb{1, 1, 0.8};
    lk.border_colour = quorvant_forms::Rgb{0, 0, 0.5};
    lk.border_style = look::BorderStyle::Dashed;
    lk.border_width = 2;
    // The value is filled in first, so the new look is applied to a field that has text to draw.
    ASSERT_TRUE(doc.session.apply(doc.id, edit::FillIn{"Text Box 1", quorvant_forms::FieldValue::Text{"Restyled"}}));
    ASSERT_EQ(doc.change("Text Box 1", {.font_size = 9.5, .look = lk}), "ok");
    const auto saved = doc.saved();
    EXPECT_EQ(qpdf_check(saved), 0);
    const QpdfView view(saved);
    // The size comes from font_size, and the font and colour from the look, so this string shows
    // that the two parts end up in one /DA.
    EXPECT_EQ(view.field(4).value("/DA", ""), "u:/Cour 9.5 Tf 0 0 0.5 rg");
    // In this file the field is object 4 and its widget object 83. The text style is read from the
    // field, the colours and border from the widget.
    const Json widget = view.field(83);
    EXPECT_EQ(numbers(widget["/MK"]["/BG"]), (std::vector<double>{1, 1, 0.8}));
    EXPECT_EQ(numbers(widget["/MK"]["/BC"]), (std::vector<double>{0, 0, 0.5}));
    EXPECT_EQ(widget["/BS"].value("/S", ""), "/D");
    EXPECT_EQ(widget["/BS"].value("/W", -1.0), 2.0);
    // The look asks for dashes without giving a length, and a single 3 is the pattern expected for
    // it.
    EXPECT_EQ(numbers(widget["/BS"]["/D"]), std::vector<double>{3});

    // The widget's inside is drawn in the new fill colour.
    const auto rect = numbers(widget["/Rect"]);
    ASSERT_EQ(rect.size(), 4u);
    // QV_KEEP_RENDERS=dir keeps the file and its page picture there for a look.
    const char* keep = std::getenv("QV_KEEP_RENDERS");
    if (keep != nullptr) tk::write_file(std::string(keep) + "/restyled.pdf", saved);
    const auto page = render(saved, 1, keep != nullptr ? std::string(keep) + "/restyled" : std::string());
    ASSERT_TRUE(page);
    // The sample is 5 points in from the right edge at half height, which is past the 2 point
    // border.
    const auto inside = page->at(rect[2] - 5, (rect[1] + rect[3]) / 2);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[1], 255);
    // The blue part of the fill is 0.8 * 255 = 204, with 2 either way for rounding.
    EXPECT_NEAR(inside[2], 204, 2);
}

TEST(FieldPropsEdits, CheckStyleAndRotation) {
    REQUIRE_PEERS();
    Opened doc(kDefaults);
    const auto fields = fields_of(doc.original);
    const auto* before = named(fields, "Text Box 2");
    ASSERT_NE(before, nullptr);
    // The rectangle as it was before the turn is kept to work out the expected one.
    const auto was = before->widgets[0].rect;
    ASSERT_EQ(doc.change("Check Box 1", {.check_style = look::CheckStyle{look::CheckStyle::Star}}), "ok");
    ASSERT_EQ(doc.change("Text Box 2", {.rotation = {{0, 90}}}), "ok");
    const auto saved = doc.saved();
    EXPECT_EQ(qpdf_check(saved), 0);
    const QpdfView view(saved);
    // The style is stored as a character of the ZapfDingbats font, where H is the star.
    EXPECT_EQ(view.resolve(view.field(6)["/MK"]).value("/CA", ""), "u:H");
    const Json text = view.field(10);
    EXPECT_EQ(view.resolve(text["/MK"]).value("/R", -1), 90);
    const auto rect = numbers(text["/Rect"]);
    ASSERT_EQ(rect.size(), 4u);
    // A quarter turn swaps the sides, so the new width is the old height. A box 200 by 20 would
    // become 20 by 200.
    EXPECT_NEAR(rect[2] - rect[0], std::abs(was[3] - was[1]), 1e-9);
    EXPECT_NEAR(rect[3] - rect[1], std::abs(was[2] - was[0]), 1e-9);
    // The sum of the two x values is twice the centre, so the box must turn in place: 50 to 250
    // and 140 to 160 both add up to 300.
    EXPECT_NEAR(rect[0] + rect[2], was[0] + was[2], 1e-9);
}

TEST(FieldPropsEdits, CaptionOnAPushButton) {
    REQUIRE_PEERS();
    Opened doc(kDefaults);
    ASSERT_TRUE(doc.session.apply(doc.id, edit::AddField{"Send", NewField::Button{"Go"}, 0, {400, 700, 480, 724}}));
    ASSERT_EQ(doc.change("Send", {.caption = {{0, "Send now"}}}), "ok");
    // Widgets are counted from 0 in the edit and from 1 in the message, so index 1 is reported as
    // widget 2. The refusal must also leave the caption set just before, which is read back below.
    EXPECT_EQ(doc.change("Send", {.caption = {{1, "x"}}}), "Send has no widget 2");
    const auto saved = doc.saved();
    EXPECT_EQ(qpdf_check(saved), 0);
    const auto fields = fields_of(saved);
    const auto* button = named(fields, "Send");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->widgets[0].caption, std::optional<std::string>("Send now"));
}

TEST(FieldPropsEdits, StandardScriptsAndTheCalculationOrder) {
    REQUIRE_PEERS();
    Opened doc(kDefaults);
    const af::Format number = af::Format::Number{2, 0, 0, "€", false};
    const af::Validate range{0.0, 1000.0};
    const af::Calculate sum = af::Calculate::Simple{0, {"Text Box 1"}};
    ASSERT_EQ(doc.change("Text Box 2", {.format = number, .validate = std::optional<af::Validate>(range), .calculate = sum}), "ok");
    const auto saved = doc.saved();
    EXPECT_EQ(qpdf_check(saved), 0);
    const QpdfView view(saved);
    const Json aa = view.resolve(view.field(10)["/AA"]);
    // The expected scripts come from the library's own writer, so this test checks that each one
    // is stored under the right key, not how it is worded. The format gives a pair: the first goes
    // to /F and the second to /K.
    const auto js = af::script::format_js(number);
    EXPECT_EQ(view.script(aa["/F"]), "u:" + js->first);
    EXPECT_EQ(view.script(aa["/K"]), "u:" + js->second);
    EXPECT_EQ(view.script(aa["/V"]), "u:" + *af::script::validate_js(range));
    EXPECT_EQ(view.script(aa["/C"]), "u:" + *af::script::calculate_js(sum));
    const Json root = view.resolve(view.objects["trailer"]["value"]["/Root"]);
    const Json form = view.resolve(root["/AcroForm"]);
    bool listed = false;
    // A field with a calculation has to be in the form's /CO list, which gives the order in which
    // calculations run. Object 10 is Text Box 2.
    for (const auto& e : view.resolve(form["/CO"])) listed = listed || e == "10 0 R";
    EXPECT_TRUE(listed);

    // A calculation naming a field outside ASCII is stored so that qpdf reads it back.
    ASSERT_EQ(doc.change("Text Box 1", {.name = "Prix€"}), "ok");
    const af::Calculate notation = af::Calculate::FieldNotation{"Prix€ * 2"};
    ASSERT_EQ(doc.change("Text Box 2", {.calculate = notation}), "ok");
    const QpdfView again(doc.saved());
    const Json aa2 = again.resolve(again.field(10)["/AA"]);
    EXPECT_EQ(again.script(aa2["/C"]), "u:" + *af::script::calculate_js(notation));
}

TEST(FieldPropsEdits, LockedFieldRefusesUntilUnlocked) {
    REQUIRE_PEERS();
    Opened doc(kDefaults);
    ASSERT_EQ(doc.change("Text Box 1", {.locked = true}), "ok");
    const auto locked = doc.saved();
    EXPECT_EQ(QpdfView(locked).field(83).value("/F", -1) & 128, 128);
    // Even a tooltip is refused while the field is locked, and the message names the way out.
    EXPECT_EQ(doc.change("Text Box 1", {.tooltip = "Name"}), "Text Box 1 is locked: unlock it first");
    // Saving a changed document writes a new date, so the fields are compared.
    EXPECT_TRUE(fields_of(doc.saved()) == fields_of(locked));
    // Unlocking and another change may come in one edit: the lock is judged by what the edit asks
    // for, so no separate unlocking step is needed first.
    ASSERT_EQ(doc.change("Text Box 1", {.tooltip = "Name", .locked = false}), "ok");
    const QpdfView view(doc.saved());
    EXPECT_EQ(view.field(4).value("/TU", ""), "u:Name");
    // The default of -1 has bit 128 set, so this passes only if /F is there and the bit is clear.
    EXPECT_EQ(view.field(83).value("/F", -1) & 128, 0);
}

TEST(FieldPropsEdits, RefusalAfterEarlierStepsLeavesTheFileUnchanged) {
    REQUIRE_PEERS();
    Opened doc(kDefaults);
    const auto before = doc.saved();
    // The tooltip and flags are written before the rectangle is found too small, on the copy.
    EXPECT_EQ(doc.change("Text Box 1", {.tooltip = "Name", .read_only = true, .rect = {{0, {100, 100, 102, 140}}}}),
              "the field is too small");
    FieldProps scripts;
    scripts.tooltip = "t";
    // Even the None format counts as setting a script, so a check box refuses it.
    scripts.format.emplace(af::Format::None{});
    EXPECT_EQ(doc.change("Check Box 1", scripts),
              "only text fields and drop-down lists have format, validate and calculate scripts");
    EXPECT_EQ(doc.change("nobody", {}), "there is no field named \"nobody\"");
    // One comparison covers all the refusals above. Whole files can be compared here because a
    // document without changes is not given a new date.
    EXPECT_TRUE(doc.saved() == before);
}

constexpr const char* kTaxForm = "pdfjs/160F-2019.pdf";

TEST(FieldPropsEdits, RenameIsFollowedByTheCalculation) {
    REQUIRE_PEERS();
    Opened doc(kTaxForm);
    ASSERT_EQ(doc.change("N.REM1", {.name = "N.REM9"}), "ok");
    std::string saved = doc.saved();
    EXPECT_EQ(qpdf_check(saved), 0);
    {
        const QpdfView view(saved);
        const Json aa = view.resolve(view.field(427)["/AA"]);
        // The quotes are part of the search, so a longer name that begins the same way can't be
        // mistaken for this one.
        EXPECT_NE(view.script(aa["/C"]).find("\"N.REM9\""), std::string::npos) << view.script(aa["/C"]);
        EXPECT_EQ(view.script(aa["/C"]).find("\"N.REM1\""), std::string::npos);
        // A field's own /T holds just the last part of its full name; the "N" comes from its
        // parent.
        EXPECT_EQ(view.field(416).value("/T", ""), "u:REM9");
    }
    // Filling the renamed field recalculates the total through the rewritten calculation.
    ASSERT_TRUE(doc.session.apply(doc.id, edit::FillIn{"N.REM9", quorvant_forms::FieldValue::Text{"100"}}));
    saved = doc.saved();
    // The total can reach 100 only if the calculation finds the field under its new name, so this
    // checks the rewritten script by running it.
    EXPECT_EQ(QpdfView(saved).field(427).value("/V", ""), "u:100");
}

TEST(FieldPropsEdits, DottedRenameMovesTheField) {
    REQUIRE_PEERS();
    Opened doc(kTaxForm);
    ASSERT_EQ(doc.change("N.CASS", {.name = "X.CASS"}), "ok");
    const auto saved = doc.saved();
    EXPECT_EQ(qpdf_check(saved), 0);
    const QpdfView view(saved);
    const Json field = view.field(429);
    // In a PDF form these two entries can be inherited from a parent. After a move to another
    // parent they must still hold, so they are read from the field's own object.
    EXPECT_EQ(field.value("/FT", ""), "/Tx");
    EXPECT_EQ(field.value("/DA", ""), "u:/Helv 0 Tf 0 g");
    const Json parent = view.resolve(field["/Parent"]);
    EXPECT_EQ(parent.value("/T", ""), "u:X");
    // With no parent of its own, "X" stands at the top level of the form and not under "N".
    EXPECT_FALSE(parent.contains("/Parent"));
    const Json old_parent = view.field(17);
    // The old parent must let go of the field, or it would be reachable by two paths.
    for (const auto& kid : old_parent["/Kids"]) EXPECT_NE(kid, "429 0 R");
    const auto fields = fields_of(saved);
    EXPECT_NE(named(fields, "X.CASS"), nullptr);
    EXPECT_EQ(named(fields, "N.CASS"), nullptr);
}

TEST(FieldPropsEdits, RenameOntoAnExistingNameChangesNothing) {
    REQUIRE_PEERS();
    Opened doc(kTaxForm);
    const auto before = doc.saved();
    EXPECT_EQ(doc.change("N.REM1", {.name = "N.REM2"}), "a field named \"N.REM2\" already exists");
    // A name without a dot replaces only the last part, and the leading space is dropped, so "
    // REM2" beside N.REM1 also means N.REM2.
    EXPECT_EQ(doc.change("N.REM1", {.name = " REM2"}), "a field named \"N.REM2\" already exists");
    // T.TOTREM is itself a field, so it can't also serve as the parent of a field "x".
    EXPECT_EQ(doc.change("N.REM1", {.name = "T.TOTREM.x"}), "\"T.TOTREM.x\" can't be used beside the field \"T.TOTREM\"");
    EXPECT_TRUE(doc.saved() == before);
}

} // namespace

}  // namespace field_props_edits_test

#undef REQUIRE_PEERS
