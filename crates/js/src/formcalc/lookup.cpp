#include "formcalc/lookup.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <unordered_set>

namespace quorvant_js::formcalc::lookup {

namespace {

constexpr std::size_t kMaxSteps = 64;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' ||
                          s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

struct Step {
    std::string name;
    bool descend = false;
    enum class Ix : std::uint8_t { First, All, At } ix = Ix::First;
    std::int64_t at = 0;
};

// Splits "a.b[2]..c[*]" into steps; none when the text is malformed.
std::optional<std::vector<Step>> split(std::string_view text) {
    std::vector<Step> steps;
    std::size_t i = 0;
    bool descend = false;
    while (i < text.size()) {
        if (text[i] == '.') {
            if (i + 1 < text.size() && text[i + 1] == '.') {
                descend = true;
                i += 2;
            } else {
                ++i;
            }
            continue;
        }
        Step s;
        s.descend = descend;
        descend = false;
        while (i < text.size() && text[i] != '.' && text[i] != '[') s.name += text[i++];
        s.name = std::string(trim(s.name));
        if (i < text.size() && text[i] == '[') {
            const std::size_t close = text.find(']', i);
            if (close == std::string_view::npos) return std::nullopt;
            const std::string_view inside = trim(text.substr(i + 1, close - i - 1));
            if (inside == "*") {
                s.ix = Step::Ix::All;
            } else {
                std::string_view digits = inside;
                if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
                std::int64_t n = 0;
                auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
                if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return std::nullopt;
                s.ix = Step::Ix::At;
                s.at = n;
            }
            i = close + 1;
        }
        if (s.name.empty()) return std::nullopt;
        steps.push_back(std::move(s));
    }
    return steps;
}

void pick(const std::vector<std::size_t>& found, const Step& s, std::vector<std::size_t>& out,
          std::unordered_set<std::size_t>& seen) {
    auto add = [&](std::size_t n) {
        if (seen.insert(n).second) out.push_back(n);
    };
    switch (s.ix) {
    case Step::Ix::First:
        if (!found.empty()) add(found.front());
        break;
    case Step::Ix::All:
        for (std::size_t n : found) add(n);
        break;
    case Step::Ix::At:
        if (s.at >= 0 && static_cast<std::uint64_t>(s.at) < found.size())
            add(found[static_cast<std::size_t>(s.at)]);
        break;
    }
}

}  // namespace

bool live(const Table& nodes, std::size_t node) {
    return node < nodes.size() && !nodes[node].removed;
}

std::vector<std::size_t> instances(const Table& nodes, std::size_t parent, std::string_view name,
                                   std::uint64_t& visited) {
    std::vector<std::size_t> out;
    if (!live(nodes, parent)) return out;
    const auto& kids = nodes[parent].children;
    visited += kids.size();
    for (std::size_t k : kids) {
        if (live(nodes, k) && nodes[k].name == name) out.push_back(k);
    }
    return out;
}

std::vector<std::size_t> descendants_named(const Table& nodes, std::size_t node,
                                           std::string_view name, std::uint64_t& visited) {
    std::vector<std::size_t> out;
    if (!live(nodes, node)) return out;
    std::vector<std::size_t> work;
    const auto& top = nodes[node].children;
    for (auto it = top.rbegin(); it != top.rend(); ++it) work.push_back(*it);
    while (!work.empty()) {
        const std::size_t n = work.back();
        work.pop_back();
        ++visited;
        if (!live(nodes, n)) continue;
        if (nodes[n].name == name) {
            out.push_back(n);
            continue;
        }
        const auto& kids = nodes[n].children;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) work.push_back(*it);
    }
    return out;
}

std::vector<std::size_t> resolve_som(const Table& nodes, std::size_t start, std::string_view som,
                                     std::uint64_t& visited) {
    std::vector<std::size_t> none;
    auto steps = split(trim(som));
    // A path longer than the form can be deep names nothing, and bounds the walk.
    if (!steps || steps->empty() || steps->size() > kMaxSteps || nodes.empty()) return none;
    std::vector<std::size_t> cur;
    std::size_t first = 0;
    const Step& s0 = (*steps)[0];
    const std::string head = lower(s0.name);
    if (!s0.descend && (head == "$" || head == "this")) {
        if (live(nodes, start)) cur.push_back(start);
        first = 1;
    } else if (!s0.descend && (head == "$form" || head == "$data" || head == "$template" ||
                               head == "$xfa" || head == "$dataset" || head == "$datasets")) {
        cur.push_back(0);
        first = 1;
    } else if (!s0.descend && head == "xfa") {
        cur.push_back(0);
        first = 1;
        if (steps->size() > 1) {
            const std::string next = lower((*steps)[1].name);
            if (next == "form" || next == "data" || next == "datasets" || next == "template")
                first = 2;
        }
    } else if (!s0.descend && head == "$record") {
        cur.push_back(nodes.size() > 1 && !nodes[1].removed ? 1 : 0);
        first = 1;
    } else if (s0.descend) {
        cur.push_back(live(nodes, start) ? start : 0);
    } else {
        // Outwards from the start: its children, then those of each ancestor in turn.
        std::optional<std::size_t> at = live(nodes, start) ? start : 0;
        std::vector<std::size_t> found;
        while (at) {
            found = instances(nodes, *at, s0.name, visited);
            if (!found.empty()) break;
            ++visited;
            if (!nodes[*at].parent && nodes[*at].name == s0.name) {
                found.push_back(*at);
                break;
            }
            at = nodes[*at].parent;
        }
        std::unordered_set<std::size_t> seen;
        pick(found, s0, cur, seen);
        first = 1;
    }
    for (std::size_t k = first; k < steps->size() && !cur.empty(); ++k) {
        const Step& s = (*steps)[k];
        std::vector<std::size_t> next;
        std::unordered_set<std::size_t> seen;
        for (std::size_t n : cur) {
            auto found = s.descend ? descendants_named(nodes, n, s.name, visited)
                                   : instances(nodes, n, s.name, visited);
            pick(found, s, next, seen);
        }
        cur = std::move(next);
    }
    return cur;
}

}  // namespace quorvant_js::formcalc::lookup
