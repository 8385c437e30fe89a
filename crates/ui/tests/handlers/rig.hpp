#pragma once
// The application without a window, running the real command handlers on the real engine,
// with every service the handlers start replaced by a recorder.

#include "quorvant_testkit/fixture.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/menu_host.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace handlers_test {

using quorvant_ui::app::QuorvantApp;
namespace e = quorvant_engine::edit;

// A PDF whose pages have these media boxes (width, height).
inline std::string pdf_with_sizes(const std::vector<std::pair<int, int>>& sizes) {
    std::string kids, objects;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string num = std::to_string(3 + i);
        kids += num + " 0 R ";
        objects += num + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                   std::to_string(sizes[i].first) + " " + std::to_string(sizes[i].second) +
                   "] >> endobj\n";
    }
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sizes.size()) +
        " >> endobj\n" + objects +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

inline std::string pdf_with_pages(int n) {
    return pdf_with_sizes(std::vector<std::pair<int, int>>(static_cast<std::size_t>(n), {612, 792}));
}

struct Rig {
    // "name" or "name(arguments)" for every service call, in order.
    std::vector<std::string> calls;
    // Every edit the handlers handed over, in order; applied for real when `apply_for_real`.
    std::vector<e::Edit> edits;
    bool apply_for_real = true;
    std::unique_ptr<QuorvantApp> app;

    Rig();
    void open(const std::string& name, const std::string& bytes);
    void open_pages(int n) { open("a.pdf", pdf_with_pages(n)); }
    std::string toast() const { return app->toast.value_or(""); }
    std::string dialog() const {
        return app->dialog ? std::string(quorvant_ui::state::kind_name(app->dialog->kind)) : "";
    }
    // The newest undo label of the active document; empty without one.
    std::string undo_label() const;
    bool ran(std::string_view call) const;
};

}  // namespace handlers_test
