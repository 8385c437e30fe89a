// Filling in real forms through the session with the real form library: every text, check-box,
// radio, combo and list field set once, saved as an update and read back by peer tools, the
// widgets drawn alike by two renderers; undo and redo give back each side's bytes. Calculated
// forms recalculate in calculation order.

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/pixels.hpp"
#include "quorvant_testkit/tool.hpp"

namespace fill_edits_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using quorvant_forms::Field;
using quorvant_forms::FieldKind;
using quorvant_forms::FieldValue;

// Drives a session over real and built PDF forms and checks what it saves, with outside tools as a
// second opinion. A form is opened from bytes, its fields are read to choose new values, and each
// value goes in as an edit on the same session. The saved bytes are then read back by a fresh
// document, by qpdf's JSON and text extraction, and as pixels from two renderers. Undo and redo
// are judged by comparing whole saves. Further tests cover scripts that are reported but not run,
// and totals that follow typed values.
doc_state::Bytes bytes_of(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

std::string text_of(const doc_state::Bytes& b) { return std::string(b->begin(), b->end()); }

// The saved bytes with the information dictionary's modification date left out, which the
// save writes afresh each time.
std::string without_mod_date(std::string bytes) {
    // Only the text between the parentheses goes, so "/ModDate (D:2024)" becomes "/ModDate ()".
    // The key stays in place, and every other byte still takes part in the comparison.
    const std::string key = "/ModDate (";
    // The search resumes one byte after the last match because the key survives the erase;
    // starting again at the same place would find it for ever. A date with no closing parenthesis
    // ends the loop with the rest untouched.
    for (auto at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
        const auto end = bytes.find(')', at);
        if (end == std::string::npos) break;
        bytes.erase(at + key.size(), end - at - key.size());
    }
    return bytes;
}

// Parses the bytes afresh, apart from any session, so the result shows what was written and not
// what a session holds in memory. If the bytes do not open, the test is marked failed and an empty
// list comes back, so callers must still check for the fields they need.
std::vector<Field> fields_of(const std::string& bytes) {
    auto doc = quorvant_cos::document::Document::open_as(bytes_of(bytes), {},
                                                         quorvant_cos::document::Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc);
    if (!doc) return {};
    return quorvant_forms::read::fields_with_adopted(*doc).fields;
}

// The pointer leads into the caller's vector, so that vector must outlive it. The first field of
// that name wins, and null means there is none.
const Field* named(const std::vector<Field>& fields, const std::string& name) {
    for (const auto& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

// Keeps the file's bytes as read beside the session that opened them, so that a later save can be
// compared with its starting point. A failed open is recorded as a test failure and leaves the id
// at its default.
struct Opened {
    Session session;
    doc_state::DocId id{};
    std::string original;

    explicit Opened(const std::string& rel)
        : original(tk::read_file((tk::corpus_dir() / rel).string())) {
        auto opened = session.open("in.pdf", {}, bytes_of(original), std::nullopt);
        EXPECT_TRUE(opened) << opened.error().message();
        if (opened) id = *opened;
    }
    std::string saved() {
        auto s = session.save_bytes(id);
        EXPECT_TRUE(s) << s.error().message();
        // A failed save gives an empty string after recording the failure, so the size and prefix
        // checks that follow fail too instead of reading a missing buffer.
        return s ? text_of(*s) : std::string();
    }
};

// An 8-bit RGB picture from a binary PPM file, as RGBA.
struct Picture {
    std::vector<std::uint8_t> rgba;
    int width = 0;
    int height = 0;
    tk::PixelView view() const { return {rgba.data(), width, height}; }
};

std::optional<Picture> read_ppm(const std::string& path) {
    const std::string data = tk::read_file(path);
    std::istringstream in(data);
    std::string magic;
    int w = 0;
    int h = 0;
    int max = 0;
    in >> magic >> w >> h >> max;
    // Only binary PPM with a maximum of 255 is taken, since the copy below reads exactly one byte
    // for each channel.
    if (magic != "P6" || w <= 0 || h <= 0 || max != 255) return std::nullopt;
    // Reading the maximum stops right after its digits, and one whitespace byte separates it from
    // the pixels. With the header "P6\n612 792\n255\n" the position is 14, so the pixels start at
    // 15.
    const auto start = static_cast<std::size_t>(in.tellg()) + 1;
    const auto pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // A file cut short is refused here, which keeps the copy loop inside the data.
    if (data.size() < start + pixels * 3) return std::nullopt;
    // Everything is filled with 255 first, so the alpha bytes, which the loop never writes, stay
    // opaque.
    Picture p{std::vector<std::uint8_t>(pixels * 4, 255), w, h};
    for (std::size_t i = 0; i < pixels; ++i)
        for (std::size_t k = 0; k < 3; ++k) p.rgba[i * 4 + k] = static_cast<std::uint8_t>(data[start + i * 3 + k]);
    return p;
}

// The share of the region's pixels in `a` that some pixel of `b` at most one pixel away matches
// within `tolerance` on every channel: the two renderers round edges to different pixels.
double near_match(tk::PixelView a, tk::PixelView b, int x0, int y0, int w, int h, int tolerance) {
    std::size_t ok = 0;
    std::size_t all = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            // Pixels outside `a` are left out of the total, so a region that hangs over the edge
            // is judged by its visible part. A region wholly outside counts as a full match.
            if (!a.contains(x, y)) continue;
            ++all;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    if (!b.contains(x + dx, y + dy)) continue;
                    const auto* p = a.at(x, y);
                    const auto* q = b.at(x + dx, y + dy);
                    found = std::abs(p[0] - q[0]) <= tolerance && std::abs(p[1] - q[1]) <= tolerance &&
                            std::abs(p[2] - q[2]) <= tolerance;
                }
            ok += found;
        }
    return all == 0 ? 1.0 : static_cast<double>(ok) / static_cast<double>(all);
}

// One value for each settable field, unlike the one it holds, and the text the page then shows
// for it (empty for none).
struct Planned {
    std::string name;
    FieldValue value;
    std::string json_value;  // as qpdf's JSON writes /V
    std::optional<std::string> state;  // check boxes and radios: the widget state expected on
    std::string shown;
};

// Builds the expectations together with the values, so the test can check every reader against the
// same entry. A field that offers no different value to choose gets no entry, and kinds without a
// case below are passed over.
std::vector<Planned> plan(const std::vector<Field>& fields) {
    std::vector<Planned> out;
    std::vector<std::string> done;
    int n = 0;
    for (const auto& f : fields) {
        // A name that occurs more than once is planned once, since a fill addresses its field by
        // name and a second entry would overwrite the first.
        if (std::find(done.begin(), done.end(), f.name) != done.end()) continue;
        done.push_back(f.name);
        const std::string current = f.value.empty() ? "" : f.value.front();
        switch (f.kind) {
        case FieldKind::Text: {
            // The counter makes each text distinct, so a value that lands in the wrong field does
            // not pass for the right one.
            const std::string v = "Filled" + std::to_string(++n);
            out.push_back({f.name, FieldValue::Text{v}, "u:" + v, std::nullopt, v});
            break;
        }
        case FieldKind::CheckBox: {
            // The box is flipped: an empty value list counts as unchecked and is turned on, any
            // other is turned off. Turning on expects the first widget's own state name, or "Yes"
            // when it names none.
            const bool on = f.value.empty();
            const std::string state = on ? f.widgets.front().on_state.value_or("Yes") : "Off";
            out.push_back({f.name, FieldValue::Check{on}, "/" + state, state, ""});
            break;
        }
        case FieldKind::Radio: {
            for (const auto& w : f.widgets)
                if (w.on_state && *w.on_state != current) {
                    out.push_back({f.name, FieldValue::Radio{*w.on_state}, "/" + *w.on_state, *w.on_state, ""});
                    break;
                }
            break;
        }
        case FieldKind::Combo:
        case FieldKind::List: {
            if (f.options.size() < 2) break;
            // An option is a pair: the first part is what /V stores, the second is the text given
            // to the fill and shown on the page. For the pair ("FR", "France") the fill passes
            // "France" and the file must hold "FR". Fewer than two options leave nothing to switch
            // to.
            const auto& pick = f.options[0].first == current ? f.options[1] : f.options[0];
            out.push_back({f.name, FieldValue::Text{pick.second}, "u:" + pick.first, std::nullopt,
                           f.kind == FieldKind::Combo ? pick.second : ""});
            break;
        }
        default: break;
        }
    }
    return out;
}

class FillRealForms : public ::testing::TestWithParam<const char*> {};

TEST_P(FillRealForms, EveryFieldSetOnceSavesAsAnUpdatePeersRead) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftotext", "pdftoppm", "mutool"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    Opened doc(GetParam());
    const auto before = fields_of(doc.original);
    const auto planned = plan(before);
    ASSERT_GE(planned.size(), 10u);
    std::string before_last;
    for (std::size_t i = 0; i < planned.size(); ++i) {
        // Undo below takes back a single fill, so the state to compare with is the save made just
        // before the last one.
        if (i + 1 == planned.size()) before_last = doc.saved();
        auto applied = doc.session.apply(doc.id, edit::FillIn{planned[i].name, planned[i].value});
        ASSERT_TRUE(applied) << planned[i].name << ": " << applied.error().message();
    }
    const std::string saved = doc.saved();
    ASSERT_GT(saved.size(), doc.original.size());
    // An incremental update only appends, so the original must be an exact prefix of the saved
    // file.
    EXPECT_EQ(saved.compare(0, doc.original.size(), doc.original), 0) << "not an incremental update";

    tk::TempDir dir;
    const auto path = dir.file("filled.pdf");
    // Setting QV_KEEP_FILLED to a path leaves a copy there for inspection, since the temporary
    // directory is not meant to last.
    if (const char* keep = std::getenv("QV_KEEP_FILLED")) tk::write_file(keep, saved);
    tk::write_file(path, saved);
    const auto check = tk::run_tool({"qpdf", "--check", path});
    // qpdf exits with 3 when it has only warnings, so asking for 0 rules those out as well.
    EXPECT_EQ(check.exit_code, 0) << check.out.substr(0, 2000) << check.err.substr(0, 2000);

    // Our reader and qpdf's see every new value; every check box and radio widget its state.
    const auto after = fields_of(saved);
    const auto json = tk::run_tool({"qpdf", "--json", "--json-key=acroform", path});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    // `auto` copies the array out of the parsed document, which is a temporary that ends with this
    // statement.
    const auto form = nlohmann::json::parse(json.out)["acroform"]["fields"];
    for (const auto& p : planned) {
        const auto* f = named(after, p.name);
        ASSERT_NE(f, nullptr) << p.name;
        std::size_t records = 0;
        for (const auto& record : form) {
            if (record["fullname"] != p.name) continue;
            // A field with several widgets can have several records, each with its own annotation,
            // so the value is checked on every one and the count needs only to reach one.
            ++records;
            EXPECT_EQ(record["value"], p.json_value) << p.name;
            if (!p.state) continue;
            const std::string widget = record["annotation"]["object"];
            for (const auto& w : f->widgets) {
                // Records and widgets are paired by object number, written as qpdf writes a
                // reference: number 12 is "12 0 R".
                if (std::to_string(w.reference.num) + " 0 R" != widget) continue;
                // Of a radio's widgets only those with the planned state are on, and the others
                // must read "Off". A box being cleared has "Off" as its planned state, so none of
                // its widgets count as on.
                const bool is_on = w.on_state == p.state && *p.state != "Off";
                EXPECT_EQ(record["annotation"]["appearancestate"], "/" + (is_on ? *p.state : std::string("Off")))
                    << p.name << " " << widget;
                EXPECT_EQ(w.state, is_on ? *p.state : std::string("Off")) << p.name;
            }
        }
        EXPECT_GE(records, 1u) << p.name;
    }
    const auto page_text = tk::run_tool({"pdftotext", "-layout", path, "-"});
    for (const auto& p : planned)
        if (!p.shown.empty()) {
            EXPECT_NE(page_text.out.find(p.shown), std::string::npos) << p.shown;
        }

    // Two renderers draw each filled widget alike, give or take a pixel at the edges.
    ASSERT_EQ(tk::run_tool({"pdftoppm", "-r", "72", "-aa", "no", "-aaVector", "no", "-singlefile", path,
                            dir.file("poppler")}).exit_code, 0);
    ASSERT_EQ(tk::run_tool({"mutool", "draw", "-q", "-A", "0", "-r", "72", "-o", dir.file("mupdf.ppm"), path, "1"})
                  .exit_code,
              0);
    const auto poppler = read_ppm(dir.file("poppler.ppm"));
    const auto mupdf = read_ppm(dir.file("mupdf.ppm"));
    ASSERT_TRUE(poppler && mupdf);
    for (const auto& p : planned) {
        const auto* f = named(after, p.name);
        for (const auto& w : f->widgets) {
            const int x = static_cast<int>(w.rect[0]);
            // At 72 dpi one point is one pixel, but PDF measures up from the bottom and the image
            // down from the top. On a page 792 high, a widget whose top is at 700 starts at row
            // 92. This relies on an unrotated first page whose box begins at 0,0.
            const int y = poppler->height - static_cast<int>(w.rect[3]);
            const int wd = static_cast<int>(w.rect[2] - w.rect[0]);
            const int ht = static_cast<int>(w.rect[3] - w.rect[1]);
            const double both = std::min(near_match(poppler->view(), mupdf->view(), x, y, wd, ht, 16),
                                         near_match(mupdf->view(), poppler->view(), x, y, wd, ht, 16));
            // Two percent may differ: in a widget of 100 by 20, that is 40 of 2000 pixels.
            EXPECT_GE(both, 0.98) << p.name << " at " << x << "," << y << " " << wd << "x" << ht;
        }
    }

    // Undo gives back the bytes before the last fill, redo the filled ones.
    ASSERT_TRUE(doc.session.undo(doc.id));
    EXPECT_EQ(without_mod_date(doc.saved()), without_mod_date(before_last));
    ASSERT_TRUE(doc.session.redo(doc.id));
    EXPECT_EQ(without_mod_date(doc.saved()), without_mod_date(saved));
}

