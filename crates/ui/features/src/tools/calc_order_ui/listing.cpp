// The listing of one document revision: row texts, read links, the problem summary and moves.

#include <algorithm>
#include <numeric>
#include <set>
#include <unordered_map>

#include "quorvant_engine/document.hpp"
#include "quorvant_forms/af.hpp"
#include "quorvant_forms/af/format.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/tools/calc_order_ui.hpp"

namespace quorvant_ui::tools::calc_order_ui {
namespace {

using quorvant_forms::Field;

// Turns the engine's calculation order into what the panel shows. build() computes the order,
// makes a row for each calculated field with row_of() and then derives the read links with
// links_of(). summary() works from that finished listing and gathers early fields, unlisted fields
// and loop groups. move() changes nothing itself but returns the full list of names in the new
// order. Text from the document passes through one_line() where it could be long or span several
// lines.
constexpr std::size_t kOneLine = 200;

// The length of the UTF-8 sequence starting with `lead` (1 for a stray byte).
std::size_t seq_len(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    // Bytes from 0xF8 up fail the test above and land here, where they count as one stray byte.
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

// The width in bytes of a white-space character at `i`, 0 when there is none. Covers ASCII
// space and controls, NEL, NBSP and the general-punctuation spaces.
std::size_t space_at(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c == 0xC2 && i + 1 < s.size()) {
        const auto d = static_cast<unsigned char>(s[i + 1]);
        return d == 0x85 || d == 0xA0 ? 2 : 0;
    }
    if (c == 0xE1 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x9A &&
        static_cast<unsigned char>(s[i + 2]) == 0x80)
        return 3;
    if (c == 0xE2 && i + 2 < s.size()) {
        const auto d = static_cast<unsigned char>(s[i + 1]);
        const auto e = static_cast<unsigned char>(s[i + 2]);
        // In UTF-8 these are U+2000 to U+200A, the line and paragraph separators U+2028 and
        // U+2029, and the narrow no-break space U+202F.
        if (d == 0x80 && (e <= 0x8A || e == 0xA8 || e == 0xA9 || e == 0xAF)) return 3;
        if (d == 0x81 && e == 0x9F) return 3;
    }
    if (c == 0xE3 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        static_cast<unsigned char>(s[i + 2]) == 0x80)
        return 3;
    return 0;
}

std::string_view trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n' || s[b] == '\f' || s[b] == '\v')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n' || s[e - 1] == '\f' || s[e - 1] == '\v')) --e;
    return s.substr(b, e - b);
}

// The first line of a script that is not blank, through one_line.
std::string first_script_line(std::string_view script) {
    std::size_t at = 0;
    // An empty script still passes once, finds an empty line and leaves through the break below,
    // giving an empty string.
    while (at <= script.size()) {
        std::size_t end = script.find('\n', at);
        if (end == std::string_view::npos) end = script.size();
        std::string_view line = script.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Trimming serves only the blank test. The whole line goes to one_line, which drops the
        // outer spaces itself.
        if (!trim(line).empty()) return one_line(line);
        if (end == script.size()) break;
        at = end + 1;
    }
    return {};
}

// Indexed by the operation number of a simple calculation, so the sequence must match that
// numbering. row_of checks that the number is below 5 first.
constexpr std::string_view kOps[] = {"sum", "product", "average", "min", "max"};

}  // namespace

// Squeezes each run of white space to one space, drops it at both ends and stops at kOneLine
// characters without an ellipsis. "  a \n b " becomes "a b". Characters are counted as UTF-8
// sequences, not bytes, so the cut never splits a valid one.
std::string one_line(std::string_view text) {
    std::string out;
    std::size_t chars = 0;
    bool pending_space = false;
    std::size_t i = 0;
    while (i < text.size() && chars < kOneLine) {
        if (const std::size_t w = space_at(text, i)) {
            // A space is only noted here and written when another character follows, which is how
            // trailing ones vanish. Leading ones are never noted, because `out` is still empty.
            pending_space = !out.empty();
            i += w;
            continue;
        }
        if (pending_space) {
            out += ' ';
            pending_space = false;
            // The joining space counts towards the limit too, so text can end right after it.
            if (++chars >= kOneLine) break;
        }
        // A sequence cut short by the end of the text is clamped, so `i` never runs past the end.
        const std::size_t n = std::min(seq_len(static_cast<unsigned char>(text[i])), text.size() - i);
        out.append(text.substr(i, n));
        i += n;
        ++chars;
    }
    return out;
}

