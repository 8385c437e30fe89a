/*
 * Puts the annotation engine's service interface on top of the create, modify, info, lookup, links
 * and draw modules. Two implementations are stacked: the base one answers its operations with an
 * "unavailable" error or an empty result, and the derived one overrides them with calls into the
 * modules. Link values have one set of types in the engine and another in the links module, so
 * link calls translate their arguments on the way in and their results on the way out. Neither
 * class adds data members: what changes is the document, cache or display update that the caller
 * passes in. The two factory functions at the end choose between them.
 */
#include "quorvant_annot/service.hpp"

#include "quorvant_annot/create.hpp"
#include "quorvant_annot/draw.hpp"
#include "quorvant_annot/info.hpp"
#include "quorvant_annot/links.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_cos/document/document.hpp"

#include <algorithm>

namespace quorvant_annot {

namespace {

constexpr const char* kTarget = "quorvant_annot";

// The engine's link values in the links module's terms. Actions the library does not create
// (a file to launch, a named action) become `Other`, which keeps a link's target as it is.
links::LinkAction action_of(const LinkAction& a) {
    switch (a.kind) {
    case LinkAction::Kind::GoToPage:
        return links::GoTo{static_cast<std::size_t>(a.page)};
    case LinkAction::Kind::Uri:
        return links::Uri{a.target};
    case LinkAction::Kind::Launch:
    case LinkAction::Kind::Named:
        return links::Other{a.target};
    }
    // Reached only when `kind` holds a value outside the enumerators. The fallback gives the
    // function a result on that path too.
    return links::Other{a.target};
}

// Fills in a complete style for the links module, so settings the engine leaves open get a
// definite value here. Callers that pass a style on therefore set all of these fields, not just
// the ones that were filled in.
links::LinkStyle style_of(const LinkStyle& s) {
    links::LinkStyle out;
    // A style without a colour becomes blue.
    out.color = s.colour.value_or(Rgb{0, 0, 1});
    // The engine says "no border" with a width of 0, the links module with a separate flag. A
    // width of 0 gives `bordered` false and width 1, while 2.5 gives true and 2.5. `listed_style`
    // turns the flag back into 0, so the placeholder width of 1 doesn't show up there.
    out.bordered = s.border_width > 0;
    out.width = out.bordered ? s.border_width : 1;
    // The value is lowered to 3 before the cast, so a highlight of 200 ends up the same as 3 and
    // the enum never receives a larger number.
    out.highlight = static_cast<links::LinkHighlight>(std::min<std::uint8_t>(s.highlight, 3));
    out.dashed = s.dashed;
    // Dashes win over an underline: a style that asks for both comes out dashed with `underline`
    // false.
    out.underline = s.underline && !s.dashed;
    return out;
}

// The listed look: a link without a border reads as width 0.
LinkStyle listed_style(const links::LinkStyle& s) {
    // The way back from `style_of`. It isn't an exact inverse, because `colour` is always set
    // here: a style that went in without a colour comes back as blue, not as unset.
    LinkStyle out;
    out.border_width = s.bordered ? s.width : 0.0;
    out.highlight = static_cast<std::uint8_t>(s.highlight);
    out.colour = s.color;
    out.dashed = s.dashed;
    out.underline = s.underline;
    return out;
}

// The way back from `action_of`, with one loss: `Launch` and `Named` both went in as `Other`, and
// `Other` comes out as `Named`. Passing such a listed action to `action_of` again gives `Other`
// with the same text.
LinkAction listed_action(const links::LinkAction& a) {
    LinkAction out;
    if (const auto* go = std::get_if<links::GoTo>(&a)) {
        out.kind = LinkAction::Kind::GoToPage;
        out.page = go->page;
    } else if (const auto* uri = std::get_if<links::Uri>(&a)) {
        out.kind = LinkAction::Kind::Uri;
        out.target = uri->address;
    } else {
        out.kind = LinkAction::Kind::Named;
        // `std::get` throws if the variant holds something else, so this branch relies on `Other`
        // being the one alternative left after `GoTo` and `Uri`. A new alternative needs its own
        // branch above.
        out.target = std::get<links::Other>(a).description;
    }
    return out;
}

// The fallback for operations without an implementation. It doesn't override every virtual
// function of `Service`: `add_annotations`, `find_urls` and the appearance functions are left to
// the definitions in `Service` itself. An operation added here and not in `Library` answers as
// unavailable in both.
class Unbuilt : public Service {
    // A `std::unexpected` converts to a `Result` of whatever value type, so this one helper serves
    // the operations that return nothing, a bool or a number.
    static std::unexpected<AnnotError> no() { return std::unexpected(AnnotError::unavailable()); }

