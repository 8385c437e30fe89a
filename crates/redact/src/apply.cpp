// Applying marks: every pass of the library in its fixed order on one document, then a
// count-only pass over every marked page that must find nothing. What can refuse without
// changing anything runs first; the snapshots of fields and annotations are taken before any
// page changes.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "quorvant_annot/appearance/covered.hpp"
#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/place.hpp"
#include "quorvant_fonts/undrawn.hpp"
#include "quorvant_forms/author/lifecycle.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/interp.hpp"
#include "quorvant_redact/overlay.hpp"
#include "quorvant_redact/prune.hpp"
#include "quorvant_redact/redact.hpp"
#include "quorvant_redact/tags.hpp"
#include "quorvant_redact/type3.hpp"
#include "quorvant_xfa/service.hpp"
#include "store.hpp"

namespace quorvant_redact {

using quorvant_cos::Array;
using quorvant_cos::CosError;
using quorvant_cos::document::Document;
using Pages = std::vector<std::uint64_t>;
template <class T>
using Applied = quorvant_core::Result<T, RedactError>;

namespace {

const Dict* stored_dict_of(const Object* o) {
    if (!o) return nullptr;
    if (const auto* d = o->as_dict()) return d;
    if (const auto* s = o->as_stream()) return &s->dict;
    return nullptr;
}

bool listed(const std::optional<Pages>& pages, std::uint64_t page) {
    return !pages || std::find(pages->begin(), pages->end(), page) != pages->end();
}

// Strict overlap in both directions: a shared edge is no overlap.
bool overlaps_any(const Area& rect, std::span<const Area> areas) {
    for (const auto& a : areas)
        if (std::min(rect[2], a[2]) > std::max(rect[0], a[0]) &&
            std::min(rect[3], a[3]) > std::max(rect[1], a[1]))
            return true;
    return false;
}

std::vector<Area> areas_of(std::span<const Mark> marks) {
    std::vector<Area> out;
    for (const auto& m : marks) out.insert(out.end(), m.areas.begin(), m.areas.end());
    return out;
}

Dict resources_of(const Document& doc, const Dict& page) {
    const Object* res = page.get("Resources");
    return res ? dict_copy_of(doc, *res).value_or(Dict{}) : Dict{};
}

struct Group {
    std::uint64_t page = 0;
    std::vector<Mark> marks;
};

// Pages the user reads a rewritten page through: a thumbnail image of the page as it was, and
// another application's private data for re-editing it, both of which may show what the marks
// removed. The objects they named are left unlinked, so the full rewrite drops them.
constexpr std::string_view kStalePageKeys[] = {"Thumb", "PieceInfo"};

CosResult<void> drop_stale_entries(Document& doc, ObjRef page) {
    const auto stored = doc.get(page.num);
    const Dict* d = stored_dict_of(stored.get());
    if (!d) return std::unexpected(CosError::not_dictionary(page));
    const bool stale = std::any_of(std::begin(kStalePageKeys), std::end(kStalePageKeys),
                                   [&](std::string_view k) { return d->get(k) != nullptr; });
    if (!stale) return {};
    return doc.update_dict(page.num, page.generation, [](Dict& p) {
        for (auto k : kStalePageKeys) p.remove(k);
    });
}

// Step 6 for one page: the content rewrite, the page stored with its pruned resources, what the
// structure tree must follow of it, and the annotations that go with the marks.
struct Call {
    Document& doc;
    RedactReport& report;
    AnnotationState& annots;
    std::vector<ObjRef> doomed;
    std::vector<Object> retired;
    // The rewrites the structure tree must follow, cleaned up together once every page is done.
    std::vector<tags::Rewrite> rewrites;
};

// A mark over the whole visible box takes the page: what lies outside the crop box or hangs over
// its edge is no more the user's to keep than what shows. Half a point allows for the rounding
// of a box that went through the view's coordinates.
constexpr double kWholePageSlack = 0.5;

bool covers_page(const quorvant_content::Rect& box, std::span<const Area> areas) {
    return std::any_of(areas.begin(), areas.end(), [&](const Area& a) {
        return a[0] <= box.x0 + kWholePageSlack && a[1] <= box.y0 + kWholePageSlack &&
               a[2] >= box.x1 - kWholePageSlack && a[3] >= box.y1 - kWholePageSlack;
    });
}

// A page marked whole does not depend on where things are drawn: its content becomes one empty
// stream (the overlay comes later), its resources go, and every annotation of the page goes
// with them. What the resources named is doomed, so shared dictionaries that only name it lose
// it; the full rewrite drops whatever nothing reaches any more.
Applied<void> redact_whole_page(Call& call, const quorvant_model::Page& page,
                                std::uint64_t index, std::span<const Mark> marks) {
    Document& doc = call.doc;
    quorvant_cos::budget::DecodeBudget budget;
    auto content = page_streams_within(doc, page.dict, index, budget);
    if (!content) return std::unexpected(content.error());
    const Dict resources = resources_of(doc, page.dict);
    for (const std::string_view category : {"XObject", "Properties"}) {
        const Object* entry = resources.get(category);
        const Dict named = entry ? dict_copy_of(doc, *entry).value_or(Dict{}) : Dict{};
        for (const auto& [name, value] : named) {
            if (category == "Properties") {
                call.retired.push_back(value);
            } else if (const auto ref = value.as_ref()) {
                call.doomed.push_back(*ref);
            }
        }
    }
    const auto before = quorvant_content::Pieces::join(content->bytes);
    const auto touched = tags::touched(doc, resources, before.bytes, {});
    call.rewrites.push_back({page.id, std::nullopt, touched.changed, touched.emptied});

    const ObjRef empty = doc.add(Object(quorvant_cos::Stream::flate(Dict{}, {})));
    auto stored = doc.update_dict(page.id.num, page.id.generation, [&](Dict& p) {
        p.set("Contents", Object(ObjRef{empty.num, 0}));
        p.set("Resources", Object(Dict{}));
    });
    if (!stored) return std::unexpected(RedactError(stored.error()));
    if (auto stale = drop_stale_entries(doc, page.id); !stale)
        return std::unexpected(RedactError(stale.error()));
    if (auto removed =
            remove_page_annotations(doc, page.id, marks, call.annots, call.report, true);
        !removed)
        return std::unexpected(RedactError(removed.error()));
    return {};
}

Applied<void> redact_page_content(Call& call, const quorvant_model::Page& page,
                                 std::uint64_t index, std::span<const Mark> marks) {
    Document& doc = call.doc;
    const std::vector<Area> areas = areas_of(marks);
    if (covers_page(page.crop(doc), areas)) return redact_whole_page(call, page, index, marks);
    quorvant_cos::budget::DecodeBudget budget;
    auto content = page_streams_within(doc, page.dict, index, budget);
    if (!content) return std::unexpected(content.error());
    const Dict resources = resources_of(doc, page.dict);

    interp::Scope scope(areas, call.report, budget, false);
    auto out = interp::process(doc, scope, content->bytes, resources);
    if (out.error) return std::unexpected(RedactError(*out.error));
    if (out.vertical_text) return std::unexpected(RedactError::of(RedactError::Kind::VerticalText, index + 1));
    if (out.unreadable) return std::unexpected(RedactError::unreadable(index + 1));
    call.doomed.insert(call.doomed.end(), out.dropped_refs.begin(), out.dropped_refs.end());
    call.retired.insert(call.retired.end(), out.retired.begin(), out.retired.end());

    auto stored = store_rewritten_page(doc, page, index, *content, resources, out, call.retired,
                                       call.rewrites, false);
    if (!stored) return std::unexpected(stored.error());
    if (auto stale = drop_stale_entries(doc, page.id); !stale)
        return std::unexpected(RedactError(stale.error()));
    if (auto removed = remove_page_annotations(doc, page.id, marks, call.annots, call.report);
        !removed)
        return std::unexpected(RedactError(removed.error()));
    return {};
}
// Step 7: replies to removed annotations, at any depth and on any page, and the pop-ups of
// removed annotations go too. Replies are counted, pop-ups are not.
CosResult<void> remove_replies_everywhere(Document& doc, AnnotationState& state,
                                          RedactReport& report) {
    struct Entry {
        ObjRef ref;
        std::optional<ObjRef> irt;
        std::optional<ObjRef> parent;
        bool widget = false;
    };
    struct PageList {
        ObjRef page;
        std::vector<Object> entries;
        std::vector<std::optional<Entry>> judged;  // none: not an indirect dictionary
    };
    std::vector<PageList> lists;
    for (const auto& page : quorvant_model::pages(doc)) {
        PageList list{page.id, annots_of(doc, page.dict), {}};
        if (list.entries.empty()) continue;
        for (const auto& item : list.entries) {
            const auto ref = item.as_ref();
            const auto object = ref ? doc.get(ref->num) : nullptr;
            const Dict* d = object ? object->as_dict() : nullptr;
            if (!d) {
                list.judged.emplace_back();
                continue;
            }
            list.judged.push_back(Entry{*ref, d->reference("IRT"), d->reference("Parent"),
                                        d->name("Subtype") == "Widget"});
        }
        lists.push_back(std::move(list));
    }
    // What points at each annotation: its replies (widgets never reply) and its children. The
    // set grows from what went, each annotation once, so a long chain costs no more than its
    // length; a reply counts, a pop-up or other child does not.
    std::unordered_map<ObjRef, std::vector<const Entry*>> replies;
    std::unordered_map<ObjRef, std::vector<const Entry*>> children;
    for (const auto& list : lists) {
        for (const auto& e : list.judged) {
            if (!e) continue;
            if (e->irt && !e->widget) replies[*e->irt].push_back(&*e);
            if (e->parent) children[*e->parent].push_back(&*e);
        }
    }
    std::vector<ObjRef> pending(state.removed.begin(), state.removed.end());
    while (!pending.empty()) {
        const ObjRef gone = pending.back();
        pending.pop_back();
        if (const auto it = replies.find(gone); it != replies.end()) {
            for (const Entry* e : it->second) {
                if (!state.removed.insert(e->ref).second) continue;
                ++report.annotations;
                pending.push_back(e->ref);
            }
        }
        if (const auto it = children.find(gone); it != children.end()) {
            for (const Entry* e : it->second) {
                if (state.removed.insert(e->ref).second) pending.push_back(e->ref);
            }
        }
    }
    for (auto& list : lists) {
        Array kept;
        for (std::size_t i = 0; i < list.entries.size(); ++i) {
            const auto& e = list.judged[i];
            if (e && state.removed.contains(e->ref)) continue;
            kept.push_back(list.entries[i]);
        }
        if (kept.size() == list.entries.size()) continue;
        auto stored = doc.update_dict(list.page.num, list.page.generation, [&](Dict& p) {
            if (kept.empty()) {
                p.remove("Annots");
            } else {
                p.set("Annots", Object(std::move(kept)));
            }
        });
        if (!stored) return std::unexpected(stored.error());
    }
    return {};
}

// Takes /XFA out of the AcroForm dictionary, and /NeedsRendering, which asks readers to lay out
// the XFA, out of the catalog (and of the AcroForm, where some writers put it); whether there
// was an XFA.
CosResult<bool> drop_xfa(Document& doc) {
    const auto root = doc.root();
    if (!root) return false;
    const auto catalog = doc.get(root->num);
    const Dict* cat = stored_dict_of(catalog.get());
    const Object* entry = cat ? cat->get("AcroForm") : nullptr;
    if (!entry) return false;
    const auto form = doc.resolve(*entry);
    const Dict* acroform = form ? form->as_dict() : nullptr;
    if (!acroform || !acroform->get("XFA")) return false;
    Dict without = *acroform;
    without.remove("XFA");
    without.remove("NeedsRendering");
    const auto ref = entry->as_ref();
    if (ref) doc.set(ref->num, ref->generation, Object(without));
    auto stored = doc.update_dict(root->num, root->generation, [&](Dict& c) {
        if (!ref) c.set("AcroForm", Object(std::move(without)));
        c.remove("NeedsRendering");
    });
    if (!stored) return std::unexpected(stored.error());
    return true;
}

quorvant_core::Result<void, quorvant_forms::FormError> delete_with(const ApplyWith& with,
                                                                  Document& doc, ObjRef field) {
    if (with.delete_field) return with.delete_field(doc, field);
    return quorvant_forms::author::lifecycle::delete_field_object(doc, field);
}

}  // namespace

Applied<void> store_rewritten_page(Document& doc, const quorvant_model::Page& page,
                                   std::uint64_t index, const PageContent& content,
                                   const Dict& resources, interp::Output& out,
                                   std::vector<Object>& retired,
                                   std::vector<tags::Rewrite>& rewrites, bool localize) {
    Array entries;
    std::vector<std::vector<std::uint8_t>> now;
    bool changed = false;
    for (std::size_t i = 0; i < content.entries.size(); ++i) {
        const Object& entry = content.entries[i];
        if (i >= out.contents.size() || !out.contents[i]) {
            entries.push_back(entry);
            now.push_back(content.bytes[i]);
            continue;
        }
        changed = true;
        const auto resolved = doc.resolve(entry);
        const auto* old = resolved ? resolved->as_stream() : nullptr;
        Dict dict = old ? old->dict : Dict{};
        dict.remove("Length");
        dict.remove("QVAdded");
        // The old stream stays as it was: it is no longer reachable from the page.
        const ObjRef added = doc.add(Object(quorvant_cos::Stream::flate(std::move(dict), *out.contents[i])));
        entries.push_back(Object(ObjRef{added.num, 0}));
        now.push_back(std::move(*out.contents[i]));
    }

    if (changed || !out.added_xobjects.empty() || !out.dropped_names.empty() ||
        !out.added_ext_gstates.empty()) {
        if (localize) {
            const std::uint64_t only[] = {index};
            if (auto own = localize_resources(doc, only); !own)
                return std::unexpected(RedactError(own.error()));
        }
        Dict rebuilt = resources;
        if (!out.added_xobjects.empty() || !out.dropped_names.empty()) {
            const Object* xo = rebuilt.get("XObject");
            Dict xobjects = xo ? dict_copy_of(doc, *xo).value_or(Dict{}) : Dict{};
            interp::prune::prune(xobjects, out.dropped_names, now);
            for (const auto& [name, ref] : out.added_xobjects) xobjects.set(name, Object(ref));
            rebuilt.set("XObject", Object(std::move(xobjects)));
        }
        if (!out.added_ext_gstates.empty()) {
            const Object* gs = rebuilt.get("ExtGState");
            Dict states = gs ? dict_copy_of(doc, *gs).value_or(Dict{}) : Dict{};
            for (const auto& [name, ref] : out.added_ext_gstates) states.set(name, Object(ref));
            rebuilt.set("ExtGState", Object(std::move(states)));
        }
        Dict listing;
        listing.set("Contents", Object(entries));
        quorvant_cos::budget::DecodeBudget again;
        auto current = page_streams_within(doc, listing, index, again);
        if (!current) return std::unexpected(current.error());
        // Resources whose users can't be read whole can't be pruned safely: the page is named,
        // so the user knows which one to look at.
        auto properties = interp::prune::prune_properties(doc, rebuilt, current->bytes);
        if (!properties) return std::unexpected(RedactError::unreadable(index + 1));
        retired.insert(retired.end(), properties->begin(), properties->end());
        if (auto states = interp::prune::prune_unused_states(doc, rebuilt, current->bytes); !states)
            return std::unexpected(RedactError::unreadable(index + 1));
        auto fonts = type3::prune_type3_from_resources(doc, rebuilt, current->bytes);
        if (!fonts) return std::unexpected(RedactError::unreadable(index + 1));

        auto stored = doc.update_dict(page.id.num, page.id.generation, [&](Dict& p) {
            p.set("Contents", Object(entries));
            p.set("Resources", Object(rebuilt));
        });
        if (!stored) return std::unexpected(RedactError(stored.error()));

        const auto object = doc.get(page.id.num);
        const Dict* written = stored_dict_of(object.get());
        if (!written) return std::unexpected(RedactError(CosError::not_dictionary(page.id)));
        auto after = page_streams(doc, *written, index);
        if (!after) return std::unexpected(after.error());
        const auto before_joined = quorvant_content::Pieces::join(content.bytes);
        const auto after_joined = quorvant_content::Pieces::join(after->bytes);
        const auto touched =
            tags::touched(doc, rebuilt, before_joined.bytes, after_joined.bytes);
        rewrites.push_back({page.id, std::nullopt, touched.changed, touched.emptied});
    }
    for (const auto& copy : out.copies)
        rewrites.push_back(
            {page.id, tags::StreamPair{copy.old_ref, copy.new_ref}, copy.changed, copy.emptied});
    return {};
}

CosResult<void> remove_page_annotations(Document& doc, ObjRef page, std::span<const Mark> marks,
                                        AnnotationState& state, RedactReport& report,
                                        bool whole_page) {
    const auto object = doc.get(page.num);
    const Dict* page_dict = stored_dict_of(object.get());
    if (!page_dict) return std::unexpected(CosError::not_dictionary(page));
    const std::vector<Object> entries = annots_of(doc, *page_dict);
    const std::vector<Area> areas = areas_of(marks);
    std::unordered_set<ObjRef> marks_here;
    for (const auto& m : marks) marks_here.insert(m.annot);

    struct Considered {
        std::size_t index;
        ObjRef ref;
        std::optional<ObjRef> irt;
        std::optional<ObjRef> parent;
        bool widget = false;
    };
    std::vector<Considered> considered;
    std::unordered_set<ObjRef> removed;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto ref = entries[i].as_ref();
        if (!ref) continue;
        const auto annot = doc.get(ref->num);
        const Dict* d = stored_dict_of(annot.get());
        if (!d) continue;
        const std::string_view kind = d->name("Subtype").value_or(std::string_view{});
        const bool widget = kind == "Widget";
        considered.push_back({i, *ref, d->reference("IRT"), d->reference("Parent"), widget});
        if (kind == "Popup") {
            if (whole_page) removed.insert(*ref);
            continue;
        }
        if (kind == "Redact") {
            if (marks_here.contains(*ref) || whole_page) removed.insert(*ref);
            continue;
        }
        if (!whole_page) {
            const auto rect = rect_of(doc, d->get("Rect"));
            if (!rect || !overlaps_any(*rect, areas)) continue;
        }
        if (!removed.insert(*ref).second) continue;
        if (widget) {
            const auto field = state.widget_fields.find(*ref);
            if (field != state.widget_fields.end() &&
                std::find(state.fields_to_delete.begin(), state.fields_to_delete.end(),
                          field->second) == state.fields_to_delete.end())
                state.fields_to_delete.push_back(field->second);
        } else {
            ++report.annotations;
        }
    }
    // Replies to what goes, replies to those replies included, each reached once.
    std::unordered_map<ObjRef, std::vector<ObjRef>> replies;
    for (const auto& c : considered)
        if (!c.widget && c.irt) replies[*c.irt].push_back(c.ref);
    std::vector<ObjRef> pending(removed.begin(), removed.end());
    while (!pending.empty()) {
        const ObjRef gone = pending.back();
        pending.pop_back();
        const auto it = replies.find(gone);
        if (it == replies.end()) continue;
        for (const ObjRef reply : it->second) {
            if (!removed.insert(reply).second) continue;
            ++report.annotations;
            pending.push_back(reply);
        }
    }
    state.removed.insert(removed.begin(), removed.end());
    std::unordered_set<std::size_t> dropped;
    for (const auto& c : considered) {
        if (removed.contains(c.ref)) {
            dropped.insert(c.index);
        } else if (c.parent && removed.contains(*c.parent)) {
            state.removed.insert(c.ref);
            dropped.insert(c.index);
        }
    }
    Array kept;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!dropped.contains(i)) kept.push_back(entries[i]);
    return doc.update_dict(page.num, page.generation, [&](Dict& p) {
        if (kept.empty()) {
            p.remove("Annots");
        } else {
            p.set("Annots", Object(std::move(kept)));
        }
    });
}

