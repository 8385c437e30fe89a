#pragma once
// The annotation library as the engine calls it: its point of injection and the tests' fake.
// Every operation works on the document copy it is given; edits fail with AnnotError, reads
// answer an empty value when there is nothing.

#include "quorvant_annot/display_update.hpp"
#include "quorvant_annot/types.hpp"
#include "quorvant_core/result.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_annot {

namespace draw {
class AppearanceCache;
using AppearanceNeeds = std::unordered_map<quorvant_cos::ObjRef, AppearanceNeed>;
} // namespace draw

using Doc = quorvant_cos::document::Document;
template <class T> using Result = quorvant_core::Result<T, AnnotError>;

// A web or mail address found in text: the characters [start, end) and the address to link.
struct UrlMatch {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string url;
    friend bool operator==(const UrlMatch&, const UrlMatch&) = default;
};

class Service {
  public:
    virtual ~Service() = default;

    // Creates one annotation with its appearance; the index in its page's /Annots.
    virtual Result<std::uint64_t> add_annotation(Doc& doc, const NewAnnotation& annotation,
                                                 const Meta& meta) = 0;
    // Many annotations in order, each with its own meta; stops at the first refusal. The
    // library reads the page tree once for all of them; this form adds them one by one.
    virtual Result<void> add_annotations(Doc& doc, std::span<const NewAnnotation> annotations,
                                         std::span<const Meta> metas) {
        if (metas.size() != annotations.size())
            return std::unexpected(AnnotError::invalid("one meta for each annotation"));
        for (std::size_t i = 0; i < annotations.size(); ++i)
            if (auto r = add_annotation(doc, annotations[i], metas[i]); !r)
                return std::unexpected(std::move(r).error());
        return {};
    }
    // A strike-out over the quads and an inserted-text mark at the end of the last quad; the
    // two metas are those of the strike-out and the caret, in place of the record's own.
    virtual Result<void> add_text_replacement(Doc& doc, const std::array<Meta, 2>& metas,
                                              const TextReplacement& record) = 0;
    virtual Result<void> set_info(Doc& doc, std::uint64_t page, std::uint64_t index,
                                  const std::optional<std::string>& author,
                                  const std::optional<std::string>& subject,
                                  std::optional<NoteIcon> icon, const Meta& meta) = 0;
    virtual Result<void> delete_annotation(Doc& doc, std::uint64_t page, std::uint64_t index) = 0;
    // True when something was erased; false, with nothing written, when the eraser touched
    // nothing.
    virtual Result<bool> erase_ink(Doc& doc, std::uint64_t page, std::uint64_t index,
                                   const std::vector<Point>& path, double radius,
                                   const Meta& meta) = 0;
    virtual Result<void> move_annotation(Doc& doc, std::uint64_t page, std::uint64_t index,
                                         const Meta& meta, double dx, double dy) = 0;
    // Without a state a plain reply.
    virtual Result<void> reply(Doc& doc, std::uint64_t page, std::uint64_t index,
                               const std::string& text, const std::string& author, const Meta& meta,
                               std::optional<ReviewState> state) = 0;
    virtual Result<void> set_contents(Doc& doc, std::uint64_t page, std::uint64_t index,
                                      const std::string& text, const Meta& meta) = 0;
    virtual Result<void> set_fill(Doc& doc, std::uint64_t page, std::uint64_t index,
                                  const std::optional<Rgb>& fill, const Meta& meta) = 0;
    virtual Result<void> set_font_size(Doc& doc, std::uint64_t page, std::uint64_t index,
                                       const Meta& meta, double size) = 0;
    virtual Result<void> set_locked(Doc& doc, std::uint64_t page, std::uint64_t index,
                                    bool locked) = 0;
    virtual Result<void> set_marked(Doc& doc, std::uint64_t page, std::uint64_t index, bool checked,
                                    const std::string& author, const Meta& meta) = 0;
    virtual Result<void> set_points(Doc& doc, std::uint64_t page, std::uint64_t index,
                                    const std::vector<Point>& points, const Meta& meta) = 0;
    virtual Result<void> set_rect(Doc& doc, std::uint64_t page, std::uint64_t index,
                                  const Rect& rect, const Meta& meta) = 0;
    virtual Result<void> set_review_state(Doc& doc, std::uint64_t page, std::uint64_t index,
                                          ReviewState state, const std::string& author,
                                          const Meta& meta) = 0;
    virtual Result<void> set_style(Doc& doc, std::uint64_t page, std::uint64_t index,
                                   const StyleChange& style, const Meta& meta) = 0;
    // Turns a picture stamp's appearance to match a page rotation of 0, 90, 180 or 270.
    virtual Result<void> orient_image_stamp(Doc& doc, std::uint64_t page, std::uint64_t index,
                                            int rotation) = 0;
    // True when the annotation has /AP /N: the page then shows that annotation alone.
    virtual Result<bool> isolate_annotation(Doc& doc, std::uint64_t page, std::uint64_t index) = 0;
    virtual bool has_visible_fill_sign(const Doc& doc) = 0;
    // Draws the appearance streams annotations lack; false when none was missing. Draws none
    // until the library lands.
    virtual Result<bool> with_missing_appearances(Doc& doc) {
        (void)doc;
        return false;
    }
    // A copy of the document with the missing appearances drawn, taking and keeping them in
    // the cache; nothing when none was missing (no copy is made then). Draws none until the
    // library lands.
    virtual std::optional<Doc> with_missing_appearances_cached(const Doc& doc,
                                                               draw::AppearanceCache& cache);
    // The same, reading which annotations lack an appearance from `known` where it can (it
    // must describe `doc` as it is now).
    virtual std::optional<Doc> with_missing_appearances_known(const Doc& doc,
                                                              draw::AppearanceCache& cache,
                                                              const draw::AppearanceNeeds& known);
    // The display bytes as `file` (the document's bytes as written) with the missing
    // appearances drawn in an update appended to it, writing again only the comments that
    // changed since `kept` last served (see DisplayUpdate::append). Unsupported until the
    // library lands: the caller then draws a copy.
    virtual draw::DisplayUpdate::Result display_update(const Doc& doc, draw::AppearanceCache& cache,
                                                       draw::DisplayUpdate& kept,
                                                       const std::vector<std::uint8_t>& file,
                                                       const draw::AppearanceNeeds* known);
    // Whether `with_missing_appearances_cached` would draw one for the annotation, and whether
    // the kept display update passes it over for its dictionary alone; neither when the
    // library draws none.
    virtual draw::AppearanceNeed appearance_need(const Doc& doc, quorvant_cos::ObjRef annot) {
        (void)doc;
        (void)annot;
        return {};
    }

