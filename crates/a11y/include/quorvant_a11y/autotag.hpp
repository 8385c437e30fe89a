#pragma once
// Automatic tagging of text: one Document element over one P element per text object that
// shows text, with the marked content, parent tree and /MarkInfo that make it readable.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_content/op.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_a11y::autotag {

// The most pages one tagging edit takes.
inline constexpr std::uint32_t kMaxPages = 1000;

struct AutoTagError {
    enum class Kind : std::uint8_t { HasStructure, NoTextObjects, TooManyPages, Page, NoCatalog, Cos };
    Kind kind = Kind::HasStructure;
    std::uint32_t page = 0;  // Page: 1-based
    std::string reason;      // Page
    quorvant_cos::CosError cos;

    static AutoTagError of(Kind k) { return {k, 0, {}, {}}; }
    static AutoTagError on_page(std::uint32_t page, std::string why) {
        return {Kind::Page, page, std::move(why), {}};
    }
    static AutoTagError from(quorvant_cos::CosError e) { return {Kind::Cos, 0, {}, std::move(e)}; }
    std::string message() const;
    friend bool operator==(const AutoTagError&, const AutoTagError&) = default;
};

// The most text objects tagged on one page, and the most operators a page may hold.
inline constexpr std::size_t kMaxTextObjects = 4096;
inline constexpr std::size_t kMaxOps = 100'000;
// The most decoded content one page may have, its streams joined with one space each.
inline constexpr std::size_t kMaxContent = 16'777'215;

// One scanned page: its operators and its text objects that show text, as the indices of
// their BT and ET operators, in content order.
struct Plan {
    quorvant_cos::ObjRef page;
    std::vector<quorvant_content::Op> ops;
    std::vector<std::pair<std::size_t, std::size_t>> texts;
};

struct Tagged {
    std::uint32_t pages = 0;
    std::uint64_t paragraphs = 0;
    friend bool operator==(const Tagged&, const Tagged&) = default;
};

// Tags every text object that shows text as a paragraph. All or nothing: every page is scanned
// first, the build runs on a copy, and `doc` is replaced only when all of it was written.
quorvant_core::Result<Tagged, AutoTagError> autotag_text(quorvant_cos::document::Document& doc);

// The scan of one page dictionary (exposed for the tests): its plan or the reason it is
// refused.
quorvant_core::Result<Plan, std::string> scan_page(const quorvant_cos::document::Document& doc,
                                                   quorvant_cos::ObjRef page,
                                                   const quorvant_cos::Dict& dict);

}  // namespace quorvant_a11y::autotag
