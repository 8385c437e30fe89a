/*
 * Builds the form model from the joined XFA text. parse first checks the nesting depth and the
 * number of form objects, then parse_subform and parse_node descend through the template, calling
 * each other and counting depth as they go. After that the saved form state is laid over the
 * model, items are bound, and script objects and page-number fields are collected. The El values
 * passed around are a tree pointer with an index, so they hold only while the tree lives; strings
 * kept in the model are copies. Unreadable attributes mostly fall back to a default, whereas an
 * unusable template as a whole is an error.
 */
#include "quorvant_xfa/parse.hpp"

#include "quorvant_xfa/layout/layouter.hpp"

#include "text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace quorvant_xfa::parse {

namespace xml = quorvant_platform::xml;
using namespace quorvant_xfa::model;
using text::trim;

// Looks at direct children only and takes the first match. The result refers to the same tree as
// `e`.
std::optional<El> child(El e, std::string_view local) {
    const xml::Tree& t = *e.tree;
    for (xml::Index c = t.first_child(e.index); c != xml::kNone; c = t.next_sibling(c))
        if (t.kind(c) == xml::Kind::Element && t.name(c) == local) return El{&t, c};
    return std::nullopt;
}

// Direct children in document order, and an empty list when none match.
std::vector<El> children(El e, std::string_view local) {
    std::vector<El> out;
    const xml::Tree& t = *e.tree;
    for (xml::Index c = t.first_child(e.index); c != xml::kNone; c = t.next_sibling(c))
        if (t.kind(c) == xml::Kind::Element && t.name(c) == local) out.push_back(El{&t, c});
    return out;
}

namespace {

// Calls fn(text) for every text node below `e` in document order until it returns false. The
// walk climbs back up explicitly instead of recursing.
template <class Fn> void each_text(El e, Fn&& fn) {
    const xml::Tree& t = *e.tree;
    xml::Index c = t.first_child(e.index);
    while (c != xml::kNone) {
        // Returning false ends the whole walk, not just the current branch.
        if (t.kind(c) == xml::Kind::Text && !fn(t.text(c))) return;
        if (t.first_child(c) != xml::kNone) {
            c = t.first_child(c);
            continue;
        }
        // Climbs until a node has a following sibling. Stopping at `e` keeps the walk from running
        // on into the siblings of `e` itself.
        while (c != xml::kNone && c != e.index && t.next_sibling(c) == xml::kNone)
            c = t.parent(c);
        if (c == xml::kNone || c == e.index) return;
        c = t.next_sibling(c);
    }
}

// Length by lead byte alone. A continuation byte counts as 1, so the result is never 0.
std::size_t utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

} // namespace

// Joins the text below `e`, including that of nested elements, and stops soon after kMaxText
// bytes.
std::string text_of(El e) {
    std::string out;
    each_text(e, [&](std::string_view s) {
        out.append(s);
        if (out.size() <= kMaxText) return true;
        // Steps back from the last byte within the limit to the start of its character and then
        // keeps that character whole. A three-byte character starting at kMaxText - 1 therefore
        // leaves kMaxText + 2 bytes.
        std::size_t at = kMaxText - 1;
        while (at > 0 && (static_cast<unsigned char>(out[at]) & 0xC0) == 0x80)
            --at;
        out.resize(std::min(out.size(), at + utf8_length(static_cast<unsigned char>(out[at]))));
        return false;
    });
    return out;
}

// Gives points: "25.4mm" and "1in" both give 72, and a bare "10" gives 10. An unknown unit gives
// none instead of being read as points.
std::optional<double> measure(std::string_view s) {
    s = trim(s);
    // The number ends at the first letter or percent sign, so exponents are not accepted: "1e3"
    // splits into "1" and the unknown unit "e3".
    std::size_t split = s.size();
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '%') {
            split = i;
            break;
        }
    }
    const auto number = text::decimal(trim(s.substr(0, split)), false);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    const auto unit = trim(s.substr(split));
    double factor = 0;
    if (unit.empty() || unit == "pt")
        factor = 1;
    else if (unit == "mm")
        factor = 72.0 / 25.4;
    else if (unit == "cm")
        factor = 72.0 / 2.54;
    else if (unit == "in")
        factor = 72;
    else if (unit == "px")
        factor = 0.75;
    else if (unit == "pc")
        factor = 12;
    else
        return std::nullopt;
    // Bounds the value so that later layout sums stay within a workable range; a huge number is
    // cut to the limit, not refused.
    return std::clamp(*number * factor, -100'000.0, 100'000.0);
}

