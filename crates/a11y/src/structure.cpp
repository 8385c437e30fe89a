/*
 * Walks a document's structure tree and checks the alternate text, tables, lists and headings of
 * its elements against the chosen rules. The walker works from an explicit task stack, keeps a
 * frame for each open element and calls the visitor on entering and on leaving it. What can be
 * judged from the ancestors is reported on entry; what depends on the kids, such as page content
 * or row widths, waits for the exit. The checks hold a stack of open tables beside the walker's
 * frames and match the two by stack index. Findings are filed by rule in a bounded heap that keeps
 * the earliest elements, while a separate counter goes on past that bound.
 */
#include "quorvant_a11y/structure.hpp"

#include "quorvant_a11y/alt.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"

#include "text.hpp"

#include <algorithm>
#include <limits>

namespace quorvant_a11y::structure {

namespace {

// Upper limit for a column or row span read from the document.
constexpr std::uint32_t kMaxSpan = 10'000;
// The two kinds of step in a Loc path: into an array at an index, or into the K entry of a
// dictionary. For a K step the index is not looked at.
constexpr std::uint8_t kStepArray = 0;
constexpr std::uint8_t kStepKids = 1;

using detail::dict_like;

// The test is written as max - b so that it cannot wrap itself; with a two below the maximum and b
// = 5 the result is the maximum.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    const auto max = std::numeric_limits<std::uint64_t>::max();
    return a > max - b ? max : a + b;
}

// A positive whole number, capped; anything else is 1.
std::uint32_t span_of(const Object& v) {
    const auto n = v.as_int();
    if (!n || *n <= 0) return 1;
    // The minimum is taken in 64 bits before narrowing, so 4294967297 becomes 10000 instead of
    // wrapping to 1.
    return static_cast<std::uint32_t>(std::min<std::int64_t>(*n, kMaxSpan));
}

bool is_cell(ElementKind k) {
    return k == ElementKind::HeaderCell || k == ElementKind::DataCell;
}

} // namespace

// Leaves this location unchanged and returns a longer one that shares the same root, so tasks can
// branch from one location without disturbing each other.
Loc Loc::with(std::uint8_t kind, std::size_t index) const {
    Loc out{root, path};
    out.path.emplace_back(kind, index);
    return out;
}

// Replays the path from the root on each call and gives null as soon as a step does not fit. A K
// step followed by an array step with index 2 yields the third kid. The pointer leads into the
// object owned by root, so it must not outlive the last Loc that shares it. References are not
// followed here; visit starts a new Loc for them.
const Object* Loc::navigate() const {
    const Object* at = root.get();
    for (const auto& [kind, index] : path) {
        if (!at) return nullptr;
        if (kind == kStepKids) {
            const Dict* d = dict_like(*at);
            at = d ? d->get("K") : nullptr;
        } else {
            const auto* arr = at->as_array();
            at = arr && index < arr->size() ? &(*arr)[index] : nullptr;
        }
    }
    return at;
}

// The second value is the heading level, 0 for other kinds: H3 gives Heading and 3, while H and H7
// fall through to Other. The comparison is case sensitive.
std::pair<ElementKind, std::uint8_t> kind_of(std::string_view ty) {
    using K = ElementKind;
    if (ty.size() == 2 && ty[0] == 'H' && ty[1] >= '1' && ty[1] <= '6')
        return {K::Heading, static_cast<std::uint8_t>(ty[1] - '0')};
    struct Entry {
        std::string_view name;
        K kind;
    };
    // Names that the checks treat alike share a kind: the three table sections may hold rows, and
    // the four label owners may hold a Lbl or LBody just as an LI may.
    static constexpr Entry kKinds[] = {
        {"Figure", K::Figure},
        {"Formula", K::Formula},
        {"Table", K::Table},
        {"THead", K::TableSection},
        {"TBody", K::TableSection},
        {"TFoot", K::TableSection},
        {"TR", K::Row},
        {"TH", K::HeaderCell},
        {"TD", K::DataCell},
        {"L", K::List},
        {"LI", K::ListItem},
        {"Lbl", K::Label},
        {"LBody", K::ListBody},
        {"Note", K::LabelOwner},
        {"TOCI", K::LabelOwner},
        {"FENote", K::LabelOwner},
        {"BibEntry", K::LabelOwner},
    };
    for (const auto& e : kKinds)
        if (e.name == ty) return {e.kind, 0};
    return {K::Other, 0};
}

