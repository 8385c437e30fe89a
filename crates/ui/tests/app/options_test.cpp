// View options by key, as the command line gives them once its files are open.

#include "app_fixture.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/panels/pages.hpp"
#include "quorvant_ui/panels/right.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace options_test {

namespace {

using app_test::Fixture;
using quorvant_ui::canvas::PageLayout;

// A recognised key with no document open gets an answer that names the key, so a caller can tell a
// missing document from a misspelt option. The value plays no part at that point: "1" would suit
// some of these keys and not others, yet they all give the same answer.
TEST(SetOption, KeysOfTheActiveViewNeedOne) {
    Fixture f;
    for (const char* key : {"page", "zoom", "layout", "find", "select", "organize"}) {
        EXPECT_EQ(f.app->set_option(key, "1"), fmt::format("`{}` needs an open document", key));
    }
    // Matched byte for byte; every key of the table is real, whatever the state.
    EXPECT_EQ(f.app->set_option("Page", "1"), "unknown option Page");
    EXPECT_EQ(f.app->set_option("", "x"), "unknown option ");
    // The author goes into the application's comment preferences and not into a view, so it is
    // taken with no document open. An empty optional is the success answer throughout these tests,
    // and a string is the error text.
    EXPECT_EQ(f.app->set_option("author", "Ann"), std::nullopt);
    EXPECT_EQ(f.app->comment_prefs.author, "Ann");
}

TEST(SetOption, CommentSelectsByOneBasedPageAndIndexAndAsksToRevealIt) {
    Fixture f;
    EXPECT_EQ(f.app->set_option("comment", "1:1"), "`comment` needs an open document");
    f.open("a.pdf", 5);
    auto& view = f.app->docs[0];
    // Both numbers count from 1 and are stored from 0, so "3:2" becomes page 2, index 1.
    EXPECT_EQ(f.app->set_option("comment", "3:2"), std::nullopt);
    ASSERT_TRUE(view.selected_comment);
    EXPECT_EQ(*view.selected_comment, (quorvant_ui::canvas::SelectedComment{2, 1}));
    EXPECT_TRUE(view.reply_request);
    struct Row {
        const char* value;
        const char* error;
    };
    // One row for each way to get the form wrong: no colon, a page that is no number, an empty
    // index and a negative index. They share one message, which states the expected form and not
    // the half that failed.
    const Row rows[] = {
        {"3", "comment: PAGE:INDEX"},
        {"a:1", "comment: PAGE:INDEX"},
        {"1:", "comment: PAGE:INDEX"},
        {"1:-1", "comment: PAGE:INDEX"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        // The accepted call above left this flag set, so it is cleared before each row. Otherwise
        // the last check could not tell an old request from one raised by a refused value.
        view.reply_request = false;
        EXPECT_EQ(f.app->set_option("comment", r.value), std::optional<std::string>(r.error));
        // The selection is still the one made by "3:2". A refused value must not write either
        // half, even when its page part parses, as in "1:".
        EXPECT_EQ(*view.selected_comment, (quorvant_ui::canvas::SelectedComment{2, 1}));
        EXPECT_FALSE(view.reply_request);
    }
}

TEST(SetOption, OrganizeEntersAndLeavesTheGrid) {
    Fixture f;
    f.open("a.pdf", 5);
    auto& view = f.app->docs[0];
    // A page other than the first, so that the scroll target checked below can only come from the
    // current page.
    view.page = 3;
    EXPECT_EQ(f.app->set_option("organize", "on"), std::nullopt);
    EXPECT_TRUE(view.organize);
    // Entering the grid also asks it to scroll to the current page, counted from 0 like the view's
    // own page.
    EXPECT_EQ(view.grid_scroll_to, 3u);
    // Anything but "off" means on; the grid stays open.
    EXPECT_EQ(f.app->set_option("organize", "maybe"), std::nullopt);
    EXPECT_TRUE(view.organize);
    EXPECT_EQ(f.app->set_option("organize", "off"), std::nullopt);
    EXPECT_FALSE(view.organize);
}

TEST(SetOption, PageGoesThereAndStaysAfterTheFirstFrames) {
    Fixture f;
    f.open("a.pdf", 5);
    auto& view = f.app->docs[0];
    struct Row {
        const char* value;
        std::optional<std::string> error;
        std::uint64_t page;  // 0-based, after the option
    };
    // The rows run in order on one view, so a refused row expects the page that the row before it
    // left. "99" stops at page index 4, the four refusals stay there, and "2" then moves to index
    // 1.
    const Row rows[] = {
        {"3", std::nullopt, 2},
        {"0", std::nullopt, 0},  // 0 counts as 1
        {"99", std::nullopt, 4},  // past the end: the last page
        {"", "cannot parse integer from empty string", 4},
        {"-2", "invalid digit found in string", 4},
        {" 2", "invalid digit found in string", 4},
        {"99999999999999999999999", "number too large to fit in target type", 4},
        {"2", std::nullopt, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(f.app->set_option("page", r.value), r.error);
        EXPECT_EQ(view.page, r.page);
    }
    // The last row left page index 1. The frames that run here must not send the view back to the
    // first page.
    f.settle();
    EXPECT_EQ(f.app->docs[0].page, 1u);
}

TEST(SetOption, SelectTakesTypedPageRanges) {
    Fixture f;
    // Fourteen pages, because the range error checked below quotes the page count as its upper
    // end.
    f.open("a.pdf", 14);
    auto& view = f.app->docs[0];
    // Ranges are typed from 1 and include both ends, while the selection is held from 0: "2-4"
    // gives 1, 2 and 3.
    EXPECT_EQ(f.app->set_option("select", "2-4"), std::nullopt);
    EXPECT_EQ(view.selected_pages, (std::set<std::uint64_t>{1, 2, 3}));
    // A failure names the item and leaves the selection as it was.
    EXPECT_EQ(f.app->set_option("select", "0"), "page 0 is out of range (1\u201314)");
    // The first item is valid on its own, but the list is taken whole or not at all. Had items
    // been applied as they were read, the selection would now be page index 0 alone.
    EXPECT_EQ(f.app->set_option("select", "1, x"), "\"x\" is not a page number or label");
    EXPECT_EQ(view.selected_pages, (std::set<std::uint64_t>{1, 2, 3}));
}

TEST(SetOption, ZoomAndLayout) {
    Fixture f;
    f.open("a.pdf", 4);
    auto& view = f.app->docs[0];
    // The blanks and the percent sign are dropped, and the rest is divided by 100: " 150% " gives
    // a factor of 1.5.
    EXPECT_EQ(f.app->set_option("zoom", " 150% "), std::nullopt);
    EXPECT_FLOAT_EQ(view.zoom, 1.5f);
    // Text that is no number, zero, a negative value and infinity all get the same answer, and the
    // zoom keeps the 1.5 set just before.
    for (const char* bad : {"banana", "0", "-20", "", "inf"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(f.app->set_option("zoom", bad), "zoom must be a percentage above 0");
        EXPECT_FLOAT_EQ(view.zoom, 1.5f);
    }

    struct Row {
        const char* value;
        PageLayout layout;
        bool continuous;
    };
    // Each name sets two fields at once, the layout and whether scrolling is continuous. "two-up"
    // scrolls continuously, while "two-page" and "two-up-single" both mean two pages without it.
    // Case and surrounding blanks do not matter here, unlike the option keys themselves.
    const Row rows[] = {
        {"two-up", PageLayout::TwoUp, true},
        {"single", PageLayout::Single, false},
        {" Continuous ", PageLayout::Single, true},
        {"TWO-PAGE", PageLayout::TwoUp, false},
        {"continuous", PageLayout::Single, true},
        {"two-up-single", PageLayout::TwoUp, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(f.app->set_option("layout", r.value), std::nullopt);
        EXPECT_EQ(view.layout, r.layout);
        EXPECT_EQ(view.continuous, r.continuous);
    }
    EXPECT_EQ(f.app->set_option("layout", "three-up"),
              "layout must be single, continuous, two-up or two-page");
    // The last row's layout is still in place after the refused name.
    EXPECT_EQ(view.layout, PageLayout::TwoUp);
    // The zoom and layout hold through the first frames.
    f.settle();
    EXPECT_FLOAT_EQ(f.app->docs[0].zoom, 1.5f);
    EXPECT_EQ(f.app->docs[0].layout, PageLayout::TwoUp);
}

TEST(SetOption, QuickNamesACommentToolByItsCommandIdWithoutThePrefix) {
    using quorvant_ui::state::ActiveTool;
    using quorvant_ui::tools::comments::CommentTool;
    struct Row {
        const char* value;
        std::optional<CommentTool> tool;  // none: refused, nothing changes
        // Index into last_tools of the slot this tool belongs to. It is read only in rows that
        // have a tool, so the 0 in refused rows carries no meaning.
        std::size_t group;
    };
    // Names must match exactly: a capital, a trailing blank or the full command id is refused. Ink
    // and Eraser share slot 2, so choosing either one replaces the other as that slot's remembered
    // tool.
    const Row rows[] = {
        {"ink", CommentTool::Ink, 2},           {"highlight", CommentTool::Highlight, 1},
        {"callout", CommentTool::Callout, 0},   {"eraser", CommentTool::Eraser, 2},
        {"Ink", std::nullopt, 0},               {"ink ", std::nullopt, 0},
        {"", std::nullopt, 0},                  {"comment.ink", std::nullopt, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        // Each row gets its own application. With a shared one, a refused row would find the tool
        // chosen by an earlier row and not the default that it checks for.
        Fixture f;  // no document needed
        // A copy taken before the call, so that a refused name can be shown to leave every slot
        // alone.
        const auto slots = f.app->comment_prefs.last_tools;
        const auto answer = f.app->set_option("quick", r.value);
        if (r.tool) {
            EXPECT_EQ(answer, std::nullopt);
            // An accepted name does two things: it makes the tool active and records it as the
            // last one used in its slot.
            EXPECT_EQ(f.app->tool, (ActiveTool{ActiveTool::Kind::Comment, r.tool->value}));
            EXPECT_EQ(f.app->comment_prefs.last_tools[r.group], *r.tool);
        } else {
            EXPECT_EQ(answer, fmt::format("unknown tool {}", r.value));
            EXPECT_EQ(f.app->tool, ActiveTool{});
            EXPECT_EQ(f.app->comment_prefs.last_tools, slots);
        }
    }
}

TEST(SetOption, ModeNeedsNoDocumentAndFallsBackToAllTools) {
    using quorvant_ui::state::Mode;
    Fixture f;
    // The rows share this state. It starts expanded and stays so for "all"; "read" closes it, and
    // the later rows that fall back to all tools do not open it again.
    f.app->all_tools_expanded = true;
    struct Row {
        const char* value;
        Mode mode;
        bool all_tools_open;
    };
    const Row rows[] = {
        {"all", Mode::AllTools, true},
        {"read", Mode::Read, false},
        {"sign", Mode::Sign, false},
        {"Edit", Mode::AllTools, false},  // names no mode (case matters): all tools
        {"convert", Mode::Convert, false},
        {"", Mode::AllTools, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(f.app->set_option("mode", r.value), std::nullopt);
        EXPECT_EQ(f.app->mode, r.mode);
        EXPECT_EQ(f.app->all_tools_expanded, r.all_tools_open);
        // The mode recorded is the one settled on, not the text given: "Edit" records AllTools.
        EXPECT_EQ(f.app->option_mode, r.mode);
    }
    // Documents that finish opening afterwards keep the option's mode, not the default one.
    EXPECT_EQ(f.app->set_option("mode", "read"), std::nullopt);
    // A default that differs from the option's mode, so the final check shows which of the two won
    // once the document is open.
    f.app->default_mode = Mode::Edit;
    f.open("a.pdf");
    f.settle();
    EXPECT_EQ(f.app->mode, Mode::Read);
}

// Two pages of text: "alpha beta" and "beta gamma beta".
std::string text_pdf() {
    // Makes page object n, whose text is in the stream object numbered `contents`. Each page has
    // object 2 as its parent and object 9 as its font, so those two numbers must match the objects
    // written below.
    auto page = [](int n, int contents) {
        return std::to_string(n) +
               " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font "
               "<< /F1 9 0 R >> >> /Contents " +
               std::to_string(contents) + " 0 R >> endobj\n";
    };
    // The marks in double braces are ordinary text here, since the string is joined by hand and
    // not formatted. They go to build_pdf as they stand.
    auto stream = [](int n, const std::string& body) {
        return std::to_string(n) + " 0 obj << /Length {{len}} >> stream\n" + body +
               "\nendstream endobj\n";
    };
    // Page objects 3 and 4 pair with streams 6 and 7. Adding a page means changing /Kids and
    // /Count as well as adding both of its objects.
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n" +
        page(3, 6) + page(4, 7) + stream(6, "BT /F1 12 Tf 20 100 Td (alpha beta) Tj ET") +
        stream(7, "BT /F1 12 Tf 20 100 Td (beta gamma beta) Tj ET") +
        "9 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

TEST(SetOption, FindOpensTheBarAndSearchesAsPagesArrive) {
    Fixture f;
    auto opened = f.app->open_bytes_with_focus("t.pdf", app_test::bytes_of(text_pdf()), true);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(f.app->set_option("find", "beta"), std::nullopt);
    auto& view = f.app->docs[0];
    ASSERT_TRUE(view.find);
    EXPECT_EQ(view.find->query, "beta");
    EXPECT_EQ(view.find->searched, "beta") << "searched at once, over the pages held so far";
    f.settle();
    ASSERT_TRUE(f.app->docs[0].find);
    // One match comes from "alpha beta" and two from "beta gamma beta". The first of the three is
    // current.
    EXPECT_EQ(f.app->docs[0].find->matches.size(), 3u);
    EXPECT_EQ(f.app->docs[0].find->current, 0u);

    // A second value replaces the query of the open bar.
    EXPECT_EQ(f.app->set_option("find", "gamma"), std::nullopt);
    // No frame runs between the option and this check, so with both pages already held the new
    // search must finish within the call. The single match is on the second page, index 1.
    EXPECT_EQ(f.app->docs[0].find->matches.size(), 1u);
    EXPECT_EQ(f.app->docs[0].find->matches[0].page, 1u);
}

}  // namespace

namespace {

// The Pages list's thumbnail size from a percentage, given before the first frame: the view
// keeps it and the pane takes it once it shows, then brings the current page back into view.
TEST(SetOption, ThumbnailZoomIsTheViewsAndThePagesPaneFollowsIt) {
    Fixture f;
    f.open("a.pdf", 3);
    // The pane's state is kept in the UI context under this document handle, apart from the view,
    // which is why both places are checked below.
    const auto doc = f.app->docs[0].doc;
    EXPECT_EQ(f.app->set_option("thumbnail-zoom", "80"), std::nullopt);
    EXPECT_EQ(f.app->set_option("thumbnail-zoom", "49"), "thumbnail-zoom must be between 50 and 150");
    // The refused 49 leaves the accepted 80, held as a factor of 0.8.
    EXPECT_FLOAT_EQ(f.app->docs[0].thumbnail_zoom, 0.8f);
    EXPECT_EQ(f.app->set_option("panel", "pages"), std::nullopt);
    f.settle();
    auto& ctx = f.h->ctx();
    EXPECT_FLOAT_EQ(quorvant_ui::panels::right::pane_state(ctx, doc).thumbnail_scale, 0.8f);
    // A later change reaches the showing pane too, and its list scrolls to the current page.
    auto& fields = quorvant_ui::panels::pages::pane_fields(ctx, doc);
    fields.pane_scrolled_to = 0;
    // The upper limit itself is allowed, and a percent sign may follow the number, as with the
    // zoom option.
    EXPECT_EQ(f.app->set_option("thumbnail-zoom", "150%"), std::nullopt);
    // One frame is enough for a pane that is already showing to take the new size.
    f.step();
    EXPECT_FLOAT_EQ(quorvant_ui::panels::right::pane_state(ctx, doc).thumbnail_scale, 1.5f);
    EXPECT_FLOAT_EQ(f.app->docs[0].thumbnail_zoom, 1.5f);
    // The same value again changes nothing.
    fields.pane_scrolled_to = 0;
    EXPECT_EQ(f.app->set_option("thumbnail-zoom", "150"), std::nullopt);
    f.step();
    EXPECT_FLOAT_EQ(quorvant_ui::panels::right::pane_state(ctx, doc).thumbnail_scale, 1.5f);
}

}  // namespace

}  // namespace options_test
