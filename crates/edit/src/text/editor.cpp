#include "quorvant_edit/text/editor.hpp"

#include <algorithm>
#include <utility>

#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/pdf/embedded.hpp"

namespace quorvant_edit::text::editor {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using Document = quorvant_cos::document::Document;

// The name after a subset tag's "+", the whole name without one.
std::string without_subset(std::string_view name) {
    const auto plus = name.rfind('+');
    return std::string(plus == std::string_view::npos ? name : name.substr(plus + 1));
}

std::optional<Dict> dict_entry(const Document& doc, const Dict& dict, std::string_view key) {
    const Object* o = dict.get(key);
    return o ? doc.dict(*o) : std::nullopt;
}

}  // namespace

Result<std::vector<TextEditorFont>> text_editor_fonts(const Document& doc, std::uint64_t page) {
    auto record = lines::page_dict(doc, page);
    if (!record) return std::unexpected(std::move(record).error());
    std::vector<TextEditorFont> out;
    const auto resources = dict_entry(doc, record->dict, "Resources");
    if (!resources) return out;
    const auto fonts = dict_entry(doc, *resources, "Font");
    if (!fonts) return out;

    quorvant_cos::budget::DecodeBudget budget;
    budget.limit = kEditorFontDecode;
    budget.remaining = kEditorFontDecode;
    std::size_t left = kEditorFontPrograms;
    std::size_t seen = 0;
    for (const auto& [key, value] : *fonts) {
        if (seen++ == kEditorFontEntries) break;
        const auto font = doc.dict(value);
        if (!font) continue;
        auto program = quorvant_fonts::pdf::embedded_sfnt_within(doc, *font, budget);
        if (!program || program->size() > left) continue;
        left -= program->size();
        // The BaseFont as the font's metrics name it: the direct name, lossy UTF-8.
        const std::string base = quorvant_core::utf8::lossy(font->name("BaseFont").value_or(""));
        out.push_back({quorvant_core::utf8::lossy(key), without_subset(base), std::move(*program)});
    }

    const std::size_t page_fonts = out.size();
    for (std::size_t i = 0; i < page_fonts; ++i) {
        const std::string base = out[i].base_name;
        for (const auto* face : quorvant_fonts::embedding::matching_faces(base)) {
            if (face->data.size() > left) continue;
            std::string resource = "QVApproved";
            resource.append(face->family).append(" ").append(face->style);
            const bool listed = std::any_of(out.begin(), out.end(), [&](const TextEditorFont& f) {
                return f.resource == resource;
            });
            if (listed) continue;
            left -= face->data.size();
            out.push_back({std::move(resource), base,
                           std::vector<std::uint8_t>(face->data.begin(), face->data.end())});
        }
    }
    return out;
}

Result<std::string> register_text_font(Document& doc, std::uint64_t page,
                                       std::span<const std::uint8_t> font) {
    namespace embedding = quorvant_fonts::embedding;
    const auto refuse = [](const embedding::EmbedError& e) {
        return std::unexpected(EditError::message_of(e.message()));
    };
    if (auto allowed = embedding::validate_document_input(font); !allowed) {
        return refuse(allowed.error());
    }
    auto names = embedding::names(font);
    if (!names) return refuse(names.error());
    auto record = lines::page_dict(doc, page);
    if (!record) return std::unexpected(std::move(record).error());

    Dict resources = dict_entry(doc, record->dict, "Resources").value_or(Dict{});
    Dict fonts = dict_entry(doc, resources, "Font").value_or(Dict{});
    auto name = embedding::embed(doc, fonts, font, names->postscript);
    if (!name) return refuse(name.error());
    // Direct dictionaries on the page: one that other pages share or inherit stays theirs.
    resources.set("Font", Object(std::move(fonts)));
    auto updated = doc.update_dict(record->id.num, record->id.generation,
                                   [&](Dict& d) { d.set("Resources", Object(std::move(resources))); });
    if (!updated) return std::unexpected(EditError(std::move(updated).error()));
    return std::move(*name);
}

}  // namespace quorvant_edit::text::editor
