// The pieces of combining the staged list that need no application: each file's label, a
// source opened as combining opens it, and the field-name collision report.

#include "quorvant_ui/workflows/combine_ui/combining.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_crypt/secret.hpp"
#include "quorvant_engine/sources.hpp"
#include "quorvant_organize/service.hpp"
#include "quorvant_ui/workflows/combine_ui/parts.hpp"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <utility>

namespace quorvant_ui::workflows::combine_ui::combining {
namespace {

// Relaxed order is enough, because no other data is published through this count.
std::atomic<std::uint64_t> g_opened{0};

}  // namespace

// Drops the ending only when it names a combinable type. A leading dot is part of the name, so
// ".pdf" stays whole.
std::string label_of(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(name);
    if (!parts::combinable(name.substr(dot + 1))) return std::string(name);
    return std::string(name.substr(0, dot));
}

SourceDoc open_source(const files::Bytes& pdf, const std::optional<std::string>& password) {
    // Counted before the null check, so calls that yield no document count too.
    g_opened.fetch_add(1, std::memory_order_relaxed);
    if (!pdf) return nullptr;
    auto doc = quorvant_engine::sources::source_document(pdf, password);
    if (!doc) return nullptr;
    return std::make_shared<const quorvant_cos::document::Document>(std::move(*doc));
}

std::uint64_t sources_opened() { return g_opened.load(std::memory_order_relaxed); }

std::vector<Renames> field_renames(const std::vector<files::CombineFile>& staged,
                                   decltype(CombineTab::field_sources)& opened,
                                   quorvant_organize::Service& organize) {
    // The first entry of each source, in list order.
    std::unordered_map<std::uint64_t, std::size_t> kept_at;
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < staged.size(); ++i) {
        // kept_at gives a position in kept, not in staged: sources 5, 5, 8 make kept {0, 2}, with
        // 5 at 0 and 8 at 1.
        if (kept_at.emplace(staged[i].source, kept.size()).second) kept.push_back(i);
    }
    std::vector<const quorvant_cos::document::Document*> documents;
    std::vector<std::optional<std::size_t>> doc_of(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const files::CombineFile& f = staged[kept[k]];
        const bool with_password = f.password.has_value();
        // The key says whether a password is present, so a source unlocked later is opened anew. A
        // failed open stays in the map as null and isn't tried again under that key.
        auto [it, added] = opened.try_emplace({f.source, with_password});
        if (added) {
            std::optional<std::string> text;
            if (f.password) text = std::string(f.password->text());
            it->second = open_source(f.bytes, text);
            // The plain copy of the password is overwritten before the string gives up its memory.
            if (text) quorvant_crypt::wipe(text->data(), text->size());
        }
        if (!it->second) continue;
        // Positions shift after a failed open: if the second of three fails, doc_of is 0, none, 1.
        // The raw pointers rely on opened keeping the documents alive.
        doc_of[k] = documents.size();
        documents.push_back(it->second.get());
    }
    std::vector<Renames> conflicts;
    if (!documents.empty()) conflicts = organize.combine_field_conflicts(documents);
    std::vector<Renames> out(staged.size());
    for (std::size_t i = 0; i < staged.size(); ++i) {
        const auto& d = doc_of[kept_at.at(staged[i].source)];
        // Entries of one source get the same renames; an entry without a document keeps an empty
        // value.
        if (d && *d < conflicts.size()) out[i] = conflicts[*d];
    }
    return out;
}

}  // namespace quorvant_ui::workflows::combine_ui::combining
