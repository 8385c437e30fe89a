// The window's state as the control channel reports it: the members of every object with their
// JSON types, the numbers' kinds (1-based pages, floats widened), the documents of real files,
// and text that is not UTF-8.

#include "app/app_fixture.hpp"

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/state/dialog.hpp"

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace state_report_test {

namespace {

using namespace app_test;
namespace cv = quorvant_ui::canvas;
namespace st = quorvant_ui::state;
using nlohmann::json;

// The JSON shapes that a member may have. The OrNull kinds are for members that stay in the object
// with a null value when there is nothing to report, so a reader can count on the key.
enum class T { Bool, Object, ObjectOrNull, Text, TextOrNull, List, Unsigned, Float, Rect };

bool has_type(T t, const json& v) {
    switch (t) {
        case T::Bool: return v.is_boolean();
        case T::Object: return v.is_object();
        case T::ObjectOrNull: return v.is_object() || v.is_null();
        case T::Text: return v.is_string();
        case T::TextOrNull: return v.is_string() || v.is_null();
        case T::List: return v.is_array();
        // True only for numbers stored as unsigned. A count put into the report from a signed
        // integer fails here even when it is positive, although it would compare equal to 1u.
        case T::Unsigned: return v.is_number_unsigned();
        case T::Float: return v.is_number_float();
        case T::Rect:
            if (!v.is_array() || v.size() != 4) return false;
            // Null passes for a single coordinate because a viewport that has not been laid out
            // yet is reported as four nulls, not as one null.
            for (const json& x : v)
                if (!x.is_number_float() && !x.is_null()) return false;
            return true;
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return false;
}

using Members = std::vector<std::pair<std::string, T>>;

// The object has exactly these members, each of its type.
void expect_members(const json& o, const Members& want) {
    // The replacing dump keeps a failure message from throwing on text that is not UTF-8. A failed
    // assertion here leaves this helper only; the calling test goes on.
    ASSERT_TRUE(o.is_object()) << o.dump(-1, ' ', false, json::error_handler_t::replace);
    std::set<std::string> have, wanted;
    for (const auto& [k, v] : o.items()) have.insert(k);
    for (const auto& [k, t] : want) {
        wanted.insert(k);
        SCOPED_TRACE(k);
        // Indexing a const object with a key it lacks is undefined, so the lookup is guarded. A
        // missing key is not lost: the set comparison at the end reports it.
        if (o.contains(k)) {
            EXPECT_TRUE(has_type(t, o[k])) << o[k].dump();
        }
    }
    // Comparing whole sets catches an extra member as well as a missing one, so adding a member to
    // the report means adding it to the matching table below.
    EXPECT_EQ(have, wanted);
}

// The order of the entries does not matter, since the names are compared as sets. Members typed
// Object or List are checked here for their outer shape alone; the tests look inside them
// separately.
const Members kTop{
    {"active", T::ObjectOrNull},   {"close_prompt", T::Bool},      {"combine", T::Object},
    {"comment_tool_pinned", T::Bool}, {"default_mode", T::Text},   {"dialog", T::TextOrNull},
    {"documents", T::List},        {"home", T::Bool},              {"language", T::Text},
    {"left_panel", T::TextOrNull}, {"mode", T::Text},              {"notice", T::TextOrNull},
    {"palette_open", T::Bool},     {"password_prompt", T::Bool},   {"pending_opens", T::List},
    {"progress", T::ObjectOrNull}, {"quick_tool", T::Text},        {"right_panel", T::TextOrNull},
    {"side_panels", T::Object},    {"theme", T::Text},             {"theme_preference", T::Text},
    {"toast", T::ObjectOrNull},    {"tools_side", T::Text},
};
// Applies only while a document is active; otherwise the whole object is null and must not be
// passed to expect_members.
const Members kActive{
    {"auto_scrolling", T::Bool},   {"comment_composer_open", T::Bool}, {"continuous", T::Bool},
    {"doc", T::Unsigned},          {"find_open", T::Bool},         {"fit", T::Text},
    {"grid_zoom", T::Float},       {"layout", T::Text},            {"organize", T::Bool},
    {"page", T::Unsigned},         {"page_errors", T::List},       {"page_gaps", T::Bool},
    {"pages_on_screen", T::List},  {"raster_memory", T::Object},   {"selected_comment", T::ObjectOrNull},
    {"selected_pages", T::List},   {"thumbnail_zoom", T::Float},   {"viewport", T::Rect},
    {"zoom_percent", T::Float},
};
const Members kRaster{
    {"page_bytes", T::Unsigned},      {"page_count", T::Unsigned},      {"pending_requests", T::Unsigned},
    {"thumbnail_bytes", T::Unsigned}, {"thumbnail_count", T::Unsigned}, {"thumbnail_demand", T::Unsigned},
    {"tile_bytes", T::Unsigned},      {"tile_count", T::Unsigned},
};
// The path is null for a document opened from memory, which has a name but no file.
const Members kDocument{
    {"active", T::Bool}, {"dirty", T::Bool},       {"doc", T::Unsigned}, {"name", T::Text},
    {"pages", T::Unsigned}, {"path", T::TextOrNull}, {"tab", T::Unsigned},
};
const Members kCombine{
    {"entries", T::List},  {"expanded", T::List}, {"files", T::List},       {"preview", T::ObjectOrNull}, {"selected", T::List},
    {"showing", T::Bool},  {"thumbnails", T::List},  {"view", T::Text},            {"zoom", T::Float},
};
// Here tools_side sits beside the panel widths, and the top level carries a member of the same
// name, so both tables list it.
const Members kSidePanels{
    {"side_open", T::Bool},  {"side_panel", T::TextOrNull}, {"side_width", T::Float},
    {"tools_open", T::Bool}, {"tools_side", T::Text},       {"tools_width", T::Float},
};

std::string corpus(const char* name) { return (quorvant_testkit::corpus_dir() / name).string(); }

TEST(StateReport, EveryObjectHasItsMembersWithTheirTypes) {
    Fixture f;
    // Settled before and after the open, so that the page is drawn and the viewport known by the
    // time the state is read.
    f.settle();
    f.open("a.pdf", 3);
    f.settle();
    const json s = f.app->state();
    expect_members(s, kTop);
    expect_members(s["active"], kActive);
    expect_members(s["active"]["raster_memory"], kRaster);
    // Fatal, because indexing an empty const array on the next line would be undefined.
    ASSERT_EQ(s["documents"].size(), 1u);
    expect_members(s["documents"][0], kDocument);
    expect_members(s["combine"], kCombine);
    expect_members(s["side_panels"], kSidePanels);
    // The page is drawn, so its rectangle and the visible area are finite floats.
    ASSERT_FALSE(s["active"]["pages_on_screen"].empty());
    const json& shown = s["active"]["pages_on_screen"][0];
    EXPECT_EQ(shown["page"], 1u);
    EXPECT_TRUE(has_type(T::Rect, shown["rect"]));
    // Stricter than T::Rect, which would also let nulls through.
    for (const json& x : s["active"]["viewport"]) EXPECT_TRUE(x.is_number_float());
    EXPECT_EQ(s["active"]["page"], 1u) << "pages are 1-based";
    EXPECT_EQ(s["documents"][0]["tab"], 0u) << "tabs are 0-based";
    // The sum lets either count be zero: the page may be held as a whole image or as tiles, and
    // one of them is enough.
    EXPECT_GT(s["active"]["raster_memory"]["page_count"].get<std::uint64_t>() +
                  s["active"]["raster_memory"]["tile_count"].get<std::uint64_t>(),
              0u);
}

TEST(StateReport, WithNoDocumentTheActiveViewIsNullAndTheModeStillShows) {
    Fixture f;
    f.settle();
    // Set after settling and read without another frame, so the report has to take the mode
    // straight from the field.
    f.app->mode = st::Mode::Read;
    const json s = f.app->state();
    expect_members(s, kTop);
    EXPECT_TRUE(s["active"].is_null());
    EXPECT_EQ(s["home"], true);
    EXPECT_EQ(s["documents"], json::array());
    EXPECT_EQ(s["pending_opens"], json::array());
    // The two modes use different spellings: mode has the debug name, default_mode the JSON name.
    // The default also stays at all although the current mode was just changed to Read.
    EXPECT_EQ(s["mode"], "Read");
    EXPECT_EQ(s["default_mode"], "all");
    EXPECT_EQ(s["quick_tool"], "select");
    EXPECT_EQ(s["dialog"], nullptr);
    EXPECT_EQ(s["progress"], nullptr);
}

TEST(StateReport, BeforeTheFirstFrameTheViewportIsNull) {
    Fixture f;
    f.open("a.pdf", 1);
    const json s = f.app->state();
    // The nulls are in the value itself, not merely in its written text: a NaN or infinity stored
    // as a number would be written as null too, but would not compare equal to nullptr.
    EXPECT_EQ(s["active"]["viewport"], json::array({nullptr, nullptr, nullptr, nullptr}));
    // Nothing is drawn yet, and nothing throws on the way out.
    EXPECT_EQ(s["active"]["pages_on_screen"], json::array());
    EXPECT_NE(s.dump(-1, ' ', false, json::error_handler_t::replace).find("\"viewport\":[null"),
              std::string::npos);
}

TEST(StateReport, AViewWhoseDocumentIsGoneIsLeftOutAndTheNextKeepsItsTab) {
    Fixture f;
    f.open("a.pdf", 1);
    f.open("b.pdf", 2);
    f.open("c.pdf", 3);
    // The id is copied first because the next line removes the document from the session while its
    // view stays in docs, which leaves a view that points at nothing.
    const auto gone = f.app->docs[1].doc;
    std::erase_if(f.app->session.documents, [&](const auto& d) { return d.id == gone; });
    const json docs = f.app->state()["documents"];
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0]["name"], "a.pdf");
    EXPECT_EQ(docs[0]["tab"], 0u);
    EXPECT_EQ(docs[1]["name"], "c.pdf");
    // The tab is the index into docs, not the position in this list: c.pdf is second here but
    // third among the views, so it keeps 2 and a client can still address it.
    EXPECT_EQ(docs[1]["tab"], 2u);
    EXPECT_EQ(docs[1]["pages"], 3u);
    // The last document opened is the active one, and dropping b.pdf from the session does not
    // move that.
    EXPECT_EQ(docs[1]["active"], true);
    EXPECT_EQ(docs[0]["path"], nullptr) << "opened from memory";
}

TEST(StateReport, NumbersOfTheActiveView) {
    struct Row {
        float zoom;
        double percent;
        const char* text;
    };
    // The percentage is rounded to a whole number yet stays a float. 0.125 gives 12.5, which goes
    // up to 13 and not to the even 12; 0.994 gives 99.4 and goes down to 99. The text column
    // proves the kind, as an integer would be written without the .0.
    for (const Row& r : {Row{0.125f, 13.0, "13.0"}, Row{1.25f, 125.0, "125.0"},
                         Row{0.994f, 99.0, "99.0"}, Row{2.0f, 200.0, "200.0"}}) {
        SCOPED_TRACE(r.zoom);
        Fixture f;
        f.open("a.pdf", 4);
        f.app->docs[0].zoom = r.zoom;
        const json z = f.app->state()["active"]["zoom_percent"];
        ASSERT_TRUE(z.is_number_float());
        EXPECT_EQ(z.get<double>(), r.percent);
        EXPECT_EQ(z.dump(), r.text);
    }
    Fixture f;
    f.open("a.pdf", 4);
    cv::DocView& v = f.app->docs[0];
    // Picked out of order and 0-based; the report must give them sorted and 1-based, so 2, 0, 1
    // becomes 1, 2, 3.
    const std::vector<cv::PageIndex> picked{2, 0, 1};
    v.select_pages(picked);
    v.page = 3;
    v.organize_zoom = 0.1f;
    // Both numbers are 0-based here and both are raised by one in the report: page 2 becomes 3 and
    // index 0 becomes 1.
    v.selected_comment = cv::SelectedComment{2, 0};
    const json a = f.app->state()["active"];
    EXPECT_EQ(a["selected_pages"], json::array({1, 2, 3}));
    EXPECT_EQ(a["page"], 4u);
    EXPECT_EQ(a["selected_comment"], json({{"index", 1}, {"page", 3}}));
    // A float widens exactly: 0.1f is not 0.1.
    EXPECT_EQ(a["grid_zoom"].dump(), "0.10000000149011612");
    EXPECT_EQ(a["thumbnail_zoom"].dump(), "1.0");
    EXPECT_EQ(a["fit"], "Width");
    EXPECT_EQ(a["layout"], "Single");
}

TEST(StateReport, TheCombineWorkspaceShowsOnlyOnTheHomeScreen) {
    Fixture f;
    f.app->combine_tab.open = true;
    f.app->combine_tab.active = true;
    // 1.25 is exact in a float, so widening adds no digits, unlike 0.1f in the test above.
    f.app->combine_zoom = 1.25f;
    json c = f.app->state()["combine"];
    EXPECT_EQ(c["showing"], true);
    EXPECT_EQ(c["view"], "grid");
    EXPECT_EQ(c["zoom"].dump(), "1.25");
    EXPECT_EQ(c["files"], json::array());
    EXPECT_EQ(c["preview"], nullptr);
    f.open("a.pdf", 1);
    // Set again after the open, so that whatever opening did to these flags, the false below can
    // only come from the active document.
    f.app->combine_tab.open = true;
    f.app->combine_tab.active = true;
    f.app->combine_view = quorvant_ui::persist::settings::CombineView::List;
    c = f.app->state()["combine"];
    EXPECT_EQ(c["showing"], false) << "a document tab is active";
    EXPECT_TRUE(c["files"].is_array());
    EXPECT_EQ(c["view"], "list");
    EXPECT_EQ(f.app->state()["home"], false);
    // The staged files as the tab lists them, in their order, with what each row shows.
    for (const char* name : {"one.pdf", "two.pdf", "three.pdf"}) {
        quorvant_ui::workflows::combine_ui::files::CombineFile file;
        file.name = name;
        file.page_count = 4;
        // One side is made a std::string so that the text is compared and not two pointers.
        file.range = name == std::string("two.pdf") ? "2-3" : "";
        f.app->combine_files.push_back(std::move(file));
    }
    f.app->combine_files[2].problem = "the file could not be read";
    c = f.app->state()["combine"];
    EXPECT_EQ(c["files"], json::array({"one.pdf", "two.pdf", "three.pdf"}));
    ASSERT_EQ(c["entries"].size(), 3u);
    // The pages member is the page count of the file, so it stays 4 even though the range takes
    // just two of them. A row without a problem says null instead of dropping the key.
    EXPECT_EQ(c["entries"][1], json({{"name", "two.pdf"}, {"pages", 4}, {"problem", nullptr}, {"range", "2-3"}}));
    EXPECT_EQ(c["entries"][2]["problem"], "the file could not be read");
}

// The last toast stays readable, with its age, after it has faded from the screen.
TEST(StateReport, TheLastToastIsKeptWithItsAge) {
    Fixture f;
    EXPECT_EQ(f.app->state()["toast"], nullptr);
    f.app->show_toast("Saved report.pdf");
    f.settle();
    json t = f.app->state()["toast"];
    ASSERT_TRUE(t.is_object());
    EXPECT_EQ(t["text"], "Saved report.pdf");
    // Compared with the application's own toast rather than with true, so the check holds whether
    // or not the toast is still up after settling.
    EXPECT_EQ(t["showing"], f.app->toast.has_value());
    EXPECT_GE(t["age"].get<double>(), 0.0);
    // Clears only the toast on screen; the report must still find the text in what the application
    // keeps apart from it.
    f.app->toast.reset();
    t = f.app->state()["toast"];
    EXPECT_EQ(t["text"], "Saved report.pdf");
    EXPECT_EQ(t["showing"], false);
}

TEST(StateReport, QuickToolNames) {
    using K = st::ActiveTool::Kind;
    struct Row {
        st::ActiveTool tool;
        const char* name;
    };
    const std::vector<Row> rows{
        {{K::Select, 0}, "select"},
        {{K::CustomStamp, 0}, "custom-stamp-0"},
        {{K::Sign, 1}, "certify"},
        {{K::Sign, 0}, "sign"},
        {{K::Measure, 0}, "measure-distance"},
        {{K::Comment, 2}, "highlight"},
        {{K::Stamp, 15}, "stamp-signhere"},
    };
    // One fixture serves all the rows: the name is worked out from the tool on each call to state,
    // with no frame in between.
    Fixture f;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        f.app->tool = r.tool;
        EXPECT_EQ(f.app->state()["quick_tool"], r.name);
    }
}

