// Restoring a stored text key by key: one bad or boundary value per row, and only that key
// may differ from the defaults afterwards.

#include "support.hpp"

#include <filesystem>
#include <fstream>

namespace prefs_test {

namespace restore_test {

namespace {

// One line of the table below: a key, the value put into the settings text for it, and the value
// the next save has to hold. A row runs through restore() on a fresh application and is judged by
// the text persist() writes, parsed again by written(), so both directions are exercised together.
// A null expected asks for the default, whereas the text "null", as in a docking_right row, asks
// for a JSON null.
struct Row {
    // Placed between quotes without escaping and then used to index the saved objects, so it has
    // to be a plain top-level key that a save writes.
    const char* key;
    const char* stored;    // the key's stored value as JSON
    const char* expected;  // what the next save writes for it; null: the default
};

TEST(PrefsRestore, EachKeyStandsAlone) {
    // The baseline is a save by an application that restored nothing, so changing a default needs
    // no edit to the rows whose expected is null.
    const Json defaults = written(*make_app());
    // Some numbers are pulled into range and others are refused: combine_zoom 9 becomes 5.0, while
    // ui_scale 3.5 falls back to the default. Expected decimals such as 0.6000000238418579 are the
    // single-precision value widened to double, so combine_zoom 0.1 is raised to 0.6 and saved in
    // that longer form. Rows on either side of a limit belong together, as fill_text_size 300 and
    // 301 do.
    const Row rows[] = {
        {"combine_zoom", "9", "5.0"},
        {"combine_zoom", "0.1", "0.6000000238418579"},
        {"combine_zoom", "\"2\"", nullptr},
        {"organize_zoom", "0.2", "0.5"},
        {"organize_zoom", "1e39", nullptr},  // infinite in single precision
        {"fill_text_size", "3.5", nullptr},
        {"fill_text_size", "301", nullptr},
        {"fill_text_size", "4", "4.0"},
        {"fill_text_size", "300", "300.0"},
        {"ui_scale", "3.0", "3.0"},
        {"ui_scale", "1.1", "1.100000023841858"},
        {"ui_scale", "3.5", nullptr},
        {"ui_scale", "0.4", nullptr},
        {"ui_scale", "\"2\"", nullptr},
        {"default_zoom", "\" FIT-PAGE \"", "\"fit-page\""},
        {"default_zoom", "\"150 %\"", "\"150%\""},
        {"default_zoom", "\"7%\"", nullptr},
        {"default_zoom", "\"6401\"", nullptr},
        {"default_zoom", "6401", nullptr},
        {"default_layout", "\" TWO-UP \"", "\"two-up\""},
        {"default_layout", "\"two-up-single\"", "\"two-page\""},
        {"default_layout", "\"double\"", nullptr},
        {"print_paper", "\"a4\"", nullptr},
        {"print_paper", "\"A4\"", "\"A4\""},
        {"print_paper", "null", nullptr},
        {"theme", "\"dark\"", nullptr},
        {"theme", "\"Light\"", "\"Light\""},
        {"scroll_speed", "\"FAST\"", nullptr},
        {"scroll_speed", "\"slow\"", "\"slow\""},
        {"animation_effects", "\"off\"", "\"off\""},
        {"default_mode", "\"Sign\"", nullptr},
        {"default_mode", "\"read\"", "\"read\""},
        {"units", "\"points\"", "\"points\""},
        {"units", "\"metres\"", nullptr},
        {"language", "\"AUTO\"", "\"auto\""},
        {"language", "\" de\"", nullptr},
        {"language", "\"DE\"", "\"de\""},
        {"author", "\"   \"", nullptr},
        {"author", "\"  Ada \"", "\"Ada\""},
        {"docking_right", "null", "null"},
        {"docking_right", "\"Layers\"", "\"Layers\""},
        {"docking_right", "\"layers\"", "null"},
        {"combine_view", "\"list\"", "\"list\""},
        {"combine_view", "\"List\"", nullptr},
        {"combine_columns", R"({"order":["name","name","pages","size","modified"],"widths":[1,2,3]})",
         nullptr},
        {"combine_columns", R"({"order":["warnings","modified","size","pages","name"],"widths":[1,2,3,4,5]})",
         R"({"order":["warnings","modified","size","pages","name"],"widths":[1.0,2.0,3.0,4.0,5.0]})"},
        {"combine_columns", R"({"order":[{"warnings":null},"modified","size","pages","name"]})",
         R"({"order":["warnings","modified","size","pages","name"],"widths":null})"},
        // Widths a float cannot hold are no widths; the order stays.
        {"combine_columns", R"({"order":["warnings","modified","size","pages","name"],"widths":[1,2,1e39,4,5]})",
         R"({"order":["warnings","modified","size","pages","name"],"widths":null})"},
        {"combine_columns", R"({"order":["warnings","modified","size","pages","name"],"widths":[1,2,3,4,-1e300]})",
         R"({"order":["warnings","modified","size","pages","name"],"widths":null})"},
        {"combine_columns", R"({"order":["warnings","modified","Size","pages","name"]})", nullptr},
        {"combine_columns", R"({"order":[{"warnings":1},"modified","size","pages","name"]})", nullptr},
        {"combine_columns",
         R"({"order":[{"warnings":null,"size":null},"modified","size","pages","name"]})", nullptr},
        {"reading_colors", R"({"params":{"text":[0,0,0],"background":[255,255,255],"only_black":true}})",
         nullptr},
        {"reading_colors",
         R"({"params":{"text":[1,2,3],"background":[4,5,6],"only_black":true,"line_art":false}})",
         R"({"params":{"background":[4,5,6],"line_art":false,"only_black":true,"text":[1,2,3]}})"},
        {"reading_colors", R"({"params":{"text":[1,2,300],"background":[4,5,6],"only_black":true,"line_art":false}})",
         nullptr},
        {"highlight_fields", "0", nullptr},
        {"highlight_fields", "false", "false"},
        {"date_format", "\"yyyy-mm-dd\"", "\"yyyy-mm-dd\""},
        {"date_format", "12", nullptr},
        {"date_language", "\"xx-nowhere\"", nullptr},
        {"date_language", "\"fr\"", "\"fr\""},
        {"pinned_folders", R"(["/a/","relative","/a",7,"  /b  ","/c\\","/"])", R"(["/a","/b","/c","/"])"},
        {"pinned_folders",
         R"(["/1","/2","/1","/3","/4","/5","/6","/7","/8","/9","/10"])",
         R"(["/1","/2","/3","/4","/5","/6","/7","/8"])"},
        {"pinned_folders", "\"/a\"", nullptr},
        {"recent", R"([{"name":"a.pdf","path":"/","pages":1}])", nullptr},
        {"last_views",
         R"([{"path":"/a.pdf","zoom":"5%","display":"single"},{"path":"/b.pdf","zoom":"80%","display":"odd"},
             {"path":"/c.pdf","zoom":"fit-width","display":"TWO-UP","page":-1,"cover":"yes"},
             {"path":"","zoom":"fit-width","display":"single"}])",
         R"([{"cover":false,"display":"TWO-UP","page":0,"path":"/c.pdf","zoom":"fit-width"}])"},
        {"comment_styles", R"([{"tool":"comment.NOTE","opacity":0.5}])", nullptr},
        {"javascript", "\"yes\"", nullptr},
        {"javascript", "false", "false"},
        {"custom_stamps", "{}", nullptr},
        {"sign_graphic", "\"name\"", nullptr},
        {"sign_graphic", "\"FillSign\"", "\"FillSign\""},
        {"digital_ids", R"([{"path":"/k.p12","name":"K","issuer":"I","email":"e"}])", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(fmt::format("{} = {}", row.key, row.stored));
        // A new application for each row keeps a value accepted by one row from showing up as a
        // changed neighbour in the next.
        auto app = make_app();
        // Doubled braces are literal braces to fmt, so the first row yields {"combine_zoom":9}.
        // The stored value goes in as raw JSON, which is why strings in the table carry their own
        // quotes.
        app->restore(fmt::format(R"({{"{}":{}}})", row.key, row.stored));
        const Json got = written(*app);
        for (const auto& [key, value] : defaults.items()) {
            // The row's own key may differ from the default and is compared separately below.
            if (key == row.key) continue;
            EXPECT_EQ(got[key], value) << "key " << key;
        }
        // Both sides are parsed JSON, so the order of object members does not matter, but the
        // order of array elements does, as in pinned_folders.
        const Json want = row.expected ? Json::parse(row.expected) : defaults[row.key];
        EXPECT_EQ(got[row.key], want);
    }
}

// Elements are applied in array order, and within one element each member is taken, limited or
// skipped by itself. A bad member therefore does not cost its neighbours, and the text in the
// middle of the array does not stop the elements after it.
TEST(PrefsRestore, CommentStylesMergeMemberByMember) {
    using quorvant_ui::tools::comments::CommentTool;
    auto app = make_app();
    app->restore(R"({"comment_styles":[
        {"tool":"comment.note","opacity":5},
        {"tool":"comment.ink","fill":[0.5,2,-1]},
        {"tool":"comment.ink","fill":null,"width":0.1,"color":[1,1]},
        "not an object",
        {"tool":"comment.line","color":[0.2,0.4,0.6],"fill":"red","width":40},
        {"tool":"comment.freetext","width":0},
        {"tool":"comment.square","width":0.2}]})");
    const auto& p = app->comment_prefs;
    // The stored opacity 5 is limited to 1.0 rather than refused.
    EXPECT_EQ(p.style(CommentTool::Note).opacity, 1.0);
    // The note element has no color member, so its colour has to stay what it was without the
    // text.
    EXPECT_EQ(p.style(CommentTool::Note).colour, (std::array<double, 3>{1, 0.82, 0}));
    EXPECT_FALSE(p.style(CommentTool::Ink).fill);  // the later element wins
    // Width 0.1 is raised to 0.5 although the same element holds an unusable color.
    EXPECT_EQ(p.style(CommentTool::Ink).width, 0.5);
    // A color of two numbers is not taken, and the colour the tool had before remains.
    EXPECT_EQ(p.style(CommentTool::Ink).colour, (std::array<double, 3>{0, 0.4, 0.87}));
    EXPECT_EQ(p.style(CommentTool::Line).colour, (std::array<double, 3>{0.2, 0.4, 0.6}));
    // The text "red" is no colour triple, so the line stays without a fill while its color and
    // width are still read.
    EXPECT_FALSE(p.style(CommentTool::Line).fill);
    // Width 40 is cut to the upper limit of 12.
    EXPECT_EQ(p.style(CommentTool::Line).width, 12.0);
    // A text box's width 0 (no border) survives; any other width below 0.5 is raised.
    EXPECT_EQ(p.style(CommentTool::FreeText).width, 0.0);
    EXPECT_EQ(p.style(CommentTool::Square).width, 0.5);
    // A save and a restore keep the text box without a border.
    auto again = make_app();
    again->restore(app->persist());
    EXPECT_EQ(again->comment_prefs.style(CommentTool::FreeText).width, 0.0);
    // Equal sizes show that the round trip neither adds nor loses a style entry.
    EXPECT_EQ(again->comment_prefs.styles.size(), app->comment_prefs.styles.size());
}

