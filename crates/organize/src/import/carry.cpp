#include "quorvant_organize/import/carry.hpp"

#include <algorithm>
#include <fmt/core.h>
#include <set>
#include <string>

#include "node.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_organize::import::carry {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::PdfString;

Result<void> set_attachments(Doc& doc, NameEntries attachments) {
    if (attachments.empty()) return {};
    std::set<std::string> taken;
    for (auto& [key, value] : attachments) {
        const std::string decoded = PdfString{key, false}.to_text();
        std::string chosen = decoded;
        for (std::uint64_t n = 2; taken.contains(chosen); ++n)
            chosen = fmt::format("{} ({})", decoded, n);
        if (chosen != decoded) key = PdfString::text(chosen).bytes;
        taken.insert(std::move(chosen));
    }
    std::stable_sort(attachments.begin(), attachments.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Array names;
    names.reserve(attachments.size() * 2);
    for (auto& [key, value] : attachments) {
        names.emplace_back(PdfString{std::move(key), false});
        names.push_back(std::move(value));
    }
    Dict leaf;
    leaf.set("Names", Object(std::move(names)));

    const Object* root = doc.trailer().get("Root");
    const auto catalog = root ? root->as_ref() : std::nullopt;
    if (!catalog) return std::unexpected(OrganizeError::no_page_tree());
    const auto tree = doc.add(Object(std::move(leaf)));

    const auto held = doc.get(catalog->num);
    const Dict* cat = node::dict_of(*held);
    if (!cat) return std::unexpected(node::not_dictionary(*catalog));
    const Object* names_entry = cat->get("Names");
    if (const auto names_ref = names_entry ? names_entry->as_ref() : std::nullopt;
        names_ref && node::dict_of(*doc.get(names_ref->num))) {
        auto stored = doc.update_dict(names_ref->num, names_ref->generation,
                                      [&](Dict& d) { d.set("EmbeddedFiles", Object(tree)); });
        if (!stored) return std::unexpected(OrganizeError::cos(stored.error().message()));
        return {};
    }
    Dict direct;
    if (const Dict* existing = names_entry ? names_entry->as_dict() : nullptr) direct = *existing;
    direct.set("EmbeddedFiles", Object(tree));
    auto stored = doc.update_dict(catalog->num, catalog->generation,
                                  [&](Dict& d) { d.set("Names", Object(std::move(direct))); });
    if (!stored) return std::unexpected(OrganizeError::cos(stored.error().message()));
    return {};
}

}  // namespace quorvant_organize::import::carry
