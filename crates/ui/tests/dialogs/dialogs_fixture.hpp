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
#include "quorvant_ui/dialogs/dialogs.hpp"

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
    explicit Fixture(bool real_edits = true, qt::Vec2 size = {1000, 700}) {
        quorvant_ui::app::FrameServices s;
        ui_test::with_built_surfaces(s);
        s.commands.dialog_host = [](qt::Ui& ui, QuorvantApp& a) { d::show(a, ui.ctx()); };
        s.commands.run_accessibility_check = [this](QuorvantApp&) { calls.push_back("check"); };
        s.handle_command = [this](QuorvantApp& a, std::string_view id,
                                  const std::vector<std::uint64_t>&) {
            commands.emplace_back(std::string(id), a.dialog.has_value());
            if (id == "protect.password") a.dialog = st::Dialog(st::DialogKind::Protect);
            return true;
        };
        if (!real_edits) {
            s.commands.apply_edit = [this](QuorvantApp&, quorvant_engine::edit::Edit e) {
                edits.push_back(std::move(e));
                return true;
            };
        }
        fake_edits = !real_edits;
        auto owned = std::make_unique<QuorvantApp>(std::move(s));
        app = owned.get();
        app->clock = [this] { return now; };
        install_services();
        h = std::make_unique<qt::Harness>(std::move(owned), size);
    }

    void install_services() {
        d::Services s = d::Services::defaults();
        auto rec = [this](std::string name) {
            return [this, name](QuorvantApp&) { calls.push_back(name); };
        };
        s.recover = [this](QuorvantApp&, std::string k) { calls.push_back("recover(" + k + ")"); };
        s.discard_recovered = [this](QuorvantApp&, std::string k) {
            calls.push_back("discard(" + k + ")");
        };
        s.replace_pages = rec("replace_pages");
        s.print_now = [this](QuorvantApp&) {
            calls.push_back("print_now");
            return print_starts;
        };
        s.summarize_comments = rec("summarize");
        s.start_optimize = rec("optimize");
        s.extract_selection = [this](QuorvantApp& a) {
            calls.push_back("extract");
            const auto* doc = a.active ? a.tab_document(*a.active) : nullptr;
            if (!doc) return;
            auto pages = a.extract_draft.pages_to_extract(doc->info.pages.size(), {});
            if (pages) extracted = *pages;
        };
        s.rotate_with_draft = rec("rotate");
        s.pick_word_list = rec("pick_word_list");
        s.redact_pages = rec("redact_pages");
        s.redact_search = [this](QuorvantApp&) -> std::uint64_t {
            calls.push_back("redact_search");
            return 0;
        };
        s.redaction_marks = [this](QuorvantApp&) { return marks; };
        s.remove_hidden_edit = [this](QuorvantApp&)
            -> std::optional<std::pair<quorvant_engine::edit::Edit, std::uint64_t>> {
            return std::pair{quorvant_engine::edit::Edit(quorvant_engine::edit::SanitizeDocument{}), marks};
        };
        // Recorded edits succeed at once; real ones go to the document's job worker.
        if (fake_edits) {
            s.apply_long_edit = [this](QuorvantApp& a, quorvant_engine::edit::Edit e,
                                       std::function<void(QuorvantApp&)> done) {
                edits.push_back(std::move(e));
                if (done) done(a);
                return true;
            };
        }
        s.bulk_field_props = rec("bulk_field_props");
        s.field_props = rec("field_props");
        s.comment_props = rec("comment_props");
        s.start_export = [this](QuorvantApp&, st::ExportKind k) {
            calls.push_back("export(" + std::to_string(static_cast<int>(k)) + ")");
        };
        s.apply_marks = [this](QuorvantApp&, st::MarkKind k) {
            calls.push_back("marks(" + std::to_string(static_cast<int>(k)) + ")");
        };
        s.apply_page_boxes = rec("page_boxes");
        s.split_active = [this](QuorvantApp&, d::SplitPlan p) {
            calls.push_back("split(" + std::to_string(p.pages_per_file) + ")");
        };
        s.open_revision = [this](QuorvantApp&, std::uint64_t n) {
            calls.push_back("open_revision(" + std::to_string(n) + ")");
        };
        s.alt_text = rec("alt_text");
        s.create_stamp = rec("create_stamp");
        s.create_images = rec("create_images");
        s.start_ocr = rec("ocr");
        s.run_compare = rec("compare");
        app->dialog_services = std::make_shared<d::Services>(std::move(s));
    }

    d::Services& services() { return *app->dialog_services; }

    // A body for `kind` that runs `fn` every frame and asks for no footer.
    void body_for(st::DialogKind kind, std::function<void(qt::Ui&, d::Pending&)> fn,
                  bool footer = false) {
        services().has_body = [kind](st::Dialog dl) { return dl.kind == kind; };
        services().body = [kind, fn, footer](qt::Ui& ui, QuorvantApp&, st::Dialog dl,
                                             d::Pending& p) -> std::optional<bool> {
            if (dl.kind != kind) return std::nullopt;
            fn(ui, p);
            return footer;
        };
    }

    const qt::FullOutput& step() { return h->step(); }
    void run(int n) { h->run(n); }

    quorvant_ui::app::DocId open(const std::string& name, const std::string& bytes) {
        auto r = app->open_bytes_with_focus(
            name, std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), true);
        EXPECT_TRUE(r) << (r ? "" : r.error());
        return app->docs.back().doc;
    }

    // Whether a widget of this role and label shows inside a dialog or prompt: the window's own
    // buttons share some labels ("Close" among them).
    bool shows(Role role, std::string_view label) const {
        const auto& tree = h->tree();
        for (const auto& n : tree.nodes()) {
            if (n.role != role || n.label != label) continue;
            for (const auto* up = tree.get(n.parent); up; up = tree.get(up->parent)) {
                if (up->role == Role::Dialog) return true;
                if (up->parent == up->id) break;
            }
        }
        return false;
    }

    // Frames until `done` holds (workers report between them); false after about 10 s.
    bool until(const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            if (done()) return true;
            h->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
};

}  // namespace dialogs_test
