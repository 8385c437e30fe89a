// The link dialog drawn by the real host: "Create Link" over a dragged area and "Link
// Properties" for a listed link, found in the accessibility tree.

#include "dialogs_fixture.hpp"
#include "quorvant_engine/document.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace dialogs_test {

namespace link_props_test {

namespace {

using K = quorvant_annot::LinkAction::Kind;

// One page with a web link (visible, dashed) and a link to a named destination.
std::string pdf_with_links() {
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R] >> "
        "endobj\n"
        "4 0 obj << /Type /Annot /Subtype /Link /Rect [100 600 300 640] /H /O "
        "/BS << /W 2 /S /D >> /C [1 0 0] /A << /S /URI /URI (https://a.example/doc) >> >> endobj\n"
        "5 0 obj << /Type /Annot /Subtype /Link /Rect [100 500 300 540] /Border [0 0 0] "
        "/Dest (chapter.1) >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

bool any_node(const Fixture& f, qt::Role role, std::string_view label) {
    for (const auto& n : f.h->tree().nodes())
        if (n.role == role && n.label == label) return true;
    return false;
}

std::vector<quorvant_annot::LinkItem> links_of(Fixture& f, quorvant_ui::app::DocId id) {
    auto doc = f.app->session.find(id);
    if (!doc) return {};
    auto list = (*doc)->links(f.app->session.services());
    return list ? *list : std::vector<quorvant_annot::LinkItem>{};
}

TEST(LinkDialog, CreateLinkWaitsForAnAddressThenAddsTheLink) {
    Fixture f;
    const auto id = f.open("a.pdf", pdf_with_info({}));
    f.app->open_link_props(0, 0, std::array<double, 4>{100, 100, 300, 140}, std::nullopt);
    f.run(3);
    ASSERT_TRUE(f.app->dialog);
    EXPECT_TRUE(any_node(f, Role::Label, "Create Link"));
    EXPECT_TRUE(f.shows(Role::TextField, "Link URL"));
    EXPECT_EQ(f.h->get(Role::TextField, "Link URL").value_text, "https://");
    EXPECT_TRUE(f.h->get(Role::Button, "OK").disabled);
    EXPECT_TRUE(any_node(f, Role::Label, "Type the web address."));
    // Rows for a visible rectangle are not shown for the invisible default.
    EXPECT_TRUE(any_node(f, Role::Label, "Link Type:"));
    EXPECT_FALSE(any_node(f, Role::Label, "Line Thickness:"));
    // A one-page document allows page 1 only.
    EXPECT_TRUE(any_node(f, Role::Label, "of 1"));

    f.app->link_draft->url = "  https://example.org/x ";
    f.run(2);
    EXPECT_FALSE(f.h->get(Role::Button, "OK").disabled);
    EXPECT_FALSE(any_node(f, Role::Label, "Type the web address."));
    f.h->click_node(Role::Button, "OK");
    f.run(2);
    EXPECT_FALSE(f.app->dialog);
    const auto links = links_of(f, id);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].action.kind, K::Uri);
    EXPECT_EQ(links[0].action.target, "https://example.org/x");
    EXPECT_NEAR(links[0].rect[0], 100, 0.01);
    EXPECT_NEAR(links[0].rect[3], 140, 0.01);
    EXPECT_EQ(links[0].style.border_width, 0.0); // invisible, as every new link starts
}

TEST(LinkDialog, CancelAddsNothing) {
    Fixture f;
    const auto id = f.open("a.pdf", pdf_with_info({}));
    f.app->open_link_props(0, 0, std::array<double, 4>{100, 100, 300, 140}, std::nullopt);
    f.run(2);
    f.app->link_draft->url = "https://example.org/";
    f.run(1);
    f.h->click_node(Role::Button, "Cancel");
    f.run(2);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_TRUE(links_of(f, id).empty());
}

TEST(LinkDialog, ListedLinksShowTheirLookAndTarget) {
    Fixture f;
    const auto id = f.open("links.pdf", pdf_with_links());
    const auto links = links_of(f, id);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].action.kind, K::Uri);
    EXPECT_EQ(links[1].action.kind, K::Named);

    // The web link: its address in the field, its visible dashed red border in the rows.
    f.app->open_link_props(0, 0, std::nullopt, links[0].index);
    f.run(3);
    ASSERT_TRUE(f.app->link_draft);
    EXPECT_TRUE(any_node(f, Role::Label, "Link Properties"));
    EXPECT_EQ(f.h->get(Role::TextField, "Link URL").value_text, "https://a.example/doc");
    EXPECT_TRUE(any_node(f, Role::Label, "Line Thickness:"));
    EXPECT_EQ(f.app->link_draft->style.highlight, 2);
    EXPECT_TRUE(f.app->link_draft->style.dashed);
    EXPECT_EQ(f.app->link_draft->style.colour, (std::array<double, 3>{1, 0, 0}));
    f.h->click_node(Role::Button, "Cancel");
    f.run(2);

    // The named destination is kept: no address to type, OK enabled.
    f.app->open_link_props(0, 0, std::nullopt, links[1].index);
    f.run(3);
    EXPECT_TRUE(any_node(f, Role::Label, "The existing action will be preserved."));
    EXPECT_FALSE(any_node(f, Role::TextField, "Link URL"));
    EXPECT_FALSE(f.h->get(Role::Button, "OK").disabled);
    f.app->link_draft->style.visible = true;
    f.run(3); // the taller dialog settles where it is centred
    EXPECT_TRUE(any_node(f, Role::Label, "Line Style:"));
    f.h->click_node(Role::Button, "OK");
    f.run(2);
    EXPECT_FALSE(f.app->dialog);
    const auto after = links_of(f, id);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].action.kind, K::Named);
    EXPECT_GT(after[1].style.border_width, 0.0);
    // The other link is untouched.
    EXPECT_EQ(after[0].action.target, "https://a.example/doc");
}

TEST(LinkDialog, ALinkNoLongerListedOpensNothing) {
    Fixture f;
    f.open("links.pdf", pdf_with_links());
    f.app->open_link_props(0, 0, std::nullopt, 7);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(f.app->link_draft);
    // Nor does a tab that is not there.
    f.app->open_link_props(3, 0, std::array<double, 4>{0, 0, 10, 10}, std::nullopt);
    EXPECT_FALSE(f.app->dialog);
}

}  // namespace

}  // namespace link_props_test

}  // namespace dialogs_test
