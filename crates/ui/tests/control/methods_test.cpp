// The control methods and their synthetic input, headless: a page of widgets on the toolkit's
// harness, the real driver and plugin, and the recording host. Answers are read from the
// receivers the client half returned, after running passes as the window would.

#include "quorvant_ui/control/control.hpp"
#include "quorvant_ui/control/requests.hpp"

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/window.hpp"

#include "control/fake_host.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace methods_test {

namespace {

namespace control = quorvant_ui::control;
namespace tk = quorvant_toolkit;
using control::Clock;
using nlohmann::json;

// Declared ahead because the page points at the fixture while the fixture builds the page.
struct Fixture;

// The application under the harness. Its hooks are defined after `Fixture`, since they reach into
// its members.
struct Page final : tk::App {
    Fixture* f;
    explicit Page(Fixture* fixture) : f(fixture) {}
    void raw_input_hook(tk::Context& ctx, tk::RawInput& raw) override;
    void logic(tk::Context& ctx) override;
    void ui(tk::Ui& ui) override;
};

// Ties one page, one recording host and both halves of the channel together. The harness is built
// first with a page that only stores the `this` pointer, and `ctl` is still empty at that time.
// The hooks dereference `ctl`, so no pass may run until the constructor has filled it.
struct Fixture {
    tk::Harness h{std::make_unique<Page>(this)};
    quorvant_test::RecordingHost host;
    // The channel's clock, which stands still until a test moves it. Input therefore expires only
    // where a test adds time, however slowly the passes run.
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
    std::optional<control::Control> ctl;
    std::optional<control::ControlClient> client;
    std::vector<std::string> clicks;
    std::string text;
    bool checked = false;
    int saves = 0;  // Ctrl+S strokes the page saw
    bool draw = true;  // false: the page draws nothing (a window before its first frame)
    bool dialog = false;  // a modal over the page

    Fixture() {
        // The clock callback holds `this`, so the fixture has to stay where it was built.
        auto attached = control::attach(h.ctx(), [this] { return now; });
        ctl.emplace(std::move(attached.control));
        client.emplace(std::move(attached.client));
        ctl->set_ready();
    }

