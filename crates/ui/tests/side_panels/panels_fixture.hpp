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
#include "quorvant_ui/panels/side_panels.hpp"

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
    bool tag_known = true, tag_changed = false;
    quorvant_core::Result<std::uint64_t, std::string> marked = 0;
    std::optional<sp::Difference> diff;
    // The Inspector's body for the frame test: fills the requests it is given.
    std::function<void(const sp::InspectorInput&, sp::InspectorRequests&)> inspector;

    // `more` changes the services further before the app is made (the editing seams' fakes).
    explicit Panels(const std::function<void(quorvant_ui::app::FrameServices&)>& more = {}) {
        quorvant_ui::app::FrameServices s;
        ui_test::with_built_surfaces(s);
        if (more) more(s);
        s.handle_command = [this](QuorvantApp&, std::string_view id,
                                  const std::vector<std::uint64_t>&) {
            calls.push_back("command " + std::string(id));
            return true;
        };
        auto& c = s.commands;
        c.run_accessibility_check = [this](QuorvantApp&) { calls.push_back("check"); };
        c.show_accessibility_report = [this](QuorvantApp&) { calls.push_back("report"); };
        c.open_field_props = [this](QuorvantApp&, std::string name, std::uint64_t w) {
            calls.push_back("field props " + name + " " + std::to_string(w));
        };
        auto& p = s.panels;
        p.report_document = [this](const QuorvantApp&) { return report_of; };
        p.ignore_rule = [this](QuorvantApp&, sp::DocId, quorvant_a11y::Rule) {
            calls.push_back("ignore");
        };
        p.show_on_page = [this](QuorvantApp&, std::size_t tab, sp::PageArea a) {
            calls.push_back("show on page " + std::to_string(tab) + " " + std::to_string(a.page));
        };
        p.has_tag = [this](QuorvantApp&, sp::DocId, sp::TagId) { return tag_known; };
        p.tag_editor_changed = [this](QuorvantApp&, sp::DocId) { return tag_changed; };
        p.select_tag = [this](QuorvantApp&, sp::DocId, sp::TagId t) {
            calls.push_back("select tag " + std::to_string(t.number));
        };
        p.show_tag = [this](QuorvantApp&, std::size_t, sp::DocId, sp::TagId t) {
            calls.push_back("show tag " + std::to_string(t.number));
        };
        p.trust_certificate = [this](QuorvantApp&, const quorvant_sign::x509::Certificate&) { calls.push_back("trust"); };
        p.mark_differences = [this](QuorvantApp&) { return marked; };
        p.difference = [this](const QuorvantApp&, std::uint64_t) { return diff; };
        p.shade_compare = [this](QuorvantApp&, std::size_t) { calls.push_back("shade"); };
        p.make_comment_default = [this](QuorvantApp&, std::size_t, std::uint64_t page,
                                        std::uint64_t comment) {
            calls.push_back("default " + std::to_string(page) + ":" + std::to_string(comment));
        };
        p.inspector_body = [this](qt::Ui&, QuorvantApp&, const sp::InspectorInput& in,
                                  sp::InspectorRequests& r) {
            calls.push_back("inspector drawn");
            if (inspector) inspector(in, r);
        };
        app = std::make_unique<QuorvantApp>(std::move(s));
    }

    void open(const std::string& name, int pages = 3) {
        auto r = app->open_bytes_with_focus(name, bytes_of(pdf_with_pages(pages)), true);
        ASSERT_TRUE(r) << r.error();
    }
    // A file of the corpus, opened from its bytes as the open worker would.
    void open_corpus(const std::string& rel) {
        const auto path = quorvant_testkit::corpus_dir() / rel;
        const std::string bytes = quorvant_testkit::read_file(path.string());
        auto r = app->open_bytes_with_focus(path.filename().string(), bytes_of(bytes), path.string(), true);
        ASSERT_TRUE(r) << rel << ": " << r.error();
    }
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
