// Settings by key over a corpus document: every key with a value that works and its effect read
// back, each refusal with its message and nothing changed, and the keys of the active view with
// no document.

#include "app_fixture.hpp"
#include "app/handlers/handlers.hpp"
#include "quorvant_annot/types.hpp"
#include "quorvant_ui/app/stamps_host.hpp"
#include "quorvant_ui/app/quick_names.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_ui/tools/stamps_ui.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>

namespace options_table_test {

namespace {

using app_test::Fixture;
using quorvant_ui::app::QuorvantApp;
using quorvant_ui::canvas::DocView;
using quorvant_ui::canvas::PageLayout;
using quorvant_ui::state::ActiveTool;
using quorvant_ui::state::DialogKind;
using quorvant_ui::state::Mode;
using quorvant_ui::state::RightPanel;
using Kind = ActiveTool::Kind;

// Reads a whole corpus file into memory. A file that cannot be opened gives an empty vector rather
// than an error, which is why open_corpus checks for emptiness before it goes on.
std::vector<std::uint8_t> corpus_bytes(const char* rel) {
    // Binary mode keeps the bytes as they are; text mode would translate line ends on Windows and
    // so change a PDF.
    std::ifstream in(quorvant_testkit::corpus_dir() / rel, std::ios::binary);
    // The empty braces become a default istreambuf_iterator, which marks the end of the stream, so
    // the vector is built from the range between the two.
    return {std::istreambuf_iterator<char>(in), {}};
}

// Returns void because the ASSERT macros leave the function with a plain return. A failure
// therefore ends this helper, not the test that called it.
void open_corpus(Fixture& f, const char* rel) {
    auto bytes = corpus_bytes(rel);
    ASSERT_FALSE(bytes.empty()) << rel;
    // The bytes are moved into a shared constant buffer, so the local vector must not be used
    // after this line.
    auto r = f.app->open_bytes_with_focus(rel, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), true);
    ASSERT_TRUE(r) << r.error();
    // The callers take docs[0] to be the file just opened, so there must be exactly one document.
    ASSERT_EQ(f.app->docs.size(), 1u);
}

// An unset optional is written as "-", so the state text changes when a setting goes from unset to
// set.
template <class T>
std::string opt(const std::optional<T>& v) {
    return v ? fmt::format("{}", *v) : "-";
}

// Everything the keys reach, as one text: a refusal must leave it as it was.
std::string state_of(const QuorvantApp& a) {
    // Only what is printed here is covered by the comparison after a refusal, so a new setting has
    // to be added to this text. Enums are written as their numbers, with -1 for an unset one. The
    // dialog joins its kind and argument in one number, kind * 256 + argument: kind 2 with
    // argument 3 gives 515, which differs from kind 3 with argument 2, 770.
    std::string s = fmt::format(
        "active={} mode={} option_mode={} tool={}/{} left={} all_tools={} more={} right={} "
        "dialog={} palette={}:{} side={} cv={} cz={} theme={} lang={} ui={} author={} df={} dl={} "
        "ss={} ae={} dm={} vd={}/{}/{}/{}/{} adv={} sec={} stb={} ffs={} ctp={} heh={} "
        "last={},{},{} oz={} lp={}",
        opt(a.active), static_cast<int>(a.mode.value),
        a.option_mode ? static_cast<int>(a.option_mode->value) : -1, static_cast<int>(a.tool.kind),
        a.tool.payload, a.left_panel_open, a.all_tools_expanded, a.more_tools_shown,
        a.right_panel ? static_cast<int>(a.right_panel->value) : -1,
        a.dialog ? static_cast<int>(a.dialog->kind) * 256 + a.dialog->argument : -1, a.palette_open,
        a.palette_query, static_cast<int>(a.side_panels.tools_side), static_cast<int>(a.combine_view),
        a.combine_zoom, static_cast<int>(a.theme), a.language, opt(a.ui_scale), a.comment_prefs.author,
        opt(a.session.date_format), opt(a.session.date_language), static_cast<int>(a.scroll_speed),
        static_cast<int>(a.animation_effects), static_cast<int>(a.default_mode.value),
        a.view_defaults.zoom, static_cast<int>(a.view_defaults.fit),
        static_cast<int>(a.view_defaults.layout), a.view_defaults.continuous, a.view_defaults.page_gaps,
        a.always_default_view, a.show_secured_notice, a.system_title_bar, a.flatten_fill_sign,
        a.comment_prefs.comment_tool_pinned, a.comment_prefs.hide_empty_highlight_hover,
        static_cast<int>(a.comment_prefs.last_tools[0].value),
        static_cast<int>(a.comment_prefs.last_tools[1].value),
        static_cast<int>(a.comment_prefs.last_tools[2].value), a.organize_zoom, a.left_panel.debug_name());
    // Every open document adds its own section, not just the active one, so a refusal that touched
    // a background tab would show as well.
    for (const DocView& v : a.docs) {
        // Pages and comments are printed as stored, counted from zero: a comment chosen as 3:2
        // appears here as 2:1.
        s += fmt::format(
            " | page={} zoom={} layout={} cont={} gaps={} fields={} cover={} rot={} org={} oz={} "
            "tz={} notices={} sel={} comment={} find={}",
            v.page, v.zoom, static_cast<int>(v.layout), v.continuous, v.page_gaps, v.highlight_fields,
            v.cover, v.rotation, v.organize, v.organize_zoom, v.thumbnail_zoom, v.hide_notices,
            fmt::join(v.selected_pages, ","),
            v.selected_comment ? fmt::format("{}:{}", v.selected_comment->page, v.selected_comment->index) : "-",
            v.find ? v.find->query : "-");
    }
    return s;
}

using Check = std::function<void(QuorvantApp&, DocView&)>;
// One call of set_option and what is expected of it. The rows are played in order on a single app,
// so the state one row leaves is the starting point of the next.
struct Row {
    const char* key;
    std::string value;
    std::optional<std::string> error;  // none: accepted
    Check check = nullptr;
};
// Expects the value to be accepted, which set_option reports by returning no message; the check
// then reads the effect back from the app or the view.
Row ok(const char* key, std::string value, Check check) { return {key, std::move(value), std::nullopt, std::move(check)}; }
// Expects exactly this message. No check is given, because the test loop compares the state text
// before and after each refusal.
Row no(const char* key, std::string value, std::string error) { return {key, std::move(value), std::move(error)}; }

// The full refusal text, in the order the app lists its languages. A language added to the app's
// list has to be added here at the same place.
const std::string kLanguages =
    "language must be one of auto, en, ja, zh-hans, zh-hant, cs, pt-br, de, es, fr, ru, kk, bg, "
    "te, hu, uk, it, ar, ckb, fa, pl, sl, el, tr, lt, id, vi, fi, sq, th, ca, ro, lo, hi, ko, nb";

// The session's own refusal of a date language, which the setting passes on unchanged.
std::string date_language_refusal(const std::string& code) {
    // A separate session is asked, so the app under test is left alone and the engine's wording is
    // not copied into this file.
    quorvant_engine::Session probe;
    const auto r = probe.set_date_language(code);
    // Should the engine accept the code, this returns a text that is no refusal message, and the
    // row that uses it fails instead of passing quietly.
    return r ? std::string("(accepted)") : r.error();
}

// The order of the rows is part of the test. Cover is refused while the layout is single and
// accepted once " Two-Page " has been set, and the dialog name "Fonts" is accepted but leaves the
// About dialog of the row before. Pages are given from 1 and stored from 0: on 14 pages "99" is
// held to index 13 and "0" to index 0. Rotations are taken modulo 360, so 450 gives 90 and 65520,
// which is 182 * 360, gives 0, while 65610 is refused although it would leave 90.
std::vector<Row> rows() {
    return {
        // ---- the active view ----
        ok("page", "3", [](auto&, DocView& v) { EXPECT_EQ(v.page, 2u); }),
        ok("page", "0", [](auto&, DocView& v) { EXPECT_EQ(v.page, 0u); }),
        ok("page", "99", [](auto&, DocView& v) { EXPECT_EQ(v.page, 13u); }),
        no("page", "", "cannot parse integer from empty string"),
        no("page", "-1", "invalid digit found in string"),
        no("page", "99999999999999999999999", "number too large to fit in target type"),
        ok("zoom", "150%", [](auto&, DocView& v) { EXPECT_FLOAT_EQ(v.zoom, 1.5f); }),
        ok("zoom", "200", [](auto&, DocView& v) { EXPECT_FLOAT_EQ(v.zoom, 2.0f); }),
        ok("zoom", "150", [](auto&, DocView& v) { EXPECT_FLOAT_EQ(v.zoom, 1.5f); }),
        no("zoom", "0", "zoom must be a percentage above 0"),
        no("zoom", "word", "zoom must be a percentage above 0"),
        ok("zoom", "100000", [](auto&, DocView& v) { EXPECT_LE(v.zoom, quorvant_ui::canvas::kMaxZoom); }),
        ok("zoom", "100", [](auto&, DocView& v) { EXPECT_FLOAT_EQ(v.zoom, 1.0f); }),
        ok("find", "Trace", [](auto&, DocView& v) {
            // The assertion guards the dereference below. When it fails it leaves only this check,
            // and the loop goes on with the next row.
            ASSERT_TRUE(v.find);
            EXPECT_EQ(v.find->query, "Trace");
        }),
        ok("layout", "single", [](auto&, DocView& v) { EXPECT_EQ(v.layout, PageLayout::Single); EXPECT_FALSE(v.continuous); }),
        no("cover", "on", "switch to two-page view first to show the cover page"),
        no("cover", "yes", "cover must be on or off"),
        no("layout", "sideways", "layout must be single, continuous, two-up or two-page"),
        ok("layout", " Two-Page ", [](auto&, DocView& v) { EXPECT_EQ(v.layout, PageLayout::TwoUp); EXPECT_FALSE(v.continuous); }),
        ok("cover", "on", [](auto&, DocView& v) { EXPECT_TRUE(v.cover); }),
        ok("cover", "on", [](auto&, DocView& v) { EXPECT_TRUE(v.cover); }),  // no change: fine
        ok("cover", "off", [](auto&, DocView& v) { EXPECT_FALSE(v.cover); }),
        ok("layout", "two-up", [](auto&, DocView& v) { EXPECT_EQ(v.layout, PageLayout::TwoUp); EXPECT_TRUE(v.continuous); }),
        ok("layout", "continuous", [](auto&, DocView& v) { EXPECT_EQ(v.layout, PageLayout::Single); EXPECT_TRUE(v.continuous); }),
        ok("fields", "off", [](auto&, DocView& v) { EXPECT_FALSE(v.highlight_fields); }),
        ok("fields", "whatever", [](auto&, DocView& v) { EXPECT_TRUE(v.highlight_fields); }),
        ok("rotate", "450", [](auto&, DocView& v) { EXPECT_EQ(v.rotation, 90u); }),
        ok("rotate", "65520", [](auto&, DocView& v) { EXPECT_EQ(v.rotation, 0u); }),
        ok("rotate", "270", [](auto&, DocView& v) { EXPECT_EQ(v.rotation, 270u); }),
        no("rotate", "45", "rotate: 0, 90, 180 or 270"),
        no("rotate", "-90", "rotate: 0, 90, 180 or 270"),
        no("rotate", "65610", "rotate: 0, 90, 180 or 270"),
        no("rotate", "", "rotate: 0, 90, 180 or 270"),
        ok("select", "2-4", [](auto&, DocView& v) { EXPECT_EQ(v.selected_pages, (std::set<std::uint64_t>{1, 2, 3})); }),
        no("select", "0", "page 0 is out of range (1\u201314)"),
        no("select", "1, x", "\"x\" is not a page number or label"),
        ok("notice", "off", [](auto&, DocView& v) { EXPECT_TRUE(v.hide_notices); }),
        ok("notice", "", [](auto&, DocView& v) { EXPECT_FALSE(v.hide_notices); }),
        ok("comment", " 3 : 2 ", [](auto&, DocView& v) {
            ASSERT_TRUE(v.selected_comment);
            // The spaces around both numbers are ignored, and both count from 1, so " 3 : 2 " is
            // stored as page 2, index 1. The next row shows that "0:0" stays at zero instead of
            // wrapping round to a huge index.
            EXPECT_EQ(*v.selected_comment, (quorvant_ui::canvas::SelectedComment{2, 1}));
            // Choosing a comment also leaves a request for the Comments pane to open a reply.
            EXPECT_TRUE(v.reply_request);
        }),
        ok("comment", "0:0", [](auto&, DocView& v) { EXPECT_EQ(*v.selected_comment, (quorvant_ui::canvas::SelectedComment{0, 0})); }),
        no("comment", "999:1:2", "comment: PAGE:INDEX"),
        no("comment", "3", "comment: PAGE:INDEX"),
        no("comment", "a:1", "comment: PAGE:INDEX"),
        no("comment", "1:", "comment: PAGE:INDEX"),
        no("comment", "-1:1", "comment: PAGE:INDEX"),
        ok("comment", "999:1", [](auto&, DocView& v) { EXPECT_EQ(*v.selected_comment, (quorvant_ui::canvas::SelectedComment{998, 0})); }),
        ok("organize", "on", [](auto&, DocView& v) { EXPECT_TRUE(v.organize); }),
        ok("organize", "maybe", [](auto&, DocView& v) { EXPECT_TRUE(v.organize); }),
        ok("organize", "off", [](auto&, DocView& v) { EXPECT_FALSE(v.organize); }),
        ok("page-gaps", "off", [](auto&, DocView& v) { EXPECT_FALSE(v.page_gaps); }),
        no("page-gaps", "no", "page-gaps must be on or off"),
        ok("page-gaps", "on", [](auto&, DocView& v) { EXPECT_TRUE(v.page_gaps); }),
        ok("grid-zoom", "50", [](QuorvantApp& a, DocView& v) { EXPECT_FLOAT_EQ(v.organize_zoom, 0.5f); EXPECT_FLOAT_EQ(a.organize_zoom, 0.5f); }),
        ok("grid-zoom", "300", [](auto&, DocView& v) { EXPECT_FLOAT_EQ(v.organize_zoom, 3.0f); }),
        ok("grid-zoom", "75%%", [](QuorvantApp& a, DocView& v) { EXPECT_FLOAT_EQ(v.organize_zoom, 0.75f); EXPECT_FLOAT_EQ(a.organize_zoom, 0.75f); }),
        no("grid-zoom", "49.9", "grid-zoom must be between 50 and 300"),
        no("grid-zoom", "300.1", "grid-zoom must be between 50 and 300"),
        no("grid-zoom", "inf", "grid-zoom must be between 50 and 300"),
        no("grid-zoom", "1e40", "grid-zoom must be between 50 and 300"),
        no("grid-zoom", "%", "cannot parse float from empty string"),
        no("grid-zoom", "", "cannot parse float from empty string"),
        no("grid-zoom", "abc", "invalid float literal"),
        no("grid-zoom", " 75", "invalid float literal"),
        no("grid-zoom", "75 %", "invalid float literal"),
        ok("continuous", "off", [](auto&, DocView& v) { EXPECT_FALSE(v.continuous); }),
        no("continuous", "true", "continuous must be on or off"),
        ok("continuous", "on", [](auto&, DocView& v) { EXPECT_TRUE(v.continuous); }),
        ok("thumbnail-zoom", "80", [](auto&, DocView& v) { EXPECT_FLOAT_EQ(v.thumbnail_zoom, 0.8f); }),
        ok("thumbnail-zoom", "+150%", [](auto&, DocView& v) { EXPECT_FLOAT_EQ(v.thumbnail_zoom, 1.5f); }),
        no("thumbnail-zoom", "151", "thumbnail-zoom must be between 50 and 150"),
        no("thumbnail-zoom", "nan", "thumbnail-zoom must be between 50 and 150"),
        no("thumbnail-zoom", "x", "invalid float literal"),
        no("layer", "Nope", "expected NAME=on|off"),
        no("layer", "Nope=off", "no layer named Nope"),
        // ---- the window ----
        ok("mode", "read", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.mode, Mode::Read); EXPECT_EQ(a.option_mode, Mode::Read); }),
        ok("mode", "banana", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.mode, Mode::AllTools); EXPECT_EQ(a.option_mode, Mode::AllTools); }),
        ok("tool", "organize", [](QuorvantApp& a, DocView& v) {
            EXPECT_EQ(a.left_panel, quorvant_ui::state::LeftPanel::of_tool("organize"));
            // The organize tool is more than a panel: choosing it also switches the view to its
            // page grid.
            EXPECT_TRUE(v.organize);
        }),
        ok("tool", "form", [](QuorvantApp& a, DocView& v) {
            EXPECT_EQ(a.left_panel, quorvant_ui::state::LeftPanel::of_tool("form"));
            EXPECT_TRUE(a.left_panel_open);
            // The row before turned the page grid on, so this shows that choosing another tool
            // turns it off again.
            EXPECT_FALSE(v.organize);
        }),
        no("tool", "Form", "unknown tool Form"),
        no("tool", "ink", "unknown tool ink"),
        ok("left", "closed", [](QuorvantApp& a, auto&) { EXPECT_FALSE(a.left_panel_open); }),
        ok("left", "open", [](QuorvantApp& a, auto&) { EXPECT_TRUE(a.left_panel_open); }),
        ok("tools", "full", [](QuorvantApp& a, auto&) { EXPECT_TRUE(a.all_tools_expanded); }),
        ok("tools", "collapsed", [](QuorvantApp& a, auto&) { EXPECT_FALSE(a.all_tools_expanded); EXPECT_FALSE(a.more_tools_shown); }),
        ok("tools", "x", [](QuorvantApp& a, auto&) { EXPECT_FALSE(a.all_tools_expanded); EXPECT_TRUE(a.more_tools_shown); }),
        ok("panel", "pages", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.right_panel, RightPanel::Pages); }),
        ok("panel", "compare", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.right_panel, RightPanel::Compare); }),
        ok("panel", "none", [](QuorvantApp& a, auto&) { EXPECT_FALSE(a.right_panel); }),
        no("panel", "Pages", "unknown panel Pages"),
        ok("quick", "measure-distance", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.tool, (ActiveTool{Kind::Measure, 0})); }),
        no("quick", "measure-", "unknown tool measure-"),
        no("quick", "custom-stamp-0", "there are 0 custom stamps"),
        no("quick", "custom-stamp-", "bad stamp custom-stamp-"),
        no("quick", "stamp-QVSignHere", "unknown stamp stamp-QVSignHere"),
        no("quick", "nope", "unknown tool nope"),
        ok("dialog", "fonts", [](QuorvantApp& a, auto&) {
            ASSERT_TRUE(a.dialog);
            // The value can name a single tab: "fonts" opens the properties dialog with its Fonts
            // tab in front.
            EXPECT_EQ(*a.dialog, quorvant_ui::state::Dialog::properties(quorvant_ui::state::PropsTab::Fonts));
        }),
        ok("dialog", "export-all-images", [](QuorvantApp& a, auto&) {
            // Here the dialog carries an argument, the kind of export, and the comparison covers
            // both the dialog and that argument.
            EXPECT_EQ(a.dialog, quorvant_ui::state::Dialog::export_of(quorvant_ui::state::ExportKind::AllImages));
        }),
        ok("dialog", "about", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.dialog, quorvant_ui::state::Dialog(DialogKind::About)); }),
        ok("dialog", "Fonts", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.dialog, quorvant_ui::state::Dialog(DialogKind::About)); }),
        ok("dialog", "none", [](QuorvantApp& a, auto&) { EXPECT_FALSE(a.dialog); }),
        ok("dialog", "pdfa", [](QuorvantApp& a, auto&) {
            EXPECT_EQ(a.dialog, quorvant_ui::state::Dialog(DialogKind::PdfA));
            // The dialog opens with no report in it.
            EXPECT_FALSE(a.pdfa.report);
        }),
        ok("palette", "rotate", [](QuorvantApp& a, auto&) { EXPECT_TRUE(a.palette_open); EXPECT_EQ(a.palette_query, "rotate"); }),
        ok("tools-side", "right", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.side_panels.tools_side, quorvant_ui::panels::side_panels::ToolsSide::Right); }),
        no("tools-side", "middle", "tools-side must be left or right"),
        ok("combine-view", "list", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.combine_view, quorvant_ui::persist::settings::CombineView::List); }),
        no("combine-view", "List", "combine-view must be grid or list"),
        ok("combine-zoom", "60", [](QuorvantApp& a, auto&) { EXPECT_FLOAT_EQ(a.combine_zoom, 0.6f); }),
        ok("combine-zoom", "500%", [](QuorvantApp& a, auto&) { EXPECT_FLOAT_EQ(a.combine_zoom, 5.0f); }),
        no("combine-zoom", "59", "combine-zoom must be between 60 and 500"),
        no("combine-zoom", "", "cannot parse float from empty string"),
        // ---- preferences ----
        ok("theme", "dark", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.theme, quorvant_ui::app::Theme::Dark); }),
        no("theme", "Dark", "theme must be light, dark, or system"),
        no("theme", " dark", "theme must be light, dark, or system"),
        ok("theme", "light", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.theme, quorvant_ui::app::Theme::Light); }),
        ok("language", "DE", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.language, "de"); }),
        no("language", "xx", kLanguages),
        ok("ui-scale", "150", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.ui_scale, 1.5f); }),
        ok("ui-scale", "auto", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.ui_scale, std::nullopt); }),
        no("ui-scale", "abc", "ui-scale must be auto or a percentage, not abc"),
        no("ui-scale", "20", "ui-scale must be between 50% and 300%"),  // the reader's own text
        ok("author", "Ann \xe2\x80\x94 {}", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.comment_prefs.author, "Ann \xe2\x80\x94 {}"); }),
        ok("date-format", "yyyy-mm-dd", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.session.date_format, "yyyy-mm-dd"); }),
        no("date-format", " ", "the date format is empty"),
        no("date-format", "HH:MM", "`H` is a time letter (H h M s t); put \\ before it to show it as is"),
        no("date-language", "xx", date_language_refusal("xx")),
        ok("date-language", "de", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.session.date_language, "de"); }),
        ok("date-language", "auto", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.session.date_language, std::nullopt); }),
        ok("scroll_speed", "FAST", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.scroll_speed, quorvant_ui::canvas::scroll_speed::ScrollSpeed::Fast); }),
        no("scroll_speed", "quick", "scroll_speed must be slow, normal, or fast"),
        ok("animation_effects", "Off", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.animation_effects, quorvant_ui::platform::motion::AnimationEffects::Off); }),
        no("animation_effects", "never", "animation_effects must be system, on, or off"),
        ok("default-mode", "read", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.default_mode, Mode::Read); }),
        no("default-mode", "Read", "default-mode must be all, read, edit, convert or sign"),
        ok("default-zoom", "fit-page", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.view_defaults.fit, quorvant_ui::canvas::Fit::Page); }),
        ok("default-zoom", "150%", [](QuorvantApp& a, auto&) {
            // The row before left the fit at Page. A percentage has to clear it as well as set the
            // zoom, so that the default is one or the other.
            EXPECT_EQ(a.view_defaults.fit, quorvant_ui::canvas::Fit::None);
            EXPECT_FLOAT_EQ(a.view_defaults.zoom, 1.5f);
        }),
        no("default-zoom", "7", "default-zoom must be fit-width, fit-page or a percentage from 8 to 6400"),
        ok("default-layout", "two-up", [](QuorvantApp& a, auto&) { EXPECT_EQ(a.view_defaults.layout, PageLayout::TwoUp); EXPECT_TRUE(a.view_defaults.continuous); }),
        no("default-layout", "three", "default-layout must be single, continuous, two-up or two-page"),
        ok("default-continuous", "off", [](QuorvantApp& a, auto&) { EXPECT_FALSE(a.view_defaults.continuous); EXPECT_EQ(a.view_defaults.layout, PageLayout::TwoUp); }),
        no("default-continuous", "false", "default-continuous must be on or off"),
        ok("default-page-gaps", "off", [](QuorvantApp& a, auto&) { EXPECT_FALSE(a.view_defaults.page_gaps); }),
        no("default-page-gaps", "On", "default-page-gaps must be on or off"),
        ok("always-default-view", "on", [](QuorvantApp& a, auto&) { EXPECT_TRUE(a.always_default_view); }),
        no("always-default-view", "true", "always-default-view must be on or off"),
        ok("secured-notice", "false", [](QuorvantApp& a, auto&) { EXPECT_FALSE(a.show_secured_notice); }),
        no("secured-notice", "off", "secured-notice must be true or false"),
        ok("system-title-bar", "true", [](QuorvantApp& a, auto&) { EXPECT_TRUE(a.system_title_bar); }),
        no("system-title-bar", "1", "system-title-bar must be true or false"),
        ok("flatten-fill-sign", "true", [](QuorvantApp& a, auto&) { EXPECT_TRUE(a.flatten_fill_sign); }),
        no("flatten-fill-sign", "", "flatten-fill-sign must be true or false"),
        ok("comment-tool-pinned", "true", [](QuorvantApp& a, auto&) { EXPECT_TRUE(a.comment_prefs.comment_tool_pinned); }),
        no("comment-tool-pinned", "TRUE", "comment-tool-pinned must be true or false"),
        ok("hide-empty-highlight-hover", "true", [](QuorvantApp& a, auto&) { EXPECT_TRUE(a.comment_prefs.hide_empty_highlight_hover); }),
        no("hide-empty-highlight-hover", "yes", "hide-empty-highlight-hover must be true or false"),
        // ---- keys are matched byte for byte ----
        no("Page", "1", "unknown option Page"),
        no("", "x", "unknown option "),
        no("scroll-speed", "fast", "unknown option scroll-speed"),
        // Last: the home screen, after which no view is active.
        ok("home", "", [](QuorvantApp& a, auto&) { EXPECT_FALSE(a.active); EXPECT_FALSE(a.all_tools_expanded); }),
    };
}