TEST(StateReport, DialogPanelsAndLook) {
    Fixture f;
    f.app->dialog = st::Dialog::export_of(st::ExportKind::AllImages);
    f.app->left_panel = st::LeftPanel::of_tool("form");
    f.app->right_panel = st::RightPanel::Pages;
    f.app->theme = quorvant_ui::app::Theme::Dark;
    json s = f.app->state();
    // The dialog and the left panel are reported in debug form, with their argument in brackets,
    // and the panel's text argument keeps its quotes.
    EXPECT_EQ(s["dialog"], "Export(AllImages)");
    EXPECT_EQ(s["left_panel"], "Tool(\"form\")");
    EXPECT_EQ(s["right_panel"], "Pages");
    EXPECT_EQ(s["theme_preference"], "Dark");
    EXPECT_EQ(s["tools_side"], "left");
    f.app->dialog.reset();
    // Only the open flag changes. The left panel still holds the form tool, yet it has to be
    // reported as null while closed.
    f.app->left_panel_open = false;
    f.app->right_panel.reset();
    f.app->progress = quorvant_ui::app::ProgressRecord{"Optimizing", 0.25f, false};
    s = f.app->state();
    EXPECT_EQ(s["dialog"], nullptr);
    EXPECT_EQ(s["left_panel"], nullptr);
    EXPECT_EQ(s["right_panel"], nullptr);
    // The whole object is compared, so the record's third field must not appear in it. 0.25 is
    // exact in a float and therefore equals the double.
    EXPECT_EQ(s["progress"], json({{"fraction", 0.25}, {"label", "Optimizing"}}));
}

