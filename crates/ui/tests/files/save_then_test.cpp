// Saving a tab and then running what waits on it: in place, through the Save dialog with its
// suggested name, a chosen name kept byte for byte, and a failed save that runs nothing.

#include "open_fixture.hpp"

#include "quorvant_ui/editing/save.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace files_test;
using quorvant_testkit::TempDir;
using quorvant_testkit::write_file;

TEST(SaveThen, SuggestedNamesEndInPdf) {
    struct Row {
        std::string_view name, suggested;
    };
    const Row rows[] = {{"A.PDF", "A.PDF"}, {"A", "A.pdf"}, {"a.pdf", "a.pdf"},
                        {"report.pdf.txt", "report.pdf.txt.pdf"}, {"", ".pdf"}};
    for (const auto& r : rows) {
        EXPECT_EQ(quorvant_ui::editing::save::suggested_pdf_name(r.name), r.suggested) << r.name;
    }
}

TEST(SaveThen, TheChosenNameIsKeptByteForByteAndTheFollowUpRunsOnlyAfterASave) {
    TempDir dir;
    Fixture f;
    f.settle();
    f.open("A");
    std::vector<quorvant_ui::platform::pickers::Ask> asked;
    std::vector<std::string> answer;
    f.app->services().show_picker = [&](QuorvantApp& app, quorvant_ui::platform::pickers::Waiting r) {
        asked.push_back(r.ask);
        app.pickers.picked->push(quorvant_ui::platform::pickers::Picked{r.guard, answer, std::move(r.then)});
    };
    int ran = 0;
    // A name that is not UTF-8 (Latin-1 "é").
    const std::string chosen = dir.path() + "/caf\xe9.pdf";
    answer = {chosen};
    f.app->save_then(0, false, [&](QuorvantApp&) { ++ran; });
    f.step();
    f.step();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].file_name, "A.pdf");
    EXPECT_EQ(ran, 1) << f.app->toast.value_or("");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(chosen)));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path() + "/caf\xef\xbf\xbd.pdf")));
    EXPECT_EQ(f.app->tab_document(0)->path, chosen);

    // Plain Save now writes in place without asking.
    f.app->save_then(0, false, [&](QuorvantApp&) { ++ran; });
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(ran, 2);

    // A save that fails runs nothing; a cancelled dialog neither.
    answer = {dir.path() + "/no/such/folder/x.pdf"};
    f.app->save_then(0, true, [&](QuorvantApp&) { ++ran; });
    f.step();
    f.step();
    answer = {};
    f.app->save_then(0, true, [&](QuorvantApp&) { ++ran; });
    f.step();
    f.step();
    EXPECT_EQ(ran, 2);
    f.app->save_then(5, true, [&](QuorvantApp&) { ++ran; });
    EXPECT_EQ(asked.size(), 3u);
}

}  // namespace
