// A dynamic XFA form opened in the real program under Xvfb, driven through the control channel:
// it shows its laid-out pages with the form's data in fillable fields; a value typed into one
// of them is saved into an ordinary PDF form that peer tools read, and the saved copy opens as
// the same pages with the template's pictures kept as image objects.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "stand_in_zenity.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <functional>
#include <set>
#include <sstream>
#include <string>

namespace xfa_layout_window_test {
namespace {

using nlohmann::json;
using quorvant_test::ControlledProgram;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

json qpdf_json(const std::string& path, const std::string& key) {
    return json::parse(run_tool({"qpdf", "--json", "--json-key=" + key, path}).out, nullptr, false);
}

// The value of field `name` in the file, by qpdf; "<none>" when the file does not list it.
std::string field_value(const std::string& path, const std::string& name) {
    const json j = qpdf_json(path, "acroform");
    for (const auto& f : j["acroform"]["fields"])
        if (f.value("fullname", "") == name && f["value"].is_string()) return f["value"].get<std::string>();
    return "<none>";
}

// The page (from 1) and /Rect of the widget of field `name`, with its page's media box.
struct Placed {
    int page = 0;
    std::array<double, 4> rect{};
    std::array<double, 4> box{};
};

std::optional<Placed> placed(const std::string& path, const std::string& name) {
    const json all = json::parse(run_tool({"qpdf", "--json", path}).out, nullptr, false);
    for (const auto& f : all["acroform"]["fields"]) {
        if (f.value("fullname", "") != name) continue;
        const json& objects = all["qpdf"][1];
        const json& widget = objects["obj:" + f["object"].get<std::string>()]["value"];
        const int page = f["pageposfrom1"].get<int>();
        const json& pg = objects["obj:" + all["pages"][page - 1]["object"].get<std::string>()]["value"];
        Placed p;
        p.page = page;
        for (std::size_t i = 0; i < 4; ++i) {
            p.rect[i] = widget["/Rect"][i].get<double>();
            p.box[i] = pg["/MediaBox"][i].get<double>();
        }
        return p;
    }
    return std::nullopt;
}

// The text of the notice bar now shown above the pages (the first one), or "" after `limit`
// without one satisfying `match`.
std::string notice_bar(ControlledProgram& p, const std::function<bool(const std::string&)>& match,
                       std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        for (const auto& w : p.inspect())
            if (w.value("role", "") == "group" && w.value("depth", 0) == 1 && match(w.value("label", "")))
                return w.value("label", "");
        p.wait_state([](const json&) { return false; }, 1s);
    }
    return "";
}

// The field count the saved layout's record holds, or 0.
int layout_fields(const std::string& path) {
    const json all = json::parse(run_tool({"qpdf", "--json", "--json-key=qpdf", path}).out, nullptr, false);
    if (all.is_discarded()) return 0;
    for (const auto& [key, o] : all["qpdf"][1].items())
        if (o.contains("value") && o["value"].is_object() && o["value"].contains("/QVXfaLayout"))
            return o["value"]["/QVXfaLayout"].value("/Fields", 0);
    return 0;
}

// A copy of `from` at `to` whose signed signature fields lose their value: with no signed
// signature the window shows the general notice instead of the signature bar.
bool unsigned_copy(const std::string& from, const std::string& to, const std::string& update) {
    const json all = json::parse(run_tool({"qpdf", "--json-output", "--json", "--json-key=qpdf", from}).out,
                                 nullptr, false);
    if (all.is_discarded()) return false;
    json changed = json::object();
    for (const auto& [key, o] : all["qpdf"][1].items()) {
        if (!o.contains("value") || !o["value"].is_object()) continue;
        json v = o["value"];
        if (v.value("/FT", "") != "/Sig" || !v.contains("/V")) continue;
        v.erase("/V");
        changed[key] = json{{"value", v}};
    }
    if (changed.empty()) return false;
    json head = all["qpdf"][0];
    quorvant_testkit::write_file(update, json{{"qpdf", json::array({head, changed})}}.dump());
    return run_tool({"qpdf", from, "--update-from-json=" + update, to}).exit_code == 0;
}

TEST(XfaLayoutWindow, ADynamicFormOpensLaidOutAndSavesTypedValues) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf") || !quorvant_testkit::tool_exists("pdfimages"))
        GTEST_SKIP() << "qpdf or pdfimages missing";
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    ControlledProgram p(x.display(), {}, 120s);
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string file = quorvant_test::corpus_copy(p, "pdfjs/xfa_filled_imm1344e.pdf", "imm.pdf");
    quorvant_test::open_doc(p, file);
    // The laid-out pages, not the file's one placeholder page.
    const json opened = p.wait_state([](const json& s) {
        return s["documents"][0]["pages"].get<int>() > 1 && s["active"]["pages_on_screen"].size() > 0;
    });
    ASSERT_FALSE(opened.is_null()) << p.state().dump();
    const int pages = opened["documents"][0]["pages"].get<int>();
    // Within a page of pdf.js's seven: its positioned questions are as tall as what they hold.
    EXPECT_EQ(pages, 8);
    // The form's own signature no longer matches its bytes (the corpus file is so): its bar
    // takes the place of the general notice.
    EXPECT_EQ(notice_bar(p, [](const std::string& t) { return t.find("ignature") != std::string::npos; }),
              "At least one signature is invalid.");
    const std::string shots = quorvant_test::screenshot_dir(p.dir().file("shots"), "xfa-layout");
    ASSERT_EQ(p.screenshot(shots + "/page-1.png").status, 0);