TEST(PrefsRestore, TextsThatReadAsNothing) {
    // Not JSON: nothing changes, the signing keys included; a top-level array: only the keys
    // that are always assigned take their defaults.
    for (const char* text : {"{\"theme\":\"Dark\",", "[{\"theme\":\"Dark\"}]", "", "nul"}) {
        SCOPED_TRACE(text);
        auto app = make_app();
        // The values set from here on differ from a fresh application's, so a key that was reset
        // can be told from one that was left alone.
        app->ui_scale = 2.0f;
        app->combine_columns.widths = std::array<float, 5>{1, 2, 3, 4, 5};
        app->last_session.files.push_back({"/x.pdf", 1});
        app->saved_signature = quorvant_ui::app::SavedSig{quorvant_ui::app::SavedSig::Typed{"Ada"}};
        app->custom_stamps.push_back({"c", "n", "f", 0, {1}});
        app->restore(text);
        // The array is the one text here that parses. Reading text[0] is fine for the empty text
        // too, since it yields the terminating zero.
        const bool json = text[0] == '[';
        EXPECT_EQ(app->ui_scale.has_value(), !json);
        EXPECT_EQ(app->combine_columns.widths.has_value(), !json);
        EXPECT_EQ(app->last_session.files.empty(), json);
        // The Dark inside the array must not be picked up: a settings object wrapped in an array
        // is not searched for keys.
        EXPECT_EQ(app->theme, quorvant_ui::app::Theme::System);
        // The signature survives in both cases, unlike the stamps, which the array text empties.
        EXPECT_TRUE(app->saved_signature);
        EXPECT_EQ(app->custom_stamps.empty(), json);  // a missing key empties the stamps
    }
    // A value nested deeper than any setting is refused as unreadable rather than risking
    // the stack when it would be copied or written back.
    auto app = make_app();
    // The brackets are balanced and theme is valid, so depth alone is the reason for refusal.
    // Theme staying at System shows that the whole text is dropped, not just side_panels.
    app->restore("{\"theme\":\"Dark\",\"side_panels\":" + std::string(100000, '[') +
                 std::string(100000, ']') + "}");
    EXPECT_EQ(app->theme, quorvant_ui::app::Theme::System);
}

