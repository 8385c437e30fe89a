#pragma once
// Tagged content streams put on a page above or below everything it draws. Before the first
// stream goes on top of content that leaves the graphics state changed, the earlier content is
// enclosed in a pair of wrapper streams ("q %Quorvant\n" ... "\nQ %Quorvant\n"); no existing
// stream is ever rewritten. Also the page resources page marks need, free resource names, and
// the first bytes of a mark stream and of a line of mark text.
//
// Every function works on the document it is handed, on the caller's thread. A failed call may
// leave new objects in the document, unreferenced.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_edit/added/types.hpp"
#include "quorvant_edit/types.hpp"
#include "quorvant_model/page_tree.hpp"

namespace quorvant_edit::place {

using Doc = quorvant_cos::document::Document;
using Bytes = std::span<const std::uint8_t>;
// A page's /Contents as a list of entries: references, or direct objects.
using ContentList = std::vector<quorvant_cos::Object>;

// The bounds of the analysis before anything goes on top. Past the first four the content
// counts as unbalanced (and is wrapped); past the last nothing can go on top.
inline constexpr std::size_t kMaxEntries = 100'000;
inline constexpr std::size_t kMaxDecoded = 128u << 20;
inline constexpr std::size_t kMaxOperators = 1'000'000;
inline constexpr std::size_t kMaxSaves = 10'000;
inline constexpr std::size_t kMaxMarkedDepth = 10'000;

inline constexpr std::string_view kWrapOpen = "q %Quorvant\n";
inline constexpr std::string_view kWrapClose = "\nQ %Quorvant\n";

// How the earlier content of a page has to be treated before a stream goes on top of it.
struct Isolation {
    enum class Kind : std::uint8_t {
        NoWrap,      // balanced, draws nothing at top level: later streams go straight on top
        NeedsWrap,   // balanced, but draws at top level or ends inside a comment
        Unbalanced,  // leaves saves, a text object or a path open, or cannot be read
        TooDeep,     // marked content nested more than kMaxMarkedDepth levels
    };
    Kind kind = Kind::NoWrap;
    // NoWrap, NeedsWrap: where an opening wrapper goes, and the wrapper pairs found (positions
    // of an opening wrapper and of its closing wrapper in the content list).
    std::size_t split = 0;
    std::vector<std::pair<std::size_t, std::size_t>> wrappers;
    // Unbalanced: the saves left open (0 when saves and restores do not match).
    std::size_t saves = 0;
    // The marked-content sequences left open.
    std::size_t marked = 0;
    friend bool operator==(const Isolation&, const Isolation&) = default;
};

// The page's content list. A direct /Contents stream is added to the document as an object and
// the list names it; no /Contents, or a page object that is not a dictionary, gives none.
ContentList contents(Doc& doc, quorvant_cos::ObjRef page);
// The /QVMark tag of the (resolved) stream or dictionary, invalid UTF-8 replaced.
std::optional<std::string> stream_tag(const Doc& doc, const quorvant_cos::Object& object);
// A new dictionary holding only /QVMark with the tag.
quorvant_cos::Dict tagged(std::string_view tag);
// Whether decoded bytes form a closing wrapper: "\nEMC"*, "\nQ"*, then exactly "\nQ %Quorvant\n"
// or "Q %Quorvant\n".
bool is_wrap_close(Bytes bytes);
// Reads at most the bounds above; never fails (what cannot be read counts as unbalanced).
Isolation isolation(const Doc& doc, std::span<const quorvant_cos::Object> list);

// The isolation of the page's content; fails only with the nesting message, when nothing can
// go on top of the page. Changes nothing.
Result<Isolation> on_top(const Doc& doc, quorvant_cos::ObjRef page);
// `on_top` without its answer.
Result<void> check_on_top(const Doc& doc, quorvant_cos::ObjRef page);
// Stores the bytes as a new Flate-compressed stream tagged `tag` and lists it on the page: on
// top of everything (wrapping the earlier content first when it needs it) or, with `below`,
// under it (a new background above earlier backgrounds, below watermarks placed behind).
// `known` is what `on_top` answered for the page, when its /Contents have not changed since:
// reading a long page's content once instead of twice is most of the cost of marking it.
Result<quorvant_cos::ObjRef> place_tagged(Doc& doc, quorvant_cos::ObjRef page, std::string_view tag,
                                          Bytes content, bool below,
                                          const Isolation* known = nullptr);
// A "HeaderFooter" stream right after the page's first wrapper stream; nothing when the page
// has no wrapper.
Result<void> place_inside_wrapper(Doc& doc, quorvant_cos::ObjRef page, Bytes content);
// The bytes on top of the page at `page_index` with the standard mark font they name.
Result<quorvant_cos::ObjRef> stamp(Doc& doc, std::uint64_t page_index, std::string_view tag,
                                   Bytes content);
// `stamp` on a page from one walk of the tree (`quorvant_model::pages`), for marking many pages
// without walking the tree again for each: a mark changes only its own page, so the other
// records of the walk stay true.
Result<quorvant_cos::ObjRef> stamp(Doc& doc, const quorvant_model::Page& page, std::string_view tag,
                                   Bytes content);

// "QVHelv" always, "QVTimes" and "QVCour" when the content names them, and with an opacity its
// "QVGS{percent}" state, into a direct copy of the page's resources.
Result<void> add_resources(Doc& doc, const quorvant_model::Page& page,
                           std::optional<double> opacity, std::optional<Bytes> content);
// (resource name, base font name) as Type1 WinAnsi fonts, and the opacity state, into a direct
// copy of the page's resources; a shared or inherited /Resources is never changed.
Result<void> add_page_resources(Doc& doc, const quorvant_model::Page& page,
                                std::optional<double> opacity,
                                std::span<const std::pair<std::string, std::string>> fonts);
// A copy of the page's /Font resources, or an empty dictionary.
quorvant_cos::Dict page_fonts(const Doc& doc, const quorvant_model::Page& page);
// `wanted` when it is free or already the plain Type1 WinAnsi font `base`, else the first such
// "{wanted}_{k}".
std::string free_font_name(const Doc& doc, const quorvant_cos::Dict& fonts, std::string_view wanted,
                           std::string_view base);

// The opening bytes of a page-mark stream: a save, the mark's pagination artifact sequence and
// the page's view matrix.
std::string begin(added::MarkKind kind, std::string_view subtype,
                  const quorvant_content::Matrix& view);
// One line of mark text at (x, y) in the standard fonts' WinAnsi bytes.
std::string text_op(std::string_view text, double x, double y);
// The error for a character the standard fonts cannot draw.
EditError undrawable(char32_t c);

}  // namespace quorvant_edit::place