    // Sends a request and runs passes until it is answered (at most `passes`).
    control::Answer run(std::string_view method, json params = nullptr, int passes = 40) {
        // The request is only sent here; it is taken up by `Page::logic` during the passes below,
        // which is why each turn steps before it looks for an answer.
        auto rx = client->send(method, std::move(params));
        for (int i = 0; i < passes; ++i) {
            h.step();
            // The deadline is the real present moment, so this polls without blocking. It is
            // unrelated to the fixture's own `now`.
            if (auto a = rx.wait_until(Clock::now())) return std::move(*a);
        }
        // Running out of passes gives an error with a text of its own, so a comparison with an
        // expected message fails readably instead of hanging.
        return std::unexpected(std::string("<no answer>"));
    }
    std::string error(std::string_view method, json params) {
        auto a = run(method, std::move(params));
        // An unexpected success becomes text as well, so that a comparison with the expected error
        // shows the value that came back.
        return a ? "<value " + a->dump() + ">" : a.error();
    }
    // The method run straight, without the driver.
    std::expected<control::Action, std::string> handle(std::string_view method, json params) {
        // Gives the action itself rather than the final answer, so tests can look at batches or a
        // region. Input methods still put their batches in the shared queue, and no pass plays
        // them unless the test steps.
        return control::handle(method, params, h.ctx(), host, *ctl, now);
    }
    std::string id_of(std::string_view label) {
        for (const auto& n : h.tree().nodes()) {
            // Matches the exact label and takes the first hit in the tree, so "Save" and "save"
            // give different ids. The result is decimal text, the form the methods accept as an
            // id.
            if (n.label == label) return std::to_string(n.id.value());
        }
        return "<none>";
    }
    // Does not take the mutex that goes with the data; a caller that needs it held locks it
    // itself, as the expiry test does.
    control::Shared& shared() { return ctl->shared()->data; }
};

// Tells the control which input target is current before the pass uses its input. It reads the
// field rather than `input_epoch()`, so it leaves no entry in `calls`. An epoch raised while the
// page draws is passed on by the next pass's hook.
void Page::raw_input_hook(tk::Context&, tk::RawInput&) { f->ctl->set_epoch(f->host.input); }
// Requests are handled here, with the recording host as the one that carries them out.
void Page::logic(tk::Context& ctx) { f->ctl->tick(ctx, f->host); }
void Page::ui(tk::Ui& ui) {
    if (!f->draw) return;
    // The stroke is consumed, so one press adds to the count once. Ctrl must be held alone: the
    // scale test sends S with Alt and the count stays.
    f->saves += ui.ctx().input().consume_key(tk::Modifiers::command_only(), tk::Key::S);
    // Two pairs that differ only in case, one ASCII and one not, so that the lookups can be told
    // apart by how they fold case.
    for (const char* label : {"Save", "save", "Ä", "ä"}) {
        if (ui.button(label).clicked()) f->clicks.emplace_back(label);
    }
    // Opens a dialog: the target of later input changes.
    if (ui.button("Open").clicked()) {
        f->clicks.emplace_back("Open");
        // Stands for a change of target: input queued under the old epoch no longer matches once
        // the hook has passed on the new one.
        ++f->host.input;
    }
    tk::TextEdit::single_line(f->text).label("Name").show(ui);
    ui.checkbox(f->checked, "Check");
    // A widget that is in the tree but disabled. The click handler is there so that a click
    // getting through would show up in `clicks`.
    ui.add_enabled_ui(false, [&](tk::Ui& u) {
        if (u.button("Gone").clicked()) f->clicks.emplace_back("Gone");
    });
    if (f->dialog) {
        (void)tk::modal(ui.ctx(), tk::Id::root().with("about"), [&](tk::Ui& d) {
            if (d.button("Close").clicked()) f->clicks.emplace_back("Close");
        });
    }
}

// Runs every way of naming a click target through the driver. The rows share one fixture and go in
// order, each answered before the next is sent, so the epoch raised by an "Open" row does not
// affect the row after it.
TEST(ControlMethods, ClickFormsAndTheirPrecedence) {
    Fixture f;
    f.h.step();
    const std::string save = f.id_of("Save");
    const std::string gone = f.id_of("Gone");
    // The centre of the lower-case button, while `save` above is the id of the other one. A
    // request that carries both shows by the recorded label which of them was used.
    const tk::Vec2 at = f.h.get(tk::Role::Button, "save").bounds.center();
    struct Row {
        json params;
        std::string expected;  // the error, or "" and `clicked` the button clicked
        const char* clicked = "";
    };
    // Some values sit on an edge: 1e300 is finite as a double but far beyond a float's range of
    // about 3.4e38, and 18446744073709551616 is 2^64, one more than a 64-bit id can hold. A null
    // id still counts as given, so it is refused instead of falling back to the label.
    const Row rows[] = {
        {json{{"label", "Save"}}, "ui.click: 2 widgets are labelled \"Save\"; click one by id"},
        {json{{"label", "SAVE"}}, "ui.click: 2 widgets are labelled \"SAVE\"; click one by id"},
        // Full Unicode lower case: Ä and ä are one label for a click.
        {json{{"label", "Ä"}}, "ui.click: 2 widgets are labelled \"Ä\"; click one by id"},
        {json{{"label", "Gone"}},
         "ui.click: no enabled clickable widget labelled \"Gone\" (try ui.inspect with query)"},
        {json{{"label", "Open"}}, "", "Open"},
        {json{{"label", "open"}}, "", "Open"},
        {json{{"id", save}}, "", "Save"},
        {json{{"id", "+" + save}}, "", "Save"},
        {json{{"id", std::stoull(save)}}, "", "Save"},
        // The id wins over the label, whatever it holds.
        {json{{"id", nullptr}, {"label", "Open"}}, "ui.click: id must be a widget id from ui.inspect"},
        {json{{"id", save}, {"label", "Open"}}, "", "Save"},
        // A point wins over the id; x without y is ignored.
        {json{{"x", at.x}, {"y", at.y}, {"id", save}}, "", "save"},
        {json{{"x", at.x}}, "ui.click: pass id, label, or x and y"},
        {json{{"x", at.x}, {"y", 1e300}}, "ui.click: y must be a finite coordinate in points"},
        {json{{"x", at.x}, {"y", at.y}, {"button", "Left"}},
         "ui.click: unknown button \"Left\" (primary, secondary, middle)"},
        {json{{"id", gone}}, "ui.click: widget " + gone + " (Gone) is disabled"},
        {json{{"id", "12345"}}, "ui.click: no widget with id 12345 on screen (run ui.inspect again)"},
        {json{{"id", "-1"}}, "ui.click: id must be a widget id from ui.inspect"},
        {json{{"id", "4.2"}}, "ui.click: id must be a widget id from ui.inspect"},
        {json{{"id", ""}}, "ui.click: id must be a widget id from ui.inspect"},
        {json{{"id", 4.2}}, "ui.click: id must be a widget id from ui.inspect"},
        {json{{"id", "18446744073709551616"}}, "ui.click: id must be a widget id from ui.inspect"},
        {json::object(), "ui.click: pass id, label, or x and y"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.params.dump());
        // Cleared for each row, so the comparison below sees the clicks of this request alone.
        f.clicks.clear();
        auto a = f.run("ui.click", row.params);
        if (row.expected.empty()) {
            ASSERT_TRUE(a.has_value()) << a.error();
            // Compares the whole list, so a second click or a click on another button fails as
            // well.
            EXPECT_EQ(f.clicks, std::vector<std::string>{row.clicked});
        } else {
            ASSERT_FALSE(a.has_value()) << a->dump();
            EXPECT_EQ(a.error(), row.expected);
            // A refusal must not have touched the page either.
            EXPECT_TRUE(f.clicks.empty());
        }
    }
    // The answers: a point as given, a widget by its decimal id and label.
    auto by_id = f.run("ui.click", json{{"id", save}});
    EXPECT_EQ(*by_id, (json{{"clicked", save}, {"label", "Save"}}));
    // The point comes back with the precision it was sent with, 0.1 and not the nearest float;
    // `ui.move` answers differently, as a later test shows.
    auto by_point = f.run("ui.click", json{{"x", 0.1}, {"y", 2}});
    EXPECT_EQ(*by_point, (json{{"clicked", json::array({0.1, 2.0})}}));
}

// Focus is stricter than click: it takes exactly one of id and label and refuses other parameters,
// and its labels fold only ASCII letters.
TEST(ControlMethods, FocusLooksLabelsUpWithAsciiCaseOnlyAndRefusesWhatCannotTakeFocus) {
    Fixture f;
    f.h.step();
    const std::string name = f.id_of("Name");
    const std::string gone = f.id_of("Gone");
    struct Row {
        json params;
        std::string expected;
    };
    // A null label beside an id is already one parameter too many, and a label that is not a
    // string counts as none. "Ä" is accepted here although the page also has "ä", while "save"
    // still matches two buttons.
    const Row rows[] = {
        {nullptr, "ui.focus: params must be an object"},
        {json{{"id", 7}, {"label", nullptr}}, "ui.focus: pass exactly one widget id or label"},
        {json::object(), "ui.focus: pass exactly one widget id or label"},
        {json{{"label", 3}}, "ui.focus: pass exactly one widget id or label"},
        {json{{"id", name}, {"x", 1}}, "ui.focus: unknown parameter \"x\""},
        {json{{"id", "x"}}, "ui.focus: id must be a widget id from ui.inspect"},
        {json{{"label", "save"}}, "ui.focus: 2 widgets are labelled \"save\"; use a widget id"},
        // Only ASCII letters compare without case: Ä finds itself alone.
        {json{{"label", "Ä"}}, ""},
        {json{{"label", "NAME"}}, ""},
        {json{{"label", "Gone"}}, "ui.focus: no enabled focusable widget labelled \"Gone\""},
        {json{{"id", gone}}, "ui.focus: widget " + gone + " is disabled or not focusable"},
        {json{{"id", 99}}, "ui.focus: no widget with id 99 on screen (run ui.inspect again)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.params.dump());
        auto a = f.run("ui.focus", row.params);
        if (row.expected.empty()) {
            EXPECT_TRUE(a.has_value()) << a.error();
        } else {
            ASSERT_FALSE(a.has_value()) << a->dump();
            EXPECT_EQ(a.error(), row.expected);
        }
    }
    // Focus on the field, then typing reaches it.
    EXPECT_EQ(*f.run("ui.focus", json{{"id", "+" + name}}), (json{{"focus_requested", name}}));
    // The second letter takes two bytes in UTF-8, so this also shows that text is not cut at a
    // byte.
    EXPECT_EQ(*f.run("ui.type", json{{"text", "hé"}}), (json{{"typed", true}}));
    EXPECT_EQ(f.text, "hé");
    // A number is not turned into text.
    EXPECT_EQ(f.error("ui.type", json{{"text", 1}}), "ui.type: missing string parameter text");
}

TEST(ControlMethods, LookupsBeforeTheFirstTreeFindNothing) {
    Fixture f;
    // Passes still run and requests are answered; there are just no widgets for the lookups to
    // find.
    f.draw = false;
    EXPECT_EQ(f.error("ui.click", json{{"id", 1}}),
              "ui.click: no widget with id 1 on screen (run ui.inspect again)");
    EXPECT_EQ(f.error("ui.click", json{{"label", "Save"}}),
              "ui.click: no enabled clickable widget labelled \"Save\" (try ui.inspect with query)");
    EXPECT_EQ(f.error("ui.focus", json{{"label", "Name"}}),
              "ui.focus: no enabled focusable widget labelled \"Name\"");
    // Straight to the method: no pass has run at all.
    Fixture g;
    // A fresh fixture called directly, since sending through the driver would need a pass. Even
    // then inspect gives a full, empty answer and no error.
    auto inspect = g.handle("ui.inspect", nullptr);
    ASSERT_TRUE(inspect);
    EXPECT_EQ(std::get<control::action::Reply>(*inspect).value,
              (json{{"widgets", json::array()}, {"count", 0}, {"truncated", false}}));
}

TEST(ControlMethods, InspectListsDepthFirstWithoutTheRootAndCountsPastTheLimit) {
    Fixture f;
    f.h.step();
    // The query ignores case, so it finds both spellings, in the order the page draws them.
    auto all = f.run("ui.inspect", json{{"query", "SAVE"}});
    ASSERT_TRUE(all);
    EXPECT_EQ((*all)["count"], 2);
    EXPECT_EQ((*all)["truncated"], false);
    ASSERT_EQ((*all)["widgets"].size(), 2u);
    EXPECT_EQ((*all)["widgets"][0]["label"], "Save");
    EXPECT_EQ((*all)["widgets"][1]["label"], "save");
    EXPECT_EQ((*all)["widgets"][0]["role"], "button");  // the toolkit's role name
    // The page's own widgets are direct children of the root, which has depth 0 and is not listed.
    EXPECT_EQ((*all)["widgets"][0]["depth"], 1);
    EXPECT_EQ((*all)["widgets"][0]["clickable"], true);

    // The limit cuts the list, not the count: with 0 the list is empty, all six buttons are still
    // counted and `truncated` says that some were left out.
    auto none = f.run("ui.inspect", json{{"role", "button"}, {"limit", 0}});
    ASSERT_TRUE(none);
    EXPECT_TRUE((*none)["widgets"].empty());
    EXPECT_EQ((*none)["count"], 6);  // Save, save, Ä, ä, Open, Gone
    EXPECT_EQ((*none)["truncated"], true);

    // The root is never listed, whatever the filter.
    auto every = f.run("ui.inspect", json::object());
    for (const auto& w : (*every)["widgets"]) EXPECT_GE(w["depth"], 1);
    auto check = f.run("ui.inspect", json{{"query", "check"}});
    ASSERT_EQ((*check)["widgets"].size(), 1u);
    // The state is text, not a JSON boolean.
    EXPECT_EQ((*check)["widgets"][0]["toggled"], "false");
    auto gone = f.run("ui.inspect", json{{"query", "gone"}});
    // Inspect lists disabled widgets, although click and focus refuse them.
    EXPECT_EQ((*gone)["widgets"][0]["enabled"], false);

    // After a focus the focused filter finds the field alone.
    ASSERT_TRUE(f.run("ui.focus", json{{"label", "Name"}}));
    auto focused = f.run("ui.inspect", json{{"focused", true}});
    ASSERT_EQ((*focused)["widgets"].size(), 1u);
    EXPECT_EQ((*focused)["widgets"][0]["label"], "Name");
    EXPECT_EQ((*focused)["widgets"][0]["focused"], true);
}

TEST(ControlMethods, ResizeChecksItsBoundsAndAnswersTwoPassesLater) {
    Fixture f;
    f.h.step();
    struct Row {
        json params;
        std::string expected;
    };
    // Just outside the range on each side, at 319.9 and 8192.5, then a number given as text, a
    // missing height, a surplus parameter and a value that is no object.
    const Row rows[] = {
        {json{{"width", 319.9}, {"height", 500}}, "ui.resize: width must be between 320 and 8192 logical points"},
        {json{{"width", 500}, {"height", 8192.5}}, "ui.resize: height must be between 320 and 8192 logical points"},
        {json{{"width", "500"}, {"height", 500}}, "ui.resize: width must be between 320 and 8192 logical points"},
        {json{{"width", 500}}, "ui.resize: height must be between 320 and 8192 logical points"},
        {json{{"width", 500}, {"height", 500}, {"depth", 1}}, "ui.resize: unknown parameter \"depth\""},
        {json::array(), "ui.resize: params must be an object"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.params.dump());
        EXPECT_EQ(f.error("ui.resize", row.params), row.expected);
    }
    // Accepted at the bounds; at 150 % the window is asked for the scaled size.
    f.h.ctx().set_zoom_factor(1.5f);
    // Sent by hand instead of through `run`, because the test looks at the state after single
    // passes.
    auto rx = f.client->send("ui.resize", json{{"width", 320}, {"height", 8192}});
    f.h.step();  // handled: the command goes out with this pass
    // Without this flag the test would also pass if no size command were among the pass's
    // commands.
    bool sent = false;
    for (const auto& c : f.h.output().platform.commands) {
        if (c.kind == tk::WindowCommand::Kind::InnerSize) {
            sent = true;
            // The request is in logical points and the command in scaled ones: 320 × 1.5 = 480,
            // and 8192 × 1.5 = 12288 for the height.
            EXPECT_EQ(c.size.x, 480);
            EXPECT_EQ(c.size.y, 8192 * 1.5f);
        }
    }
    EXPECT_TRUE(sent);
    f.h.step();
    // One pass after the command the answer must still be outstanding; two more passes follow
    // before it is read.
    EXPECT_FALSE(rx.wait_until(Clock::now()));
    f.h.step();
    f.h.step();
    auto a = rx.wait_until(Clock::now());
    ASSERT_TRUE(a && *a);
    // The answer repeats the size in logical points as asked for, not the scaled 480 × 12288.
    EXPECT_EQ(**a, (json{{"requested", json::array({320.0, 8192.0})}}));
}

// A click on a text field focuses it as a pointer press does, so typing follows; typing with
// nothing focused is refused rather than lost.
TEST(ControlMethods, AClickFocusesAFieldAndTypingNeedsAFocus) {
    Fixture f;
    f.h.step();
    // The refusal comes as an error, so the sender learns that the text did not arrive.
    EXPECT_EQ(f.error("ui.type", json{{"text", "lost"}}),
              "ui.type: no widget has the keyboard focus");
    const std::string name = f.id_of("Name");
    ASSERT_TRUE(f.run("ui.click", json{{"id", name}}));
    // Turns the decimal id from the tree back into the toolkit's id, which shows that both name
    // the same widget.
    EXPECT_TRUE(f.h.ctx().has_focus(tk::Id::from_value(std::stoull(name))));
    EXPECT_EQ(*f.run("ui.type", json{{"text", "Ann"}}), (json{{"typed", true}}));
    EXPECT_EQ(f.text, "Ann");
    // A button's click does not take the keyboard.
    ASSERT_TRUE(f.run("ui.click", json{{"id", f.id_of("Open")}}));
    EXPECT_EQ(f.clicks, std::vector<std::string>{"Open"});
}

// Behind a modal the document's commands are out of reach, as the menus are.
TEST(ControlMethods, CommandsAreDisabledWhileAModalIsUp) {
    Fixture f;
    f.dialog = true;
    // The modal has to be drawn before the command is sent, so passes run first; the same holds
    // for taking it away below.
    f.h.run(2);
    EXPECT_EQ(f.error("ui.command", json{{"id", "page.insert"}}),
              "page.insert is disabled while a dialog is open");
    // The command is refused before the host hears of it.
    EXPECT_EQ(f.host.count("command page.insert"), 0u);
    f.dialog = false;
    f.h.run(2);
    ASSERT_TRUE(f.run("ui.command", json{{"id", "page.insert"}}));
    EXPECT_EQ(f.host.count("command page.insert"), 1u);
}

// Checks which calls reach the host and in what form, and that a refused request reaches it not at
// all.
TEST(ControlMethods, AnswersFromTheHostAndParameterChecks) {
    Fixture f;
    f.h.step();
    EXPECT_EQ(f.error("ui.quit", json{{"force", true}}), "ui.quit: unknown parameter \"force\"");
    EXPECT_EQ(f.host.count("quit"), 0u);
    // The recording host's `quit` returns true, which is why no confirmation is reported.
    EXPECT_EQ(*f.run("ui.quit", json::object()), (json{{"quitting", true}, {"needs_confirmation", false}}));

    ASSERT_TRUE(f.run("ui.set", json{{"key", "zoom"}, {"value", 150}}));
    ASSERT_TRUE(f.run("ui.set", json{{"key", "theme"}, {"value", "dark"}}));
    ASSERT_TRUE(f.run("ui.set", json{{"key", "x"}, {"value", json{{"a", nullptr}}}}));
    // Values reach the host as text: a number as its digits, a string without quotes, anything
    // with structure as compact JSON.
    EXPECT_EQ(f.host.count("set zoom 150"), 1u);
    EXPECT_EQ(f.host.count("set theme dark"), 1u);
    EXPECT_EQ(f.host.count("set x {\"a\":null}"), 1u);
    EXPECT_EQ(f.error("ui.set", json{{"key", "zoom"}}), "ui.set: missing parameter value");
    EXPECT_EQ(f.error("ui.set", json{{"value", 1}}), "ui.set: missing string parameter key");

    // `ui.panel` can be reached through `ui.command` as well, and then its own parameters are what
    // the host gets. The record below has "open" before "panel" because the dump sorts keys,
    // whatever order was sent.
    ASSERT_TRUE(f.run("ui.command", json{{"id", "ui.panel"}, {"params", {{"panel", "side"}, {"open", false}}}}));
    EXPECT_EQ(f.host.count("panel {\"open\":false,\"panel\":\"side\"}"), 1u);
    ASSERT_TRUE(f.run("ui.panel", json{{"panel", "tools"}}));
    EXPECT_EQ(f.host.count("panel {\"panel\":\"tools\"}"), 1u);
    ASSERT_TRUE(f.run("ui.dock.reset"));
    EXPECT_EQ(f.host.count("dock.reset"), 1u);
    ASSERT_TRUE(f.run("ui.command", json{{"id", "page.rotate"}}));
    EXPECT_EQ(f.host.count("command page.rotate"), 1u);
    ASSERT_TRUE(f.run("ui.open", json{{"path", "$(touch x)"}}));
    // The path reaches the host unchanged, as plain text.
    EXPECT_EQ(f.host.count("open $(touch x)"), 1u);
    EXPECT_EQ(f.error("ui.open", json::object()), "ui.open: missing string parameter path");

    auto state = f.run("ui.state");
    ASSERT_TRUE(state);
    // The host's own state is an empty object, so the window's size is added by the channel.
    EXPECT_EQ((*state)["window"]["width"], 800);
    EXPECT_EQ((*state)["window"]["height"], 600);

    // Number elements only: [0, "a", 0, 10, 10] is the region 0, 0, 10, 10.
    auto shot = f.handle("ui.screenshot", json{{"region", json::array({0, "a", 0, 10, 10})}});
    ASSERT_TRUE(shot) << shot.error();
    // The direct call leaves the screenshot as an action, so its region can be read without a
    // window to capture.
    const auto* capture = std::get_if<control::action::Screenshot>(&*shot);
    ASSERT_TRUE(capture);
    EXPECT_TRUE(capture->has_region);
    EXPECT_EQ(capture->region, (std::array<float, 4>{0, 0, 10, 10}));
    // x0 equals x1 here, so the region has no width and is refused.
    EXPECT_EQ(f.error("ui.screenshot", json{{"region", json::array({10, 0, 10, 10})}}),
              "region must be [x0, y0, x1, y1] in points");
    // Method names are compared with case, unlike widget labels.
    EXPECT_EQ(f.error("ui.Click", nullptr),
              "unknown method \"ui.Click\" (ui.state, ui.inspect, ui.click, ui.focus, ui.resize, "
              "ui.quit, ui.move, ui.drag, ui.type, ui.key, ui.command, ui.commands, ui.set, "
              "ui.open, ui.screenshot)");
    EXPECT_EQ(f.error("ui.key", json{{"key", "Foo"}}),
              "ui.key: unknown key \"Foo\" (use the keymap's key names, for example A, Enter, "
              "Escape, ArrowDown, F5, …)");
    // Modifier names are compared with case too, although a key may be given in lower case, as the
    // Ctrl+S stroke in the scale test does.
    EXPECT_EQ(f.error("ui.key", json{{"key", "A"}, {"modifiers", json::array({"Shift"})}}),
              "ui.key: unknown modifier \"Shift\" (command, shift, alt, ctrl)");
    // The move is answered with the float it was stored as, so 0.1 comes back as about
    // 0.100000001; a click by point gives back 0.1 itself.
    EXPECT_EQ(*f.run("ui.move", json{{"x", 0.1}, {"y", 3}}),
              (json{{"moved", json::array({static_cast<double>(0.1f), 3.0})}}));
    EXPECT_EQ(f.error("ui.move", json{{"x", 1}}), "ui.move: y must be a finite coordinate in points");
}

// Calls the method directly to count the batches a drag turns into, one for each pass it will
// take.
TEST(ControlMethods, DragStepsAndModifiers) {
    Fixture f;
    f.h.step();
    struct Row {
        json params;
        std::uint64_t batches;  // 0: refused with `expected`
        std::string expected;
    };
    const json from = json::array({10, 20});
    const json to = json::array({110, 20.5});
    // A drag needs its steps plus three batches, and one more if modifiers are held. Steps are
    // kept within 1 and 200, so 0 gives 4 and 1000 gives 203; 2.5 is no whole number and falls
    // back to 8, giving 11. The ends at ±3e38 each fit a float, but their distance of 6e38 does
    // not.
    const Row rows[] = {
        {json{{"from", from}, {"to", to}, {"steps", 0}}, 4, ""},
        {json{{"from", from}, {"to", to}, {"steps", 1000}}, 203, ""},
        {json{{"from", from}, {"to", to}, {"steps", 2.5}}, 11, ""},
        {json{{"from", from}, {"to", to}, {"modifiers", json::array({"cmd"})}}, 12, ""},
        {json{{"from", json::array({1, "a", 2})}, {"to", to}}, 11, ""},
        {json{{"from", json::array({1})}, {"to", to}}, 0, "ui.drag: from must be [x, y] in points"},
        {json{{"from", from}, {"to", json::array({1, 1e39})}}, 0,
         "ui.drag: to must be [x, y], finite coordinates in points"},
        {json{{"from", json::array({-3e38, 0})}, {"to", json::array({3e38, 0})}}, 0,
         "ui.drag: from and to must be a finite distance apart, in points"},
        {json{{"from", from}, {"to", to}, {"modifiers", json::array({1})}}, 0,
         "ui.drag: unknown modifier \"\" (command, shift, alt, ctrl)"},
        {json{{"from", from}, {"to", to}, {"button", "side"}}, 0,
         "ui.drag: unknown button \"side\" (primary, secondary, middle)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.params.dump());
        auto a = f.handle("ui.drag", row.params);
        if (row.batches == 0) {
            ASSERT_FALSE(a);
            EXPECT_EQ(a.error(), row.expected);
            continue;
        }
        ASSERT_TRUE(a) << a.error();
        EXPECT_EQ(std::get<control::action::Input>(*a).batches, row.batches);
        // No pass runs here to play the drag, so its batches would stay queued behind the next
        // row's.
        f.shared().queue.clear();
    }
    // The batches of a drag with Ctrl held: each led by the modifiers, then one clearing them.
    auto a = f.handle("ui.drag", json{{"from", from}, {"to", to}, {"modifiers", json::array({"cmd"})}});
    ASSERT_TRUE(a);
    EXPECT_EQ(std::get<control::action::Input>(*a).value,
              (json{{"dragged", json::array({json::array({10.0, 20.0}), json::array({110.0, 20.5})})}}));
    // A reference into the queue, good only while the queue is left alone.
    const auto& batches = f.shared().queue.back().batches;
    ASSERT_EQ(batches.size(), 12u);
    // Leaves out the last batch, which has the opposite job: it lets the modifiers go.
    for (std::size_t i = 0; i + 1 < batches.size(); ++i) {
        const auto* m = std::get_if<tk::event::Modifiers>(&batches[i].front());
        ASSERT_TRUE(m);
        EXPECT_EQ(m->held, tk::Modifiers::command_only());
    }
    const auto* last = std::get_if<tk::event::Modifiers>(&batches.back().front());
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->held.any());
    const auto* mid = std::get_if<tk::event::PointerMoved>(&batches[5].back());  // step 4 of 8
    ASSERT_TRUE(mid);
    // Two batches come before the first step, so index 5 holds step 4, halfway: 10 + 100 × 4 / 8 =
    // 60.
    EXPECT_EQ(mid->pos.x, 60.0f);
}

TEST(ControlMethods, QueueHoldsAtMost512Batches) {
    Fixture f;
    // One request with 500 batches. The limit counts batches, not requests, so a single large
    // request can nearly fill it.
    std::vector<control::Batch> many(500, control::Batch{tk::event::Text{"x"}});
    ASSERT_TRUE(f.ctl->after_input(many, json(true), f.now));
    // Empty batches, which count towards the limit like any other.
    auto batches = [](std::size_t n) { return std::vector<control::Batch>(n, control::Batch{}); };
    auto over = f.ctl->after_input(batches(13), json(true), f.now);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "too many synthetic input batches are already queued (limit 512)");
    // 500 + 13 = 513 is one too many. The request is refused as a whole, with none of its batches
    // queued.
    EXPECT_EQ(f.shared().queue.size(), 1u);
    // 500 + 12 = 512 reaches the limit exactly and is accepted.
    auto fits = f.ctl->after_input(batches(12), json(true), f.now);
    ASSERT_TRUE(fits);
    EXPECT_EQ(std::get<control::action::Input>(*fits).ids, std::vector<std::uint64_t>{2});
    EXPECT_EQ(f.shared().queue.size(), 2u);
}

// Both requests are sent before any pass, so they are queued under the same epoch. The click
// raises the host's epoch while the page draws, the next input hook passes it on, and the key no
// longer matches its target.
TEST(ControlMethods, InputQueuedUnderAnotherTargetIsDroppedWhole) {
    Fixture f;
    f.h.step();
    // The click opens a dialog; the key sent at once was meant for the page under it.
    auto click = f.client->send("ui.click", json{{"label", "Open"}});
    auto key = f.client->send("ui.key", json{{"key", "A"}});
    f.h.run(10);
    auto c = click.wait_until(Clock::now());
    // The click itself succeeds: the change it caused does not count against it.
    ASSERT_TRUE(c && *c);
    auto k = key.wait_until(Clock::now());
    ASSERT_TRUE(k);
    ASSERT_FALSE(*k);
    // An answer did arrive, and it is the error for a changed target, so the sender is not left
    // waiting.
    EXPECT_EQ(k->error(), control::kInputChanged);
    EXPECT_FALSE(f.h.ctx().input().key_down(tk::Key::A));
    // The key was dropped without undoing the click before it.
    EXPECT_EQ(f.clicks, std::vector<std::string>{"Open"});
}

// Moves the clock past the 5 s limit in the middle of a stroke and of a drag. Whatever was pressed
// must not stay pressed, but a key and a pointer button are let go in different ways.
TEST(ControlMethods, ExpiredInputLetsGoOfWhatItHeld) {
    Fixture f;
    f.h.step();
    // A key stroke whose release never came in time: released at the next pass.
    auto key = f.client->send("ui.key", json{{"key", "S"}, {"modifiers", json::array({"cmd"})}});
    f.h.step();  // handled and queued
    f.h.step();  // the press
    EXPECT_TRUE(f.h.ctx().input().key_down(tk::Key::S));
    // Six seconds, just past the limit, between the press and the release that is still queued.
    f.now += std::chrono::seconds(6);
    f.h.step();  // expired in the input hook, the release flushed into this pass
    EXPECT_FALSE(f.h.ctx().input().key_down(tk::Key::S));
    // Ctrl was pressed along with the key and must be let go with it, or later input would be read
    // as a shortcut.
    EXPECT_FALSE(f.h.ctx().input().modifiers.any());
    f.h.step();
    auto k = key.wait_until(Clock::now());
    ASSERT_TRUE(k);
    ASSERT_FALSE(*k);
    EXPECT_THAT(k->error(), testing::HasSubstr("did not happen within 5 s"));

    // A drag with the button down: no release at a stale place, the pointer is reset and the
    // host cancels its gestures.
    auto drag = f.client->send("ui.drag", json{{"from", json::array({5, 5})}, {"to", json::array({50, 50})}});
    f.h.run(3);
    // The drag's press has been played and its moves are still waiting, so it expires with the
    // button down.
    EXPECT_TRUE(f.h.ctx().input().pointer.is_down(tk::PointerButton::Primary));
    f.now += std::chrono::seconds(6);
    f.h.step();
    EXPECT_FALSE(f.h.ctx().input().pointer.is_down(tk::PointerButton::Primary));
    // The button is up without a change being reported, so no widget can take it for a click or a
    // drop.
    EXPECT_TRUE(f.h.ctx().input().pointer.changes.empty());
    f.h.step();
    // The count covers the whole test, so it also shows that the expired key stroke above asked
    // for no cancel.
    EXPECT_EQ(f.host.count("cancel_pointer_gestures"), 1u);
    auto d = drag.wait_until(Clock::now());
    ASSERT_TRUE(d && !*d);

    // Received later than the clock reads (a clock stepping back): kept.
    ASSERT_TRUE(f.ctl->after_input({control::Batch{}, control::Batch{}}, json(true), f.now + std::chrono::seconds(60)));
    {
        // The expiry works on the shared data, so the mutex is held around this direct call, and
        // the block ends the lock before the queue is read.
        std::lock_guard lock(f.ctl->shared()->mutex);
        control::plugin::expire_input(f.shared(), f.now);
    }
    // The age would be minus 60 s, which is not over the limit. The two earlier requests have left
    // the queue, so the one entry is this one.
    EXPECT_EQ(f.shared().queue.size(), 1u);
}

TEST(ControlMethods, KeyStrokesOfTwoRequestsDoNotInterleave) {
    Fixture f;
    f.h.step();
    ASSERT_TRUE(f.run("ui.focus", json{{"label", "Name"}}));
    auto first = f.client->send("ui.key", json{{"key", "A"}});
    auto second = f.client->send("ui.key", json{{"key", "B"}});
    // This pass only queues the strokes; the first press is played by the next one.
    f.h.step();  // both handled
    std::vector<std::pair<bool, bool>> held;  // A, B down after each pass
    for (int i = 0; i < 5; ++i) {
        // One batch is played in each pass, so the state after a pass shows exactly one press or
        // release.
        f.h.step();
        held.emplace_back(f.h.ctx().input().key_down(tk::Key::A), f.h.ctx().input().key_down(tk::Key::B));
    }
    EXPECT_EQ(held[0], std::make_pair(true, false));
    // A is up again before B goes down. Were the batches mixed, both keys would be down together,
    // or B would come before A's release.
    EXPECT_EQ(held[1], std::make_pair(false, false));
    EXPECT_EQ(held[2], std::make_pair(false, true));
    EXPECT_EQ(held[3], std::make_pair(false, false));
    EXPECT_TRUE(first.wait_until(Clock::now()));
    EXPECT_TRUE(second.wait_until(Clock::now()));
}

// Takes coordinates from the tree at 150 % and sends them back unconverted; click and drag have to
// land where the tree says the widget is.
TEST(ControlMethods, PointsAreTheTreesAtAnyScaleAndCommandIsCtrl) {
    Fixture f;
    f.h.ctx().set_zoom_factor(1.5f);
    f.h.step();
    // The centre as the tree gives it, in points after the scale.
    const tk::Vec2 at = f.h.get(tk::Role::Button, "ä").bounds.center();
    ASSERT_TRUE(f.run("ui.click", json{{"x", at.x}, {"y", at.y}}));
    EXPECT_EQ(f.clicks, std::vector<std::string>{"ä"});
    // A drag ends where it was asked to.
    ASSERT_TRUE(f.run("ui.drag", json{{"from", json::array({5, 5})}, {"to", json::array({at.x, at.y})}}));
    ASSERT_TRUE(f.h.ctx().input().pointer.pos);
    // Compared as floats, since the coordinates went through JSON and the scale on their way.
    EXPECT_FLOAT_EQ(f.h.ctx().input().pointer.pos->x, at.x);
    EXPECT_FLOAT_EQ(f.h.ctx().input().pointer.pos->y, at.y);

    // "cmd" is Ctrl here, as a real Ctrl press; the modifiers are let go of afterwards.
    ASSERT_TRUE(f.run("ui.key", json{{"key", "s"}, {"modifiers", json::array({"cmd"})}}));
    // The page counts the stroke only if it arrives with Ctrl, so "cmd" was turned into Ctrl and
    // the lower-case "s" was accepted as the key.
    EXPECT_EQ(f.saves, 1);
    ASSERT_TRUE(f.run("ui.key", json{{"key", "S"}, {"modifiers", json::array({"alt"})}}));
    // S with Alt is a different stroke and leaves the count as it was.
    EXPECT_EQ(f.saves, 1);
    f.h.step();
    EXPECT_FALSE(f.h.ctx().input().modifiers.any());
}

}  // namespace

}  // namespace methods_test