TEST(StateReport, TheNoticeIsTheToastElseTheStartUpNotice) {
    Fixture f;
    EXPECT_EQ(f.app->state()["notice"], nullptr);
    f.app->set_notice("drawing slowly");
    EXPECT_EQ(f.app->state()["notice"], "drawing slowly");
    f.app->notify_tr("Saved");
    // The toast hides the start-up notice without replacing it, which is why the first text comes
    // back once the toast is reset.
    EXPECT_EQ(f.app->state()["notice"], "Saved");
    f.app->toast.reset();
    EXPECT_EQ(f.app->state()["notice"], "drawing slowly");
}

TEST(StateReport, RealDocumentsAPasswordPromptAndAChange) {
    const std::string trace = corpus("pdfjs/tracemonkey.pdf");
    const std::string locked = corpus("pdfjs/print_protection.pdf");
    Fixture f;
    // Before the first frame an open happens at once.
    auto first = f.app->open(trace);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, json({{"opened", trace}, {"password_prompt", false}}));
    auto second = f.app->open(locked);
    ASSERT_TRUE(second) << second.error();
    // A locked file is not an error: the open succeeds and says that a password is wanted. The
    // document joins the list only after the password is submitted, so the count stays at 1 until
    // then.
    EXPECT_EQ(*second, json({{"opened", locked}, {"password_prompt", true}}));
    json s = f.app->state();
    EXPECT_EQ(s["password_prompt"], true);
    ASSERT_EQ(s["documents"].size(), 1u);
    f.app->submit_password(std::string("password"));
    s = f.app->state();
    EXPECT_EQ(s["password_prompt"], false);
    ASSERT_EQ(s["documents"].size(), 2u);
    EXPECT_EQ(s["documents"][0]["name"], "tracemonkey.pdf");
    EXPECT_EQ(s["documents"][0]["pages"], 14u);
    EXPECT_EQ(s["documents"][0]["path"], trace);
    EXPECT_EQ(s["documents"][1]["name"], "print_protection.pdf");
    EXPECT_EQ(s["documents"][1]["path"], locked);
    for (const json& d : s["documents"]) EXPECT_EQ(d["dirty"], false);
    EXPECT_EQ(s["documents"][1]["active"], true);

    f.settle();
    // The default command handler is put in place first, because the rotation below has to really
    // change the document for it to become dirty.
    f.app->services().handle_command = quorvant_ui::app::FrameServices::defaults().handle_command;
    // The file opened last was active, so this moves the command to the other one. Checking both
    // dirty flags then shows that it reached the active document alone.
    f.app->active = 0;
    auto ran = f.app->command("page.rotate");
    ASSERT_TRUE(ran) << ran.error();
    s = f.app->state();
    EXPECT_EQ(s["documents"][0]["dirty"], true);
    EXPECT_EQ(s["documents"][1]["dirty"], false);
}

