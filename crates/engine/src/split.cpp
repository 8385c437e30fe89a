/*
 * Takes documents apart into new files and picks the pages for it. Splitting and extracting both
 * start from working_copy, which finds the editable document and checks its permissions, and both
 * write their results as new documents, leaving the source as it is. Splitting by size only
 * searches for the cuts and then hands them to the same routine as a split by rule. Bookmark
 * splits and the page filter write nothing: they return places to cut or page indices. Page
 * indices count from 0 inside, and only the finished parts carry numbers from 1.
 */
#include "quorvant_engine/split.hpp"

#include <algorithm>
#include <set>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/security.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_organize/import/combine_item.hpp"
#include "quorvant_organize/service.hpp"

namespace quorvant_engine::splitting {

namespace {

using quorvant_cos::document::Document;

// Either of these two bits is enough for splitting and extracting; the owner needs neither.
constexpr std::uint32_t kModify = 0x8;
constexpr std::uint32_t kAssemble = 0x400;

// The working copy of a document that may be taken apart, or why not.
quorvant_core::Result<const Document*, EditError> working_copy(session::Session& session,
                                                               doc_state::DocId id,
                                                               const char* action) {
    auto found = session.find(id);
    if (!found) return std::unexpected(found.error());
    const auto& doc = **found;
    // A document that couldn't be loaded for editing has no editor; the reason kept from loading,
    // or an empty text, goes into the error.
    if (!doc.editor) return std::unexpected(EditError::not_editable(doc.load_error.value_or("")));
    const auto& working = doc.editor->doc;
    if (const auto& handler = working.read_handler()) {
        const auto p = handler->permissions();
        if (!p.owner && (p.bits & (kAssemble | kModify)) == 0)
            return std::unexpected(EditError::not_allowed(action));
    }
    // The pointer leads into the document's own editor, so it is valid only as long as that editor
    // is, and callers use it within the same call.
    return &working;
}

// Writes one new document for each range. The first failure ends the whole call, so a caller never
// gets an incomplete list.
quorvant_core::Result<std::vector<Part>, EditError> split_working(
    session::Session& session, const Document& working, const quorvant_organize::SplitRule& rule) {
    auto& organize = *session.services().organize;
    auto count = organize.page_count(working);
    if (!count) return std::unexpected(EditError(count.error()));
    std::vector<Part> parts;
    for (const auto& [a, b] : quorvant_organize::import::combine::split_ranges(*count, rule)) {
        std::vector<std::uint64_t> pages;
        for (std::uint64_t p = a; p < b; ++p) pages.push_back(p);
        auto part = organize.extract_pages(working, pages);
        if (!part) return std::unexpected(EditError(part.error()));
        auto bytes = session.write_new(*part);
        if (!bytes) return std::unexpected(bytes.error());
        // Ranges count from 0 and exclude their end, while a part names its first and last page
        // from 1: the range from 0 to 3 is stored as 1 to 3.
        parts.push_back({a + 1, b, *bytes});
    }
    return parts;
}

}  // namespace

quorvant_core::Result<std::vector<Part>, EditError> split(session::Session& session,
                                                          doc_state::DocId id,
                                                          const quorvant_organize::SplitRule& rule) {
    auto working = working_copy(session, id, "splitting the document");
    if (!working) return std::unexpected(working.error());
    return split_working(session, **working, rule);
}

quorvant_core::Result<std::vector<Part>, EditError> split_by_size(session::Session& session,
                                                                  doc_state::DocId id,
                                                                  std::uint64_t max_bytes) {
    auto working = working_copy(session, id, "splitting the document");
    if (!working) return std::unexpected(working.error());
    const Document& doc = **working;
    auto& organize = *session.services().organize;
    auto count = organize.page_count(doc);
    if (!count) return std::unexpected(EditError(count.error()));
    // A part is measured as it would be written: pages written one at a time each carry their
    // fonts and other shared resources again, so their sum says far more than the part holds.
    const auto fits = [&](std::uint64_t first, std::uint64_t end)
        -> quorvant_core::Result<bool, EditError> {
        std::vector<std::uint64_t> pages;
        for (std::uint64_t p = first; p < end; ++p) pages.push_back(p);
        auto part = organize.extract_pages(doc, pages);
        if (!part) return std::unexpected(EditError(part.error()));
        // This write is only measured and then discarded; split_working writes the final parts
        // again once the cuts are known.
        auto written = session::Session::write_unchecked(session.services(), session.clock, *part);
        if (!written) return std::unexpected(written.error());
        return (*written)->size() <= max_bytes;
    };
    // Each part grows from its first page while the written part stays within the limit (a
    // page larger than the limit is a part of its own). The longest part that fits is found
    // by doubling its length and then halving the step, so a part of n pages costs about
    // 2·log2(n) trial writes instead of n.
    std::vector<std::uint64_t> cuts;
    std::uint64_t start = 0;
    while (start < *count) {
        // Within one part, good is the longest length accepted so far and bad the shortest one
        // known to be too large, with 0 for none. A length of 1 is accepted without a trial, so
        // the loop always moves forward by at least one page.
        const std::uint64_t left = *count - start;
        std::uint64_t good = 1;
        std::uint64_t bad = 0;
        // Lengths of 2, 4, 8 and so on are tried, capped at the pages left. If 11 of 20 pages fit,
        // 2, 4 and 8 pass and 16 fails, leaving good at 8 and bad at 16. If nothing fails, bad
        // stays 0 and the next loop is skipped.
        for (std::uint64_t step = 1; good < left; step *= 2) {
            const std::uint64_t len = std::min(left, good + step);
            auto ok = fits(start, start + len);
            if (!ok) return std::unexpected(ok.error());
            if (!*ok) {
                bad = len;
                break;
            }
            good = len;
        }
        // Halving relies on a longer run of pages not being written smaller than a shorter one.
        // From 8 and 16 it tries 12, 10 and 11, and stops with good at 11 and bad at 12.
        while (bad > good + 1) {
            const std::uint64_t mid = good + (bad - good) / 2;
            auto ok = fits(start, start + mid);
            if (!ok) return std::unexpected(ok.error());
            (*ok ? good : bad) = mid;
        }
        start += good;
        // A cut is the index of the first page of the next part; none is added at the end of the
        // document, which would start a part without pages.
        if (start < *count) cuts.push_back(start);
    }
    return split_working(session, doc, quorvant_organize::SplitRule{std::move(cuts)});
}

std::vector<std::pair<std::uint64_t, std::string>> bookmark_splits(session::Session& session,
                                                                   doc_state::DocId id) {
    auto found = session.find(id);
    if (!found) return {};
    const auto& doc = **found;
    std::vector<std::pair<std::optional<std::uint64_t>, std::string>> entries;
    std::optional<std::vector<quorvant_organize::outline::Bookmark>> listed;
    // The editor's outline is preferred because it belongs to the working copy; the list taken at
    // inspection serves when there is no editor or it gives no list.
    if (doc.editor) listed = session.services().organize->outline_list(doc.editor->doc);
    if (listed) {
        // A nested bookmark (a section inside a chapter) does not start a part of its own.
        for (const auto& e : *listed)
            if (e.path.size() == 1) entries.emplace_back(e.page, e.title);
    } else {
        for (const auto& item : doc.info.outline) entries.emplace_back(item.page, item.title);
    }
    // Bookmarks without a page must go before the sort, whose comparison reads the page without
    // checking it.
    std::erase_if(entries, [](const auto& e) { return !e.first; });
    // The stable sort keeps outline order within a page, so the first bookmark there gives the
    // title: page 4 "B", page 0 "A", page 4 "C" yield page 0 "A" and page 4 "B".
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return *a.first < *b.first; });
    std::vector<std::pair<std::uint64_t, std::string>> out;
    for (auto& [page, title] : entries)
        if (out.empty() || out.back().first != *page) out.emplace_back(*page, std::move(title));
    return out;
}

