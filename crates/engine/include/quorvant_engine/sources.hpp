#pragma once
// Other PDF files used as sources of pages: opened from their bytes under a guard, refused when
// a password is missing or wrong or their security settings forbid taking pages.

#include <cstdint>
#include <optional>
#include <string>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_engine/services.hpp"

namespace quorvant_engine::sources {

quorvant_core::Result<quorvant_cos::document::Document, error::SourceProblem> source_document(
    const doc_state::Bytes& bytes, const std::optional<std::string>& password);
// As source_document; a problem reads "couldn't use {name}: {problem}".
quorvant_core::Result<quorvant_cos::document::Document, EditError> open_source_with(
    const std::string& name, const doc_state::Bytes& bytes,
    const std::optional<std::string>& password);
// The number of pages, without the permission test; none on any failure.
std::optional<std::uint64_t> source_page_count(const Services& services,
                                               const doc_state::Bytes& bytes,
                                               const std::optional<std::string>& password);
// The page count of a file that is not open, for the page-insertion dialogs.
quorvant_core::Result<std::uint64_t, EditError> page_count_of(const Services& services,
                                                              const std::string& name,
                                                              const doc_state::Bytes& bytes);

}  // namespace quorvant_engine::sources
