// The stored text: its exact bytes for the defaults and for a full state, the round trip
// through restore, and the session and view lists that a save builds.

#include "support.hpp"

#include "quorvant_toolkit/store.hpp"
#include "quorvant_ui/persist/settings_json.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace prefs_test {

namespace format_test {

namespace {

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes the golden file instead of comparing when QV_UPDATE_REFERENCE=1.
void expect_golden(const std::string& text, const char* name) {
    const auto path = std::filesystem::path(QV_PREFS_GOLDEN_DIR) / name;
    if (const char* u = std::getenv("QV_UPDATE_REFERENCE"); u && std::string_view(u) == "1") {
        std::ofstream(path, std::ios::binary) << text;
    }
    EXPECT_EQ(text, read_file(path)) << "golden " << name;
}

TEST(PrefsFormat, DefaultsAreOneCompactSortedText) {
    auto app = make_app();
    const std::string text = app->persist();
    expect_golden(text, "defaults.json");
    // Restoring the text and saving again gives the same bytes.
    auto again = make_app();
    again->restore(text);
    EXPECT_TRUE(again->persist() == text) << "the defaults changed in their round trip";
    // Compact and sorted: parsing and writing again changes no byte.
    EXPECT_EQ(Json::parse(text).dump(), text);
    EXPECT_LT(text.find("\"combine_columns\""), text.find("\"comment_styles\""));
    EXPECT_LT(text.find("\"comment_styles\""), text.find("\"comments_panel_closed\""));
    EXPECT_NE(text.find("\"date_format\":\"m/d/yyyy\""), std::string::npos);
    EXPECT_NE(text.find("\"reading_colors\":{\"params\":null}"), std::string::npos);
}

// Every key set: a drawn signature, 70 open tabs, 90 remembered views, reading colours on, a
// combine width that is not finite.
std::unique_ptr<QuorvantApp> full_app() {
    auto tabs = std::make_shared<Tabs>();
    for (int i = 0; i < 70; ++i) tabs->files.emplace_back(fmt::format("/docs/open-{:02}.pdf", i), i);
    tabs->active = 3;
    auto app = make_app(tabs);
    for (int i = 0; i < 90; ++i) {
        app->last_views.push_back({fmt::format("/docs/closed-{:02}.pdf", i), "fit-page", "single",
                                   static_cast<std::uint64_t>(i), false});
    }
    app->reopen_last_session = true;
    app->reading_colors = quorvant_render::reading::ReadingParams{{250, 240, 200}, {20, 20, 30}, true, false};
    app->combine_columns.widths = std::array<float, 5>{120.5f, std::numeric_limits<float>::infinity(), 60, 80, 1.1f};
    app->combine_columns.order = {quorvant_ui::persist::settings::SortKey::Warnings,
                                  quorvant_ui::persist::settings::SortKey::Modified,
                                  quorvant_ui::persist::settings::SortKey::Size,
                                  quorvant_ui::persist::settings::SortKey::Pages,
                                  quorvant_ui::persist::settings::SortKey::Name};
    app->combine_view = quorvant_ui::persist::settings::CombineView::List;
    app->combine_zoom = 2.5f;
    app->organize_zoom = 1.1f;
    app->ui_scale = 1.25f;
    app->fill_text_size = 14;
    app->theme = quorvant_ui::app::Theme::Dark;
    app->language = "de";
    app->comment_prefs.author = "Ada Lovelace";
    app->units = quorvant_ui::persist::units::Unit::Millimetres;
    app->print_draft.paper = 4;
    app->right_choice = quorvant_ui::state::RightPanel::Pages;
    app->side_panels = {300, 410.5f, quorvant_ui::panels::side_panels::ToolsSide::Right};
    app->left_panel_open = false;
    app->pinned_folders = {"/home/ada/Scans", "/srv/shared"};
    app->recent = {{"tmp", "/tmp", 3, 1234}};  // a path that exists, so restore keeps it
    app->view_defaults = *app->view_defaults.with_zoom("150%");
    app->view_defaults.layout = quorvant_ui::canvas::PageLayout::TwoUp;
    app->view_defaults.continuous = false;
    app->view_defaults.page_gaps = false;
    app->view_defaults.highlight_fields = false;
    for (bool* b : {&app->always_default_view, &app->flatten_fill_sign, &app->comments_panel_closed,
                    &app->right_panel_closed, &app->comment_prefs.hide_empty_highlight_hover,
                    &app->comment_prefs.comment_tool_pinned, &app->system_title_bar}) {
        *b = true;
    }
    for (bool* b : {&app->restore_last_view, &app->reload_changed_files, &app->show_secured_notice}) {
        *b = false;
    }
    app->scroll_speed = quorvant_ui::canvas::scroll_speed::ScrollSpeed::Fast;
    app->animation_effects = quorvant_ui::app::AnimationEffects::Off;
    app->default_mode = quorvant_ui::state::Mode::Sign;
    EXPECT_TRUE(app->session.set_date_format("yyyy-mm-dd"));
    EXPECT_TRUE(app->session.set_date_language(std::string("fr")));
    auto& ink = app->comment_prefs.style_mut(quorvant_ui::tools::comments::CommentTool::Ink);
    ink.fill = std::array<double, 3>{0.25, 0.5, 1};
    ink.width = 3;
    using quorvant_ui::app::SavedSig;
    app->saved_signature = SavedSig{SavedSig::Drawn{{{{1.5f, 2}, {3, 4.25f}}, {}}}};
    app->saved_initials = SavedSig{SavedSig::Typed{"AL"}};
    // A remembered picture is kept as its own PNG: a 2 × 2 opaque black one.
    {
        const std::vector<std::uint8_t> png{
            0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00, 0x0B, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x60, 0x40, 0x06, 0x00, 0x00, 0x0E, 0x00, 0x01, 0xA9, 0x91, 0x73, 0xB1, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
        auto picture = quorvant_engine::signature_image::SignatureImage::from_bytes(png);
        EXPECT_TRUE(picture);
        if (picture) app->sign_graphic = quorvant_ui::persist::settings::SignGraphic::of_image(*picture);
    }
    app->digital_ids = {{"/keys/ada.p12", "Ada", "Test CA", "ada@example.org", "2030-01-01", std::nullopt},
                        {"keychain:ada", "Ada", "System", "ada@example.org", "2030-01-01", std::nullopt},
                        {"/keys/old.p12", "Old", "Test CA", "", "2020-01-01", "expired"}};
    app->custom_stamps = {{"Mine", "Approved", "approved.png", 0, {0x89, 'P', 'N', 'G'}}};
    quorvant_engine::actions::Action action;
    action.name = "Tidy";
    action.description = "Flatten and title";
    action.steps = {*quorvant_engine::actions::Step::from_id("flatten_comments", "ignored"),
                    *quorvant_engine::actions::Step::from_id("set_title", "Report")};
    app->saved_actions = {action};
    app->session.javascript_off = true;
    app->session.set_trusted_certificates({{0x30, 0x03, 0x02, 0x01, 0x05}});
    return app;
}

TEST(PrefsFormat, FullStateHasOneTextThatRoundTrips) {
    auto app = full_app();
    const std::string text = app->persist();
    expect_golden(text, "full.json");
    const Json j = Json::parse(text);
    // 70 open tabs: the first 64 in the session; 70 current views and then 30 remembered ones.
    EXPECT_EQ(j["last_session"]["files"].size(), 64u);
    EXPECT_EQ(j["last_session"]["active"], "/docs/open-03.pdf");
    ASSERT_EQ(j["last_views"].size(), 100u);
    EXPECT_EQ(j["last_views"][69]["path"], "/docs/open-69.pdf");
    EXPECT_EQ(j["last_views"][70]["path"], "/docs/closed-00.pdf");
    // The identity of a system store is never written.
    EXPECT_EQ(j["digital_ids"].size(), 2u);
    EXPECT_EQ(j["combine_columns"]["widths"][1], nullptr);
    EXPECT_EQ(j["combine_columns"]["widths"].size(), 5u);
    // Restoring gives the same text once the stand-ins for the tabs are there again, and the
    // certificates come back through the certificate reader.
    auto tabs = std::make_shared<Tabs>();
    for (int i = 0; i < 70; ++i) tabs->files.emplace_back(fmt::format("/docs/open-{:02}.pdf", i), i);
    tabs->active = 3;
    auto again = make_app(tabs);
    again->prefs_seams = std::make_shared<quorvant_ui::app::prefs::Seams>();
    again->prefs_seams->load_certificates = [](std::span<const std::uint8_t> pem)
        -> quorvant_core::Result<std::vector<std::vector<std::uint8_t>>, std::string> {
        const std::string block(pem.begin(), pem.end());
        const auto begin = block.find('\n') + 1;
        const auto end = block.find("\n-----END");
        auto der = quorvant_ui::persist::settings::base64_decode(block.substr(begin, end - begin));
        if (!der) return std::unexpected(std::string("no certificate"));
        return std::vector<std::vector<std::uint8_t>>{*der};
    };
    again->restore(text);
    // The one difference: a width written as null makes the stored widths unreadable, so the
    // list's own widths come back.
    Json expected = j;
    expected["combine_columns"]["widths"] = nullptr;
    const std::string second = again->persist();
    EXPECT_TRUE(second == expected.dump()) << "the full state changed in its round trip";
    // And from there on the text is stable.
    auto third = make_app(tabs);
    third->prefs_seams = again->prefs_seams;
    third->restore(second);
    EXPECT_TRUE(third->persist() == second);
}

TEST(PrefsFormat, SessionAndViewsFollowTheTabs) {
    // No document and reopening on: an empty session; off: null whatever is open.
    auto empty = make_app();
    empty->reopen_last_session = true;
    EXPECT_EQ(written(*empty)["last_session"], Json::parse(R"({"active":null,"files":[]})"));
    auto tabs = std::make_shared<Tabs>();
    tabs->files = {{"/d/a.pdf", 4}, {"/d/b.pdf", 0}};
    auto app = make_app(tabs);
    EXPECT_EQ(written(*app)["last_session"], nullptr);
    // A remembered view of an open file is written once, with the tab's view at its place;
    // the application's own list is left alone.
    app->last_views = {{"/d/x.pdf", "fit-page", "single", 1, false},
                       {"/d/b.pdf", "fit-page", "single", 9, false}};
    const Json views = written(*app)["last_views"];
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[1]["path"], "/d/b.pdf");
    EXPECT_EQ(views[1]["page"], 0);
    EXPECT_EQ(views[2]["path"], "/d/x.pdf");
    EXPECT_EQ(app->last_views.size(), 2u);
    // While quitting, the snapshot taken when the quit began is written.
    app->reopen_last_session = true;
    app->quitting = true;
    app->closing_session = quorvant_ui::app::SessionRecord{{"/d/gone.pdf"}, {7}, 0};
    EXPECT_EQ(written(*app)["last_session"],
              Json::parse(R"({"active":"/d/gone.pdf","files":[{"page":7,"path":"/d/gone.pdf"}]})"));
}

TEST(PrefsFormat, SaveWritesQuorvantAndLeavesTheFormerIdAlone) {
    const auto dir = std::filesystem::temp_directory_path() /
                     fmt::format("qv-prefs-store-{}", ::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string former = R"({"theme":"Dark","author":"Former","unknown_key":[1,2]})";
    {
        quorvant_toolkit::Store store(dir);
        store.set("ferrovista", former);
        ASSERT_TRUE(store.flush());
    }
    quorvant_toolkit::Store store(dir);
    auto app = make_app();
    // What start-up does: the former id's text when "quorvant" is absent.
    ASSERT_FALSE(store.get("quorvant"));
    app->restore(*store.get("ferrovista"));
    app->save(store);
    ASSERT_TRUE(store.flush());
    quorvant_toolkit::Store reread(dir);
    EXPECT_EQ(reread.get("ferrovista"), former);
    const Json j = Json::parse(*reread.get("quorvant"));
    EXPECT_EQ(j["theme"], "Dark");
    EXPECT_EQ(j["author"], "Former");
    EXPECT_FALSE(j.contains("unknown_key"));
    // The store holds personal data: owner only.
    const auto perms = std::filesystem::status(reread.path()).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    std::filesystem::remove_all(dir);
}

}  // namespace

}  // namespace format_test

}  // namespace prefs_test