// Reads a percentage with or without its sign: "150%" and "150" both give 1.5. Zero and negative
// values give none, while small and large ones are held between 0.01 and 10, so "0.5" gives 0.01.
std::optional<double> scale(std::string_view s) {
    s = trim(s);
    while (!s.empty() && s.back() == '%')
        s.remove_suffix(1);
    const auto v = text::decimal(trim(s), true);
    if (!v || !std::isfinite(*v) || *v <= 0) return std::nullopt;
    return std::clamp(*v / 100.0, 0.01, 10.0);
}

namespace {

// Copies the value, so it may outlive the tree. An attribute that is present but empty gives an
// empty string, not none.
std::optional<std::string> attr_string(El e, std::string_view name) {
    const auto v = e.attr(name);
    if (!v) return std::nullopt;
    return std::string(*v);
}

// Absent and unreadable both come back as none, so a single value_or at the caller covers the two
// cases.
std::optional<double> attr_measure(El e, std::string_view name) {
    const auto v = e.attr(name);
    return v ? measure(*v) : std::nullopt;
}

std::optional<std::int64_t> attr_count(El e, std::string_view name) {
    const auto v = e.attr(name);
    return v ? text::count(trim(*v)) : std::nullopt;
}

// min and max of an occur element by the subform rules.
std::pair<std::uint64_t, std::optional<std::uint64_t>> occur_bounds(El occur) {
    // A missing or unreadable min means 1, and a given one is held within 0 to 1000.
    const auto min_count = attr_count(occur, "min");
    const std::uint64_t min =
        min_count ? static_cast<std::uint64_t>(std::clamp<std::int64_t>(*min_count, 0, 1000)) : 1;
    std::optional<std::uint64_t> max;
    // A negative max leaves the bound open, and a missing one gives the larger of min and 1. A max
    // below min is raised to it: min 5 with max 2 gives 5 and 5.
    if (const auto m = attr_count(occur, "max")) {
        if (*m >= 0)
            max = std::max(min, static_cast<std::uint64_t>(std::min<std::int64_t>(*m, 1000)));
    } else {
        max = std::max<std::uint64_t>(min, 1);
    }
    return {min, max};
}

// Without an occur element the defaults of Occur apply.
Occur parse_occur(std::optional<El> occur) {
    if (!occur) return {};
    Occur o;
    std::tie(o.min, o.max) = occur_bounds(*occur);
    const auto initial = attr_count(*occur, "initial");
    // The start count is first raised to min and then cut to max: min 1, max 3 and initial 5 give
    // 3. Since max is not below min, the cut can't undo the raise.
    o.initial =
        initial ? std::max(o.min,
                           static_cast<std::uint64_t>(std::clamp<std::int64_t>(*initial, 0, 1000)))
                : o.min;
    if (o.max) o.initial = std::min(o.initial, *o.max);
    // Holds just when min is 0 and no readable initial count was given; an explicit initial, even
    // 0, turns it off.
    o.empty_without_data = !initial && o.min == 0;
    return o;
}

// A break without a targetType counts as one to an area.
bool targets_area(El e) {
    const auto t = e.attr("targetType");
    return !t || *t == "contentArea" || *t == "pageArea";
}

// Calls collect_page_roles, which calls back here for nested subforms; both pass on a growing
// depth, and the limit is checked there. The page areas are searched too, because page-number
// fields can stand among their nodes.
void roles_of(const Subform& s, std::vector<std::pair<std::string, PageRole>>& roles,
              std::uint64_t depth) {
    collect_page_roles(s.children, roles, depth + 1);
    if (s.page_set)
        for (const auto& area : s.page_set->areas)
            collect_page_roles(area.nodes, roles, depth + 1);
}

} // namespace

// A missing margin element gives the default Margin, and a missing inset gives 0.
Margin parse_margin(std::optional<El> e) {
    if (!e) return {};
    Margin m;
    m.top = attr_measure(*e, "topInset").value_or(0);
    m.right = attr_measure(*e, "rightInset").value_or(0);
    m.bottom = attr_measure(*e, "bottomInset").value_or(0);
    m.left = attr_measure(*e, "leftInset").value_or(0);
    return m;
}

