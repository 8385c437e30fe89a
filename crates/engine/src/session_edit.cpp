// Opening into the session, applying edits, undo and redo, and the scoped refreshes that bring
// a document's derived values (bytes, pool, inspection, fields, signatures) up to date.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <concepts>
#include <system_error>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/large_buffer.hpp"
#include "quorvant_cos/security.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_engine/js.hpp"
#include "quorvant_engine/comments.hpp"
#include "quorvant_engine/edit_run.hpp"
#include "quorvant_engine/pixel_checks.hpp"
#include "quorvant_engine/reading_colors.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_engine/signed_state.hpp"
#include "quorvant_engine/undo_limit.hpp"
#include "quorvant_forms/field_walk.hpp"
#include "quorvant_forms/service.hpp"
#include "quorvant_js/run.hpp"
#include "quorvant_js/service.hpp"
#include "quorvant_edit/service.hpp"
#include "quorvant_organize/service.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_render/page_list.hpp"
#include "quorvant_render/page_records.hpp"
#include "quorvant_render/page_rasteriser.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_sign/service.hpp"
#include "quorvant_xfa/service.hpp"
#include "xfa/fields.hpp"
#include "quorvant_engine/xfa_runner.hpp"
#include "xfa_form.hpp"
#include "derived_state.hpp"
#include "display_fields.hpp"

namespace quorvant_engine::derived {

namespace {

bool shows_file(const document::Document& doc) {
    return doc.display_bytes && doc.display_bytes.get() == doc.bytes.get();
}

}  // namespace

history::Derived keep(const document::Document& doc) {
    history::Derived out{doc.info,        doc.fields,        doc.signatures,
                         doc.link_cell,   doc.marker_cell,   doc.password_cell,
                         doc.index_stale, doc.info_current,  doc.info_pending,
                         shows_file(doc)};
    out.signatures_pending = doc.signatures_pending;
    return out;
}

history::Derived take(document::Document& doc) {
    history::Derived out{std::move(doc.info), std::move(doc.fields), std::move(doc.signatures),
                         doc.link_cell,        doc.marker_cell,       doc.password_cell,
                         doc.index_stale,      doc.info_current,      doc.info_pending,
                         shows_file(doc)};
    out.signatures_pending = doc.signatures_pending;
    doc.info = {};
    return out;
}

void put(document::Document& doc, history::Derived state, const doc_state::Bytes& bytes,
         const std::vector<quorvant_render::inspect::Layer>& choices, const Services& services) {
    // The old pool and the bytes it holds go before the new pool starts.
    doc.pool.reset();
    for (auto& layer : state.info.layers) {
        for (const auto& old : choices) {
            if (old.id == layer.id) {
                layer.visible = old.visible;
                break;
            }
        }
    }
    doc.info = std::move(state.info);
    if (doc.editor) document::fill_info_fields(doc.info, doc.editor->doc, services, false);
    doc.fields = std::move(state.fields);
    doc.signatures = std::move(state.signatures);
    doc.signatures_pending = state.signatures_pending;
    doc.bytes = bytes;
    // A state that needed no drawing still needs none: the walk over every comment is skipped.
    // The fields are the ones read from this state's document: with none, no widget is drawn.
    auto* editor = doc.editor ? &*doc.editor : nullptr;
    if (state.nothing_to_draw)
        doc.display_bytes = bytes;
    else if (doc.fields)
        // Drawn from the fields kept with the state: on a large form, reading every widget again
        // would hold an undo of a comment for long.
        doc.display_bytes = document::display_bytes_of(editor, bytes, services, *doc.fields);
    else
        doc.display_bytes = document::display_bytes(editor, bytes, services);
    doc.link_cell = state.link_cell;
    doc.marker_cell = state.marker_cell;
    doc.password_cell = state.password_cell;
    doc.index_stale = state.index_stale;
    doc.info_current = state.info_current;
    doc.info_pending = state.info_pending;
    doc.info_from_open = false;
    session::Session::show_released(doc);
}

std::size_t weight(const quorvant_render::inspect::DocInfo& info) {
    namespace ins = quorvant_render::inspect;
    return sizeof(ins::DocInfo) + info.pages.size() * (sizeof(ins::PageInfo) + 8) +
           info.outline.size() * (sizeof(ins::OutlineItem) + 32) +
           info.annotations.size() * (sizeof(ins::Annotation) + 32) +
           info.fields.size() * (sizeof(ins::Field) + 32) +
           info.links.size() * (sizeof(ins::Link) + 32) +
           info.fonts.size() * (sizeof(ins::FontInfo) + 32);
}

void trim(history::Editor& editor, std::size_t budget) {
    std::size_t used = 0;
    auto walk = [&](std::vector<history::UndoEntry>& stack) {
        bool newest = true;
        for (auto e = stack.rbegin(); e != stack.rend(); ++e) {
            if (!e->derived) continue;
            used += weight(e->derived->info);
            if (!newest && used > budget) e->derived.reset();
            newest = false;
        }
    };
    walk(editor.undo);
    walk(editor.redo);
}

}  // namespace quorvant_engine::derived