// Plays all the rows on one app and one document. Each answer is compared with the expected
// message; after a refusal the state text must be unchanged, and after an accepted value the row's
// own check runs.
TEST(SettingsByKey, EveryKeyOnACorpusDocument) {
    QV_REQUIRE_CORPUS();
    Fixture f;
    open_corpus(f, "pdfjs/tracemonkey.pdf");
    f.settle();
    QuorvantApp& app = *f.app;
    // Several rows depend on this count: page "99" ends at index 13, and the refusal of page 0
    // quotes the range 1 to 14.
    ASSERT_EQ(app.docs[0].page_count, 14u);
    // Collects the distinct keys, so a key used by many rows counts once in the check after the
    // loop.
    std::set<std::string> keys;
    for (const Row& r : rows()) {
        SCOPED_TRACE(fmt::format("{} '{}'", r.key, r.value));
        keys.insert(r.key);
        // The rows act on the active document, which is this one until the last row goes to the
        // home screen. The document stays in docs after that, so the reference is still good for
        // that row's check.
        DocView& view = app.docs[0];
        // Taken anew for each row, since accepted rows keep changing the state that a later
        // refusal has to preserve.
        const std::string before = state_of(app);
        const auto answer = app.set_option(r.key, r.value);
        // No message means accepted, not necessarily recognised: mode "banana" falls back to
        // AllTools, fields "whatever" switches the highlight on, and organize "maybe" leaves the
        // grid on. Other keys refuse an unknown word, so each key's own rule is pinned down by its
        // rows.
        EXPECT_EQ(answer, r.error);
        if (r.error) {
            EXPECT_EQ(state_of(app), before) << "a refusal changed something";
        } else if (r.check) {
            r.check(app, view);
        }
    }
    // The three unknown keys are "Page", the empty key and "scroll-speed", which the app spells
    // with an underscore. A new option needs at least one row above and a higher first number
    // here.
    EXPECT_EQ(keys.size(), 47u + 3u) << "every key, and three unknown ones";
}

