/*
 * Turns a list of wanted values, each with a path of names and sibling indexes, into XML text by
 * growing a tree of nodes in memory. build_children drives it: budget_for sizes an allowance, make
 * prices a path with cost before at creates the nodes it lacks, and write_children prints the
 * finished tree. One remaining budget serves the whole run, so a path that creates many siblings
 * leaves less for later ones. Names pass through xml_name when a node is made, text through escape
 * when it is written.
 */
#include "quorvant_xfa/data/build.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace quorvant_xfa::data::build {

// Creates missing lower-numbered siblings too: with two "item" nodes present, index 4 makes three
// more and charges 3 nodes and 12 name bytes. Nodes made for earlier steps stay if a later step
// returns null, which is why make runs cost first. The returned pointer can dangle once a sibling
// list on its path grows, so use it before the next call.
Build* Build::at(const DataPath& steps, CreationBudget& budget) {
    if (steps.size() > kMaxSteps) return nullptr;
    Build* node = this;
    for (const auto& step : steps) {
        if (step.index > kMaxStepIndex) return nullptr;
        std::string n = xml_name(step.name);
        auto found = node->by_name.find(n);
        const std::uint64_t e = found == node->by_name.end() ? 0 : found->second.size();
        if (step.index >= e) {
            const std::uint64_t c = step.index - e + 1;
            const std::uint64_t len = n.size();
            const std::uint64_t cost =
                len != 0 && c > std::numeric_limits<std::uint64_t>::max() / len
                    ? std::numeric_limits<std::uint64_t>::max()
                    : c * len;
            if (c > budget.nodes || cost > budget.bytes) return nullptr;
            budget.nodes -= c;
            budget.bytes -= cost;
            auto& positions = node->by_name[n];
            for (std::uint64_t k = 0; k < c; ++k) {
                // Positions are stored instead of pointers because the push_back below may move
                // the nodes.
                positions.push_back(node->children.size());
                node->children.push_back(Build{n, {}, {}, {}});
            }
            // For a new name found was still end(), so it is looked up again now that the entry
            // exists.
            found = node->by_name.find(n);
        }
        node = &node->children[found->second[step.index]];
    }
    return node;
}

// Dry run of at, and must price steps the same way. After the first missing node, node is null and
// later steps count from zero: a[0].b[2] on an empty tree costs 1 + 3 nodes and 4 bytes.
std::optional<CreationBudget> Build::cost(const DataPath& steps) const {
    if (steps.size() > kMaxSteps) return std::nullopt;
    CreationBudget out{0, 0};
    const Build* node = this;
    for (const auto& step : steps) {
        if (step.index > kMaxStepIndex) return std::nullopt;
        const std::string n = xml_name(step.name);
        std::uint64_t have = 0;
        if (node != nullptr) {
            const auto found = node->by_name.find(n);
            if (found != node->by_name.end()) have = found->second.size();
            node = step.index < have ? &node->children[found->second[step.index]] : nullptr;
        }
        if (step.index < have) continue;
        // At most 64 steps of at most 10,001 siblings of a name held in memory: no sum here
        // comes near overflowing.
        const std::uint64_t made = step.index - have + 1;
        out.nodes += made;
        out.bytes += made * n.size();
    }
    return out;
}

Build* Build::make(const values::Want& want, const DataPath& steps, CreationBudget& budget,
                   const CreationBudget& whole, std::vector<std::string>& notes) {
    const auto needs = cost(steps);
    // A path that exceeds even the starting budget gets a different note from one that only comes
    // too late, which the next test handles.
    if (!needs || needs->nodes > whole.nodes || needs->bytes > whole.bytes) {
        skipped(notes, kTooDeep, want.som);
        return nullptr;
    }
    if (needs->nodes > budget.nodes || needs->bytes > budget.bytes) {
        skipped(notes, kPastBudget, want.som);
        return nullptr;
    }
    return at(steps, budget);
}

// Adds one node and the name's bytes per step to a default CreationBudget. Indexes are not
// counted, so a path with a high index draws on what the default provides.
CreationBudget budget_for(const std::vector<values::Want>& wants) {
    CreationBudget out;
    for (const auto& want : wants) {
        const std::size_t steps = std::min(want.path.size(), kMaxSteps);
        out.nodes += steps;
        for (std::size_t i = 0; i < steps; ++i) out.bytes += want.path[i].name.size();
    }
    return out;
}

