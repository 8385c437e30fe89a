#pragma once
// The application on the headless harness with the real dialog host, a fake clock, recording
// stand-ins for the parts the host reaches that are built later, and documents built in the
// test or read from the corpus.

#include "built_surfaces.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/dialog_host.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace dialogs_test {

namespace qt = quorvant_toolkit;
namespace d = quorvant_ui::dialogs;
namespace st = quorvant_ui::state;
using quorvant_ui::app::QuorvantApp;
using qt::Role;

// A PDF of one page with these Info entries (PDF literal strings, already escaped).
inline std::string pdf_with_info(const std::vector<std::pair<std::string, std::string>>& info) {
    std::string dict;
    for (const auto& [k, v] : info) dict += "/" + k + " (" + v + ") ";
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
        "4 0 obj << " + dict + ">> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R /Info 4 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

struct Fixture {
    // "name" or "name(argument)" of every stand-in the host called, in order.
    std::vector<std::string> calls;
    // The pages the extract was started with, when the typed pages could be read.
    std::vector<std::uint64_t> extracted;
    // Commands handed to the handlers, with whether a dialog was open when each ran.
    std::vector<std::pair<std::string, bool>> commands;
    std::vector<quorvant_engine::edit::Edit> edits;  // only with fake edits
    bool print_starts = true;
    std::uint64_t marks = 0;
    bool fake_edits = false;
    QuorvantApp* app = nullptr;
    std::unique_ptr<qt::Harness> h;
    quorvant_ui::app::MonoClock::time_point now{std::chrono::seconds(1000)};

    // With `real_edits`, edits run in the engine; otherwise they are recorded and succeed.
    explicit Fixture(bool real_edits = true, qt::Vec2 size = {1000, 700});
    ~Fixture();

    // The host's services with a recorder in every call the tests look at.
    void install_services();

    d::Services& services() { return *app->dialog_services; }

    // A body for `kind` that runs `fn` every frame and asks for no footer.
    void body_for(st::DialogKind kind, std::function<void(qt::Ui&, d::Pending&)> fn,
                  bool footer = false);

    const qt::FullOutput& step() { return h->step(); }
    void run(int n) { h->run(n); }

    quorvant_ui::app::DocId open(const std::string& name, const std::string& bytes);

    // Clicks the widget of this role and label, then draws two frames.
    void click(Role role, std::string_view label);
    // Opens the combo box named `combo` and chooses its entry `entry`.
    void choose(std::string_view combo, std::string_view entry);

    // Whether a widget of this role and label shows inside a dialog or prompt: the window's own
    // buttons share some labels ("Close" among them).
    bool shows(Role role, std::string_view label) const;

    // Frames until `done` holds (workers report between them); false after about 10 s.
    bool until(const std::function<bool()>& done);
};

// The space-audit table shows a line for each kind of content of `doc` as it stands that takes
// bytes, and its total.
void expect_audit_of(const Fixture& f, const quorvant_engine::document::Document& doc);

}  // namespace dialogs_test