std::string names(std::span<const std::string> list) {
    if (list.empty()) return {};
    if (list.size() == 1) return list.front();
    std::string joined;
    // Seven or more names show the first six and an ellipsis. Three give "a, b and c", with the
    // joining word left to the translation.
    if (list.size() >= 7) {
        for (std::size_t i = 0; i < 6; ++i) {
            if (i) joined += ", ";
            joined += list[i];
        }
        return joined + ", \u2026";
    }
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        if (i) joined += ", ";
        joined += list[i];
    }
    return i18n::fmt(i18n::t("{names} and {last}"), {{"names", joined}, {"last", list.back()}});
}

// The list's own hover wins over the hover on the page, and the fallback counts only when neither
// is set.
std::optional<std::string> CalcOrderView::focus(const std::optional<std::string>& fallback) const {
    if (hovered) return hovered;
    if (page_hovered) return page_hovered;
    return fallback;
}

ListedRow row_of(const co::CalculatedField& calculated, const Field* field) {
    ListedRow row;
    for (const auto& issue : calculated.issues) {
        // A loop outranks a too-early read whatever the order of the issues: it always overwrites
        // the badge, while TooEarly only replaces None.
        if (std::holds_alternative<co::CalculationIssue::Loop>(issue.base())) row.badge = RowBadge::Loop;
        else if (std::holds_alternative<co::CalculationIssue::TooEarly>(issue.base()) &&
                 row.badge == RowBadge::None)
            row.badge = RowBadge::TooEarly;
    }
    // Without a matching field the row still carries its badge, with no value or formula.
    if (!field) return row;
    if (field->kind != quorvant_forms::FieldKind::Text) {
        row.value = one_line(field->display_value());
    } else if (!field->value.empty()) {
        row.value = one_line(quorvant_forms::af::format::format_value(field->actions.format, field->value.front()));
    }
    const auto& calc = field->actions.calculate.base();
    // Operation 0 over a and b gives "= sum(a, b)". A number outside kOps leaves the formula
    // empty.
    if (const auto* s = std::get_if<quorvant_forms::af::Calculate::Simple>(&calc); s && s->op < 5) {
        std::string f = "= ";
        f += kOps[s->op];
        f += '(';
        for (std::size_t i = 0; i < s->names.size(); ++i) {
            if (i) f += ", ";
            f += s->names[i];
        }
        row.formula = f + ')';
    } else if (const auto* n = std::get_if<quorvant_forms::af::Calculate::FieldNotation>(&calc)) {
        row.formula = "= " + one_line(n->text);
    } else if (std::holds_alternative<quorvant_forms::af::Calculate::None>(calc) &&
               field->actions.calculate_script) {
        row.formula = first_script_line(*field->actions.calculate_script);
        // Marks the text as the first line of a script, not a formula in the "= ..." form.
        row.formula_is_script = true;
    }
    return row;
}

// A read can name a field or a parent of fields. Reading "total" links "total", "total.a" and
// "total.b", but not "totals".
std::vector<Link> links_of(const co::CalculationOrder& order, std::span<const Field> fields) {
    std::vector<std::string_view> sorted;
    sorted.reserve(fields.size());
    for (const Field& f : fields) sorted.push_back(f.name);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<Link> links;
    for (const auto& c : order.calculated) {
        // Starts afresh for each calculated field: reads of both "total" and "total.a" link
        // "total.a" once, while another field may link it again.
        std::set<std::string_view> made;
        auto kind_for = [&](std::string_view n) {
            for (const auto& issue : c.issues)
                if (const auto* l = std::get_if<co::CalculationIssue::Loop>(&issue.base()))
                    if (std::find(l->names.begin(), l->names.end(), n) != l->names.end()) return LinkKind::Loop;
            for (const auto& issue : c.issues)
                if (const auto* e = std::get_if<co::CalculationIssue::TooEarly>(&issue.base()); e && e->name == n)
                    return LinkKind::TooEarly;
            return LinkKind::Plain;
        };
        auto add = [&](std::string_view n) {
            // The limit covers the links of all fields together, not each field.
            if (links.size() >= kMaxLinks || !made.insert(n).second) return;
            links.push_back(Link{std::string(n), c.name, kind_for(n)});
        };
        for (const std::string& r : c.reads) {
            if (links.size() >= kMaxLinks) return links;
            auto it = std::lower_bound(sorted.begin(), sorted.end(), std::string_view(r));
            if (it != sorted.end() && *it == r) add(*it++);
            const std::string prefix = r + '.';
            // Searches again instead of walking on from the exact match, because names such as
            // "total-x" sort between "total" and "total.". Starting at `it` is enough, since the
            // prefix sorts after the bare name.
            for (it = std::lower_bound(it, sorted.end(), std::string_view(prefix));
                 it != sorted.end() && it->starts_with(prefix); ++it)
                add(*it);
        }
    }
    return links;
}

