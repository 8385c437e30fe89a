#pragma once
// The error of every fallible operation of the annotation library. A value, returned and never
// thrown; its message is shown to the user as it stands.

#include "quorvant_cos/error.hpp"

#include <cstdint>
#include <string>
#include <utility>

namespace quorvant_annot {

struct AnnotError {
    enum class Kind : std::uint8_t {
        NoPageTree,
        NoPage,        // `page`
        NoComment,     // `page`, `index`
        Invalid,       // `text`: a refused request, a short lower-case sentence
        NotRestylable, // `text`: the annotation's subtype
        Undrawable,    // `text`: the message naming the character the standard fonts lack
        Cos,           // `cos`
        // Not an error of the library itself: the operation is not built yet. The engine turns
        // it into "{label} isn't available yet".
        Unavailable,
    };

    Kind kind = Kind::Invalid;
    std::uint64_t page = 0;
    std::uint64_t index = 0;
    std::string text;
    quorvant_cos::CosError cos;

    AnnotError() = default;
    // A document error passes through with its own text.
    AnnotError(quorvant_cos::CosError e) : kind(Kind::Cos), cos(std::move(e)) {}

    static AnnotError no_page_tree() { return of(Kind::NoPageTree); }
    static AnnotError no_page(std::uint64_t page) {
        AnnotError e = of(Kind::NoPage);
        e.page = page;
        return e;
    }
    static AnnotError no_comment(std::uint64_t page, std::uint64_t index) {
        AnnotError e = of(Kind::NoComment);
        e.page = page;
        e.index = index;
        return e;
    }
    static AnnotError invalid(std::string text) { return of(Kind::Invalid, std::move(text)); }
    static AnnotError not_restylable(std::string subtype) {
        return of(Kind::NotRestylable, std::move(subtype));
    }
    static AnnotError undrawable(std::string message) {
        return of(Kind::Undrawable, std::move(message));
    }
    static AnnotError unavailable() { return of(Kind::Unavailable); }

    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;

    friend bool operator==(const AnnotError&, const AnnotError&) = default;

  private:
    static AnnotError of(Kind kind, std::string text = {}) {
        AnnotError e;
        e.kind = kind;
        e.text = std::move(text);
        return e;
    }
};

} // namespace quorvant_annot
