#pragma once
// The one error of the signing library.

#include <cstdint>
#include <string>

#include "quorvant_cos/error.hpp"

namespace quorvant_sign {

struct SignError {
    enum class Kind : std::uint8_t { Malformed, Unsupported, BadPassword, Crypto, Pdf, Cos };

    Kind kind = Kind::Malformed;
    // Malformed and Unsupported: the detail; Crypto and Pdf: the whole text.
    std::string text;
    // Cos: the foundation's error, shown with its own text.
    quorvant_cos::CosError cos;

    SignError() = default;
    SignError(Kind k, std::string t) : kind(k), text(std::move(t)) {}
    // A foundation error travels on unchanged.
    SignError(const quorvant_cos::CosError& e) : kind(Kind::Cos), cos(e) {}

    static SignError malformed(std::string detail) { return {Kind::Malformed, std::move(detail)}; }
    static SignError unsupported(std::string detail) {
        return {Kind::Unsupported, std::move(detail)};
    }
    static SignError bad_password() { return {Kind::BadPassword, {}}; }
    static SignError crypto(std::string text) { return {Kind::Crypto, std::move(text)}; }
    static SignError pdf(std::string text) { return {Kind::Pdf, std::move(text)}; }

    // "malformed data: {}", "not supported: {}", "the password is incorrect", or the text as is.
    std::string message() const;

    friend bool operator==(const SignError&, const SignError&) = default;
};

inline std::string to_string(const SignError& e) { return e.message(); }

}  // namespace quorvant_sign
