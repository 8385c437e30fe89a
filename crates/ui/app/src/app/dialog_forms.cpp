// The dialog bodies over the application: what each body is handed, taken from the application
// for the frame.

#include "quorvant_ui/app/dialog_forms.hpp"

#include <utility>

#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/files.hpp"
#include "quorvant_ui/platform/pickers.hpp"
#include "quorvant_ui/dialogs/appearance.hpp"
#include "quorvant_ui/app/dialog_host.hpp"
#include "quorvant_ui/dialogs/marks_ui.hpp"
#include "quorvant_ui/dialogs/page_dialogs.hpp"
#include "quorvant_ui/dialogs/pageboxes.hpp"
#include "quorvant_ui/dialogs/print.hpp"
#include "quorvant_ui/dialogs/properties.hpp"
#include "space_audit_tab.hpp"

namespace quorvant_ui::dialogs {

// Collects the print draft, the print tasks and the active tab into a PrintFrame, then calls the
// overload that draws from that frame. Without a usable tab the view and document keep their
// defaults, and the body is still called.
bool dialog_print(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending) {
    PrintFrame frame{.draft = app.print_draft, .tasks = app.print_tasks};
    // Both tests are needed, in this order: `active` may hold no index, and an index may lie past
    // the end. With two tabs open, index 2 is turned away here.
    if (app.active && *app.active < app.docs.size()) {
        frame.view = &app.docs[*app.active];
        // The lookup may come back empty even though the tab exists. The view is then set and the
        // document isn't, so a body has to test the two separately.
        if (auto found = app.session.find(frame.view->doc)) frame.doc = *found;
    }
    frame.repaint_link = app.repaint_link;
    // Handed over as a callback because the textures are asked for with a toolkit context, which
    // the caller supplies. It captures `app` by reference, so the frame must not outlive the
    // application.
    frame.textures = [&app](quorvant_toolkit::Context& ctx) -> canvas::cache::ToolkitTextures& {
        return app.textures(ctx);
    };
    frame.stop_print = [&app] { app.stop_print(); };
    return dialog_print(ui, frame, pending);
}

namespace {

// The shared frame for the five page dialogs below. The drafts and split settings are filled with
// or without a tab; view and document come from the same active index, so they describe the same
// tab.
PageDialogFrame page_frame(app::QuorvantApp& app) {
    PageDialogFrame frame{.session = app.session,
                          .number_draft = app.number_draft,
                          .rotate_draft = app.rotate_draft,
                          .replace_draft = app.replace_draft,
                          .extract_draft = app.extract_draft,
                          .split_mode = app.split_mode,
                          .pages_per_file = app.pages_per_file,
                          .max_megabytes = app.max_megabytes};
    if (app.active && *app.active < app.docs.size()) {
        frame.view = &app.docs[*app.active];
        frame.doc = app.tab_document(*app.active);
    }
    return frame;
}

}  // namespace

// The frame as second argument selects the drawing overload, so this is not recursion. The four
// wrappers after it work the same way.
bool dialog_number_pages(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending) {
    return dialog_number_pages(ui, page_frame(app), pending);
}
bool dialog_rotate_pages(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending) {
    return dialog_rotate_pages(ui, page_frame(app), pending);
}
bool dialog_replace_pages(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending) {
    return dialog_replace_pages(ui, page_frame(app), pending);
}
bool dialog_extract_pages(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending) {
    return dialog_extract_pages(ui, page_frame(app), pending);
}
bool dialog_split(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending) {
    return dialog_split(ui, page_frame(app), pending);
}

// The application itself is passed as the drafts, just as prepare_properties_drafts and
// draft_changes pass it. Preparation, tabs and footer therefore work on the same pending edits.
bool dialog_properties(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, state::PropsTab tab,
                       Pending& pending) {
    PropertiesFrame frame{.drafts = app, .units = app.units};
    if (app.active && *app.active < app.docs.size()) {
        auto found = app.session.find(app.docs[*app.active].doc);
        // `find` gives an optional pointer, so an unknown document becomes a plain null rather
        // than an empty optional.
        frame.doc = found ? *found : nullptr;
    }
    frame.space_audit = [&app](quorvant_toolkit::Ui& area, const quorvant_engine::document::Document& doc) {
        space_audit_tab(area, app, doc);
    };
    return dialog_properties(ui, frame, tab, pending);
}

// The host calls this on each frame that shows Properties, before the body draws. Without a usable
// active tab it returns and leaves the drafts as they were.
void prepare_properties_drafts(app::QuorvantApp& app) {
    if (!app.active || *app.active >= app.docs.size()) return;
    prepare_properties_drafts(app, app.docs[*app.active].doc, app.session);
}

// Turns the drafts into edits for the dialog footer, which treats no value and an empty list
// alike: both give a lone Close button, while one or more edits give OK and Cancel.
std::optional<std::vector<quorvant_engine::edit::Edit>> draft_changes(const app::QuorvantApp& app) {
    return draft_changes(app, const_cast<app::QuorvantApp&>(app).session);
}

}  // namespace quorvant_ui::dialogs

