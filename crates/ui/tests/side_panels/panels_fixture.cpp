// The side panels fixture's set-up, compiled once rather than in every test file that uses it.

#include "panels_fixture.hpp"

#include <utility>

namespace panels_test {

// The fakes capture this and write to calls, so they must not outlive the fixture; the unique_ptr
// member already rules out copying it. They are installed after `more` has run, so `more` cannot
// replace a hook assigned below. A test that needs another one sets it through app->services()
// afterwards.
Panels::Panels(const std::function<void(quorvant_ui::app::FrameServices&)>& more) {
    quorvant_ui::app::FrameServices s;
    ui_test::with_built_surfaces(s);
    // The default argument is an empty function, and calling that would throw.
    if (more) more(s);
    s.handle_command = [this](QuorvantApp&, std::string_view id,
                              const std::vector<std::uint64_t>&) {
        // Copies the id, because the log outlives the view.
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
    // Reads report_of at call time, so a test may set it after construction.
    p.report_document = [this] { return report_of; };
    p.ignore_rule = [this](sp::DocId, quorvant_a11y::Rule) {
        calls.push_back("ignore");
    };
    p.show_on_page = [this](std::size_t tab, std::uint64_t page, std::optional<std::array<double, 4>>) {
        calls.push_back("show on page " + std::to_string(tab) + " " + std::to_string(page));
    };
    p.trust_certificate = [this](const quorvant_sign::x509::Certificate&) { calls.push_back("trust"); };
    p.mark_differences = [this] { calls.push_back("mark"); };
    p.compare_report = [this] { calls.push_back("compare report"); };
    p.difference = [this](std::uint64_t) { return diff; };
    p.shade_compare = [this](std::size_t) { calls.push_back("shade"); };
    p.make_comment_default = [this](std::size_t, std::uint64_t page, std::uint64_t comment) {
        // Page 2 and comment 7 are logged as "default 2:7".
        calls.push_back("default " + std::to_string(page) + ":" + std::to_string(comment));
    };
    p.inspector_body = [this](qt::Ui&, quorvant_ui::services::Workbench&, const sp::InspectorInput& in,
                              sp::InspectorRequests& r) {
        // Logged even when no inspector body is set.
        calls.push_back("inspector drawn");
        if (inspector) inspector(in, r);
    };
    // Comes last because s is moved from here.
    app = std::make_unique<QuorvantApp>(std::move(s));
}

Panels::~Panels() = default;

void Panels::open(const std::string& name, int pages) {
    auto r = app->open_bytes_with_focus(name, bytes_of(pdf_with_pages(pages)), true);
    // A failed ASSERT returns from this helper only; the calling test runs on unless it checks for
    // the failure itself.
    ASSERT_TRUE(r) << r.error();
}

void Panels::open_corpus(const std::string& rel) {
    const auto path = quorvant_testkit::corpus_dir() / rel;
    const std::string bytes = quorvant_testkit::read_file(path.string());
    // The name is the bare file name, while the full path goes along as its own argument.
    auto r = app->open_bytes_with_focus(path.filename().string(), bytes_of(bytes), path.string(), true);
    ASSERT_TRUE(r) << rel << ": " << r.error();
}

}  // namespace panels_test
