/*
 * Merges a change into XFA data XML by splicing byte-range edits into the text that was read, so
 * everything outside those ranges is copied instead of being written anew from the tree. A text
 * passes a depth check, is read as it stands or inside a wrapper element, and its data element is
 * located; the kind of change then decides which edits are made, and one forward copy applies
 * them. Offsets always refer to the text the tree was read from, which may be a repaired or
 * wrapped copy of the caller's. Problems are reported through a shared list of notes. One entry
 * point reads the text on each call, another reuses a reading kept from before.
 */
#include "quorvant_xfa/data/merge.hpp"

#include "quorvant_xfa/data/build.hpp"
#include "quorvant_xfa/data/import.hpp"
#include "quorvant_xfa/lib.hpp"

#include "../text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace quorvant_xfa::data::merge {

namespace xml = quorvant_platform::xml;
using build::skipped;

// Binds both prefixes, so that a fragment using them without declaring them can still be read. The
// exact length of this string matters too: splice cuts that many bytes off the front of a wrapped
// result.
const std::string kWrapOpen = fmt::format(R"(<quorvant-wrap xmlns:xfa="{}" xmlns:xdp="{}">)",
                                          kXfaDataNs, kXdpNs);

// A parsed text and the text its offsets refer to: the text itself, its repaired reading (bare
// ampersands escaped), or either inside the wrapper.
struct Work {
    xml::Tree tree;
    // Only a view: the caller's text must outlive this object. Empty when the text was wrapped,
    // because the wrapped copy is then in `owned`.
    std::string_view given;
    std::optional<std::string> owned;
    // Set when the offsets count from the start of the wrapper, which splice must take off again.
    bool wrapped = false;
    std::string_view text() const { return owned ? std::string_view(*owned) : given; }
};

// Keeps a text together with its reading. `work_` may hold a view into `text_`, so the string has
// to be in its final place before it is read; moving a short string afterwards would give its
// characters a new address and leave the view dangling.
class Parsed {
  public:
    explicit Parsed(std::string text) : text_(std::move(text)) {}
    std::string text_;
    std::optional<Work> work_;
    bool whole_ = false;
};

namespace {

constexpr std::string_view kDeep = "The XFA data nests XML elements deeper than the reader "
                                   "accepts; the field values were not written to it";
// The braces are filled by merge with the reader's error, through fmt::runtime.
constexpr std::string_view kUnread =
    "The XFA data could not be read ({}); the field values were not written to it";
constexpr std::string_view kNoDatasets =
    "The XFA datasets packet holds no datasets element; the field values were not written to it";
constexpr std::string_view kNoRoom =
    "The XFA packets could not be extended with data; the field values were not written";
constexpr std::string_view kNoDataRoom =
    "The XFA datasets could not be extended with data; the field values were not written";
constexpr std::string_view kNoImport =
    "The XFA data element could not be rewritten; the data was not imported";
constexpr std::string_view kNotAdded =
    "Some XFA data nodes could not be added; their field values were not written";
constexpr std::string_view kSameNode =
    "XFA data not written for fields bound to the same data node as another field";
constexpr std::string_view kNotUpdated =
    "The XFA data could not be updated; the field values were not written to it";
constexpr std::string_view kTooLarge = "The XFA data would be larger than {} MB; it was not written";
constexpr std::string_view kNotWellFormed =
    "The XFA data would not be well-formed XML after this change; it was not written";

// Reads the text as given and, if that fails and it is not a whole document, once more inside the
// wrapper. A fragment with several top-level elements, such as "<a/><b/>", needs the second
// attempt, since XML allows a single root.
quorvant_core::Result<Work, std::string> read_text(std::string_view text, bool whole) {
    auto first = read_xfa_xml(text, kMaxMergeNodes);
    // When the reader had to repair the text, the offsets belong to the repaired string, so it
    // must be kept in place of the caller's.
    if (first) return Work{std::move(first->tree), text, std::move(first->repaired), false};
    if (whole) return std::unexpected(std::move(first).error());
    std::string wrapped;
    wrapped.reserve(kWrapOpen.size() + text.size() + kWrapClose.size());
    wrapped.append(kWrapOpen).append(text).append(kWrapClose);
    auto second = read_xfa_xml(wrapped, kMaxMergeNodes);
    // The first error is the one returned, as it speaks of the caller's text and not of the
    // wrapper.
    if (!second) return std::unexpected(std::move(first).error());
    // The offsets include the wrapper, so the wrapped string has to be kept. A repaired reading
    // already contains the wrapper and takes precedence.
    if (!second->repaired) second->repaired = std::move(wrapped);
    return Work{std::move(second->tree), {}, std::move(second->repaired), true};
}

// Prefers the first element in the XFA data namespace, wherever it stands. The first one with the
// right name in another namespace, or in none, is remembered only as a fallback, so a plain
// "datasets" ahead of a properly bound one does not win.
xml::Index find_datasets(const xml::Tree& tree) {
    xml::Index any = xml::kNone;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto at = static_cast<xml::Index>(i);
        if (tree.kind(at) != xml::Kind::Element || tree.name(at) != "datasets") continue;
        if (tree.ns(at) == kXfaDataNs) return at;
        if (any == xml::kNone) any = at;
    }
    return any;
}

