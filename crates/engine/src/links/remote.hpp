#pragma once
// The reader of linked files with its size limit as a parameter, so that tests can reach the
// limit with small files.

#include "quorvant_engine/links.hpp"

namespace quorvant_engine::links::detail {

quorvant_core::Result<std::vector<std::uint8_t>, RemoteDocumentPathError>
read_remote_document_within(const std::string& path, std::uint64_t limit);

} // namespace quorvant_engine::links::detail