namespace quorvant_ui::dialogs::pageboxes {

bool body(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending) {
    BoxesFrame frame;
    // Document, view id and page are filled together from one tab or not at all. Services and
    // units below don't depend on a tab, so they are set either way.
    if (app.active && *app.active < app.docs.size()) {
        frame.doc = app.tab_document(*app.active);
        frame.view_doc = app.docs[*app.active].doc.value;
        frame.page = app.docs[*app.active].page;
    }
    frame.services = &app.session.services();
    frame.units = app.units;
    return body(ui, app.boxes_draft, frame, pending);
}

// Builds the edit for the page the tab shows at this moment, not for one remembered from when the
// dialog opened.
void apply(app::QuorvantApp& app) {
    if (!app.active || *app.active >= app.docs.size()) return;
    const quorvant_engine::document::Document* doc = app.tab_document(*app.active);
    const std::uint64_t count = doc ? doc->info.pages.size() : 0;
    BoxesDraft& d = app.boxes_draft;
    (void)app.services().commands.apply_edit(app, d.edit(app.docs[*app.active].page, count));
    // The command's result is discarded, so the loaded box is forgotten whether or not the edit
    // went through.
    d.loaded_box.reset();
}

}  // namespace quorvant_ui::dialogs::pageboxes

namespace quorvant_ui::dialogs::marks_ui {
namespace {

// A picture is read whole; anything larger is refused as a failed read.
constexpr std::uint64_t kPictureFileLimit = 256ull << 20;
constexpr std::string_view kPictureFilter = "PDF or image";
constexpr std::string_view kReadingPicture = "Reading the picture";

// The generation the host gives the dialog shown now: it counts a change at the next frame's
// start, so a dialog opened in this frame already has the number it will get.
std::uint64_t generation_now(const app::QuorvantApp& app) {
    // If the dialog changed in this frame and the counter stands at 4, this gives 5, the number
    // the host will assign. Once the host has seen the dialog it gives the counter itself.
    return app.dialog == app.seen_dialog ? app.dialog_generation : app.dialog_generation + 1;
}

void take_file(app::QuorvantApp& app, std::uint64_t generation, std::string path) {
    // The work has two stages: the job function reads the file without touching the application,
    // and the function it returns gets the application and stores the result.
    app.start_file_job(
        std::string(i18n::t(kReadingPicture)),
        [generation, path = std::move(path)](quorvant_engine::Session&,
                                             app::FileJobControl& job) -> app::FileJobFinish {
            // An empty finish function means nothing is stored, so the draft keeps the file it
            // had.
            if (job.cancelled()) return {};
            // The limit is 256 << 20, or 268,435,456 bytes. A failed read leaves `chosen` empty,
            // and the finish step still stores that, so an earlier picture is replaced by none.
            auto read = app::files::read_regular_file(path, kPictureFileLimit);
            std::optional<ChosenFile> chosen;
            if (read) {
                chosen = ChosenFile{app::files::display_name(path),
                                    std::make_shared<const std::vector<std::uint8_t>>(std::move(*read))};
            }
            return [generation, chosen = std::move(chosen)](app::QuorvantApp& a) {
                // The dialog closed or turned into another kind meanwhile: nothing changes.
                if (generation_now(a) != generation) return;
                a.marks_draft.file = chosen;
            };
        });
}

void request_file(app::QuorvantApp& app) {
    // Taken before the picker opens and checked twice later: when a path comes back and when the
    // file has been read. Either step may end after the dialog has changed.
    const std::uint64_t generation = generation_now(app);
    platform::pickers::Ask ask;
    ask.kind = platform::pickers::AskKind::PickFile;
    ask.filters = {{std::string(i18n::t(kPictureFilter)),
                    {"pdf", "png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"}}};
    app.ask_one(std::move(ask), std::nullopt,
                [generation](app::QuorvantApp& a, const std::string& path) {
                    if (generation_now(a) != generation) return;
                    take_file(a, generation, path);
                });
}

}  // namespace

bool body(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, MarkKind kind, Pending& pending) {
    MarksFrame frame{.draft = app.marks_draft, .units = app.units};
    if (app.active && *app.active < app.docs.size()) {
        frame.view = &app.docs[*app.active];
        frame.doc = app.tab_document(*app.active);
    }
    const auto today = app.session.today();
    frame.today = {today.year, today.month, today.day};
    // The body can only ask for a file; the answer reaches it through `marks_draft.file`, which a
    // later frame draws from.
    frame.request_file = [&app] { request_file(app); };
    return body(ui, frame, kind, pending);
}

void apply(app::QuorvantApp& app, MarkKind kind) {
    if (!app.active || *app.active >= app.docs.size()) return;
    const quorvant_engine::document::Document* doc = app.tab_document(*app.active);
    // Unlike the page-box apply above, this one stops without a document, since both the check and
    // the edit need its real page count.
    if (!doc) return;
    const std::uint64_t n = doc->info.pages.size();
    // OK is disabled for such a draft; an edit that would do nothing is not sent.
    if (!can_apply(app.marks_draft, kind, n)) return;
    (void)services(app).apply_long_edit(app, edit(app.marks_draft, kind, n), [](app::QuorvantApp&) {});
}

}  // namespace quorvant_ui::dialogs::marks_ui

namespace quorvant_ui::dialogs::appearance {

void appearance_mode_row(quorvant_toolkit::Ui& ui, app::QuorvantApp& app) {
    appearance_mode_row(ui, app.theme);
}

void theme_cards(std::span<quorvant_toolkit::Ui* const> columns, app::QuorvantApp& app,
                 const theme::Tokens& tokens) {
    theme_cards(columns, app.dark, tokens);
}

}  // namespace quorvant_ui::dialogs::appearance