xml::Index first_child_named(const xml::Tree& tree, xml::Index parent, std::string_view name) {
    for (xml::Index c = tree.first_child(parent); c != xml::kNone; c = tree.next_sibling(c)) {
        if (tree.kind(c) == xml::Kind::Element && tree.name(c) == name) return c;
    }
    return xml::kNone;
}

bool has_element_child(const xml::Tree& tree, xml::Index i) {
    for (xml::Index c = tree.first_child(i); c != xml::kNone; c = tree.next_sibling(c)) {
        if (tree.kind(c) == xml::Kind::Element) return true;
    }
    return false;
}

// The position of the last "</" in [start, end), when the range is a sound part of the text.
std::optional<std::uint64_t> last_end_tag(std::string_view text, std::uint64_t start,
                                          std::uint64_t end) {
    // Checked before substr, which throws when its start lies beyond the text and would wrap round
    // if `end` were below `start`.
    if (end > text.size() || start > end || !text::is_boundary(text, start) ||
        !text::is_boundary(text, end))
        return std::nullopt;
    // An element's range ends with its own end tag, so the last "</" in it belongs to the element
    // itself and not to a descendant.
    const auto at = text.substr(start, end - start).rfind("</");
    if (at == std::string_view::npos) return std::nullopt;
    return start + at;
}

// `gt` is the offset of the ">" that closes the start tag. For "<a/>" at 0, gt is 3 and end is 4,
// and the "/" stands at 2; for "<a></a>" gt + 1 is 3 but end is 7, so it is not an empty-element
// tag.
bool is_empty_tag(std::string_view text, std::uint64_t gt, std::uint64_t end) {
    return gt + 1 == end && gt > 0 && text[gt - 1] == '/';
}

// The edit that replaces an element's content by `content`; an empty-element tag gets both
// tags (its "/>" replaced, or, with `whole_empty`, the whole tag rewritten without attributes).
std::optional<Edit> content_edit(std::string_view text, std::uint64_t start, std::uint64_t end,
                                 std::string_view content, bool whole_empty) {
    const auto gt = start_tag_end(text, start);
    if (!gt || end > text.size()) return std::nullopt;
    if (is_empty_tag(text, *gt, end)) {
        const auto q = qname(text, start, end);
        if (!q) return std::nullopt;
        if (whole_empty) return Edit{fmt::format("<{}>{}</{}>", *q, content, *q), start, end};
        // Starting at the "/" keeps the attributes: `<v a="1"/>` with content x becomes `<v
        // a="1">x</v>`.
        return Edit{fmt::format(">{}</{}>", content, *q), *gt - 1, end};
    }
    // The search begins behind the start tag, so the range between the two offsets is exactly the
    // old content, possibly of length zero.
    const auto close = last_end_tag(text, *gt + 1, end);
    if (!close) return std::nullopt;
    return Edit{std::string(content), *gt + 1, *close};
}

