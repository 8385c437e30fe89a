// The gate in front of object selection: a page passes when its content can be read whole within
// fixed bounds, so that listing, measuring and rewriting it later stay bounded too.

#include <algorithm>
#include <limits>

#include "quorvant_content/ops.hpp"
#include "quorvant_cos/stream_decode.hpp"
#include "quorvant_edit/objects/select.hpp"

namespace quorvant_edit::objects {

namespace {

std::unexpected<EditError> limit_error(const char* text) {
    return std::unexpected(EditError::message_of(text));
}

}  // namespace

Result<text::lines::StreamList> checked_streams(const Document& doc, std::uint64_t page) {
    auto record = text::lines::page_dict(doc, page);
    if (!record) return std::unexpected(std::move(record).error());
    text::lines::StreamList out;
    const quorvant_cos::Object* contents = record->dict.get("Contents");
    if (!contents) return out;

    std::vector<quorvant_cos::Object> entries;
    const auto resolved = doc.resolve(*contents);
    if (const auto* array = resolved->as_array()) {
        if (array->size() > kMaxStreams)
            return limit_error("this page has too many content streams to select objects together");
        entries.assign(array->begin(), array->end());
    } else {
        entries.push_back(*contents);
    }

    std::size_t allowance = kMaxPageBytes;
    std::uint64_t operators = 0;
    std::uint64_t depth = 0;
    out.reserve(entries.size());
    for (auto& entry : entries) {
        const auto object = doc.resolve(entry);
        const auto* stream = object->as_stream();
        if (!stream) return limit_error("a page content stream is missing");
        // The decoder's own words name filters and limits the user cannot act on.
        // Data a filter only partly recovered counts as undecodable: a move would write the
        // partial bytes back as the whole stream.
        auto decoded = quorvant_cos::object::decoded_within_marked(
            *stream, std::min(kMaxStreamBytes, allowance));
        if (!decoded || decoded->damaged)
            return limit_error("the page content cannot be decoded within its size limit");
        auto bytes = std::move(decoded->bytes);
        allowance -= std::min(allowance, bytes.size());

        // Counted one operator at a time, so that a stream of tiny operators is refused at the
        // count without holding them all.
        quorvant_content::Ops ops(bytes);
        bool too_deep = false;
        while (auto op = ops.next()) {
            if (operators != std::numeric_limits<std::uint64_t>::max()) ++operators;
            if (operators > kMaxOperators)
                return limit_error("this page has too many content operations for group selection");
            if (too_deep) continue;
            if (op->name == "q") {
                if (depth != std::numeric_limits<std::uint64_t>::max()) ++depth;
            } else if (op->name == "Q") {
                if (depth > 0) --depth;
            }
            too_deep = depth > kMaxDepth;
        }
        // The stream's operator count is judged before its nesting.
        if (too_deep) return limit_error("the page graphics state is nested too deeply");
        out.push_back({std::move(entry), std::move(bytes), false});
    }
    return out;
}

}  // namespace quorvant_edit::objects
