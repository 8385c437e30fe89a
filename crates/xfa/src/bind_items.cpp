// Choice-list items taken from the form's data: the SOM references of `<bindItems>` followed over
// the datasets element of the XFA text, with every step of the walk counted against one budget.
#include "quorvant_xfa/parse.hpp"

#include "text.hpp"

#include <fmt/format.h>

#include <map>
#include <tuple>

namespace quorvant_xfa::parse {

namespace xml = quorvant_platform::xml;
using namespace quorvant_xfa::model;
using text::trim;

namespace {

// Over the whole form: data nodes looked at, and bytes of item text kept.
constexpr std::uint64_t kMaxBindVisits = 4'000'000;
constexpr std::uint64_t kMaxBindBytes = 16u << 20;
// The most nodes one step of a reference carries to the next.
constexpr std::size_t kMaxBindFrontier = 100'000;
constexpr std::size_t kMaxBindNotes = 100;

// An element of the data, or one of its attributes (a data value of its own).
struct Hit {
    xml::Index element = xml::kNone;
    std::optional<std::size_t> attribute;
};

// One step of a reference: the name to match ("*" any element) and which of the matches.
struct Step {
    std::string_view name;
    bool all = false;
    std::uint64_t index = 0;
};

// The steps of `som`, split at dots outside brackets; none when a step is empty or holds what
// this lookup does not follow (relative indexes, predicates, class names).
std::optional<std::vector<Step>> steps_of(std::string_view som) {
    std::vector<Step> out;
    std::size_t at = 0;
    while (at <= som.size()) {
        std::size_t end = at;
        int depth = 0;
        while (end < som.size() && (depth > 0 || som[end] != '.')) {
            if (som[end] == '[') ++depth;
            if (som[end] == ']') --depth;
            ++end;
        }
        std::string_view step = trim(som.substr(at, end - at));
        if (step.empty()) return std::nullopt;
        Step s;
        if (const auto open = step.find('['); open != std::string_view::npos) {
            if (step.back() != ']') return std::nullopt;
            const auto inside = trim(step.substr(open + 1, step.size() - open - 2));
            s.name = trim(step.substr(0, open));
            if (inside == "*") {
                s.all = true;
            } else {
                const auto n = text::unsigned_count(inside);
                if (!n) return std::nullopt;
                s.index = *n;
            }
        } else {
            s.name = step;
        }
        if (s.name.empty() || s.name.front() == '#' || s.name.front() == '@' ||
            s.name.find_first_of("[]()=<>\"' ") != std::string_view::npos)
            return std::nullopt;
        out.push_back(s);
        at = end + 1;
    }
    return out;
}

class DataLookup {
  public:
    DataLookup(const xml::Tree& t, xml::Index datasets) : t_(t), datasets_(datasets) {
        data_ = first_element(datasets, "data");
        if (data_ != xml::kNone) record_ = first_element(data_, {});
    }

    bool exhausted() const { return visits_ > kMaxBindVisits; }

    // The nodes `som` names, from `from` for a relative reference; at most `most` of them, or
    // none when the budget ran out on the way.
    std::vector<Hit> resolve(std::string_view som, std::optional<Hit> from, std::size_t most) {
        auto steps = steps_of(som);
        if (!steps) return {};
        std::span<const Step> rest(*steps);
        std::vector<Hit> frontier;
        const auto start = [&](xml::Index e, std::size_t taken) {
            if (e != xml::kNone) frontier.push_back(Hit{e, std::nullopt});
            rest = rest.subspan(taken);
        };
        const auto first = rest.front().name;
        if (first == "$") {
            if (from) frontier.push_back(*from);
            rest = rest.subspan(1);
        } else if (first == "$data") {
            start(data_, 1);
        } else if (first == "$record") {
            start(record_, 1);
        } else if (first.front() == '!') {
            // "!name" is the datasets' child `name`.
            frontier.push_back(Hit{datasets_, std::nullopt});
            (*steps)[0].name = first.substr(1);
            if ((*steps)[0].name.empty()) return {};
        } else if (first == "xfa" && rest.size() >= 2) {
            const auto second = rest[1].name;
            if (second == "datasets")
                start(datasets_, 2);
            else if (second == "record")
                start(record_, 2);
            else
                return {};
        } else if (first.front() == '$' || first == "xfa") {
            return {};
        } else if (from) {
            frontier.push_back(*from);
        } else {
            start(record_, 0);
        }
        for (const Step& s : rest) {
            std::vector<Hit> next;
            const std::size_t cap = &s == &rest.back() ? most : kMaxBindFrontier;
            for (const Hit& h : frontier) {
                if (h.attribute) continue; // a value has no children
                if (!step(h.element, s, next, cap) || next.size() >= cap) break;
            }
            if (exhausted()) return {};
            frontier = std::move(next);
            if (frontier.empty()) break;
        }
        if (frontier.size() > most) frontier.resize(most);
        return frontier;
    }

