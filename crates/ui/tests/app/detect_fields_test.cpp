// "Detect form fields" through the window's state: the fields found on a worker become one undo
// step with a counted notice, nothing found says so, and an edit made while the worker ran
// drops what it found.

#include "app_fixture.hpp"
#include "quorvant_ui/app/detect_fields.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace detect_fields_test {

namespace {

using namespace app_test;
namespace e = quorvant_engine::edit;

// A document of `pages` pages, each drawing one empty 200 × 20 box and no text.
std::string boxed_pages(int pages) {
    // Entry i of objects becomes PDF object i + 1, so the catalog is object 1. The page tree,
    // object 2, stays empty here because its Kids list is known only after the loop.
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    const std::string content = "1 w 50 100 200 20 re S";
    for (int i = 0; i < pages; ++i) {
        // Each page takes two object numbers, itself and then its content stream: with two pages,
        // the pages are 3 and 5 and their contents 4 and 6.
        const int page = 3 + 2 * i;
        kids += std::to_string(page) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << >> /Contents " +
                          std::to_string(page + 1) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so the offset points at its "N 0 obj" line, as the
        // cross-reference table requires.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const auto xref = out.size();
    // The count includes the free entry for object 0: two pages make six objects, so the table
    // covers 0 to 6 and Size is 7.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const auto o : offsets) {
        char line[32];
        // A cross-reference entry is exactly 20 bytes, the space before the newline included;
        // readers find entries by that fixed width.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

struct Rig {
    Fixture f;
    QuorvantApp& app() { return *f.app; }
    // Returns void because ASSERT_TRUE can only be used in a function that does. A failure leaves
    // this helper, not the test that called it.
    void open(const std::string& bytes) {
        f.settle();
        auto r = f.app->open_bytes_with_focus("form.pdf", bytes_of(bytes), true);
        ASSERT_TRUE(r) << r.error();
    }
    const quorvant_engine::document::Document& doc() { return *f.app->tab_document(0); }
    // A document without a field list counts as having no fields.
    std::size_t fields() { return doc().fields ? doc().fields->size() : 0; }
    std::string toast() { return f.app->toast.value_or(""); }
    // Runs the command and takes its answer in, as the next frames do.
    void detect() {
        quorvant_ui::app::detect_fields(app());
        for (int i = 0; i < 4; ++i) f.step();
    }
};

TEST(DetectFields, FoundFieldsAreOneUndoStepWithACountedNotice) {
    struct Row {
        int pages;
        const char* notice;
    };
    for (const Row& row : {Row{2, "Detected 2 form fields"}, Row{1, "Detected 1 form field"}}) {
        SCOPED_TRACE(row.pages);
        // A fresh window for each row, so neither the undo steps nor the notice of the row before
        // can satisfy the checks.
        Rig r;
        r.open(boxed_pages(row.pages));
        r.detect();
        EXPECT_EQ(r.toast(), row.notice);
        ASSERT_EQ(r.fields(), static_cast<std::size_t>(row.pages));
        EXPECT_EQ((*r.doc().fields)[0].name, "Text1");
        // Two fields still make a single step, so the one undo below has to remove both.
        ASSERT_EQ(r.doc().editor->undo.size(), 1u);
        EXPECT_EQ(r.doc().editor->undo.back().label.text, "Detect form fields");
        r.app().undo();
        EXPECT_EQ(r.fields(), 0u);
    }
}

TEST(DetectFields, NothingFoundSaysSoAndLeavesNoUndoStep) {
    Rig r;
    r.open(pdf_with_pages(2));
    r.detect();
    EXPECT_EQ(r.toast(), "No form fields were detected");
    EXPECT_TRUE(r.doc().editor->undo.empty());
}

TEST(DetectFields, AnEditWhileTheWorkerRunsDropsWhatItFound) {
    Rig r;
    r.open(boxed_pages(1));
    std::vector<std::function<void()>> held;
    // Set only after the document is open. Detection then stops at the queued job, which leaves
    // room for the edit.
    r.app().services().run_file_job = [&](std::function<void()> w) { held.push_back(std::move(w)); };
    quorvant_ui::app::detect_fields(r.app());
    ASSERT_EQ(held.size(), 1u);
    // The document stays free to edit while its copy is read.
    ASSERT_TRUE(r.app().apply_edit_to(r.app().docs[0].doc, e::RotatePages{{0}, 90}));
    // Joined before any frame runs, so the worker has finished by the time its answer can be taken
    // in.
    std::thread(std::move(held.front())).join();
    for (int i = 0; i < 4; ++i) r.f.step();
    EXPECT_EQ(r.toast(), "form.pdf changed while its form fields were being detected, so none were added.");
    EXPECT_EQ(r.fields(), 0u);
    // The one step is the rotation. The same page yields a field in the first test, so having none
    // here comes from the edit.
    EXPECT_EQ(r.doc().editor->undo.size(), 1u);
}

}  // namespace

}  // namespace detect_fields_test