std::shared_ptr<const Listed> build(const quorvant_engine::document::Document& doc) {
    auto out = std::make_shared<Listed>();
    // Lets `fields` bind to an empty list by reference when the document has none, without copying
    // a vector in either case.
    static const std::vector<Field> none;
    const std::vector<Field>& fields = doc.fields ? *doc.fields : none;
    if (!doc.editor) return out;
    out->order = co::calculation_order(doc.editor->doc, fields);
    std::unordered_map<std::string_view, const Field*> by_name;
    by_name.reserve(fields.size());
    // try_emplace keeps the first of several fields with the same name. The keys view the names
    // inside `fields`, so the map must not outlive them.
    for (const Field& f : fields) by_name.try_emplace(f.name, &f);
    out->rows.reserve(out->order.calculated.size());
    for (const auto& c : out->order.calculated) {
        const auto it = by_name.find(c.name);
        out->rows.push_back(row_of(c, it == by_name.end() ? nullptr : it->second));
    }
    out->links = links_of(out->order, fields);
    return out;
}

Summary summary(const Listed& listed) {
    Summary s;
    const auto& fields = listed.order.calculated;
    const std::size_t n = fields.size();
    for (const auto& f : fields) {
        std::vector<std::string> later;
        for (const auto& issue : f.issues)
            if (const auto* e = std::get_if<co::CalculationIssue::TooEarly>(&issue.base())) later.push_back(e->name);
        if (!later.empty()) s.too_early.emplace_back(f.name, std::move(later));
        if (!f.listed) s.unlisted.push_back(f.name);
    }
    // Loop groups: a disjoint set over positions, the larger root under the smaller.
    std::vector<std::size_t> parent(n);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    auto root = [&](std::size_t i) {
        // Follows parents to the root. The step limit bounds the walk by the number of fields.
        for (std::size_t steps = 0; parent[i] != i && steps < n; ++steps) i = parent[i];
        return i;
    };
    std::unordered_map<std::string_view, std::size_t> position;
    position.reserve(n);
    for (std::size_t i = 0; i < n; ++i) position[fields[i].name] = i;
    std::vector<bool> looped(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        for (const auto& issue : fields[i].issues) {
            const auto* l = std::get_if<co::CalculationIssue::Loop>(&issue.base());
            if (!l) continue;
            // Only fields with a loop issue of their own are listed in a group. One that is merely
            // named by another's issue can join sets but is left out below.
            looped[i] = true;
            for (const std::string& name : l->names) {
                const auto it = position.find(name);
                if (it == position.end()) continue;
                const std::size_t a = root(i), b = root(it->second);
                // Keeps the lowest position as the root. If field 1 reports a loop with field 3,
                // parent[3] becomes 1 and both end up in one group.
                if (a != b) parent[std::max(a, b)] = std::min(a, b);
            }
        }
    }
    std::unordered_map<std::size_t, std::size_t> group_of_root;
    for (std::size_t i = 0; i < n; ++i) {
        if (!looped[i]) continue;
        const std::size_t r = root(i);
        // Groups are numbered as their first member turns up, so loops and their members both
        // follow the calculation order.
        auto [it, fresh] = group_of_root.try_emplace(r, s.loops.size());
        if (fresh) s.loops.emplace_back();
        s.loops[it->second].push_back(fields[i].name);
    }
    bool in_place = true;
    // Each entry of fixed_order is a current position, so the order is already right only if entry
    // i is i. {0, 2, 1} means something has to move.
    for (std::size_t i = 0; i < listed.order.fixed_order.size(); ++i)
        if (listed.order.fixed_order[i] != i) in_place = false;
    s.needs_fixing = !listed.order.stale.empty() || !s.unlisted.empty() || !in_place;
    return s;
}

std::optional<std::vector<std::string>> move(const co::CalculationOrder& order, std::size_t from,
                                             std::size_t to) {
    const std::size_t n = order.calculated.size();
    // A move to the same place or outside the list yields no new order, which also covers an empty
    // list.
    if (from == to || from >= n || to >= n) return std::nullopt;
    std::vector<std::string> names;
    names.reserve(n);
    for (const auto& f : order.calculated) names.push_back(f.name);
    std::string moved = std::move(names[from]);
    names.erase(names.begin() + static_cast<std::ptrdiff_t>(from));
    // `to` is the final position, as the name has already been taken out: moving 0 to 2 in a, b,
    // c, d gives b, c, a, d. The largest `to`, n - 1, is now the end and still a valid place to
    // insert.
    names.insert(names.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
    return names;
}

}  // namespace quorvant_ui::tools::calc_order_ui
