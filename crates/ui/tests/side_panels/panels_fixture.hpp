#pragma once
// The application with recording fakes behind the side panels' services, drawn by the side
// panels alone on the headless harness.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "built_surfaces.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/side_panels_host.hpp"

namespace panels_test {

namespace qt = quorvant_toolkit;
namespace sp = quorvant_ui::panels::side_panels;
using quorvant_ui::app::QuorvantApp;
using quorvant_ui::state::RightPanel;

// A PDF of `n` letter-size pages.
inline std::string pdf_with_pages(int n) {
    std::string kids, objects;
    for (int i = 0; i < n; ++i) {
        const int num = 3 + i;
        kids += std::to_string(num) + " 0 R ";
        objects += std::to_string(num) +
                   " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n";
    }
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [" +
        kids + "] /Count " + std::to_string(n) + " >> endobj\n" + objects +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

inline quorvant_ui::app::Bytes bytes_of(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

struct Panels {
    std::vector<std::string> calls;  // what the fakes were asked, in order
    std::unique_ptr<QuorvantApp> app;
    // What the fakes answer.
    std::optional<sp::DocId> report_of;
    std::optional<sp::Difference> diff;
    // The Inspector's body for the frame test: fills the requests it is given.
    std::function<void(const sp::InspectorInput&, sp::InspectorRequests&)> inspector;

    // `more` changes the services further before the app is made (the editing seams' fakes).
    explicit Panels(const std::function<void(quorvant_ui::app::FrameServices&)>& more = {});
    ~Panels();

    void open(const std::string& name, int pages = 3);
    // A file of the corpus, opened from its bytes as the open worker would.
    void open_corpus(const std::string& rel);
    quorvant_ui::canvas::DocView& view() { return app->docs.at(*app->active); }
};

// The side panels drawn alone over the harness's whole window; `rest` is what they leave.
struct Frame {
    Panels& panels;
    qt::Rect rest;
    qt::Harness h;
    Frame(Panels& p, qt::Vec2 size)
        : panels(p), h([this](qt::Ui& ui) { rest = sp::show(ui, *panels.app, ui.max_rect()); }, size) {}
    float left(const char* label) { return h.get(qt::Role::Button, label).bounds.min.x; }
    // Drags the splitter at `at` by dx points, one frame per step.
    void drag(qt::Vec2 at, float dx) {
        h.press(at);
        h.step();
        h.move_to({at.x + dx, at.y});
        h.step();
        h.release({at.x + dx, at.y});
        h.step();
    }
};

}  // namespace panels_test
