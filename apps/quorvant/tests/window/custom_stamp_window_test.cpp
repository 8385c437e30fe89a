// The user's own stamps in the real window under Xvfb, driven with xdotool: two stamps kept in
// the stored preferences show under their categories in the stamp palette; "Create custom
// stamp…" opens the real file dialog (zenity), where a picture drawn by pdftoppm is chosen;
// OK in "Create Custom Stamp" selects the new stamp, the next click on the page places it as
// one "Add stamp" step that the page shows, and after Ctrl+S the saved file holds a /Stamp
// centred on the click.

#include "quorvant/command_line.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/store.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/persist/settings_json.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <thread>

namespace custom_stamp_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using quorvant_testkit::read_file;
using quorvant_testkit::run_tool;
using quorvant_ui::state::ActiveTool;
using quorvant_ui::state::LeftPanel;
using Json = nlohmann::json;
using namespace std::chrono_literals;

std::string str(float v) { return std::to_string(static_cast<int>(std::lround(v))); }

void click(Driver& d, qt::Vec2 at) {
    d.xdotool({"mousemove", "--window", d.window(), str(at.x), str(at.y)});
    d.settle(2);
    d.xdotool({"click", "1"});
    d.settle(4);
}

void move_away(Driver& d) { d.xdotool({"mousemove", "--window", d.window(), "5", "5"}); }

// The mean change per channel between two screenshots in a square of half-size `r` around `c`.
double mean_change(const qt::Screenshot& a, const qt::Screenshot& b, qt::Vec2 c, int r) {
    if (a.width != b.width || a.height != b.height) return 0;
    double sum = 0;
    long count = 0;
    for (int y = static_cast<int>(c.y) - r; y <= static_cast<int>(c.y) + r; ++y) {
        for (int x = static_cast<int>(c.x) - r; x <= static_cast<int>(c.x) + r; ++x) {
            if (x < 0 || y < 0 || x >= a.width || y >= a.height) continue;
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) +
                                    static_cast<std::size_t>(x)) * 4;
            for (std::size_t k = 0; k < 3; ++k) sum += std::abs((*a.rgba)[at + k] - (*b.rgba)[at + k]);
            ++count;
        }
    }
    return count ? sum / (3.0 * static_cast<double>(count)) : 0;
}

// The palette's category headings and stamp buttons in the order the window drew them, from
// the first category to the create button.
std::vector<std::string> custom_section(const std::vector<qt::AccessNode>& tree,
                                        const std::string& first_category) {
    std::vector<std::string> out;
    bool in = false;
    for (const auto& n : tree) {
        if (n.role != qt::Role::Label && n.role != qt::Role::Button) continue;
        if (n.role == qt::Role::Label && n.label == first_category) in = true;
        if (!in) continue;
        out.push_back(n.label);
        if (n.label == "Create custom stamp\u2026") break;
    }
    return out;
}

const qt::AccessNode* find(const std::vector<qt::AccessNode>& tree, qt::Role role,
                           std::string_view label) {
    for (const auto& n : tree) {
        if (n.role == role && n.label == label) return &n;
    }
    return nullptr;
}

// A visible window matched by xdotool's `search`, or empty after the time limit.
std::string visible_window(Driver& d, const std::vector<std::string>& match, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::vector<std::string> args{"xdotool", "search", "--onlyvisible"};
        args.insert(args.end(), match.begin(), match.end());
        if (auto out = d.tool_out(args)) {
            std::istringstream lines(*out);
            for (std::string id; std::getline(lines, id);) {
                if (!id.empty()) return id;
            }
        }
        std::this_thread::sleep_for(100ms);
    }
    return {};
}

