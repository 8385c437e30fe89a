// The dialogs fixture's set-up, compiled once for the group rather than in every test file.

#include "dialogs_fixture.hpp"

#include "quorvant_engine/document.hpp"
#include "quorvant_optimize/audit.hpp"

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <utility>

namespace dialogs_test {

// The order here matters: the service hooks are filled in before they are moved into the app, and
// install_services needs both `app` and `fake_edits` set. The hooks capture `this`, so they write
// to this fixture's own vectors.
Fixture::Fixture(bool real_edits, qt::Vec2 size) {
    quorvant_ui::app::FrameServices s;
    ui_test::with_built_surfaces(s);
    s.commands.dialog_host = [](qt::Ui& ui, QuorvantApp& a) { d::show(a, ui.ctx()); };
    s.commands.run_accessibility_check = [this](QuorvantApp&) { calls.push_back("check"); };
    // The open-dialog flag is recorded before the command acts, so "protect.password" run with no
    // dialog open is logged with false although it opens one. Every id is reported as handled.
    s.handle_command = [this](QuorvantApp& a, std::string_view id,
                              const std::vector<std::uint64_t>&) {
        commands.emplace_back(std::string(id), a.dialog.has_value());
        if (id == "protect.password") a.dialog = st::Dialog(st::DialogKind::Protect);
        return true;
    };
    if (!real_edits) {
        // The edit is only stored, so the document stays as it was and a test checks `edits`
        // instead.
        s.commands.apply_edit = [this](QuorvantApp&, quorvant_engine::edit::Edit e) {
            edits.push_back(std::move(e));
            return true;
        };
    }
    fake_edits = !real_edits;
    // The harness takes ownership below; `app` stays a valid pointer because moving the unique_ptr
    // does not move the object.
    auto owned = std::make_unique<QuorvantApp>(std::move(s));
    app = owned.get();
    // Reads `now` at each call, so a test moves time forward by assigning to it.
    app->clock = [this] { return now; };
    install_services();
    h = std::make_unique<qt::Harness>(std::move(owned), size);
}

Fixture::~Fixture() = default;

// Starts from the default services and overwrites selected entries, so anything not assigned here
// keeps its default behaviour.
void Fixture::install_services() {
    d::Services s = d::Services::defaults();
    auto rec = [this](std::string name) {
        // The name is copied into the returned callable, which outlives this call to `rec`.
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
        // When the typed pages can't be read, `extracted` keeps its earlier value, while "extract"
        // is still in `calls`.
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
            // `done` runs before this call returns, so its effects are already visible to the
            // caller.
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

void Fixture::body_for(st::DialogKind kind, std::function<void(qt::Ui&, d::Pending&)> fn,
                       bool footer) {
    // Both hooks are replaced together, so a second call drops the body set by the first.
    services().has_body = [kind](st::Dialog dl) { return dl.kind == kind; };
    services().body = [kind, fn, footer](qt::Ui& ui, QuorvantApp&, st::Dialog dl,
                                         d::Pending& p) -> std::optional<bool> {
        // nullopt means this body does not handle the dialog, which differs from false, a drawn
        // body that wants no footer.
        if (dl.kind != kind) return std::nullopt;
        fn(ui, p);
        return footer;
    };
}

quorvant_ui::app::DocId Fixture::open(const std::string& name, const std::string& bytes) {
    auto r = app->open_bytes_with_focus(
        name, std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), true);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return app->docs.back().doc;
}

void Fixture::click(Role role, std::string_view label) {
    h->click_node(role, label);
    h->run(2);
}

void Fixture::choose(std::string_view combo, std::string_view entry) {
    click(Role::ComboBox, combo);
    // The entry is looked up only after the click's two frames, since the menu has to be drawn
    // before it has a node.
    h->act(h->get(Role::MenuItem, entry).id, qt::AccessAction::Click);
    h->run(2);
}

bool Fixture::shows(Role role, std::string_view label) const {
    const auto& tree = h->tree();
    for (const auto& n : tree.nodes()) {
        // A match outside a dialog does not end the search, because a later node may share its
        // role and label.
        if (n.role != role || n.label != label) continue;
        for (const auto* up = tree.get(n.parent); up; up = tree.get(up->parent)) {
            if (up->role == Role::Dialog) return true;
            // A node that is its own parent would otherwise keep this climb going forever.
            if (up->parent == up->id) break;
        }
    }
    return false;
}

bool Fixture::until(const std::function<bool()>& done) {
    // 2000 rounds of 5 ms give about 10 s of sleeping, plus the time spent on frames. The
    // condition is tested before the first frame and once more after the last.
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        h->step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

void expect_audit_of(const Fixture& f, const quorvant_engine::document::Document& doc) {
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(doc.editor);
    const auto size = doc.editor->doc.file_bytes().size();
    const auto rows = quorvant_optimize::audit::audit_space(doc.editor->doc, size);
    std::uint64_t total = 0;
    for (const auto& row : rows) {
        total += row.bytes;
        const std::string line = fmt::format("{} {} {:.2f}%", quorvant_optimize::audit::label(row.category),
                                             row.bytes, row.percent);
        // The check works both ways: a category with 0 bytes must have no line. No frame is run
        // here, so the audit dialog must already be drawn.
        EXPECT_EQ(f.shows(Role::Label, line), row.bytes > 0) << line;
    }
    EXPECT_TRUE(f.shows(Role::Label, fmt::format("Total {} 100.00%", total)));
}

}  // namespace dialogs_test
