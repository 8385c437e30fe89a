#pragma once
// The loaded recognizer: a page image in, lines of recognized words with pixel boxes out.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_ocr/models.hpp"
#include "quorvant_ocr/types.hpp"

namespace quorvant_ocr {

// The recognizer's alphabet, in the order of a recognition model's output classes (class 0 is
// the blank, class k this text's k-th character counted from 1): the space, the digits, the 32
// ASCII punctuation characters in code order, the euro sign, A to Z, a to z. 96 characters.
inline constexpr std::string_view kAlphabet =
    " 0123456789!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\xE2\x82\xAC"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// One recognized word; its box in pixels of the image, origin top-left, y down, whole values.
struct Word {
    std::string text;
    float left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const Word&, const Word&) = default;
};

struct Line {
    std::vector<Word> words;  // never empty, in the recognizer's order
    friend bool operator==(const Line&, const Line&) = default;
};

class Backend;

// Never changed after loading; any number of threads may recognize with one value at once.
class Ocr {
public:
    [[nodiscard]] static quorvant_core::Result<Ocr, OcrError> load(const Models& models);
    // Models::find, then load; ModelsMissing when nothing is found. Nothing is cached.
    [[nodiscard]] static quorvant_core::Result<Ocr, OcrError> find();

    // Pixels of width × height, 8 bits a channel, rows from the top: RGBA (alpha ignored), RGB
    // or grey, told apart by the byte count.
    [[nodiscard]] quorvant_core::Result<std::vector<Line>, OcrError> recognize(
        std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height) const;

    Models::Kind kind() const;

    // A recognizer of the caller's own (tests stand one in for the pipeline): given the image
    // as recognize hands it on (RGB, or the caller's buffer when it was not RGBA) and its
    // channel count, the lines. It must be safe from any number of threads at once.
    using LinesFn = std::function<quorvant_core::Result<std::vector<Line>, OcrError>(
        std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height, int channels)>;
    [[nodiscard]] static Ocr with_lines(LinesFn lines);

private:
    explicit Ocr(std::shared_ptr<const Backend> backend);
    std::shared_ptr<const Backend> backend_;
};

// Recognitions with the system's recognizer on the calling thread from now on run on that
// thread alone, without the team of helper threads each would otherwise start: for callers
// that recognize several pages side by side, one thread each. Idempotent; a thread that never
// calls it keeps the recognizer's own teams.
void recognize_on_this_thread_alone();

}  // namespace quorvant_ocr
