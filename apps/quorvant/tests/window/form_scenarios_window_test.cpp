// Filling real and generated forms in the real program, driven through the control channel
// alone: clicks on check boxes and radio buttons, typing and Tab, saved with the save key and
// read back by qpdf and pdftk, and one undo key taking back exactly the last step. The widgets
// are found by their rectangles in qpdf's reading of the file and clicked at their middles on
// the page as the window shows it.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

#include "control_driver.hpp"
#include "x_server.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace form_scenarios_window_test {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quorvant_test::ControlledProgram;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

// A widget as qpdf reads it: its field's full name, its page (from 1) and its /Rect.
struct Widget {
    std::string name;
    int page = 0;
    std::array<double, 4> rect{};
};

std::vector<Widget> widgets_of(const std::string& path) {
    const json j = json::parse(run_tool({"qpdf", "--json=2", path}).out, nullptr, false);
    std::vector<Widget> out;
    if (!j.is_object()) return out;
    const json& objects = j["qpdf"][1];
    for (const json& f : j["acroform"]["fields"]) {
        Widget w;
        w.name = f.value("fullname", "");
        w.page = f.value("pageposfrom1", 0);
        const std::string annot = f["annotation"].value("object", "");
        const json& r = objects["obj:" + annot]["value"]["/Rect"];
        if (!r.is_array() || r.size() != 4) continue;
        double v[4];
        for (std::size_t i = 0; i < 4; ++i) v[i] = r[i].get<double>();
        w.rect = {std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                  std::max(v[1], v[3])};
        out.push_back(w);
    }
    return out;
}

// The saved values by qpdf: full name to qpdf's "value" text ("u:…" for text, "/…" for names).
std::map<std::string, std::string> saved_values(const std::string& path) {
    const json j = json::parse(run_tool({"qpdf", "--json=2", "--json-key=acroform", path}).out,
                               nullptr, false);
    std::map<std::string, std::string> out;
    if (!j.is_object()) return out;
    for (const json& f : j["acroform"]["fields"]) {
        if (!f.contains("value") || !f["value"].is_string()) continue;
        out[f.value("fullname", "")] = f["value"].get<std::string>();
    }
    return out;
}

// pdftk's FieldValue of `name`, or none when pdftk is missing or lists no value.
std::optional<std::string> pdftk_value(const std::string& path, const std::string& name) {
    if (!quorvant_testkit::tool_exists("pdftk")) return std::nullopt;
    const std::string dump = run_tool({"pdftk", path, "dump_data_fields_utf8"}).out;
    const auto at = dump.find("FieldName: " + name + "\n");
    if (at == std::string::npos) return std::nullopt;
    const std::string block = dump.substr(at, dump.find("---", at) - at);
    const auto v = block.find("FieldValue: ");
    if (v == std::string::npos) return std::nullopt;
    const auto end = block.find('\n', v);
    return block.substr(v + 12, end - v - 12);
}

// A writable copy of the corpus file, or of `pdf` when it is given, in the program's folder.
std::string copy_in(const ControlledProgram& p, const std::string& name, const std::string& rel,
                    const std::string& pdf = "") {
    const std::string copy = p.dir().file(name);
    if (pdf.empty()) {
        fs::copy_file(quorvant_testkit::corpus_dir() / rel, copy);
        fs::permissions(copy, fs::perms(0644));
    } else {
        quorvant_testkit::write_file(copy, pdf);
    }
    return copy;
}

class Form {
public:
    Form(ControlledProgram& p, std::string path) : p_(p), path_(std::move(path)) {}

    // Opens the file with its whole first page in view.
    bool open() {
        if (p_.run("open", {path_}).status != 0) return false;
        if (p_.wait_state([](const json& s) {
                  return s["documents"].size() == 1 && s["active"].is_object();
              }, 120s).is_null())
            return false;
        p_.run("command", {"view.fit_one_page"});
        widgets_ = widgets_of(path_);
        return !widgets_.empty();
    }

    // Clicks the middle of the `index`-th widget of `name`, in the file's order.
    void click(const std::string& name, std::size_t index = 0) {
        const Widget* w = nullptr;
        for (const auto& c : widgets_)
            if (c.name == name && index-- == 0) {
                w = &c;
                break;
            }
        ASSERT_NE(w, nullptr) << name;
        const int page = w->page;
        const json s = p_.wait_state([&](const json& st) {
            const json& shown = st["active"]["pages_on_screen"];
            if (!shown.is_array()) return false;
            for (const auto& e : shown)
                if (e["page"] == page) return true;
            return false;
        });
        ASSERT_FALSE(s.is_null()) << "page " << page << " is not on screen";
        for (const auto& e : s["active"]["pages_on_screen"]) {
            if (e["page"] != page) continue;
            const json& r = e["rect"];
            const double x0 = r[0].get<double>(), y0 = r[1].get<double>();
            const double x1 = r[2].get<double>(), y1 = r[3].get<double>();
            const auto box = page_box(page);
            const double cx = (w->rect[0] + w->rect[2]) / 2, cy = (w->rect[1] + w->rect[3]) / 2;
            const double x = x0 + (cx - box[0]) / (box[2] - box[0]) * (x1 - x0);
            const double y = y0 + (box[3] - cy) / (box[3] - box[1]) * (y1 - y0);
            const auto click = p_.run("click", {fmt::format("{:.0f}", x), fmt::format("{:.0f}", y)});
            ASSERT_EQ(click.status, 0) << click.err;
            return;
        }
    }

