// The "Summarize Options" dialog through the real host, the summary's tab name, and the summary
// of a corpus file opened as a new tab and checked with peer tools.

#include "dialogs_fixture.hpp"
#include "quorvant_create/testing/fake.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/dialogs/summarize.hpp"

namespace summarize_test {

namespace {

using namespace dialogs_test;
using K = st::DialogKind;

void choose(qt::Harness& h, std::string_view caption, std::string_view entry) {
    h.click_node(qt::Role::ComboBox, caption);
    h.step();
    h.step();
    h.act(h.get(qt::Role::MenuItem, entry).id, qt::AccessAction::Click);
    h.step();
    h.step();
}

TEST(SummaryStem, DropsOnlyTheLastExtension) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/home/u/report.final.pdf", "report.final"},
        {"/home/u/notes", "notes"},
        {"", ""},
        {"/home/u/.hidden", ".hidden"},
        {"/home/u/.hidden.pdf", ".hidden"},
        {"plain.pdf", "plain"},
        {"/a.b/c", "c"},
        {"/home/u/caf\xe9.pdf", "caf\xef\xbf\xbd"},
    };
    for (const auto& [path, stem] : cases) EXPECT_EQ(d::summary_stem(path), stem) << path;
}

// The sort order starts at Page, is changed only by the combo box, and survives a cancel and a
// new opening; "Comments only" stays chosen; Cancel asks for nothing.
TEST(SummarizeDialog, SortOrderOutlivesTheDialogAndCancelAsksForNothing) {
    Fixture f;
    f.open("notes.pdf", pdf_with_info({{"Title", "T"}}));
    EXPECT_EQ(f.app->summary_sort, 0);
    f.app->dialog = st::Dialog(K::SummarizeComments);
    f.run(3);
    ASSERT_TRUE(f.shows(Role::Label, "Summarize Options"));
    EXPECT_EQ(f.h->get(Role::ComboBox, "Sort comments by:").value_text, "Page");
    f.h->click_node(Role::RadioButton, "Comments only");
    f.run(2);
    EXPECT_TRUE(f.h->get(Role::RadioButton, "Comments only").toggled.value_or(false));
    choose(*f.h, "Sort comments by:", "Author");
    EXPECT_EQ(f.app->summary_sort, 1);
    const auto tabs = f.app->docs.size();
    f.app->toast.reset();
    f.h->click_node(Role::Button, "Cancel");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_TRUE(f.calls.empty());
    EXPECT_EQ(f.app->docs.size(), tabs);
    EXPECT_FALSE(f.app->toast);

    f.app->dialog = st::Dialog(K::SummarizeComments);
    f.run(3);
    EXPECT_EQ(f.h->get(Role::ComboBox, "Sort comments by:").value_text, "Author");
    f.h->click_node(Role::Button, "Create PDF Comment Summary");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"summarize"}));
}

// A corpus file's comments in author order: the engine is asked for the summary headed with
// the document's name, and its PDF opens as a new active tab with no file behind it.
TEST(SummarizeDialog, TheSummaryOpensAsANewActiveTab) {
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs" / "tracemonkey_with_annotations.pdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
    Fixture f;
    auto create = std::make_shared<testing::NiceMock<quorvant_create::testing::FakeService>>();
    std::string title;
    const std::string made = pdf_with_info({{"Title", "Summary"}});
    ON_CALL(*create, from_text_escaped)
        .WillByDefault([&](const std::string& t, const std::string&, double w, double h, double) {
            title = t;
            EXPECT_EQ(w, 612.0);
            EXPECT_EQ(h, 792.0);
            return quorvant_create::Result<std::vector<std::uint8_t>>(
                std::vector<std::uint8_t>(made.begin(), made.end()));
        });
    auto services = quorvant_engine::Services::defaults();
    services.create = create;
    f.app->session = quorvant_engine::session::Session(std::move(services));
    f.services().summarize_comments = [](QuorvantApp& a) { a.summarize_comments(); };
    const std::string bytes = quorvant_testkit::read_file(path.string());
    auto opened = f.app->open_bytes_with_focus(
        "tracemonkey_with_annotations.pdf",
        std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
        path.string(), true);
    ASSERT_TRUE(opened) << opened.error();
    f.run(2);
    const auto source = f.app->docs.back().doc;
    f.app->summary_sort = 1;
    f.app->dialog = st::Dialog(K::SummarizeComments);
    f.run(3);
    f.h->click_node(Role::Button, "Create PDF Comment Summary");
    f.run(3);
    EXPECT_EQ(title, "Summary of Comments on tracemonkey_with_annotations.pdf");
    ASSERT_EQ(f.app->docs.size(), 2u);
    ASSERT_TRUE(f.app->active);
    EXPECT_EQ(*f.app->active, 1u);
    EXPECT_EQ(f.app->title().find("Summary of comments on tracemonkey_with_annotations.pdf"), 0u)
        << f.app->title();
    EXPECT_EQ(f.app->toast, "Created a comment summary");
    const auto summary = f.app->docs.back().doc;
    EXPECT_NE(summary, source);
    auto found = f.app->session.find(summary);
    ASSERT_TRUE(found);
    EXPECT_FALSE((*found)->path) << "the summary has no file behind it";
}

// An engine that cannot make the summary: the reason in the toast, and no tab.
TEST(SummarizeDialog, AFailedSummaryOpensNothing) {
    Fixture f;
    auto create = std::make_shared<testing::NiceMock<quorvant_create::testing::FakeService>>();
    ON_CALL(*create, from_text_escaped).WillByDefault([](auto&&...) {
        return quorvant_create::Result<std::vector<std::uint8_t>>(
            std::unexpected(quorvant_create::CreateError::message_of("the disk is full")));
    });
    auto services = quorvant_engine::Services::defaults();
    services.create = create;
    f.app->session = quorvant_engine::session::Session(std::move(services));
    f.services().summarize_comments = [](QuorvantApp& a) { a.summarize_comments(); };
    f.open("notes.pdf", pdf_with_info({{"Title", "T"}}));
    f.app->summarize_comments();
    EXPECT_EQ(f.app->docs.size(), 1u);
    ASSERT_TRUE(f.app->toast);
    EXPECT_EQ(f.app->toast->rfind("Couldn't summarize comments: ", 0), 0u) << *f.app->toast;
    EXPECT_NE(f.app->toast->find("the disk is full"), std::string::npos) << *f.app->toast;
    // Without an active tab nothing happens at all.
    f.app->toast.reset();
    f.app->active.reset();
    f.app->summarize_comments();
    EXPECT_FALSE(f.app->toast);
}

}  // namespace

}  // namespace summarize_test