// The tax form's totals follow two typed values in one pass, drawn through their number format
// into hidden widgets that qpdf shows; clearing the form brings the defaults back.
// A form's scripts for events nothing raises are named in the console at open, each once, and
// the document lists the events for its form notice; a document without fields is not walked.
TEST(FillEdits, ScriptsForEventsThatArentRunAreNamedAtOpen) {
    const std::string js = "<< /S /JavaScript /JS (app.alert\\(1\\)) >>";
    // Both variants carry the same scripts and differ only in the field and its widget, so any
    // difference in the reports comes from the form being there.
    const auto pdf = [&](bool form) {
        const std::string fields = form ? "5 0 R" : "";
        const std::string annots = form ? "/Annots [5 0 R] " : "";
        return quorvant_testkit::build_pdf(
            "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields +
            "] >> /AA << /WS " + js + " /DP " + js + " >> >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
            "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + annots + "/AA << /O " + js +
            " >> >> endobj\n"
            "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /AA << /O " + js + " /C " + js +
            " >> >> endobj\n"
            "5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [0 0 50 20] /P 3 0 R >> endobj\n"
            "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    };
    Session session;
    auto opened = session.open("form.pdf", {}, bytes_of(pdf(true)), std::nullopt);
    ASSERT_TRUE(opened) << opened.error().message();
    const auto& doc = **session.find(*opened);
    // Three page open and close scripts and two document scripts give four entries here, because
    // "page open" occurs on both pages and is listed once. The console below has a line for each
    // script instead.
    EXPECT_EQ(doc.unrun_events,
              (std::vector<std::string>{"will save", "did print", "page open", "page close"}));
    EXPECT_EQ(doc.js_output.console,
              (std::vector<std::string>{"The document's will save script isn't run.",
                                        "The document's did print script isn't run.",
                                        "The page open script of page 1 isn't run.",
                                        "The page open script of page 2 isn't run.",
                                        "The page close script of page 2 isn't run."}));
    auto plain = session.open("plain.pdf", {}, bytes_of(pdf(false)), std::nullopt);
    ASSERT_TRUE(plain) << plain.error().message();
    EXPECT_TRUE((**session.find(*plain)).unrun_events.empty());
    EXPECT_TRUE((**session.find(*plain)).js_output.console.empty());
}

TEST(FillCalculatedForm, TotalsFollowAndClearingRestoresDefaults) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf") || !tk::tool_exists("pdftotext")) GTEST_SKIP() << "qpdf or pdftotext missing";
    Opened doc("pdfjs/160F-2019.pdf");
    ASSERT_TRUE(doc.session.apply(doc.id, edit::FillIn{"N.REM1", FieldValue::Text{"3000"}}));
    ASSERT_TRUE(doc.session.apply(doc.id, edit::FillIn{"N.CASS", FieldValue::Text{"500"}}));
    const std::string saved = doc.saved();
    tk::TempDir dir;
    const auto path = dir.file("160F.pdf");
    tk::write_file(path, saved);
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", path}).exit_code, 0);
    const auto fields = fields_of(saved);
    // The expected numbers follow from the two fills: 3000 less 500 is 2500, written with a dot
    // for thousands and a comma for decimals.
    const std::vector<std::pair<std::string, std::string>> totals = {
        {"T.TOTREM", "3.000,00"}, {"T.COTDED", "500,00"}, {"T.21", "2.500,00"}};
    for (const auto& [name, shown] : totals) {
        const auto* f = named(fields, name);
        ASSERT_NE(f, nullptr) << name;
        const auto object = tk::run_tool({"qpdf", "--show-object=" + std::to_string(f->widgets[0].reference.num), path});
        // The widget's printed dictionary holds its normal appearance as a reference, so "/N 57 0
        // R" yields "57", the object whose decoded stream is searched for the drawn text.
        const auto n = object.out.find("/N ");
        ASSERT_NE(n, std::string::npos) << object.out;
        const auto stream_num = object.out.substr(n + 3, object.out.find(' ', n + 3) - n - 3);
        const auto stream = tk::run_tool({"qpdf", "--show-object=" + stream_num, "--filtered-stream-data", path});
        EXPECT_NE(stream.out.find("(" + shown + ") Tj"), std::string::npos) << name << stream.out;
    }
    EXPECT_NE(tk::run_tool({"pdftotext", "-f", "1", "-l", "1", path, "-"}).out.find("3.000,00"), std::string::npos);

    ASSERT_TRUE(doc.session.apply(doc.id, edit::ClearForm{std::nullopt}));
    const auto cleared = fields_of(doc.saved());
    for (const auto& f : cleared) {
        if (f.kind == FieldKind::PushButton || f.kind == FieldKind::Signature) continue;
        // Calculated fields are left out because their value comes from the recalculation after
        // clearing, not from a default.
        if (f.actions.calculate_script || f.actions.calculate != quorvant_forms::af::Calculate{}) continue;
        EXPECT_EQ(f.value, f.default_value) << f.name;
    }
    // The stored value is the plain result "0"; the number format touches only what is drawn.
    EXPECT_EQ(named(cleared, "T.21")->value, std::vector<std::string>{"0"});
}

INSTANTIATE_TEST_SUITE_P(Corpus, FillRealForms,
                         ::testing::Values("qpdf/appearances-1.pdf", "qpdf/test80b1.pdf"));

} // namespace

}  // namespace fill_edits_test