    // A node's text: an attribute's value, or the texts directly inside an element; none when
    // the budget ran out.
    std::optional<std::string> value_of(const Hit& h) {
        if (h.attribute) return std::string(t_.attribute(h.element, *h.attribute).value);
        std::string out;
        for (xml::Index c = t_.first_child(h.element); c != xml::kNone; c = t_.next_sibling(c)) {
            if (++visits_ > kMaxBindVisits) return std::nullopt;
            if (t_.kind(c) == xml::Kind::Text) out.append(t_.text(c));
            if (out.size() > kMaxText) return std::nullopt;
        }
        return out;
    }

  private:
    xml::Index first_element(xml::Index parent, std::string_view name) {
        for (xml::Index c = t_.first_child(parent); c != xml::kNone; c = t_.next_sibling(c))
            if (t_.kind(c) == xml::Kind::Element && (name.empty() || t_.name(c) == name)) return c;
        return xml::kNone;
    }

    // Adds the matches of `s` below `e` to `out`, at most up to `cap` in all; false when the
    // budget ran out.
    bool step(xml::Index e, const Step& s, std::vector<Hit>& out, std::size_t cap) {
        std::uint64_t seen = 0;
        for (xml::Index c = t_.first_child(e); c != xml::kNone; c = t_.next_sibling(c)) {
            if (++visits_ > kMaxBindVisits) return false;
            if (t_.kind(c) != xml::Kind::Element || (s.name != "*" && t_.name(c) != s.name))
                continue;
            if (s.all || seen == s.index) out.push_back(Hit{c, std::nullopt});
            ++seen;
            if (out.size() >= cap || (!s.all && seen > s.index)) return true;
        }
        // No element of that name: an attribute of it, the one value of its kind.
        if (seen == 0 && (s.all || s.index == 0)) {
            const std::size_t n = t_.attribute_count(e);
            for (std::size_t k = 0; k < n; ++k) {
                if (++visits_ > kMaxBindVisits) return false;
                if (t_.attribute(e, k).name == s.name) {
                    out.push_back(Hit{e, k});
                    break;
                }
            }
        }
        return true;
    }

    const xml::Tree& t_;
    xml::Index datasets_;
    xml::Index data_ = xml::kNone;
    xml::Index record_ = xml::kNone;
    std::uint64_t visits_ = 0;
};

struct Resolved {
    std::vector<std::string> labels, values;
    bool truncated = false;
    std::uint64_t bytes = 0;
};

class Binder {
  public:
    Binder(DataLookup& lookup, Notes& notes) : lookup_(lookup), notes_(notes) {}

    void subform(Subform& s, std::uint64_t depth) {
        nodes(s.children, depth + 1);
        if (s.page_set)
            for (auto& area : s.page_set->areas)
                nodes(area.nodes, depth + 1);
    }