    // Where FamilyName sits: saved once as laid out, then read by qpdf.
    ASSERT_EQ(p.run("key", {"S", "--modifiers", "cmd"}).status, 0);
    p.wait_state([](const json&) { return false; }, 3s);
    EXPECT_EQ(field_value(file, "FamilyName"), "u:Gauss");
    EXPECT_GT(layout_fields(file), 150);
    const auto at = placed(file, "FamilyName");
    ASSERT_TRUE(at);
    const json s = p.state();
    std::optional<std::array<double, 4>> shown;
    for (const auto& e : s["active"]["pages_on_screen"])
        if (e["page"] == at->page)
            shown = std::array<double, 4>{e["rect"][0].get<double>(), e["rect"][1].get<double>(),
                                          e["rect"][2].get<double>(), e["rect"][3].get<double>()};
    ASSERT_TRUE(shown) << s.dump();
    const auto& b = at->box;
    const double cx = (at->rect[0] + at->rect[2]) / 2, cy = (at->rect[1] + at->rect[3]) / 2;
    const double sx = (*shown)[0] + (cx - b[0]) / (b[2] - b[0]) * ((*shown)[2] - (*shown)[0]);
    const double sy = (*shown)[1] + (b[3] - cy) / (b[3] - b[1]) * ((*shown)[3] - (*shown)[1]);
    ASSERT_EQ(p.run("click", {fmt::format("{:.0f}", sx), fmt::format("{:.0f}", sy)}).status, 0);
    ASSERT_EQ(p.run("key", {"A", "--modifiers", "cmd"}).status, 0);
    for (const char c : std::string("Riemann")) ASSERT_EQ(p.run("type", {std::string(1, c)}).status, 0);
    ASSERT_EQ(p.run("key", {"Tab"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& st) { return st["documents"][0]["dirty"] == true; })
                     .is_null());
    ASSERT_EQ(p.screenshot(shots + "/typed.png").status, 0);
    ASSERT_EQ(p.run("key", {"S", "--modifiers", "cmd"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& st) { return st["documents"][0]["dirty"] == false; },
                              120s)
                     .is_null());
    EXPECT_EQ(field_value(file, "FamilyName"), "u:Riemann");
    EXPECT_EQ(field_value(file, "GivenName"), "u:Carl Friedrich");
    const auto check = run_tool({"qpdf", "--check", file});
    EXPECT_TRUE(check.exit_code == 0 || check.exit_code == 3) << check.out;

    // The saved copy opens as the same pages; the template's logos are image objects.
    ASSERT_EQ(p.run("command", {"file.close"}).status, 0);
    p.wait_state([](const json& st) { return st["documents"].empty(); }, 30s);
    quorvant_test::open_doc(p, file);
    const json again = p.wait_state([](const json& st) { return st["documents"][0]["pages"].get<int>() > 1; });
    ASSERT_FALSE(again.is_null());
    EXPECT_EQ(again["documents"][0]["pages"].get<int>(), pages);
    std::set<std::string> sizes;
    std::istringstream lines(run_tool({"pdfimages", "-list", file}).out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream cols(line);
        std::string page, num, type, w, h;
        cols >> page >> num >> type >> w >> h;
        if (type == "image") sizes.insert(w + "x" + h);
    }
    EXPECT_TRUE(sizes.contains("613x59") && sizes.contains("41x36"));

    // Without a signed signature the general notice tells of the layout and its warnings.
    const std::string plain = p.dir().file("unsigned.pdf");
    ASSERT_TRUE(unsigned_copy(quorvant_test::corpus_copy(p, "pdfjs/xfa_filled_imm1344e.pdf", "again.pdf"),
                              plain, p.dir().file("unsign.json")));
    quorvant_test::open_doc(p, plain);
    const std::string shown_notice =
        notice_bar(p, [](const std::string& t) { return t.starts_with("Dynamic XFA"); }, 120s);
    // Saved as laid out, for the count of fields the layout recorded: the notice counts the
    // layout's fields, not the form's earlier ones kept beside them.
    ASSERT_EQ(p.run("key", {"S", "--modifiers", "cmd"}).status, 0);
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (layout_fields(plain) == 0 && std::chrono::steady_clock::now() < end)
        p.wait_state([](const json&) { return false; }, 1s);
    const int fields_saved = layout_fields(plain);
    EXPECT_EQ(shown_notice,
              fmt::format("Dynamic XFA form laid out from its template: {} pages, {} fields. The "
                          "form's usage rights were removed: laying it out voids them, and a form "
                          "with void usage rights can open with every field locked.",
                          pages, fields_saved));
    ASSERT_EQ(p.screenshot(shots + "/notice.png").status, 0);
    // Reopened, the saved copy lays nothing out again and tells the warnings its record
    // stored: the writer's notes (none for this form; the usage rights are gone already).
    ASSERT_EQ(p.run("command", {"file.close"}).status, 0);
    p.wait_state([](const json& st) { return st["documents"].size() == 1; }, 30s);
    quorvant_test::open_doc(p, plain);
    EXPECT_EQ(notice_bar(p, [](const std::string& t) { return t.starts_with("Dynamic XFA"); }, 120s),
              fmt::format("Dynamic XFA form laid out from its template: {} pages, {} fields.", pages,
                          fields_saved));
    const json shown_doc = p.state();
    bool found = false;
    for (const auto& d : shown_doc["documents"])
        if (d["name"] == "unsigned.pdf") found = d["pages"].get<int>() == pages && d["dirty"] == false;
    EXPECT_TRUE(found) << shown_doc.dump();
    EXPECT_EQ(layout_fields(plain), fields_saved);
}

}  // namespace
}  // namespace xfa_layout_window_test