// Renders a path for a note, for example "form[0].row[2]".
std::string path_text(const DataPath& path) {
    std::string out;
    for (const auto& step : path) {
        if (!out.empty()) out += '.';
        fmt::format_to(std::back_inserter(out), "{}[{}]", step.name, step.index);
    }
    return out;
}

// One merge call's view of the tree: element children grouped by local name, built once per
// element and shared by every path walked in the call.
class Walker {
  public:
    explicit Walker(const xml::Tree& tree) : tree_(tree) {}

    // Groups the children of `parent` on first request and answers later ones from the map. The
    // inner keys are views of the tree's names, so the tree must outlive the walker and stay
    // unchanged.
    const std::vector<xml::Index>& named(xml::Index parent, std::string_view name) {
        auto [it, fresh] = index_.try_emplace(parent);
        if (fresh) {
            for (xml::Index c = tree_.first_child(parent); c != xml::kNone;
                 c = tree_.next_sibling(c)) {
                if (tree_.kind(c) == xml::Kind::Element) it->second[tree_.name(c)].push_back(c);
            }
        }
        // The name is looked up but not stored, so walk may pass a temporary.
        const auto found = it->second.find(name);
        return found == it->second.end() ? empty_ : found->second;
    }

    struct Reached {
        xml::Index node;
        std::size_t steps; // the steps found
        std::uint64_t have; // children of the step that failed, when one did
    };
    // Follows the path as far as it exists. With one a that holds two b, the path a[0].b[3] stops
    // at {a, 1, 2}: the element reached, one step found, and two b already there. values_edits
    // needs all three to create the rest; other callers only compare `steps` with the path length.
    Reached walk(xml::Index from, const DataPath& path, bool as_xml_names) {
        xml::Index at = from;
        for (std::size_t k = 0; k < path.size(); ++k) {
            const auto& kids = as_xml_names ? named(at, build::xml_name(path[k].name))
                                            : named(at, path[k].name);
            // Indexes are zero-based, so index 2 needs at least three children of that name.
            if (kids.size() <= path[k].index) return {at, k, kids.size()};
            at = kids[path[k].index];
        }
        return {at, path.size(), 0};
    }

  private:
    const xml::Tree& tree_;
    std::unordered_map<xml::Index, std::unordered_map<std::string_view, std::vector<xml::Index>>>
        index_;
    // Gives named something to return by reference when no child has the name.
    const std::vector<xml::Index> empty_;
};

std::string import_content(std::span<const import::ImportNode> nodes, std::string_view prefix) {
    std::string out;
    for (const auto& node : nodes) import::serialize_node(node, prefix, out, 0);
    return out;
}

// The new content for a missing data or datasets element.
std::string new_content(const DatasetsChange& change, std::vector<std::string>& notes) {
    if (const auto* v = std::get_if<DatasetsChange::Values>(&change.change))
        return build::build_children(v->wants, notes);
    // Throws for a Remove or Image change; merge_read returns before calling this for those two.
    return import_content(std::get<DatasetsChange::Import>(change.change).nodes, "xfa");
}

