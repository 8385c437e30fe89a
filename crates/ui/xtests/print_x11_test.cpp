// The Print dialog in a real window under Xvfb over a 14-page corpus document: one window per
// setting (Size, Multiple with cut and stack, Booklet, Poster, Label, the printer's options, a
// settings error, dark, right to left), each checked through the accessibility tree after the
// preview's pages came from the real render pool. The pictures go to QV_KEEP_SHOTS (a folder)
// for a person to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "built_surfaces.hpp"
#include "gl_util.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/dialog_host.hpp"
#include "x11_display.hpp"

namespace print_x11_test {

namespace {

namespace tk = quorvant_toolkit;
namespace pd = quorvant_ui::workflows::print_ui::draft;
namespace ps = quorvant_print::settings;

// One dialog state to photograph. The name goes into the picture's file name and also decides
// whether previews are expected; each label has to match a node's whole text, and an empty list
// checks no text.
struct Scene {
    std::string name;
    std::function<void(pd::PrintDraft&)> set;
    std::vector<std::string> labels; // texts that must show in the dialog
    bool dark = false;
    std::string language = "auto";
};

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Opens one window for one scene. An ASSERT that fails here returns from this function only, so
// the test goes on with the next scene, and the trace names the one that failed.
void shoot(const Scene& scene) {
    SCOPED_TRACE(scene.name);
    quorvant_ui::app::FrameServices services;
    ui_test::with_built_surfaces(services);
    services.commands.dialog_host = [](tk::Ui& ui, quorvant_ui::app::QuorvantApp& a) {
        quorvant_ui::dialogs::show(a, ui.ctx());
    };
    quorvant_ui::app::QuorvantApp app(std::move(services));
    app.set_theme_preference(scene.dark ? quorvant_ui::app::Theme::Dark
                                        : quorvant_ui::app::Theme::Light);
    app.language = scene.language;
    // Two fixed printers stand in for the machine's own list, and the options scene picks "Office"
    // from them by name.
    app.print_tasks.seams.list_printers = [] {
        return std::vector<morvo_print::Printer>{{"Lab", "Lab", true},
                                                 {"Office", "Front office", false}};
    };
    const std::string bytes = read_all(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf");
    ASSERT_TRUE(app.open_bytes_with_focus(
        "tracemonkey.pdf",
        std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), true));

    int passes = 0;
    // Starts as the full list and loses a label once it has been seen; what is left at the end was
    // never shown.
    std::vector<std::string> missing = scene.labels;
    bool previews = false;
    tk::WindowOptions o;
    o.title = "Kestrelon PDF";
    o.inner_size = {1100, 1000};
    o.vsync = false;
    auto shot = gltest::capture(
        o,
        [&](tk::Context&) {
            return std::function<void(tk::Ui&)>([&](tk::Ui& ui) {
                app.logic(ui.ctx());
                // Passes 0 to 2 draw the application with the document alone. Pass 3 fills the
                // draft and opens the dialog, passes 4 to 7 poll and fill the draft again, and
                // from pass 8 on the dialog is only drawn.
                if (passes == 3) {
                    // What the draft keeps from an earlier opening, then what it is given.
                    scene.set(app.print_draft);
                    app.open_print();
                }
                if (passes > 3 && passes < 8) {
                    app.poll_print();
                    // Written after the poll, so whatever that leaves in these fields, the scene's
                    // values stand when the frame is drawn.
                    scene.set(app.print_draft);
                }
                app.ui(ui);
                const auto& tree = ui.ctx().last_access_tree();
                // A label counts if it shows in one pass, so the labels need not be on screen
                // together or still be there in the last pass.
                std::erase_if(missing, [&](const std::string& l) {
                    for (const auto& n : tree.nodes())
                        if (n.label == l) return true;
                    return false;
                });
                // Stays true once a preview has been there, even if a later pass finds the map
                // empty again.
                previews = previews || !app.docs[0].render.print_previews.empty();
                ++passes;
            });
        },
        150);
    ASSERT_TRUE(shot) << shot.error().message();
    ASSERT_TRUE(shot->shot.rgba);
    // The picture is written only when the variable is set; the checks below run either way.
    if (const char* keep = std::getenv("QV_KEEP_SHOTS")) {
        const auto& s = shot->shot;
        if (auto png = tk::encode_png(s.width, s.height, *s.rgba)) {
            std::ofstream(std::string(keep) + "/print-" + scene.name + ".png", std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()),
                       static_cast<std::streamsize>(png->size()));
        }
    }
    ASSERT_TRUE(app.dialog);
    EXPECT_TRUE(missing.empty()) << "not shown: " << (missing.empty() ? "" : missing.front());
    // The error scene is recognised by its name and must have produced no preview at all, while
    // the others need at least one. Renaming that scene would turn this check round.
    EXPECT_EQ(previews, scene.name != "error") << "preview pictures";
}

TEST(PrintWindow, EverySettingWithItsPreview) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    if (!use_x11_display()) GTEST_SKIP() << "no virtual X server";
    // The expected sheet counts follow from the document's 14 pages: four to a sheet gives 3.5, so
    // 4 sheets; two to a sheet gives 7. A booklet fills up to 16 pages, which is 4 sheets of paper
    // with 2 sides each, so 8.
    const std::vector<Scene> scenes{
        {"size", [](pd::PrintDraft&) {}, {"Sheet 1 of 14", "PDF scale: 94.12%"}},
        {"multiple-cut-and-stack",
         [](pd::PrintDraft& d) {
             d.mode = pd::PrintMode::Multiple;
             d.pages_per_sheet = 4;
             d.page_order = ps::PageOrder::CutAndStack;
             d.page_border = true;
         },
         {"Sheet 1 of 4"}},
        {"booklet",
         [](pd::PrintDraft& d) {
             d.mode = pd::PrintMode::Booklet;
             // Counted from zero, so 1 is shown as "Sheet 2 of 8".
             d.preview_sheet = 1;
         },
         {"Sheet 2 of 8", "Booklet subset:"}},
        {"poster",
         [](pd::PrintDraft& d) {
             d.mode = pd::PrintMode::Poster;
             d.range = pd::PageChoice::Pages;
             // A single page is chosen, so the 9 sheets expected below are the tiles of that one
             // page.
             d.range_text = "1";
         },
         {"Sheet 1 of 9", "Tile scale:"}},
        {"label",
         [](pd::PrintDraft& d) {
             d.mode = pd::PrintMode::Label;
             d.paper = 19;
             d.range = pd::PageChoice::Pages;
             d.range_text = "1-3";
         },
         {"Sheet 1 of 3", "Turn upside down (180\u00b0)"}},
        {"options",
         [](pd::PrintDraft& d) {
             d.printer = "Office";
             d.printer_chosen = true;
             d.options_open = true;
             // The first half repeats the printer chosen above. "Media source", which the scene
             // looks for, is the text of the first option in this list.
             d.options = std::pair{
                 std::string("Office"),
                 std::vector<morvo_print::PrinterOption>{
                     {"InputSlot", "Media source", "Paper",
                      {{"Auto", "Automatic"}, {"Tray1", "Tray 1"}}, "Auto"},
                     {"Staple", "Staple", "Finishing",
                      {{"None", "None"}, {"TopLeft", "Top left"}}, "None"}}};
         },
         {"Printer properties", "Media source"}},
        {"error",
         [](pd::PrintDraft& d) {
             d.range = pd::PageChoice::Pages;
             // One past-the-end page is the whole range, so nothing is left to print and both the
             // message and "No sheets" are expected.
             d.range_text = "99";
         },
         {"page 99 is out of range (1\u201314)", "No sheets"}},
        {"dark",
         [](pd::PrintDraft& d) {
             d.mode = pd::PrintMode::Multiple;
             d.pages_per_sheet = 2;
             d.as_image = true;
         },
         {"Sheet 1 of 7", "Print as image"},
         true},
        {"right-to-left",
         [](pd::PrintDraft& d) {
             d.mode = pd::PrintMode::Multiple;
             d.pages_per_sheet = 2;
         },
         {},
         false,
         "ar"},
    };
    // The scenes run one after another, each with its own application and window, so no draft
    // carries over.
    for (const auto& s : scenes) shoot(s);
}

} // namespace

}  // namespace print_x11_test