// Reads what the node kinds share. Sizes and positions stay none when absent, so that later steps
// can tell "not given" from 0.
Common parse_common(El e) {
    Common c;
    c.name = attr_string(e, "name");
    c.id = attr_string(e, "id");
    c.x = attr_measure(e, "x");
    c.y = attr_measure(e, "y");
    c.w = attr_measure(e, "w");
    c.h = attr_measure(e, "h");
    c.min_w = attr_measure(e, "minW");
    c.max_w = attr_measure(e, "maxW");
    c.min_h = attr_measure(e, "minH");
    c.max_h = attr_measure(e, "maxH");
    c.anchor = Anchor::parse(e.attr("anchorType"));
    c.presence = parse_presence(e.attr("presence"));
    c.margin = parse_margin(child(e, "margin"));
    c.border = parse_border(child(e, "border"));
    c.font = parse_font(child(e, "font"));
    c.para = parse_para(child(e, "para"));
    if (const auto span = e.attr("colSpan")) {
        // Zero or unreadable spans keep the default, and large ones are cut to 64.
        if (const auto n = text::unsigned_count(trim(*span)); n && *n > 0)
            c.col_span = std::min<std::uint64_t>(*n, 64);
    }
    if (const auto traversal = child(e, "traversal")) {
        for (const El& tr : children(*traversal, "traverse")) {
            const auto ref = attr_string(tr, "ref");
            // A link without a target is passed over before the operation is looked at, so it
            // doesn't take the place of a later usable one.
            if (!ref || ref->empty()) continue;
            const auto op = tr.attr("operation");
            // The first link of each kind counts; "next" is the operation when none is named.
            if (!op || trim(*op) == "next") {
                if (!c.traverse_next) c.traverse_next = *ref;
            } else if (trim(*op) == "first") {
                if (!c.traverse_first) c.traverse_first = *ref;
            }
        }
    }
    return c;
}

Script parse_script(El script, std::string activity) {
    Script s;
    s.activity = std::move(activity);
    s.text = std::string(trim(text_of(script)));
    if (const auto type = script.attr("contentType")) {
        std::string lower(*type);
        for (char& ch : lower)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        // A given contentType decides by substring, so "application/x-javascript" clears the flag
        // and any other type sets it. Without the attribute the default of Script stays.
        s.form_calc = lower.find("javascript") == std::string::npos;
    }
    return s;
}

// The limit of 64 counts event elements, including those without a script that add nothing to the
// result. A missing activity is taken as "click", while an empty one stays empty.
std::vector<Script> parse_events(El e) {
    std::vector<Script> out;
    std::size_t seen = 0;
    const xml::Tree& t = *e.tree;
    for (xml::Index c = t.first_child(e.index); c != xml::kNone && seen < 64;
         c = t.next_sibling(c)) {
        if (t.kind(c) != xml::Kind::Element || t.name(c) != "event") continue;
        ++seen;
        const El event{&t, c};
        const auto script = child(event, "script");
        if (!script) continue;
        const auto activity = event.attr("activity");
        out.push_back(parse_script(*script, activity ? std::string(*activity) : "click"));
    }
    return out;
}

// None means the element is no form object or lies too deep; callers skip it and carry on with its
// siblings.
std::optional<Node> parse_node(El e, Notes& notes, std::uint64_t depth) {
    if (depth > kMaxDepth) return std::nullopt;
    const auto name = e.name();
    if (name == "subform") return Node(parse_subform(e, notes, depth));
    if (name == "subformSet") {
        Subform s = parse_subform(e, notes, depth);
        // A set is modelled as a subform. The layout is assigned after parsing because
        // parse_subform has already filled it from the attribute.
        s.layout = Layout::Tb;
        return Node(std::move(s));
    }
    if (name == "field") return Node(parse_field(e, notes));
    if (name == "draw") {
        Draw d;
        d.common = parse_common(e);
        d.value = parse_value(child(e, "value"), notes);
        return Node(std::move(d));
    }
    if (name == "area") {
        Area a;
        a.common = parse_common(e);
        const xml::Tree& t = *e.tree;
        for (xml::Index c = t.first_child(e.index); c != xml::kNone; c = t.next_sibling(c)) {
            if (t.kind(c) != xml::Kind::Element) continue;
            if (auto n = parse_node(El{&t, c}, notes, depth + 1))
                a.children.push_back(std::move(*n));
        }
        return Node(std::move(a));
    }
    if (name == "exclGroup") {
        // Only direct field children join the group; other elements inside it make no nodes.
        ExclGroup g;
        g.common = parse_common(e);
        g.layout = parse_layout(e.attr("layout"));
        for (const El f : children(e, "field"))
            g.fields.push_back(parse_field(f, notes));
        if (const auto assist = child(e, "assist")) {
            if (const auto tip = child(*assist, "toolTip")) {
                const std::string whole = text_of(*tip);
                const auto t = trim(whole);
                // A tip of nothing but spaces leaves tool_tip unset.
                if (!t.empty()) g.tool_tip = std::string(t);
            }
        }
        g.events = parse_events(e);
        return Node(std::move(g));
    }
    return std::nullopt;
}

