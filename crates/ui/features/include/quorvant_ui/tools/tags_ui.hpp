#pragma once
// The Tags pane: the active document's structure tags as an indented list with a search, and an
// editor for the selected tag's five texts, its place among its siblings and turning it into an
// artifact. The pane changes nothing itself: it answers a page to show and an edit, which its
// host hands on. The list is built on a worker and shared with every frame that draws it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorvant_a11y/tags.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/geometry.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::services {
struct Workbench;
}  // namespace quorvant_ui::services

namespace quorvant_ui::tools::tags_ui {

using DocId = quorvant_engine::doc_state::DocId;
using quorvant_a11y::tags::ObjRef;
using quorvant_a11y::tags::TagContentItem;
using quorvant_a11y::tags::TagInfo;

// A document's tags in document order, each followed by its descendants, with what a frame
// needs to look them up and search them without touching every tag.
struct TagList {
    std::vector<TagInfo> tags;
    std::vector<std::string> lower_type;   // tags[i].tag_type lower-cased
    std::vector<std::string> lower_title;  // tags[i].title lower-cased, empty without one
    std::vector<bool> is_parent;           // some tag names tags[i] as its parent
    std::unordered_map<std::uint64_t, std::size_t> index;  // by key_of(reference)

    static std::uint64_t key_of(ObjRef r) { return (std::uint64_t{r.num} << 16) | r.generation; }
    std::optional<std::size_t> find(ObjRef r) const;
    static TagList of(std::vector<TagInfo> tags);
};
using SharedTags = std::shared_ptr<const TagList>;

// The editor's five texts for the selected tag.
struct Draft {
    std::string tag_type;
    std::string title;
    std::string actual_text;
    std::string alt_text;
    std::string language;

    static Draft from_tag(const TagInfo& tag);
    // What makes `tag` match `draft`: none, one property edit, or one batch "Change tag
    // properties" in the order Type, Title, ActualText, Alt, Lang. An empty text removes a
    // present value and leaves an absent one alone.
    static std::optional<quorvant_engine::edit::Edit> edit(const TagInfo& tag, const Draft& draft);
    friend bool operator==(const Draft&, const Draft&) = default;
};

// Whether `draft` differs from `tag` (Draft::edit would give an edit).
bool unsaved(const TagInfo& tag, const Draft& draft);

// A finding's structure element waiting for its document's first list.
struct WaitingSelect {
    DocId document;
    ObjRef tag;
    std::optional<std::uint64_t> page;
    std::optional<std::array<double, 4>> area;
};

// The pane's state, one per application, which hands it out as services::Inspector::tags().
struct State {
    std::optional<DocId> document;
    std::string search;
    Draft draft;
    std::set<ObjRef> collapsed_tags;
    std::optional<ObjRef> selected;

    // The last list built for each document, with the change count it was built for.
    struct Built {
        std::uint64_t revision = 0;
        SharedTags list;
    };
    std::map<std::uint64_t, Built> tags_cache;
    // The list being built: document and change count.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> building;

    // The selected tag's own content and what it was read for (document, change count, tag).
    struct Content {
        std::uint64_t document = 0;
        std::uint64_t revision = 0;
        ObjRef tag;
        std::shared_ptr<const std::vector<TagContentItem>> items;
    };
    std::optional<Content> content_cache;

    // The rows the list shows and what they were worked out for.
    struct Rows {
        const TagList* list = nullptr;
        std::string search;
        std::set<ObjRef> collapsed;
        std::vector<std::size_t> shown;
        std::uint64_t epoch = 0;  // moves with every new search: the list's scroll restarts
    };
    Rows rows;

    std::optional<WaitingSelect> waiting;
    // The list drawn is an earlier state's, awaiting the list of the current one: its edits wait.
    bool list_stale = false;
    // The selected row is brought into view in the next frame (selected from outside).
    bool reveal_selected = false;

    // Document `id`'s list: the one built for its current change count, else the last one built
    // for it while a worker builds the new one (started here when none runs); null before its
    // first list arrives. A document without an editable PDF has an empty list.
    static SharedTags tags(services::Workbench& bench, DocId id);
};

// The content of the selected tag of document `id`, read again only when the document, its
// change count or the tag differs from the cached one; a failure reads as no items.
std::shared_ptr<const std::vector<TagContentItem>> content(services::Workbench& bench, DocId id);

// The pane's answer for one frame.
struct PanelOutput {
    std::optional<std::uint64_t> page;
    std::optional<quorvant_engine::edit::Edit> edit;
};

// Draws the pane. `list` null: the list has not arrived yet and only the header shows.
PanelOutput panel(quorvant_toolkit::Ui& ui, quorvant_toolkit::Color secondary,
                  quorvant_toolkit::Color muted, DocId active, const SharedTags& list,
                  const std::vector<TagContentItem>& items, State& state, bool editable);

// One labelled field of the editor, named by its label for assistive technology; `rows` 1 is a
// single-line field, more a multi-line one of that many visible rows.
void field(quorvant_toolkit::Ui& ui, std::string_view label, std::string& text, std::size_t rows);

// Selecting a tag of document `id` from outside the pane: selected (the editor filled from it,
// the search and the collapsed tags cleared); not in the list; refused, with the notice, while
// the selected tag of that document has unsaved edits; or waiting for the document's first list.
enum class SelectResult : std::uint8_t { Selected, NotListed, Refused, Waiting };
SelectResult select_from_outside(services::Workbench& bench, DocId id, ObjRef tag);

// Does what a finding's Show tag asks: selects the element (or waits for the document's first
// list), opens the Tags pane and shows the page; a tag not listed only shows the page.
void show_tag(services::Workbench& bench, DocId id, ObjRef tag, std::optional<std::uint64_t> page,
              std::optional<std::array<double, 4>> area);

}  // namespace quorvant_ui::tools::tags_ui
