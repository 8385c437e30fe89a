// The central area's page area of a tab while the screens around it are being built.

#include "quorvant_engine/view_settings.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/image_copy.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/menus/menus.hpp"
#include "quorvant_ui/canvas/column_painter.hpp"
#include "quorvant_ui/canvas/document_area.hpp"
#include "quorvant_ui/app/quick_bar_host.hpp"
#include "quorvant_ui/canvas/toolkit_textures.hpp"
#include "quorvant_ui/persist/units.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/fill_sign/items.hpp"
#include "quorvant_ui/tools/fill_sign/ops.hpp"
#include "quorvant_ui/tools/fill_sign/preview.hpp"
#include "texts.hpp"
#include "handlers/handlers.hpp"
#include "widgets.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <algorithm>
#include <utility>

namespace quorvant_ui::app::widgets {
namespace {

namespace qt = quorvant_toolkit;

// The style the run's comment preferences hold for a comment tool.
std::optional<canvas::MarkupStyle> markup_style_of(const QuorvantApp& app, std::uint8_t tool) {
    // A number that from_index doesn't map to a comment tool gives no style at all. Both hosts
    // below answer markup_style through this function, so the page area and the requests it raises
    // read the same preferences.
    const auto t = tools::comments::CommentTool::from_index(tool);
    if (!t) return std::nullopt;
    const tools::comments::ToolStyle s = app.comment_prefs.style(*t);
    return canvas::MarkupStyle{s.fill, s.colour, s.opacity, s.width};
}

// The application as the frame's requests reach it; what the later screens add (dialogs,
// comment properties, the remote-link prompt) keeps the defaults.
class AppFrameHost final : public canvas::FrameHost {
public:
    // The context comes as a pointer and may be null; the one method that needs it,
    // open_field_table, checks it first.
    AppFrameHost(QuorvantApp& app, qt::Context* ctx) : app_(app), ctx_(ctx) {}

