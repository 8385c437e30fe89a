// A static XFA form whose password field holds a value, saved under a new name in the real
// program's window under Xvfb: the saved file's datasets hold the field empty and the other
// field's value, while the window still shows the typed password masked. The file dialog's
// answer is given as the dialog would hand it over (the pickers' preset answer).

#include "quorvant_forms/values.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace xfa_password_window_test {

namespace {

namespace fs = std::filesystem;
using quorvant_test::Driver;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

// The object number of the datasets stream the file's XFA array names, as qpdf reads it.
std::string datasets_object(const std::string& path) {
    const auto r = run_tool({"qpdf", "--json=2", "--json-key=qpdf", path});
    // With exceptions turned off, output that does not parse gives a discarded value, which is no
    // object, so the function returns an empty string and the caller's check on it fails.
    const auto d = nlohmann::json::parse(r.out, nullptr, false);
    if (!d.is_object()) return {};
    // Version 2 of qpdf's JSON holds a two-element array here: a header, then the map of objects,
    // keyed like "obj:8 0 R", beside "trailer".
    const auto& objects = d["qpdf"][1];
    // Follows one reference: "8 0 R" is looked up as "obj:8 0 R", while a direct value comes back
    // as it is. A stream's entry has no "value", so its dictionary is returned.
    auto value = [&](const nlohmann::json& v) -> nlohmann::json {
        if (!v.is_string() || !v.get<std::string>().ends_with(" R")) return v;
        const auto& entry = objects["obj:" + v.get<std::string>()];
        return entry.contains("value") ? entry["value"] : entry["stream"]["dict"];
    };
    const auto catalog = value(objects["trailer"]["value"]["/Root"]);
    const auto acroform = value(catalog["/AcroForm"]);
    const auto xfa = value(acroform["/XFA"]);
    // The array alternates part names and references, and stopping one short of the end keeps
    // xfa[i + 1] in range. For template 6 0 R, datasets 7 0 R, the match is at i = 2 and the
    // result is "7". The "u:" is qpdf's mark for a text string.
    for (std::size_t i = 0; i + 1 < xfa.size(); ++i)
        if (xfa[i] == "u:datasets") {
            const std::string ref = xfa[i + 1].get<std::string>();
            return ref.substr(0, ref.find(' '));
        }
    return {};
}

// The pin's value stands in two places, the widget's /V and the datasets stream, so a save has to
// deal with both.
std::string static_form() {
    return quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 8 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Annots [4 0 R 5 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /Ff 8192 /T (pin) /V (1234) /QVSom (form1[0].pin[0]) /Rect [40 200 240 230] /P 3 0 R >> endobj
5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ann) /QVSom (form1[0].name[0]) /Rect [40 140 240 170] /P 3 0 R >> endobj
6 0 obj << /Length {{len}} >>
stream
<template xmlns="http://www.xfa.org/schema/xfa-template/3.3/"><subform name="form1"><field name="pin"><ui><passwordEdit/></ui></field><field name="name"/></subform></template>
endstream
endobj
7 0 obj << /Length {{len}} >>
stream
<xfa:datasets xmlns:xfa="http://www.xfa.org/schema/xfa-data/1.0/"><xfa:data><form1><pin>1234</pin><name>Ann</name></form1></xfa:data></xfa:datasets>
endstream
endobj
8 0 obj << /Fields [4 0 R 5 0 R] /DA (/Helv 0 Tf 0 g) /XFA [(template) 6 0 R (datasets) 7 0 R] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
}

TEST(XfaPasswordWindow, SaveAsWritesTheDatasetsWithoutThePassword) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("qpdf");
    quorvant_test::WindowHome home;
    const std::string file = home.dir.file("form.pdf");
    quorvant_testkit::write_file(file, static_form());
    // A malformed fixture fails here, before the program is involved.
    ASSERT_EQ(run_tool({"qpdf", "--check", file}).exit_code, 0);
    const std::string saved = home.dir.file("saved.pdf");
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "xfa-password");

    quorvant::Launch launch;
    launch.files = {file};
    // A failed ASSERT inside the lambda leaves only the lambda; the checks after the run are still
    // reached.
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.active && app.tab_document(*app.active); },
                                120s))
            << d.labels_seen();
        // The preset must be in place before the command runs, since the command is what asks for
        // the path.
        d.on_main([&](auto& app) {
            app.pickers.preset = std::vector<std::string>{saved};
            app.run_command("file.save_as");
        });
        ASSERT_TRUE(d.wait_main([&](auto&) { return fs::exists(saved); }, 120s)) << d.labels_seen();
        d.settle(30);
        d.screenshot(shots + "/saved.png");
        // The open document keeps the typed value, which the window shows masked.
        std::vector<std::pair<std::string, std::string>> kept;
        // The pairs are copied into strings of the test's own, so the comparison can run outside
        // the callback.
        d.on_main([&](auto& app) {
            const auto* doc = app.tab_document(*app.active);
            for (const auto& [name, value] : quorvant_forms::values::password_values(doc->editor->doc))
                kept.emplace_back(name, value.text());
        });
        EXPECT_EQ(kept, (std::vector<std::pair<std::string, std::string>>{{"pin", "1234"}}));
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;

    // The number is looked up in the saved file, so the test does not rely on the stream still
    // being object 7.
    const std::string num = datasets_object(saved);
    ASSERT_FALSE(num.empty());
    // The stream's filters are undone, so the searches below see plain XML even if it was saved
    // compressed.
    const auto data = run_tool({"qpdf", "--show-object=" + num, "--filtered-stream-data", saved});
    EXPECT_EQ(data.exit_code, 0) << data.err;
    EXPECT_NE(data.out.find("<pin></pin>"), std::string::npos) << data.out;
    // Guards against a save that empties or drops the datasets altogether.
    EXPECT_NE(data.out.find("<name>Ann</name>"), std::string::npos) << data.out;
    // Searches the raw bytes of the whole file, which also takes in the widget's /V and any
    // earlier content kept ahead of appended changes.
    EXPECT_EQ(quorvant_testkit::read_file(saved).find("1234"), std::string::npos);
}

}  // namespace

}  // namespace xfa_password_window_test
