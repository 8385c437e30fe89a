// Camera pages: the first enhancement of a photographed page, and the camera page bar's change
// of colour mode or strength, which replaces the session's own history entries by new ones.

#include "editing_texts.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "texts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

namespace quorvant_ui::app {
namespace {

constexpr std::string_view kEnhanceLabel = "Enhance camera image";
constexpr std::string_view kRotateLabel = "Rotate page";

}  // namespace

void QuorvantApp::enhance_camera(std::size_t tab) {
    if (tab >= docs.size() || !docs[tab].camera_selection) return;
    auto* doc = tab_document(tab);
    if (!doc) return;
    const auto selection = *docs[tab].camera_selection;
    if (selection.page >= doc->info.pages.size()) return;
    const auto& page = doc->info.pages[selection.page];
    editing::Corners corners{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto [x, y] = page.view_to_user(selection.corners[i].first,
                                              selection.corners[i].second);
        corners[i] = {x, y};
    }
    const DocId id = docs[tab].doc;
    auto done = services_.editing.enhance_camera_page_at(session, id, selection.page, corners, 1, 50);
    if (!done) {
        notify_fmt(texts::kEditFailed,
                   {{"label", i18n::words(texts::kEnhanceCamera)}, {"e", done.error().message()}});
        return;
    }
    auto& view = docs[tab];
    if (auto found = session.find(id)) view.document_changed((*found)->info);
    view.camera_selection.reset();
    canvas::CameraSession bar;
    bar.corners = corners;
    bar.page = selection.page;
    bar.turn = 0;
    bar.steps = 1;
    bar.mode = 1;
    bar.level = 50;
    bar.applied_mode = 1;
    bar.applied_level = 50;
    view.camera = bar;
}

void QuorvantApp::camera_level(std::size_t tab) {
    if (tab >= docs.size() || !docs[tab].camera.open()) return;
    const DocId id = docs[tab].doc;
    const auto bar = docs[tab].camera;

    // Only the session's own entries are undone, each recognised by its label, newest first.
    std::uint64_t undone = 0;
    bool matched = true;
    for (std::uint64_t i = 0; i < bar.steps; ++i) {
        const std::string_view want = i + 1 == bar.steps ? kEnhanceLabel : kRotateLabel;
        auto found = session.find(id);
        if (!found || !(*found)->editor || (*found)->editor->undo.empty() ||
            (*found)->editor->undo.back().label.text != want) {
            matched = false;
            break;
        }
        if (!session.undo(id)) {
            matched = false;
            break;
        }
        ++undone;
    }
    if (!matched) {
        // Someone else's edit is on top: put back what was undone and keep the bar as it was.
        for (std::uint64_t i = 0; i < undone; ++i) {
            if (!session.redo(id)) break;
        }
        if (undone > 0) {
            if (auto found = session.find(id); found && tab < docs.size()) {
                docs[tab].document_changed((*found)->info);
            }
        }
        docs[tab].camera.mode = bar.applied_mode;
        docs[tab].camera.level = bar.applied_level;
        return;
    }

    std::optional<std::string> failure;
    std::uint64_t steps = 0;  // the session's entries now on top of the history
    auto enhanced = services_.editing.enhance_camera_page_at(session, id, bar.page, bar.corners,
                                                             bar.mode, bar.level);
    if (!enhanced) {
        failure = enhanced.error().message();
    } else {
        steps = 1;
        const std::int64_t angle = ((bar.turn % 360) + 360) % 360;
        if (angle != 0) {
            auto rotated = session.apply(id, quorvant_engine::edit::RotatePages{{bar.page}, angle});
            if (rotated) {
                steps = 2;
            } else {
                failure = rotated.error().message();
            }
        }
    }

    auto found = session.find(id);
    if (found && tab < docs.size() && docs[tab].doc == id) {
        auto& view = docs[tab];
        view.document_changed((*found)->info);
        if (view.camera.open()) {
            if (!failure) {
                view.camera.applied_mode = view.camera.mode;
                view.camera.applied_level = view.camera.level;
            } else {
                view.camera.mode = view.camera.applied_mode;
                view.camera.level = view.camera.applied_level;
            }
            // After a failure the count follows what is on top now, so that the next change
            // never undoes an entry that is not the session's own.
            view.camera.steps = steps;
        }
    }
    if (failure) {
        notify_fmt(texts::kEditFailed,
                   {{"label", i18n::words(texts::kEnhanceCamera)}, {"e", *failure}});
    }
}

}  // namespace quorvant_ui::app