// The /Rect of every /Stamp annotation in qpdf's JSON of `path`.
std::vector<std::array<double, 4>> stamp_rects(const std::string& path) {
    const auto r = run_tool({"qpdf", "--json=1", "--json-key=objects", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::array<double, 4>> out;
    const Json j = Json::parse(r.out, nullptr, false);
    if (!j.is_object() || !j.contains("objects")) return out;
    for (const auto& [key, value] : j["objects"].items()) {
        const Json* o = &value;
        if (o->contains("value")) o = &(*o)["value"];
        if (!o->is_object() || o->value("/Subtype", "") != "/Stamp" || !o->contains("/Rect")) continue;
        const Json& rect = (*o)["/Rect"];
        if (!rect.is_array() || rect.size() != 4) continue;
        out.push_back({rect[0].get<double>(), rect[1].get<double>(), rect[2].get<double>(),
                       rect[3].get<double>()});
    }
    return out;
}

Json stored_stamp(const std::string& category, const std::string& name, const fs::path& source) {
    const std::string bytes = read_file(source.string());
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    return Json{{"category", category},
                {"data", quorvant_ui::persist::settings::base64_encode(data)},
                {"file", source.filename().string()},
                {"name", name},
                {"page", 0}};
}

}  // namespace

TEST(CustomStampWindow, CreateFromAPictureThroughTheFileDialogAndPlaceIt) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "zenity", "qpdf", "pdftoppm");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    // No session bus: the dialog is zenity's, whatever desktop runs the tests.
    quorvant_test::EnvVar bus("DBUS_SESSION_BUS_ADDRESS", "");
    quorvant_test::EnvVar runtime("XDG_RUNTIME_DIR", dir.file("run").c_str());
    const fs::path corpus = quorvant_testkit::corpus_dir();
    const std::string file = dir.file("paper.pdf");
    fs::copy_file(corpus / "pdfjs/tracemonkey.pdf", file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const std::size_t stamps_before = stamp_rects(file).size();
    // The new stamp's picture: a corpus page drawn by another program.
    const std::string picture = dir.file("scan.png");
    ASSERT_EQ(run_tool({"pdftoppm", "-png", "-r", "30", "-f", "1", "-l", "1", "-singlefile",
                        (corpus / "pdfjs/160F-2019.pdf").string(), dir.file("scan")})
                  .exit_code,
              0);
    ASSERT_TRUE(fs::exists(picture));
    {
        // Two stamps a previous run kept, in two categories listed out of order.
        quorvant_toolkit::Store store(dir.file("settings"));
        store.set("quorvant",
                  Json{{"custom_stamps",
                        Json::array({stored_stamp("Review", "Checked", corpus / "pdfjs/160F-2019.pdf"),
                                     stored_stamp("Approved", "Form", corpus / "pdfjs/firefox_logo.pdf")})}}
                      .dump());
        ASSERT_TRUE(store.flush());
    }

    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "custom-stamps");
    // The page point under the pixel clicked (points from the page's top left).
    std::optional<qt::Vec2> clicked;
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "page 1 never showed";
        ASSERT_TRUE(d.on_main([](auto& app) { app.left_panel = LeftPanel::of_tool("stamp"); }));

        // The Custom section: categories byte by byte, each with its stamps, then the button.
        ASSERT_TRUE(d.wait_node(
            [](const std::vector<qt::AccessNode>& tree) {
                return find(tree, qt::Role::Button, "Create custom stamp\u2026");
            },
            60s))
            << d.labels_seen();
        // The section comes after the built-in ones: the wheel over the pane brings it up.
        d.settle(4);
        const auto first = d.screenshot(shots + "/palette-top.png");
        ASSERT_TRUE(first);
        const auto in_view = [&] {
            const auto tree = d.tree();
            const auto* button = find(tree, qt::Role::Button, "Create custom stamp\u2026");
            const auto* heading = find(tree, qt::Role::Label, "Approved");
            return button && heading && heading->bounds.min.y > 120 &&
                   button->bounds.max.y <= static_cast<float>(first->height) - 4;
        };
        d.xdotool({"mousemove", "--window", d.window(), "120", "500"});
        for (int i = 0; i < 40 && !in_view(); ++i) {
            d.xdotool({"click", "5"});
            d.settle(2);
        }
        d.screenshot(shots + "/palette-scrolled.png");
        ASSERT_TRUE(in_view()) << "the Custom section never scrolled into view: " << [&] {
            std::string out;
            for (const auto& n : d.tree())
                if (n.label == "Approved" || n.label == "Create custom stamp\u2026")
                    out += n.label + " " + std::to_string(n.bounds.min.y) + ".." + std::to_string(n.bounds.max.y) + "; ";
            return out;
        }();
        d.settle(6);
        ASSERT_TRUE(d.screenshot(shots + "/palette.png"));
        EXPECT_EQ(custom_section(d.tree(), "Approved"),
                  (std::vector<std::string>{"Approved", "Form", "Review", "Checked",
                                            "Create custom stamp\u2026"}))
            << d.labels_seen();

        // The create button opens the real file dialog; the picture's path typed into its
        // location field is the answer.
        const auto create = d.wait_label(
            qt::Role::Button, [](const std::string& l) { return l == "Create custom stamp\u2026"; }, 30s);
        ASSERT_TRUE(create);
        click(d, create->bounds.center());
        const std::string chooser = visible_window(d, {"--name", "Select a file for the stamp"}, 60s);
        ASSERT_FALSE(chooser.empty()) << "no file dialog showed; labels seen: " << d.labels_seen();
        std::this_thread::sleep_for(500ms);
        // The whole screen: the dialog is another program's window.
        (void)d.tool_out({"import", "-window", "root", shots + "/file-dialog.png"});
        EXPECT_EQ(d.xdotool({"windowfocus", "--sync", chooser, "key", "ctrl+l"}), 0);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(d.xdotool({"type", "--delay", "15", picture}), 0);
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(d.xdotool({"windowfocus", "--sync", chooser, "key", "Return"}), 0);

        // "Create Custom Stamp" with the file's name and the last stamp's category suggested.
        const auto name = d.wait_node(
            [](const std::vector<qt::AccessNode>& tree) -> const qt::AccessNode* {
                const qt::AccessNode* n = find(tree, qt::Role::TextField, "Name:");
                return n && n->value_text == "scan" ? n : nullptr;
            },
            60s);
        ASSERT_TRUE(name) << "the dialog never showed; labels seen: " << d.labels_seen();
        const auto category = d.wait_label(qt::Role::TextField, [](const std::string& l) { return l == "Category:"; }, 10s);
        ASSERT_TRUE(category);
        EXPECT_EQ(category->value_text, "Approved");
        EXPECT_TRUE(find(d.tree(), qt::Role::Label, "From scan.png")) << d.labels_seen();
        d.settle(4);
        ASSERT_TRUE(d.screenshot(shots + "/create-dialog.png"));
        const auto ok = d.wait_label(qt::Role::Button, [](const std::string& l) { return l == "OK"; }, 10s);
        ASSERT_TRUE(ok);
        EXPECT_FALSE(ok->disabled);
        click(d, ok->bounds.center());

        // The new stamp is selected at once, under its category in the palette.
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                return app.custom_stamps.size() == 3 && app.tool.kind == ActiveTool::Kind::CustomStamp &&
                       app.tool.payload == 2;
            },
            30s))
            << "the new stamp is not selected; labels seen: " << d.labels_seen();
        const auto selected = d.wait_node(
            [](const std::vector<qt::AccessNode>& tree) -> const qt::AccessNode* {
                const qt::AccessNode* n = find(tree, qt::Role::Button, "scan");
                return n && n->selected && !find(tree, qt::Role::TextField, "Name:") ? n : nullptr;
            },
            30s);
        ASSERT_TRUE(selected) << d.labels_seen();
        d.settle(4);
        ASSERT_TRUE(d.screenshot(shots + "/selected.png"));
        EXPECT_EQ(custom_section(d.tree(), "Approved"),
                  (std::vector<std::string>{"Approved", "Form", "scan", "Review", "Checked",
                                            "Create custom stamp\u2026"}));
        std::size_t bytes = 0;
        d.on_main([&](auto& app) { bytes = app.custom_stamps.back().data.size(); });
        EXPECT_EQ(bytes, fs::file_size(picture));

        // The next click on the page places it: one "Add stamp" step, centred on the click.
        std::optional<qt::Vec2> at;
        d.on_main([&](auto& app) { at = quorvant_test::page_to_window(app, 0, 306, 300); });
        ASSERT_TRUE(at);
        const qt::Vec2 pixel{std::round(at->x), std::round(at->y)};
        std::optional<qt::Vec2> view;
        d.on_main([&](auto& app) {
            for (const auto& [p, xf] : app.docs[*app.active].page_xforms)
                if (p == 0) view = xf.screen_to_view(pixel);
        });
        ASSERT_TRUE(view);
        clicked = view;
        move_away(d);
        d.settle(4);
        const auto before = d.screenshot(shots + "/before-click.png");
        ASSERT_TRUE(before && before->rgba);
        d.xdotool({"mousemove", "--window", d.window(), str(pixel.x), str(pixel.y)});
        d.settle(4);
        d.xdotool({"click", "1"});
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto* doc = app.tab_document(*app.active);
                return doc && doc->editor && doc->editor->undo.size() == 1 &&
                       doc->editor->undo.back().label.text == "Add stamp";
            },
            60s))
            << "the click placed nothing; labels seen: " << d.labels_seen();
        // Placing once hands the page back to the Select tool.
        EXPECT_TRUE(d.wait_main([](auto& app) { return app.tool.kind == ActiveTool::Kind::Select; }, 10s));
        // The page shows the picture around the click (the pointer moved off, so its tooltip
        // covers nothing): the pixels there change from what the page showed before.
        move_away(d);
        bool drawn = false;
        double change = 0;
        for (int i = 0; i < 60 && !drawn; ++i) {
            d.settle(3);
            const auto after = d.screenshot(shots + "/placed.png");
            if (!after || !after->rgba) continue;
            change = mean_change(*before, *after, pixel, 40);
            drawn = change > 12;
        }
        EXPECT_TRUE(drawn) << "the stamp's picture is not drawn on the page (mean change " << change << ")";

        EXPECT_EQ(d.xdotool({"windowfocus", "--sync", d.window(), "key", "ctrl+s"}), 0);
        EXPECT_TRUE(d.wait_label_ever([](const std::string& l) { return l == "Saved paper.pdf"; }, 60s))
            << d.labels_seen();
        EXPECT_TRUE(d.wait_main([](auto& app) { return !app.has_unsaved_work(*app.active); }, 30s));
        std::size_t undo = 0;
        d.on_main([&](auto& app) {
            const auto* doc = app.tab_document(*app.active);
            undo = doc && doc->editor ? doc->editor->undo.size() : 0;
        });
        EXPECT_EQ(undo, 1u);
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;

    auto check = run_tool({"qpdf", "--check", file});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    const auto rects = stamp_rects(file);
    ASSERT_EQ(rects.size(), stamps_before + 1);
    const auto& r = rects.back();
    ASSERT_TRUE(clicked);
    // In PDF user space: the page is 792 points high and not turned.
    EXPECT_NEAR((r[0] + r[2]) / 2, clicked->x, 0.5);
    EXPECT_NEAR((r[1] + r[3]) / 2, 792 - clicked->y, 0.5);
    const double w = std::abs(r[2] - r[0]), h = std::abs(r[3] - r[1]);
    // The picture keeps its shape (an A4 page drawn at 30 dpi), its longer side 200 points.
    EXPECT_NEAR(std::max(w, h), 200.0, 0.5);
    EXPECT_NEAR(w / h, 595.2 / 841.68, 0.02);
}

}  // namespace custom_stamp_window_test