// The Protect dialog opens only through its command, which resets the draft and asks a
// restricted document for its permissions password first.
TEST(SettingsByKey, TheProtectDialogGoesThroughItsCommand) {
    QV_REQUIRE_CORPUS();
    Fixture f;
    open_corpus(f, "pdfjs/tracemonkey.pdf");
    f.settle();
    // Commands recorded while the document was opened are thrown away, so the list below holds
    // only what set_option ran.
    f.seen.executed.clear();
    // The option reports success once the command has been run, whether or not a dialog has come
    // up by then.
    EXPECT_EQ(f.app->set_option("dialog", "protect"), std::nullopt);
    EXPECT_EQ(f.seen.executed, std::vector<std::string>{"protect.password"});
    EXPECT_FALSE(f.app->dialog) << "the stand-in command opened nothing";
}

// The fifteen keys in the loop and "layer" all act on the active view. Without one they must
// answer with the same sentence and change nothing.
TEST(SettingsByKey, TheDocumentKeysWithoutADocument) {
    Fixture f;
    for (const char* key : {"page", "zoom", "find", "cover", "layout", "fields", "rotate", "select",
                            "notice", "comment", "organize", "page-gaps", "grid-zoom", "continuous",
                            "thumbnail-zoom"}) {
        SCOPED_TRACE(key);
        const std::string before = state_of(*f.app);
        // Before the value is read: an empty value gives the same answer.
        EXPECT_EQ(f.app->set_option(key, ""), fmt::format("`{}` needs an open document", key));
        // A value that would be good for many of these keys gets the same answer as the empty one,
        // which shows that the missing document is what decides.
        EXPECT_EQ(f.app->set_option(key, "1"), fmt::format("`{}` needs an open document", key));
        EXPECT_EQ(state_of(*f.app), before);
    }
    // The layer's value is read first.
    EXPECT_EQ(f.app->set_option("layer", "Title"), "expected NAME=on|off");
    // Only a value of the form NAME=on|off gets as far as the question of a document, so the two
    // layer calls have different answers.
    EXPECT_EQ(f.app->set_option("layer", "Title=off"), "`layer` needs an open document");
    // A document that is open but not the active tab does not count.
    f.open("a.pdf", 3);
    // The document stays in docs; only the active index is cleared. The keys go by that index and
    // do not fall back to the one document that is open.
    f.app->active.reset();
    EXPECT_EQ(f.app->set_option("page", "2"), "`page` needs an open document");
    EXPECT_EQ(f.app->set_option("layer", "a=on"), "`layer` needs an open document");
    // Only one document is open, so the index has to be checked against the list before it is
    // used; otherwise docs[7] would be read past the end.
    f.app->active = 7;  // past the views
    EXPECT_EQ(f.app->set_option("zoom", "150"), "`zoom` needs an open document");
}

