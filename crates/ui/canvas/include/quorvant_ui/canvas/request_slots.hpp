#pragma once
// The request slots of a tab's view: set during painting by the page pass or a menu, taken once
// after the frame by the frame's requests.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_ui::canvas {

struct AttachRequest {
    std::uint64_t page = 0;
    std::array<double, 2> point{};  // PDF user space
};

struct CommentRef {
    std::uint64_t page = 0;
    std::uint64_t comment = 0;
};

// Act on the file of a file-attachment comment: code 0 saves it, 1 opens it, 2 is no request.
struct AttachmentRequest {
    std::uint64_t page = 0;
    std::uint64_t comment = 0;
    std::uint8_t code = 2;
};

struct LinkPropsRequest {
    std::uint64_t page = 0;
    std::array<double, 4> rect{};  // PDF user space
};

struct LinkEditRequest {
    std::uint64_t page = 0;
    std::uint64_t link = 0;
};

struct QuadMarkRequest {
    std::uint64_t page = 0;
    std::vector<std::array<double, 8>> quads;  // PDF user space
};

}  // namespace quorvant_ui::canvas
