#pragma once
// The application without a window over the real engine, with the editing seams a test
// replaces, documents whose pages tell themselves apart by their width, and protected copies
// made with qpdf.

#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/editing/plans.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace edits_test {

using quorvant_ui::app::Bytes;
using quorvant_ui::app::DocId;
using quorvant_ui::app::QuorvantApp;
namespace ed = quorvant_engine::edit;

// A PDF of `n` pages; page i is 600 + i points wide, so a moved page can be recognised.
inline std::string pdf_with_pages(int n) {
    std::string kids, objects;
    for (int i = 0; i < n; ++i) {
        const int num = 3 + i;
        kids += std::to_string(num) + " 0 R ";
        objects += std::to_string(num) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                   std::to_string(600 + i) + " 792] >> endobj\n";
    }
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) +
        " >> endobj\n" + objects +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\n"
        "startxref\n{{startxref}}\n%%EOF\n");
}

inline Bytes bytes_of(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// Whether the engine carries out this edit on a plain document of `pages` pages yet (many kinds
// answer "… isn't available yet" until their library lands).
inline bool engine_serves(const ed::Edit& edit, int pages = 8) {
    quorvant_engine::Session probe;
    auto id = probe.open("probe.pdf", std::nullopt, bytes_of(pdf_with_pages(pages)), std::nullopt);
    return id && probe.apply(*id, edit).has_value();
}

#define EDITS_REQUIRE_QPDF()                                              \
    do {                                                                  \
        if (!quorvant_testkit::tool_exists("qpdf")) {                     \
            if (std::getenv("CI")) FAIL() << "qpdf missing";              \
            GTEST_SKIP() << "qpdf missing";                               \
        }                                                                 \
    } while (0)

// `pdf` encrypted by qpdf with AES-256, the user and owner passwords and the extra options.
inline std::string encrypted(const std::string& pdf, const std::string& user,
                             const std::vector<std::string>& options) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("in.pdf"), pdf);
    std::vector<std::string> argv{"qpdf", "--encrypt", user, "owner-secret", "256"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"--", dir.file("in.pdf"), dir.file("out.pdf")});
    auto r = quorvant_testkit::run_tool(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return quorvant_testkit::read_file(dir.file("out.pdf"));
}

// The application with English texts; `seams` replaces the editing seams it sets.
struct App {
    std::unique_ptr<QuorvantApp> app;
    // The commands the handler was given (undo and redo also run).
    std::shared_ptr<std::vector<std::string>> executed =
        std::make_shared<std::vector<std::string>>();

    explicit App(quorvant_ui::editing::Seams seams = {}) {
        quorvant_ui::app::FrameServices s;
        s.editing = std::move(seams);
        s.handle_command = [seen = executed](QuorvantApp& a, std::string_view id,
                                             const std::vector<std::uint64_t>&) {
            seen->emplace_back(id);
            if (id == "edit.undo") a.undo();
            if (id == "edit.redo") a.redo();
            return true;
        };
        app = std::make_unique<QuorvantApp>(std::move(s));
    }
    QuorvantApp* operator->() { return app.get(); }

    // Opens `pdf` in a new, active tab; `password` opens a protected file.
    DocId open(const std::string& name, const std::string& pdf,
               std::optional<std::string> password = std::nullopt) {
        auto prepared = app->session.prepare_open(name, std::nullopt, bytes_of(pdf), password);
        EXPECT_TRUE(prepared) << (prepared ? "" : prepared.error().message());
        if (!prepared) return {};
        auto id = app->finish_open(name, std::nullopt, pdf.size(), std::move(*prepared), true);
        EXPECT_TRUE(id) << (id ? "" : id.error());
        return id ? *id : DocId{};
    }
    quorvant_engine::document::Document& doc(DocId id) {
        auto found = app->session.find(id);
        EXPECT_TRUE(found);
        return **found;
    }
    std::size_t pages(DocId id) { return doc(id).info.pages.size(); }
    // The page widths, in page order (600 + the page's index in the file as built).
    std::vector<int> widths(DocId id) {
        std::vector<int> out;
        for (const auto& p : doc(id).info.pages) out.push_back(static_cast<int>(p.size.first));
        return out;
    }
    // The undo labels, oldest first.
    std::vector<std::string> history(DocId id) {
        std::vector<std::string> out;
        const auto& d = doc(id);
        if (d.editor) {
            for (const auto& e : d.editor->undo) out.push_back(e.label.text);
        }
        return out;
    }
    std::string toast() const { return app->toast.value_or(""); }
    // Lets the frames take in the background jobs until none runs (each worker ends on its
    // own; the bound only keeps a broken job from hanging the test program).
    void settle() {
        for (int i = 0; i < 60000 && !app->background_jobs.empty(); ++i) {
            app->background_jobs_step(nullptr);
            if (!app->background_jobs.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(app->background_jobs.empty());
    }
};

}  // namespace edits_test
