#pragma once
// What the checker reads from the pages themselves: the content walk, which counts painting
// that is neither tagged nor an artifact and records fonts, text and images, and the page
// rules decided from it and from the pages' annotations.

#include "quorvant_a11y/check.hpp"
#include "quorvant_cos/object.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvant_cos::budget {
struct DecodeBudget;
} // namespace quorvant_cos::budget

namespace quorvant_model {
struct Page;
} // namespace quorvant_model

namespace quorvant_a11y::content {

using Document = quorvant_cos::document::Document;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

// Forms nested deeper than this below the page content are not walked.
inline constexpr unsigned kMaxFormDepth = 11;

// The character codes shown with one font: each byte, and each pair of bytes from the start of
// a string (the codes of a two-byte encoding).
struct Shown {
    std::array<std::uint64_t, 4> bytes{};
    // 1,024 words once a string of two bytes or more was shown.
    std::vector<std::uint64_t> pairs;

    void add(std::string_view text);
};

// What the content walk found over all selected pages of one run.
struct Scan {
    // Page index -> untagged content items; only counts above zero.
    std::map<std::size_t, std::uint64_t> untagged;
    // Page index -> fonts selected by reference with "Tf", forms included.
    std::map<std::size_t, std::set<ObjRef>> fonts;
    // Font -> the codes text-showing operators showed with it.
    std::map<ObjRef, Shown> shown;
    // Pages whose content was not read completely.
    std::set<std::size_t> incomplete;
    bool has_text = false;
    bool has_images = false;
    // Text was shown outside artifacts with no language given by a marked-content span or the
    // structure element that owns it (or one of its ancestors). Only walks asked to look.
    bool text_without_language = false;
};

// The structure parent tree's entries by key, read once: the first entry of a key wins; a tree
// of more than 4,096 nodes or deeper than 32 levels is read that far.
struct ParentTree {
    std::unordered_map<std::int64_t, Object> entries;
};
ParentTree parent_tree(const Document& doc);

// The walker of one page.
class Walk {
  public:
    // `budget` is the page's, already charged with its own content streams.
    Walk(const Document& doc, Scan& scan, quorvant_cos::budget::DecodeBudget& budget,
         std::size_t page);

    // Walks one content stream. `inside`: the stream is drawn within covered marked content;
    // `depth`: 0 for the page content, one more per form level.
    void content(std::span<const std::uint8_t> bytes, const Dict& resources, bool inside,
                 unsigned depth);

    // Makes the walk look for text without a language on the page `page` (its dictionary):
    // the elements its marked content belongs to are read from the parent tree.
    void find_languages(const Dict& page, const ParentTree& tree);

    // The dictionary under `key`, resolved, copied; empty when absent or of another type.
    static Dict sub(const Document& doc, const Dict& dict, std::string_view key);

  private:
    void draw(const Object& name, const Dict& xobjects, const Dict& resources, bool covered,
              unsigned depth, std::uint64_t& count);
    // Records the strings of a text-showing operator under the current font.
    void shown(const std::vector<Object>& operands);
    // Whether a BDC's span gives its content a language, itself or through its element.
    bool span_language(const std::vector<Object>& operands, const Dict& properties);

    const Document& doc_;
    Scan& scan_;
    quorvant_cos::budget::DecodeBudget& budget_;
    std::size_t page_;
    // The forms on the current chain: the recursion guard.
    std::set<ObjRef> open_forms_;
    // The font of the text state, and the ones "q" saved (pushes beyond the cap are counted).
    std::optional<ObjRef> font_;
    std::vector<std::optional<ObjRef>> saved_fonts_;
    std::size_t unsaved_ = 0;
    // Languages: whether to look, the page's parent-tree entry (MCID -> element), whether a
    // language covers the form being entered, and what each MCID's element decided.
    bool find_languages_ = false;
    Object page_elements_;
    bool language_inside_ = false;
    std::map<std::int64_t, bool> element_language_;
};

// The findings of rule 8, 9, 10, 11, 12, 17 or 18 (any other rule: none), uncapped. `pages`
// is the document's page list, `selected` the run's page indices, `tagged` whether the
// document has a structure tree.
std::vector<Finding> page_rule(const Document& doc, Rule rule,
                               std::span<const quorvant_model::Page> pages,
                               std::span<const std::size_t> selected, const Scan& scan,
                               bool tagged);

// The annotation's /Rect normalised to its corners, when it is four finite numbers spanning
// an area.
std::optional<Rect> annotation_rect(const Document& doc, const Dict& annotation);

// The value of `key` when it resolves to a string whose text, trimmed, is not empty.
std::optional<std::string> text_of(const Document& doc, const Dict& dict, std::string_view key);

// `value` with references followed, at most 32 links; a repeated reference or a longer chain
// gives null.
Object resolved(const Document& doc, const Object& value);

} // namespace quorvant_a11y::content
