#pragma once
// Moving what a document state's bytes gave (its inspection, lists and bytes) in and out of a
// document, for the history, the last save and revert.

#include <cstddef>
#include <vector>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_render/inspect.hpp"

namespace quorvant_engine::derived {

// A copy of the document's derived state.
history::Derived keep(const document::Document& doc);
// The document's derived state, moved out; the document must get one back through put.
history::Derived take(document::Document& doc);
// Makes `state`, with the bytes it was made from, the document's derived state and starts a
// pool over them. The layer choices of `choices` survive, and the six Info fields are read
// from the working document as a refresh reads them.
void put(document::Document& doc, history::Derived state, const doc_state::Bytes& bytes,
         const std::vector<quorvant_render::inspect::Layer>& choices, const Services& services);

// The most memory (a rough count of the inspections' records) that the kept states of one
// document's history may hold; beyond it the older steps refresh when reached. The newest step
// of each stack keeps its state whatever its size.
inline constexpr std::size_t kKeptBudget = std::size_t{96} << 20;

// A rough count of the memory an inspection's records hold.
std::size_t weight(const quorvant_render::inspect::DocInfo& info);

// Drops the kept states of the older steps beyond `budget`.
void trim(history::Editor& editor, std::size_t budget = kKeptBudget);

}  // namespace quorvant_engine::derived
