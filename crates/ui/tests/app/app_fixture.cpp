// The application fixture's set-up, compiled once rather than in every test file that uses it.

#include "app_fixture.hpp"

#include <chrono>
#include <thread>
#include <utility>
#include <variant>

namespace app_test {

Fixture::Fixture() {
    quorvant_ui::app::FrameServices s;
    s.handle_command = [this](QuorvantApp&, std::string_view id,
                              const std::vector<std::uint64_t>&) {
        seen.executed.emplace_back(id);
        return true;
    };
    // Copying each change count into the snapshot count leaves no document with edits newer than
    // its snapshot, as after a real autosave.
    s.autosave_now = [this](QuorvantApp& a) {
        ++seen.autosaves;
        for (auto& d : a.session.documents) d.snapshot_changes = d.changes;
    };
    s.shutdown_recovery = [this](QuorvantApp&) { ++seen.recovery_ends; };
    s.show_picker = [this](QuorvantApp&, quorvant_ui::platform::pickers::Waiting) {
        ++seen.pictures_shown;
    };
    // Every edit is answered with success, but only an insertion from a file leaves a trace.
    s.apply_edit = [this](QuorvantApp& a, quorvant_ui::app::DocId id,
                          quorvant_engine::edit::Edit e)
        -> quorvant_core::Result<void, std::string> {
        if (auto* ins = std::get_if<quorvant_engine::edit::InsertPagesFromFile>(&e.value)) {
            seen.inserted_at.push_back(ins->at);
            // The document is not changed, but its view learns of the pages inserted (the
            // page objects of a file made by pdf_with_pages), so it can select them.
            std::uint64_t pages = 0;
            if (ins->source) {
                const std::string_view text(reinterpret_cast<const char*>(ins->source->data()),
                                            ins->source->size());
                // The space and slash after /Page keep the page tree's "/Type /Pages /Kids" out of
                // the count, so a file of 3 pages gives 3.
                for (std::size_t at = text.find("/Type /Page /"); at != std::string_view::npos;
                     at = text.find("/Type /Page /", at + 1))
                    ++pages;
            }
            for (auto& v : a.docs)
                if (v.doc == id) v.page_count += pages;
        }
        return {};
    };
    ui_test::with_built_surfaces(s);
    auto owned = std::make_unique<QuorvantApp>(std::move(s));
    // The harness takes ownership below, so this plain pointer is good only while `h` lives.
    app = owned.get();
    // Read through `this` at each call: a test moves time on by adding to `now`.
    app->clock = [this] { return now; };
    h = std::make_unique<qt::Harness>(std::move(owned), qt::Vec2{1000, 700});
}

Fixture::~Fixture() = default;

void Fixture::settle() {
    h->step();
    // Real sleeps give worker threads time to answer, at most 500 rounds of 2 ms or more, then it
    // returns without failing. The fake clock stands still meanwhile.
    for (int i = 0; i < 500; ++i) {
        if (!h->step().repaint_after) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void Fixture::open(const std::string& name, int pages) {
    auto r = app->open_bytes_with_focus(name, bytes_of(pdf_with_pages(pages)), true);
    // A failed assertion leaves only this function; the calling test runs on.
    ASSERT_TRUE(r) << r.error();
}

}  // namespace app_test
