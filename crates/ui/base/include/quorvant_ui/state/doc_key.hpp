#pragma once
// The state a document stands in, as a screen's cache keys what it read from it: its id, its
// change count and the file image it was read from (a save replaces the image without a
// change). Two keys are equal only while nothing of the document changed.

#include <cstddef>
#include <cstdint>

namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document

namespace quorvant_ui::state {

struct DocKey {
    std::uint64_t doc = 0, changes = 0;
    const void* bytes = nullptr;
    std::size_t size = 0;
    bool operator==(const DocKey&) const = default;
};

// The state `doc` stands in now.
DocKey key_of(const quorvant_engine::document::Document& doc);

}  // namespace quorvant_ui::state