std::optional<Dict> struct_root(const Document& doc) {
    return alt::tree_root(doc);
}

// Copies the root dictionary into a shared object, so that locations inside it can share ownership
// the same way as those inside fetched objects.
Walker::Walker(const Document& doc, const Dict& root)
    : doc_(doc), root_(std::make_shared<const Object>(Object(root))) {
    if (const Object* m = root.get("RoleMap")) {
        const auto v = doc.resolve(*m);
        // Copied, because the resolved object may go away at the end of this block while the role
        // map is needed for the whole walk.
        if (const Dict* d = v ? dict_like(*v) : nullptr) role_map_ = *d;
    }
    const auto pages = quorvant_model::pages(doc);
    page_map_.reserve(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i)
        page_map_.emplace(pages[i].id, i);
}

// A missing key, a value that is not a string and a string with nothing left after trimming all
// count as no text.
bool Walker::has_text(const Document& doc, const Dict& dict, std::string_view key) {
    const Object* v = dict.get(key);
    if (!v) return false;
    const auto o = doc.resolve(*v);
    const auto* s = o ? o->as_string() : nullptr;
    return s && !alt::trim_unicode(s->to_text()).empty();
}

// Depth-first walk in document order without recursion: the task pushed last runs first, so
// whatever must happen later is pushed earlier. Deep nesting therefore grows the task list and not
// the call stack.
void Walker::walk(Visitor& visitor) {
    if (!root_->as_dict()->get("K")) return;
    Task first;
    first.loc = Loc{root_, {{kStepKids, 0}}};
    tasks_.push_back(std::move(first));
    while (!tasks_.empty()) {
        Task task = std::move(tasks_.back());
        tasks_.pop_back();
        switch (task.kind) {
        case Task::Kind::Visit:
            visit(task, visitor);
            break;
        case Task::Kind::Items: {
            // An array is unrolled one entry at a time. The rest goes on the stack first and the
            // current entry above it, so the entry's whole subtree is finished before the next one
            // is looked at. With length 3 and index 0, the task for index 1 is pushed, then the
            // visit of entry 0.
            if (task.index + 1 < task.length) {
                Task more = task;
                ++more.index;
                tasks_.push_back(std::move(more));
            }
            Task one;
            one.loc = task.loc.with(kStepArray, task.index);
            one.page = task.page;
            one.depth = task.depth;
            tasks_.push_back(std::move(one));
            break;
        }
        case Task::Kind::Exit: {
            if (frames_.empty()) break;
            // The frame comes off the stack before the visitor is called, so the visitor sees just
            // the ancestors, as it does in enter.
            Frame left = std::move(frames_.back());
            frames_.pop_back();
            if (!frames_.empty()) {
                Frame& parent = frames_.back();
                // Flags move up one level at each exit, so by the time an element is left its
                // inner flags cover its whole subtree. The element's own content and that of its
                // descendants stay apart because the annotation check needs the difference.
                parent.inner_content |= left.has_content || left.inner_content;
                parent.inner_annot |= left.has_annot || left.inner_annot;
            }
            visitor.exit(frames_, left);
            break;
        }
        }
    }
}

