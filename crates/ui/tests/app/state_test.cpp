// The application's state right after construction and its small value types.

#include "quorvant_ui/app/quorvant_app.hpp"

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

namespace state_test {

namespace {

using quorvant_ui::app::QuorvantApp;
using quorvant_ui::state::ActiveTool;
using quorvant_ui::state::LeftPanel;
using quorvant_ui::state::Mode;
using quorvant_ui::state::RecentFile;
using quorvant_ui::state::RightPanel;

TEST(AppState, DefaultsAfterConstruction) {
    // No frame is run and no fixture is used, so these values come from the constructor alone.
    QuorvantApp app;
    EXPECT_FALSE(app.active);
    EXPECT_FALSE(app.dialog);
    EXPECT_FALSE(app.toast);
    EXPECT_FALSE(app.is_preparing());
    EXPECT_FALSE(app.open_worker) << "construction starts no thread";
    EXPECT_EQ(app.language, "auto");
    EXPECT_EQ(app.mode, Mode::AllTools);
    EXPECT_EQ(app.left_panel, LeftPanel::all_tools());
    EXPECT_TRUE(app.left_panel_open);
    EXPECT_EQ(app.right_choice, RightPanel(RightPanel::Comments));
    EXPECT_EQ(app.tool.kind, ActiveTool::Kind::Select);
    EXPECT_EQ(app.close_prompt_focus, 2);
    EXPECT_EQ(app.fill_text_size, 10.0);
    EXPECT_EQ(app.window_title, "");
    EXPECT_TRUE(app.session.documents.empty());
    EXPECT_EQ(app.auto_save_interval(), std::chrono::seconds(30));
    auto clear = app.clear_color({});
    // Channels are fractions of 1, so 8 of 255 is about 0.031 and 180 of 255 about 0.706.
    EXPECT_FLOAT_EQ(clear[0], 8.0f / 255);
    EXPECT_FLOAT_EQ(clear[3], 180.0f / 255);
}

TEST(AppState, ModeParsesItsJsonNamesExactly) {
    struct Row {
        const char* text;
        std::optional<Mode> want;
    };
    // The refused rows cover a wrong capital, a cut-off name, empty text and the debug name, which
    // parse must not take for the JSON name.
    const Row rows[] = {
        {"all", Mode::AllTools}, {"read", Mode::Read}, {"edit", Mode::Edit},
        {"convert", Mode::Convert}, {"sign", Mode::Sign}, {"All", std::nullopt},
        {"al", std::nullopt}, {"", std::nullopt}, {"AllTools", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        auto got = Mode::parse(r.text);
        // Once both sides agree on having a value, the one test of got below also covers the
        // dereference of want.
        ASSERT_EQ(got.has_value(), r.want.has_value());
        if (got) {
            EXPECT_EQ(got->value, r.want->value);
            EXPECT_EQ(got->json_name(), r.text);
        }
    }
    EXPECT_EQ(Mode(Mode::AllTools).debug_name(), "AllTools");
    EXPECT_EQ(RightPanel::parse("Accessibility"), RightPanel(RightPanel::Accessibility));
    // Case counts here too, but right panels have capitalised JSON names where modes have
    // lower-case ones.
    EXPECT_FALSE(RightPanel::parse("pages"));
    EXPECT_EQ(RightPanel(RightPanel::Compare).json_name(), "Compare");
    EXPECT_EQ(LeftPanel::of_tool("form").debug_name(), "Tool(\"form\")");
}

TEST(AppState, PreparingAFormDependsOnPanelToolAndPreview) {
    QuorvantApp app;
    app.left_panel = LeftPanel::of_tool("form");
    EXPECT_TRUE(app.is_preparing());
    // The preview wins over an open form panel.
    app.form_preview = true;
    EXPECT_FALSE(app.is_preparing());
    app.form_preview = false;
    app.left_panel_open = false;
    EXPECT_FALSE(app.is_preparing());
    // The field tool is enough by itself: the panel is still closed at this point.
    app.tool.kind = ActiveTool::Kind::Field;
    EXPECT_TRUE(app.is_preparing());
    // Back to the default tool, so that the remaining checks depend on the panel alone.
    app.tool = {};
    app.left_panel_open = true;
    app.left_panel = LeftPanel::calculation_order();
    EXPECT_TRUE(app.is_preparing());
    // One letter more than the form tool, which shows that the whole name is compared and not its
    // beginning.
    app.left_panel = LeftPanel::of_tool("forms");
    EXPECT_FALSE(app.is_preparing());
}

TEST(AppState, TwoNotificationsLeaveTheSecond) {
    QuorvantApp app;
    app.notify_tr("first");
    // Moved off zero so that the check below can tell a restarted age from one never touched.
    app.toast_age = 12;
    app.notify_fmt("Couldn't open {name}: {e}", {{"name", "a.pdf"}, {"e", "broken"}});
    EXPECT_EQ(app.toast, "Couldn't open a.pdf: broken");
    EXPECT_EQ(app.toast_age, 0);
}

TEST(AppState, RecentFileHasExactlyItsFourKeys) {
    RecentFile f{"a.pdf", "/tmp/a.pdf", 3, 1234};
    // The ordered type keeps the keys as written. The plain json type would sort them, putting
    // pages before path, and the order could not be checked.
    auto j = nlohmann::ordered_json::parse(f.to_json());
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "pages", "size"}));
    EXPECT_EQ(j["pages"], 3);
    EXPECT_EQ(j["size"], 1234);
}

}  // namespace

}  // namespace state_test