// Turns each wanted value into an edit. A node that exists gets its content replaced; missing
// nodes are gathered in a Build under the deepest element that exists and are appended together
// after the loop.
void values_edits(const Work& w, xml::Index data, const DatasetsChange::Values& change,
                  std::vector<Edit>& edits, std::vector<std::string>& notes) {
    const xml::Tree& tree = w.tree;
    const std::string_view text = w.text();
    Walker walker(tree);
    // `build_of` maps an element to its position in `builds`, so wants that lack nodes under the
    // same element share one Build and yield one append edit, in order of first use.
    std::deque<std::pair<xml::Index, build::Build>> builds;
    std::unordered_map<xml::Index, std::size_t> build_of;
    const build::CreationBudget whole = build::budget_for(change.wants);
    // One budget serves all wants of the call; `whole` keeps the amount it started with.
    build::CreationBudget budget = whole;
    for (const auto& want : change.wants) {
        const auto [escaped, dropped] = build::escape(want.value);
        const auto reached = walker.walk(data, want.path, false);
        if (reached.steps == want.path.size()) {
            const xml::Index node = reached.node;
            // A raw want with an empty value only asks for the node to exist: here it does, so its
            // content is kept; further down a missing one is created.
            if (want.raw && want.value.empty()) continue;
            // An element with element children is not overwritten, as that would delete them. A
            // note is added only if its combined, trimmed text differs from the wanted value.
            if (has_element_child(tree, node)) {
                if (text::trim_unicode(tree.all_text(node)) != want.value)
                    skipped(notes, build::kStructured, want.som);
                continue;
            }
            if (tree.direct_text(node) == want.value) continue;
            // If the present text already stands for the same on or off state, its spelling is
            // left alone.
            if (want.box && values::is_on(tree.direct_text(node), want.box->on_value) == want.box->on)
                continue;
            const auto start = tree.start(node), end = tree.end(node);
            // The offsets are checked before content_edit slices the text with them; a failure
            // ends in a note, not an exception.
            auto edit = text::is_boundary(text, start) && end <= text.size() &&
                                text::is_boundary(text, end)
                            ? content_edit(text, start, end, escaped, false)
                            : std::nullopt;
            if (edit) {
                // Marks the edit as pure character data inside an existing element.
                // checked_by_parts relies on this mark, so no edit that adds or removes other
                // markup may carry it.
                edit->content = escaped;
                edits.push_back(std::move(*edit));
            } else {
                skipped(notes, build::kStructured, want.som);
            }
            if (dropped) skipped(notes, build::kLeftOut, want.som);
            continue;
        }
        if (want.value.empty() && !want.raw) continue;
        DataPath rest(want.path.begin() + static_cast<std::ptrdiff_t>(reached.steps),
                      want.path.end());
        // The Build counts only new children, so the index is reduced by those already there: for
        // b[3] with two b present it becomes 1, the second new b.
        rest.front().index -= std::min(rest.front().index, reached.have);
        auto [pos, fresh] = build_of.try_emplace(reached.node, builds.size());
        if (fresh) builds.emplace_back(reached.node, build::Build{});
        build::Build* made = builds[pos->second].second.make(want, rest, budget, whole, notes);
        // Nothing was made for this want; the others still go on.
        if (!made) continue;
        made->text = want.value;
        if (dropped) skipped(notes, build::kLeftOut, want.som);
    }
    for (const auto& [element, b] : builds) {
        // An element whose wants produced nothing needs no edit.
        if (b.children.empty()) continue;
        std::string markup;
        b.write_children(markup);
        auto edit = append_edit(text, tree.start(element), tree.end(element), markup);
        if (edit) {
            edits.push_back(std::move(*edit));
        } else {
            notes.emplace_back(kNotAdded);
        }
    }
}

