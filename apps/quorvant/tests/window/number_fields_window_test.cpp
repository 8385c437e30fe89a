// Every number field of the page dialogs, Create Link, Document Properties and the measuring
// panel takes a typed value in the real program's window under Xvfb: a click, typed digits and
// Enter set the value, a value past the field's range is clamped when it is committed, and the
// dialog's own state holds what was typed.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

namespace number_fields_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using namespace std::chrono_literals;
using K = quorvant_ui::state::DialogKind;
using App = quorvant_ui::app::QuorvantApp;

std::string str(float v) {
    return std::to_string(static_cast<int>(std::lround(v)));
}

std::vector<qt::AccessNode> spin_buttons(Driver& d) {
    std::vector<qt::AccessNode> out;
    for (const auto& n : d.tree())
        if (n.role == qt::Role::SpinButton && !n.disabled) out.push_back(n);
    std::sort(out.begin(), out.end(), [](const qt::AccessNode& a, const qt::AccessNode& b) {
        return a.bounds.min.y != b.bounds.min.y ? a.bounds.min.y < b.bounds.min.y
                                                : a.bounds.min.x < b.bounds.min.x;
    });
    return out;
}

// Types `typed` into the spin button and commits it with Enter.
void type_into(Driver& d, const qt::AccessNode& n, const std::string& typed) {
    d.xdotool(
        {"mousemove", "--window", d.window(), str(n.bounds.center().x), str(n.bounds.center().y)});
    d.settle(2);
    d.xdotool({"click", "1"});
    d.settle(2);
    d.xdotool({"type", "--delay", "30", typed});
    d.xdotool({"key", "Return"});
    d.settle(3);
}

struct Opened {
    const char* name;
    const char* title; // a label that shows once it is open
    std::function<void(App&)> open;
    std::function<void(App&)> close;
};

} // namespace

TEST(NumberFieldsWindow, EveryNumberFieldTakesATypedValueAndClampsItOnCommit) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const std::string file = home.dir.file("paper.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots =
        quorvant_test::screenshot_dir(home.dir.file("shots"), "number-fields");
    const auto no_dialog = [](App& app) { app.dialog.reset(); };
    const std::vector<Opened> openers = {
        {"number pages", "Number pages", [](App& app) { (void)app.execute("page.number"); },
         no_dialog},
        {"split", "Split document",
         [](App& app) { app.dialog = quorvant_ui::state::Dialog(K::Split); }, no_dialog},
        {"create link", "Create Link",
         [](App& app) {
             app.open_link_props(*app.active, 0, std::array<double, 4>{100, 600, 300, 640},
                                 std::nullopt);
             if (app.link_draft) app.link_draft->web = false;
         },
         [](App& app) {
             app.dialog.reset();
             app.link_draft.reset();
         }},
        {"document properties", "Open to page",
         [](App& app) {
             (void)app.execute("file.properties");
             app.dialog =
                 quorvant_ui::state::Dialog::properties(quorvant_ui::state::PropsTab::InitialView);
         },
         no_dialog},
        {"measuring panel", "Drawing scale",
         [](App& app) {
             app.left_panel = quorvant_ui::state::LeftPanel::of_tool("measure");
             app.left_panel_open = true;
         },
         [](App& app) { app.left_panel_open = false; }},
    };
    auto run =
        quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
            ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << d.labels_seen();
            // The side panel's number fields that are there before any dialog opens are left out.
            std::vector<qt::Rect> before;
            for (const auto& n : spin_buttons(d))
                before.push_back(n.bounds);
            for (const Opened& o : openers) {
                SCOPED_TRACE(o.name);
                d.on_main([&](App& app) { o.open(app); });
                ASSERT_TRUE(d.wait_label(
                    qt::Role::Label, [&](const std::string& l) { return l == o.title; }, 60s))
                    << d.labels_seen();
                d.settle(6);
                // The dialog's number fields, in reading order; fetched again after every commit,
                // since one field's value may bound another's (a page range's "to" starts at its
                // "from").
                const auto fields = [&] {
                    std::vector<qt::AccessNode> out;
                    for (const auto& n : spin_buttons(d)) {
                        const bool old =
                            std::any_of(before.begin(), before.end(), [&](const qt::Rect& r) {
                                return r.min.x == n.bounds.min.x && r.min.y == n.bounds.min.y;
                            });
                        if (!old && n.min && n.max && n.value) out.push_back(n);
                    }
                    return out;
                };
                const std::size_t count = fields().size();
                ASSERT_GT(count, 0u) << "no number field";
                // Whether field i comes to show `want` (its own range read at the time).
                const auto shows = [&](std::size_t i,
                                       const std::function<double(const qt::AccessNode&)>& want) {
                    return Driver::wait(
                        [&] {
                            const auto now = fields();
                            return now.size() == count &&
                                   std::fabs(*now[i].value - want(now[i])) < 1e-9;
                        },
                        10s);
                };
                for (std::size_t i = 0; i < count; ++i) {
                    const qt::AccessNode f = fields()[i];
                    SCOPED_TRACE(i);
                    // Past the top: clamped to it when committed.
                    if (*f.max < 1e6) {
                        type_into(d, f, std::to_string(static_cast<long long>(*f.max) + 5));
                        EXPECT_TRUE(shows(i, [](const qt::AccessNode& n) { return *n.max; }))
                            << "not clamped to " << *f.max << ": " << fields()[i].value_text;
                    }
                    // A whole number inside the range.
                    const qt::AccessNode g = fields()[i];
                    const double inside = std::min(*g.max, std::floor(*g.min) + 1);
                    type_into(d, g, std::to_string(static_cast<long long>(inside)));
                    EXPECT_TRUE(shows(i, [&](const qt::AccessNode&) { return inside; }))
                        << "typed " << inside << ", shows " << fields()[i].value_text;
                }
                d.screenshot(shots + "/" + std::string(o.name) + ".png");
                // What the dialogs keep.
                if (std::string_view(o.name) == "split") {
                    std::uint64_t per_file = 0;
                    d.on_main([&](App& app) { per_file = app.pages_per_file; });
                    EXPECT_EQ(per_file, 2u) << "Pages per file did not take the typed number";
                }
                if (std::string_view(o.name) == "create link") {
                    std::uint64_t target = 0;
                    d.on_main([&](App& app) {
                        target = app.link_draft ? app.link_draft->target_page : 0;
                    });
                    EXPECT_EQ(target, 2u) << "the link's page did not take the typed number";
                }
                d.on_main([&](App& app) { o.close(app); });
                d.settle(4);
            }
        });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace number_fields_window_test