void Walker::visit(const Task& task, Visitor& visitor) {
    // Entries beyond the limit are dropped with everything below them. An array adds a level of
    // its own: the kids of an element at depth 0 are visited at depth 1 if K holds one directly,
    // and at depth 2 if K is an array.
    if (task.depth > kMaxDepth) return;
    const Object* o = task.loc.navigate();
    if (!o) return;
    switch (o->kind()) {
    case Object::Kind::Integer:
        // A bare integer is a marked-content number and belongs to the innermost open element;
        // directly below the root there is none to credit.
        if (!frames_.empty()) frames_.back().has_content = true;
        break;
    case Object::Kind::Array:
        if (!o->as_array()->empty()) {
            Task items;
            items.kind = Task::Kind::Items;
            items.loc = task.loc;
            items.page = task.page;
            items.length = o->as_array()->size();
            items.depth = task.depth + 1;
            tasks_.push_back(std::move(items));
        }
        break;
    case Object::Kind::Dictionary:
        dict(task.loc, task.depth, task.page, std::nullopt, visitor);
        break;
    case Object::Kind::Reference: {
        const ObjRef ref = *o->as_ref();
        // An indirect object is entered at its first occurrence and skipped afterwards. This ends
        // cycles in the tree, and a shared element is reported once, at the place found first.
        if (!visited_.insert(ref).second) break;
        auto fetched = doc_.get(ref.num);
        if (!fetched || !dict_like(*fetched)) break;
        // The path starts anew at the fetched object. The Loc owns that object, and so do the kid
        // locations derived from it, which keeps it alive until their tasks are done.
        dict(Loc{std::move(fetched), {}}, task.depth, task.page, ref, visitor);
        break;
    }
    default:
        break;
    }
}

// Sorts a dictionary by its Type first: MCR and OBJR are content of the open element and get no
// frame. Anything else with a name in S is an element, which is pushed as a frame, announced to
// the visitor and followed by tasks for its kids and its exit.
void Walker::dict(const Loc& loc, unsigned depth, std::optional<std::size_t> page,
                  std::optional<ObjRef> ref, Visitor& visitor) {
    const Object* o = loc.navigate();
    const Dict* d = o ? dict_like(*o) : nullptr;
    if (!d) return;
    const auto type = d->name("Type");
    if (type == "MCR") {
        if (!frames_.empty()) frames_.back().has_content = true;
        return;
    }
    if (type == "OBJR") {
        if (frames_.empty()) return;
        frames_.back().has_content = true;
        if (const auto obj = d->reference("Obj")) {
            const auto target = doc_.get(obj->num);
            const Dict* t = target ? dict_like(*target) : nullptr;
            // A target with both Subtype and Rect is taken for an annotation; another object still
            // counts as content.
            if (t && t->get("Subtype") && t->get("Rect")) frames_.back().has_annot = true;
        }
        return;
    }
    const auto s = d->name("S");
    // Without a name in S this is no element, and its kids are not walked either.
    if (!s) return;

    Frame f;
    f.page = page;
    // The element's own Pg overrides the page handed down from the parent. A Pg that is not in the
    // page list leaves the inherited page in place.
    if (const auto pg = d->reference("Pg")) {
        if (auto it = page_map_.find(*pg); it != page_map_.end()) f.page = it->second;
    }
    // ActualText serves as alternate text here, so a figure with just ActualText is not reported
    // as lacking it.
    f.has_alt = has_text(doc_, *d, "Alt") || has_text(doc_, *d, "ActualText");
    f.ty = alt::standard(doc_, role_map_, *s);
    std::tie(f.kind, f.level) = kind_of(f.ty);
    if (f.kind == ElementKind::Table || is_cell(f.kind)) {
        std::vector<const Dict*> attrs;
        // Keeps the resolved objects alive, since attrs holds plain pointers into them.
        std::vector<quorvant_cos::document::ObjectPtr> held;
        if (const Object* a = d->get("A")) {
            auto v = doc_.resolve(*a);
            if (v) {
                if (const auto* arr = v->as_array()) {
                    for (const auto& e : *arr) {
                        auto r = doc_.resolve(e);
                        if (r && dict_like(*r)) attrs.push_back(dict_like(*r)), held.push_back(r);
                    }
                } else if (dict_like(*v)) {
                    attrs.push_back(dict_like(*v));
                }
                held.push_back(std::move(v));
            }
        }
        // The first attribute dictionary that has the key decides, even when its value is
        // unusable: a ColSpan of 0 followed by one of 3 gives 1. The two spans may come from
        // different dictionaries.
        bool col_seen = false;
        bool row_seen = false;
        for (const Dict* ad : attrs) {
            f.has_summary |= ad->get("Summary") != nullptr;
            if (const Object* c = ad->get("ColSpan"); c && !col_seen) {
                f.col_span = span_of(*c);
                col_seen = true;
            }
            if (const Object* r = ad->get("RowSpan"); r && !row_seen) {
                f.row_span = span_of(*r);
                row_seen = true;
            }
        }
    }
    // Looking at the parent is enough, because its in_alt already carries the answer for all the
    // frames above it.
    if (!frames_.empty()) f.in_alt = frames_.back().has_alt || frames_.back().in_alt;
    // Ordinals follow the order of entry, which is document order. Findings are ranked by them, so
    // one recorded on exit still sorts at its element's place.
    f.ordinal = next_ordinal_;
    if (next_ordinal_ != std::numeric_limits<std::uint64_t>::max()) ++next_ordinal_;
    f.element = ref;
    // Taken now because f is moved into the stack on the next line.
    const auto kid_page = f.page;
    frames_.push_back(std::move(f));
    // The span excludes the new frame itself. It points into frames_, which may move when a later
    // element is pushed, so a visitor must not keep it after the call.
    visitor.enter(std::span<const Frame>(frames_.data(), frames_.size() - 1), frames_.back());

    // Pushed before the kids so that it runs after them. An element without K gets its exit all
    // the same.
    Task exit;
    exit.kind = Task::Kind::Exit;
    tasks_.push_back(std::move(exit));
    if (d->get("K")) {
        Task kids;
        kids.loc = loc.with(kStepKids, 0);
        kids.page = kid_page;
        kids.depth = depth + 1;
        tasks_.push_back(std::move(kids));
    }
}