Subform parse_subform(El e, Notes& notes, std::uint64_t depth) {
    Subform s;
    s.common = parse_common(e);
    // True for the exact word "none"; a bind without a match attribute compares unequal and gives
    // false.
    if (const auto bind = child(e, "bind")) s.data_less = bind->attr("match") == "none";
    const xml::Tree& t = *e.tree;
    for (xml::Index c = t.first_child(e.index); c != xml::kNone; c = t.next_sibling(c)) {
        if (t.kind(c) != xml::Kind::Element) continue;
        const El el{&t, c};
        if (el.name() == "pageSet") {
            // A page set is kept apart from the children, and when there are several the last one
            // stands.
            s.page_set = parse_page_set(el, notes, depth + 1);
            continue;
        }
        if (auto n = parse_node(el, notes, depth + 1)) s.children.push_back(std::move(*n));
    }
    if (const auto widths = e.attr("columnWidths")) {
        // Splits the list at white space, and stops at 256 widths. "50mm 20mm" gives about 141.7
        // and 56.7 points, and a negative width becomes 0.
        std::string_view rest = *widths;
        while (s.column_widths.size() < 256) {
            while (!rest.empty() && text::is_space(rest.front()))
                rest.remove_prefix(1);
            if (rest.empty()) break;
            std::size_t n = 0;
            while (n < rest.size() && !text::is_space(rest[n]))
                ++n;
            if (const auto w = measure(rest.substr(0, n)))
                s.column_widths.push_back(std::max(*w, 0.0));
            rest.remove_prefix(n);
        }
    }
    s.layout = parse_layout(e.attr("layout"));
    s.events = parse_events(e);
    s.occur = parse_occur(child(e, "occur"));
    for (const El b : children(e, "breakBefore"))
        if (targets_area(b)) s.break_before = true;
    // The break element is a fallback, consulted when no breakBefore has asked for a break. Here a
    // missing attribute means no break, unlike a missing targetType in targets_area.
    if (!s.break_before) {
        if (const auto b = child(e, "break")) {
            const auto before = b->attr("before");
            s.break_before = before && (*before == "contentArea" || *before == "pageArea");
        }
    }
    for (const El b : children(e, "breakAfter"))
        if (targets_area(b)) s.break_after = true;
    if (const auto overflow = child(e, "overflow")) {
        if (const auto leader = overflow->attr("leader"); leader && !leader->empty())
            s.overflow_leader = std::string(*leader);
    }
    return s;
}

