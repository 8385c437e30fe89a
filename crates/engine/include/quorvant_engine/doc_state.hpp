#pragma once
// Document identifiers, the image-editing payload, the picture files of marks, and the guard
// that turns an internal failure into a text.

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/bytes.hpp"

namespace quorvant_engine::doc_state {

// Identifies an open document for the life of the session; 0 until adoption.
struct DocId {
    std::uint64_t value = 0;
    friend bool operator==(DocId, DocId) = default;
    friend auto operator<=>(DocId, DocId) = default;
    // "DocId(3)".
    std::string debug() const;
};

using Bytes = quorvant_cos::bytes::SharedBuf;

// A picture file as the user picked it, placed as a stamp, watermark or background.
struct MarkFile {
    std::string name;
    Bytes bytes;
    std::uint64_t page = 0;  // the page to use when the file is a PDF
};

// The change of one page image. `kind`: 0 move (`words` = target placement), 1 quarter turns
// (`step`), 2 free turn (`angle`), 3 flip (`axis`), 4 crop (`words`), 5 replace (`image`, whose
// buffer copies share, and `extra`), 6 delete.
struct ImageEdit {
    std::uint8_t kind = 0;
    std::array<std::uint64_t, 4> words{};
    std::uint32_t step = 0;
    double angle = 0.0;
    std::uint8_t axis = 0;
    Bytes image;
    std::vector<std::uint8_t> extra;

    // "Move image", "Rotate image", "Flip image", "Crop image", "Replace image", "Delete image".
    std::string_view label() const;
};

// The text of a failure caught by guard.
std::string failure_text(std::exception_ptr failure);

// Runs `op`; a thrown failure becomes its text: a std::exception's what(), a thrown C string
// or std::string as is, anything else "unknown error". Whatever `op` changed stays changed,
// so guarded code works on copies. A crash is not catchable: guarded code uses checked access.
template <class F>
auto guard(F&& op) -> quorvant_core::Result<std::invoke_result_t<F>, std::string> {
    using T = std::invoke_result_t<F>;
    try {
        if constexpr (std::is_void_v<T>) {
            std::forward<F>(op)();
            return {};
        } else {
            return std::forward<F>(op)();
        }
    } catch (...) {
        return std::unexpected(failure_text(std::current_exception()));
    }
}

}  // namespace quorvant_engine::doc_state

template <>
struct std::hash<quorvant_engine::doc_state::DocId> {
    std::size_t operator()(quorvant_engine::doc_state::DocId id) const noexcept {
        return std::hash<std::uint64_t>{}(id.value);
    }
};