// Puts a cell at the first free column at or after the cursor and returns its end. Runs are
// stretches of columns still covered by cells of earlier rows. With col 1, a run from 1 to 2 and a
// colspan of 2, the cell starts at 2 and ends at 4. A run that starts further right does not push
// a wide cell along. Within a row next just moves forward, as the cursor never goes back.
std::uint64_t Table::place(std::uint32_t colspan, std::uint32_t rowspan) {
    std::uint64_t c = col;
    while (next < above.size()) {
        const Run& r = above[next];
        if (r.end <= c) {
            ++next;
        } else if (r.start <= c) {
            c = r.end;
        } else {
            break;
        }
    }
    const std::uint64_t e = saturating_add(c, colspan);
    // Stores the rows still to be covered below this one: a rowspan of 3 leaves 2, and a rowspan
    // of 1 needs no run.
    if (rowspan > 1) spans.push_back({c, e, rowspan - 1u});
    col = e;
    return e;
}

// Resets what belongs to a single row. The runs in above stay, as they carry the row spans of
// earlier rows into this one.
void Table::start_row() {
    spans.clear();
    col = 0;
    next = 0;
}

// Closes a row in two steps: it works out the row's width, then merges the runs from above with
// the row's own spans into the runs for the next row.
void Table::end_row() {
    std::uint64_t w = col;
    // Runs that join on to the last cell widen the row. With cells ending at column 2, a run from
    // 2 to 4 gives width 4, but a run starting at 5 lies behind a gap and ends the count.
    for (std::size_t i = next; i < above.size(); ++i) {
        const Run& r = above[i];
        if (r.end <= w) continue;
        if (r.start > w) break;
        w = r.end;
    }
    // The first row sets both the smallest and the largest width, so a table without rows keeps no
    // widths and cannot be called irregular.
    widths = widths ? std::pair{std::min(widths->first, w), std::max(widths->second, w)}
                    : std::pair{w, w};

    // Between two neighbouring boundaries the row count of either list is constant, so one value
    // for each piece is enough.
    std::vector<std::uint64_t> points;
    points.reserve(2 * (above.size() + spans.size()));
    for (const auto* list : {&above, &spans}) {
        for (const Run& r : *list) {
            points.push_back(r.start);
            points.push_back(r.end);
        }
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    // Both lists are sorted and free of overlaps (cells of a row are placed left to right), so
    // one pass over the boundaries finds the run of each list at every boundary.
    std::vector<Run> carried;
    std::size_t a = 0;
    std::size_t b = 0;
    // With a run 0 to 2 with 2 rows left above and a new span 2 to 3 with 1 row, the boundaries
    // are 0, 2 and 3. Both pieces come out with 1 row and are joined into a single run from 0 to
    // 3.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const std::uint64_t p = points[i];
        const std::uint64_t q = points[i + 1];
        std::uint64_t rows = 0;
        while (a < above.size() && above[a].end <= p)
            ++a;
        // Runs from above have now been used for one row and lose it. The row's own spans were
        // stored without their first row, so they are taken as they are. Where the two overlap,
        // the longer one wins.
        if (a < above.size() && above[a].start <= p)
            rows = above[a].rows_left > 0 ? above[a].rows_left - 1 : 0;
        while (b < spans.size() && spans[b].end <= p)
            ++b;
        if (b < spans.size() && spans[b].start <= p) rows = std::max(rows, spans[b].rows_left);
        if (rows == 0) continue;
        // Joining neighbours with equal counts keeps the list short for the rows that follow.
        if (!carried.empty() && carried.back().end == p && carried.back().rows_left == rows)
            carried.back().end = q;
        else
            carried.push_back({p, q, rows});
    }
    above = std::move(carried);
    spans.clear();
}