TEST(PrefsRestore, EveryKeyOfTheWrongTypeGivesTheDefaults) {
    const Json defaults = written(*make_app());
    // An object with an unknown member and a null are wrong for the keys of a default save, apart
    // from the null that docking_right accepts.
    for (const Json& wrong : {Json::object({{"x", 1}}), Json(nullptr)}) {
        SCOPED_TRACE(wrong.dump());
        Json stored = Json::object();
        // The keys come from the default save, so a newly added setting is covered without
        // touching this test.
        for (const auto& [key, value] : defaults.items()) stored[key] = wrong;
        auto app = make_app();
        app->restore(stored.dump());
        Json got = written(*app);
        // A right-dock page that names none clears the page.
        EXPECT_EQ(got["docking_right"], nullptr);
        // With this one exception put back, the objects can be compared as a whole, which also
        // catches a key that appears in just one of them.
        got["docking_right"] = defaults["docking_right"];
        EXPECT_EQ(got, defaults);
    }
}

TEST(PrefsRestore, RecentFilesAndTheSession) {
    // The process number in the name keeps test processes running at the same time out of each
    // other's directory.
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("qv-prefs-recent-{}", ::getpid());
    std::filesystem::create_directories(dir);
    const auto kept = (dir / "kept.pdf").string();
    // The temporary stream closes at the end of the statement, so the file is on disk before
    // restore() looks for it. The gone.pdf named below is never created.
    std::ofstream(kept) << "%PDF-1.7";
    // The unknown member x must not cost the second entry its place.
    Json recent = Json::array({{{"name", "gone"}, {"path", (dir / "gone.pdf").string()}, {"pages", 1}, {"size", 2}},
                               {{"name", "kept"}, {"path", kept}, {"pages", 3}, {"size", 8}, {"x", 1}}});
    Json files = Json::array();
    files.push_back({{"path", ""}, {"page", 1}});
    // Seventy usable paths follow the empty one, enough to go past the limit of 64.
    for (int i = 0; i < 70; ++i) files.push_back({{"path", fmt::format("/s/{}.pdf", i)}, {"page", i}});
    auto app = make_app();
    app->restore(Json{{"recent", recent}, {"last_session", {{"files", files}, {"active", 3}}}}.dump());
    // The entry for the file that does not exist is dropped, and the next check needs an element
    // 0.
    ASSERT_EQ(app->recent.size(), 1u);
    EXPECT_EQ(app->recent[0], (quorvant_ui::state::RecentFile{"kept", kept, 3, 8}));
    // An empty path does not count towards the 64.
    ASSERT_EQ(app->last_session.files.size(), 64u);
    EXPECT_EQ(app->last_session.files[0], (quorvant_ui::persist::settings::SessionFile{"/s/0.pdf", 0}));
    // Had the empty path used up a place, the last one kept would be /s/62.pdf.
    EXPECT_EQ(app->last_session.files[63].path, "/s/63.pdf");
    // The stored active index 3 is not carried over from this text.
    EXPECT_FALSE(app->last_session.active);
    std::filesystem::remove_all(dir);
}