// Splices the accepted edits into the work text.
MergeOutcome splice(const Work& w, std::vector<Edit>& edits, std::vector<std::string>& notes) {
    // The stable sort keeps edits with equal ranges in the order they were made, so for two fields
    // bound to one node the first one wins.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
        return std::pair(a.start, a.end) < std::pair(b.start, b.end);
    });
    std::vector<const Edit*> accepted;
    for (const auto& e : edits) {
        // Ranges may touch but not overlap: after [10,20) an edit starting at 20 is accepted and
        // one starting at 15 is dropped. Insertions have an empty range, so several at one offset
        // are all accepted.
        if (accepted.empty() || accepted.back()->end <= e.start) {
            accepted.push_back(&e);
            continue;
        }
        // Dropping an edit with the same text loses nothing and is not noted. A differing one is
        // noted, but once per list of notes.
        if (e.text != accepted.back()->text &&
            std::find(notes.begin(), notes.end(), kSameNode) == notes.end())
            notes.emplace_back(kSameNode);
    }
    const std::string_view text = w.text();
    // Every range is checked before anything is copied, so a failure leaves no half-built text.
    for (const Edit* e : accepted) {
        if (e->start > e->end || e->end > text.size() || !text::is_boundary(text, e->start) ||
            !text::is_boundary(text, e->end)) {
            notes.emplace_back(kNotUpdated);
            return {MergeOutcome::Kind::Failed, {}};
        }
    }
    // Accepted edits do not overlap and are in order: one forward copy gives what applying
    // them from the last to the first would.
    std::size_t size = text.size();
    // Exact size of the result: 100 bytes with [10,20) replaced by 4 bytes give 94.
    for (const Edit* e : accepted) size = size - (e->end - e->start) + e->text.size();
    std::string out;
    out.reserve(size);
    std::uint64_t copied = 0;
    for (const Edit* e : accepted) {
        out.append(text.substr(copied, e->start - copied));
        out.append(e->text);
        copied = e->end;
    }
    out.append(text.substr(copied));
    // The edits lie within the wrapper's content, so its two tags still have their original
    // lengths at either end of the result.
    if (w.wrapped) {
        const std::size_t open = kWrapOpen.size(), close = kWrapClose.size();
        // The length comes first, because `out.size() - close` would wrap round on a shorter
        // string.
        if (out.size() < open + close || !text::is_boundary(out, open) ||
            !text::is_boundary(out, out.size() - close))
            return {MergeOutcome::Kind::Failed, {}};
        out = out.substr(open, out.size() - open - close);
    }
    return {MergeOutcome::Kind::Changed, std::move(out)};
}

} // namespace

// Finds the ">" that ends the tag, skipping those inside quoted attribute values: in `<a t="x>y">`
// it returns 10, not 7. `start` must be at the tag, as a quote in preceding text would be taken
// for an attribute's.
std::optional<std::uint64_t> start_tag_end(std::string_view text, std::uint64_t start) {
    char quote = 0;
    for (std::uint64_t at = start; at < text.size(); ++at) {
        const char c = text[at];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return at;
        }
    }
    return std::nullopt;
}

// Returns the name as written, prefix included, so that a matching end tag can be formed from it.
// There is none if the text at `start` is not a tag, if the name is empty, or if nothing ends it
// before `end`.
std::optional<std::string_view> qname(std::string_view text, std::uint64_t start,
                                      std::uint64_t end) {
    end = std::min<std::uint64_t>(end, text.size());
    if (start >= end || text[start] != '<') return std::nullopt;
    for (std::uint64_t at = start + 1; at < end; ++at) {
        const char c = text[at];
        if (c == '/' || c == '>' || text::white_at(text, at) != 0) {
            if (at == start + 1) return std::nullopt;
            return text.substr(start + 1, at - start - 1);
        }
    }
    return std::nullopt;
}

// The first binding of the XFA data namespace decides. If that is the default namespace there is
// no prefix to return, and callers choose their own way out: a fixed prefix for imports, a local
// declaration for images.
std::optional<std::string> xfa_prefix(const xml::Tree& tree, xml::Index element) {
    for (const auto& ns : tree.namespaces(element)) {
        if (ns.uri != kXfaDataNs) continue;
        if (ns.prefix.empty()) return std::nullopt;
        return std::string(ns.prefix);
    }
    return std::nullopt;
}