// The quick tool: every name the table holds, read back as the tool and as its name.
TEST(SettingsByKey, QuickToolsByName) {
    QV_REQUIRE_CORPUS();
    namespace su = quorvant_ui::tools::stamps_ui;
    using quorvant_annot::types::StampKind;
    using quorvant_ui::tools::comments::CommentTool;
    Fixture f;
    open_corpus(f, "pdfjs/tracemonkey.pdf");
    QuorvantApp& app = *f.app;
    // Through the real command handlers, so that fill and field names meet their commands.
    app.services().handle_command = quorvant_ui::app::handlers::run;
    // Two custom stamps made from a corpus page.
    for (const char* name : {"first", "second"}) {
        // Starting a stamp only prepares a draft from the PDF bytes. The draft is then named, and
        // create_from_draft turns it into a stored stamp, so the order of these calls matters.
        su::start_custom_stamp(app, "tracemonkey.pdf", corpus_bytes("pdfjs/tracemonkey.pdf"));
        ASSERT_TRUE(app.stamp_draft);
        app.stamp_draft->name = name;
        su::create_from_draft(app);
    }
    // With two stamps, the numbers 0 and 1 are valid below and 2 is the first one refused.
    ASSERT_EQ(app.custom_stamps.size(), 2u);

    // Sets the tool by its quick name and compares both the kind and the number that goes with it.
    const auto expect_tool = [&](const std::string& value, ActiveTool tool) {
        SCOPED_TRACE(value);
        // The tool is reset first, so the one left by the previous name cannot pass for the result
        // of this call.
        app.tool = {};
        EXPECT_EQ(app.set_option("quick", value), std::nullopt);
        EXPECT_EQ(app.tool, tool);
    };
    // The second number tells apart tools that share a kind: certify is Sign with 1, and the four
    // measure tools are Measure with 0 to 3. For a custom stamp it is the position in the list,
    // read as a number, so "custom-stamp-01" means the same stamp as "custom-stamp-1".
    const std::pair<const char*, ActiveTool> fixed[] = {
        {"select", {Kind::Select, 0}},        {"redact", {Kind::Redact, 0}},
        {"hand", {Kind::Hand, 0}},            {"crop", {Kind::Crop, 0}},
        {"link", {Kind::Link, 0}},            {"sign", {Kind::Sign, 0}},
        {"certify", {Kind::Sign, 1}},         {"add-text", {Kind::AddText, 0}},
        {"edit-text", {Kind::EditText, 0}},   {"snapshot", {Kind::Snapshot, 0}},
        {"marquee-zoom", {Kind::MarqueeZoom, 0}}, {"column-select", {Kind::ColumnSelect, 0}},
        {"enhance-camera", {Kind::EnhanceCamera, 0}},
        {"measure-distance", {Kind::Measure, 0}}, {"measure-perimeter", {Kind::Measure, 1}},
        {"measure-area", {Kind::Measure, 2}},     {"measure-calibrate", {Kind::Measure, 3}},
        {"custom-stamp-0", {Kind::CustomStamp, 0}}, {"custom-stamp-1", {Kind::CustomStamp, 1}},
        {"custom-stamp-01", {Kind::CustomStamp, 1}},
    };
    for (const auto& [name, tool] : fixed) expect_tool(name, tool);
    // The 22 stamps, by their names in lower case and in capitals.
    for (std::size_t k = 0; k < StampKind::kCount; ++k) {
        std::string stem(StampKind(static_cast<StampKind::Value>(k)).name());
        // The quick names leave out a leading QV, so a stamp called QVWitness would be reached as
        // "stamp-witness"; the refusals below show that the name with the prefix is not taken.
        if (stem.starts_with("QV")) stem.erase(0, 2);
        std::string lower = stem, upper = stem;
        // The cast to unsigned char is needed because tolower and toupper are undefined for
        // negative values other than EOF, and a plain char may be negative.
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        expect_tool("stamp-" + lower, {Kind::Stamp, static_cast<std::uint32_t>(k)});
        expect_tool("stamp-" + upper, {Kind::Stamp, static_cast<std::uint32_t>(k)});
        // The last call used the name in capitals, yet the name read back is the lower-case one:
        // either case is accepted, but only one form is given out.
        EXPECT_EQ(quorvant_ui::app::quick_tool_name(app), "stamp-" + lower);
    }
    // The 19 comment tools by their bare names, each remembered as its group's last tool.
    for (std::uint8_t k = 0; k < CommentTool::kCount; ++k) {
        // The index stays below kCount, so from_index is expected to return a tool and its result
        // is dereferenced directly.
        const CommentTool t = *CommentTool::from_index(k);
        // Drops the eight characters of "comment.", so a command id of "comment.ink" leaves the
        // quick name "ink".
        const std::string name(t.command_id().substr(8));
        expect_tool(name, {Kind::Comment, k});
        // Choosing a comment tool also writes it to the slot of its group, so a quick name has a
        // lasting effect beyond the current tool.
        EXPECT_EQ(app.comment_prefs.last_tools[t.group()], t) << name;
        EXPECT_EQ(quorvant_ui::app::quick_tool_name(app), name);
    }
    // The fill-and-sign and field tools give the tool their commands give.
    const auto same_as_command = [&](const std::string& value, const std::string& command) {
        SCOPED_TRACE(value);
        app.tool = {};
        ASSERT_TRUE(app.execute(command)) << command;
        const ActiveTool by_command = app.tool;
        // Without this check, a command and an option that both did nothing would compare as
        // equal.
        EXPECT_NE(by_command, ActiveTool{}) << command << " chose no tool";
        // Reset again, or the tool just chosen by the command would satisfy the comparison even if
        // the option had no effect.
        app.tool = {};
        EXPECT_EQ(app.set_option("quick", value), std::nullopt);
        EXPECT_EQ(app.tool, by_command);
        EXPECT_EQ(quorvant_ui::app::quick_tool_name(app), value);
    };
    for (const char* t : {"text", "check", "cross", "dot", "line", "date"})
        same_as_command(std::string("fill-") + t, std::string("sign.fill.") + t);
    // The signature and initials tools open the signature dialog first when nothing is saved.
    expect_tool("fill-signature", {Kind::Fill, 6});
    // These two names are compared with a fixed tool: the option must choose it directly even
    // though no initials or signature are saved in this test.
    expect_tool("fill-initials", {Kind::Fill, 7});
    // The same word is used after both prefixes, so "text_table" keeps its underscore in the quick
    // name as well: "field-text_table" stands beside "form.add.text_table".
    for (const char* t : {"text", "text_table", "checkbox", "radio", "combo", "list", "button",
                          "image", "date", "signature"})
        same_as_command(std::string("field-") + t, std::string("form.add.") + t);

    // Refusals: the whole value, or the count of custom stamps; the tool stays.
    app.tool = {Kind::Hand, 0};
    // A stamp number that can be read but is too high gets the count of stamps, while text that is
    // not a usable number, including one with twenty digits, gets "bad stamp" with the whole
    // value. Apart from the stamps, names must match in case: "Ink" and "field-Text" are refused.
    // A space at the end or the full command id does not match either.
    const std::pair<const char*, const char*> refused[] = {
        {"custom-stamp-2", "there are 2 custom stamps"},
        {"custom-stamp-99999999999999999999", "bad stamp custom-stamp-99999999999999999999"},
        {"custom-stamp-x", "bad stamp custom-stamp-x"},
        {"custom-stamp--1", "bad stamp custom-stamp--1"},
        {"custom-stamp-", "bad stamp custom-stamp-"},
        {"stamp-", "unknown stamp stamp-"},
        {"stamp-QVWitness", "unknown stamp stamp-QVWitness"},
        {"stamp-sign here", "unknown stamp stamp-sign here"},
        {"measure-Area", "unknown tool measure-Area"},
        {"measure", "unknown tool measure"},
        {"field-", "unknown tool field-"},
        {"field-Text", "unknown tool field-Text"},
        {"fill-stamp", "unknown tool fill-stamp"},
        {"Ink", "unknown tool Ink"},
        {"ink ", "unknown tool ink "},
        {"comment.ink", "unknown tool comment.ink"},
        {"", "unknown tool "},
    };
    // A copy taken after the accepted comment tools have filled their slots; the refused names
    // must leave these as they are, just like the tool.
    const auto slots = app.comment_prefs.last_tools;
    for (const auto& [value, error] : refused) {
        SCOPED_TRACE(value);
        EXPECT_EQ(app.set_option("quick", value), std::optional<std::string>(error));
        EXPECT_EQ(app.tool, (ActiveTool{Kind::Hand, 0}));
    }
    EXPECT_EQ(app.comment_prefs.last_tools, slots);
}

