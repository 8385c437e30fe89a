#pragma once
// The paragraphs of one page of an editor's working document, kept until the document reads
// differently. Read-only users of a document (previews, workers that copy or count text) may
// ask from other threads, so the entry sits behind a lock of its own.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/error.hpp"

namespace quorvant_edit {
class Service;
}  // namespace quorvant_edit

namespace quorvant_engine::history {

using TextBlocks = std::shared_ptr<const std::vector<quorvant_edit::TextBlock>>;

class TextBlocksCache {
public:
    TextBlocksCache() = default;
    // The cache belongs to one working document: a copy or a moved-to cache starts empty.
    TextBlocksCache(const TextBlocksCache&) {}
    TextBlocksCache& operator=(const TextBlocksCache&);

    // The paragraphs of `page` of `doc`: the cached list while `doc` reads as it did when the
    // entry was made, else computed outside the lock by `edit` and kept (the last caller to
    // finish wins). A computation error is returned and not cached. After an exception left
    // the lock, the cache is neither read nor written again. Any thread.
    quorvant_core::Result<TextBlocks, EditError> get(const quorvant_cos::document::Document& doc,
                                                     std::uint64_t page,
                                                     quorvant_edit::Service& edit);
    // Whether an exception left the lock.
    bool poisoned() const;

private:
    struct Entry {
        quorvant_cos::document::ReadState state;
        std::uint64_t page = 0;
        TextBlocks blocks;
    };
    template <class F>
    void locked(F&& op);

    mutable std::mutex mutex_;
    std::optional<Entry> entry_;
    bool poisoned_ = false;
};

}  // namespace quorvant_engine::history