namespace quorvant_engine::session {

using history::Scope;
namespace rpool = quorvant_render::raster::pool;
namespace inspect_core = quorvant_render::inspect::core;

namespace {

using history::kUndoLimit;

std::optional<std::string> password_text(const document::Document& doc) {
    if (!doc.password) return std::nullopt;
    return std::string(doc.password->text());
}

// The new bytes of a refresh: an incremental write when something changed, else the working
// document's own buffer, shared.
quorvant_core::Result<doc_state::Bytes, EditError> new_bytes(const history::Editor& editor) {
    const auto& working = editor.doc;
    if (working.edits().empty() && !working.security_changed()) return working.file();
    quorvant_cos::writer::WriteOptions options;
    options.id_seed = quorvant_cos::writer::kIdSeed;
    options.compact = true;
    options.skip_unlinked = false;
    auto written = quorvant_cos::writer::write_incremental(working, options);
    if (!written) return std::unexpected(EditError::write_failed(written.error().message()));
    // The next edit writes while these bytes are still held for its rollback.
    quorvant_cos::bytes::keep_spare_for(written->size());
    return quorvant_cos::bytes::share_large(std::move(*written));
}

// Whether a security handler will be in force at the next save.
bool will_encrypt(const history::Editor& editor) {
    const auto& d = editor.doc;
    return d.security_changed() ? d.write_handler() != nullptr : d.read_handler() != nullptr;
}

// The signature verdicts of the document's new bytes. A session that defers them keeps the
// ones it has, marked pending, for a signature job to replace.
std::shared_ptr<const std::vector<quorvant_sign::SignatureInfo>> list_signatures(
    const Services& services, bool defer, document::Document& doc, const doc_state::Bytes& bytes) {
    if (defer) {
        doc.signatures_pending = true;
        return doc.signatures ? doc.signatures
                              : std::make_shared<const std::vector<quorvant_sign::SignatureInfo>>();
    }
    doc.signatures_pending = false;
    return std::make_shared<const std::vector<quorvant_sign::SignatureInfo>>(
        services.sign->list_cached(doc.editor->doc, bytes, *doc.trust, *doc.digests));
}

// Whether the document has signature fields to list again, or verdicts still to come.
bool lists_signatures(const document::Document& doc) {
    return doc.signatures_pending || (doc.signatures && !doc.signatures->empty());
}

// No signature fields, now as before: nothing to list, and nothing pending.
std::shared_ptr<const std::vector<quorvant_sign::SignatureInfo>> no_signatures(
    document::Document& doc) {
    doc.signatures_pending = false;
    return std::make_shared<const std::vector<quorvant_sign::SignatureInfo>>();
}

bool any_signed(const document::Document& doc) { return document::holds_signature(doc); }

// Whether the copy newly needs a full rewrite because content went for good; a working document
// that already needs one (removed content, changed security) does not change by it.
bool newly_removes_content(const quorvant_cos::document::Document& before,
                           const quorvant_cos::document::Document& copy) {
    return copy.content_removed() && !before.content_removed() && !before.security_changed();
}

bool reads_same_buffer(const history::Editor& editor) {
    return editor.doc.file() == editor.saved_bytes;
}

// How far a colour measured from anti-aliased letters may lie from the paragraph's own fill and
// still be that fill: small black text measures about a tenth grey.
constexpr double kMeasuredTextSlack = 0.15;

bool near_own_fill(const scan_colours::Colour& measured, const quorvant_edit::Rgb& own) {
    for (std::size_t k = 0; k < 3; ++k)
        if (std::fabs(measured[k] - own[k]) > kMeasuredTextSlack) return false;
    return true;
}

// A paragraph rewritten without a given cover colour takes the colours measured around it: the
// background to cover the old text and, for text the page never showed (a scan's hidden text
// layer, revealed by the rewrite), the text colour. Visible text keeps the fill its runs were
// drawn with, colour space and all: a colour measured from anti-aliased letters is a blend of ink
// and paper (thin black letters measure a quarter grey) and would replace a spot or calibrated
// colour by device RGB. A measured colour close to the paragraph's own fill leaves that fill too.
// Every paragraph is sampled: one the rewrite refuses later costs one small render and changes
// nothing.
void complete_colours(const Services& services, document::Document& doc,
                      edit::RewriteParagraph& rewrite) {
    const auto [page, index] = rewrite.block;
    if (!doc.editor || page >= doc.info.pages.size()) return;
    auto blocks = doc.editor->text_blocks(*services.edit, page);
    if (!blocks || !*blocks || index >= (*blocks)->size()) return;
    const auto& block = (**blocks)[index];
    auto sampled = doc_state::guard([&] {
        return scan_colours::sample(doc.editor->doc, doc.info.pages[page], page, block,
                                    password_text(doc));
    });
    if (!sampled || !*sampled) return;
    rewrite.style.cover = (*sampled)->first;
    if (!rewrite.style.color && block.all_invisible &&
        !near_own_fill((*sampled)->second, block.color))
        rewrite.style.color = (*sampled)->second;
}

void recompute_modified(document::Document& doc) {
    const auto& e = *doc.editor;
    doc.modified = e.unsaved || !e.doc.edits().empty() || e.doc.security_changed() ||
                   !reads_same_buffer(e);
}

// Steps the history let go of: the redo stack a new edit ends and the oldest step at the limit.
// Each holds a whole document state, and with thousands of fields or signatures freeing one
// takes longer than a frame, so a thread of their own frees them. They share nothing with the
// document but counted, immutable parts. Without a thread to be had they go here.
void let_go(std::vector<history::UndoEntry> steps, std::optional<history::UndoEntry> dropped) {
    if (steps.empty() && !dropped) return;
    try {
        std::thread([steps = std::move(steps), dropped = std::move(dropped)]() mutable {
            steps.clear();
            dropped.reset();
        }).detach();
    } catch (const std::system_error&) {
        // The closure, and what it took, went with the failed start.
    }
}

// The pages an edit changed only the boxes or turns of, when it names a few; a page edit of
// any other kind (or of more pages) is refreshed by the whole walk.
constexpr std::size_t kMostTurned = 16;

std::optional<std::vector<std::uint64_t>> turned_pages(const edit::Edit& e,
                                                       std::uint64_t page_count) {
    const edit::Pages* pages = nullptr;
    if (const auto* rotate = std::get_if<edit::RotatePages>(&e.value)) pages = &rotate->pages;
    if (const auto* boxes = std::get_if<edit::SetPageBoxes>(&e.value)) pages = &boxes->pages;
    if (!pages || pages->empty()) return std::nullopt;
    std::vector<std::uint64_t> out(pages->begin(), pages->end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    if (out.size() > kMostTurned || out.back() >= page_count) return std::nullopt;
    return out;
}

// The full refresh after an edit that changed only the boxes or turns of `pages`: those pages'
// records are read again and the rest of the inspection stays, since nothing else in it
// depends on a page's boxes or turn (annotation and link rectangles are in user space). False,
// with the document released, when the parser can't read the pages that way; the caller then
// refreshes in full.
quorvant_core::Result<bool, EditError> refresh_turned(const Services& services,
                                                      bool defer_signatures,
                                                      document::Document& doc,
                                                      const std::vector<std::uint64_t>& pages) {
    doc.marker_cell.reset();
    // Turning pages and changing their boxes adds no comment and no field: when nothing lacked
    // an appearance before, nothing does after.
    const bool nothing_to_draw = derived::shows_file(doc);
    Session::release_working(doc);
    if (!doc.editor) return true;
    auto bytes = new_bytes(*doc.editor);
    if (!bytes) return std::unexpected(bytes.error());
    // The working document the bytes were written from holds the turned pages as they read
    // back; the rasteriser parses the bytes only for pages whose entries it must read itself.
    auto records = inspect_core::touched_page_infos(doc.editor->doc, doc.info.pages.size(), pages);
    if (!records)
        records = inspect_core::touched_page_infos(*bytes, password_text(doc),
                                                   doc.info.pages.size(), pages);
    if (!records) return false;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The label comes from the label tree, which a turn or a box change leaves alone.
        quorvant_render::inspect::PageInfo& held = doc.info.pages[static_cast<std::size_t>(pages[i])];
        std::string label = std::move(held.label);
        held = std::move((*records)[i]);
        held.label = std::move(label);
    }
    document::fill_info_fields(doc.info, doc.editor->doc, services, false);
    doc.info.file_size = (*bytes)->size();
    // A page's turn and boxes are no part of the form, the links or the signature fields: the
    // field list and the links stay, and signatures are listed again only when there are some
    // (their verdicts depend on the bytes).
    if (lists_signatures(doc))
        doc.signatures = list_signatures(services, defer_signatures, doc, *bytes);
    if (nothing_to_draw)
        doc.display_bytes = *bytes;
    else if (doc.fields)
        doc.display_bytes = document::display_bytes_of(&*doc.editor, *bytes, services, *doc.fields);
    else
        doc.display_bytes = document::display_bytes(&*doc.editor, *bytes, services);
    Session::show_released(doc);
    doc.bytes = *bytes;
    return true;
}

}  // namespace

// ---- opening ----

open::OpenContext Session::open_context() const {
    open::OpenContext context;
    if (clock) {
        context.now = clock();
    } else {
        auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
        if (secs >= 0) context.now = secs;
    }
    context.trust = trust;
    context.xfa_time_factor = xfa_time_factor.value_or(1);
    context.xfa_layout = xfa_layout;
    context.xfa_layout.limit *= std::max<std::uint32_t>(context.xfa_time_factor, 1);
    context.javascript_off = javascript_off;
    context.defer_inspection = defer_inspection;
    context.services = services_;
    return context;
}

open::OpenResult Session::prepare_open(std::string name, std::optional<std::string> path,
                                       doc_state::Bytes bytes,
                                       std::optional<std::string> password) const {
    return open_context().prepare_open(std::move(name), std::move(path), std::move(bytes),
                                       std::move(password));
}

open::OpenResult Session::prepare_open_unguarded(const open::OpenContext& context,
                                                 std::string name,
                                                 std::optional<std::string> path,
                                                 doc_state::Bytes bytes,
                                                 std::optional<std::string> password) {
    return open::prepare_open_unguarded(context, std::move(name), std::move(path),
                                        std::move(bytes), std::move(password));
}

quorvant_core::Result<DocId, quorvant_render::OpenError> Session::open(
    std::string name, std::optional<std::string> path, doc_state::Bytes bytes,
    std::optional<std::string> password) {
    auto prepared = prepare_open(std::move(name), std::move(path), std::move(bytes),
                                 std::move(password));
    if (!prepared) return std::unexpected(prepared.error());
    return adopt(std::move(*prepared));
}

// ---- keys and the pool ----

void Session::adopt_keys(document::Document& doc) {
    if (!doc.editor) return;
    const auto& user = doc.editor->keys.user;
    doc.password = user;
    doc.render_config.password =
        user ? std::make_shared<const std::string>(user->text()) : nullptr;
}

void Session::release_working(document::Document& doc) {
    if (!doc.editor) return;
    // The old pool and the bytes it holds go before the new bytes are made.
    doc.pool = std::make_shared<rpool::RenderPool>(rpool::RenderPool::with_mode(
        quorvant_render::raster::make_page_rasteriser(
            std::make_shared<const std::vector<std::uint8_t>>(), doc.render_config),
        0, true));
    doc.display_bytes = doc.editor->doc.file();
    doc.bytes = doc.editor->doc.file();
}

void Session::show_released(document::Document& doc) {
    doc.pool = document::start_pool(doc.display_bytes, doc.render_config);
    // The new pool was asked for nothing yet.
    doc.first_request.reset();
}

bool set_reading_colors(Session& session, DocId id,
                        const std::optional<quorvant_render::reading::ReadingParams>& colors) {
    auto found = session.find(id);
    if (!found) return false;
    document::Document& doc = **found;
    if (doc.render_config.reading == colors) return false;
    doc.render_config.reading = colors;
    Session::show_released(doc);
    doc.changes += 1;
    return true;
}

// ---- refreshes ----

namespace {

// The refresh for `scope`. `fields_stand`: the change added no field and no widget (a new
// comment), so the field list read before it stays, and the read over every widget of a large
// form is not made again.
quorvant_core::Result<void, EditError> refresh_in_scope(Session& session, document::Document& doc,
                                                        Scope scope, bool fields_stand) {
    const Services& services = session.services();
    bool mismatch = doc.editor ? doc.info.encrypted != will_encrypt(*doc.editor)
                               : doc.info.encrypted;
    if (scope == Scope::Full || mismatch) return session.refresh_with_indexes(doc, true);
    if (scope == Scope::Links) return session.refresh_with_indexes(doc, false);
    if (scope == Scope::Content) return session.refresh_content(doc, nullptr);
    bool annots_or_forms = scope == Scope::Annots || scope == Scope::Forms;
    if (annots_or_forms) {
        Session::release_working(doc);
        doc.password_cell.reset();
    }
    if (!doc.editor) return {};
    auto bytes = new_bytes(*doc.editor);
    if (!bytes) return std::unexpected(bytes.error());
    const auto& working = doc.editor->doc;
    if (scope == Scope::Info) {
        document::fill_info_fields(doc.info, working, services, false);
        doc.info.info = services.organize->custom_info(working);
        doc.info.file_size = (*bytes)->size();
        if (lists_signatures(doc))
            doc.signatures = list_signatures(services, session.defer_signatures, doc, *bytes);
        doc.bytes = *bytes;
        doc.info_current = false;
        return {};
    }
    if (!fields_stand || !doc.fields) {
        auto kept = services.forms->fields_kept(working, &doc.editor->kept_non_widgets());
        // The kept read is shared as it is unless a push button is to be marked: a copy of
        // every record of a large form would cost more than the read that made it.
        const bool unmarked = std::any_of(kept->fields.begin(), kept->fields.end(), [](const auto& f) {
            return f.kind == quorvant_forms::FieldKind::PushButton && !f.button;
        });
        if (unmarked) {
            auto read = kept->fields;
            xfa::mark_script_buttons(working, read);
            doc.fields = std::make_shared<const std::vector<quorvant_forms::Field>>(std::move(read));
        } else {
            doc.fields = std::shared_ptr<const std::vector<quorvant_forms::Field>>(kept, &kept->fields);
        }
    }
    const auto& fields = *doc.fields;
    if (scope == Scope::Forms) {
        // Each row finds its field by name through an index: a scan per row is quadratic in
        // a form of thousands of fields.
        std::unordered_map<std::string_view, const quorvant_forms::Field*> by_name;
        by_name.reserve(fields.size());
        for (const auto& f : fields) by_name.emplace(f.name, &f);
        for (auto& row : doc.info.fields) {
            if (const auto found = by_name.find(row.name); found != by_name.end()) {
                const auto& f = *found->second;
                if (f.kind == quorvant_forms::FieldKind::CheckBox ||
                    f.kind == quorvant_forms::FieldKind::Radio) {
                    row.value = f.value.empty() ? std::string("Off") : f.value.front();
                } else if (f.value.empty()) {
                    row.value.reset();
                } else {
                    std::string joined;
                    for (std::size_t i = 0; i < f.value.size(); ++i)
                        joined += (i ? ", " : "") + f.value[i];
                    row.value = joined;
                }
            }
        }
    }
    // Comments are listed again from the working document; the link list is read on next use.
    if (scope == Scope::Annots) {
        doc.info.annotations = comments::comment_list(working, doc.editor->kept_comment_rows());
        doc.link_cell.reset();
    }
    doc.info.file_size = (*bytes)->size();
    auto signatures = lists_signatures(doc)
                          ? list_signatures(services, session.defer_signatures, doc, *bytes)
                          : no_signatures(doc);
    doc.display_bytes = document::display_bytes_of(&*doc.editor, *bytes, services, fields);
    doc.signatures = std::move(signatures);
    Session::show_released(doc);
    doc.bytes = *bytes;
    doc.info_current = false;
    return {};
}

}  // namespace

quorvant_core::Result<void, EditError> Session::refresh_scoped(document::Document& doc,
                                                               Scope scope) {
    return refresh_in_scope(*this, doc, scope, false);
}

namespace {

// Whether the edit only removes, reorders or turns pages or adds empty ones: it gives no field a
// password flag or a value, so a document without a password value to hide still has none.
// Knowing that saves a walk over every annotation of a long document before the next recovery
// snapshot.
bool keeps_no_password_flag(const edit::Edit& e) {
    using namespace edit;
    if (const auto* batch = std::get_if<Batch>(&e.value))
        return std::all_of(batch->edits.begin(), batch->edits.end(),
                           [](const Edit& member) { return keeps_no_password_flag(member); });
    return std::holds_alternative<RotatePages>(e.value) ||
           std::holds_alternative<DeletePages>(e.value) ||
           std::holds_alternative<MovePages>(e.value) ||
           std::holds_alternative<ReversePages>(e.value) ||
           std::holds_alternative<InsertBlankPage>(e.value);
}

// Whether the edit changes comments alone, so that the field list read before stands: it adds
// comments (a comment is no field and no widget; a file attachment is refreshed in full all the
// same), or each annotation it names is neither a widget nor any field's widget in the document
// before it. A move, removal or restyle of a comment on a large form then spares a read over
// every widget.
bool names_no_widget(const quorvant_cos::document::Document& before,
                     const std::vector<quorvant_forms::Field>& fields, const edit::Edit& e) {
    if (const auto* batch = std::get_if<edit::Batch>(&e.value))
        return !batch->edits.empty() &&
               std::all_of(batch->edits.begin(), batch->edits.end(),
                           [&](const edit::Edit& member) {
                               return names_no_widget(before, fields, member);
                           });
    if (std::holds_alternative<edit::AddAnnotation>(e.value)) return true;
    const std::optional<edit::AnnotAddress> target = std::visit(
        [](const auto& v) -> std::optional<edit::AnnotAddress> {
            if constexpr (requires { { v.target } -> std::convertible_to<edit::AnnotAddress>; })
                return v.target;
            else
                return std::nullopt;
        },
        e.value);
    if (!target || history::scope_of(e) != Scope::Annots) return false;
    const auto pages = quorvant_annot::lookup::page_refs(before);
    if (!pages || target->page >= pages->size()) return false;
    const auto entries = quorvant_annot::lookup::annots(before, (*pages)[target->page]);
    if (target->index >= entries.size()) return false;
    const quorvant_cos::Object& entry = entries[target->index];
    // A direct dictionary in /Annots becomes an object of its own when edited: its field, if any,
    // could not be told by reference.
    const auto ref = entry.as_ref();
    if (!ref || quorvant_forms::store::page_widget(before, entry)) return false;
    for (const auto& field : fields) {
        if (field.reference == *ref) return false;
        for (const auto& widget : field.widgets)
            if (widget.reference == *ref) return false;
    }
    return true;
}

// Whether the edit may have added, changed or removed page marks or added items.
bool touches_markers(const edit::Edit& e) {
    using namespace edit;
    if (const auto* batch = std::get_if<Batch>(&e.value)) {
        for (const Edit& member : batch->edits)
            if (touches_markers(member)) return true;
        return false;
    }
    if (const auto* move = std::get_if<MoveObjects>(&e.value)) {
        for (const auto& t : move->targets)
            if (t.kind == quorvant_edit::ObjectTarget::Kind::AddedItem) return true;
        return false;
    }
    return std::holds_alternative<AddText>(e.value) || std::holds_alternative<AddImage>(e.value) ||
           std::holds_alternative<UpdateAddedContent>(e.value) ||
           std::holds_alternative<DeleteAddedContent>(e.value) ||
           std::holds_alternative<ReplaceAddedImage>(e.value) ||
           std::holds_alternative<Paste>(e.value) ||
           std::holds_alternative<SetHeaderFooter>(e.value) ||
           std::holds_alternative<SetWatermark>(e.value) ||
           std::holds_alternative<SetBackground>(e.value) ||
           std::holds_alternative<RemovePageMarks>(e.value);
}

// The most pages whose reading stands in for the check of the whole document.
constexpr std::size_t kMostTouched = 16;

// The pages a content edit changed, when it names them; none when it may reach any page.
std::optional<std::vector<std::uint64_t>> touched_pages(const edit::Edit& e) {
    using namespace edit;
    if (const auto* batch = std::get_if<Batch>(&e.value)) {
        std::vector<std::uint64_t> all;
        for (const Edit& member : batch->edits) {
            auto pages = touched_pages(member);
            if (!pages) return std::nullopt;
            all.insert(all.end(), pages->begin(), pages->end());
        }
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        if (all.size() > kMostTouched) return std::nullopt;
        return all;
    }
    if (const auto* line = std::get_if<EditTextLine>(&e.value))
        return std::vector<std::uint64_t>{line->line.first};
    if (const auto* block = std::get_if<RewriteParagraph>(&e.value))
        return std::vector<std::uint64_t>{block->block.first};
    return std::visit(
        [](const auto& v) -> std::optional<std::vector<std::uint64_t>> {
            using T = std::decay_t<decltype(v)>;
            // Marks over page ranges (and their removal) may reach every page.
            if constexpr (std::is_same_v<T, SetHeaderFooter> || std::is_same_v<T, SetWatermark> ||
                          std::is_same_v<T, SetBackground> || std::is_same_v<T, RemovePageMarks>) {
                return std::nullopt;
            } else if constexpr (requires { { v.page } -> std::convertible_to<std::uint64_t>; }) {
                return std::vector<std::uint64_t>{static_cast<std::uint64_t>(v.page)};
            } else {
                return std::nullopt;
            }
        },
        e.value);
}

}  // namespace

quorvant_core::Result<void, EditError> Session::refresh_content(document::Document& doc,
                                                                const edit::Edit* edit) {
    if (!edit || touches_markers(*edit)) doc.marker_cell.reset();
    doc.password_cell.reset();
    release_working(doc);
    xfa_form::sync_xfa_state(services_, doc);
    if (!doc.editor) return {};
    auto bytes = new_bytes(*doc.editor);
    if (!bytes) return std::unexpected(bytes.error());
    // A content edit keeps the page tree: the parser reads the pages it names instead of the
    // whole document, which on a long file would hold every edit for a large part of a second.
    const auto touched = edit ? touched_pages(*edit) : std::nullopt;
    auto checked = touched ? inspect_core::check_touched_pages(*bytes, password_text(doc),
                                                               doc.info.pages.size(), *touched)
                           : inspect_core::check_pages(*bytes, password_text(doc),
                                                       doc.info.pages.size());
    if (!checked) return std::unexpected(EditError::reopen_failed(checked.error().message()));
    doc.info.file_size = (*bytes)->size();
    auto signatures = lists_signatures(doc)
                          ? list_signatures(services_, defer_signatures, doc, *bytes)
                          : no_signatures(doc);
    doc.display_bytes = document::display_bytes(&*doc.editor, *bytes, services_);
    doc.signatures = std::move(signatures);
    show_released(doc);
    doc.bytes = *bytes;
    doc.index_stale = true;
    doc.info_current = false;
    return {};
}

quorvant_core::Result<void, EditError> Session::refresh_with_indexes(document::Document& doc,
                                                                     bool rescan_markers,
                                                                     bool same_pages) {
    if (rescan_markers) doc.marker_cell.reset();
    doc.password_cell.reset();
    release_working(doc);
    xfa_form::sync_xfa_state(services_, doc);
    if (!doc.editor) return {};
    auto bytes = new_bytes(*doc.editor);
    if (!bytes) return std::unexpected(bytes.error());
    // Deferred, the rest of the inspection comes from a job; the layers stay meanwhile, so
    // that the user's choices reach the whole one.
    quorvant_core::Result<quorvant_render::inspect::DocInfo, quorvant_render::OpenError>
        inspected = quorvant_render::inspect::DocInfo{};
    if (!defer_inspection) {
        inspected = inspect_core::inspect(*bytes, password_text(doc));
    } else if (same_pages) {
        inspected->version = doc.info.version;
        inspected->pages = doc.info.pages;
    } else {
        inspected = inspect_core::page_list(*bytes, password_text(doc));
    }
    if (!inspected) return std::unexpected(EditError::reopen_failed(inspected.error().message()));
    auto& info = *inspected;
    if (defer_inspection) {
        info.file_size = (*bytes)->size();
        info.layers = doc.info.layers;
        info.layer_groups = doc.info.layer_groups;
    }
    // The user's layer choices survive.
    for (auto& layer : info.layers) {
        for (const auto& old : doc.info.layers) {
            if (old.id == layer.id) {
                layer.visible = old.visible;
                break;
            }
        }
    }
    quorvant_js::note_warnings(info.notes, doc.form_notes);
    document::fill_info_fields(info, doc.editor->doc, services_, false);
    doc.info = std::move(info);
    doc.index_stale = false;
    doc.info_current = !defer_inspection;
    doc.info_pending = defer_inspection;
    doc.info_from_open = false;
    doc.link_cell.reset();
    // Through the kept non-widgets: the read is the same, and it leaves them current for the
    // next edit (after a whole refresh on a worker's copy, the edit made in the session).
    auto read = services_.forms->fields_with_adopted_kept(doc.editor->doc,
                                                          doc.editor->kept_non_widgets())
                    .fields;
    xfa::mark_script_buttons(doc.editor->doc, read);
    doc.fields = std::make_shared<const std::vector<quorvant_forms::Field>>(std::move(read));
    // A refresh after a link edit (the one that keeps the markers) cannot bring a signature
    // field: a document without any keeps its empty list rather than reading every page's
    // annotations for orphaned signature widgets again, which on a long document of links
    // costs seconds.
    const bool keep_empty = !rescan_markers && doc.signatures && doc.signatures->empty() &&
                            !doc.signatures_pending;
    auto signatures =
        keep_empty ? doc.signatures : list_signatures(services_, defer_signatures, doc, *bytes);
    doc.display_bytes = document::display_bytes_of(&*doc.editor, *bytes, services_, *doc.fields);
    doc.signatures = std::move(signatures);
    show_released(doc);
    doc.bytes = *bytes;
    return {};
}

// ---- apply ----

namespace {

// The field text an edit changed in a form this program laid out, laid out again when the
// field's template can grow with its text: none when no field needs it, else the warnings of
// the new layout.
quorvant_core::Result<std::optional<std::vector<std::string>>, std::string> relayout_changed(
    const Services& services, const document::Document& doc, quorvant_cos::document::Document& copy,
    const edit::run::EditCtx& ctx) {
    if (!doc.xfa_report || !doc.fields) return std::nullopt;
    constexpr std::uint32_t kMultiLine = 4096;
    std::shared_ptr<const quorvant_xfa::Template> form = ctx.xfa_template;
    for (const auto& field : *doc.fields) {
        if (field.kind != quorvant_forms::FieldKind::Text || !(field.flags & kMultiLine)) continue;
        const auto som = xfa::relayout_changed_text(copy, field);
        if (!som) continue;
        if (!form) {
            auto read = services.xfa->template_of(copy);
            if (!read) return std::unexpected(read.error().message());
            if (!*read) return std::nullopt;
            form = std::move(*read);
        }
        if (!xfa::can_grow(*form, *som)) continue;
        auto laid = services.xfa->rerender(copy, *form);
        if (!laid) return std::unexpected(laid.error().message());
        auto drawn = xfa_form::xfa_redraw_warned(copy);
        if (!drawn) return std::unexpected(drawn.error());
        auto warnings = std::move(laid->warnings);
        for (auto& w : *drawn) warnings.push_back(std::move(w));
        return warnings;
    }
    return std::nullopt;
}

// The fields whose values the edit sets, for their XFA scripts: each filled field's name, in
// order; `all` for a cleared form.
void collect(const edit::Edit& edit, std::vector<std::string>& names, bool& all) {
    if (const auto* fill = std::get_if<edit::FillIn>(&edit.value)) names.push_back(fill->field);
    else if (std::holds_alternative<edit::ClearForm>(edit.value)) all = true;
    else if (const auto* batch = std::get_if<edit::Batch>(&edit.value))
        for (const auto& member : batch->edits) collect(member, names, all);
}

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The change, exit and validate scripts of each named field, then the form's calculations,
// over the copy. A rejected value is said in the edit's messages; an error text ends the run.
quorvant_core::Result<void, std::string> field_scripts(quorvant_cos::document::Document& copy,
                                                       const std::vector<std::string>& names,
                                                       edit::run::EditCtx& ctx,
                                                       xfa::XfaCtx& run) {
    constexpr std::size_t kMaxRejections = 100;
    xfa::Runner runner(copy, *ctx.xfa_template, run, xfa::kBatchMs * run.time_factor);
    std::size_t rejections = 0;
    for (const auto& name : names) {
        std::optional<std::string> som;
        for (const auto& [path, field] : runner.by_som())
            if (field == name) {
                som = path;
                break;
            }
        if (!som) continue;
        std::string value;
        if (const auto info = runner.fields().find(name); info != runner.fields().end()) {
            for (std::size_t i = 0; i < info->second.values.size(); ++i)
                value += (i ? "\n" : "") + info->second.values[i];
        }
        for (const char* activity : {"change", "exit"}) {
            for (const auto& script : runner.events_of(*som, activity))
                if (auto r = runner.run(script, value); !r) return std::unexpected(std::move(r.error()));
        }
        for (const auto& script : runner.events_of(*som, "validate")) {
            auto r = runner.run(script, value);
            if (!r) return std::unexpected(std::move(r.error()));
            // A script that fails, or whose value is false, rejects what was typed.
            const bool rejected = *r && ((*r)->error || (*r)->verdict == false) && !blank(value);
            if (!rejected || rejections >= kMaxRejections) continue;
            ++rejections;
            ctx.js_output.messages.push_back(script.message && !blank(*script.message)
                                                 ? *script.message
                                                 : name + ": the value is not valid");
        }
    }
    if (auto r = runner.calculates(); !r) return std::unexpected(std::move(r.error()));
    if (auto r = std::move(runner).finish(); !r) return std::unexpected(std::move(r.error()));
    return {};
}

// The XFA scripts of the fields the edit filled, guarded: their errors are the edit's messages
// and never fail it.
void run_field_scripts(quorvant_cos::document::Document& copy, const edit::Edit& edit,
                       edit::run::EditCtx& ctx) {
    std::vector<std::string> names;
    bool all = false;
    collect(edit, names, all);
    if (names.empty() && !all) return;
    xfa::XfaCtx run;
    run.output = &ctx.js_output;
    run.page_count = ctx.page_count;
    run.data_write_state = ctx.xfa_data_state;
    run.time_factor = std::max<std::uint32_t>(ctx.script_time_factor, 1);
    auto ran = doc_state::guard([&] { return field_scripts(copy, names, ctx, run); });
    if (!ran)
        ctx.js_output.messages.push_back("the form's scripts failed unexpectedly (" + ran.error() + ")");
    else if (!*ran)
        ctx.js_output.messages.push_back(std::move(ran->error()));
    ctx.xfa_data_state = run.data_write_state;
    ctx.scripts_abandoned = ctx.scripts_abandoned || run.stopped;
}

// The edit's form values brought into the XFA datasets of the copy, the XFA scripts of the
// fields it filled run between, and its changed text laid out again: the notes for the
// document, or the error that fails the edit. `scope` widens to everything after a new layout.
quorvant_core::Result<std::vector<std::string>, EditError> xfa_data_passes(
    const Services& services, const document::Document& doc, quorvant_cos::document::Document& copy,
    const edit::Edit& edit, edit::run::EditCtx& ctx, Scope& scope) {
    if (!doc.info.xfa_dynamic) return std::vector<std::string>{};
    if (scope != Scope::Full && scope != Scope::Forms && scope != Scope::Content)
        return std::vector<std::string>{};
    std::optional<quorvant_cos::ObjRef> remembered;
    auto sync = [&](const std::shared_ptr<const quorvant_xfa::Template>& form)
        -> quorvant_core::Result<std::vector<std::string>, EditError> {
        auto synced = doc_state::guard(
            [&] { return xfa_form::xfa_sync_datasets(services, copy, form, remembered); });
        if (!synced)
            return std::unexpected(EditError::write_failed(
                "writing the XFA data failed unexpectedly (" + synced.error() + ")"));
        if (!*synced) return std::unexpected(EditError::write_failed(synced->error()));
        return std::move(**synced);
    };
    // With a template the data is written before the field scripts run, so that they read the
    // new values; the second write below then carries what the scripts changed.
    if (ctx.xfa_template) {
        auto first = sync(ctx.xfa_template);
        if (!first) return std::unexpected(first.error());
        for (auto& m : *first) ctx.js_output.messages.push_back(std::move(m));
        run_field_scripts(copy, edit, ctx);
    }
    auto notes = sync(ctx.xfa_template);
    if (!notes) return std::unexpected(notes.error());
    if (!notes->empty()) return std::move(*notes);
    auto laid = doc_state::guard([&] { return relayout_changed(services, doc, copy, ctx); });
    if (!laid)
        return std::unexpected(EditError::write_failed(
            "laying out the XFA text failed unexpectedly (" + laid.error() + ")"));
    if (!*laid) return std::unexpected(EditError::write_failed(laid->error()));
    if (!**laid) return std::vector<std::string>{};
    scope = Scope::Full;
    return std::move(***laid);
}

// After a successful edit: what a conversion to a static form took with it becomes the
// document's "XFA removed: " notices in place of earlier ones, then the edit's XFA notes join.
void keep_xfa_notes(document::Document& doc, const std::vector<std::string>& removed,
                    const std::vector<std::string>& notes) {
    if (!removed.empty()) {
        std::erase_if(doc.form_notes, [](const std::string& n) {
            return !n.starts_with(xfa_form::kRemovedPrefix);
        });
        std::vector<std::string> prefixed;
        for (const auto& n : removed) prefixed.push_back(std::string(xfa_form::kRemovedPrefix) + n);
        quorvant_js::note_warnings(doc.form_notes, prefixed);
        quorvant_js::note_warnings(doc.info.notes, prefixed);
    }
    quorvant_js::note_warnings(doc.form_notes, notes);
    quorvant_js::note_warnings(doc.info.notes, doc.form_notes);
}

// The field scripts' output first, then what the edit itself left. A form script given up for
// its time turned the scripts off already; the window shows the last message.
void keep_script_output(document::Document& doc, edit::run::EditCtx& ctx) {
    if (ctx.scripts) doc.js_output.append(std::move(ctx.scripts->output));
    doc.js_output.append(std::move(ctx.js_output));
    if (ctx.scripts_abandoned) doc.js_output.messages.emplace_back(js::kScriptsAbandoned);
}

}  // namespace

quorvant_core::Result<void, EditError> Session::apply(DocId id, edit::Edit edit) {
    auto found = find(id);
    if (!found) return std::unexpected(found.error());
    document::Document& doc = **found;
    doc.notices.clear();
    Scope scope = history::scope_of(edit);
    auto ctx = edit::run::context_for(*this, doc);
    ctx.page_count = doc.info.pages.size();
    if (!doc.editor) return std::unexpected(EditError::not_editable(doc.load_error.value_or("")));
    auto& editor = *doc.editor;
    // Field scripts run only for edits that can trigger them, and only when neither the session
    // nor the document has scripts switched off; otherwise the standard scripts alone run.
    if (history::uses_scripts(edit) && !javascript_off && !doc.scripts_off)
        ctx.scripts = std::make_shared<js::JsRunner>(services_, editor.doc.clone(), doc.name);
    if (const auto& handler = editor.doc.read_handler()) {
        auto p = handler->permissions();
        auto allowed = edit::check_permission(edit, edit::Permissions{p.bits, p.owner});
        if (!allowed) return std::unexpected(allowed.error());
    }
    // Flattening fill-and-sign marks when there are none is a no-op, but only when the
    // annotation library can tell: an unavailable edit never reports success.
    // (The annotation library's check arrives with it; the dispatcher answers until then.)
    if (auto* rewrite = std::get_if<edit::RewriteParagraph>(&edit.value);
        rewrite && !rewrite->style.cover)
        complete_colours(services_, doc, *rewrite);
    auto copy = editor.doc.clone();
    auto ran = doc_state::guard([&] { return edit::run::run_edit(copy, edit, ctx); });
    // A script stopped for its time turns the form's scripts off whatever became of the edit:
    // a refused value would otherwise run it again at the next try.
    if (ctx.scripts_abandoned || (ctx.scripts && ctx.scripts->stopped)) turn_scripts_off(doc);
    history::Label label = edit.label();
    if (!ran) {
        return std::unexpected(EditError::other(label.text + " failed unexpectedly (" +
                                                ran.error() +
                                                "); the document was not changed"));
    }
    if (!*ran) return std::unexpected(ran->error());
    // Nothing to keep: no step to undo, and the document stays unmodified. What the edit's
    // scripts said (a message, console lines, a request to print) is still shown.
    if (ctx.unchanged) {
        keep_script_output(doc, ctx);
        return {};
    }
    // Content removed for good (applied marks, hidden information, sanitizing) forces the next
    // save to rewrite the whole file, which breaks every signature's byte range. Refused before
    // the redaction's own checks, which on a long document take a while.
    if (any_signed(doc) && newly_removes_content(editor.doc, copy))
        return std::unexpected(EditError::signed_document(label.text));
    if (const auto* redaction = std::get_if<edit::ApplyRedactions>(&edit.value)) {
        auto verified = doc_state::guard([&] {
            return redaction_check::verify(*services_.redact, editor.doc, copy,
                                           redaction->pages, ctx.redaction_report,
                                           password_text(doc), doc.info);
        });
        if (!verified)
            return std::unexpected(EditError::other(label.text + " failed unexpectedly (" +
                                                    verified.error() +
                                                    "); the document was not changed"));
        if (!*verified) return std::unexpected(verified->error());
    }
    if (doc.info.xfa_dynamic) editor.take_data_facts();
    auto xfa_notes = xfa_data_passes(services_, doc, copy, edit, ctx, scope);
    if (!xfa_notes) return std::unexpected(xfa_notes.error());
    if (any_signed(doc)) {
        const auto& before = editor.doc;
        bool newly_rewritten = copy.security_changed() && !before.security_changed();
        bool incremental =
            (!copy.security_changed() && copy.edits().empty()) || !copy.revisions().empty();
        if (newly_rewritten || !incremental)
            return std::unexpected(EditError::signed_document(label.text));
    }

    // Commit. The redo stack and an entry dropped at the limit are kept aside until the
    // refresh has succeeded, so that a rollback restores both stacks as they were.
    // Read before the working document is replaced: whether the field list read before stands.
    const bool fields_stand =
        doc.fields && names_no_widget(editor.doc, *doc.fields, edit);
    auto new_keys = history::keys_after(edit).value_or(editor.keys);
    // The entry keeps what the document's bytes gave before the change, for undo and for a
    // failed refresh.
    history::UndoEntry entry{label, std::move(editor.doc), std::move(editor.keys), scope,
                             derived::keep(doc)};
    const doc_state::Bytes before = doc.bytes;
    editor.doc = std::move(copy);
    editor.keys = std::move(new_keys);
    std::optional<history::UndoEntry> dropped;
    if (editor.undo.size() >= kUndoLimit) {
        dropped = std::move(editor.undo.front());
        editor.undo.erase(editor.undo.begin());
    }
    editor.undo.push_back(std::move(entry));
    auto redo = std::move(editor.redo);
    editor.redo.clear();
    adopt_keys(doc);
    const auto had_password_flag =
        keeps_no_password_flag(edit) ? doc.password_cell.peek() : nullptr;
    auto refreshed = [&]() -> quorvant_core::Result<void, EditError> {
        if (scope == Scope::Content) return refresh_content(doc, &edit);
        // A turn or new boxes on a few pages reads those pages again instead of the whole
        // document, unless the encryption changed with it.
        if (scope == Scope::Full && doc.info.encrypted == will_encrypt(*doc.editor)) {
            if (auto pages = turned_pages(edit, doc.info.pages.size())) {
                auto turned = refresh_turned(services_, defer_signatures, doc, *pages);
                if (!turned) return std::unexpected(turned.error());
                if (*turned) return {};
            }
        }
        return refresh_in_scope(*this, doc, scope, fields_stand);
    }();
    if (refreshed) {
        if (had_password_flag && !*had_password_flag)
            doc.password_cell.get_or_init([] { return false; });
        doc.modified = true;
        doc.changes += 1;
        derived::trim(*doc.editor);
        keep_xfa_notes(doc, ctx.notes, *xfa_notes);
        keep_script_output(doc, ctx);
        let_go(std::move(redo), std::move(dropped));
        return {};
    }
    auto back = std::move(doc.editor->undo.back());
    doc.editor->undo.pop_back();
    doc.editor->doc = std::move(back.doc);
    doc.editor->keys = std::move(back.keys);
    if (dropped) doc.editor->undo.insert(doc.editor->undo.begin(), std::move(*dropped));
    doc.editor->redo = std::move(redo);
    adopt_keys(doc);
    auto choices = doc.info.layers;
    derived::put(doc, std::move(*back.derived), before, choices, services_);
    return std::unexpected(refreshed.error());
}

void Session::turn_scripts_off(document::Document& doc) {
    if (doc.scripts_off) return;
    doc.form_template.reset();
    doc.scripts_off = true;
    // The window says so in its own notice; the console keeps the note.
    doc.js_output.console.emplace_back(js::kScriptsAbandoned);
}

quorvant_js::JsOutput Session::take_js_output(DocId id) {
    auto found = find(id);
    if (!found) return {};
    return std::exchange((**found).js_output, quorvant_js::JsOutput{});
}

namespace {

// The fields a reset request names: each field whose full name is a requested name or lies
// below one; none (every field) for a request naming nothing.
std::optional<std::vector<std::string>> reset_list(const std::vector<quorvant_forms::Field>& fields,
                                                   const std::vector<std::string>& names) {
    if (names.empty()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& f : fields) {
        const bool named = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return f.name == n ||
                   (f.name.size() > n.size() && f.name.starts_with(n) && f.name[n.size()] == '.');
        });
        if (named) out.push_back(f.name);
    }
    return out;
}