// Adds markup as the last content of an element, leaving what it holds in place. An empty-element
// tag is opened up first, so "<d/>" with X becomes "<d>X</d>".
std::optional<Edit> append_edit(std::string_view text, std::uint64_t start, std::uint64_t end,
                                std::string_view addition) {
    const auto gt = start_tag_end(text, start);
    if (!gt) return std::nullopt;
    if (end <= text.size() && is_empty_tag(text, *gt, end)) {
        const auto q = qname(text, start, end);
        if (!q) return std::nullopt;
        return Edit{fmt::format(">{}</{}>", addition, *q), *gt - 1, end};
    }
    const auto close = last_end_tag(text, start, end);
    if (!close) return std::nullopt;
    // Equal offsets make this a pure insertion in front of the end tag.
    return Edit{std::string(addition), *close, *close};
}

namespace {

// The most value edits whose content is read alone instead of the whole text.
constexpr std::size_t kMostPartsRead = 64;

// Whether `merged`, spliced from the readable text `w` holds by `edits`, is readable without
// reading it: every edit put character data in place of a leaf element's content (a start tag,
// its end tag and what lies outside stay as they were, so nesting, names and namespaces do too),
// each such content reads alone as text, and the nodes it can add stay within the limit.
bool checked_by_parts(const Work& w, const std::vector<Edit>& edits, std::string_view merged) {
    // False means not proven, not unreadable: the text then has to be read in full to find out.
    if (merged.size() > kMaxMergedBytes || edits.size() > kMostPartsRead) return false;
    std::uint64_t nodes = w.tree.size();
    for (const auto& e : edits) {
        if (!e.content) return false;
        std::string alone;
        // Seven bytes for "<a>" and "</a>".
        alone.reserve(e.content->size() + 7);
        alone.append("<a>").append(*e.content).append("</a>");
        const auto read = read_xfa_xml(alone, kMaxMergeNodes);
        // A repaired reading means that the content, as it was written into the merged text, is
        // not well-formed by itself.
        if (!read || read->repaired) return false;
        const xml::Tree& t = read->tree;
        const xml::Index root = t.root();
        if (root == xml::kNone) return false;
        for (xml::Index c = t.first_child(root); c != xml::kNone; c = t.next_sibling(c))
            if (t.kind(c) != xml::Kind::Text) return false;
        // Replaced nodes are not subtracted and the enclosing a is counted as well, so the sum
        // errs on the high side and the limit holds.
        nodes += t.size();
    }
    return nodes <= kMaxMergeNodes;
}

// `change` merged into the text `w` read; `checked`, when given, tells whether a changed
// text is known to be readable.
MergeOutcome merge_read(const Work& w, bool whole, const DatasetsChange& change,
                        std::vector<std::string>& notes, bool* checked = nullptr) {
    using Kind = MergeOutcome::Kind;
    const xml::Tree& tree = w.tree;
    // Remove and Image act only on nodes that exist, so a missing datasets or data element leaves
    // the text unchanged for them, where Values and Import would create it.
    const bool locating = std::holds_alternative<DatasetsChange::Remove>(change.change) ||
                          std::holds_alternative<DatasetsChange::Image>(change.change);
    std::vector<Edit> edits;

    const xml::Index datasets = find_datasets(tree);
    const xml::Index data =
        datasets == xml::kNone ? xml::kNone : first_child_named(tree, datasets, "data");
    if (datasets == xml::kNone) {
        if (locating) return {Kind::Unchanged, {}};
        // Only a whole document has a root in which a datasets element can be placed; a fragment
        // without one cannot be extended.
        if (!whole) {
            notes.emplace_back(kNoDatasets);
            return {Kind::Failed, {}};
        }
        // Declares its own namespace, so it does not depend on what is in scope at the root.
        const std::string element = fmt::format(
            R"(<xfa:datasets xmlns:xfa="{}"><xfa:data>{}</xfa:data></xfa:datasets>)", kXfaDataNs,
            new_content(change, notes));
        const xml::Index root = tree.root();
        auto edit = root == xml::kNone
                        ? std::nullopt
                        : append_edit(w.text(), tree.start(root), tree.end(root), element);
        if (!edit) {
            notes.emplace_back(kNoRoom);
            return {Kind::Failed, {}};
        }
        edits.push_back(std::move(*edit));
    } else if (data == xml::kNone) {
        if (locating) return {Kind::Unchanged, {}};
        const auto q = qname(w.text(), tree.start(datasets), tree.end(datasets));
        // The new element takes over the prefix of its parent, colon included, and so falls in the
        // same namespace: x:datasets gets x:data, and an unprefixed datasets gets a plain data.
        std::string prefix;
        if (q && q->find(':') != std::string_view::npos)
            prefix = std::string(q->substr(0, q->find(':') + 1));
        const std::string element =
            fmt::format("<{}data>{}</{}data>", prefix, new_content(change, notes), prefix);
        auto edit = append_edit(w.text(), tree.start(datasets), tree.end(datasets), element);
        if (!edit) {
            notes.emplace_back(kNoDataRoom);
            return {Kind::Failed, {}};
        }
        edits.push_back(std::move(*edit));
    } else if (const auto* values = std::get_if<DatasetsChange::Values>(&change.change)) {
        values_edits(w, data, *values, edits, notes);
    } else if (const auto* remove = std::get_if<DatasetsChange::Remove>(&change.change)) {
        Walker walker(tree);
        const auto reached = walker.walk(data, remove->path, false);
        if (reached.steps != remove->path.size()) return {Kind::Unchanged, {}};
        const auto start = tree.start(reached.node);
        const auto end = tree.end(reached.node);
        // substr throws when its start lies beyond the text.
        if (start > w.text().size()) return {Kind::Unchanged, {}};
        // The cut begins before the white space in front of the element, so that no blank line
        // stays behind.
        edits.push_back({{}, text::white_tail(w.text().substr(0, start)), end});
    } else if (const auto* import = std::get_if<DatasetsChange::Import>(&change.change)) {
        // Imported nodes are written with the prefix already bound at the data element where there
        // is one.
        const std::string prefix = xfa_prefix(tree, data).value_or("xfa");
        auto edit = content_edit(w.text(), tree.start(data), tree.end(data),
                                 import_content(import->nodes, prefix), true);
        if (!edit) {
            notes.emplace_back(kNoImport);
            return {Kind::Failed, {}};
        }
        edits.push_back(std::move(*edit));
    } else {
        const auto& image = std::get<DatasetsChange::Image>(change.change);
        Walker walker(tree);
        // Unlike the other walks, this one passes the names through xml_name before comparing
        // them.
        const auto reached = walker.walk(data, image.path, true);
        if (reached.steps != image.path.size()) return {Kind::Unchanged, {}};
        const xml::Index node = reached.node;
        if (has_element_child(tree, node)) {
            skipped(notes, build::kStructured, path_text(image.path));
            return {Kind::Failed, {}};
        }
        const auto start = tree.start(node), end = tree.end(node);
        const std::string q(qname(w.text(), start, end).value_or("value"));
        const auto type = build::escape(image.content_type).first;
        const auto prefix = xfa_prefix(tree, node);
        // An attribute needs an explicit prefix to be in a namespace, since a default namespace
        // does not apply to attributes. Without a bound prefix the element declares one itself.
        const std::string attribute =
            prefix ? fmt::format(R"({}:contentType="{}")", *prefix, type)
                   : fmt::format(R"(xmlns:xfa="{}" xfa:contentType="{}")", kXfaDataNs, type);
        // Replaces the whole element, start tag included. Its former attributes are not carried
        // over, so an old content type cannot end up beside the new one.
        edits.push_back({fmt::format("<{} {}>{}</{}>", q, attribute, image.base64, q), start, end});
    }
    // Values that all matched already, or were all skipped, end here; notes may have been added
    // even so.
    if (edits.empty()) return {Kind::Unchanged, {}};
    auto out = splice(w, edits, notes);
    // Only edits made for existing value nodes can pass this check; for any other change `checked`
    // is false.
    if (checked) *checked = out.kind == Kind::Changed && checked_by_parts(w, edits, out.text);
    return out;
}

} // namespace