    // Saves with the save key and waits until the document is clean.
    void save() {
        ASSERT_EQ(p_.run("key", {"S", "--modifiers", "cmd"}).status, 0);
        ASSERT_FALSE(p_.wait_state([](const json& s) { return s["documents"][0]["dirty"] == false; },
                                   120s)
                         .is_null())
            << p_.state().dump();
    }
    void wait_dirty() {
        ASSERT_FALSE(
            p_.wait_state([](const json& s) { return s["documents"][0]["dirty"] == true; }).is_null());
    }

    const std::string& path() const { return path_; }

private:
    // The box the page is shown by (its crop box, else its media box), by qpdf.
    std::array<double, 4> page_box(int page) {
        const json j = json::parse(run_tool({"qpdf", "--json=2", path_}).out, nullptr, false);
        const std::string obj = j["pages"][page - 1].value("object", "");
        const json& dict = j["qpdf"][1]["obj:" + obj]["value"];
        for (const char* key : {"/CropBox", "/MediaBox"}) {
            if (!dict.is_object() || !dict.contains(key)) continue;
            const json& b = dict[key];
            if (!b.is_array() || b.size() != 4) continue;
            const double v[4] = {b[0].get<double>(), b[1].get<double>(), b[2].get<double>(),
                                 b[3].get<double>()};
            return {std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                    std::max(v[1], v[3])};
        }
        return {0, 0, 612, 792};
    }

    ControlledProgram& p_;
    std::string path_;
    std::vector<Widget> widgets_;
};

// A radio group R of two buttons whose mouse-up scripts write the group's new value into Out.
std::string radio_form() {
    const std::string js = "/A << /S /JavaScript /JS (this.getField\\(\"Out\"\\).value = "
                           "\"picked \" + event.target.value;) >>";
    const auto kid = [&](int num, const char* state, int y) {
        return fmt::format(
            "{} 0 obj << /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [100 {} 140 {}] /P 3 0 R "
            "/F 4 /MK << /CA (l) >> /AP << /N << /{} 9 0 R /Off 10 0 R >> >> {} >> endobj\n",
            num, y, y + 40, state, js);
    };
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 7 0 R] /DA (/Helv 12 Tf 0 g) "
        "/DR << /Font << /Helv 8 0 R >> >> >> >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 7 0 R] >> endobj\n"
        "4 0 obj << /FT /Btn /Ff 49152 /T (R) /Kids [5 0 R 6 0 R] >> endobj\n" +
        kid(5, "a", 600) + kid(6, "b", 500) +
        "7 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (Out) /Rect [200 600 400 630] /P 3 0 R /F 4 >> endobj\n"
        "8 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
        "9 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 40 40] /Length 22 >>\nstream\n"
        "0 g 10 10 20 20 re f\n\nendstream\nendobj\n"
        "10 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 40 40] /Length 0 >>\nstream\n\nendstream\nendobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// Text fields A ("old"), B and C; A's validation script writes "set by A" into B.
std::string validate_form() {
    return quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (A) /V (old) /Rect [100 700 300 730] /P 3 0 R /F 4 /AA << /V << /S /JavaScript /JS (this.getField\("B"\).value = "set by A";) >> >> >> endobj
5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (B) /Rect [100 600 300 630] /P 3 0 R /F 4 >> endobj
6 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (C) /Rect [100 500 300 530] /P 3 0 R /F 4 >> endobj
7 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
}

}  // namespace

TEST(FormScenariosWindow, ARadioButtonsMouseUpScriptRunsAfterItsClick) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("qpdf");
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    // A radio button's mouse-up script.
    Form f(p, copy_in(p, "radio-script.pdf", "", radio_form()));
    ASSERT_TRUE(f.open()) << p.log();
    f.click("R", 1);
    f.wait_dirty();
    f.save();
    auto v = saved_values(f.path());
    EXPECT_EQ(v["R"], "/b");
    EXPECT_EQ(v["Out"], "u:picked b");
    EXPECT_EQ(pdftk_value(f.path(), "Out").value_or("picked b"), "picked b");
    // One undo takes back the script's step alone.
    ASSERT_EQ(p.run("key", {"Z", "--modifiers", "cmd"}).status, 0);
    f.wait_dirty();
    f.save();
    v = saved_values(f.path());
    EXPECT_EQ(v["R"], "/b");
    EXPECT_EQ(v.count("Out"), 0u) << v["Out"];
    EXPECT_EQ(p.quit(), 0);
}

