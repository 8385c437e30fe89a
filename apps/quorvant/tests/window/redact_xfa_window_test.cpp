// Redacting an XFA form in the real program, driven through its control channel: a word of the
// form's page marked with the redaction tool, the mark applied and the file saved with the save
// key. The form's XFA goes with the redaction, so the saved file holds neither the word nor the
// XFA packets that repeated the form's content.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "x_server.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <regex>
#include <string>

namespace redact_xfa_window_test {

namespace {

using nlohmann::json;
using quorvant_test::ControlledProgram;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The first word `text` of page 1 as pdftotext places it, in points from the top left.
std::optional<Box> word_box(const std::string& file, const std::string& text) {
    const auto r = run_tool({"pdftotext", "-bbox", "-f", "1", "-l", "1", file, "-"});
    const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                          "yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), word), end; it != end; ++it) {
        if ((*it)[5] != text) continue;
        return Box{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])};
    }
    return std::nullopt;
}

std::optional<double> page_width(const std::string& file) {
    const auto r = run_tool({"pdftotext", "-bbox", "-f", "1", "-l", "1", file, "-"});
    std::smatch m;
    if (!std::regex_search(r.out, m, std::regex("<page width=\"([0-9.]+)\""))) return std::nullopt;
    return std::stod(m[1]);
}

}  // namespace

TEST(RedactXfaWindow, AWordOfAnXfaFormIsRedactedAndTheSavedFileHasNoXfa) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("qpdf", "pdftotext");
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string copy = quorvant_test::corpus_copy(p, "pdfjs/annotation-text-widget.pdf", "form.pdf");
    const auto word = word_box(copy, "unlimited");
    const auto width = page_width(copy);
    ASSERT_TRUE(word && width);
    ASSERT_NE(run_tool({"qpdf", "--json", copy}).out.find("\"/XFA\""), std::string::npos);

    const std::string shots = quorvant_test::screenshot_dir(p.dir().file("shots"), "redact_xfa");
    ASSERT_EQ(p.run("open", {copy}).status, 0);
    const json shown = p.wait_state([](const json& s) {
        const json& pages = s["active"].is_object() ? s["active"]["pages_on_screen"] : json();
        return s["documents"].size() == 1 && pages.is_array() && !pages.empty() && pages[0]["page"] == 1;
    }, 120s);
    ASSERT_FALSE(shown.is_null()) << p.log();
    const json& rect = shown["active"]["pages_on_screen"][0]["rect"];
    const double scale = (rect[2].get<double>() - rect[0].get<double>()) / *width;
    const auto at = [](double v) { return fmt::format("{:.0f}", v); };
    const double mid = rect[1].get<double>() + (word->y0 + word->y1) / 2 * scale;
    const double from = rect[0].get<double>() + (word->x0 + 1) * scale;
    const double to = rect[0].get<double>() + (word->x1 - 1) * scale;

    ASSERT_EQ(p.run("command", {"redact.mark"}).status, 0);
    const auto drag = p.run("drag", {at(from), at(mid), at(to), at(mid), "--steps", "12"});
    ASSERT_EQ(drag.status, 0) << drag.err;
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"][0]["dirty"] == true; })
                     .is_null())
        << "the word was not marked";
    (void)p.screenshot(shots + "/marked.png");

    // The notice that follows the one the window may already show (drawing without a graphics
    // processor, say) tells how the apply went.
    const json notice_before = p.state()["notice"];
    ASSERT_EQ(p.run("command", {"redact.apply"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"].is_string(); }).is_null());
    const auto apply = p.run("click", {"--label", "Apply"});
    ASSERT_EQ(apply.status, 0) << apply.err;
    const json applied = p.wait_state([&](const json& s) {
        return !s["notice"].is_null() && s["notice"] != notice_before;
    }, 120s);
    ASSERT_FALSE(applied.is_null()) << p.log();
    EXPECT_EQ(applied["notice"], "Applied 1 redaction mark. Save to remove the content from the file.");
    (void)p.screenshot(shots + "/applied.png");

    EXPECT_EQ(p.run("key", {"S", "--modifiers", "cmd"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"][0]["dirty"] == false; }, 120s)
                     .is_null())
        << p.log();
    (void)p.screenshot(shots + "/saved.png");
    EXPECT_EQ(p.quit(), 0) << p.log();

    const auto saved = run_tool({"qpdf", "--json", copy});
    ASSERT_EQ(saved.exit_code == 2, false) << saved.err;
    EXPECT_EQ(saved.out.find("\"/XFA\""), std::string::npos);
    const auto text = run_tool({"pdftotext", copy, "-"});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.out.find("unlimited"), std::string::npos);
    // The words beside it stay.
    EXPECT_NE(text.out.find("length"), std::string::npos);
}

}  // namespace redact_xfa_window_test
