// The Tags pane's state: the tag list built on a worker per document and change count, the
// selected tag's content, the editor's draft and its edits, and selecting a tag from outside the
// pane.

#include <algorithm>
#include <cctype>
#include <utility>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_ui/services/doc_job_kind.hpp"
#include "quorvant_ui/services/doc_jobs.hpp"
#include "quorvant_ui/services/inspector.hpp"
#include "quorvant_ui/services/notices.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/tools/tags_ui.hpp"

namespace quorvant_ui::tools::tags_ui {

namespace {

namespace e = quorvant_engine::edit;
using quorvant_a11y::tags::TagProperty;
using services::Workbench;

// Lowers single bytes, not whole UTF-8 characters. The search text is lowered by the same rule.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Looks the document up by id each time and gives null once it is closed, so callers keep ids
// across frames rather than pointers.
const quorvant_engine::document::Document* document_of(Workbench& bench, DocId id) {
    for (const auto& d : bench.tabs.session().documents) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

// Takes in a list finished by the worker, then repeats a selection that was waiting for it.
void arrived(Workbench& bench, DocId id, std::uint64_t revision, SharedTags list) {
    State& s = bench.inspector.tags();
    // Clears the mark just for this very build; a build for another document or a later revision
    // keeps its own.
    if (s.building == std::pair{id.value, revision}) s.building.reset();
    if (!document_of(bench, id)) return;
    // Stored with the revision it was read at. If the document has changed since, State::tags sees
    // the mismatch and asks for a new build, while this list serves for display.
    s.tags_cache[id.value] = State::Built{revision, std::move(list)};
    if (s.waiting && s.waiting->document == id) {
        // Copied and cleared before the call, because show_tag may set the waiting selection again
        // when the list is already out of date.
        const WaitingSelect w = *s.waiting;
        s.waiting.reset();
        show_tag(bench, w.document, w.tag, w.page, w.area);
    }
}

}  // namespace

std::optional<std::size_t> TagList::find(ObjRef r) const {
    const auto at = index.find(key_of(r));
    if (at == index.end()) return std::nullopt;
    return at->second;
}

// Builds the lowered texts, the parent flags and the index in step with the tags, so one position
// is valid in all of them. The tags must not be reordered afterwards.
TagList TagList::of(std::vector<TagInfo> tags) {
    TagList list;
    list.tags = std::move(tags);
    const std::size_t n = list.tags.size();
    list.lower_type.reserve(n);
    list.lower_title.reserve(n);
    list.is_parent.assign(n, false);
    list.index.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const TagInfo& t = list.tags[i];
        list.lower_type.push_back(lowered(t.tag_type));
        list.lower_title.push_back(t.title ? lowered(*t.title) : std::string());
        // If a key occurs twice, emplace keeps the first position.
        list.index.emplace(key_of(t.id), i);
    }
    // Needs its own pass, as find relies on the finished index. Parents that are not in the list
    // are passed over.
    for (const TagInfo& t : list.tags) {
        if (!t.parent) continue;
        if (const auto p = list.find(*t.parent)) list.is_parent[*p] = true;
    }
    return list;
}

// A missing property becomes an empty field; Draft::edit reads an empty field as no value on the
// way back.
Draft Draft::from_tag(const TagInfo& tag) {
    return Draft{tag.tag_type, tag.title.value_or(""), tag.actual_text.value_or(""), tag.alt.value_or(""),
                 tag.lang.value_or("")};
}

// Compares the draft with the tag, property by property, and gives the edits that lead from one to
// the other, or nothing when they agree.
std::optional<e::Edit> Draft::edit(const TagInfo& tag, const Draft& draft) {
    // The type is not optional in the tag, so it is wrapped to fit the same table. The table
    // points at this local and at the arguments, and must stay within the call.
    const std::optional<std::string> type = tag.tag_type;
    const std::array<std::pair<TagProperty, std::pair<const std::optional<std::string>*, const std::string*>>, 5>
        fields{{
            {TagProperty::Type, {&type, &draft.tag_type}},
            {TagProperty::Title, {&tag.title, &draft.title}},
            {TagProperty::ActualText, {&tag.actual_text, &draft.actual_text}},
            {TagProperty::Alt, {&tag.alt, &draft.alt_text}},
            {TagProperty::Lang, {&tag.lang, &draft.language}},
        }};
    std::vector<e::Edit> edits;
    for (const auto& [property, values] : fields) {
        const std::optional<std::string>& had = *values.first;
        const std::string& typed = *values.second;
        if (!typed.empty() && had == typed) continue;
        if (typed.empty() && !had) continue;
        e::SetTagProperty set;
        // An emptied field sends the edit with no value. A title "Old" cleared to "" gives such an
        // edit; a title missing before and still empty was skipped above.
        if (!typed.empty()) set.value = typed;
        set.element = e::ObjectId{tag.id.num, tag.id.generation};
        set.property = static_cast<std::uint8_t>(property);
        edits.emplace_back(std::move(set));
    }
    if (edits.empty()) return std::nullopt;
    // A lone change goes out as itself, several as one batch: a new title and language make a
    // batch of two.
    if (edits.size() == 1) return std::move(edits.front());
    return e::Edit(e::Batch{"Change tag properties", std::move(edits)});
}

// Asks the same comparison that builds the edit, so the lock on the rows and the save button agree
// on what counts as changed.
bool unsaved(const TagInfo& tag, const Draft& draft) { return Draft::edit(tag, draft).has_value(); }

// Called again as frames go by. Null means the document is gone or its first list is not ready;
// otherwise the list may be of an earlier revision while a new one is built.
SharedTags State::tags(Workbench& bench, DocId id) {
    State& s = bench.inspector.tags();
    // Lists of documents closed since are let go.
    for (auto it = s.tags_cache.begin(); it != s.tags_cache.end();) {
        if (document_of(bench, DocId{it->first})) ++it;
        else it = s.tags_cache.erase(it);
    }
    const auto* doc = document_of(bench, id);
    if (!doc) return nullptr;
    const std::uint64_t revision = doc->changes;
    const auto held = s.tags_cache.find(id.value);
    if (held != s.tags_cache.end() && held->second.revision == revision) return held->second.list;
    if (!doc->editor) {
        // An empty list, unlike null, says the answer is known: no tags to edit. It is cached so
        // later calls return early.
        static const SharedTags none = std::make_shared<const TagList>();
        s.tags_cache[id.value] = Built{revision, none};
        return none;
    }
    const std::pair<std::uint64_t, std::uint64_t> wanted_key{id.value, revision};
    // Without this check, each call made while the worker runs would start another build.
    if (s.building != wanted_key) {
        s.building = wanted_key;
        // Walking the whole structure tree of a large document takes a while: a worker reads a
        // copy, and the frame keeps drawing the list it has meanwhile.
        services::DocWork work = [id, revision](quorvant_engine::Session& w,
                                                 app::DocJobSlot&) -> services::DocFinish {
            auto built = std::make_shared<TagList>();
            // A failed read still yields an empty list, which is delivered and cached like any
            // other, so the same revision is not read over and over.
            if (!w.documents.empty() && w.documents.front().editor) {
                try {
                    *built = TagList::of(quorvant_a11y::tags::tags(w.documents.front().editor->doc));
                } catch (const std::exception&) {
                    *built = TagList{};
                }
            }
            return [id, revision, built](Workbench& b) { arrived(b, id, revision, built); };
        };
        // A result is of use while the document is open and still at the revision the build began
        // with.
        auto still_wanted = [id, revision](Workbench& b) {
            const auto* d = document_of(b, id);
            return d != nullptr && d->changes == revision;
        };
        const auto slot = bench.doc_jobs.start_reading(services::DocJobKind::TagList, id, std::move(work),
                                                       std::move(still_wanted));
        // Not started (the document is busy): asked again next frame.
        if (!slot && s.building == wanted_key) s.building.reset();
    }
    const auto now = s.tags_cache.find(id.value);
    return now != s.tags_cache.end() ? now->second.list : nullptr;
}

// Reads the selected tag's content directly, without a worker, and keeps the last answer by
// document, revision and tag. The result is never null; no selection, another document or a failed
// read gives an empty list.
std::shared_ptr<const std::vector<TagContentItem>> content(Workbench& bench, DocId id) {
    static const auto none = std::make_shared<const std::vector<TagContentItem>>();
    State& s = bench.inspector.tags();
    const auto* doc = document_of(bench, id);
    if (!doc || !s.selected || s.document != id) return none;
    const ObjRef tag = *s.selected;
    auto& c = s.content_cache;
    if (c && c->document == id.value && c->revision == doc->changes && c->tag == tag) return c->items;
    std::shared_ptr<const std::vector<TagContentItem>> items = none;
    if (doc->editor) {
        try {
            auto read = quorvant_a11y::tags::tag_content(doc->editor->doc, tag.num, tag.generation);
            if (read) items = std::make_shared<const std::vector<TagContentItem>>(std::move(*read));
        } catch (const std::exception&) {
            items = none;
        }
    }
    // Empty results are kept too, so a failing read is not repeated until the tag or the document
    // changes.
    c = State::Content{id.value, doc->changes, tag, items};
    return items;
}

SelectResult select_from_outside(Workbench& bench, DocId id, ObjRef tag) {
    const SharedTags list = State::tags(bench, id);
    if (!list) return SelectResult::Waiting;
    const auto at = list->find(tag);
    if (!at) return SelectResult::NotListed;
    State& s = bench.inspector.tags();
    if (s.document == id && s.selected) {
        // Unsaved edits in the same document block the change, since loading the new draft would
        // overwrite them. If the old tag is no longer listed there is nothing to compare with and
        // the selection goes ahead.
        if (const auto current = list->find(*s.selected); current && unsaved(list->tags[*current], s.draft)) {
            bench.notices.notify_tr("Save or revert changes before selecting another tag.");
            return SelectResult::Refused;
        }
    }
    // Setting the document here keeps the panel from treating it as a switch and wiping the new
    // selection.
    s.document = id;
    s.selected = tag;
    s.draft = Draft::from_tag(list->tags[*at]);
    // Search and folding are cleared so that the tag is sure to have a row, which the reveal flag
    // then scrolls to.
    s.search.clear();
    s.collapsed_tags.clear();
    s.reveal_selected = true;
    return SelectResult::Selected;
}

// Selects the tag and goes to its page, provided the document has a view. If several views show
// it, the last one is used.
void show_tag(Workbench& bench, DocId id, ObjRef tag, std::optional<std::uint64_t> page,
              std::optional<std::array<double, 4>> area) {
    std::optional<std::size_t> tab;
    const std::vector<canvas::DocView>& views = bench.tabs.views();
    for (std::size_t i = 0; i < views.size(); ++i) {
        if (views[i].doc == id) tab = i;
    }
    if (!tab) return;
    switch (select_from_outside(bench, id, tag)) {
    // There is one waiting place, so a later request replaces an earlier one; the arriving list
    // calls this function again.
    case SelectResult::Waiting: bench.inspector.tags().waiting = WaitingSelect{id, tag, page, area}; return;
    case SelectResult::Refused: return;
    case SelectResult::Selected: bench.inspector.show_tags(); break;
    // A tag missing from the list still leads to its page, whereas a refused selection leaves the
    // view where it is.
    case SelectResult::NotListed: break;
    }
    if (page) bench.inspector.show_on_page(*tab, *page, area);
}

}  // namespace quorvant_ui::tools::tags_ui
