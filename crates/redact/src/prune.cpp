// Resource pruning after a rewrite. The operator list is complete before anything is changed,
// so a failed call leaves the caller's resources as they were.

#include "quorvant_redact/prune.hpp"

#include <algorithm>
#include <unordered_set>

#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_redact/interp.hpp"
#include "quorvant_redact/redact.hpp"

namespace quorvant_redact::interp::prune {

using quorvant_cos::CosError;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;

namespace {

constexpr const char* kPropertiesText = "redaction could not fully inspect property resources";
constexpr const char* kInheritedText = "redaction could not fully inspect inherited form resources";

quorvant_content::Parsed parse_joined(std::span<const std::vector<std::uint8_t>> content) {
    const auto joined = quorvant_content::Pieces::join(content);
    return quorvant_content::parse_pieces(joined.bytes, joined.ends);
}

// Names drawn by Do in the list.
std::unordered_set<std::string> drawn_names(std::span<const Op> ops) {
    std::unordered_set<std::string> out;
    for (const auto& op : ops)
        if (op.name == "Do" && !op.operands.empty())
            if (const auto n = op.operands.back().as_name()) out.emplace(*n);
    return out;
}

// A form that takes its names from the resources of whatever draws it.
bool inherits(const Document& doc, const Dict& form) {
    const Object* r = form.get("Resources");
    if (!r) return true;
    const auto resolved = doc.resolve(*r);
    return !resolved || (!resolved->as_dict() && !resolved->as_stream());
}

}  // namespace

CosResult<std::vector<Op>> resource_ops(const Document& doc, const Dict& resources,
                                        std::span<const std::vector<std::uint8_t>> content) {
    auto parsed = parse_joined(content);
    if (parsed.skipped != 0 || parsed.ops.size() > kMaxOps)
        return std::unexpected(CosError::syntax(kPropertiesText, 0));
    std::vector<Op> ops = std::move(parsed.ops);
    const Dict xobjects = res_dict(doc, resources, "XObject");
    if (xobjects.empty()) return ops;
    std::unordered_set<ObjRef> visited;
    // The list grows while it is walked: a form's operators are looked at in turn.
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].name != "Do" || ops[i].operands.empty()) continue;
        const auto name = ops[i].operands.back().as_name();
        if (!name) continue;
        const Object* entry = xobjects.get(*name);
        const auto ref = entry ? entry->as_ref() : std::nullopt;
        if (!ref || !visited.insert(*ref).second) continue;
        const auto target = doc.get(ref->num);
        const auto* stream = target ? target->as_stream() : nullptr;
        if (!stream || stream->dict.name("Subtype") != "Form" || !inherits(doc, stream->dict))
            continue;
        auto bytes = decoded_whole(*stream, kFormDecodeLimit);
        if (!bytes) return std::unexpected(bytes.error());
        auto form = quorvant_content::parse_pieces(*bytes, {});
        if (visited.size() > kMaxVisited || form.skipped != 0 ||
            ops.size() + form.ops.size() > kMaxOps)
            return std::unexpected(CosError::syntax(kInheritedText, 0));
        ops.insert(ops.end(), std::make_move_iterator(form.ops.begin()),
                   std::make_move_iterator(form.ops.end()));
    }
    return ops;
}

void prune(Dict& xobjects, std::span<const std::string> names,
           std::span<const std::vector<std::uint8_t>> content) {
    const auto parsed = parse_joined(content);
    const auto drawn = drawn_names(parsed.ops);
    for (const auto& name : names)
        if (!drawn.contains(name)) xobjects.remove(name);
}

CosResult<void> prune_form_resources(const Document& doc, Dict& resources,
                                     std::span<const std::uint8_t> content) {
    const std::vector<std::vector<std::uint8_t>> one{{content.begin(), content.end()}};
    auto ops = resource_ops(doc, resources, one);
    if (!ops) return std::unexpected(ops.error());
    const auto drawn = drawn_names(*ops);
    Dict kept = res_dict(doc, resources, "XObject");
    std::vector<std::string> keys;
    for (const auto& [key, value] : kept) keys.push_back(key);
    for (const auto& key : keys)
        if (!drawn.contains(key)) kept.remove(key);
    resources.set("XObject", Object(std::move(kept)));
    return {};
}

CosResult<std::vector<Object>> prune_properties(
    const Document& doc, Dict& resources, std::span<const std::vector<std::uint8_t>> content) {
    Dict kept = res_dict(doc, resources, "Properties");
    if (kept.empty()) return std::vector<Object>{};
    auto ops = resource_ops(doc, resources, content);
    if (!ops) return std::unexpected(ops.error());
    std::unordered_set<std::string> used;
    for (const auto& op : *ops)
        if ((op.name == "BDC" || op.name == "DP") && op.operands.size() >= 2)
            if (const auto n = op.operands[1].as_name()) used.emplace(*n);
    std::vector<std::string> keys;
    for (const auto& [key, value] : kept) keys.push_back(key);
    std::vector<Object> removed;
    for (const auto& key : keys) {
        if (used.contains(key)) continue;
        if (auto value = kept.remove(key)) removed.push_back(std::move(*value));
    }
    if (kept.empty())
        resources.remove("Properties");
    else
        resources.set("Properties", Object(std::move(kept)));
    return removed;
}

}  // namespace quorvant_redact::interp::prune
