#pragma once
// The recognition models: the pair of files the recogniser needs, looked for where the program
// and the user keep them. No model ships with the program.

#include <optional>
#include <string>

namespace quorvant_ocr {

struct Models {
    std::string detection;    // the text-line finder's file
    std::string recognition;  // the alphabet's recogniser file

    // The pair when both files are present; none when either is missing. Until the recogniser
    // is built no place is searched, so the answer is always none.
    static std::optional<Models> find();

    friend bool operator==(const Models&, const Models&) = default;
};

}  // namespace quorvant_ocr