void Build::write_children(std::string& out) const {
    // An explicit stack: paths are at most 64 steps, but the writer never recurses anyway.
    struct Frame {
        const Build* node;
        std::size_t next;
    };
    std::vector<Frame> stack{{this, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.node->children.size()) {
            // The bottom frame is the node the call was made on; its own tags are not written.
            if (stack.size() > 1) fmt::format_to(std::back_inserter(out), "</{}>", top.node->name);
            stack.pop_back();
            continue;
        }
        // Advance next before the push_back below, which may move the frames and leave top
        // dangling. child lives in the tree, so it is unaffected.
        const Build& child = top.node->children[top.next++];
        if (child.children.empty()) {
            fmt::format_to(std::back_inserter(out), "<{}>{}</{}>", child.name,
                           escape(child.text).first, child.name);
        } else {
            fmt::format_to(std::back_inserter(out), "<{}>", child.name);
            stack.push_back({&child, 0});
        }
    }
}

std::string build_children(const std::vector<values::Want>& wants,
                           std::vector<std::string>& notes) {
    Build root;
    const CreationBudget whole = budget_for(wants);
    CreationBudget budget = whole;
    for (const auto& want : wants) {
        // A later want with the same path replaces the text of an earlier one.
        if (Build* node = root.make(want, want.path, budget, whole, notes)) node->text = want.value;
        if (escape(want.value).second) skipped(notes, kLeftOut, want.som);
    }
    std::string out;
    root.write_children(out);
    return out;
}

// Returns the escaped text and whether characters were left out: "a", U+0001, "b" gives "ab" and
// true.
std::pair<std::string, bool> escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool dropped = false;
    for (std::size_t at = 0; at < text.size();) {
        const auto b = static_cast<unsigned char>(text[at]);
        if (b < 0x80) {
            ++at;
            switch (b) {
            // Written as a reference because an XML parser turns a raw carriage return into a line
            // feed.
            case '\r': out += "&#xD;"; break;
            case '"': out += "&quot;"; break;
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default:
                if (b == '\t' || b == '\n' || (b >= 0x20 && b < 0x7F))
                    out += static_cast<char>(b);
                else
                    dropped = true;
            }
            continue;
        }
        // The texts handed in are UTF-8; a two-byte C2 80..C2 9F is U+0080..U+009F and
        // EF BF BE / EF BF BF are U+FFFE / U+FFFF. Anything else is kept as it is.
        const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        const auto seq = text.substr(at, len);
        at += seq.size();
        const bool c1 = seq.size() == 2 && b == 0xC2 && static_cast<unsigned char>(seq[1]) < 0xA0;
        const bool nonchar = seq == "\xEF\xBF\xBE" || seq == "\xEF\xBF\xBF";
        if (c1 || nonchar) {
            dropped = true;
            continue;
        }
        out += seq;
    }
    return {std::move(out), dropped};
}

// Makes a name without a prefix, since ":" becomes "_" as well. "a b" gives "a_b", "1st" gives
// "_1st" and an empty name gives "_". Different names can end up equal and then share one run of
// siblings.
std::string xml_name(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 1);
    for (std::size_t at = 0; at < name.size();) {
        const auto b = static_cast<unsigned char>(name[at]);
        const bool ascii_ok = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                              (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_';
        if (ascii_ok) {
            out += static_cast<char>(b);
            ++at;
            continue;
        }
        // One "_" per character: skip the continuation bytes of a multi-byte sequence.
        out += '_';
        ++at;
        if (b >= 0xC0) {
            while (at < name.size() && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80)
                ++at;
        }
    }
    const char first = out.empty() ? '\0' : out.front();
    const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    if (!letter && first != '_') out.insert(out.begin(), '_');
    return out;
}

// Gathers fields under one note per message. Four ", " separators mean five fields are listed; the
// sixth adds an ellipsis and later ones change nothing. A ", " inside a field counts too.
void skipped(std::vector<std::string>& notes, std::string_view message, std::string_view field) {
    constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
    for (auto& note : notes) {
        if (!note.starts_with(message)) continue;
        std::size_t commas = 0;
        for (auto at = note.find(", "); at != std::string::npos; at = note.find(", ", at + 2))
            ++commas;
        if (commas >= 4) {
            if (!note.ends_with(kEllipsis)) fmt::format_to(std::back_inserter(note), ", {}", kEllipsis);
        } else {
            fmt::format_to(std::back_inserter(note), ", {}", field);
        }
        return;
    }
    if (notes.size() >= 20) return;
    notes.push_back(fmt::format("{}: {}", message, field));
}

} // namespace quorvant_xfa::data::build
