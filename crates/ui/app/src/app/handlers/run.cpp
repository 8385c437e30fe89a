// The handlers' entry (the families in turn), what they share, and the stand-ins for the
// services they start that belong to parts not built yet.

#include "handlers.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/tools/fill_sign/saved.hpp"

#include "quorvant_ui/app/combine_host.hpp"
#include "quorvant_ui/app/detect_fields.hpp"
#include "quorvant_ui/app/image_pickers.hpp"
#include "quorvant_ui/app/readiness.hpp"
#include "quorvant_ui/app/stand_in.hpp"

#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/dialog_host.hpp"
#include "../texts.hpp"
#include "../widgets.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_engine/view_settings.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/canvas/fit_visible.hpp"
#include "quorvant_ui/home/home.hpp"
#include "quorvant_ui/panels/all_tools_ui.hpp"
#include "quorvant_ui/panels/side_panels_layout.hpp"
#include "quorvant_ui/menus/menus.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/measure/page_family.hpp"
#include "quorvant_ui/tools/redact_ui/operations.hpp"
#include "quorvant_ui/app/redact_host.hpp"
#include "quorvant_ui/tools/edit_text_ui/page_fonts.hpp"
#include "quorvant_ui/app/field_props.hpp"

#include "quorvant_core/json.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