namespace {

// The start of the names the overlay's covering fonts take on the page: one no font of the
// page's has, so an earlier overlay's fonts keep theirs.
std::string cover_prefix(const Document& doc, const quorvant_model::Page& page) {
    const quorvant_cos::Dict fonts = quorvant_edit::place::page_fonts(doc, page);
    for (std::size_t n = 0;; ++n) {
        const std::string prefix = fmt::format("QVRedact{}x", n);
        const bool taken = std::any_of(fonts.begin(), fonts.end(), [&](const auto& entry) {
            return std::string_view(entry.first).starts_with(prefix);
        });
        if (!taken) return prefix;
    }
}

// Embeds the covering faces an overlay's text names and binds them in the page's /Font
// resources, which are the page's own by now.
Applied<void> bind_cover_fonts(Document& doc, std::uint64_t page_index, quorvant_cos::Dict fonts) {
    if (fonts.empty()) return {};
    if (auto embedded = quorvant_annot::appearance::covered::embed_placeholders(doc, fonts);
        !embedded)
        return std::unexpected(RedactError::message_of(
            "the overlay text could not be drawn: " + embedded.error().message() +
            " (nothing was redacted)"));
    const auto pages = quorvant_model::pages(doc);
    if (page_index >= pages.size()) return std::unexpected(RedactError::unreadable(page_index + 1));
    const quorvant_model::Page& page = pages[page_index];
    const auto copy_of = [&](const quorvant_cos::Dict& holder, std::string_view key) {
        const quorvant_cos::Object* v = holder.get(key);
        if (!v) return quorvant_cos::Dict{};
        const auto resolved = doc.resolve(*v);
        const quorvant_cos::Dict* d = resolved->as_dict();
        return d ? *d : quorvant_cos::Dict{};
    };
    quorvant_cos::Dict resources = copy_of(page.dict, "Resources");
    quorvant_cos::Dict font_dict = copy_of(resources, "Font");
    for (const auto& [name, font] : fonts)
        font_dict.set(name, font);
    resources.set("Font", quorvant_cos::Object(std::move(font_dict)));
    auto stored = doc.update_dict(page.id.num, page.id.generation, [&](quorvant_cos::Dict& d) {
        d.set("Resources", quorvant_cos::Object(std::move(resources)));
    });
    if (!stored) return std::unexpected(RedactError(stored.error()));
    return {};
}

}  // namespace