// Keeps the findings with the lowest ordinals in a heap whose front is the latest one kept. Order
// of arrival is not enough: a table's findings on exit come after those of its cells although its
// ordinal is lower. The count includes findings that are dropped.
void Found::offer(Finding finding, std::uint64_t ordinal) {
    if (count != std::numeric_limits<std::uint64_t>::max()) ++count;
    const auto by_ordinal = [](const Kept& a, const Kept& b) { return a.ordinal < b.ordinal; };
    if (kept.size() >= kKeptFindings) {
        if (ordinal >= kept.front().ordinal) return;
        std::pop_heap(kept.begin(), kept.end(), by_ordinal);
        kept.pop_back();
    }
    kept.push_back({std::move(finding), ordinal});
    std::push_heap(kept.begin(), kept.end(), by_ordinal);
}

// Consumes the object, hence the rvalue qualifier. The count may be larger than the number of
// findings returned.
std::pair<std::vector<Finding>, std::uint64_t> Found::into_result() && {
    // A heap is ordered just at its front, so the list still has to be sorted into document order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Kept& a, const Kept& b) { return a.ordinal < b.ordinal; });
    std::vector<Finding> out;
    out.reserve(kept.size());
    for (auto& k : kept)
        out.push_back(std::move(k.finding));
    return {std::move(out), count};
}

Finding worded(const Frame& frame, std::string_view what, Args args) {
    args.emplace_back("{ty}", quorvant_core::utf8::lossy(frame.ty));
    Finding f;
    if (frame.page) {
        const auto p = *frame.page;
        // Pages are stored from 0 and shown from 1, so index 0 reads as page 1.
        args.emplace_back("{p}", std::to_string(saturating_add(p, 1)));
        f = Finding::nested(frame.page, "{ty} element on page {p}: {what}", what, std::move(args));
    } else {
        f = Finding::nested(std::nullopt, "{ty} element: {what}", what, std::move(args));
    }
    f.element = frame.element;
    return f;
}

