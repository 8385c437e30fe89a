#include "quorvant_engine/open.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "quorvant_core/processors.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/large_buffer.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_annot/draw.hpp"
#include "quorvant_annot/kept_summaries.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/service.hpp"
#include "quorvant_edit/service.hpp"
#include "quorvant_cos/security.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_engine/js.hpp"
#include "quorvant_js/types.hpp"
#include "derived_state.hpp"
#include "open_repairs.hpp"
#include "xfa/fields.hpp"
#include "xfa_form.hpp"
#include "quorvant_forms/field_walk.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/script_actions.hpp"
#include "quorvant_forms/service.hpp"
#include "quorvant_forms/values.hpp"
#include "quorvant_organize/service.hpp"
#include "quorvant_render/copy_permission.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_render/inspect/outline_read.hpp"
#include "quorvant_render/page_list.hpp"
#include "quorvant_xfa/service.hpp"
#include "quorvant_render/page_rasteriser.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/service.hpp"

#include "display_fields.hpp"

namespace quorvant_engine::history {

Editor::Editor(quorvant_cos::document::Document working) : doc(std::move(working)) {}
Editor::Editor(const Editor&) = default;
Editor::Editor(Editor&&) = default;
Editor& Editor::operator=(const Editor&) = default;
Editor& Editor::operator=(Editor&&) = default;
Editor::~Editor() = default;

struct PendingCommentRows {
    std::mutex mutex;
    std::future<quorvant_annot::info::KeptSummaries> rows;
};

struct PendingDataFacts {
    std::mutex mutex;
    std::future<void> job;
};

struct PendingNonWidgets {
    std::mutex mutex;
    std::shared_future<std::shared_ptr<quorvant_forms::read::NonWidgets>> known;
};

quorvant_forms::read::NonWidgets& Editor::kept_non_widgets() {
    if (auto pending = std::move(pending_non_widgets)) {
        std::lock_guard lock(pending->mutex);
        // The record is the read's own and goes to one editor: the copies that ask later keep
        // theirs (a read through an empty record fetches what it looks at, to the same fields).
        if (pending->known.valid()) {
            auto taken = doc_state::guard([&] { return pending->known.get(); });
            if (taken && *taken) non_widgets = std::move(**taken);
            pending->known = {};
        }
    }
    return non_widgets;
}

struct PendingDisplayUpdate {
    std::mutex mutex;
    // The scratch editor the open drew with, and how many notes its store held before.
    std::future<std::pair<std::shared_ptr<Editor>, std::size_t>> scratch;
};

void Editor::take_display_update() {
    if (auto pending = std::move(pending_display)) {
        std::lock_guard lock(pending->mutex);
        if (pending->scratch.valid()) {
            auto taken = doc_state::guard([&] { return pending->scratch.get(); });
            if (taken && taken->first) {
                Editor& scratch = *taken->first;
                // What it drew of a document that needed nothing drawn: no appearance, only
                // the walk's record, which checks each object against the document it reads.
                display_update = std::move(scratch.display_update);
                const auto& notes = scratch.doc.repair_notes();
                for (std::size_t i = taken->second; i < notes.size(); ++i)
                    doc.note_repair(notes[i]);
            }
        }
    }
}

void Editor::take_data_facts() {
    if (auto pending = std::move(pending_facts)) {
        std::lock_guard lock(pending->mutex);
        if (pending->job.valid()) pending->job.wait();
    }
}

quorvant_annot::info::KeptSummaries& Editor::kept_comment_rows() {
    if (auto pending = std::move(pending_rows)) {
        std::lock_guard lock(pending->mutex);
        // A copy of this editor may have taken them already; a read that failed leaves the
        // rows to be read as they are needed.
        if (pending->rows.valid()) {
            auto taken = doc_state::guard([&] { return pending->rows.get(); });
            if (taken) comment_rows = std::move(*taken);
        }
    }
    return comment_rows;
}

}  // namespace quorvant_engine::history