    canvas::DocView* view(std::size_t tab) override {
        // A tab is only a position in the list, so an index past the end gives null. The pointer
        // leads into app_.docs and must not be kept across a change of the tab list.
        return tab < app_.docs.size() ? &app_.docs[tab] : nullptr;
    }
    // Stricter than view: the tab must exist and the session must still find its document.
    bool document_found(std::size_t tab) override { return doc(tab) != nullptr; }
    std::optional<std::string> document_path(std::size_t tab) override {
        const auto* d = doc(tab);
        // An empty result has two meanings: there is no document for the tab, or the document has
        // no path.
        return d ? d->path : std::nullopt;
    }
    std::uint64_t page_count(std::size_t tab) override {
        const auto* d = doc(tab);
        // Zero also stands for a tab without a document, so it doesn't prove that a document has
        // no pages.
        return d ? d->info.pages.size() : 0;
    }
    std::pair<std::uint8_t, std::uint8_t> active_tool() override {
        // The kind comes first and the payload second. What the payload means depends on the kind;
        // for a custom stamp, for example, it is the index in custom_stamps.
        return {static_cast<std::uint8_t>(app_.tool.kind), static_cast<std::uint8_t>(app_.tool.payload)};
    }
    std::string author() override { return app_.comment_prefs.author; }
    std::optional<canvas::MarkupStyle> markup_style(std::uint8_t tool) override {
        return markup_style_of(app_, tool);
    }
    void set_notice(std::string text) override {
        // The text is shown as it comes, so it has to be translated before it gets here; the area
        // host's notify goes through notify_tr instead.
        app_.show_toast(std::move(text));
    }
    std::string translate(std::string_view english) override { return i18n::words(english); }
    bool execute(std::string_view id) override { return app_.execute(id); }
    void image_action(std::size_t tab, const canvas::ImageRequest& r) override {
        app::page_image_action(app_, tab, r);
    }
    // The comment, field and link dialogs of a later screen: each request says it isn't
    // there yet instead of passing silently.
    void attach_file_comment(std::size_t tab, std::uint64_t page,
                             std::array<double, 2> point) override {
        // The application's method takes no tab and works on the active one, so a request from any
        // other tab is dropped rather than landing in the wrong document.
        if (app_.active && *app_.active == tab) app_.attach_file_comment(page, point);
    }
    void open_comment_props(std::size_t, std::uint64_t page, std::uint64_t id) override {
        app_.open_comment_props(page, id);
    }
    void make_comment_default(std::size_t, std::uint64_t page, std::uint64_t id) override {
        app_.make_comment_default(page, id);
    }
    std::optional<std::uint64_t> attachment_of_comment(std::size_t tab, std::uint64_t page,
                                                       std::uint64_t comment) override {
        const auto* d = doc(tab);
        if (!d) return std::nullopt;
        namespace ins = quorvant_render::inspect;
        // The result is a position in the document's whole attachment list, not a count of comment
        // attachments, because attachment_action takes that same index. With a plain embedded file
        // at 0 and the attachment of comment 5 on page 2 at 1, asking for page 2, comment 5 gives
        // 1.
        const auto& list = d->info.attachments;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // get_if gives null for attachments that come from anywhere but an annotation, and
            // those are passed over. Page and index must both match, since the index alone doesn't
            // identify a comment across pages.
            const auto* src = std::get_if<ins::AttachmentSource::Annotation>(&list[i].source.value);
            if (src && src->page == page && src->index == comment) return i;
        }
        return std::nullopt;
    }
    // 0 saves the file, 1 opens it as a tab of its own.
    void attachment_action(std::size_t tab, std::uint64_t index, std::uint8_t code) override {
        // Any code other than 1 counts as saving. The document's id is passed on rather than the
        // tab, so the work stays tied to the document if tabs move.
        if (tab < app_.docs.size()) app_.attachment_action(app_.docs[tab].doc, index, code == 1);
    }
    void open_field_props(const std::string& name, std::uint64_t widget) override {
        app_.services().commands.open_field_props(app_, name, widget);
    }
    // The dialog opens on all pages, with the range set to the whole document.
    void open_duplicate_field(const std::string& name, std::uint64_t pages) override {
        // The draft must be in place before the dialog opens on it. The range counts from 1, and
        // max keeps its end from falling below its start: 12 pages give 1 to 12, and 0 pages give
        // 1 to 1.
        app_.duplicate_draft = DuplicateDraft{name, true, 1, std::max<std::uint64_t>(pages, 1)};
        handlers::open_dialog_kind(app_, DialogKind::DuplicateField);
    }
    void open_link_props(std::size_t tab, std::uint64_t page,
                         std::optional<std::array<double, 4>> rect,
                         std::optional<std::uint64_t> link) override {
        app_.open_link_props(tab, page, rect, link);
    }
    std::shared_ptr<const quorvant_engine::edit::Edit> redaction_mark(
        std::uint64_t page, const std::vector<std::array<double, 8>>& quads,
        const std::string& author) override {
        // The quads of one page are joined into a single flat run of numbers, eight to a quad and
        // in their given order: two quads become 16 numbers, the second starting at index 8.
        // Whoever reads the selection has to step through it in eights.
        SelectionQuads selection{page, {}};
        selection.quads.reserve(quads.size() * 8);
        for (const auto& q : quads) selection.quads.insert(selection.quads.end(), q.begin(), q.end());
        // The command takes a list of selections, one per page; this request covers one page, so
        // the list has one entry.
        auto edit = app_.services().commands.redaction_mark(app_, author, {std::move(selection)});
        // Null tells the caller that no mark was made. Otherwise the edit moves into shared,
        // read-only ownership, the form in which set_pending_edit also hands edits around.
        if (!edit) return nullptr;
        return std::make_shared<const quorvant_engine::edit::Edit>(std::move(*edit));
    }
    void open_signature_dialog(bool, const std::string&) override {
        handlers::open_dialog_kind(app_, DialogKind::Signature);
    }
    void open_page_boxes() override { (void)app_.execute("page.boxes"); }
    // The draft replaces any other (its cached cells go with it); placing a table is a form
    // tool's work, so the form tool stays the active one.
    void open_field_table(tools::field_table_ui::FieldTableDraft d) override {
        // The draft lives in the context's memory, so without a context there is nowhere to put it
        // and the tool stays as it was.
        if (!ctx_) return;
        tools::field_table_ui::draft(ctx_->memory()) = std::move(d);
        // While a form is being prepared the tool is left alone. Otherwise only the kind changes
        // to Field; the payload carries over.
        if (!app_.is_preparing()) app_.tool = {state::ActiveTool::Kind::Field, app_.tool.payload};
    }
    bool read_mode_or_full_screen() override {
        return app_.full_screen || app_.mode == state::Mode::Read;
    }
    void quick_bar(qt::Ui& ui, qt::Vec2 corner) override {
        canvas::bars::quick_bar(ui, app_, corner);
    }
    bool link_prompt_pending() override {
        // Either prompt is enough: the one for a linked PDF or the one for an address.
        return app_.linked_pdf_prompt.has_value() || app_.address_prompt.has_value();
    }
    void set_pending_remote_link(std::string path, quorvant_render::inspect::RemoteDestination dest,
                                 DocId from) override {
        // Only records the question, along with the document the link came from; a newer request
        // replaces one still waiting.
        app_.linked_pdf_prompt = LinkedPdfPrompt{std::move(path), std::move(dest), from};
    }
    void open_resolved_remote_link(std::string path,
                                   quorvant_render::inspect::RemoteDestination dest) override {
        app_.open_resolved_remote_link(path, std::move(dest));
    }
    // A pushed form button's actions.
    void open_print() override { app_.services().commands.open_print(app_); }
    void request_button_url(const std::string& address) override {
        // The requester tells a button's address apart from a followed link, which the area host
        // passes as UrlRequester::Link.
        app_.request_document_url(address, UrlRequester::Button);
    }
    bool set_layer_state(std::size_t tab,
                         const std::vector<std::pair<quorvant_render::inspect::LayerOp,
                                                     quorvant_render::inspect::ObjId>>& ops,
                         bool preserve_radio_groups) override {
        // False here means that the tab is gone; otherwise the result is the session's own answer.
        if (tab >= app_.docs.size()) return false;
        return quorvant_engine::session::set_layer_state(app_.session, app_.docs[tab].doc, ops,
                                                preserve_radio_groups);
    }
    bool form_runs_click(std::size_t tab, const std::string& name) override {
        // The order matters: xfa_click is called only for an existing tab and with JavaScript on,
        // so a click never reaches the form's scripts when they are switched off. True means that
        // the call gave a result.
        return tab < app_.docs.size() && !app_.session.javascript_off &&
               app_.session.xfa_click(app_.docs[tab].doc, name).has_value();
    }
    void run_button_script(std::size_t tab, const std::string& name,
                           const std::string& script) override {
        if (tab < app_.docs.size()) app_.run_button_script(app_.docs[tab].doc, name, script);
    }
    void choose_field_image(std::size_t, const std::string& name) override {
        app_.choose_field_image(name);
    }

private:
    void unavailable(std::string_view what) {
        app_.notify_fmt("{what} isn't available yet", {{"what", what}});
    }
    const quorvant_engine::document::Document* doc(std::size_t tab) {
        // Two lookups, each of which can fail: the tab gives a document id, and the session gives
        // the document for that id. The returned pointer is borrowed and doesn't keep the document
        // alive, so the methods above use it at once and store nothing.
        if (tab >= app_.docs.size()) return nullptr;
        auto found = app_.session.find(app_.docs[tab].doc);
        return found ? &**found : nullptr;
    }
    QuorvantApp& app_;
    qt::Context* ctx_ = nullptr;
};

// The window as the document area sees it: the session, one view per tab, the window's textures
// and the toast. What the later screens add (closing, panels, prompts) keeps the area's defaults.
class AppAreaHost final : public canvas::AreaHost {
public:
    // The members are set up in the order they are declared, so items_ and ctx_ are ready before
    // fill_sign_. The second callback captures this and fill_sign_ holds pointers into the
    // application, so a host must stay where it was built and must not outlive app or ctx.
    AppAreaHost(QuorvantApp& app, qt::Context& ctx)
        : app_(app),
          ctx_(ctx),
          items_(tools::fill_sign::window_items(ctx)),
          fill_sign_(&app.saved_signature, &app.saved_initials,
                     [&app] { return app.session.today_text_for_pdf(std::nullopt, std::nullopt); },
                     [this](bool initials) { return picture_texture(initials); }) {}