MergeOutcome merge(std::string_view text, bool whole, const DatasetsChange& change,
                   std::vector<std::string>& notes) {
    using Kind = MergeOutcome::Kind;
    // Done ahead of the reading, so that excessive depth gets its own note instead of a general
    // reader error.
    if (xml_nesting_depth(text) > kMaxXmlDepth) {
        notes.emplace_back(kDeep);
        return {Kind::Failed, {}};
    }
    auto read = read_text(text, whole);
    if (!read) {
        notes.push_back(fmt::format(fmt::runtime(kUnread), read.error()));
        return {Kind::Failed, {}};
    }
    return merge_read(*read, whole, change, notes);
}

// Each change is merged into the result of the ones before it. One that fails or changes nothing
// keeps the last good text and does not stop the rest; nothing is returned if no change took
// effect.
std::optional<std::string> merge_all(std::string_view text, bool whole,
                                     std::span<const DatasetsChange> changes,
                                     std::vector<std::string>& notes) {
    std::optional<std::string> result;
    for (const auto& change : changes) {
        // The outcome owns a separate string, so `result` can be overwritten once merge has
        // finished reading it.
        auto outcome = merge(result ? std::string_view(*result) : text, whole, change, notes);
        if (outcome.kind == MergeOutcome::Kind::Changed) result = std::move(outcome.text);
    }
    return result;
}

