/*
 * Keeps the text blocks of the page last computed and hands them out again while the document's
 * state still matches; the mutex guards the entry and the poisoned flag.
 */
#include "quorvant_engine/text_cache.hpp"

#include "quorvant_edit/service.hpp"

namespace quorvant_engine::history {

// Assignment copies nothing: it only drops this cache's own entry.
TextBlocksCache& TextBlocksCache::operator=(const TextBlocksCache& other) {
    if (this != &other) {
        std::lock_guard lock(mutex_);
        entry_.reset();
    }
    return *this;
}

bool TextBlocksCache::poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
}

// Runs `op` under the lock unless the cache is poisoned; an exception out of `op` poisons it.
template <class F>
void TextBlocksCache::locked(F&& op) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return;
    try {
        op();
    } catch (...) {
        poisoned_ = true;
        entry_.reset();
        throw;
    }
}

quorvant_core::Result<TextBlocks, EditError> TextBlocksCache::get(
    const quorvant_cos::document::Document& doc, std::uint64_t page,
    quorvant_edit::Service& edit) {
    TextBlocks cached;
    locked([&] {
        if (entry_ && entry_->page == page && entry_->state.matches(doc)) cached = entry_->blocks;
    });
    if (cached) return cached;
    // Computed outside the lock, so two threads may do the same work and the later store wins. A
    // poisoned cache stores nothing and computes every time.
    auto computed = edit.text_blocks(doc, page);
    if (!computed) return std::unexpected(EditError(std::move(computed.error())));
    auto blocks =
        std::make_shared<const std::vector<quorvant_edit::TextBlock>>(std::move(*computed));
    locked([&] { entry_ = Entry{doc.read_state(), page, blocks}; });
    return blocks;
}

}  // namespace quorvant_engine::history