void Checks::record(Rule rule, const Frame& frame, std::string_view what, Args args) {
    auto it = found.find(rule);
    // Rules that were not chosen have no entry, which lets enter and exit report without asking
    // which rules are on.
    if (it == found.end()) return;
    Found& f = it->second;
    // A finding that would be dropped at once is only counted.
    if (f.kept.size() >= kKeptFindings && frame.ordinal >= f.kept.front().ordinal) {
        if (f.count != std::numeric_limits<std::uint64_t>::max()) ++f.count;
        return;
    }
    f.offer(worded(frame, what, std::move(args)), frame.ordinal);
}

// Finds the open table that a row at stack index depth counts towards: its parent must be the
// table, or a section directly inside one. For Table, TBody, TR the row has depth 2 and the owner
// is index 0. A row placed elsewhere yields null and has no effect on table widths.
Table* Checks::row_table(std::span<const Frame> stack, std::size_t depth) {
    if (depth == 0 || depth > stack.size() || tables.empty()) return nullptr;
    std::size_t owner = 0;
    const ElementKind parent = stack[depth - 1].kind;
    if (parent == ElementKind::Table) {
        owner = depth - 1;
    } else if (parent == ElementKind::TableSection && depth >= 2 &&
               stack[depth - 2].kind == ElementKind::Table) {
        owner = depth - 2;
    } else {
        return nullptr;
    }
    // Just the innermost open table may answer, so that a row is not credited to a table further
    // out.
    return tables.back().owner == owner ? &tables.back() : nullptr;
}

void Checks::enter(std::span<const Frame> ancestors, const Frame& frame) {
    using K = ElementKind;
    const std::size_t depth = ancestors.size();
    const Frame* parent = ancestors.empty() ? nullptr : &ancestors.back();
    const auto parent_is = [&](std::initializer_list<K> kinds) {
        return parent && std::find(kinds.begin(), kinds.end(), parent->kind) != kinds.end();
    };
    if (frame.has_alt && frame.in_alt)
        record(Rule::NestedAltText, frame,
               "its alternate text is inside another element's and will never be read");
    const bool no_alt = !frame.has_alt && !frame.in_alt;
    switch (frame.kind) {
    case K::Figure:
        if (no_alt) record(Rule::FiguresAltText, frame, "no alternate text");
        break;
    case K::Formula:
        if (no_alt) record(Rule::OtherElementsAltText, frame, "no alternate text");
        break;
    case K::Table:
        // The owner is the index this frame has on the walker's stack, which exit compares with
        // its own depth to find the matching table.
        tables.push_back(Table{.owner = depth});
        if (!frame.has_summary) record(Rule::Summary, frame, "no summary");
        break;
    case K::Row:
        if (!parent_is({K::Table, K::TableSection}))
            record(Rule::Rows, frame, "not in a Table, THead, TBody or TFoot");
        break;
    case K::HeaderCell:
    case K::DataCell:
        if (!parent_is({K::Row})) record(Rule::ThAndTd, frame, "not in a TR");
        break;
    case K::ListItem:
        if (!parent_is({K::List})) record(Rule::ListItems, frame, "not in an L (list)");
        break;
    case K::Label: {
        // A label may sit inside a link or a grouping element of its item (a table of
        // contents entry's Link, a Sect within the item): the nearest ancestor that is neither
        // decides.
        const Frame* owner = nullptr;
        for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
            static constexpr std::string_view kPassThrough[] = {"Link", "Reference", "Span", "Sect",
                                                                "Div",  "NonStruct", "Part"};
            if (it->kind == K::Other &&
                std::find(std::begin(kPassThrough), std::end(kPassThrough), it->ty) != std::end(kPassThrough))
                continue;
            owner = &*it;
            break;
        }
        if (!owner || (owner->kind != K::ListItem && owner->kind != K::LabelOwner))
            record(Rule::LblAndLBody, frame, "not in an LI (list item)");
        break;
    }
    case K::ListBody:
        if (!parent_is({K::ListItem, K::LabelOwner}))
            record(Rule::LblAndLBody, frame, "not in an LI (list item)");
        break;
    case K::Heading:
        // Going deeper by more than one level is reported; going back up is free. At the start
        // last_heading is 0, so H1 passes and H2 does not. After H2, H3 passes and H4 is reported.
        if (frame.level > last_heading + 1) {
            const std::string n = std::to_string(frame.level);
            if (last_heading == 0)
                record(Rule::AppropriateNesting, frame,
                       "the first heading is an H{n}; headings should not skip levels",
                       {{"{n}", n}});
            else
                record(Rule::AppropriateNesting, frame,
                       "H{n} follows an H{d}; headings should not skip levels",
                       {{"{n}", n}, {"{d}", std::to_string(last_heading)}});
        }
        // Updated after a skip too, so H1, H3, H4 gives one finding and not two.
        last_heading = frame.level;
        break;
    default:
        break;
    }

    if (frame.kind == K::Row) {
        if (Table* t = row_table(ancestors, depth)) t->start_row();
    } else if (is_cell(frame.kind) && parent_is({K::Row})) {
        // The row is the last ancestor, at index depth - 1, and row_table expects the row's index
        // and not the cell's. A header cell outside such a row does not count as a table header.
        if (Table* t = row_table(ancestors, depth - 1)) {
            t->place(frame.col_span, frame.row_span);
            if (frame.kind == K::HeaderCell) t->has_th = true;
        }
    }
}

