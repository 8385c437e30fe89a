#pragma once
// New files from parts of an open document, built from its working copy (unsaved edits
// included) without changing it: split parts, extracted pages, the pages bookmarks start, and
// the parity and orientation filters of the page-selection controls.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_render/inspect.hpp"

namespace quorvant_engine::session {
class Session;
}  // namespace quorvant_engine::session
namespace quorvant_organize {
struct SplitRule;
}  // namespace quorvant_organize

namespace quorvant_engine::splitting {

// One written part: its first and last page, counted from 1, both included.
struct Part {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    doc_state::Bytes bytes;
};

// Every part of the rule, each written and read back; the first failure discards them all.
quorvant_core::Result<std::vector<Part>, EditError> split(session::Session& session,
                                                          doc_state::DocId doc,
                                                          const quorvant_organize::SplitRule& rule);
// Parts of at most `max_bytes` where pages allow (a page larger than that is a part of its
// own), each grown in page order while the part itself, written, stays within the limit.
quorvant_core::Result<std::vector<Part>, EditError> split_by_size(session::Session& session,
                                                                  doc_state::DocId doc,
                                                                  std::uint64_t max_bytes);
// (0-based page, title) of the first top-level bookmark to each page, by page; empty for an
// unknown id.
std::vector<std::pair<std::uint64_t, std::string>> bookmark_splits(session::Session& session,
                                                                   doc_state::DocId doc);
// A new file of the listed 0-based pages.
quorvant_core::Result<doc_state::Bytes, EditError> extract(session::Session& session,
                                                           doc_state::DocId doc,
                                                           const std::vector<std::uint64_t>& pages);

}  // namespace quorvant_engine::splitting

namespace quorvant_engine::page_filter {

// Which page numbers of a selection count, by the 1-based number the user sees: all, the even
// ones (2, 4, …) or the odd ones (1, 3, …). The numbers are filter_pages' parity codes.
enum class PageParity : std::uint8_t { All = 0, Even = 1, Odd = 2 };

// The indices below the page count that pass: parity 0 all, 1 even page numbers, 2 odd page
// numbers (counted from 1); orientation 0 any, 1 landscape, 2 portrait (squares included).
std::vector<std::uint64_t> filter_pages(const quorvant_render::inspect::DocInfo& info,
                                        const std::vector<std::uint64_t>& pages,
                                        std::uint8_t parity, std::uint8_t orientation);

}  // namespace quorvant_engine::page_filter