// Restored folders are listed afresh: the old listings and expanded folders go, and the home
// screen scans at its next frame; without the key nothing of the home screen changes.
TEST(PrefsRestore, PinnedFoldersAreScannedAfresh) {
    auto app = make_app();
    app->folder_listings = {{"/old", {}, 3, false}};
    app->expanded_folders = {"/old"};
    // A text without pinned_folders comes first, to show that the listing and the flag react to
    // that key and not to any restore.
    app->restore(Json{{"theme", "Light"}}.dump());
    EXPECT_EQ(app->folder_listings.size(), 1u);
    EXPECT_FALSE(app->force_pinned_refresh);
    // Both spellings name one folder: the trailing slash is cut before duplicates are dropped, so
    // a single entry is left.
    app->restore(Json{{"pinned_folders", Json::array({"/srv/scans", "/srv/scans/"})}}.dump());
    EXPECT_EQ(app->pinned_folders, (std::vector<std::string>{"/srv/scans"}));
    EXPECT_TRUE(app->folder_listings.empty());
    EXPECT_TRUE(app->expanded_folders.empty());
    EXPECT_TRUE(app->force_pinned_refresh);
}

TEST(PrefsRestore, RememberedViewsKeepTheFirstHundred) {
    Json views = Json::array();
    for (int i = 0; i < 150; ++i) {
        // These entries leave out page and cover, and are still accepted.
        views.push_back({{"path", fmt::format("/v/{}.pdf", i)}, {"zoom", "fit-width"}, {"display", "single"}});
    }
    auto app = make_app();
    app->restore(Json{{"last_views", views}}.dump());
    ASSERT_EQ(app->last_views.size(), 100u);
    // The last entry being number 99 shows that the cut takes the end of the list, not its
    // beginning.
    EXPECT_EQ(app->last_views.back().path, "/v/99.pdf");
}

TEST(PrefsRestore, ThemeBeforeAndAfterTheFirstFrame) {
    auto app = make_app();
    app->restore(R"({"theme":"Dark"})");
    EXPECT_EQ(app->theme, quorvant_ui::app::Theme::Dark);
    EXPECT_TRUE(app->dark);  // the first frame installs dark visuals from this flag
    // No frame runs between this call and the check, so the call itself has to update the flag.
    app->set_theme_preference(quorvant_ui::app::Theme::System);
    EXPECT_FALSE(app->dark);
}

}  // namespace

}  // namespace restore_test

}  // namespace prefs_test