TEST(StateReport, APathThatIsNotUtf8IsWrittenWithReplacementCharacters) {
    quorvant_testkit::TempDir dir;
    // The byte FF never occurs in valid UTF-8. The dot after it is not a hex digit, so the escape
    // ends there.
    const std::string path = dir.file("caf\xFF.pdf");
    quorvant_testkit::write_file(path, quorvant_testkit::read_file(corpus("pdfjs/tracemonkey.pdf")));
    Fixture f;
    auto opened = f.app->open(path);
    ASSERT_TRUE(opened) << opened.error();
    const json s = f.app->state();
    EXPECT_EQ(s["documents"][0]["path"].get<std::string>(), path) << "the bytes are kept";
    EXPECT_THROW((void)s.dump(), json::type_error) << "the plain writer refuses it";
    std::string text;
    ASSERT_NO_THROW(text = s.dump(-1, ' ', false, json::error_handler_t::replace));
    // EF BF BD is the UTF-8 form of U+FFFD, and the one bad byte turns into exactly one such
    // character.
    EXPECT_NE(text.find("caf\xEF\xBF\xBD.pdf"), std::string::npos);
    // The reply to the open carries the same path, so it needs the replacing writer as well.
    EXPECT_NO_THROW((void)(*opened).dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace

}  // namespace state_report_test
