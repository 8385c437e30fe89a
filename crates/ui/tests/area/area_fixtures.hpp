#pragma once
// A host for the document area that records what the area asks of the application, and a
// page drawing that records what it was given.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/column_painter.hpp"
#include "quorvant_ui/canvas/document_area.hpp"

namespace area_test {

namespace cv = quorvant_ui::canvas;
namespace qt = quorvant_toolkit;
namespace ins = quorvant_render::inspect;

// A document of `n` pages of w × h points, without bytes: enough for layout and notices.
inline quorvant_engine::document::Document plain_doc(std::size_t n, float w = 612, float h = 792) {
    quorvant_engine::document::Document d;
    d.name = "plain.pdf";
    for (std::size_t i = 0; i < n; ++i) {
        ins::PageInfo p;
        p.visible_box = {0, 0, w, h};
        p.size = {w, h};
        p.label = std::to_string(i + 1);
        d.info.pages.push_back(p);
    }
    return d;
}

// A PDF of `n` Letter pages, opened by the engine (a document that may be reorganized).
inline std::string pdf_with_pages(int n) {
    std::string kids, objects;
    for (int i = 0; i < n; ++i) {
        // Objects 1 and 2 are the catalog and the page tree, so pages start at 3. Two pages give
        // the kids 3 0 R and 4 0 R, which must match the object numbers written below.
        const int num = 3 + i;
        kids += std::to_string(num) + " 0 R ";
        objects += std::to_string(num) +
                   " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n";
    }
    // The names in double braces are left for build_pdf, since the table and its offset depend on
    // the finished text.
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [" +
        kids + "] /Count " + std::to_string(n) + " >> endobj\n" + objects +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

inline std::vector<std::uint8_t> file_bytes(const std::string& path) {
    const std::string s = quorvant_testkit::read_file(path);
    return {s.begin(), s.end()};
}

struct Host : cv::AreaHost {
    quorvant_engine::Session s;
    std::vector<cv::DocView> views;
    cv::PagePainter paint;
    cv::ActiveTool active;
    bool secured_pref = true;
    bool is_modal = false;
    bool autoscroll = false;
    bool unsaved = false;

    // Recorded.
    std::vector<std::string> calls;
    std::optional<cv::ScrollOffset> painted_at;  // the viewport's offset as drawing began
    std::optional<cv::ColumnContext> last_cx;
    std::vector<cv::FrameRequests> requests;
    std::shared_ptr<const quorvant_engine::edit::Edit> pending;
    // What drawing reports in the next frame (taken).
    std::optional<cv::PagesOut> report;

    Host() {
        // The lambda holds this, so a Host that is copied or moved would carry a painter still
        // writing to the first one.
        paint = [this](qt::Ui& ui, cv::PageViewport& port, cv::DocView& v,
                       const cv::ColumnContext& cx, const cv::ScrollFrame& sf) {
            // Read before plain_pages runs, because the port is passed on by reference.
            painted_at = port.offset;
            last_cx = cx;
            cv::PagesOut out = cv::plain_pages(ui, port, v, cx, sf);
            if (report) {
                // The report serves one frame. Moving from an optional leaves it engaged, so
                // without the reset the next frame would return an emptied report. The visible and
                // wanted pages still come from the real drawing, and values a test sets for them
                // are overwritten.
                cv::PagesOut r = std::move(*report);
                report.reset();
                r.visible = out.visible;
                r.wanted = out.wanted;
                return r;
            }
            return out;
        };
    }

    cv::DocId add(quorvant_engine::document::Document d, cv::ViewDefaults defaults = {}) {
        // Copied before the document is moved into the session, as the view is made from it
        // afterwards.
        const auto info = d.info;
        const cv::DocId id = s.adopt(std::move(d));
        // Growing the vector may move the views, so a reference to one taken before add or open
        // must not be used after it.
        views.push_back(cv::DocView::make(id, info, defaults));
        return id;
    }

    // Opens `bytes` (with a password) in a new tab.
    cv::DocId open(const std::string& bytes, std::optional<std::string> password = std::nullopt) {
        auto id = s.open("a.pdf", std::nullopt,
                         std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
                         std::move(password));
        // Thrown because a fatal test assertion cannot be used in a function that returns a value.
        if (!id) throw std::runtime_error(id.error().message());
        views.push_back(cv::DocView::make(*id, (*s.find(*id))->info, {}));
        return *id;
    }

    quorvant_engine::Session& session() override { return s; }
    std::size_t tab_count() const override { return views.size(); }
    cv::DocView* view(std::size_t i) override { return i < views.size() ? &views[i] : nullptr; }
    const cv::PagePainter& painter() const override { return paint; }
    bool show_secured_notice() const override { return secured_pref; }
    void set_show_secured_notice(bool on) override {
        // This preference is stored as well as recorded, so later frames see the change; the
        // highlight preference below is recorded only.
        secured_pref = on;
        calls.push_back(on ? "secured-notice on" : "secured-notice off");
    }
    void set_highlight_fields_pref(bool on) override {
        calls.push_back(on ? "highlight pref on" : "highlight pref off");
    }
    bool modal() const override { return is_modal; }
    bool autoscroll_active(std::size_t) const override { return autoscroll; }
    cv::ActiveTool tool() const override { return active; }
    void set_tool(cv::ActiveTool t) override { active = t; }
    bool has_unsaved_work(std::size_t) override { return unsaved; }
    void request_close_confirmation(cv::DocId) override { calls.push_back("confirm close"); }
    void close_tab(std::size_t i) override {
        calls.push_back("close tab " + std::to_string(i));
        // Later tabs move down by one, and references to this view or those after it are no longer
        // valid.
        views.erase(views.begin() + static_cast<std::ptrdiff_t>(i));
    }
    void reload(cv::DocId) override { calls.push_back("reload"); }
    void show_signatures_panel() override { calls.push_back("signatures panel"); }
    void show_comments_panel() override { calls.push_back("comments panel"); }
    void open_js_console() override { calls.push_back("js console"); }
    void open_properties(cv::DocId, bool security) override {
        calls.push_back(security ? "properties security" : "properties advanced");
    }
    void open_unlock_prompt(cv::DocId) override { calls.push_back("unlock prompt"); }
    void set_pending_edit(std::size_t, std::shared_ptr<const quorvant_engine::edit::Edit> e) override {
        // The edit is kept for the test to look at and is not applied to the document.
        pending = std::move(e);
        calls.push_back("pending edit");
    }
    void request_document_url(const std::string& url, int source) override {
        calls.push_back("url " + url + " " + std::to_string(source));
    }
    void notify(std::string text) override { calls.push_back("toast " + text); }
    void apply_frame_requests(std::size_t, qt::Ui&, cv::FrameRequests& r) override {
        // Stores a copy, so the area's own requests are left as they were.
        requests.push_back(r);
    }
};

// A harness that draws tab 0 of the host in a window of 1,440 × 920 points.
inline std::unique_ptr<qt::Harness> harness(Host& host, qt::Vec2 size = {1440, 920}) {
    // The host is held by reference and must outlive the harness.
    return std::make_unique<qt::Harness>([&host](qt::Ui& ui) { cv::document_area(host, 0, ui); },
                                         size);
}

}  // namespace area_test