  private:
    void nodes(std::vector<Node>& list, std::uint64_t depth) {
        if (depth > kMaxDepth) return;
        for (Node& n : list) {
            if (auto* s = n.subform()) {
                subform(*s, depth);
            } else if (auto* a = n.area()) {
                nodes(a->children, depth + 1);
            } else if (auto* f = n.field()) {
                field(*f);
            } else if (auto* g = n.excl_group()) {
                for (Field& gf : g->fields)
                    field(gf);
            }
        }
    }

    void field(Field& f) {
        if (!f.bind_items || stopped_) return;
        const ItemsBinding& b = *f.bind_items;
        const auto key = std::make_tuple(b.ref, b.label_ref.value_or(""), b.value_ref.value_or(""));
        auto found = cache_.find(key);
        if (found == cache_.end()) {
            auto r = resolve(b);
            if (!r || !charge(r->bytes)) {
                stop();
                return;
            }
            found = cache_.emplace(key, std::move(*r)).first;
        }
        const Resolved& r = found->second;
        if (r.labels.empty()) return;
        if (!charge(r.bytes)) {
            stop();
            return;
        }
        f.items = r.labels;
        f.save_items = r.values;
        if (r.truncated && notes_.size() < kMaxBindNotes)
            notes_.push_back(fmt::format("{} has more than {} items; the rest are left out",
                                         f.common.name ? "the choice list " + *f.common.name
                                                       : std::string("a choice list"),
                                         kMaxChoiceItems));
    }

    std::optional<Resolved> resolve(const ItemsBinding& b) {
        Resolved r;
        auto hits = lookup_.resolve(b.ref, std::nullopt, kMaxChoiceItems + 1);
        if (lookup_.exhausted()) return std::nullopt;
        if (hits.size() > kMaxChoiceItems) {
            hits.resize(kMaxChoiceItems);
            r.truncated = true;
        }
        // Without one of the two, both name the same text; without either, the node's own.
        const std::string label_ref = b.label_ref.value_or(b.value_ref.value_or("$"));
        const std::string value_ref = b.value_ref.value_or(label_ref);
        for (const Hit& h : hits) {
            auto label = text_at(label_ref, h);
            auto value = text_at(value_ref, h);
            if (lookup_.exhausted()) return std::nullopt;
            if (!label && !value) continue;
            if (!label) label = value;
            if (!value) value = label;
            r.bytes += label->size() + value->size();
            if (r.bytes > kMaxBindBytes) return std::nullopt;
            r.labels.push_back(std::move(*label));
            r.values.push_back(std::move(*value));
        }
        return r;
    }

    std::optional<std::string> text_at(const std::string& ref, const Hit& h) {
        const auto found = lookup_.resolve(ref, h, 1);
        if (found.empty()) return std::nullopt;
        return lookup_.value_of(found.front());
    }

    // Counts item text kept, in the lookups' results and in every list's copy of one.
    bool charge(std::uint64_t bytes) {
        bytes_ += bytes;
        return bytes_ <= kMaxBindBytes;
    }

    void stop() {
        stopped_ = true;
        notes_.push_back(fmt::format(
            "the choice lists take their items from more of the form's data than the {} data "
            "nodes and {} MB read for them; the lists past that keep the template's items",
            kMaxBindVisits, kMaxBindBytes >> 20));
    }

    DataLookup& lookup_;
    Notes& notes_;
    std::map<std::tuple<std::string, std::string, std::string>, Resolved> cache_;
    std::uint64_t bytes_ = 0;
    bool stopped_ = false;
};

} // namespace

void bind_items(Template& form, const xml::Tree& tree, Notes& notes) {
    xml::Index datasets = xml::kNone;
    // Elements are stored in document order: the first datasets element is the one read.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto at = static_cast<xml::Index>(i);
        if (tree.kind(at) == xml::Kind::Element && tree.name(at) == "datasets") {
            datasets = at;
            break;
        }
    }
    if (datasets == xml::kNone) return;
    DataLookup lookup(tree, datasets);
    Binder binder(lookup, notes);
    binder.subform(form.root, 0);
}

} // namespace quorvant_xfa::parse