TEST(FormScenariosWindow, TabbingThroughAFieldAValidationScriptSetKeepsItsValue) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("qpdf");
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    // A validation script that sets the next field.
    Form f(p, copy_in(p, "three-fields.pdf", "", validate_form()));
    ASSERT_TRUE(f.open()) << p.log();
    f.click("A");
    EXPECT_EQ(p.run("key", {"A", "--modifiers", "cmd"}).status, 0);
    EXPECT_EQ(p.run("type", {"typed"}).status, 0);
    EXPECT_EQ(p.run("key", {"Tab"}).status, 0);
    EXPECT_EQ(p.run("key", {"Tab"}).status, 0);
    EXPECT_EQ(p.run("key", {"Escape"}).status, 0);
    f.wait_dirty();
    f.save();
    auto v = saved_values(f.path());
    EXPECT_EQ(v["A"], "u:typed");
    EXPECT_EQ(v["B"], "u:set by A");
    EXPECT_EQ(pdftk_value(f.path(), "B").value_or("set by A"), "set by A");
    // One undo takes back the fill of A with what its script did, and nothing else.
    ASSERT_EQ(p.run("key", {"Z", "--modifiers", "cmd"}).status, 0);
    f.wait_dirty();
    f.save();
    v = saved_values(f.path());
    EXPECT_EQ(v["A"], "u:old");
    EXPECT_EQ(v.count("B"), 0u) << v["B"];
    EXPECT_EQ(p.quit(), 0);
}

TEST(FormScenariosWindow, TheFourthCheckBoxWithItsOwnStateSavesIt) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("qpdf");
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    // On js-buttons: the fourth of the check boxes with their own states.
    Form f(p, copy_in(p, "js-buttons.pdf", "pdfjs/js-buttons.pdf"));
    ASSERT_TRUE(f.open()) << p.log();
    f.click("Check5", 3);
    f.wait_dirty();
    f.save();
    EXPECT_EQ(saved_values(f.path())["Check5"], "/Yes4");
    EXPECT_EQ(pdftk_value(f.path(), "Check5").value_or("Yes4"), "Yes4");
    EXPECT_EQ(p.quit(), 0);
}

TEST(FormScenariosWindow, ABareWidgetOfARadioGroupFillsTheGroup) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("qpdf");
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    // On form-document-defaults: a bare widget of r1.
    Form f(p, copy_in(p, "defaults.pdf", "qpdf/form-document-defaults.pdf"));
    ASSERT_TRUE(f.open()) << p.log();
    const auto before = saved_values(f.path())["r1"];
    // r1's own widgets, the ones without /T, come after its named kid in qpdf's list.
    f.click("r1", 1);
    f.wait_dirty();
    f.save();
    const auto after = saved_values(f.path())["r1"];
    EXPECT_NE(after, before);
    EXPECT_FALSE(after.empty());
    EXPECT_EQ(p.quit(), 0);
}

TEST(FormScenariosWindow, AProductOverAnEmptyFieldStaysZero) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("qpdf");
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    // On issue18561: a product over an empty field.
    Form f(p, copy_in(p, "product.pdf", "pdfjs/issue18561.pdf"));
    ASSERT_TRUE(f.open()) << p.log();
    f.click("Text1");
    EXPECT_EQ(p.run("type", {"7"}).status, 0);
    EXPECT_EQ(p.run("key", {"Tab"}).status, 0);
    EXPECT_EQ(p.run("key", {"Escape"}).status, 0);
    f.wait_dirty();
    f.save();
    const auto v = saved_values(f.path());
    EXPECT_EQ(v.at("Text1"), "u:7");
    EXPECT_EQ(v.count("Text4") ? v.at("Text4") : "u:0", "u:0");
    EXPECT_EQ(p.quit(), 0);
}

TEST(FormScenariosWindow, ASimpleTotalFollowsTwoTypedValuesAndOneUndo) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("qpdf");
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    // On 160F-2019: T.TOTREM sums N.REM1 to N.REM4, two of them typed, the others empty.
    Form f(p, copy_in(p, "160F.pdf", "pdfjs/160F-2019.pdf"));
    ASSERT_TRUE(f.open()) << p.log();
    const auto type_into = [&](const std::string& name, const std::string& text) {
        f.click(name);
        EXPECT_EQ(p.run("type", {text}).status, 0);
        EXPECT_EQ(p.run("key", {"Enter"}).status, 0);
    };
    type_into("N.REM1", "250");
    type_into("N.REM2", "50");
    f.wait_dirty();
    f.save();
    auto v = saved_values(f.path());
    EXPECT_EQ(v["N.REM1"], "u:250");
    EXPECT_EQ(v["N.REM2"], "u:50");
    EXPECT_EQ(v["T.TOTREM"], "u:300");
    EXPECT_EQ(pdftk_value(f.path(), "T.TOTREM").value_or("300"), "300");
    // One undo takes back the second fill and the total it made.
    ASSERT_EQ(p.run("key", {"Z", "--modifiers", "cmd"}).status, 0);
    f.wait_dirty();
    f.save();
    v = saved_values(f.path());
    EXPECT_EQ(v["N.REM1"], "u:250");
    EXPECT_EQ(v.count("N.REM2") ? v["N.REM2"] : "u:", "u:");
    EXPECT_EQ(v["T.TOTREM"], "u:250");
    EXPECT_EQ(p.quit(), 0);
}

}  // namespace form_scenarios_window_test