// The layers of a corpus file with optional content.
TEST(SettingsByKey, LayerByNameInTheSessionsDocument) {
    QV_REQUIRE_CORPUS();
    Fixture f;
    open_corpus(f, "pdfjs/Test-plusminus.pdf");
    f.settle();
    QuorvantApp& app = *f.app;
    const auto* doc = app.tab_document(0);
    ASSERT_TRUE(doc);
    // A reference into the open document, not a copy, so the lookups below see each change of
    // visibility without fetching the list again.
    const auto& layers = doc->info.layers;
    const auto find = [&](std::string_view name) {
        return std::find_if(layers.begin(), layers.end(), [&](const auto& l) { return l.name == name; });
    };
    // The checks below dereference the result of find() without testing it, so the test must stop
    // here if the layer is missing.
    ASSERT_NE(find("Title (ANSI)"), layers.end());

    EXPECT_EQ(app.set_option("layer", "Title (ANSI)=off"), std::nullopt);
    EXPECT_FALSE(find("Title (ANSI)")->visible);
    // Showing or hiding a layer must not mark the document as modified, or closing it would bring
    // up the question about unsaved work.
    EXPECT_FALSE(app.tab_document(0)->modified) << "the file is not changed";
    EXPECT_EQ(app.set_option("layer", "Title (ANSI)=off"), std::nullopt);  // no change: fine
    EXPECT_EQ(app.set_option("layer", "Title (ANSI)="), std::nullopt);      // empty: shown
    EXPECT_TRUE(find("Title (ANSI)")->visible);
    EXPECT_EQ(app.set_option("layer", "Title (ANSI)=off"), std::nullopt);
    EXPECT_EQ(app.set_option("layer", "Title (ANSI)=ON"), std::nullopt);  // anything but "off"
    EXPECT_TRUE(find("Title (ANSI)")->visible);
    EXPECT_EQ(app.set_option("layer", "Nope=off"), "no layer named Nope");
    EXPECT_EQ(app.set_option("layer", "Title (ANSI)"), "expected NAME=on|off");
    // The name is everything before the last "=".
    EXPECT_EQ(app.set_option("layer", "Title (ANSI)=x=off"), "no layer named Title (ANSI)=x");
    EXPECT_EQ(app.set_option("layer", "title (ansi)=off"), "no layer named title (ansi)");
    // The layer was visible before the four refusals, three of which end in "off"; it must still
    // be visible after them.
    EXPECT_TRUE(find("Title (ANSI)")->visible);
}