// The scripting-object path of a button whose click a live XFA form handles: the first field of
// that full name carries its path under /QVSom, and the form's tree has a "click" event for
// it. None when any of this is missing: the button's script then runs as JavaScript.
std::optional<std::string> click_som(const Services& services, const document::Document& doc,
                                     const std::string& button) {
    if (!doc.form_template || !doc.editor) return std::nullopt;
    const auto& pdf = doc.editor->doc;
    const auto fields = doc.fields ? doc.fields
                                   : std::make_shared<const std::vector<quorvant_forms::Field>>(
                                         services.forms->fields_with_adopted(pdf).fields);
    const auto field =
        std::find_if(fields->begin(), fields->end(),
                     [&](const quorvant_forms::Field& f) { return f.name == button; });
    if (field == fields->end()) return std::nullopt;
    const auto object = pdf.get(field->reference.num);
    const quorvant_cos::Dict* dict = object->as_dict();
    if (dict == nullptr && object->as_stream() != nullptr) dict = &object->as_stream()->dict;
    const quorvant_cos::Object* entry = dict != nullptr ? dict->get("QVSom") : nullptr;
    if (entry == nullptr) return std::nullopt;
    const auto resolved = pdf.resolve(*entry);
    const auto* text = resolved->as_string();
    if (text == nullptr) return std::nullopt;
    std::string som = text->to_text();
    for (const auto& event : services.xfa->script_events(pdf, *doc.form_template))
        if (event.som == som && event.activity == "click") return som;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> Session::xfa_click(DocId id, const std::string& button) {
    auto found = find(id);
    if (!found) return std::nullopt;
    return click_som(services_, **found, button);
}

quorvant_core::Result<quorvant_js::model::Outcome, EditError>
Session::run_javascript(DocId id, const std::string& script, const std::optional<std::string>& button) {
    if (javascript_off)
        return std::unexpected(EditError::other("JavaScript is turned off (Preferences \u25B8 JavaScript)"));
    auto found = find(id);
    if (!found) return std::unexpected(found.error());
    document::Document& doc = **found;
    if (!doc.editor) return std::unexpected(EditError::not_editable(doc.load_error.value_or("")));
    // A button whose click the live XFA form handles runs that event's scripts as one edit;
    // what they left is the outcome.
    if (button) {
        if (auto som = click_som(services_, doc, *button)) {
            auto applied = apply(id, edit::Edit(edit::RunFormScript{*som, "click"}));
            if (!applied) return std::unexpected(applied.error());
            auto output = take_js_output(id);
            quorvant_js::model::Outcome outcome;
            outcome.rc = true;
            outcome.messages = std::move(output.messages);
            outcome.console = std::move(output.console);
            outcome.requests = std::move(output.requests);
            if (!output.errors.empty()) outcome.error = std::move(output.errors.front());
            return outcome;
        }
    }
    // A form whose scripts were turned off runs no button script; the console still runs
    // what the user types.
    if (button && doc.scripts_off)
        return std::unexpected(EditError::other(std::string(js::kScriptsAreOff)));
    const js::JsRunner runner(services_, doc.editor->doc.clone(), doc.name);
    const auto fields = services_.forms->fields_with_adopted(runner.document).fields;
    std::vector<quorvant_js::model::FieldState> states;
    states.reserve(fields.size());
    for (const auto& f : fields)
        states.push_back(js::field_state_with_display(f, js::display(runner.document, f.widgets)));
    quorvant_js::model::Event event;
    if (button) {
        event = quorvant_js::model::Event::field("Mouse Up", *button, "");
    } else {
        event.name = "Console";
        event.type = "Doc";
    }
    event.will_commit = false;
    // A run of its own, with a whole instruction budget and a console script's time.
    quorvant_js::Limits limits;
    limits.time_ms = quorvant_js::kConsoleMs;
    auto outcome = services_.js->run(script, event, runner.doc, states, runner.scripts, limits,
                                     quorvant_js::kInstructionBudget);
    if (outcome.stopped) turn_scripts_off(doc);
    std::vector<edit::Edit> edits;
    if (auto changed = js::changes(states, outcome.fields); !changed.empty())
        edits.emplace_back(edit::RunJavaScript{std::move(changed)});
    std::vector<quorvant_js::model::Request> kept;
    for (auto& request : outcome.requests) {
        if (const auto* reset = std::get_if<quorvant_js::model::ResetForm>(&request))
            edits.emplace_back(edit::ClearForm{reset_list(fields, reset->names)});
        else
            kept.push_back(std::move(request));
    }
    outcome.requests = std::move(kept);
    if (!edits.empty()) {
        auto applied = apply(id, edit::Edit(edit::Batch{"Run JavaScript", std::move(edits)}));
        if (!applied) return std::unexpected(applied.error());
    }
    return outcome;
}

// ---- undo and redo ----

namespace {

enum class Direction { Undo, Redo };

}  // namespace

static quorvant_core::Result<history::Label, EditError> step(Session& session,
                                                             document::Document& doc,
                                                             Direction direction);

quorvant_core::Result<history::Label, EditError> Session::undo(DocId id) {
    auto found = find(id);
    if (!found) return std::unexpected(found.error());
    return step(*this, **found, Direction::Undo);
}

quorvant_core::Result<history::Label, EditError> Session::redo(DocId id) {
    auto found = find(id);
    if (!found) return std::unexpected(found.error());
    return step(*this, **found, Direction::Redo);
}

static quorvant_core::Result<history::Label, EditError> step(Session& session,
                                                             document::Document& doc,
                                                             Direction direction) {
    bool undoing = direction == Direction::Undo;
    auto none = undoing ? EditError::nothing_to_undo() : EditError::nothing_to_redo();
    if (!doc.editor) return std::unexpected(none);
    auto& editor = *doc.editor;
    auto& from = undoing ? editor.undo : editor.redo;
    auto& to = undoing ? editor.redo : editor.undo;
    if (from.empty()) return std::unexpected(none);
    auto entry = std::move(from.back());
    from.pop_back();
    // A step whose entry kept what its bytes gave swaps that back; one without (a history made
    // before, or a kept state dropped since) refreshes for the change's scope.
    std::optional<history::Derived> kept = std::move(entry.derived);
    entry.derived.reset();
    history::Derived current = kept ? derived::take(doc) : derived::keep(doc);
    std::swap(entry.doc, editor.doc);
    std::swap(entry.keys, editor.keys);
    history::Label label = entry.label;
    Scope scope = entry.scope;
    Session::adopt_keys(doc);
    const doc_state::Bytes before = doc.bytes;
    quorvant_core::Result<void, EditError> refreshed;
    if (kept) {
        // Written anew: the same bytes as when this state was current.
        auto bytes = new_bytes(editor);
        if (bytes) {
            derived::put(doc, std::move(*kept), *bytes, current.info.layers, session.services());
            // The state brought back may carry a layout record again, or lose one.
            xfa_form::sync_xfa_state(session.services(), doc);
        } else {
            refreshed = std::unexpected(bytes.error());
        }
    } else {
        refreshed = session.refresh_scoped(doc, scope);
    }
    if (refreshed) {
        entry.derived = std::move(current);
        to.push_back(std::move(entry));
        derived::trim(editor);
        doc.notices.clear();
        recompute_modified(doc);
        doc.changes += 1;
        return label;
    }
    std::swap(entry.doc, editor.doc);
    std::swap(entry.keys, editor.keys);
    entry.derived = std::move(kept);
    from.push_back(std::move(entry));
    Session::adopt_keys(doc);
    const auto choices = kept ? current.info.layers : doc.info.layers;
    derived::put(doc, std::move(current), before, choices, session.services());
    return std::unexpected(refreshed.error());
}

}  // namespace quorvant_engine::session