    // Links.
    virtual Result<void> add_link(Doc& doc, std::uint64_t page, const Rect& rect,
                                  const LinkAction& action, const LinkStyle& style) = 0;
    virtual Result<std::uint64_t> add_links(Doc& doc, const std::vector<NewLink>& links,
                                            const LinkStyle& style) = 0;
    virtual Result<void> delete_link(Doc& doc, std::uint64_t page, std::uint64_t index) = 0;
    virtual std::vector<LinkItem> list_links(const Doc& doc) = 0;
    // The addresses in a page's flattened text, in text order; none until the library lands.
    virtual std::vector<UrlMatch> find_urls(std::u32string_view text) {
        (void)text;
        return {};
    }
    // Every page when `pages` is absent; how many links went.
    virtual Result<std::uint64_t>
    remove_all_links(Doc& doc, const std::optional<std::vector<std::uint64_t>>& pages) = 0;
    // What is absent stays as it is; without an action the link keeps its target.
    virtual Result<void> set_link(Doc& doc, std::uint64_t page, std::uint64_t index,
                                  const std::optional<LinkAction>& action,
                                  const std::optional<Rect>& rect,
                                  const std::optional<LinkStyle>& style) = 0;
};

// Every edit fails as unavailable and reads answer nothing: for tests of callers that must not
// reach the library.
std::shared_ptr<Service> default_service();
// The library itself, forwarding to its free functions. Operations not built yet answer
// AnnotError::unavailable().
std::shared_ptr<Service> library_service();

} // namespace quorvant_annot