// A comment selected beyond the document's pages is nothing selected for the pages and the
// Comments pane, which draw frames with it without reading past their lists.
TEST(SettingsByKey, ACommentBeyondTheDocumentSelectsNothingVisible) {
    QV_REQUIRE_CORPUS();
    // The values miss in different ways: "999:1" is stored as page 998, index 0, and names a page
    // past the end, while "1:999" is stored as page 0, index 998, and names a comment past the
    // list of the first page.
    for (const char* value : {"999:1", "1:999", "14:5"}) {
        SCOPED_TRACE(value);
        Fixture f;
        open_corpus(f, "pdfjs/tracemonkey_with_annotations.pdf");
        // The Comments pane is opened before the comment is chosen, so the frames drawn below
        // include the pane with a selection it cannot find.
        EXPECT_EQ(f.app->set_option("panel", "comments"), std::nullopt);
        // The option accepts the value without comparing it with the document, so it is the code
        // that draws the frames that has to check both numbers.
        EXPECT_EQ(f.app->set_option("comment", value), std::nullopt);
        f.settle();
        // More frames after settle() give the pages and the pane repeated chances to use the
        // selection, and the pane time to give up its reply request.
        for (int i = 0; i < 5; ++i) f.step();
        EXPECT_EQ(f.app->right_panel, RightPanel::Comments);
        // No card to reveal: the pane lets the request go.
        EXPECT_FALSE(f.app->docs[0].reply_request);
    }
}

}  // namespace

}  // namespace options_table_test