namespace quorvant_engine::document {

namespace rpool = quorvant_render::raster::pool;

namespace {

doc_state::Bytes display_bytes_asking(history::Editor* editor, const doc_state::Bytes& file,
                                      const Services& services,
                                      const quorvant_annot::draw::AppearanceNeeds* known,
                                      bool ask_widgets,
                                      const std::vector<quorvant_forms::Field>* read = nullptr) {
    if (!editor) return file;
    editor->take_display_update();
    // Fields the caller has read from the editor's document are drawn as they are; the comments'
    // copy below changes no widget, so they hold for it too.
    auto widgets = [&](const quorvant_cos::document::Document& from) {
        return read ? services.forms->with_field_appearances_of(from, *read, editor->field_cache)
                    : services.forms->with_field_appearances_cached(from, editor->field_cache);
    };
    // Without widgets to draw, the comments' appearances go into an update appended to the
    // file's bytes, of which only the comments that changed are written again.
    auto fields = file && ask_widgets ? widgets(editor->doc) : std::nullopt;
    if (file && !fields) {
        auto appended = services.annot->display_update(editor->doc, editor->annot_cache,
                                                       editor->display_update, *file, known);
        using Outcome = quorvant_annot::draw::DisplayUpdate::Outcome;
        if (appended.outcome == Outcome::Nothing) return file;
        if (appended.outcome == Outcome::Appended)
            return quorvant_cos::bytes::share_large(std::move(appended.bytes));
    }
    auto drawn = known ? services.annot->with_missing_appearances_known(editor->doc,
                                                                        editor->annot_cache, *known)
                       : services.annot->with_missing_appearances_cached(editor->doc,
                                                                         editor->annot_cache);
    // The widgets are drawn over the comments' copy, or straight from the document when no
    // comment needed drawing (as worked out above).
    if (drawn) {
        if (auto over = widgets(*drawn)) drawn = std::move(over);
    } else if (file) {
        drawn = std::move(fields);
    } else if (ask_widgets) {
        if (auto own = widgets(editor->doc)) drawn = std::move(own);
    }
    if (!drawn) return file;
    quorvant_cos::writer::WriteOptions options;
    options.id_seed = quorvant_cos::writer::kIdSeed;
    options.compact = true;
    options.skip_unlinked = false;
    auto written = quorvant_cos::writer::write_incremental(*drawn, options);
    if (!written) {
        editor->doc.note_repair("missing comment or field appearances could not be drawn (" +
                                written.error().message() + ")");
        return file;
    }
    return quorvant_cos::bytes::share_large(std::move(*written));
}

}  // namespace

doc_state::Bytes display_bytes(history::Editor* editor, const doc_state::Bytes& file,
                               const Services& services,
                               const quorvant_annot::draw::AppearanceNeeds* known) {
    return display_bytes_asking(editor, file, services, known, true);
}

doc_state::Bytes display_bytes_without_fields(history::Editor* editor,
                                              const doc_state::Bytes& file,
                                              const Services& services,
                                              const quorvant_annot::draw::AppearanceNeeds* known) {
    return display_bytes_asking(editor, file, services, known, false);
}

doc_state::Bytes display_bytes_of(history::Editor* editor, const doc_state::Bytes& file,
                                  const Services& services,
                                  const std::vector<quorvant_forms::Field>& fields) {
    return display_bytes_asking(editor, file, services, nullptr, !fields.empty(), &fields);
}

Document::Document() noexcept = default;
Document::Document(const Document&) = default;
Document::Document(Document&&) = default;
Document& Document::operator=(const Document&) = default;
Document& Document::operator=(Document&&) = default;
Document::~Document() = default;

std::shared_ptr<const std::vector<quorvant_annot::LinkItem>> Document::links(
    const Services& services) const {
    return link_cell.get_or_init([&] {
        return editor ? services.annot->list_links(editor->doc)
                      : std::vector<quorvant_annot::LinkItem>{};
    });
}

std::shared_ptr<const quorvant_edit::added::MarkerScan> Document::markers(
    const Services& services) const {
    return marker_cell.get_or_init([&] {
        return editor ? services.edit->scan_markers(editor->doc) : quorvant_edit::added::MarkerScan{};
    });
}

bool Document::has_password_fields(const Services& services) const {
    return *password_cell.get_or_init(
        [&] { return editor && !services.forms->password_fields(editor->doc).empty(); });
}

namespace {

std::optional<std::string> trimmed(std::optional<std::string> value) {
    if (!value) return std::nullopt;
    std::string_view v = *value;
    while (!v.empty() && v.front() == '\0') v.remove_prefix(1);
    while (!v.empty() && v.back() == '\0') v.remove_suffix(1);
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!v.empty() && space(v.front())) v.remove_prefix(1);
    while (!v.empty() && space(v.back())) v.remove_suffix(1);
    if (v.empty()) return std::nullopt;
    return std::string(v);
}

}  // namespace

void fill_info_fields(quorvant_render::inspect::DocInfo& info,
                      const quorvant_cos::document::Document& doc, const Services& services,
                      bool only_missing) {
    std::array<std::pair<const char*, std::optional<std::string>*>, 6> fields{{
        {"Title", &info.title},
        {"Author", &info.author},
        {"Subject", &info.subject},
        {"Keywords", &info.keywords},
        {"Creator", &info.creator},
        {"Producer", &info.producer},
    }};
    for (auto& [key, field] : fields) {
        auto value = trimmed(services.organize->info(doc, key));
        if (only_missing) {
            if (!*field && value) *field = std::move(value);
        } else {
            *field = std::move(value);
        }
    }
}

namespace {

// A document's pool: each edit and save remakes it, and most are followed by a few pages drawn
// at most.
rpool::PoolOptions pool_options() {
    rpool::PoolOptions options;
    options.start_on_demand = true;
    return options;
}

}  // namespace

std::shared_ptr<rpool::RenderPool> start_pool(const doc_state::Bytes& display,
                                              const quorvant_render::raster::RenderConfig& config) {
    auto renderer = quorvant_render::raster::make_page_rasteriser(display, config);
    return std::make_shared<rpool::RenderPool>(rpool::RenderPool::with_mode(
        std::move(renderer), rpool::default_worker_count(), false, pool_options()));
}

}  // namespace quorvant_engine::document