quorvant_core::Result<doc_state::Bytes, EditError> extract(session::Session& session,
                                                           doc_state::DocId id,
                                                           const std::vector<std::uint64_t>& pages) {
    auto working = working_copy(session, id, "extracting pages");
    if (!working) return std::unexpected(working.error());
    auto part = session.services().organize->extract_pages(**working, pages);
    if (!part) return std::unexpected(EditError(part.error()));
    return session.write_new(*part);
}

}  // namespace quorvant_engine::splitting

namespace quorvant_engine::page_filter {

// Keeps the order and any duplicates of the given indices. A parity or orientation other than 1 or
// 2 filters nothing.
std::vector<std::uint64_t> filter_pages(const quorvant_render::inspect::DocInfo& info,
                                        const std::vector<std::uint64_t>& pages,
                                        std::uint8_t parity, std::uint8_t orientation) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t i : pages) {
        // Indices past the end are dropped here, before the size is looked up below.
        if (i >= info.pages.size()) continue;
        // Indices count from 0, so parity 1 keeps 1, 3, 5, the second, fourth and sixth pages, and
        // parity 2 keeps the others.
        if (parity == 1 && i % 2 == 0) continue;
        if (parity == 2 && i % 2 == 1) continue;
        const auto [w, h] = info.pages[i].size;
        // Orientation 1 wants pages wider than high; orientation 2 takes all the rest, square
        // pages included.
        if (orientation == 1 && !(w > h)) continue;
        if (orientation == 2 && w > h) continue;
        out.push_back(i);
    }
    return out;
}

}  // namespace quorvant_engine::page_filter
