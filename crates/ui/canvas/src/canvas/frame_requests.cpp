// The frame's requests carried out in their fixed order, after the page column.

#include "quorvant_ui/canvas/frame_requests.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <set>

#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/links.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/tool_hooks.hpp"

namespace quorvant_ui::canvas {

namespace {

constexpr std::string_view kFormsForbidden =
    "The document's security settings don't allow filling in form fields";
constexpr std::string_view kReadOnly = "{name} is read-only";
constexpr std::string_view kNoAction = "{name} has no action";
constexpr std::string_view kScriptsLater = "{name}: running button scripts isn't available yet";
constexpr std::string_view kIconLater = "Choosing a button image isn't available yet";
constexpr std::string_view kRemoteFailed = "Couldn't follow linked PDF: {reason}";

constexpr std::uint8_t kCommentTool = 2;
constexpr std::uint8_t kHighlight = 2;

// The text is translated before it is filled in, so a translation must keep the placeholder, and
// `name` must match it.
std::string with_arg(FrameHost& host, std::string_view english, std::string_view name,
                     const std::string& value) {
    return fmt::format(fmt::runtime(host.translate(english)), fmt::arg(std::string(name).c_str(), value));
}

// The highlight annotation over the quadrilaterals, in the highlight tool's style.
std::shared_ptr<const quorvant_engine::edit::Edit> highlight_edit(FrameHost& host,
                                                                  const QuadMarkRequest& q) {
    // If the host has no style for the highlight tool, a default MarkupStyle is used.
    return selection::markup_edit(q.page, q.quads, 0, host.author(),
                                  host.markup_style(kHighlight).value_or(MarkupStyle{}));
}

// Whether `path`, taken as written, lies in the folder of `document` or below it.
bool inside_folder_of(const std::string& document, const std::string& path) {
    const std::filesystem::path folder =
        std::filesystem::path(document).lexically_normal().parent_path();
    // The path is rewritten relative to the document's folder, and a leading ".." shows that it
    // leaves it. For /a/b/doc.pdf, /a/b/c/x.pdf becomes c/x.pdf and passes, while /a/x.pdf becomes
    // ../x.pdf and does not. An empty result means that no relative path exists, and counts as
    // outside.
    const std::filesystem::path rel = std::filesystem::path(path).lexically_normal().lexically_relative(folder);
    return !rel.empty() && *rel.begin() != "..";
}

// Resolves the link's file against the linking document, then either opens it or leaves it with
// the host as a pending link for the user to confirm. A path that cannot be resolved ends in a
// notice.
void follow_remote_link(FrameHost& host, std::size_t tab, const RemoteLinkRequest& link) {
    // A link while a prompt waits, or of a document that went away, is dropped.
    if (host.link_prompt_pending() || !host.document_found(tab)) return;
    const std::optional<std::string> source = host.document_path(tab);
    std::optional<std::string_view> src;
    // `src` is a view into `source`, which therefore has to live until the path is resolved.
    if (source) src = *source;
    auto resolved = quorvant_engine::links::resolve_remote_document_path(src, link.file);
    if (!resolved) {
        host.set_notice(with_arg(host, kRemoteFailed, "reason", resolved.error().message()));
        return;
    }
    // A path written absolute names a file anywhere, and so does a relative one whose ".."
    // climbs out of the linking document's folder: the user confirms those first.
    const bool absolute = !link.file.empty() && link.file.front() == '/';
    // A linking document without a path has no folder to compare with, so its links are confirmed
    // too. The test on `source` must come before it is dereferenced.
    if (absolute || !source || !inside_folder_of(*source, *resolved))
        host.set_pending_remote_link(std::move(*resolved), link.dest, link.doc);
    else
        host.open_resolved_remote_link(std::move(*resolved), link.dest);
}

}  // namespace

void FrameHost::run_button_script(std::size_t, const std::string& name, const std::string&) {
    set_notice(with_arg(*this, kScriptsLater, "name", name));
}

void FrameHost::choose_field_image(std::size_t, const std::string&) {
    set_notice(translate(kIconLater));
}

// Finds the lowest number from 1 that no field uses after "Table". Whatever follows the digits is
// ignored, so "Table1.a" and "Table3" take 1 and 3, and the result is "Table2".
std::string next_field_table_name(const std::vector<quorvant_forms::Field>& fields) {
    std::set<std::uint64_t> used;
    for (const auto& f : fields) {
        const std::string_view name = f.name;
        // Needs at least one character after the prefix; a name such as "Tables" is dropped below
        // for having no digits.
        if (name.size() < 6 || name.substr(0, 5) != "Table") continue;
        const std::string_view rest = name.substr(5);
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
        if (digits == 0) continue;
        std::uint64_t n = 0;
        const auto r = std::from_chars(rest.data(), rest.data() + digits, n);
        // A number too large for 64 bits is skipped, as it cannot collide with a counted one.
        if (r.ec == std::errc()) used.insert(n);
    }
    std::uint64_t n = 1;
    while (used.contains(n)) ++n;
    return "Table" + std::to_string(n);
}

// Serves the requests left by the frame, some in the view's slots and some in `req`. The slots of
// the view are emptied one by one before the host is called, while `req` is cleared as a whole at
// the end. The view may be null, and the steps that need it are then skipped. `ui` may be null
// too, which leaves out the quick bar.
void apply_frame_requests(FrameHost& host, std::size_t tab, quorvant_toolkit::Ui* ui,
                          FrameRequests& req) {
    DocView* v = host.view(tab);

    // 1–4: the comment tools' and the comment menu's slots.
    if (v && v->attach_request) {
        // Copied and cleared before the call, so the request cannot be served twice and nothing is
        // read from the view after the host has run.
        const AttachRequest a = *v->attach_request;
        v->attach_request.reset();
        host.attach_file_comment(tab, a.page, a.point);
    }
    if (req.open_comment_request)
        host.open_comment_props(tab, req.open_comment_request->first, req.open_comment_request->second);
    if (v && v->make_default_request) {
        const CommentRef c = *v->make_default_request;
        v->make_default_request.reset();
        host.make_comment_default(tab, c.page, c.comment);
    }
    // Code 2 stands for an empty slot here, in place of an optional. It is written back before the
    // action, which may replace the view that `v` points to.
    if (v && v->attachment_request.code != 2) {
        const AttachmentRequest a = v->attachment_request;
        v->attachment_request.code = 2;
        if (host.document_found(tab)) {
            // The comment is looked up now, since the request names a page and comment while the
            // action needs the attachment's index. If there is none, nothing happens.
            if (auto index = host.attachment_of_comment(tab, a.page, a.comment))
                host.attachment_action(tab, *index, a.code);
        }
        // Opening the attached file adds a tab, which may move every view.
        v = host.view(tab);
    }

    // 5–8: field and link dialogs.
    if (req.field_props_request)
        host.open_field_props(req.field_props_request->first, req.field_props_request->second);
    if (req.duplicate_field_request) {
        // Without the document the dialog is given a single page.
        const std::uint64_t pages = host.document_found(tab) ? host.page_count(tab) : 1;
        host.open_duplicate_field(*req.duplicate_field_request, pages);
    }
    // Two slots open the same dialog: this one passes a rectangle and no link, for a new link, and
    // the next passes an existing link and no rectangle.
    if (v && v->link_props_request) {
        const LinkPropsRequest l = *v->link_props_request;
        v->link_props_request.reset();
        host.open_link_props(tab, l.page, l.rect, std::nullopt);
    }
    if (v && v->link_edit_request) {
        const LinkEditRequest l = *v->link_edit_request;
        v->link_edit_request.reset();
        host.open_link_props(tab, l.page, std::nullopt, l.link);
    }

    // 9: an area or selection to mark.
    if (v && v->quad_mark_request) {
        const QuadMarkRequest q = std::move(*v->quad_mark_request);
        v->quad_mark_request.reset();
        // The active tool decides what the marked area becomes: a highlight for the comment tool
        // with the highlight choice, otherwise a redaction mark. If the host returns no mark, a
        // pending edit already in the view is left alone.
        const auto [kind, payload] = host.active_tool();
        if (kind == kCommentTool && payload == kHighlight) {
            v->pending_edit = highlight_edit(host, q);
        } else if (auto mark = host.redaction_mark(q.page, q.quads, host.author())) {
            v->pending_edit = std::move(mark);
        }
    }

    // 10–16.
    if (req.image_request) host.image_action(tab, *req.image_request);
    if (req.notice) host.set_notice(*req.notice);
    // One dialog serves both cases. If both are missing, the flag makes it the one for initials.
    if (req.signature_missing || req.initials_missing)
        host.open_signature_dialog(req.initials_missing, host.author());
    if (req.page_boxes_request) host.open_page_boxes();
    if (req.field_table_request) {
        // The draft records the document and its revision along with the place, so it stays tied
        // to the state in which the area was drawn. Without a list of fields the name falls back
        // to "Table1".
        const FieldTableRequest& t = *req.field_table_request;
        host.open_field_table(tools::field_table_ui::new_draft(
            req.fields ? next_field_table_name(*req.fields) : "Table1",
            v ? v->doc : quorvant_engine::doc_state::DocId{}, t.page, req.doc_revision, t.rect));
    }
    // The notice says why a field did not react; two of the three texts name the field.
    if (req.field_notice) {
        using Kind = tools::forms_ui::FieldNotice::Kind;
        const tools::forms_ui::FieldNotice& n = *req.field_notice;
        switch (n.kind) {
        case Kind::FillingNotAllowed:
            host.set_notice(host.translate(kFormsForbidden));
            break;
        case Kind::ReadOnly:
            host.set_notice(with_arg(host, kReadOnly, "name", n.name));
            break;
        case Kind::NoAction:
            host.set_notice(with_arg(host, kNoAction, "name", n.name));
            break;
        }
    }
    // 16: a pushed button's action; the button is released whatever the action does.
    if (v && v->forms.pending_button) {
        // Taken out and cleared before the action runs, because the action may change the tabs and
        // with them the view that holds the slot.
        auto pushed = std::move(*v->forms.pending_button);
        v->forms.pending_button.reset();
        // The action is handed `req` and runs before the steps below, so a copy or link request
        // that it files there is still carried out in this frame.
        area_tools().run_button(host, tab, pushed.first, pushed.second, req);
        // A command the action ran may have changed the tabs.
        v = host.view(tab);
    }

    // 17–19.
    if (req.copy_request) host.execute("edit.copy");
    // Placed 14 points right of and below the anchor, so that it does not cover it. Nothing is
    // shown in read mode or full screen.
    if (ui && !host.read_mode_or_full_screen())
        host.quick_bar(*ui, req.quick_bar_anchor + quorvant_toolkit::Vec2{14, 14});
    // Comes last because following a link may open another document, and before the reset because
    // the link is passed by reference into `req`.
    if (req.remote_link) follow_remote_link(host, tab, *req.remote_link);

    // 20: the record is spent.
    req = FrameRequests{};
}

}  // namespace quorvant_ui::canvas