namespace quorvant_engine::open {

using quorvant_render::OpenError;
namespace inspect_core = quorvant_render::inspect::core;

bool copying_allowed(const document::Document& doc) {
    return *doc.copy_cell.get_or_init([&] {
        std::optional<std::string> password;
        if (doc.password) password = std::string(doc.password->text());
        return quorvant_render::inspect::core::copy_allowed(doc.bytes, password);
    });
}

OpenResult OpenContext::prepare_open(std::string name, std::optional<std::string> path,
                                     doc_state::Bytes bytes,
                                     std::optional<std::string> password) const {
    auto result = doc_state::guard([&] {
        return prepare_open_unguarded(*this, std::move(name), std::move(path), std::move(bytes),
                                      std::move(password));
    });
    if (!result)
        return std::unexpected(
            OpenError::unreadable("reading it failed unexpectedly (" + result.error() + ")"));
    return std::move(*result);
}

namespace {

// The console gets one line per script (a page's with its page number), the document the
// events each once, for its form notice.
void note_unrun_scripts(document::Document& doc,
                        const std::vector<quorvant_forms::scripting::UnrunScript>& unrun) {
    for (const auto& u : unrun) {
        if (u.page)
            doc.js_output.console.push_back("The " + u.event + " script of page " +
                                            std::to_string(*u.page + 1) + " isn't run.");
        else
            doc.js_output.console.push_back("The document's " + u.event + " script isn't run.");
        if (std::find(doc.unrun_events.begin(), doc.unrun_events.end(), u.event) ==
            doc.unrun_events.end())
            doc.unrun_events.push_back(u.event);
    }
}

// Which page annotations are widgets and which lack an appearance, each annotation read once
// for both early walks below, the annotations shared out among a few threads.
struct AnnotSurvey {
    quorvant_sign::WidgetIndex widgets;
    quorvant_annot::draw::AppearanceNeeds needs;
    bool any_widget = false;
    // Whether a page lists an annotation the comments pane shows, which decides the pane an
    // open shows first before the inspection lists them.
    bool any_comment = false;
};

// Whether the comments pane lists an annotation of this subtype: every kind but links and
// those that are no comment (widgets, popups, media, printing marks).
bool is_comment_subtype(std::string_view s) {
    static constexpr std::string_view kNot[] = {"Link",      "3D",      "Popup",
                                                "Movie",     "Widget",  "Screen",
                                                "TrapNet",   "RichMedia", "Watermark",
                                                "PrinterMark"};
    return std::find(std::begin(kNot), std::end(kNot), s) == std::end(kNot);
}

AnnotSurvey survey_annotations(const Services& services,
                               const quorvant_cos::document::Document& store) {
    using quorvant_cos::ObjRef;
    constexpr std::size_t kMaxParts = 8;
    constexpr std::size_t kPagesPerPart = 64;  // fewer are not worth a thread
    AnnotSurvey survey;
    const auto pages = quorvant_annot::lookup::page_refs(store);
    if (!pages || pages->empty()) return survey;
    // Each part reads its pages' /Annots and the annotations they list. An annotation listed
    // on pages of two parts is read by both, to the same answer.
    struct Seen {
        ObjRef ref;
        bool widget = false;
        quorvant_annot::draw::AppearanceNeed needs;
        bool comment = false;
    };
    auto read = [&](std::size_t from, std::size_t to) {
        // Through caches of its own: parts sharing the store's would queue on its locks and
        // evict each other's objects from its small budget, while a run of pages keeps its
        // annotations in a few object streams that only this part then inflates.
        const quorvant_cos::document::ObjectReader reader(store);
        const quorvant_cos::document::Document& own = reader.document();
        std::vector<Seen> out;
        for (std::size_t p = from; p < to; ++p) {
            for (const quorvant_cos::Object& entry :
                 quorvant_annot::lookup::annots(own, (*pages)[p])) {
                const auto ref = entry.as_ref();
                if (!ref) continue;
                const auto object = own.resolve(entry);
                const quorvant_cos::Dict* d = object->as_dict();
                if (d == nullptr && object->as_stream() != nullptr) d = &object->as_stream()->dict;
                const auto subtype = d != nullptr ? d->name("Subtype") : std::nullopt;
                out.push_back({*ref, quorvant_forms::store::page_widget(own, entry),
                               services.annot->appearance_need(own, *ref),
                               subtype && is_comment_subtype(*subtype)});
            }
        }
        return out;
    };
    const std::size_t count = pages->size();
    const std::size_t parts = std::clamp<std::size_t>(
        std::min<std::size_t>(count / kPagesPerPart, quorvant_core::usable_processors()), 1,
        kMaxParts);
    const std::size_t block = (count + parts - 1) / parts;
    // Reading operations may run on several threads over one store.
    std::vector<std::future<std::vector<Seen>>> others;
    std::size_t from = block;  // the first block is this thread's
    try {
        for (; from < count; from += block)
            others.push_back(
                std::async(std::launch::async, read, from, std::min(count, from + block)));
    } catch (const std::system_error&) {
        // No more threads to be had: this thread reads the rest.
    }
    std::vector<std::vector<Seen>> found;
    found.push_back(read(0, std::min(block, count)));
    for (auto& other : others) found.push_back(other.get());
    if (from < count) found.push_back(read(from, count));
    std::size_t total = 0;
    for (const auto& part : found) total += part.size();
    survey.widgets.reserve(total);
    survey.needs.reserve(total);
    for (const auto& part : found) {
        for (const Seen& seen : part) {
            survey.widgets.emplace(seen.ref, seen.widget);
            survey.any_widget = survey.any_widget || seen.widget;
            survey.any_comment = survey.any_comment || seen.comment;
            survey.needs.emplace(seen.ref, seen.needs);
        }
    }
    return survey;
}

// The page labels read at open and the page the catalog opens the document on (0-based).
struct OpeningLabels {
    std::uint64_t page = 0;
    std::optional<inspect_core::LabelsRead> labels;
};

// The parts of an open that read only the store as it opened: the signature listing and the
// drawing of missing appearances, each a walk over every annotation (tens of thousands on a
// long manual). They run on threads of their own, each over its own copy of the store, while
// the page list is read; both read the annotations from one survey made first. The open takes
// their answers when no repair changed the store.
struct EarlyWork {
    using StoreDoc = quorvant_cos::document::Document;
    struct Drawn {
        doc_state::Bytes bytes;
        // The scratch editor the appearances were drawn with: its caches and any note it
        // made go to the document's editor.
        std::shared_ptr<history::Editor> scratch;
        std::size_t notes_before = 0;
    };
    std::future<std::vector<quorvant_sign::SignatureInfo>> signatures;
    std::future<Drawn> display;
    // Whether the page tree reaches a page: the lost-tree repair's question, which otherwise
    // walks the tree after the inspection.
    std::future<bool> reaches_page;
    // Which page annotations are widgets, for the form read of the assembly: without it that
    // read fetches every annotation of a long manual again, on the open's own thread.
    std::shared_future<std::shared_ptr<const AnnotSurvey>> survey;
    // The form read the assembly takes, made on a thread of its own through the survey's index
    // with its own record of the annotations that are no widget, which the editor then keeps.
    struct FieldRead {
        quorvant_forms::read::Fields fields;
        std::shared_ptr<quorvant_forms::read::NonWidgets> known =
            std::make_shared<quorvant_forms::read::NonWidgets>();
    };
    std::shared_future<std::shared_ptr<FieldRead>> fields;
    // For an open for the window, which asks for them in its first frame: the page marks and
    // added items, a walk of every page's contents, read beside the others instead of after.
    std::future<quorvant_edit::added::MarkerScan> markers;

