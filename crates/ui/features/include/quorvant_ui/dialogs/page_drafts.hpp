#pragma once
// The page dialogs' drafts, as the application keeps them between openings: the commands preset
// some fields, the dialogs keep the rest. Page numbers count from 1.

#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_ui::dialogs {

struct RotateDraft {
    std::int64_t degrees = 90;  // 90 clockwise, 270 counterclockwise, 180
    std::uint64_t from = 1, to = 1;
    std::uint8_t scope = 0;        // 0 all pages, 1 the selection, 2 from … to
    std::uint8_t parity = 0;       // 0 all, 1 even page numbers, 2 odd page numbers
    std::uint8_t orientation = 0;  // 0 all, 1 landscape, 2 portrait (squares included)
};
struct NumberDraft {
    std::string prefix;
    std::uint64_t from = 1, to = 1;
    std::uint32_t start = 1;  // 1 … 99999
    std::uint8_t style = 0;   // a LabelStyle value
};
// A replacement being set up: the picked file and the pages it replaces.
struct ReplaceDraft {
    quorvant_engine::doc_state::DocId doc;
    // The document's change count when the file was picked; none without a record of it.
    std::optional<std::uint64_t> revision;
    std::string name;
    quorvant_engine::doc_state::Bytes source;
    std::uint64_t source_page_count = 0;
    std::vector<std::uint64_t> targets;  // zero-based, ascending
    std::uint64_t from = 1, to = 1;
    std::uint64_t first = 1;  // the first replacement page
    bool range_edited = false;
};
struct ExtractDraft {
    std::string file_name;
    std::string pages;  // typed page ranges; blank: the starting pages
    bool separate_files = false;
    bool delete_after = false;

    // The zero-based pages to extract: `pages` read against `page_count` in the order typed,
    // each page once; or, when it is blank, `starting` (the selection or the current page),
    // ascending. An empty result is an error.
    quorvant_core::Result<std::vector<std::uint64_t>, std::string> pages_to_extract(
        std::uint64_t page_count, const std::vector<std::uint64_t>& starting) const;
};

}  // namespace quorvant_ui::dialogs