// Tells whether a text can be read back, with the same two attempts as read_text: a fragment may
// succeed inside the wrapper, a whole document must do so by itself. A text of exactly the size
// limit still passes.
bool readable(std::string_view text, bool whole, std::vector<std::string>& notes) {
    if (text.size() > kMaxMergedBytes) {
        notes.push_back(fmt::format(fmt::runtime(kTooLarge), kMaxMergedBytes / 1'048'576));
        return false;
    }
    if (read_xfa_xml(text, kMaxMergeNodes)) return true;
    if (!whole) {
        std::string wrapped;
        wrapped.reserve(kWrapOpen.size() + text.size() + kWrapClose.size());
        wrapped.append(kWrapOpen).append(text).append(kWrapClose);
        if (read_xfa_xml(wrapped, kMaxMergeNodes)) return true;
    }
    notes.emplace_back(kNotWellFormed);
    return false;
}

// Returns null, without a note, for a text that is too large, too deep or unreadable, so callers
// must test the result before passing it to merge_into.
std::shared_ptr<const Parsed> parse(std::string text, bool whole) {
    if (text.size() > kMaxMergedBytes || xml_nesting_depth(text) > kMaxXmlDepth) return nullptr;
    auto parsed = std::make_shared<Parsed>(std::move(text));
    // Reads the stored copy, not the argument, which has been moved from; the reading may keep a
    // view of it.
    auto read = read_text(parsed->text_, whole);
    if (!read) return nullptr;
    parsed->work_.emplace(std::move(*read));
    parsed->whole_ = whole;
    return parsed;
}

// Starts from the same stored text on each call, so changes do not build on one another as they do
// in merge_all. Relies on parse having filled `work_`.
MergeOutcome merge_into(const Parsed& parsed, const DatasetsChange& change,
                        std::vector<std::string>& notes, bool& checked) {
    checked = false;
    return merge_read(*parsed.work_, parsed.whole_, change, notes, &checked);
}

} // namespace quorvant_xfa::data::merge