    static EarlyWork start(const OpenContext& context, const StoreDoc& store,
                           const doc_state::Bytes& file,
                           const std::shared_ptr<quorvant_sign::DigestCache>& digests) {
        EarlyWork work;
        try {
            std::shared_future<std::shared_ptr<const AnnotSurvey>> survey =
                std::async(std::launch::async, [services = context.services, copy = store]() {
                    quorvant_core::reserve_thread_heap();
                    return std::make_shared<const AnnotSurvey>(
                        survey_annotations(services, copy));
                }).share();
            work.survey = survey;
            std::shared_future<std::shared_ptr<FieldRead>> fields =
                std::async(std::launch::async,
                           [services = context.services, copy = store, survey]() {
                               quorvant_core::reserve_thread_heap();
                               auto read = std::make_shared<FieldRead>();
                               read->fields = services.forms->fields_with_adopted_indexed(
                                   copy, *read->known, survey.get()->widgets);
                               return read;
                           })
                    .share();
            work.fields = fields;
            work.signatures = std::async(
                std::launch::async, [services = context.services, trust = context.trust, copy = store,
                                     file, digests, survey]() {
                    // Without a page widget or a form dictionary there is no signature field,
                    // which the field walk would find out by reading every page again.
                    const auto& surveyed = *survey.get();
                    if (!surveyed.any_widget && !quorvant_forms::read::acroform(copy))
                        return std::vector<quorvant_sign::SignatureInfo>{};
                    return services.sign->list_indexed(copy, file, *trust, *digests,
                                                       surveyed.widgets);
                });
            work.display = std::async(std::launch::async, [services = context.services,
                                                           copy = store, file, survey,
                                                           fields]() mutable {
                quorvant_core::reserve_thread_heap();
                Drawn drawn;
                drawn.scratch = std::make_shared<history::Editor>(std::move(copy));
                drawn.notes_before = drawn.scratch->doc.repair_notes().size();
                const auto& surveyed = *survey.get();
                // Whether there is any field first: a document without any (a long manual of
                // links) has no widget to draw, and the widget pass would read every page's
                // annotations again to find that out. One with no page widget and no form
                // dictionary has none, which the survey and the catalog tell without the form
                // read; the others wait for that read.
                const bool no_fields =
                    (!surveyed.any_widget &&
                     !quorvant_forms::read::acroform(drawn.scratch->doc).has_value()) ||
                    fields.get()->fields.fields.empty();
                drawn.bytes = no_fields
                                  ? document::display_bytes_without_fields(
                                        drawn.scratch.get(), file, services, &surveyed.needs)
                                  : document::display_bytes(drawn.scratch.get(), file, services,
                                                            &surveyed.needs);
                return drawn;
            });
            if (context.defer_inspection)
                work.markers =
                    std::async(std::launch::async, [services = context.services, copy = store]() {
                        quorvant_core::reserve_thread_heap();
                        const quorvant_cos::document::ObjectReader reader(copy);
                        return services.edit->scan_markers(reader.document());
                    });
            // Through caches of its own, as the walks above fill the store's.
            work.reaches_page =
                std::async(std::launch::async, [services = context.services, copy = store]() {
                    quorvant_core::reserve_thread_heap();
                    const quorvant_cos::document::ObjectReader reader(copy);
                    auto counted = services.organize->page_count(reader.document());
                    return counted && *counted > 0;
                });
        } catch (const std::system_error&) {
            // No thread to be had: the open does the work itself afterwards.
        }
        return work;
    }
    bool running() const { return signatures.valid() && display.valid() && fields.valid(); }
};

}  // namespace

OpenResult prepare_open_unguarded(const OpenContext& context, std::string name,
                                  std::optional<std::string> path, doc_state::Bytes bytes,
                                  std::optional<std::string> password) {
    using quorvant_cos::document::Credentials;
    using StoreDoc = quorvant_cos::document::Document;
    // 1. The store, with what it tells of the file before the inspection's answer. Its
    // failure does not fail the open: the document is then only viewed.
    struct StoreSide {
        std::optional<StoreDoc> store;
        std::optional<std::string> load_error;
        bool has_xfa = false;
        EarlyWork early;
        // A deferring open's bookmarks, read beside the page list: the window lists them with
        // the first page instead of after the whole inspection.
        std::future<std::optional<inspect_core::OutlineRead>> outline;
        // Its page labels and the page it opens on, so that the first frame names that page as
        // the inspection will.
        std::future<OpeningLabels> labels;
    };
    auto digests = std::make_shared<quorvant_sign::DigestCache>();
    auto open_store = [&]() {
        StoreSide side;
        Credentials credentials;
        credentials.password = password;
        auto opened = doc_state::guard([&] {
            return StoreDoc::open_as(bytes, credentials, kOpenDecodeLimit);
        });
        if (!opened) {
            side.load_error = kStructureUnreadable;
        } else if (!*opened) {
            side.load_error = opened->error().message();
        } else {
            side.store = std::move(**opened);
        }
        // An XFA form is laid out into the store below: the early work would read the store
        // before that, so it is not started.
        // A failing look stops a deferring open, as its page list needs the answer; a whole
        // open then only goes without the early work.
        if (side.store && context.defer_inspection) {
            side.has_xfa = context.services.xfa->xfa_shape(*side.store).has_value();
        } else if (side.store) {
            auto shape = doc_state::guard(
                [&] { return context.services.xfa->xfa_shape(*side.store).has_value(); });
            side.has_xfa = !shape || *shape;
        }
        if (side.store && context.trust && !side.has_xfa)
            side.early = EarlyWork::start(context, *side.store, bytes, digests);
        const auto catalog_has = [](const StoreDoc& store, std::string_view key) {
            const auto root = store.root();
            const auto catalog = root ? store.dict(quorvant_cos::Object(*root)) : std::nullopt;
            return catalog && catalog->get(key) != nullptr;
        };
        const bool read_early = side.store && context.defer_inspection && !side.has_xfa;
        if (read_early && catalog_has(*side.store, "PageLabels")) {
            try {
                side.labels = std::async(std::launch::async, [copy = *side.store,
                                                              services = context.services]() {
                    return doc_state::guard([&] {
                               return OpeningLabels{services.organize->initial_view(copy).open_page,
                                                    inspect_core::labels_of(copy)};
                           })
                        .value_or(OpeningLabels{});
                });
            } catch (const std::system_error&) {
                // No thread to be had: the labels come with the inspection.
            }
        }
        if (read_early && catalog_has(*side.store, "Outlines")) {
            try {
                side.outline = std::async(std::launch::async, [copy = *side.store]() {
                    return doc_state::guard([&] { return inspect_core::outline_of(copy); })
                        .value_or(std::nullopt);
                });
            } catch (const std::system_error&) {
                // No thread to be had: the bookmarks come with the inspection.
            }
        }
        return side;
    };
    // The store opens on a thread of its own while this one makes the first read of the file
    // as given, with the password as given: a whole open inspects it whatever the store finds,
    // a deferring one reads its page list, dropped when the store shows an XFA form to be read
    // whole. The inspection's memory stays with this thread, as it did when it read after the
    // store.
    std::future<StoreSide> store_job;
    try {
        store_job = std::async(std::launch::async, open_store);
    } catch (const std::system_error&) {
        // No thread to be had: the store opens after the first read, below.
    }
    // A deferring open keeps the rasteriser's parse its page list came from, for the render
    // pool to take when it draws these very bytes: the first page then waits for no second
    // parse of a long file.
    std::shared_ptr<quorvant_render::raster::Parsed> listed_parse;
    auto first_read = [&]() -> quorvant_core::Result<quorvant_render::inspect::DocInfo, OpenError> {
        if (!context.defer_inspection) return inspect_core::inspect(bytes, password);
        auto listed = inspect_core::page_list_parsed(bytes, password);
        if (!listed) return std::unexpected(listed.error());
        listed_parse = std::move(listed->parsed);
        return std::move(listed->info);
    }();
    StoreSide side = store_job.valid() ? store_job.get() : open_store();
    std::optional<StoreDoc> store = std::move(side.store);
    std::optional<std::string> load_error = std::move(side.load_error);
    const bool has_xfa = side.has_xfa;
    // The user's Cancel, read between the steps of an open that lays out no form, so that a
    // cancelled open of a long file ends at the next step instead of running on to be dropped.
    // A form's layout reads it itself and gives the form up with its sentence, and the form
    // opens as it is; a file the page list alone read counts as such a form when it holds XFA.
    const auto cancelled = [&](const std::optional<bool>& dynamic) {
        return !dynamic.value_or(has_xfa) && context.xfa_layout.cancel &&
               context.xfa_layout.cancel->load(std::memory_order_relaxed);
    };
    const auto cancel_error = [] {
        return std::unexpected(OpenError::unreadable(std::string(kOpenCancelled)));
    };
    EarlyWork early = std::move(side.early);
    auto outline_at_open = std::move(side.outline);
    auto labels_at_open = std::move(side.labels);
    // 2. The inspection decides whether the file opens at all. The rasteriser prepares a
    // password its own way: when it refuses one the store accepted, it gets the bytes the
    // store's handler accepted, as text.
    // A deferring open reads the page list alone; an XFA form is read whole, since laying it
    // out below depends on what the inspection finds.
    std::optional<std::string> in_force = password;
    const bool pages_only = context.defer_inspection && !has_xfa;
    auto read = [&](const std::optional<std::string>& with) {
        return pages_only ? inspect_core::page_list(bytes, with)
                          : inspect_core::inspect(bytes, with);
    };
    auto inspected = pages_only == context.defer_inspection ? std::move(first_read)
                                                            : read(password);
    if (!pages_only) listed_parse.reset();
    // The opening page starts to render as soon as the caller tells which picture to draw
    // (it may wait for the window's size): a pool over the file as given with the password as
    // given takes the page list's parse now, and a thread of its own asks it for the picture,
    // while the survey, the repairs and the assembly below go on. Only a pool over the bytes
    // the document shows is kept.
    std::shared_ptr<quorvant_render::raster::pool::RenderPool> early_pool;
    std::shared_ptr<document::Document::FirstRequest> early_request;
    // An open that ends without handing the pool on (a failure, a cancel, other bytes shown)
    // has a guess still to come ask it for nothing.
    struct Unclaimed {
        std::shared_ptr<document::Document::FirstRequest>& cell;
        ~Unclaimed() {
            if (!cell) return;
            std::lock_guard lock(cell->m);
            cell->told = true;
        }
    } unclaimed{early_request};
    if (listed_parse && inspected && context.first_render) {
        quorvant_render::raster::RenderConfig config;
        if (password) config.password = std::make_shared<const std::string>(*password);
        config.layers = std::make_shared<const std::vector<quorvant_render::raster::LayerChoice>>();
        auto renderer = quorvant_render::raster::make_page_rasteriser(bytes, std::move(config),
                                                                      std::move(listed_parse));
        namespace rpool = quorvant_render::raster::pool;
        early_pool = std::make_shared<rpool::RenderPool>(rpool::RenderPool::with_mode(
            std::move(renderer), rpool::default_worker_count(), false, document::pool_options()));
        early_request = std::make_shared<document::Document::FirstRequest>();
        auto ask = [guess = context.first_render, pool = early_pool, told = early_request,
                    pages = std::make_shared<const quorvant_render::inspect::DocInfo>(*inspected),
                    copy = store, bookmarks = outline_at_open.valid(), survey = early.survey] {
            // A file with comments opens beside their panel, which narrows the page. The
            // survey has normally answered by the time the window is told its size, which the
            // guess waits for first; the opening page does not wait for a slower one.
            const std::function<bool(std::chrono::milliseconds)> comments =
                [&survey](std::chrono::milliseconds wait) {
                    if (!survey.valid() || survey.wait_for(wait) != std::future_status::ready)
                        return false;
                    auto surveyed = doc_state::guard([&] { return survey.get(); });
                    return surveyed && *surveyed && (*surveyed)->any_comment;
                };
            auto q = doc_state::guard([&] {
                         return guess(*pages, copy ? &*copy : nullptr, bookmarks, comments);
                     }).value_or(std::nullopt);
            std::lock_guard lock(told->m);
            if (told->told) return;  // the window asked for its own pictures already
            told->told = true;
            if (!q || q->page_index >= pages->pages.size()) return;
            pool->set_queue({&*q, 1});
            told->request = q;
        };
        try {
            std::thread(std::move(ask)).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the window asks for the page itself.
            early_request.reset();
        }
    }
    if (!inspected && inspected.error().kind == OpenError::Kind::WrongPassword && store &&
        store->read_handler()) {
        in_force = repairs::accepted_password_text(
            store->read_handler()->accepted_password().bytes());
        inspected = read(in_force);
        listed_parse.reset();
    }
    // A page tree that reaches no page leaves the inspection without pages: the tree is
    // recovered from the file's Page objects when the store can do it.
    std::optional<repairs::Opened> recovered;
    if (!inspected && store)
        recovered = repairs::lost_page_tree(context, *store, bytes, in_force, password);
    if (!inspected && !recovered) return std::unexpected(inspected.error());
    if (cancelled(recovered ? recovered->info.xfa_dynamic : inspected->xfa_dynamic))
        return cancel_error();

    // 4–6. Repairs that later saves keep; each adopts a copy only when it reads back.
    std::optional<quorvant_xfa::Report> xfa_report;
    repairs::InitialRun scripts;
    std::shared_ptr<quorvant_forms::read::NonWidgets> fields_read;
    doc_state::Bytes file = bytes;
    if (store) {
        repairs::Opened opened =
            recovered ? std::move(*recovered)
                      : repairs::Opened{std::move(*store), std::move(*inspected), bytes, in_force,
                                        password, std::nullopt, std::nullopt};
        // The early walk read the store as it opened, which only a laid-out form changes
        // before the question is asked.
        std::optional<bool> reaches_page;
        if (early.reaches_page.valid() && !recovered && !opened.info.xfa_dynamic)
            reaches_page = early.reaches_page.get();
        repairs::xfa_form(context, opened);
        scripts = repairs::initial_scripts(context, opened);
        repairs::page_tree(context, opened, reaches_page);
        store = std::move(opened.store);
        fields_read = std::move(opened.fields_read);
        inspected = std::move(opened.info);
        file = std::move(opened.bytes);
        xfa_report = std::move(opened.xfa_report);
    }

    if (cancelled(inspected->xfa_dynamic)) return cancel_error();

    // 7. Assembly.
    document::Document doc;
    doc.name = std::move(name);
    doc.path = std::move(path);
    doc.info = std::move(*inspected);
    // A repair that adopted a changed copy inspected it whole.
    doc.info_pending = pages_only && !recovered && file.get() == bytes.get();
    doc.info_current = !doc.info_pending;
    doc.info_from_open = doc.info_pending;
    // The bookmarks read beside the page list stand for the pending inspection's when they
    // count the same pages; whether there are comments comes from the annotation survey.
    if (outline_at_open.valid()) {
        auto outline = outline_at_open.get();
        if (doc.info_pending && outline && outline->pages == doc.info.pages.size()) {
            doc.info.outline = std::move(outline->items);
            doc.info.outline_truncated = outline->truncated;
        }
    }
    // The page the window opens on (the catalog's, or the first) takes its label now; the
    // others' come with the inspection.
    if (labels_at_open.valid()) {
        const OpeningLabels opening = labels_at_open.get();
        const std::uint64_t count = doc.info.pages.size();
        const std::uint64_t page = opening.page < count ? opening.page : 0;
        if (doc.info_pending && opening.labels)
            if (auto label = opening.labels->label(page, count))
                doc.info.pages[page].label = std::move(*label);
    }
    if (in_force) doc.password = quorvant_crypt::SecretBytes::from_text(*in_force);
    doc.load_error = std::move(load_error);
    doc.xfa_report = std::move(xfa_report);
    doc.bytes = file;
    doc.trust = context.trust;
    doc.digests = digests;
    // The early answers stand when the store is the one they read: no repair adopted a
    // changed copy or laid out a form.
    const bool early_stands = early.running() && !recovered && file.get() == bytes.get() &&
                              !xfa_report && !doc.info.xfa_dynamic;
    if (doc.info_pending && early_stands && early.survey.valid()) {
        auto got = doc_state::guard([&] { return early.survey.get(); });
        if (got && *got) doc.comments_at_open = (*got)->any_comment;
    }
    if (in_force) doc.render_config.password = std::make_shared<const std::string>(*in_force);
    doc.render_config.layers =
        std::make_shared<const std::vector<quorvant_render::raster::LayerChoice>>();
    std::vector<quorvant_sign::SignatureInfo> signatures;
    std::vector<quorvant_forms::Field> fields;
    std::shared_ptr<const std::vector<quorvant_forms::Field>> shared_fields;
    bool keep_data_facts = false;
    // The survey and the catalog showed no field: nothing waits for the form read.
    bool no_field_at_open = false;
    if (store) {
        history::Editor editor(std::move(*store));
        if (in_force) editor.keys.user = quorvant_crypt::SecretBytes::from_text(*in_force);
        if (password) editor.keys.owner = quorvant_crypt::SecretBytes::from_text(*password);
        editor.saved_keys = editor.keys;
        editor.saved_bytes = editor.doc.file();
        doc.editor.emplace(std::move(editor));
        auto& working = doc.editor->doc;
        document::fill_info_fields(doc.info, working, context.services, true);
        // Through the editor's kept read, which then knows the page annotations that are no
        // widget, so that the form read after the first edit passes over them. It runs while
        // the early jobs draw and list, and leaves the objects the first edit reads in the
        // editor's store. The survey read the very store the editor holds when the early
        // answers stand.
        // The early form read stands for the editor's own when it read that store: its
        // record of the annotations that are no widget goes to the editor.
        std::optional<quorvant_forms::read::Fields> early_fields;
        if (early_stands) {
            // A document with no page widget and no form dictionary has no field, which the
            // survey and the catalog tell without waiting for the form read: the answer goes
            // without it (a long manual of links would wait for a read of every page's
            // annotations), and the editor takes the read's record of the annotations that are
            // no widget when it first reads the form.
            std::shared_ptr<const AnnotSurvey> seen;
            if (early.survey.valid()) {
                auto got = doc_state::guard([&] { return early.survey.get(); });
                if (got) seen = *got;
            }
            if (seen && !seen->any_widget && !quorvant_forms::read::acroform(working)) {
                no_field_at_open = true;
                early_fields.emplace();
                auto pending = std::make_shared<history::PendingNonWidgets>();
                pending->known = std::async(std::launch::deferred, [read = early.fields]() {
                                     return read.get()->known;
                                 }).share();
                doc.editor->pending_non_widgets = std::move(pending);
            } else {
                auto got = doc_state::guard([&] { return early.fields.get(); });
                if (got && *got) {
                    early_fields = (*got)->fields;
                    doc.editor->non_widgets = std::move(*(*got)->known);
                }
            }
        }
        std::shared_ptr<const AnnotSurvey> surveyed;
        if (!early_fields && early_stands && early.survey.valid()) {
            auto got = doc_state::guard([&] { return early.survey.get(); });
            if (got) surveyed = *got;
        }
        // The early listing read another store: the listing of this one runs on a thread of
        // its own while the form is read (a laid-out form's store is new here).
        std::future<std::vector<quorvant_sign::SignatureInfo>> listing;
        if (!early_stands) {
            if (early.signatures.valid()) {
                // Its answer is dropped, and its cache with it.
                early.signatures.wait();
                doc.digests = std::make_shared<quorvant_sign::DigestCache>();
            }
            try {
                listing = std::async(std::launch::async,
                                     [services = context.services, trust = context.trust,
                                      copy = working, file, digests = doc.digests]() {
                                         return services.sign->list_cached(copy, file, *trust,
                                                                           *digests);
                                     });
            } catch (const std::system_error&) {
                // No thread to be had: the listing is made below.
            }
        }
        // Without either, the read is the one kept for the document: the first edit then reads
        // again only the fields it changed, where it would pay a read of every field (a laid-out
        // form of thousands), and the list is shared as it is unless a push button is marked.
        quorvant_forms::read::Fields own;
        std::shared_ptr<const quorvant_forms::read::Fields> kept;
        if (early_fields)
            own = std::move(*early_fields);
        else if (surveyed)
            own = context.services.forms->fields_with_adopted_indexed(
                working, doc.editor->non_widgets, surveyed->widgets);
        else {
            // A laid-out form's fields were read while its copy was inspected: that read is
            // kept for this very store, and what it found to be no widget goes to the editor.
            if (fields_read) doc.editor->non_widgets = std::move(*fields_read);
            kept = context.services.forms->fields_kept(working, &doc.editor->non_widgets);
        }
        const auto& adopted = kept ? *kept : own;
        const bool any_field = !adopted.fields.empty();
        const bool unmarked =
            std::any_of(adopted.fields.begin(), adopted.fields.end(), [](const auto& f) {
                return f.kind == quorvant_forms::FieldKind::PushButton && !f.button;
            });
        if (kept && !unmarked) {
            shared_fields =
                std::shared_ptr<const std::vector<quorvant_forms::Field>>(kept, &kept->fields);
        } else {
            fields = kept ? kept->fields : std::move(own.fields);
            xfa::mark_script_buttons(working, fields);
        }
        if (auto note = repairs::missing_fields_note(adopted.adopted))
            working.note_repair(std::move(*note));
        // A form's scripts for events this program never raises: the console names each one,
        // the form's notice lists the events. Only forms are looked at, so that opening a long
        // document without fields walks no pages for it.
        if (any_field) note_unrun_scripts(doc, quorvant_forms::scripting::unrun_scripts(working));
        keep_data_facts = any_field && doc.info.xfa_dynamic;
        // The XFA form's initial scripts: what they said, and a form whose script ran too long
        // runs none until it is opened again.
        doc.js_output.append(std::move(scripts.output));
        doc.form_template = std::move(scripts.form);
        if (scripts.abandoned) {
            doc.js_output.messages.emplace_back(js::kScriptsAbandoned);
            doc.scripts_off = true;
            doc.form_template.reset();
        }
        // The signature listing, made meanwhile on its own thread.
        if (early_stands) {
            signatures = early.signatures.get();
        } else if (listing.valid()) {
            signatures = listing.get();
        } else {
            signatures =
                context.services.sign->list_cached(working, file, *context.trust, *doc.digests);
        }
    }
    doc.signatures = std::make_shared<const std::vector<quorvant_sign::SignatureInfo>>(
        std::move(signatures));
    if (!shared_fields)
        shared_fields =
            std::make_shared<const std::vector<quorvant_forms::Field>>(std::move(fields));
    doc.fields = std::move(shared_fields);
    quorvant_js::note_warnings(doc.form_notes, doc.info.notes);
    // A file the store refused is judged by the rasteriser's parse, made here on the worker.
    if (!doc.editor) (void)copying_allowed(doc);
    if (cancelled(doc.info.xfa_dynamic)) return cancel_error();
    // The display job's answer when it read the very store the editor holds.
    std::optional<EarlyWork::Drawn> drawn;
    // A document with no field whose every annotation the survey found drawn already (or
    // never drawn) shows the file as it is, which the drawing walk would find out by reading
    // every page again: the answer goes without it, and the editor takes what the walk keeps
    // for later refreshes when it next draws (or takes in the inspection, which an open for
    // the window runs next).
    bool shown_as_file = false;
    if (early_stands && doc.editor && no_field_at_open && context.defer_inspection &&
        early.display.valid()) {
        auto got = doc_state::guard([&] { return early.survey.get(); });
        const bool none_drawn =
            got && *got && std::none_of((*got)->needs.begin(), (*got)->needs.end(),
                                        [](const auto& need) { return need.second.draws; });
        if (none_drawn) {
            auto pending = std::make_shared<history::PendingDisplayUpdate>();
            pending->scratch = std::async(std::launch::deferred,
                                          [job = std::move(early.display)]() mutable {
                                              auto done = job.get();
                                              return std::pair{done.scratch, done.notes_before};
                                          });
            doc.editor->pending_display = std::move(pending);
            doc.display_bytes = doc.bytes;
            shown_as_file = true;
        }
    }
    if (!shown_as_file && early_stands && doc.editor) {
        auto got = doc_state::guard([&] { return early.display.get(); });
        if (got) drawn = std::move(*got);
    }
    if (shown_as_file) {
        // Taken above.
    } else if (drawn && doc.editor) {
        doc.display_bytes = std::move(drawn->bytes);
        doc.editor->annot_cache = std::move(drawn->scratch->annot_cache);
        doc.editor->field_cache = std::move(drawn->scratch->field_cache);
        doc.editor->display_update = std::move(drawn->scratch->display_update);
        const auto& notes = drawn->scratch->doc.repair_notes();
        for (std::size_t i = drawn->notes_before; i < notes.size(); ++i)
            doc.editor->doc.note_repair(notes[i]);
    } else {
        if (early.display.valid()) early.display.wait();
        // The fields just read from the editor's document are drawn as they are, not read again
        // (a laid-out form of thousands of fields is read once here).
        doc.display_bytes =
            doc.editor ? document::display_bytes_of(&*doc.editor, doc.bytes, context.services,
                                                    *doc.fields)
                       : document::display_bytes(nullptr, doc.bytes, context.services);
    }
    // The comment list's kept rows, so that the first comment edit after the open finds them:
    // read then, every annotation of a long manual would be parsed on the frame. Nothing before
    // the first page needs them, so they are read from here on, on a thread of its own through
    // caches of its own, and the editor takes them when a comment list is first made from it.
    // The origins they keep are those of the file all copies share, so they hold for every
    // copy of the editor.
    if (doc.editor) {
        auto pending = std::make_shared<history::PendingCommentRows>();
        try {
            pending->rows = std::async(std::launch::async, [copy = doc.editor->doc]() {
                quorvant_core::give_way();
                quorvant_core::reserve_thread_heap();
                const quorvant_cos::document::ObjectReader reader(copy);
                quorvant_annot::info::KeptSummaries rows;
                (void)rows.read(reader.document());
                return rows;
            });
            doc.editor->pending_rows = std::move(pending);
        } catch (const std::system_error&) {
            // No thread to be had: the rows are read when first needed.
        }
    }
    // The snapshot's password question is answered here, off the frame. The password fields
    // with something to hide are among the fields just read: a form without a text field
    // flagged for passwords (and a document without a form) has none, and the walk of every
    // field and page annotation is made only for the others. A walk that fails does not fail
    // the open: the question stays open and is asked again when needed.
    if (doc.editor) {
        const bool flagged = std::any_of(doc.fields->begin(), doc.fields->end(), [](const auto& f) {
            return f.kind == quorvant_forms::FieldKind::Text &&
                   (f.flags & quorvant_forms::values::kPassword) != 0;
        });
        if (!flagged)
            doc.password_cell.get_or_init([] { return false; });
        else
            (void)doc_state::guard([&] { return doc.has_password_fields(context.services); });
    }
    if (cancelled(doc.info.xfa_dynamic)) return cancel_error();
    // The page list's parse read the file as given, with the password as given.
    const bool shows_as_given = doc.display_bytes.get() == bytes.get() && in_force == password;
    if (early_pool && shows_as_given) {
        doc.pool = std::move(early_pool);
        doc.first_request = std::move(early_request);
    } else if (listed_parse && shows_as_given) {
        auto renderer = quorvant_render::raster::make_page_rasteriser(
            doc.display_bytes, doc.render_config, std::move(listed_parse));
        namespace rpool = quorvant_render::raster::pool;
        doc.pool = std::make_shared<rpool::RenderPool>(rpool::RenderPool::with_mode(
            std::move(renderer), rpool::default_worker_count(), false, document::pool_options()));
    } else {
        early_pool.reset();
        listed_parse.reset();
        doc.pool = document::start_pool(doc.display_bytes, doc.render_config);
    }
    // Whether the file holds added headers, footers, watermarks or backgrounds: the window's
    // menus ask in its first drawn frame, and the answer walks every page's contents, which on
    // a long document would hold that frame up. An open for the window (one that defers the
    // whole inspection to keep that frame light) reads it here, on the worker; a walk that
    // fails leaves the question to be asked again when needed.
    if (doc.editor && context.defer_inspection) {
        // The early scan read the very store the editor holds when the early answers stand.
        if (early_stands && early.markers.valid()) {
            auto got = doc_state::guard([&] { return early.markers.get(); });
            if (got) doc.marker_cell.get_or_init([&] { return std::move(*got); });
        }
        (void)doc_state::guard([&] { return doc.markers(context.services); });
    }
    // What the file as opened gives, for a revert before the first save.
    if (doc.editor && doc.bytes.get() == doc.editor->saved_bytes.get())
        doc.editor->saved_derived = std::make_shared<const history::Derived>(derived::keep(doc));
    // A form this program lays out writes every field's value into its data at the first
    // commit: what that write reads of the fields is read from here on, on a thread of its own
    // that the first edit writing the data waits for, once nothing of the open is left to share
    // the processors with.
    if (keep_data_facts && doc.editor) {
        auto keep = [services = context.services, copy = doc.editor->doc, parsed = scripts.parsed,
                     from = scripts.parsed_from]() {
            (void)doc_state::guard([&] {
                xfa_form::keep_for_data_writes(services, copy, parsed, from);
                return true;
            });
        };
        try {
            auto pending = std::make_shared<history::PendingDataFacts>();
            pending->job = std::async(std::launch::async, keep);
            doc.editor->pending_facts = std::move(pending);
        } catch (const std::system_error&) {
            keep();
        }
        // The first commit writes the file again while these bytes are held: a buffer for it
        // is made meanwhile, as after every edit, so that it does not map the pages of one.
        if (doc.xfa_report && doc.bytes) quorvant_cos::bytes::keep_spare_for(doc.bytes->size());
    }
    return doc;
}

}  // namespace quorvant_engine::open