Applied<RedactReport> apply_to(Document& doc, const std::optional<Pages>& pages,
                              const ApplyWith& with) {
    // 1. The marks, and every mark of the chosen pages must have an area.
    auto checked = marks_checked(doc);
    const auto no_area = static_cast<std::uint64_t>(std::count_if(
        checked.no_area.begin(), checked.no_area.end(),
        [&](std::uint64_t page) { return listed(pages, page); }));
    if (no_area > 0) return std::unexpected(RedactError::of(RedactError::Kind::MarksWithoutArea, no_area));
    std::vector<Mark> selected;
    for (auto& m : checked.marks)
        if (listed(pages, m.page)) selected.push_back(std::move(m));
    if (selected.empty()) return std::unexpected(RedactError::no_marks());

    // 2. Every overlay text must be drawable: by the standard fonts, or by a covering face
    // where they lack a character.
    for (const auto& m : selected) {
        if (const auto c = quorvant_annot::appearance::covered::first_uncovered(m.overlay_text)) {
            const auto place = fmt::format("the overlay text of a redaction mark on page {}", m.page + 1);
            return std::unexpected(RedactError::message_of(
                quorvant_fonts::undrawable_message(place, *c) +
                "; change or clear that mark's overlay text, then apply again (nothing was redacted)"));
        }
    }

    // 3. One group per page, and every overlay drawn within one allowance.
    std::vector<Group> groups;
    for (auto& m : selected) {
        if (groups.empty() || groups.back().page != m.page) groups.push_back({m.page, {}});
        groups.back().marks.push_back(m);
    }
    std::vector<std::string> overlays;
    std::vector<quorvant_cos::Dict> overlay_fonts;
    std::uint64_t allowance = overlay::kAllowance;
    {
        const auto all = quorvant_model::pages(doc);
        for (const auto& g : groups) {
            overlay::Output out(allowance);
            if (g.page < all.size()) out.set_cover_prefix(cover_prefix(doc, all[g.page]));
            for (const auto& m : g.marks)
                if (auto drawn = overlay::content(m, out); !drawn)
                    return std::unexpected(drawn.error());
            overlay_fonts.push_back(std::move(out.fonts()));
            overlays.push_back(out.take());
        }
    }
    Pages group_pages;
    for (const auto& g : groups) group_pages.push_back(g.page);

    // 4. Every group page gets resources of its own.
    if (auto localized = localize_resources(doc, group_pages); !localized)
        return std::unexpected(RedactError(localized.error()));

    // 5. What the later steps compare with, read before anything else changes.
    AnnotationState annots;
    for (const auto& field : quorvant_forms::read::fields_with_adopted(doc).fields)
        for (const auto& w : field.widgets) annots.widget_fields.emplace(w.reference, field.reference);
    const auto listed_before = listed_annotations(doc);
    RedactReport report;
    report.marks = selected.size();
    report.pages = groups.size();

    // 6. Each page's content, structure and annotations.
    Call call{doc, report, annots, {}, {}};
    {
        const auto all = quorvant_model::pages(doc);
        for (const auto& g : groups) {
            if (g.page >= all.size()) return std::unexpected(RedactError::unreadable(g.page + 1));
            if (auto done = redact_page_content(call, all[g.page], g.page, g.marks); !done)
                return std::unexpected(done.error());
        }
    }
    // The structure tree follows every page's rewrites in one walk, kept for step 9.
    tags::Walked walked;
    {
        auto cleaned = tags::clean_all(doc, call.rewrites, walked);
        if (!cleaned) return std::unexpected(cleaned.error());
        report.structure_changes += *cleaned;
    }

    // 7. Replies and pop-ups of what went, on every page.
    if (auto replies = remove_replies_everywhere(doc, annots, report); !replies)
        return std::unexpected(RedactError(replies.error()));

    // 8. The fields whose widgets lay under a mark, each read again before it goes.
    for (const ObjRef field : annots.fields_to_delete) {
        const auto now = quorvant_forms::read::fields_with_adopted(doc);
        const bool present = std::any_of(now.fields.begin(), now.fields.end(),
                                         [&](const auto& f) { return f.reference == field; });
        if (!present) continue;
        if (auto deleted = delete_with(with, doc, field); !deleted)
            return std::unexpected(RedactError(deleted.error()));
        ++report.fields;
    }

    // 9. The structure tree loses its references to removed annotations; the XFA goes. The
    // XFA is asked to go whether or not it is reported: it holds the form's values, and a
    // redaction that left it would not have removed them.
    {
        const auto listed_after = listed_annotations(doc);
        std::unordered_set<ObjRef> gone;
        for (const auto& ref : listed_before)
            if (!listed_after.contains(ref)) gone.insert(ref);
        auto dropped = tags::drop_object_refs(doc, gone, &walked);
        if (!dropped) return std::unexpected(dropped.error());
        report.structure_changes += *dropped;
    }
    {
        std::shared_ptr<quorvant_xfa::Service> fallback;
        quorvant_xfa::Service* xfa = with.xfa;
        if (!xfa) {
            fallback = quorvant_xfa::default_service();
            xfa = fallback.get();
        }
        auto stripped = xfa->strip(doc);
        if (!stripped && stripped.error().is_unavailable()) {
            // Until the XFA can be taken out packet by packet, it goes whole: the form's
            // AcroForm fields, redacted above, are what remains of it.
            auto dropped = drop_xfa(doc);
            if (!dropped) return std::unexpected(RedactError(dropped.error()));
            report.xfa_removed = *dropped;
        } else if (!stripped) {
            return std::unexpected(RedactError(quorvant_edit::EditError::message_of(stripped.error().message())));
        } else {
            report.xfa_removed = !stripped->packets.empty();
        }
    }

    // 10. The overlays, on top of each page.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (overlays[i].empty()) continue;
        const auto& bytes = overlays[i];
        auto placed = quorvant_edit::place::stamp(
            doc, groups[i].page, "Redaction",
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        if (!placed) return std::unexpected(RedactError(placed.error()));
        report.stamps.push_back(*placed);
        if (auto bound = bind_cover_fonts(doc, groups[i].page, std::move(overlay_fonts[i])); !bound)
            return std::unexpected(bound.error());
    }

    // 11. What the rewrite removed loses the names shared resources still give it.
    if (auto unlinked = interp::prune::unlink_doomed(doc, call.doomed, call.retired); !unlinked)
        return std::unexpected(unlinked.error());

    if (with.before_check) with.before_check(doc);

    // 12. Nothing may be left under any mark, the overlays left out.
    {
        const std::unordered_set<ObjRef> stamps(report.stamps.begin(), report.stamps.end());
        const auto all = quorvant_model::pages(doc);
        std::uint64_t found = 0;
        std::optional<std::uint64_t> first_page;
        for (const auto& g : groups) {
            if (g.page >= all.size()) return std::unexpected(RedactError::unreadable(g.page + 1));
            const auto& page = all[g.page];
            const std::vector<Area> areas = areas_of(g.marks);
            quorvant_cos::budget::DecodeBudget budget;
            auto content = page_streams_within(doc, page.dict, g.page, budget);
            if (!content) return std::unexpected(content.error());
            std::vector<std::vector<std::uint8_t>> pieces;
            for (std::size_t i = 0; i < content->entries.size(); ++i) {
                const auto ref = content->entries[i].as_ref();
                if (ref && stamps.contains(*ref)) continue;
                pieces.push_back(std::move(content->bytes[i]));
            }
            RedactReport scratch;
            interp::Scope scope(areas, scratch, budget, true);
            const auto here =
                interp::process(doc, scope, pieces, resources_of(doc, page.dict)).findings;
            if (here > 0 && !first_page) first_page = g.page;
            found += here;
        }
        if (found > 0) {
            auto error = RedactError::of(RedactError::Kind::NotVerified, found);
            error.text = fmt::format("on page {}", *first_page + 1);
            return std::unexpected(std::move(error));
        }
    }

    // 13. The next save writes the whole file, so that nothing removed survives in it.
    doc.set_content_removed();
    return report;
}

Applied<RedactReport> apply(Document& doc, const std::optional<Pages>& pages,
                           const ApplyWith& with) {
    Document copy = doc.clone();
    auto report = apply_to(copy, pages, with);
    if (!report) return std::unexpected(report.error());
    doc = std::move(copy);
    return report;
}

}  // namespace quorvant_redact
