// Plugins in the pass, the pointer reset and the modifiers event, on the headless harness.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace plugin_test {

namespace qt = quorvant_toolkit;

namespace {

struct App final : qt::App {
    std::vector<std::string>* log;
    explicit App(std::vector<std::string>* l) : log(l) {}
    void raw_input_hook(qt::Context&, qt::RawInput& raw) override {
        log->push_back("app raw " + std::to_string(raw.events.size()));
    }
    void ui(qt::Ui& ui) override {
        log->push_back("ui");
        if (ui.button("Go").clicked()) log->push_back("clicked");
    }
};

struct Recorder final : qt::Plugin {
    std::string name;
    std::vector<std::string>* log;
    std::vector<qt::Event> inject;
    Recorder(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    std::string_view debug_name() const override { return name; }
    void input_hook(qt::Context&, qt::RawInput& raw) override {
        log->push_back(name + " in " + std::to_string(raw.events.size()));
        for (auto& e : inject) raw.events.push_back(e);
        inject.clear();
    }
    void output_hook(qt::Context&, const qt::FullOutput&, const qt::AccessTree& tree) override {
        log->push_back(name + " out " + (tree.find(qt::Role::Button, "Go") ? "tree" : "empty"));
    }
};

TEST(Plugins, RunAfterTheAppsRawInputHookAndSeeTheFinishedTree) {
    std::vector<std::string> log;
    qt::Harness h(std::make_unique<App>(&log));
    auto rec = std::make_shared<Recorder>("rec", &log);
    EXPECT_TRUE(h.ctx().add_plugin(rec));
    // Told apart by name: a second one of the same name is not added.
    EXPECT_FALSE(h.ctx().add_plugin(std::make_shared<Recorder>("rec", &log)));
    EXPECT_FALSE(h.ctx().add_plugin(nullptr));
    h.move_to({1, 1});
    h.step();
    EXPECT_EQ(log, (std::vector<std::string>{"app raw 1", "rec in 1", "ui", "rec out tree"}));

    // An injected access click reaches the widget in the same pass.
    const qt::Id go = h.get(qt::Role::Button, "Go").id;
    rec->inject.push_back(qt::event::Access{go, qt::AccessAction::Click, {}, {}});
    log.clear();
    h.step();
    EXPECT_EQ(log, (std::vector<std::string>{"app raw 0", "rec in 0", "ui", "clicked",
                                             "rec out tree"}));
}

TEST(Plugins, ResetPointerLetsGoOfAHeldPressWithoutAClick) {
    std::vector<std::string> log;
    qt::Harness h(std::make_unique<App>(&log));
    h.step();
    const qt::Vec2 at = h.get(qt::Role::Button, "Go").bounds.center();
    h.press(at);
    h.step();
    ASSERT_TRUE(h.ctx().input().pointer.is_down(qt::PointerButton::Primary));
    h.ctx().reset_pointer();
    EXPECT_FALSE(h.ctx().input().pointer.is_down(qt::PointerButton::Primary));
    EXPECT_FALSE(h.ctx().input().pointer.press_origin.has_value());
    log.clear();
    // The release that follows is of a press the toolkit no longer knows: no click.
    h.release(at);
    h.step();
    EXPECT_EQ(std::count(log.begin(), log.end(), "clicked"), 0);
    // And the next press and release click as usual.
    h.click(at);
    h.step();
    EXPECT_EQ(std::count(log.begin(), log.end(), "clicked"), 1);
}

TEST(Plugins, ModifiersEventSetsTheHeldModifiersFromItsPlaceOn) {
    qt::Harness h([](qt::Ui&) {});
    h.push(qt::event::Modifiers{qt::Modifiers::ctrl_only()});
    h.step();
    EXPECT_EQ(h.ctx().input().modifiers, qt::Modifiers::ctrl_only());
    h.push(qt::event::Modifiers{qt::Modifiers::shift_only()});
    h.push(qt::event::Modifiers{qt::Modifiers::none()});
    h.step();
    EXPECT_EQ(h.ctx().input().modifiers, qt::Modifiers::none());
}

}  // namespace

}  // namespace plugin_test