    quorvant_engine::Session& session() override { return app_.session; }
    std::size_t tab_count() const override { return app_.docs.size(); }
    canvas::DocView* view(std::size_t tab) override {
        // The same borrowed pointer as in the frame host: null past the end, and not to be kept
        // across a change of the tab list.
        return tab < app_.docs.size() ? &app_.docs[tab] : nullptr;
    }
    canvas::cache::TextureSink* texture_sink() override { return &app_.textures(ctx_); }
    const canvas::PagePainter& painter() const override { return canvas::column_painter(); }
    bool modal() const override { return app_.is_modal(); }
    // The Print dialog's preview pictures live in the tab's render cache while it is open.
    bool print_dialog_open() const override {
        return app_.dialog && app_.dialog->kind == DialogKind::Print;
    }
    // The Inspector's Search pane shows the find: the floating bar stays hidden meanwhile.
    bool search_pane_open() const override {
        return app_.right_panel == state::RightPanel::Search;
    }
    void notify(std::string message) override { app_.notify_tr(message); }
    // The work goes to the document job runner, so whatever it captures must live until it has
    // run, not just until this call returns.
    void run_elsewhere(std::function<void()> work) override { app_.services().run_doc_job(std::move(work)); }
    // The notice bar's button: the console as it was left.
    void open_js_console() override { handlers::open_dialog_kind(app_, DialogKind::JsConsole); }
    bool has_unsaved_work(std::size_t tab) override { return app_.has_unsaved_work(tab); }
    void close_tab(std::size_t tab) override { app_.close_tab(tab); }
    void request_document_url(const std::string& address, int) override {
        app_.request_document_url(address, UrlRequester::Link);
    }
    canvas::ActiveTool tool() const override {
        // The third value is true only for the Sign tool with a payload other than 0. It is worked
        // out from the other two on each call and is not stored.
        return {static_cast<std::uint8_t>(app_.tool.kind), static_cast<std::uint8_t>(app_.tool.payload),
                app_.tool.kind == state::ActiveTool::Kind::Sign && app_.tool.payload != 0};
    }
    void set_tool(canvas::ActiveTool t) override {
        // Only the code and the sub-mode are taken back; the third value of tool() needs no
        // storing because it follows from them.
        app_.tool = state::ActiveTool{static_cast<state::ActiveTool::Kind>(t.code), t.sub_mode};
    }
    const quorvant_ui::persist::settings::CustomStamp* custom_stamp() const override {
        if (app_.tool.kind != state::ActiveTool::Kind::CustomStamp) return nullptr;
        // The payload is an index into the saved stamps and is checked on each call, since the
        // list can be shorter than when the tool was picked: with two stamps left, payload 2 gives
        // null. The pointer leads into the list and lasts only until that list changes.
        return app_.tool.payload < app_.custom_stamps.size() ? &app_.custom_stamps[app_.tool.payload]
                                                             : nullptr;
    }
    std::string author() const override { return app_.comment_prefs.author; }
    const tools::comments::CommentPrefs* comment_prefs() const override {
        return &app_.comment_prefs;
    }
    std::optional<canvas::MarkupStyle> markup_style(std::uint8_t tool) override {
        return markup_style_of(app_, tool);
    }
    bool animations() const override { return app_.motion.moves; }
    std::uint8_t measure_unit() const override { return std::to_underlying(app_.units); }
    void apply_frame_requests(std::size_t tab, qt::Ui& ui, canvas::FrameRequests& r) override {
        // A frame host is made for each batch of requests and is gone when the batch is done. It
        // always has a context here, so a field table request can store its draft.
        AppFrameHost frame(app_, &ui.ctx());
        canvas::apply_frame_requests(frame, tab, &ui, r);
    }
    void set_pending_edit(std::size_t tab,
                          std::shared_ptr<const quorvant_engine::edit::Edit> edit) override {
        // The tab keeps one pending edit: a new one replaces the last, and null clears it. For a
        // closed tab the edit is simply let go.
        if (tab < app_.docs.size()) app_.docs[tab].pending_edit = std::move(edit);
    }
    void reload(DocId doc) override { app_.reload_doc(doc); }
    bool may_copy(DocId doc) override { return app_.may_copy(doc); }
    quorvant_core::Result<std::pair<std::uint32_t, std::uint32_t>, std::string> snapshot(
        std::size_t tab, canvas::PageIndex page, qt::Rect r) override {
        // The rectangle is passed as left, top, right, bottom: two corners, not a corner and a
        // size.
        return app_.snapshot(tab, page, {r.min.x, r.min.y, r.max.x, r.max.y});
    }
    double fill_text_size() const override { return app_.fill_text_size; }
    bool edit_mode() const override { return app_.mode == state::Mode::Edit; }
    bool preparing_form() const override { return app_.is_preparing(); }
    const quorvant_edit::added::types::TextContent* text_style() const override { return &app_.text_style; }
    std::pair<std::array<double, 3>, double> redaction_hover() const override {
        return {app_.redact_prefs.hover_fill, app_.redact_prefs.opacity};
    }
    const tools::fill_sign::Ops* fill_sign() const override { return &fill_sign_; }
    // The notice's own document becomes the active tab: the dialog shows the active one.
    void open_properties(DocId doc, bool security_tab) override {
        for (std::size_t i = 0; i < app_.docs.size(); ++i) {
            // The loop runs to the end, so if two tabs show the document the later one becomes
            // active. If none does, the active tab stays as it was.
            if (app_.docs[i].doc == doc) app_.active = i;
        }
        // Without this check a document whose tab is closed would bring up the properties of
        // whichever document happens to be active.
        if (!app_.active || *app_.active >= app_.docs.size() || !(app_.docs[*app_.active].doc == doc))
            return;
        app_.dialog = state::Dialog::properties(security_tab ? state::PropsTab::Security
                                                             : state::PropsTab::Advanced);
    }
    void start_signing_over(std::size_t, canvas::PageIndex page, std::array<double, 4> rect,
                            bool certify) override {
        app_.start_signing(page, rect, std::nullopt, certify, 2);
    }
    // An unsigned field starts signing it; a signed one is shown in the Signatures pane,
    // expanded.
    void start_field_signing(std::size_t tab, const std::string& field) override {
        app_.sign_field_clicked(tab, field);
    }

private:
    // The saved picture's texture for the preview under the pointer, one slot per kind.
    std::optional<qt::TextureId> picture_texture(bool initials) {
        // A saved signature or initials may hold no picture; both that and nothing saved give no
        // texture.
        const auto& saved = initials ? app_.saved_initials : app_.saved_signature;
        if (!saved || !saved->image()) return std::nullopt;
        // Signature and initials each have a slot of their own, held by reference in the window's
        // items rather than in this host, which lasts for one call only. Sharing one slot would
        // make the two pictures displace each other.
        auto& slot = initials ? items_.previews.page_initials : items_.previews.page_signature;
        return tools::fill_sign::image_texture(ctx_, saved->image()->image, slot).id();
    }

    QuorvantApp& app_;
    qt::Context& ctx_;
    tools::fill_sign::WindowItems& items_;
    tools::fill_sign::SavedOps fill_sign_;
};

}  // namespace

void document_area(qt::Ui& ui, QuorvantApp& app, std::size_t tab) {
    // The host is built anew on each call and ends with it, so anything that must last between
    // frames belongs in the application or the context. Pointers taken from the host, such as the
    // one from fill_sign(), must not be kept past this call.
    AppAreaHost host(app, ui.ctx());
    canvas::document_area(host, tab, ui);
}

}  // namespace quorvant_ui::app::widgets