// Returns a flat list of page areas, with those of nested page sets behind the set's own.
PageSet parse_page_set(El e, Notes& notes, std::uint64_t depth) {
    PageSet set;
    const xml::Tree& t = *e.tree;
    for (const El pa : children(e, "pageArea")) {
        PageArea area;
        // 612 by 792 points is US Letter, used for whichever side the medium leaves out.
        double short_side = 612, long_side = 792;
        bool landscape = false;
        if (const auto medium = child(pa, "medium")) {
            // The lower bound of 1 also matters further down, where the page size is the upper end
            // of a clamp whose lower end is 1; std::clamp needs its ends in order.
            short_side = std::clamp(attr_measure(*medium, "short").value_or(612), 1.0, 14'400.0);
            long_side = std::clamp(attr_measure(*medium, "long").value_or(792), 1.0, 14'400.0);
            const auto o = medium->attr("orientation");
            landscape = o && *o == "landscape";
        }
        // Landscape swaps the sides, so the defaults become 792 wide and 612 high.
        area.width = landscape ? long_side : short_side;
        area.height = landscape ? short_side : long_side;
        for (xml::Index c = t.first_child(pa.index); c != xml::kNone; c = t.next_sibling(c)) {
            if (t.kind(c) != xml::Kind::Element) continue;
            const El el{&t, c};
            if (el.name() == "contentArea") {
                Rect r;
                r.x = attr_measure(el, "x").value_or(0);
                r.y = attr_measure(el, "y").value_or(0);
                // A content area is no larger than the page, but its position is not limited here.
                r.w = std::clamp(attr_measure(el, "w").value_or(area.width), 1.0, area.width);
                r.h = std::clamp(attr_measure(el, "h").value_or(area.height), 1.0, area.height);
                area.content_areas.push_back(r);
                continue;
            }
            if (auto n = parse_node(el, notes, depth + 1)) area.nodes.push_back(std::move(*n));
        }
        // Layout gets at least one content area per page: without any, the whole page serves as
        // one.
        if (area.content_areas.empty())
            area.content_areas.push_back({0, 0, area.width, area.height});
        if (const auto occur = child(pa, "occur")) {
            // An occur element follows the same rules as for subforms, with a min of 1 when it
            // names none. Without the element the page may be used from zero times up to without
            // limit.
            std::tie(area.min, area.max) = occur_bounds(*occur);
        } else {
            area.min = 0;
            area.max = std::nullopt;
        }
        area.name = attr_string(pa, "name");
        set.areas.push_back(std::move(area));
    }
    if (depth < kMaxDepth) {
        for (const El nested : children(e, "pageSet")) {
            PageSet inner = parse_page_set(nested, notes, depth + 1);
            for (auto& a : inner.areas)
                set.areas.push_back(std::move(a));
        }
    }
    return set;
}

void collect_page_roles(const std::vector<Node>& nodes,
                        std::vector<std::pair<std::string, PageRole>>& roles, std::uint64_t depth) {
    if (depth > kMaxDepth) return;
    for (const Node& n : nodes) {
        if (const auto* s = n.subform()) {
            roles_of(*s, roles, depth);
        } else if (const auto* a = n.area()) {
            collect_page_roles(a->children, roles, depth + 1);
        } else if (const auto* f = n.field()) {
            // The first event with one of these activities decides; later ones of the field are
            // not looked at.
            const auto event =
                std::find_if(f->events.begin(), f->events.end(), [](const Script& e) {
                    return e.activity == "layoutReady" || e.activity == "ready";
                });
            // A role is recorded by id, so a field without one can't take part.
            if (event == f->events.end() || !f->common.id) continue;
            std::optional<PageRole> role;
            // Tested before the page number, so a script that mentions both, as for "page 1 of 3",
            // counts as the page count.
            if (event->text.find("pageCount") != std::string::npos)
                role = PageRole::Count;
            else if (event->text.find("layout.page(") != std::string::npos ||
                     event->text.find("layout.absPage(") != std::string::npos)
                role = PageRole::Number;
            if (role) roles.emplace_back(*f->common.id, *role);
        }
    }
}

namespace {

bool saved_kind(std::string_view name) {
    return name == "area" || name == "draw" || name == "field" || name == "subform" ||
           name == "exclGroup" || name == "subformSet";
}

// A node's children for the saved-state walk, when it has any.
std::vector<Node>* children_of(Node& n) {
    // The other kinds give null, and the caller then treats the node as a leaf.
    if (auto* s = n.subform()) return &s->children;
    if (auto* a = n.area()) return &a->children;
    return nullptr;
}

} // namespace

// Lays saved settings over template nodes by pairing names in order: the second saved "row" goes
// with the second template "row", and a third without a partner is ignored. Nodes are changed in
// place and none are added or removed.
void apply_saved_state(std::vector<Node>& nodes, El saved, std::uint64_t depth) {
    if (depth > kMaxDepth) return;
    // Where each name stands among the template nodes, so that a wide level costs one pass.
    std::map<std::string_view, std::vector<std::size_t>> positions;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (const auto& own = nodes[i].common().name) positions[*own].push_back(i);
    std::map<std::string_view, std::size_t> counts;
    const xml::Tree& t = *saved.tree;
    for (xml::Index c = t.first_child(saved.index); c != xml::kNone; c = t.next_sibling(c)) {
        if (t.kind(c) != xml::Kind::Element || !saved_kind(t.name(c))) continue;
        const El el{&t, c};
        const auto name = el.attr("name");
        if (!name || name->empty()) continue;
        // Counts per name across the different kinds of element, just as the positions above do,
        // so both sides number alike.
        const std::size_t k = counts[*name]++;
        const auto at = positions.find(*name);
        if (at == positions.end() || k >= at->second.size()) continue;
        Node* target = &nodes[at->second[k]];
        // Without the attribute the template's own presence stays.
        if (const auto presence = el.attr("presence"))
            target->common().presence = parse_presence(presence);
        if (auto* list = children_of(*target)) {
            apply_saved_state(*list, el, depth + 1);
        } else if (auto* f = target->field()) {
            // An unknown word leaves the template's access as it is.
            if (const auto access = el.attr("access")) {
                if (*access == "open")
                    f->access = Access::Open;
                else if (*access == "readOnly")
                    f->access = Access::ReadOnly;
                else if (*access == "protected")
                    f->access = Access::Protected;
                else if (*access == "nonInteractive")
                    f->access = Access::NonInteractive;
            }
            // Saved text can replace an existing caption but doesn't create one.
            if (!f->caption) continue;
            const auto caption = child(el, "caption");
            const auto value = caption ? child(*caption, "value") : std::nullopt;
            const auto text = value ? child(*value, "text") : std::nullopt;
            if (!text) continue;
            // Requires the text element to begin with a text node. An empty element is passed
            // over, so the template's caption is kept.
            const xml::Index first = t.first_child(text->index);
            if (first == xml::kNone || t.kind(first) != xml::Kind::Text) continue;
            f->caption->value = Value::Text{std::string(t.text(first))};
        }
    }
}

namespace {

// The form objects of the template element at `tmpl`: its elements that become laid-out
// objects, counted over the reader's tree before any model node is built.
std::uint64_t form_objects(const xml::Tree& t, xml::Index tmpl) {
    // Finds where the subtree ends: the next sibling of the template, or of its nearest ancestor
    // that has one. Nodes lie in document order, so the indexes between are the template and its
    // descendants, and with no such sibling the range runs to the end of the tree.
    xml::Index end = xml::kNone;
    for (xml::Index at = tmpl; at != xml::kNone && end == xml::kNone; at = t.parent(at)) {
        end = t.next_sibling(at);
        if (at == 0) break;
    }
    const std::size_t stop = end == xml::kNone ? t.size() : static_cast<std::size_t>(end);
    std::uint64_t count = 0;
    for (std::size_t i = static_cast<std::size_t>(tmpl); i < stop; ++i) {
        const auto at = static_cast<xml::Index>(i);
        if (t.kind(at) != xml::Kind::Element) continue;
        const auto name = t.name(at);
        if (name == "draw" || name == "field" || name == "subform" || name == "exclGroup" ||
            name == "area" || name == "subformSet")
            ++count;
    }
    return count;
}

// Whether `i` lies inside the element `top`.
bool inside_element(const xml::Tree& t, xml::Index i, xml::Index top) {
    // An element counts as inside itself. The climb is bounded by the nesting depth that parse has
    // already enforced.
    for (std::size_t k = 0; i != xml::kNone && k <= kMaxXmlDepth; ++k) {
        if (i == top) return true;
        i = t.parent(i);
    }
    return false;
}

// The named scripts of every `<variables>` element of the template, in document order.
void read_script_objects(const xml::Tree& t, xml::Index top, std::vector<ScriptObject>& out) {
    constexpr std::size_t kMaxScriptObjects = 256;
    for (xml::Index i = top + 1; i < t.size() && out.size() < kMaxScriptObjects; ++i) {
        if (t.kind(i) != xml::Kind::Element) continue;
        // A text element holds a plain value and a script element holds code; both end up in the
        // same list, told apart by the last flag.
        const bool value = t.name(i) == "text";
        if (!value && t.name(i) != "script") continue;
        const xml::Index up = t.parent(i);
        if (up == xml::kNone || t.kind(up) != xml::Kind::Element || t.name(up) != "variables")
            continue;
        if (!inside_element(t, up, top)) break;  // past the template: another packet
        const El e{&t, i};
        const auto name = e.attr("name");
        if (!name || name->empty()) continue;
        // The first object of a name wins, even when a value and a script share it.
        if (std::any_of(out.begin(), out.end(),
                        [&](const ScriptObject& o) { return o.name == *name; }))
            continue;
        if (value) {
            // The text is kept exactly as written, whereas parse_script trims a script's text.
            out.push_back(ScriptObject{std::string(*name), text_of(e), false, true});
            continue;
        }
        // The activity is empty because no event triggers these scripts.
        Script s = parse_script(e, "");
        out.push_back(ScriptObject{std::string(*name), std::move(s.text), s.form_calc, false});
    }
}

} // namespace

// Any returned error ends the read with no partial model. On success the notes gathered along the
// way come back beside the form.
Result<std::pair<Template, Notes>> parse(std::string_view text) {
    // Measured on the raw text, so that excessive nesting is refused before a tree is built.
    const std::uint64_t depth = xml_nesting_depth(text);
    if (depth > kMaxXmlDepth)
        return std::unexpected(XfaError::template_error(
            fmt::format("the template nests XML elements {} deep, past the {} the reader accepts",
                        depth, kMaxXmlDepth)));
    auto read = read_xfa_xml(text);
    if (!read) return std::unexpected(XfaError::template_error("template XML: " + read.error()));
    // The tree belongs to `read`, which lives to the end of this function; the elements below all
    // point into it.
    const xml::Tree& t = read->tree;
    const xml::Index root = t.root();
    if (root == xml::kNone)
        return std::unexpected(XfaError::template_error("no <template> element"));

    // The document's elements are stored in document order, the root element first.
    const auto qualifies = [&](xml::Index i) {
        // The name alone is not enough: the element also needs the template namespace or a subform
        // child, so an unrelated element called "template" is passed over.
        if (t.kind(i) != xml::Kind::Element || t.name(i) != "template") return false;
        return t.ns(i).find("xfa-template") != std::string_view::npos ||
               child(El{&t, i}, "subform").has_value();
    };
    std::optional<El> tmpl;
    for (xml::Index i = root; i < t.size() && !tmpl; ++i)
        if (qualifies(i)) tmpl = El{&t, i};
    if (!tmpl) return std::unexpected(XfaError::template_error("no <template> element"));
    // Every form object takes a place in the layout, whose pages hold at most kMaxItems of
    // them: a template past that can never be shown whole, and its model alone would take
    // gigabytes, so it is refused before one node is built.
    if (const auto objects = form_objects(t, tmpl->index); objects > layout::kMaxItems)
        return std::unexpected(XfaError::template_error(fmt::format(
            "the template holds {} form objects, more than the {} its {} pages can lay out",
            objects, layout::kMaxItems, layout::kMaxPages)));
    // The first subform of the template becomes the root; further ones beside it are not read.
    const auto root_subform = child(*tmpl, "subform");
    if (!root_subform)
        return std::unexpected(XfaError::template_error("the template has no root subform"));

    Notes notes;
    Template form;
    form.root = parse_subform(*root_subform, notes, 0);
    // A page set inside the root subform takes precedence over one placed beside it.
    if (!form.root.page_set) {
        if (const auto set = child(*tmpl, "pageSet"))
            form.root.page_set = parse_page_set(*set, notes, 0);
    }

    // The saved state is a separate packet in the same text. The first form element with the
    // matching namespace is used and the search ends there, even if it holds no subform.
    for (xml::Index i = root + 1; i < t.size(); ++i) {
        if (t.kind(i) != xml::Kind::Element || t.name(i) != "form" ||
            t.ns(i).find("xfa-form") == std::string_view::npos)
            continue;
        if (const auto saved = child(El{&t, i}, "subform")) {
            // The root has no sibling list to be matched in, so its presence is carried over here,
            // without comparing names.
            if (const auto presence = saved->attr("presence"))
                form.root.common.presence = parse_presence(presence);
            apply_saved_state(form.root.children, *saved, 0);
        }
        break;
    }

    bind_items(form, t, notes);
    read_script_objects(t, tmpl->index, form.script_objects);
    // Has to follow the page set fallback above, or the fields of those page areas would be
    // missed.
    roles_of(form.root, form.page_roles, 0);
    return std::make_pair(std::move(form), std::move(notes));
}

} // namespace quorvant_xfa::parse