  public:
    Result<std::uint64_t> add_annotation(Doc&, const NewAnnotation&, const Meta&) override {
        return no();
    }
    Result<void> add_text_replacement(Doc&, const std::array<Meta, 2>&,
                                      const TextReplacement&) override {
        return no();
    }
    Result<void> set_info(Doc&, std::uint64_t, std::uint64_t, const std::optional<std::string>&,
                          const std::optional<std::string>&, std::optional<NoteIcon>,
                          const Meta&) override {
        return no();
    }
    Result<void> delete_annotation(Doc&, std::uint64_t, std::uint64_t) override { return no(); }
    Result<bool> erase_ink(Doc&, std::uint64_t, std::uint64_t, const std::vector<Point>&, double,
                           const Meta&) override {
        return no();
    }
    Result<void> move_annotation(Doc&, std::uint64_t, std::uint64_t, const Meta&, double,
                                 double) override {
        return no();
    }
    Result<void> reply(Doc&, std::uint64_t, std::uint64_t, const std::string&, const std::string&,
                       const Meta&, std::optional<ReviewState>) override {
        return no();
    }
    Result<void> set_contents(Doc&, std::uint64_t, std::uint64_t, const std::string&,
                              const Meta&) override {
        return no();
    }
    Result<void> set_fill(Doc&, std::uint64_t, std::uint64_t, const std::optional<Rgb>&,
                          const Meta&) override {
        return no();
    }
    Result<void> set_font_size(Doc&, std::uint64_t, std::uint64_t, const Meta&, double) override {
        return no();
    }
    Result<void> set_locked(Doc&, std::uint64_t, std::uint64_t, bool) override { return no(); }
    Result<void> set_marked(Doc&, std::uint64_t, std::uint64_t, bool, const std::string&,
                            const Meta&) override {
        return no();
    }
    Result<void> set_points(Doc&, std::uint64_t, std::uint64_t, const std::vector<Point>&,
                            const Meta&) override {
        return no();
    }
    Result<void> set_rect(Doc&, std::uint64_t, std::uint64_t, const Rect&, const Meta&) override {
        return no();
    }
    Result<void> set_review_state(Doc&, std::uint64_t, std::uint64_t, ReviewState,
                                  const std::string&, const Meta&) override {
        return no();
    }
    Result<void> set_style(Doc&, std::uint64_t, std::uint64_t, const StyleChange&,
                           const Meta&) override {
        return no();
    }
    Result<void> orient_image_stamp(Doc&, std::uint64_t, std::uint64_t, int) override {
        return no();
    }
    Result<bool> isolate_annotation(Doc&, std::uint64_t, std::uint64_t) override { return no(); }
    // The return type has no room for an error, so the answer is the same as for a document
    // without such marks. The debug message is what tells the two apart.
    bool has_visible_fill_sign(const Doc&) override {
        QV_LOG_DEBUG(kTarget, "fill-and-sign marks aren't read yet: none reported");
        return false;
    }
    Result<void> add_link(Doc&, std::uint64_t, const Rect&, const LinkAction&,
                          const LinkStyle&) override {
        return no();
    }
    Result<std::uint64_t> add_links(Doc&, const std::vector<NewLink>&, const LinkStyle&) override {
        return no();
    }
    Result<void> delete_link(Doc&, std::uint64_t, std::uint64_t) override { return no(); }
    // As with the fill-and-sign test, an empty list can't be told from a document that has no
    // links, hence the log entry.
    std::vector<LinkItem> list_links(const Doc&) override {
        QV_LOG_DEBUG(kTarget, "links aren't read yet: none listed");
        return {};
    }
    Result<std::uint64_t>
    remove_all_links(Doc&, const std::optional<std::vector<std::uint64_t>>&) override {
        return no();
    }
    Result<void> set_link(Doc&, std::uint64_t, std::uint64_t, const std::optional<LinkAction>&,
                          const std::optional<Rect>&, const std::optional<LinkStyle>&) override {
        return no();
    }
};

// The operations built so far; the rest answer as unbuilt.
class Library final : public Unbuilt {
  public:
    Result<std::uint64_t> add_annotation(Doc& doc, const NewAnnotation& annotation,
                                         const Meta& meta) override {
        return create::add_annotation(doc, annotation, meta);
    }
    Result<void> add_annotations(Doc& doc, std::span<const NewAnnotation> annotations,
                                 std::span<const Meta> metas) override {
        return create::add_annotations(doc, annotations, metas);
    }
    Result<void> orient_image_stamp(Doc& doc, std::uint64_t page, std::uint64_t index,
                                    int rotation) override {
        return create::orient_image_stamp(doc, page, index, rotation);
    }
    // The interface takes `meta` before the distances and the module takes it last. `dx` and `dy`
    // are both doubles, so swapping them would still compile.
    Result<void> move_annotation(Doc& doc, std::uint64_t page, std::uint64_t index,
                                 const Meta& meta, double dx, double dy) override {
        return modify::move_annotation(doc, page, index, dx, dy, meta);
    }
    Result<void> set_rect(Doc& doc, std::uint64_t page, std::uint64_t index, const Rect& rect,
                          const Meta& meta) override {
        return modify::set_rect(doc, page, index, rect, meta);
    }
    Result<void> set_points(Doc& doc, std::uint64_t page, std::uint64_t index,
                            const std::vector<Point>& points, const Meta& meta) override {
        return modify::set_points(doc, page, index, points, meta);
    }
    Result<void> set_contents(Doc& doc, std::uint64_t page, std::uint64_t index,
                              const std::string& text, const Meta& meta) override {
        return modify::set_contents(doc, page, index, text, meta);
    }
    // Here too `meta` moves behind the number for the module's function.
    Result<void> set_font_size(Doc& doc, std::uint64_t page, std::uint64_t index,
                               const Meta& meta, double size) override {
        return modify::set_font_size(doc, page, index, size, meta);
    }
    Result<void> set_style(Doc& doc, std::uint64_t page, std::uint64_t index,
                           const StyleChange& style, const Meta& meta) override {
        return modify::set_style(doc, page, index, style, meta);
    }
    Result<void> set_fill(Doc& doc, std::uint64_t page, std::uint64_t index,
                          const std::optional<Rgb>& fill, const Meta& meta) override {
        return modify::set_fill(doc, page, index, fill, meta);
    }
    Result<void> set_locked(Doc& doc, std::uint64_t page, std::uint64_t index,
                            bool locked) override {
        return modify::set_locked(doc, page, index, locked);
    }
    // `QV_TRY` hands a failure on to the caller. What the module returns on success is dropped,
    // because this interface reports success without a value. `reply`, `set_review_state`,
    // `add_text_replacement` and `add_link` follow the same pattern.
    Result<void> set_marked(Doc& doc, std::uint64_t page, std::uint64_t index, bool checked,
                            const std::string& author, const Meta& meta) override {
        QV_TRY(modify::set_marked(doc, page, index, checked, author, meta));
        return {};
    }
    // Replies, review states, text replacements, deletion, erasing and comment properties.
    Result<void> reply(Doc& doc, std::uint64_t page, std::uint64_t index, const std::string& text,
                       const std::string& author, const Meta& meta,
                       std::optional<ReviewState> state) override {
        QV_TRY(modify::reply(doc, page, index, text, author, meta, state));
        return {};
    }
    Result<void> set_review_state(Doc& doc, std::uint64_t page, std::uint64_t index,
                                  ReviewState state, const std::string& author,
                                  const Meta& meta) override {
        QV_TRY(modify::set_review_state(doc, page, index, state, author, meta));
        return {};
    }
    Result<void> add_text_replacement(Doc& doc, const std::array<Meta, 2>& metas,
                                      const TextReplacement& record) override {
        // The module expects both metas inside the request, while the interface passes them
        // separately. The record is const, so a copy is filled in: the first meta goes to the
        // strike-out and the second to the caret, replacing whatever the record held in those two
        // fields.
        TextReplacement request = record;
        request.strike_meta = metas[0];
        request.caret_meta = metas[1];
        QV_TRY(modify::add_text_replacement(doc, request));
        return {};
    }
    Result<void> delete_annotation(Doc& doc, std::uint64_t page, std::uint64_t index) override {
        return modify::delete_annotation(doc, page, index);
    }
    Result<bool> erase_ink(Doc& doc, std::uint64_t page, std::uint64_t index,
                           const std::vector<Point>& path, double radius,
                           const Meta& meta) override {
        return modify::erase_ink(doc, page, index, path, radius, meta);
    }
    Result<void> set_info(Doc& doc, std::uint64_t page, std::uint64_t index,
                          const std::optional<std::string>& author,
                          const std::optional<std::string>& subject, std::optional<NoteIcon> icon,
                          const Meta& meta) override {
        return info::set_info(doc, page, index, author, subject, icon, meta);
    }
    Result<bool> isolate_annotation(Doc& doc, std::uint64_t page, std::uint64_t index) override {
        return lookup::isolate_annotation(doc, page, index);
    }
    bool has_visible_fill_sign(const Doc& doc) override {
        return lookup::has_visible_fill_sign(doc);
    }
    Result<void> add_link(Doc& doc, std::uint64_t page, const Rect& rect, const LinkAction& action,
                          const LinkStyle& style) override {
        QV_TRY(links::add(doc, static_cast<std::size_t>(page), rect, action_of(action),
                          style_of(style)));
        return {};
    }
    // One style applies to the whole batch and is converted once. Each request stays a single
    // entry with its list of rectangles, so an address that runs over two lines isn't split into
    // two entries here.
    Result<std::uint64_t> add_links(Doc& doc, const std::vector<NewLink>& requests,
                                    const LinkStyle& style) override {
        std::vector<links::UrlLink> many;
        many.reserve(requests.size());
        for (const NewLink& r : requests)
            many.push_back({static_cast<std::size_t>(r.page), r.rects, r.address});
        return QV_TRY(links::add_many(doc, many, style_of(style)));
    }
    Result<void> delete_link(Doc& doc, std::uint64_t page, std::uint64_t index) override {
        return links::remove(doc, static_cast<std::size_t>(page), static_cast<std::size_t>(index));
    }
    std::vector<LinkItem> list_links(const Doc& doc) override {
        std::vector<LinkItem> out;
        for (const links::LinkItem& item : links::list(doc)) {
            // A link may have no object reference of its own. It is still listed, with the number
            // and generation of a default `ObjRef`, so those two fields alone don't identify a
            // link. The index is copied separately below.
            const quorvant_cos::ObjRef ref = item.object.value_or(quorvant_cos::ObjRef{});
            // The values are matched to the fields of `LinkItem` by position, so their order here
            // depends on the order of declaration there.
            LinkItem listed{item.page, ref.num, ref.generation, item.rect};
            listed.index = item.index;
            listed.action = listed_action(item.action);
            listed.style = listed_style(item.style);
            out.push_back(std::move(listed));
        }
        return out;
    }
    std::vector<UrlMatch> find_urls(std::u32string_view text) override {
        std::vector<UrlMatch> out;
        // The matches belong to the temporary result, which lives until the loop ends. That makes
        // it fine to bind them by non-const reference and move the addresses out instead of
        // copying them.
        for (links::UrlMatch& m : links::find_urls(text))
            out.push_back({m.start, m.end, std::move(m.address)});
        return out;
    }
    Result<std::uint64_t>
    remove_all_links(Doc& doc, const std::optional<std::vector<std::uint64_t>>& pages) override {
        // No list and an empty list stay different: without `pages` the module receives an empty
        // optional, and with an empty list it receives an optional that holds an empty vector.
        // Collapsing the two would lose the difference between "no choice made" and "no pages
        // chosen".
        std::optional<std::vector<std::size_t>> chosen;
        if (pages) chosen.emplace(pages->begin(), pages->end());
        return QV_TRY(links::remove_all(doc, chosen));
    }
    Result<void> set_link(Doc& doc, std::uint64_t page, std::uint64_t index,
                          const std::optional<LinkAction>& action, const std::optional<Rect>& rect,
                          const std::optional<LinkStyle>& style) override {
        // Each part is converted only if the caller gave it, and an absent one is passed on as
        // absent. A given style is complete, though: one that only changes the width and leaves
        // the colour open arrives with blue, because `style_of` fills it in.
        std::optional<links::LinkStyle> s;
        if (style) s = style_of(*style);
        std::optional<links::LinkAction> a;
        if (action) a = action_of(*action);
        return links::set(doc, static_cast<std::size_t>(page), static_cast<std::size_t>(index),
                          rect, a, s);
    }
    // Works on the caller's document in place, unlike the two variants below, which leave it const
    // and return a new one. False means that no new document was made and `doc` is unchanged.
    Result<bool> with_missing_appearances(Doc& doc) override {
        auto copy = draw::with_missing_appearances(doc);
        if (!copy) return false;
        // The draw call has finished reading `doc` by now, so it can be replaced. Whatever the
        // caller looked up in the old document should be looked up again after a true result.
        doc = std::move(*copy);
        return true;
    }
    std::optional<Doc> with_missing_appearances_cached(const Doc& doc,
                                                       draw::AppearanceCache& cache) override {
        return draw::with_missing_appearances_cached(doc, cache);
    }
    std::optional<Doc> with_missing_appearances_known(const Doc& doc, draw::AppearanceCache& cache,
                                                      const draw::AppearanceNeeds& known) override {
        // Same function as the plain cached variant, with the known needs added by address. The
        // pointer refers to the caller's object and is good only as long as that object lives.
        return draw::with_missing_appearances_cached(doc, cache, &known);
    }
    draw::AppearanceNeed appearance_need(const Doc& doc, quorvant_cos::ObjRef annot) override {
        return draw::appearance_need(doc, annot);
    }
    // The work is done by `kept`. `Library` has no fields, so what one update should remember for
    // the next has to live in the objects the caller passes, not in the service.
    draw::DisplayUpdate::Result display_update(const Doc& doc, draw::AppearanceCache& cache,
                                               draw::DisplayUpdate& kept,
                                               const std::vector<std::uint8_t>& file,
                                               const draw::AppearanceNeeds* known) override {
        return kept.append(doc, cache, file, known);
    }
};

} // namespace

// What a service answers if it doesn't override this: no new document, with the cache left
// untouched.
std::optional<Doc> Service::with_missing_appearances_cached(const Doc& doc,
                                                            draw::AppearanceCache& cache) {
    (void)doc;
    (void)cache;
    return std::nullopt;
}

// Drops the known needs and goes through the virtual cached variant. A service that overrides only
// that one is therefore reached by both calls.
std::optional<Doc> Service::with_missing_appearances_known(const Doc& doc,
                                                           draw::AppearanceCache& cache,
                                                           const draw::AppearanceNeeds& known) {
    (void)known;
    return with_missing_appearances_cached(doc, cache);
}

// The default gives an empty result and leaves `kept` and the cache as they were.
draw::DisplayUpdate::Result Service::display_update(const Doc& doc, draw::AppearanceCache& cache,
                                                    draw::DisplayUpdate& kept,
                                                    const std::vector<std::uint8_t>& file,
                                                    const draw::AppearanceNeeds* known) {
    (void)doc;
    (void)cache;
    (void)kept;
    (void)file;
    (void)known;
    return {};
}

// The service without the modules behind it: editing calls fail as unavailable, and link listing
// comes back empty.
std::shared_ptr<Service> default_service() {
    return std::make_shared<Unbuilt>();
}
// The service that does the work. Each call makes a new object, which costs little because
// `Library` holds no data.
std::shared_ptr<Service> library_service() {
    return std::make_shared<Library>();
}

} // namespace quorvant_annot
