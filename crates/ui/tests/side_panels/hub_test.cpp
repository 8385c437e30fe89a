// The hub of the Inspector's requests: hand-filled request records and what they do, one frame
// through the drawn Inspector, and a layer switched off and back on a real file.

#include "panels_fixture.hpp"

#include <cmath>
#include <limits>
#include <sstream>

#include "quorvant_a11y/rules.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_ui/tools/sign_ui/draft.hpp"

namespace panels_test {

namespace hub_test {

namespace {

using quorvant_a11y::Rule;
using quorvant_ui::app::Dialog;
using quorvant_ui::app::PropsTab;
using Sign = quorvant_ui::tools::sign_ui::panel::PanelAction;

// Used as a single bad coordinate in an Area target; the three others stay finite, so one is
// enough to make the rectangle unusable.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// One case of the hub. setup prepares the app and may be null; fill writes the requests and may
// also alter the input; check looks at the result. They run in that order.
struct Row {
    const char* name;
    std::function<void(Panels&)> setup;
    std::function<void(sp::InspectorRequests&, sp::InspectorInput&)> fill;
    std::function<void(Panels&)> check;
};

// Plays each row on a new app with a three-page document, so rows do not affect one another. The
// requests go straight to carry_out without any drawing, which lets a row combine requests freely.
void run_rows(std::span<const Row> rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Panels p;
        p.open("a.pdf", 3);
        // Some kind must be open or inspector_input returns nothing. It is set before setup so
        // that a row can replace it, as with_comparison does with Compare.
        p.app->right_panel = RightPanel::Comments;
        // A null setup becomes an empty std::function, and calling that would throw. fill and
        // check are called without a test, so every row must supply both.
        if (row.setup) row.setup(p);
        auto input = sp::inspector_input(*p.app, *p.app->active);
        // A failure here returns from run_rows, so the remaining rows are not run either.
        ASSERT_TRUE(input);
        sp::InspectorRequests r;
        // The input is passed as changeable, which lets a row imitate one that has gone stale or
        // carries a rename in progress.
        row.fill(r, *input);
        sp::carry_out(*p.app, *input, r);
        row.check(p);
    }
}

// Opens a second document and compares the two: the first tab is the old side, the second the new
// one and also the current view. The file has to be opened first, because the new side is taken
// from docs[1].
void with_comparison(Panels& p) {
    p.open("b.pdf", 3);
    p.app->comparison = quorvant_ui::workflows::compare_ui::CompareState{};
    p.app->comparison->old_doc = p.app->docs[0].doc;
    p.app->comparison->new_doc = p.app->docs[1].doc;
    p.app->comparison->side_by_side = true;
    p.app->right_panel = RightPanel::Compare;
}

// Each row fills one record and checks what reached the app, the view or the fixture's list of
// calls. An exact comparison of that list also shows that nothing else was called.
TEST(InspectorHub, RequestsAndTheirEffects) {
    const Row rows[] = {
        {"close and navigate in one frame both happen", nullptr,
         [](auto& r, auto&) {
             r.close_panel = true;
             // Pages count from zero, so 2 is the last page of the three-page document. A target
             // of 99 in the next row ends up there too.
             r.navigate = sp::NavTarget{sp::NavTarget::Page{2}};
         },
         [](Panels& p) {
             EXPECT_FALSE(p.app->right_panel);
             EXPECT_TRUE(p.app->right_panel_closed);
             EXPECT_TRUE(p.app->comments_panel_closed);
             EXPECT_EQ(p.view().page, 2u);
             // The page that was left, 0, is kept as the place to go back to.
             EXPECT_EQ(p.view().back, std::vector<std::uint64_t>{0});
         }},
        {"a Page target past the end lands on the last page", nullptr,
         [](auto& r, auto&) { r.navigate = sp::NavTarget{sp::NavTarget::Page{99}}; },
         [](Panels& p) { EXPECT_EQ(p.view().page, 2u); }},
        {"an Area with a finite rectangle is highlighted", nullptr,
         [](auto& r, auto&) {
             r.navigate = sp::NavTarget{sp::NavTarget::Area{{1, {100, 100, 200, 150}}}};
         },
         [](Panels& p) {
             EXPECT_EQ(p.view().page, 1u);
             EXPECT_TRUE(p.view().find_flash.on);
             EXPECT_EQ(p.view().find_flash.page, 1u);
             // Stops the row before the anchor is read if there is none.
             ASSERT_TRUE(p.view().dest_anchor);
             EXPECT_EQ(p.view().dest_anchor->page, 1u);
         }},
        {"an Area whose rectangle is not finite only scrolls", nullptr,
         [](auto& r, auto&) {
             r.navigate = sp::NavTarget{sp::NavTarget::Area{{1, {kNan, 100, 200, 150}}}};
         },
         [](Panels& p) {
             // The page number is still good, so the view moves to page 1; only the highlight and
             // the anchor, which need the rectangle, are left out.
             EXPECT_EQ(p.view().page, 1u);
             EXPECT_FALSE(p.view().find_flash.on);
             EXPECT_FALSE(p.view().dest_anchor);
         }},
        {"a request for a tab that no longer shows the document is ignored", nullptr,
         [](auto& r, auto& in) {
             // With its id moved by 100 the input no longer names the tab's document. Carrying the
             // request out would scroll a different document, so the page must stay 0.
             in.doc = quorvant_ui::app::DocId{in.doc.value + 100};
             r.navigate = sp::NavTarget{sp::NavTarget::Page{2}};
         },
         [](Panels& p) { EXPECT_EQ(p.view().page, 0u); }},
        {"Mark as comments hands the work on", with_comparison,
         [](auto& r, auto&) { r.compare = sp::CompareRequest{sp::CompareRequest::MarkAsComments{}}; },
         [](Panels& p) {
             EXPECT_EQ(p.calls, std::vector<std::string>{"mark"});
             EXPECT_FALSE(p.app->toast) << "said when the work is done";
         }},
        {"Report hands the work on", with_comparison,
         [](auto& r, auto&) { r.compare = sp::CompareRequest{sp::CompareRequest::Report{}}; },
         [](Panels& p) { EXPECT_EQ(p.calls, std::vector<std::string>{"compare report"}); }},
        {"without a comparison a compare request is dropped", nullptr,
         [](auto& r, auto&) { r.compare = sp::CompareRequest{sp::CompareRequest::MarkAsComments{}}; },
         [](Panels& p) {
             EXPECT_TRUE(p.calls.empty());
             EXPECT_FALSE(p.app->toast);
         }},
        {"Clear closes the Inspector without the dismissal flags", with_comparison,
         [](auto& r, auto&) { r.compare = sp::CompareRequest{sp::CompareRequest::Clear{}}; },
         [](Panels& p) {
             EXPECT_FALSE(p.app->comparison);
             EXPECT_FALSE(p.app->right_panel);
             // Clearing a comparison is not the user dismissing the panel, so this path must not
             // go through the ordinary close rule, which would set the general flag.
             EXPECT_FALSE(p.app->right_panel_closed);
             EXPECT_FALSE(p.app->comments_panel_closed);
         }},
        {"a selected difference moves both views",
         [](Panels& p) {
             // The comparison has to exist before a difference can be selected in it, so this row
             // extends the common setup.
             with_comparison(p);
             // The first half is the place in the old document, page 1, and the second the place
             // in the new one, page 2. Different pages show that each view received its own half.
             p.diff = sp::Difference{{1, {10, 10, 50, 50}}, {2, {20, 20, 60, 60}}};
         },
         [](auto& r, auto&) {
             r.compare = sp::CompareRequest{sp::CompareRequest::SelectDifference{4}};
         },
         [](Panels& p) {
             EXPECT_EQ(p.app->comparison->selected, std::optional<std::size_t>(4));
             EXPECT_EQ(p.app->docs[1].page, 2u) << "the current (second) document's view";
             EXPECT_EQ(p.app->docs[0].page, 1u) << "the first document's view";
             EXPECT_TRUE(p.app->docs[1].find_flash.on);
         }},
        {"the Primary language fix opens Properties on Advanced and changes nothing", nullptr,
         [](auto& r, auto&) { r.a11y = sp::A11yRequest{sp::A11yRequest::Fix{Rule::PrimaryLanguage}}; },
         [](Panels& p) {
             // This fix needs a value from the user, so it only leads to the dialog: the revision
             // stays 0 and no check is run.
             EXPECT_EQ(p.app->dialog, Dialog::properties(PropsTab::Advanced));
             EXPECT_EQ(p.app->revision_of(p.view().doc), 0u);
             EXPECT_TRUE(p.calls.empty());
         }},
        {"the Title fix is applied, checked again and opens Properties on Description", nullptr,
         [](auto& r, auto&) { r.a11y = sp::A11yRequest{sp::A11yRequest::Fix{Rule::Title}}; },
         [](Panels& p) {
             EXPECT_EQ(p.app->dialog, Dialog::properties(PropsTab::Description));
             // The title is really changed, so the revision goes from 0 to 1 and the document is
             // checked once more.
             EXPECT_EQ(p.app->revision_of(p.view().doc), 1u);
             EXPECT_EQ(p.calls, std::vector<std::string>{"check"});
         }},
        {"a rule without a fix says so and runs nothing", nullptr,
         [](auto& r, auto&) { r.a11y = sp::A11yRequest{sp::A11yRequest::Fix{Rule::ColorContrast}}; },
         [](Panels& p) {
             // The toast is tested before it is searched, so a missing one fails the row instead
             // of being dereferenced.
             EXPECT_TRUE(p.app->toast && p.app->toast->find("no automatic fix") != std::string::npos);
             EXPECT_FALSE(p.app->dialog);
             EXPECT_TRUE(p.calls.empty());
         }},
        {"Ignore needs a report", nullptr,
         [](auto& r, auto&) { r.a11y = sp::A11yRequest{sp::A11yRequest::Ignore{Rule::Title}}; },
         [](Panels& p) { EXPECT_TRUE(p.calls.empty()); }},
        {"Options opens its dialog", nullptr,
         [](auto& r, auto&) { r.a11y = sp::A11yRequest{sp::A11yRequest::Options{}}; },
         [](Panels& p) {
             EXPECT_EQ(p.app->dialog, Dialog(quorvant_ui::app::DialogKind::AccessibilityOptions));
         }},
        {"a signature page is clamped, signing starts on the current page", nullptr,
         [](auto& r, auto&) {
             // Page 7 does not exist and becomes 2, the last one. The second request in the same
             // record must still be handed on, with its name and number unchanged.
             r.signature = Sign{Sign::GoToPage{7}};
             r.field_props = std::pair{std::string("Name"), std::uint64_t{2}};
         },
         [](Panels& p) {
             EXPECT_EQ(p.view().page, 2u);
             EXPECT_EQ(p.calls, std::vector<std::string>{"field props Name 2"});
         }},
        {"Sign opens the sign dialog for the field on the current page", nullptr,
         [](auto& r, auto&) { r.signature = Sign{Sign::SignField{"Sig1"}}; },
         [](Panels& p) {
             ASSERT_TRUE(p.app->sign_draft);
             EXPECT_EQ(p.app->sign_draft->field, "Sig1");
             // Nothing in this row navigates, so the current page is still the first, 0.
             EXPECT_EQ(p.app->sign_draft->page, 0u);
             EXPECT_FALSE(p.app->sign_draft->certify);
             EXPECT_FALSE(p.app->sign_draft->rect);
         }},
        {"the rename goes back before the bookmark request runs", nullptr,
         [](auto& r, auto& in) {
             // The input holds a rename of bookmark 1 while the request starts one on bookmark 0.
             // Were the old state written back after the request, bookmark 1 would replace the new
             // rename; finding 0 proves the order.
             in.bookmark_rename = std::pair{std::vector<std::uint64_t>{1}, std::string("typed")};
             r.bookmark = quorvant_ui::app::BmAction::of(quorvant_ui::app::BmAction::Kind::StartRename,
                                                        {0});
         },
         [](Panels& p) {
             ASSERT_TRUE(p.app->bookmark_rename);
             EXPECT_EQ(p.app->bookmark_rename->first, std::vector<std::uint64_t>{0});
         }},
        {"the rename state comes back unchanged without a bookmark request", nullptr,
         [](auto&, auto& in) {
             // With no request to act on, the half-typed text must survive the round trip through
             // the input, or it would be lost between frames.
             in.bookmark_rename = std::pair{std::vector<std::uint64_t>{1}, std::string("typed")};
         },
         [](Panels& p) {
             ASSERT_TRUE(p.app->bookmark_rename);
             EXPECT_EQ(p.app->bookmark_rename->second, "typed");
         }},
        {"the comments list's requests are taken and cleared",
         [](Panels& p) { p.view().make_default_request = quorvant_ui::canvas::CommentRef{1, 4}; },
         [](auto&, auto&) {},
         [](Panels& p) {
             EXPECT_EQ(p.calls, std::vector<std::string>{"default 1:4"});
             // This request lives in the view rather than in the record. It has to be emptied once
             // taken, or the next frame would carry it out again.
             EXPECT_FALSE(p.view().make_default_request);
         }},
        {"a layer index outside the list is ignored", nullptr,
         [](auto& r, auto&) {
             // The document lists no layers, so index 3 is out of range and the reset has nothing
             // to restore. Neither may raise the change counter.
             r.layer = std::pair{std::size_t{3}, false};
             r.reset_layers = true;
         },
         [](Panels& p) { EXPECT_EQ(p.app->tab_document(0)->changes, 0u); }},
    };
    run_rows(rows);
}

// Replaces the Inspector's body with a function that records what it sees and then asks to close.
// Acting on requests during drawing would change the state under the body; here they must wait
// until it has finished.
TEST(InspectorHub, RequestsAreCarriedOutAfterTheInspectorIsDrawn) {
    Panels p;
    p.open("a.pdf", 3);
    p.app->right_panel = RightPanel::Bookmarks;
    std::vector<std::optional<RightPanel>> seen;
    p.inspector = [&](const sp::InspectorInput& in, sp::InspectorRequests& r) {
        EXPECT_EQ(in.kind, RightPanel::Bookmarks);
        EXPECT_TRUE(in.can_edit);
        EXPECT_TRUE(in.can_annotate);
        EXPECT_FALSE(in.modal);
        // Takes the app's own value, not the input's copy, so a close that took effect too early
        // would be visible.
        seen.push_back(p.app->right_panel);
        r.navigate = sp::NavTarget{sp::NavTarget::Page{1}};
        r.navigate = sp::NavTarget{sp::NavTarget::Page{2}};  // the later write wins
        r.close_panel = true;
    };
    Frame f(p, {1000, 600});
    f.h.step();
    // One frame must draw the body exactly once, and the assertion protects the access to the
    // first element.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], RightPanel::Bookmarks) << "the body drew before its close took effect";
    EXPECT_FALSE(p.app->right_panel);
    EXPECT_EQ(p.view().page, 2u);
    // The close was applied at the end of the first frame, so the second is the first one without
    // the pane.
    f.h.step();
    EXPECT_EQ(seen.size(), 1u) << "a closed Inspector draws nothing";
    EXPECT_EQ(f.h.tree().find(qt::Role::Button, "Move Inspector pane"), nullptr);
}

// Covers when an input exists at all, and when it is modal: an open palette or an open dialog is
// enough on its own.
TEST(InspectorHub, InputsFollowThePermissionsAndTheModalState) {
    Panels p;
    p.open("a.pdf");
    p.app->right_panel = RightPanel::Pages;
    auto in = sp::inspector_input(*p.app, 0);
    ASSERT_TRUE(in);
    EXPECT_FALSE(in->modal);
    p.app->palette_open = true;
    EXPECT_TRUE(sp::inspector_input(*p.app, 0)->modal);
    // Closed again so that the next check depends on the dialog alone.
    p.app->palette_open = false;
    p.app->dialog = Dialog(quorvant_ui::app::DialogKind::About);
    EXPECT_TRUE(sp::inspector_input(*p.app, 0)->modal);
    p.app->right_panel.reset();
    EXPECT_FALSE(sp::inspector_input(*p.app, 0)) << "no kind open";
    // The kind is put back so that the missing tab is the sole reason for the empty result; index
    // 5 must give nothing rather than read past the one open tab.
    p.app->right_panel = RightPanel::Pages;
    EXPECT_FALSE(sp::inspector_input(*p.app, 5)) << "no such tab";
}

// The page as the document's own configuration draws it now.
std::vector<std::uint8_t> picture(const quorvant_engine::document::Document& doc) {
    // The renderer is built anew for each picture from the document's current configuration, so a
    // layer choice made since the last call is taken into account.
    quorvant_render::raster::PageRenderer r(doc.display_bytes, doc.render_config);
    quorvant_render::raster::RenderRequest req;
    // Half scale gives about a quarter of the pixels, which keeps the repeated whole-page
    // comparisons cheap.
    req.scale = 0.5f;
    auto page = r.render(req);
    // The streamed message is evaluated only on failure, when the error has a value to read.
    EXPECT_FALSE(page.error) << *page.error;
    return page.pixels;
}

// Follows one choice from the request through the layer list and the render configuration to the
// pixels, and back again by the reset.
TEST(InspectorHub, ALayerSwitchedOffReachesTheRenderAndTheResetGivesTheFirstPictureBack) {
    QV_REQUIRE_CORPUS();
    Panels p;
    p.open_corpus("pdfjs/Test-plusminus.pdf");
    p.app->right_panel = RightPanel::Layers;
    auto* doc = p.app->tab_document(0);
    // Layers listed by the inspection are used as they are; otherwise the list is filled from the
    // file's own group references so that the rest of the test has something to switch.
    if (doc->info.layers.empty()) {
        // Until the inspection lists layers, qpdf names the file's optional content groups.
        if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "no layers listed, no qpdf";
        const auto path = (quorvant_testkit::corpus_dir() / "pdfjs/Test-plusminus.pdf").string();
        const auto root = quorvant_testkit::run_tool({"qpdf", "--show-object=14", path});
        ASSERT_EQ(root.exit_code, 0);
        // "/OCGs [ 5 0 R 6 0 R 7 0 R ]"
        const auto at = root.out.find("/OCGs [");
        ASSERT_NE(at, std::string::npos) << root.out;
        // The search text is 7 characters long, so at + 7 is just past the bracket. In the example
        // above, with at = 0 and the closing bracket at 26, the 19 characters between them are
        // taken.
        std::istringstream refs(root.out.substr(at + 7, root.out.find(']', at) - at - 7));
        std::uint32_t num = 0;
        std::uint16_t gen = 0;
        std::string r;
        // Each reference is read as number, generation and the letter R. The loop ends when no
        // complete triple is left, so the example yields 5, 6 and 7.
        while (refs >> num >> gen >> r) {
            quorvant_render::inspect::Layer layer;
            layer.id = {num, gen};
            doc->info.layers.push_back(layer);
        }
        // The requests below use indices 1 and 2, so a shorter list must stop the test here.
        ASSERT_EQ(doc->info.layers.size(), 3u);
    }
    // Taken before any request, as the picture the reset must reproduce.
    const auto first = picture(*doc);
    // Builds the input and the record anew for each call, as separate frames would, so no request
    // is carried over into the next.
    auto request = [&](std::function<void(sp::InspectorRequests&)> fill) {
        auto in = sp::inspector_input(*p.app, 0);
        ASSERT_TRUE(in);
        sp::InspectorRequests r;
        fill(r);
        sp::carry_out(*p.app, *in, r);
    };
    // The layer's choice reaches the render configuration, and the view's pictures go.
    auto choice = [&](std::size_t i) {
        EXPECT_TRUE(doc->render_config.layers);
        // Returns nothing when the configuration has no choices or too few, so a caller's
        // comparison fails instead of reading outside the list.
        return doc->render_config.layers && i < doc->render_config.layers->size()
                   ? std::optional((*doc->render_config.layers)[i].visible)
                   : std::nullopt;
    };
    p.view().whole_document = true;  // dropped with the rendered content
    request([](auto& r) { r.layer = std::pair{std::size_t{1}, false}; });
    EXPECT_FALSE(doc->info.layers[1].visible);
    EXPECT_EQ(choice(1), false);
    // The neighbouring layer must stay on: the configuration holds a choice for each layer, not
    // only for the one that was switched.
    EXPECT_EQ(choice(0), true);
    EXPECT_FALSE(p.view().whole_document);
    const auto off = picture(*doc);
    // With equal sizes, the difference checked next can only come from the pixels themselves.
    ASSERT_EQ(off.size(), first.size());
    EXPECT_NE(off, first) << "the title's layer switched off draws the same page";
    // Read after the first switch, so the comparisons below measure just the later requests.
    const auto changes = doc->changes;
    request([](auto& r) { r.layer = std::pair{std::size_t{1}, false}; });
    EXPECT_EQ(doc->changes, changes) << "the same visibility again changes nothing";
    EXPECT_EQ(picture(*doc), off);
    // Switching a layer is not a change of the document: its revision stays.
    request([](auto& r) { r.layer = std::pair{std::size_t{2}, false}; });
    EXPECT_EQ(doc->changes, changes);

    request([](auto& r) { r.reset_layers = true; });
    // Both places must agree after the reset: the list the panel shows and the configuration the
    // renderer reads. The target is each layer's own default, not simply visible.
    for (std::size_t i = 0; i < doc->info.layers.size(); ++i) {
        EXPECT_EQ(doc->info.layers[i].visible, doc->info.layers[i].default_visible);
        EXPECT_EQ(choice(i), doc->info.layers[i].default_visible);
    }
    EXPECT_EQ(picture(*doc), first) << "pixel for pixel";
}

}  // namespace

}  // namespace hub_test

}  // namespace panels_test
