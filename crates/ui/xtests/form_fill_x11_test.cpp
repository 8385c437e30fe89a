// Filling a form in the application's real window under Xvfb, driven by xdotool: a click on a
// check box of page 1 and one on a radio button of page 3 each make one "Fill in" step, the pages
// show the new states, and Ctrl+S saves them where qpdf reads them back. Screenshots of the
// pages go to QV_SCREENSHOT_DIR/form_fill when it is set, else into the test's folder.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "built_surfaces.hpp"
#include "gl_util.hpp"
#include "app_window.hpp"
#include "x11_display.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/app.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

namespace form_fill_x11_test {

namespace {

namespace tk = quorvant_toolkit;
using quorvant_testkit::run_tool;
using quorvant_ui::app::QuorvantApp;
using namespace std::chrono_literals;

using namespace app_window;


// The centre of a field's widget in the window through the view's last frame; none while its
// page isn't drawn. Window thread.
std::optional<tk::Vec2> widget_centre(QuorvantApp& app, const std::string& name, std::size_t widget) {
    // The active tab is an optional index, so an unset one and one past the end of the open
    // documents both give none. Callers poll this while the file is still opening, which makes
    // none an ordinary answer, not a failure.
    if (!app.active || *app.active >= app.docs.size()) return std::nullopt;
    const auto* doc = app.tab_document(*app.active);
    if (!doc || !doc->fields) return std::nullopt;
    for (const auto& f : *doc->fields) {
        // A field with too few widgets is passed over, so asking for index 2 of a field with two
        // buttons gives none and doesn't read past the end.
        if (f.name != name || widget >= f.widgets.size()) continue;
        const auto& w = f.widgets[widget];
        // The transforms are keyed by page. A widget that names no page matches none of them, and
        // one on a page without a transform falls through to the none at the end.
        for (const auto& [p, xf] : app.docs[*app.active].page_xforms) {
            if (!w.page || p != *w.page) continue;
            return xf.user_rect(doc->info.pages, p,
                                {static_cast<float>(w.rect[0]), static_cast<float>(w.rect[1]),
                                 static_cast<float>(w.rect[2]), static_cast<float>(w.rect[3])})
                .center();
        }
    }
    return std::nullopt;
}

// The labels of the active document's undo steps, oldest first, so back() is the latest and size()
// counts the edits. They are collected on the window's thread, where the editor lives. No active
// tab or no editor yet gives an empty list, which callers read as zero steps.
std::vector<std::string> history(Shared& s) {
    std::vector<std::string> out;
    on_main(s, [&](QuorvantApp& app) {
        if (!app.active) return;
        if (const auto* doc = app.tab_document(*app.active); doc && doc->editor)
            for (const auto& e : doc->editor->undo) out.push_back(e.label.text);
    });
    return out;
}

// The saved fields as qpdf reads them: (value, appearance state) by widget object.
std::map<std::string, std::pair<std::string, std::string>> saved_fields(const std::string& file) {
    std::map<std::string, std::pair<std::string, std::string>> out;
    const auto r = run_tool({"qpdf", "--json=2", "--json-key=acroform", file});
    // With exceptions turned off, output that isn't JSON gives a value that is no object, and the
    // map comes back empty. The caller can therefore read the file again and again while a save is
    // under way.
    const auto j = nlohmann::json::parse(r.out, nullptr, false);
    if (!j.is_object() || !j.contains("acroform")) return out;
    // Keyed by the widget's object and not by field name, because the buttons of one radio group
    // share a name and would overwrite one another.
    for (const auto& f : j["acroform"]["fields"])
        out[f["annotation"].value("object", "")] = {f.value("value", ""), f["annotation"].value("appearancestate", "")};
    return out;
}

// Spells a reference the way qpdf writes it, so object 12 of generation 0 becomes "12 0 R" and can
// be looked up in the map from saved_fields.
std::string ref_text(const quorvant_cos::ObjRef& r) {
    return std::to_string(r.num) + " " + std::to_string(r.generation) + " R";
}

}  // namespace

// The window runs on the test's own thread inside tk::run, while a second thread plays the user:
// it sends real input, polls for the outcome and copies what it saw into locals. The expectations
// come after both have ended.
TEST(FormFillX11, ACheckBoxAndARadioButtonOfPageThreeAreClickedAndSaved) {
    QV_REQUIRE_CORPUS();
    if (!use_x11_display()) GTEST_SKIP() << "no Xvfb";
    if (!quorvant_testkit::tool_exists("xdotool") || !quorvant_testkit::tool_exists("qpdf"))
        GTEST_SKIP() << "xdotool or qpdf missing";
    gltest::pin_gl_libraries();
    quorvant_testkit::TempDir dir;
    const std::string file = dir.file("form.pdf");
    std::filesystem::copy_file(quorvant_testkit::corpus_dir() / "qpdf/form-document-defaults.pdf", file);
    // The corpus is read-only; the copy is saved to.
    std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    std::string shots = dir.file("shots");
    // A variable that is set but empty counts as unset, which keeps the pictures out of a folder
    // at the file system's root.
    if (const char* env = std::getenv("QV_SCREENSHOT_DIR"); env && *env)
        shots = std::string(env) + "/form_fill";
    std::filesystem::create_directories(shots);

    tk::WindowOptions o;
    o.title = "Kestrel Form Fill Test";
    o.inner_size = {1000, 900};
    o.vsync = false;
    // These locals are declared before tk::run because the driver and the window both hold
    // references to them. The driver fills the results and the test reads them only after the
    // join, so the results themselves need no lock.
    Shared shared;
    std::string failure;
    std::vector<std::string> steps;
    std::map<std::string, std::pair<std::string, std::string>> saved;
    std::string box_ref, box_on, radio_ref, radio_on;
    std::thread driver;
    auto r = tk::run(o, [&](tk::CreationContext& cc) -> std::unique_ptr<tk::App> {
        quorvant_ui::app::FrameServices services;
        ui_test::with_built_surfaces(services);
        auto app = std::make_unique<QuorvantApp>(std::move(services));
        app->open_path(file);
        // Has to be set before the driver starts, since the driver uses the context to ask for
        // repaints.
        shared.ctx = &cc.ctx;
        // The thread starts before the Window returned below is made, so its first step polls for
        // a drawn page and assumes nothing about how far the opening has come.
        driver = std::thread([&] {
            // The driver's way out, for success (an empty reason) and failure alike. The reason is
            // stored before done is set, and the repaint gives an idle window a frame in which to
            // notice it. A new early return must go through here too, as nothing else in this test
            // sets done.
            auto finish = [&](std::string why = {}) {
                failure = std::move(why);
                shared.done = true;
                shared.ctx->request_repaint();
            };
            std::optional<tk::Vec2> box;
            // Opening and drawing take a while, so the widget is asked for until a frame has
            // placed it.
            if (!wait_for([&] {
                    on_main(shared, [&](QuorvantApp& a) { box = widget_centre(a, "Check Box 1", 0); });
                    return box.has_value();
                }, 120s))
                return finish("page 1 never showed its check box");
            on_main(shared, [&](QuorvantApp& a) {
                // The references and on-state names are noted from the open document before
                // anything is clicked. The saved file is later searched by these object numbers,
                // so the check relies on the save keeping them.
                for (const auto& f : *a.tab_document(*a.active)->fields) {
                    if (f.name == "Check Box 1") {
                        box_ref = ref_text(f.widgets[0].reference);
                        box_on = f.widgets[0].on_state.value_or("");
                    }
                    // Its third button: the file has the second one selected.
                    if (f.name == "r2" && f.widgets.size() > 2) {
                        radio_ref = ref_text(f.widgets[2].reference);
                        radio_on = f.widgets[2].on_state.value_or("");
                    }
                }
            });
            // The application retitles the window after its document.
            std::string id;
            wait_for([&] {
                id = run_tool({"xdotool", "search", "--onlyvisible", "--name", "Kestrel"}).out;
                // xdotool prints one window id to a line and the first is taken. With no match the
                // output is empty and stays empty through the cut, so the wait goes on.
                id = id.substr(0, id.find('\n'));
                return !id.empty();
            }, 30s);
            if (id.empty()) return finish("xdotool found no window");
            run_tool({"xdotool", "windowfocus", "--sync", id});
            settle(shared, 20);
            screenshot(shared, shots + "/before.png");
            // Positions are fractions and xdotool takes whole pixels, so 312.6 becomes 313. The
            // pause lets the window handle the motion before the press; the click itself names no
            // window and lands wherever the pointer is.
            const auto click = [&](tk::Vec2 p) {
                run_tool({"xdotool", "mousemove", "--window", id, std::to_string(std::lround(p.x)),
                          std::to_string(std::lround(p.y))});
                settle(shared);
                run_tool({"xdotool", "click", "1"});
            };
            click(*box);
            // The step arrives some time after the click, hence the wait. The count is compared
            // for equality, so zero steps and a lasting two both end in the failure.
            if (!wait_for([&] { return history(shared).size() == 1; }, 60s))
                return finish("the check box click made no step");
            settle(shared, 30);
            screenshot(shared, shots + "/check-box-1.png");

            // Page 3 into view, then the third button of r2.
            on_main(shared, [](QuorvantApp& a) { a.docs[*a.active].go_to_page(2); });
            std::optional<tk::Vec2> radio;
            // Pages and widgets are both counted from 0 here: index 2 is the third page and also
            // the third button. The position exists only once that page has been drawn.
            if (!wait_for([&] {
                    on_main(shared, [&](QuorvantApp& a) { radio = widget_centre(a, "r2", 2); });
                    return radio.has_value();
                }, 60s))
                return finish("page 3 never showed");
            settle(shared, 20);
            // Measured again after the pause, because the first position may come from a frame in
            // which the view was still moving.
            on_main(shared, [&](QuorvantApp& a) { radio = widget_centre(a, "r2", 2); });
            click(*radio);
            // Choosing the third button also turns off the second, and together that has to be one
            // step: one for the check box and one for the radio group make 2.
            if (!wait_for([&] { return history(shared).size() == 2; }, 60s))
                return finish("the radio click made no step");
            steps = history(shared);
            settle(shared, 30);
            screenshot(shared, shots + "/r2.png");

            run_tool({"xdotool", "key", "--window", id, "ctrl+s"});
            // The key press returns before the file is written, so the file is read until both new
            // values are there. The on states are held without a slash while qpdf writes names
            // with one: "Yes" is looked for as "/Yes". The wait's result is dropped on purpose,
            // since a timeout leaves the last reading in place for the expectations to report.
            wait_for([&] {
                saved = saved_fields(file);
                const auto b = saved.find(box_ref), rr = saved.find(radio_ref);
                return b != saved.end() && rr != saved.end() && b->second.first == "/" + box_on &&
                       rr->second.first == "/" + radio_on;
            }, 90s);
            finish();
        });
        return std::make_unique<Window>(std::move(app), shared);
    });
    // Joined ahead of the assertions, because an ASSERT returns from the test and destroying a
    // thread that is still joinable ends the whole process. The thread isn't joinable when the
    // window failed before its creation callback ran.
    if (driver.joinable()) driver.join();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_EQ(steps, (std::vector<std::string>{"Fill in Check Box 1", "Fill in r2"}));
    // An empty on state would turn the comparisons below into a match against a bare "/", so both
    // must be known first.
    ASSERT_FALSE(box_on.empty());
    ASSERT_FALSE(radio_on.empty());
    // The pair holds the field's value and the widget's appearance state. Checking both catches a
    // save that updates the value but leaves the old picture selected. An object missing from the
    // file shows up as a pair of empty strings.
    EXPECT_EQ(saved[box_ref], std::make_pair("/" + box_on, "/" + box_on));
    EXPECT_EQ(saved[radio_ref], std::make_pair("/" + radio_on, "/" + radio_on));
}

namespace {

// The in-place editor's place in the window and the focused widget's, from the last frame.
// Window thread.
std::optional<std::pair<tk::Rect, tk::Rect>> editor_and_widget(tk::Context& ctx, QuorvantApp& app,
                                                               const std::string& name) {
    // The editor is found through the accessibility tree, as a text field carrying the form
    // field's name. No such node means that no editor is open on the field, and the caller tries
    // again.
    const tk::AccessNode* node = ctx.last_access_tree().find(tk::Role::TextField, name);
    if (!node || !app.active) return std::nullopt;
    const auto* doc = app.tab_document(*app.active);
    for (const auto& f : *doc->fields) {
        if (f.name != name) continue;
        const auto& w = f.widgets[0];
        for (const auto& [p, xf] : app.docs[*app.active].page_xforms) {
            if (!w.page || p != *w.page) continue;
            // The editor comes first and the widget second, both in window coordinates, so the two
            // can be compared directly.
            return std::make_pair(node->bounds,
                                  xf.user_rect(doc->info.pages, p,
                                               {static_cast<float>(w.rect[0]), static_cast<float>(w.rect[1]),
                                                static_cast<float>(w.rect[2]), static_cast<float>(w.rect[3])}));
        }
    }
    return std::nullopt;
}

// Runs `fn` with the context on the window's thread and waits for it.
bool on_main_cx(Shared& s, const std::function<void(tk::Context&, QuorvantApp&)>& fn) {
    std::atomic<bool> ran{false};
    {
        std::lock_guard lock(s.m);
        s.tasks.push_back([&](tk::Context& ctx, QuorvantApp& app) {
            fn(ctx, app);
            // Set after fn has returned, so a true result tells the caller that whatever fn wrote
            // is complete.
            ran = true;
        });
    }
    // The lock has been let go by now. The repaint is asked for because an idle window might
    // otherwise draw no frame in which to take up the task.
    if (s.ctx) s.ctx->request_repaint();
    std::unique_lock lock(s.m);
    // False when the task hasn't run within 60 seconds.
    return s.cv.wait_for(lock, 60s, [&] { return ran.load(); });
}

}  // namespace

// Three parts share one window: a typed value must show before the page is redrawn, the editor
// must lie on its widget at 100 %, at 200 % and on a turned view, and the saved file must hold the
// text. The undo history is copied after the first part, so the later openings of the editor don't
// enter that check.
TEST(FormFillX11, TypedTextShowsAtOnceTheEditorFitsItsWidgetAndCtrlSSaves) {
    QV_REQUIRE_CORPUS();
    if (!use_x11_display()) GTEST_SKIP() << "no Xvfb";
    for (const char* tool : {"xdotool", "qpdf", "pdftotext"})
        if (!quorvant_testkit::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    gltest::pin_gl_libraries();
    quorvant_testkit::TempDir dir;
    const std::string file = dir.file("form.pdf");
    std::filesystem::copy_file(quorvant_testkit::corpus_dir() / "qpdf/form-document-defaults.pdf", file);
    // The add option keeps the permission bits the copy already has. Without it the call would
    // replace them, and the owner could write the file but no longer read it.
    std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    std::string shots = dir.file("shots");
    if (const char* env = std::getenv("QV_SCREENSHOT_DIR"); env && *env)
        shots = std::string(env) + "/form_typing";
    std::filesystem::create_directories(shots);

    tk::WindowOptions o;
    o.title = "Kestrel Form Typing Test";
    o.inner_size = {1000, 900};
    o.vsync = false;
    Shared shared;
    std::string failure;
    std::vector<std::string> steps;
    std::string saved_text, saved_value;
    bool fresh_at_once = false;
    std::vector<std::pair<std::string, std::pair<tk::Rect, tk::Rect>>> placed;
    std::thread driver;
    auto r = tk::run(o, [&](tk::CreationContext& cc) -> std::unique_ptr<tk::App> {
        quorvant_ui::app::FrameServices services;
        ui_test::with_built_surfaces(services);
        auto app = std::make_unique<QuorvantApp>(std::move(services));
        app->open_path(file);
        shared.ctx = &cc.ctx;
        driver = std::thread([&] {
            auto finish = [&](std::string why = {}) {
                failure = std::move(why);
                shared.done = true;
                shared.ctx->request_repaint();
            };
            std::optional<tk::Vec2> box;
            // Refreshes box as well as testing for it. It has to run again after each change of
            // zoom, rotation or page, as the old position then points somewhere else.
            const auto find_box = [&] {
                on_main(shared, [&](QuorvantApp& a) { box = widget_centre(a, "Text Box 1", 0); });
                return box.has_value();
            };
            if (!wait_for(find_box, 120s)) return finish("page 1 never showed its text box");
            std::string id;
            wait_for([&] {
                id = run_tool({"xdotool", "search", "--onlyvisible", "--name", "Kestrel"}).out;
                id = id.substr(0, id.find('\n'));
                return !id.empty();
            }, 30s);
            if (id.empty()) return finish("xdotool found no window");
            run_tool({"xdotool", "windowfocus", "--sync", id});
            settle(shared, 20);
            const auto click = [&](tk::Vec2 p) {
                run_tool({"xdotool", "mousemove", "--window", id, std::to_string(std::lround(p.x)),
                          std::to_string(std::lround(p.y))});
                settle(shared);
                run_tool({"xdotool", "click", "1"});
                settle(shared, 10);
            };
            // Records the editor's and the widget's rectangles under a label. If the editor
            // doesn't appear within 30 seconds nothing is added, and the count of three checked at
            // the end fails; the screenshot is taken either way and shows what was there instead.
            const auto note_place = [&](const std::string& what) {
                std::optional<std::pair<tk::Rect, tk::Rect>> got;
                wait_for([&] {
                    // Uses on_main_cx because the accessibility tree hangs on the context, which
                    // on_main doesn't hand to its function.
                    on_main_cx(shared, [&](tk::Context& ctx, QuorvantApp& a) {
                        got = editor_and_widget(ctx, a, "Text Box 1");
                    });
                    return got.has_value();
                }, 30s);
                if (got) placed.emplace_back(what, *got);
                screenshot(shared, shots + "/editor-" + what + ".png");
            };

            click(*box);
            note_place("100");
            run_tool({"xdotool", "type", "--window", id, "hello"});
            settle(shared);
            // The step lands, and the page shows the value before its new picture arrives: a
            // frame drawn with the widget marked as changed, seen on the window's own thread.
            std::atomic<bool> drawn_fresh{false};
            {
                // The hook is installed before Tab is pressed, so that a frame drawn right after
                // the commit isn't missed. It is set under the shared lock because the window's
                // thread uses it, and it refers to a local of this thread, so both ways on from
                // here call stop_watching.
                std::lock_guard lock(shared.m);
                shared.each_frame = [&drawn_fresh](QuorvantApp& a) {
                    if (a.active && a.docs[*a.active].changed_widgets.contains({"Text Box 1", 0}))
                        drawn_fresh = true;
                };
            }
            run_tool({"xdotool", "key", "--window", id, "Tab"});
            // The mark is looked for in two ways, by the frame hook and by this poll, and either
            // sighting counts. The poll reads the mark before the history, so the pass that finds
            // the step has also looked for the mark.
            const bool stepped = wait_for([&] {
                    bool f = false;
                    on_main(shared, [&](QuorvantApp& a) {
                        f = a.docs[*a.active].changed_widgets.contains({"Text Box 1", 0});
                    });
                    fresh_at_once = fresh_at_once || f;
                    return history(shared).size() == 1;
                }, 60s);
            auto stop_watching = [&] {
                std::lock_guard lock(shared.m);
                shared.each_frame = nullptr;
            };
            if (!stepped) {
                stop_watching();
                return finish("typing made no step");
            }
            screenshot(shared, shots + "/typed-at-once.png");
            settle(shared, 30);
            stop_watching();
            // Read once the hook is gone, so frames drawn during the pause above count as well.
            fresh_at_once = fresh_at_once || drawn_fresh;
            screenshot(shared, shots + "/typed-redrawn.png");
            steps = history(shared);

            // The editor at 200 % and on a view turned 90°.
            // A view that shows the text box's corner at `zoom`.
            const auto show_box = [&](float zoom, std::uint16_t rotation) {
                // Dropping the focus first means the next click opens the editor afresh in the new
                // view and doesn't land in one left from the old view.
                on_main(shared, [&](QuorvantApp& a) {
                    auto& v = a.docs[*a.active];
                    const auto* doc = a.tab_document(*a.active);
                    v.forms.focus.reset();
                    v.rotation = rotation;
                    for (const auto& f : *doc->fields) {
                        if (f.name != "Text Box 1") continue;
                        // The rectangle is left, bottom, right, top with y growing upwards. The
                        // destination lies 40 units left of and above the top left corner: a box
                        // with left 100 and top 700 gives the point (60, 740), which leaves a
                        // margin around the box.
                        const auto& rc = f.widgets[0].rect;
                        v.go_to_dest(0,
                                     quorvant_render::inspect::DestView::Xyz{
                                         static_cast<float>(rc[0]) - 40, static_cast<float>(rc[3]) + 40, zoom},
                                     doc->info);
                    }
                });
            };
            show_box(2.0f, 0);
            settle(shared, 30);
            if (!wait_for(find_box, 30s)) return finish("the text box left the view at 200 %");
            click(*box);
            note_place("200");
            // Leaves this editor before the view changes, so that the next measurement is of a
            // newly opened one.
            run_tool({"xdotool", "key", "--window", id, "Escape"});
            show_box(1.0f, 90);
            settle(shared, 30);
            if (!wait_for(find_box, 30s)) return finish("the text box left the turned view");
            click(*box);
            note_place("90");
            run_tool({"xdotool", "key", "--window", id, "Escape"});
            on_main(shared, [](QuorvantApp& a) {
                auto& v = a.docs[*a.active];
                v.rotation = 0;
                v.fit = quorvant_ui::canvas::Fit::Width;
                v.go_to_page(0);
            });
            settle(shared, 30);
            screenshot(shared, shots + "/highlights.png");

            run_tool({"xdotool", "key", "--window", id, "ctrl+s"});
            // Repeats until the save has reached the disk. Output that can't be parsed counts as
            // not yet. qpdf marks a text string with "u:", so the typed "hello" is read back as
            // "u:hello".
            wait_for([&] {
                const auto j = nlohmann::json::parse(
                    run_tool({"qpdf", "--json=2", "--json-key=acroform", file}).out, nullptr, false);
                if (!j.is_object() || !j.contains("acroform")) return false;
                for (const auto& f : j["acroform"]["fields"])
                    if (f.value("fullname", "") == "Text Box 1" && f["value"].is_string())
                        saved_value = f["value"].get<std::string>();
                return saved_value == "u:hello";
            }, 90s);
            // Run only after the wait for the stored value. It reads page 1 as text, which shows
            // whether the typed word is on the page as drawn and not just in the field's data.
            saved_text = run_tool({"pdftotext", "-f", "1", "-l", "1", file, "-"}).out;
            finish();
        });
        return std::make_unique<Window>(std::move(app), shared);
    });
    if (driver.joinable()) driver.join();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_EQ(steps, (std::vector<std::string>{"Fill in Text Box 1"}));
    EXPECT_TRUE(fresh_at_once);
    // One entry each for "100", "200" and "90"; a smaller number means that an editor never
    // opened.
    ASSERT_EQ(placed.size(), 3u);
    for (const auto& [what, rects] : placed) {
        const auto& [editor, widget] = rects;
        // The top left corners must agree to half a pixel, which leaves room for rounding but not
        // for an offset that grows with the zoom or ignores the rotation.
        EXPECT_NEAR(editor.min.x, widget.min.x, 0.5) << what;
        EXPECT_NEAR(editor.min.y, widget.min.y, 0.5) << what;
        // The editor may be taller than its widget but not shorter by more than half a pixel: over
        // a widget 22 high, 21.6 passes and 21.4 fails.
        EXPECT_GE(editor.height() + 0.5f, widget.height()) << what;
    }
    EXPECT_EQ(saved_value, "u:hello");
    EXPECT_NE(saved_text.find("hello"), std::string::npos) << saved_text;
}

}  // namespace form_fill_x11_test