namespace quorvant_ui::app {
namespace {

constexpr const char* kRunLog = "quorvant_ui::app::handlers";

// Its address is handed to StandIn, so its parameters have to stay as StandIn expects them.
void say_unavailable(QuorvantApp& app, std::string_view what) {
    QV_LOG_INFO(kRunLog, "{} isn't available yet", what);
    app.notify_fmt("{what} isn't available yet", {{"what", what}});
}

// A service that is not built yet: says so in the toast and in the log.
template <class... A>
CommandServices::Fn<A...> unavailable(std::string_view what) {
    return StandIn<void(QuorvantApp&, A...)>{what, &say_unavailable};
}

// The view's selection as user-space quadrilaterals through its document's pages.
std::vector<SelectionQuads> quads_of_selection(QuorvantApp& app, std::size_t tab) {
    if (tab >= app.docs.size()) return {};
    const auto* doc = app.tab_document(tab);
    if (!doc) return {};
    auto q = app.docs[tab].selection_quads(doc->info.pages);
    if (!q || q->quads.empty()) return {};
    SelectionQuads out{q->page, {}};
    // Each quad is a range of its own; they are joined end to end in order, so the reader of the
    // list has to split it by the fixed length of a quad.
    for (const auto& quad : q->quads) out.quads.insert(out.quads.end(), quad.begin(), quad.end());
    return {out};
}

}  // namespace

// The special members are defaulted here, out of line, so they are compiled where the types the
// services use are included. Copying and moving go member by member.
CommandServices::CommandServices() = default;
CommandServices::CommandServices(const CommandServices&) = default;
CommandServices::CommandServices(CommandServices&&) noexcept = default;
CommandServices& CommandServices::operator=(const CommandServices&) = default;
CommandServices& CommandServices::operator=(CommandServices&&) noexcept = default;
CommandServices::~CommandServices() = default;

// Builds a table whose services forward to the app or to the tool that does the work. The service
// lambdas capture nothing and get the app with each call, so the table is not tied to one app. The
// flags side_panels_drawn and right_rail_drawn are not set here. A service added here also needs
// its line in fill_defaults().
CommandServices CommandServices::defaults() {
    CommandServices s;
    s.apply_edit = [](QuorvantApp& app, quorvant_engine::edit::Edit e) {
        return app.apply_edit(std::move(e));
    };
    s.open_dialog = [](QuorvantApp& app) { app.open_dialog(); };
    s.open_recent = [](QuorvantApp& app, std::string path) { app.open_recent(path); };
    // No follow-up is handed over: the null is the place for what should run after the save.
    s.save_then = [](QuorvantApp& app, std::size_t tab, bool save_as) {
        app.save_then(tab, save_as, nullptr);
    };
    s.request_close_tab = [](QuorvantApp& app, std::size_t tab) { app.request_close_tab(tab); };
    s.close_all = [](QuorvantApp& app) { app.close_all(); };
    s.request_unlock = [](QuorvantApp& app, std::optional<std::string_view> command) {
        app.request_unlock(command);
    };
    s.pin_folder_dialog = [](QuorvantApp& app) { app.pin_folder_dialog(); };
    s.create_blank = [](QuorvantApp& app) { app.create_blank(); };
    s.create_from_images_dialog = [](QuorvantApp& app) { app.create_from_images_dialog(); };
    s.create_from_clipboard = [](QuorvantApp& app) { app.create_from_clipboard(); };
    s.pick_files = [](QuorvantApp& app, FilePurpose purpose) { app.pick_files(purpose); };
    s.export_office_dialog = [](QuorvantApp& app, std::string_view format) {
        // The position in this list is the number export_office_dialog takes, so "HTML" opens kind
        // 2 and reordering the names would export the wrong format. The match is exact; any other
        // name opens nothing.
        static constexpr std::string_view kKinds[] = {"DOCX", "PPTX", "HTML", "RTF"};
        for (std::uint8_t k = 0; k < 4; ++k)
            if (kKinds[k] == format) app.export_office_dialog(k);
    };
    s.reduce_file_size = [](QuorvantApp& app) { app.reduce_file_size(); };
    s.open_print = [](QuorvantApp& app) { app.open_print(); };
    s.open_remove_hidden = [](QuorvantApp& app) { app.open_remove_hidden(); };
    s.open_extract_dialog = [](QuorvantApp& app) { app.open_extract_dialog(); };
    s.replace_pages_dialog = [](QuorvantApp& app) { app.replace_pages_dialog(); };
    s.insert_from_file_at = [](QuorvantApp& app, std::optional<std::uint64_t> at) {
        app.insert_from_file_at(at);
    };
    s.import_data_dialog = [](QuorvantApp& app) { app.import_data_dialog(); };
    // The commands name what they export by one switch: comments, or else the field values.
    s.export_data_dialog = [](QuorvantApp& app, bool comments) {
        // The app takes two switches, comments and field values, and exactly one is on:
        // form.export_data passes false and so asks for (false, true).
        app.export_data_dialog(comments, !comments);
    };
    s.merge_data_dialog = [](QuorvantApp& app) { app.merge_data_dialog(); };
    s.set_active_page_gaps = [](QuorvantApp& app, bool on) { app.set_active_page_gaps(on); };
    s.fit_visible = [](QuorvantApp& app, std::size_t tab)
        -> quorvant_core::Result<void, std::string> {
        const auto* doc = app.tab_document(tab);
        // A tab that is gone is not reported as an error; there is just nothing to fit.
        if (!doc || tab >= app.docs.size()) return {};
        std::optional<std::string> password;
        // The bytes of a protected document can't be drawn without its password, so the request
        // carries a copy of the text when there is one.
        if (doc->password) password = std::string(doc->password->text());
        // The page is drawn on a worker; the frame applies the zoom when the picture comes.
        auto& view = app.docs[tab];
        // Starting a thread can throw std::system_error when the system has no more to give. It is
        // turned into an error text here, which view.fit_visible shows as a toast, so the
        // exception doesn't leave the service.
        try {
            canvas::start_fit_visible(
                view, canvas::ink_request(view, doc->display_bytes, password, doc->info.pages),
                app.clock());
        } catch (const std::system_error& e) {
            return std::unexpected(std::string(e.what()));
        }
        // Success means only that the drawing has started. A frame has to run for the result to be
        // picked up, so one is requested when there is a context.
        if (app.ctx) app.ctx->request_repaint();
        return {};
    };
    s.toggle_side_panel = [](QuorvantApp& app) { app.toggle_side_panel(); };
    s.switch_mode = [](QuorvantApp& app, state::Mode m, bool tools) { app.switch_mode(m, tools); };
    s.put_down_edit_text = [](QuorvantApp& app) { app.put_down_edit_text(); };
    s.copy_selected_text = [](QuorvantApp& app, std::optional<std::size_t> tab,
                              quorvant_toolkit::Context& ctx) {
        // With no tab the answer is false at once, and the empty optional is not read.
        return tab && app.copy_selected_text(*tab, &ctx);
    };
    s.side_panels_command = [](QuorvantApp& app, bool reset)
        -> quorvant_core::Result<std::string, std::string> {
        // An error is passed on as text; a success becomes the JSON answer written out as a
        // string.
        auto r = panels::side_panels::command(app.side_panels, app.workbench(), reset, nullptr);
        if (!r) return std::unexpected(r.error());
        return r->dump();
    };
    s.set_theme_preference = [](QuorvantApp& app, std::uint8_t choice) {
        // Values above 2 are taken as 2 before the cast, so no number outside the three choices
        // reaches the enum: 7 becomes 2. The callers use 0 for system, 1 for light and 2 for dark,
        // and Theme must keep that order.
        app.set_theme_preference(static_cast<Theme>(std::min<std::uint8_t>(choice, 2)));
    };
    s.bookmark_action = [](QuorvantApp& app, BookmarkAction a) {
        // Translates the command's enum into the app's own action type. Whatever is not Add is
        // taken as FromStructure.
        app.bookmark_action(BmAction::of(a == BookmarkAction::Add ? BmAction::Kind::Add
                                                                  : BmAction::Kind::FromStructure));
    };
    s.measure_command = [](QuorvantApp& app, std::string_view id) {
        tools::measure_ui::command(app.workbench(), id);
    };
    s.hides_comments = [](QuorvantApp& app, DocId doc) {
        return quorvant_engine::session::hides_comments(app.session, doc);
    };
    s.set_hide_comments = [](QuorvantApp& app, DocId doc, bool hide) {
        return quorvant_engine::session::set_hide_comments(app.session, doc, hide);
    };
    s.selection_quads = quads_of_selection;
    s.detect_fields = [](QuorvantApp& app) { quorvant_ui::app::detect_fields(app); };
    s.open_field_props = [](QuorvantApp& app, std::string name, std::uint64_t widget) {
        tools::prepare::draft::open_field_props(app, name, widget);
    };
    s.apply_trusted_certificates = [](QuorvantApp& app,
                                      std::vector<std::vector<std::uint8_t>> certificates) {
        app.apply_trusted_certificates(std::move(certificates));
    };
    s.add_image_dialog = [](QuorvantApp& app) { quorvant_ui::app::add_image_dialog(app); };
    // Running it shows and logs "Attaching files isn't available yet".
    s.attach_file_dialog = unavailable<>("Attaching files");
    s.links_from_urls = [](QuorvantApp& app) { app.links_from_urls(); };
    s.remove_all_links = [](QuorvantApp& app) { app.remove_all_links(); };
    s.redaction_mark = [](QuorvantApp& app, std::string author,
                          const std::vector<SelectionQuads>& selection) {
        return tools::redact_ui::mark_selection(app, author, selection);
    };
    s.run_accessibility_check = [](QuorvantApp& app) { app.run_accessibility_check(); };
    s.find_untagged_content = [](QuorvantApp& app) { app.find_untagged_content(); };
    s.autotag_form_fields = [](QuorvantApp& app) { app.autotag_form_fields(); };
    s.ocr_files = [](QuorvantApp& app, PickedFiles files) { app.ocr_files(std::move(files)); };
    s.use_word_list = [](QuorvantApp& app, std::string name, Bytes bytes) {
        tools::redact_ui::use_word_list(app, name, bytes);
    };
    s.source_font_loaded = [](QuorvantApp& app, std::uint64_t page, Bytes font) {
        tools::edit_text_ui::source_font_loaded(app.workbench().tabs, app.ctx, page, font);
    };
    s.start_alt_text = [](QuorvantApp& app) { app.start_alt_text(); };
    s.show_accessibility_report = [](QuorvantApp& app) { app.show_accessibility_report(); };
    // The proposal renders the page (its photo decoded first), so it runs on a worker: the
    // handles open at once and take the corners when the answer comes (camera.cpp).
    s.detect_camera_corners = [](QuorvantApp& app, DocId id, std::uint64_t page)
        -> std::optional<std::array<Corner, 4>> {
        app.propose_camera_corners(id, page);
        return std::nullopt;
    };
    s.all_tools = [](quorvant_toolkit::Ui& ui, QuorvantApp& app) -> std::optional<std::string_view> {
        // The query and the set of expanded groups live in the app, so they outlast the frame.
        // any_ready is asked with the app as it is while drawing, so groups follow its current
        // state.
        return panels::all_tools_ui::show(
            ui, app.all_tools_expanded, app.all_tools_query, theme::Tokens::get(ui.ctx()),
            [&app](const quorvant_engine::catalog::ToolGroup& g) { return any_ready(app, g); });
    };
    s.home_screen = [](quorvant_toolkit::Ui& ui, QuorvantApp& app) {
        home::show(ui, theme::Tokens::get(ui.ctx()), app, app.workbench());
    };
    s.combine_view = [](quorvant_toolkit::Ui& ui, QuorvantApp& app) {
        workflows::combine_ui::view::page(app, ui);
    };
    s.compare_area = [](quorvant_toolkit::Ui& ui, QuorvantApp& app, std::size_t left,
                        std::size_t right) {
        // Each half is drawn through the document_area service looked up at that moment, not by
        // calling the widget directly. If that service is replaced, the comparison uses the
        // replacement as well.
        workflows::compare_ui::compare_area(
            ui, app.workbench().tabs, app.comparison, left, right,
            [&app](quorvant_toolkit::Ui& half, std::size_t tab) {
                app.services().commands.document_area(half, app, tab);
            });
    };
    s.document_area = [](quorvant_toolkit::Ui& ui, QuorvantApp& app, std::size_t tab) {
        widgets::document_area(ui, app, tab);
    };
    s.cancel_optimize = [](QuorvantApp& app) { app.cancel_optimize(); };
    s.dialog_host = [](quorvant_toolkit::Ui& ui, QuorvantApp& app) { dialogs::show(app, ui.ctx()); };
    return s;
}

// Completes a table that was filled only in part: a service already set stays, and an empty one
// takes its default. A service left out of this list would stay empty if it had not been set, so
// every new one must be named here too.
void CommandServices::fill_defaults() {
    // The full set is built on each call, even if little of it is needed. Each entry is moved out
    // at most once, which is fine because the rest is thrown away at the end.
    CommandServices d = defaults();
// The macro leaves out the final semicolon, so each use reads and ends like a statement. It is
// undefined again after the list.
#define QV_FILL(m) \
    if (!m) m = std::move(d.m)
    QV_FILL(apply_edit);
    QV_FILL(open_dialog);
    QV_FILL(open_recent);
    QV_FILL(save_then);
    QV_FILL(request_close_tab);
    QV_FILL(close_all);
    QV_FILL(request_unlock);
    QV_FILL(pin_folder_dialog);
    QV_FILL(create_blank);
    QV_FILL(create_from_images_dialog);
    QV_FILL(create_from_clipboard);
    QV_FILL(pick_files);
    QV_FILL(export_office_dialog);
    QV_FILL(reduce_file_size);
    QV_FILL(open_print);
    QV_FILL(open_remove_hidden);
    QV_FILL(open_extract_dialog);
    QV_FILL(replace_pages_dialog);
    QV_FILL(insert_from_file_at);
    QV_FILL(import_data_dialog);
    QV_FILL(export_data_dialog);
    QV_FILL(merge_data_dialog);
    QV_FILL(set_active_page_gaps);
    QV_FILL(fit_visible);
    QV_FILL(toggle_side_panel);
    QV_FILL(switch_mode);
    QV_FILL(put_down_edit_text);
    QV_FILL(copy_selected_text);
    QV_FILL(side_panels_command);
    QV_FILL(set_theme_preference);
    QV_FILL(bookmark_action);
    QV_FILL(measure_command);
    QV_FILL(hides_comments);
    QV_FILL(set_hide_comments);
    QV_FILL(selection_quads);
    QV_FILL(detect_fields);
    QV_FILL(open_field_props);
    QV_FILL(apply_trusted_certificates);
    QV_FILL(add_image_dialog);
    QV_FILL(attach_file_dialog);
    QV_FILL(links_from_urls);
    QV_FILL(remove_all_links);
    QV_FILL(redaction_mark);
    QV_FILL(run_accessibility_check);
    QV_FILL(find_untagged_content);
    QV_FILL(autotag_form_fields);
    QV_FILL(ocr_files);
    QV_FILL(use_word_list);
    QV_FILL(source_font_loaded);
    QV_FILL(start_alt_text);
    QV_FILL(show_accessibility_report);
    QV_FILL(detect_camera_corners);
    QV_FILL(all_tools);
    QV_FILL(home_screen);
    QV_FILL(combine_view);
    QV_FILL(compare_area);
    QV_FILL(document_area);
    QV_FILL(cancel_optimize);
    QV_FILL(dialog_host);
#undef QV_FILL
}

namespace handlers {

// Offers the id to the families one after another, and the first to give any answer ends the
// search. False therefore has two meanings: no family knew the id, or the one that did could not
// carry it out, as with edit.copy without a context.
bool run(QuorvantApp& app, std::string_view id, const Pages& pages) {
    // The order decides who wins if two families accept the same id. A new family must be added
    // here and the count raised, or its commands never run.
    static constexpr std::array<Handler, 6> kFamilies{file, view, page, comment, form, edit_tools};
    for (Handler h : kFamilies) {
        // This tests whether there is an answer, not whether it is true: an answer of false also
        // stops the loop.
        if (auto handled = h(app, id, pages)) return *handled;
    }
    return false;
}

// Null when no tab is active or the index lies past the open tabs. The pointer goes into app.docs,
// so look it up again after anything that may open or close a tab instead of keeping it.
canvas::DocView* active_view(QuorvantApp& app) {
    if (!app.active || *app.active >= app.docs.size()) return nullptr;
    return &app.docs[*app.active];
}

// Can be null even when active_view() is not, because tab_document may have no document for the
// tab. Code that needs both has to check both.
const quorvant_engine::document::Document* active_document(QuorvantApp& app) {
    if (!app.active || *app.active >= app.docs.size()) return nullptr;
    return app.tab_document(*app.active);
}

// Goes through the service table, so a replaced apply_edit receives the edits sent from here. The
// form and page commands ignore the result and report the command as handled whether or not the
// edit took effect.
bool apply(QuorvantApp& app, quorvant_engine::edit::Edit edit) {
    return app.services().commands.apply_edit(app, std::move(edit));
}

// What the argument means depends on the kind; for Marks it is the MarkKind as a number. Drafts
// are set separately, by the caller.
void open_dialog_kind(QuorvantApp& app, DialogKind kind, std::uint8_t argument) {
    app.dialog = Dialog::with(kind, argument);
}

// Also opens the left panel if it was closed, so the section is there to be seen.
void show_tool_section(QuorvantApp& app, std::string_view section) {
    app.left_panel = state::LeftPanel::of_tool(section);
    app.left_panel_open = true;
}

}  // namespace handlers
}  // namespace quorvant_ui::app