void Checks::exit(std::span<const Frame> ancestors, const Frame& frame) {
    using K = ElementKind;
    const std::size_t depth = ancestors.size();
    if (frame.kind == K::Table && !tables.empty() && tables.back().owner == depth) {
        // Taken off the stack before the findings are made, so the enclosing table is on top again
        // afterwards.
        const Table t = std::move(tables.back());
        tables.pop_back();
        if (!t.has_th) record(Rule::Headers, frame, "no header cells (TH)");
        if (t.widths && t.widths->first != t.widths->second)
            record(Rule::Regularity, frame, "rows have between {min} and {max} columns",
                   {{"{min}", std::to_string(t.widths->first)},
                    {"{max}", std::to_string(t.widths->second)}});
    }
    if (frame.kind == K::Row) {
        // Tables nested in this row's cells have been removed by their own exits, so the top of
        // the stack is the row's table again.
        if (Table* t = row_table(ancestors, depth)) t->end_row();
    }
    if (frame.has_alt) {
        // Relies on the walker having passed the flags of the kids upwards before this call.
        if (!frame.has_content && !frame.inner_content)
            record(Rule::AssociatedWithContent, frame,
                   "alternate text on an element with no page content");
        // An Annot, Link or Form element's alternate text describes its own annotation; it
        // hides only annotations of elements inside it.
        const bool own = frame.ty == "Annot" || frame.ty == "Link" || frame.ty == "Form";
        if ((frame.has_annot && !own) || frame.inner_annot)
            record(Rule::HidesAnnotation, frame, "alternate text hides an annotation inside it");
    }
}

std::map<Rule, std::pair<std::vector<Finding>, std::uint64_t>> run(const Document& doc,
                                                                   const Options& options) {
    std::map<Rule, std::pair<std::vector<Finding>, std::uint64_t>> out;
    Checks checks;
    // Creates an empty entry for each chosen rule this check handles, so a rule without findings
    // still appears in the result with a count of 0. Rules outside the range are passed over.
    for (const Rule r : options.rules)
        if (r >= Rule::FiguresAltText && r <= Rule::AppropriateNesting) checks.found[r];
    if (checks.found.empty()) return out;
    // Without a structure tree nothing is walked, and the chosen rules come back empty.
    if (const auto root = struct_root(doc)) {
        Walker walker(doc, *root);
        walker.walk(checks);
    }
    for (auto& [rule, found] : checks.found)
        out.emplace(rule, std::move(found).into_result());
    return out;
}

} // namespace quorvant_a11y::structure
