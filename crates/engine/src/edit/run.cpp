/*
 * Applies one edit to a document and reports success or an EditError. context_for gathers what an
 * edit needs besides its own fields (services, date, name seed, form template) into an EditCtx;
 * run_edit then visits the edit's variant with Dispatch, whose call operators hand the work to a
 * library service and turn its error into an EditError. Since a successful edit returns no value,
 * extra outcomes travel back through the context: the unchanged flag, notes, script output,
 * renamed fields, the redaction report and the XFA data state. A batch feeds its members back
 * through run_edit with the same context. An error returns at once and earlier writes to the
 * document stay in place, as nothing here rolls back.
 */
#include "quorvant_engine/edit_run.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <utility>

#include <fmt/core.h>

#include "edit/form_data.hpp"
#include "xfa/fields.hpp"
#include "xfa_form.hpp"
#include "quorvant_a11y/service.hpp"
#include "quorvant_engine/js.hpp"
#include "quorvant_annot/service.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_create/service.hpp"
#include "quorvant_crypt/handler.hpp"
#include "quorvant_crypt/random.hpp"
#include "quorvant_edit/images.hpp"
#include "quorvant_edit/service.hpp"
#include "quorvant_engine/pictures.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_engine/sources.hpp"
#include "quorvant_engine/xfa_runner.hpp"
#include "quorvant_forms/service.hpp"
#include "quorvant_js/service.hpp"
#include "quorvant_measure/service.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_ocr/text_layer.hpp"
#include "quorvant_organize/service.hpp"
#include "quorvant_preflight/service.hpp"
#include "quorvant_redact/service.hpp"
#include "quorvant_xfa/model.hpp"
#include "quorvant_xfa/service.hpp"
#include "quorvant_xfdf/service.hpp"

namespace quorvant_engine::edit::run {

// The finishing step of the SplitMix64 generator: shifts and odd multipliers spread each input bit
// over the whole word. Every step can be reversed, so two different inputs never give the same
// output; zero stays zero. The multiplications wrap modulo 2^64, which unsigned arithmetic
// defines.
std::uint64_t mix(std::uint64_t z) {
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ULL;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return z;
}

// Builds a name with the layout of a random (version 4) UUID from two mixed words. It reads the
// sequence at counter + 1 and counter + 2, so a caller must advance the counter by two before the
// next name: counter 0 uses steps 1 and 2, counter 2 uses steps 3 and 4. The same seed and counter
// give the same name again.
std::string annotation_name(std::uint64_t seed, std::uint64_t counter) {
    const std::uint64_t a = mix(seed + (counter + 1) * kGamma);
    const std::uint64_t b = mix(seed + (counter + 2) * kGamma);
    // The literal 4 is the UUID version digit. Masking with 0x3FFF and setting 0x8000 forces the
    // top two bits of the fourth group to 10, the variant, so that group begins with 8, 9, a or b.
    return fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", a >> 32, (a >> 16) & 0xFFFF,
                       a & 0xFFF, ((b >> 48) & 0x3FFF) | 0x8000, b & 0xFFFFFFFFFFFFULL);
}

// Combines what tells one edit from another: the document, its change count and the time. Without
// a time the nanoseconds are left out as well, so the seed then depends on the id and the change
// count alone.
std::uint64_t seed_for(doc_state::DocId id, std::uint64_t changes,
                       std::optional<std::int64_t> seconds, std::uint64_t nanos) {
    // The shift keeps the low 16 bits of the id and puts them at the top of the word, away from
    // the low bits where a small change count varies.
    std::uint64_t seed = kGamma ^ (id.value << 48) ^ changes;
    if (seconds) {
        const auto s = static_cast<std::uint64_t>(*seconds);
        // The two shifts rotate the seconds left by 17 bits, so no bit is lost. The nanoseconds
        // stay below 10^9, less than 2^30, so moving them up by 32 bits loses nothing either.
        seed ^= ((s << 17) | (s >> 47)) ^ (nanos << 32);
    }
    return seed;
}

// Gives the part of the current second that has passed, 0 to 999,999,999, not the time since the
// epoch; seed_for relies on that range when it shifts the value. A clock set before 1970 gives 0.
std::uint64_t system_nanos() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    if (ns < 0) return 0;
    return static_cast<std::uint64_t>(ns % 1'000'000'000);
}

// Builds the context for one edit or one batch. The context keeps a plain pointer to the session's
// services, so it must not be used after they are gone.
EditCtx context_for(const session::Session& session, const document::Document& document) {
    EditCtx ctx;
    ctx.services = &session.services();
    std::optional<std::int64_t> seconds;
    if (session.clock) {
        // A clock set on the session replaces the system clock for the seconds, and with them the
        // date. The nanoseconds for the seed below still come from the system clock.
        seconds = session.clock();
    } else {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
        // A system time before 1970 leaves the seconds empty, so the context gets no date and the
        // seed no time.
        if (s >= 0) seconds = static_cast<std::int64_t>(s);
    }
    ctx.seed = seed_for(document.id, document.changes, seconds, system_nanos());
    if (seconds) ctx.date = quorvant_cos::writer::pdf_date(*seconds);
    const auto today = session.today();
    ctx.today = {today.year, today.month, today.day};
    ctx.script_time_factor = session.xfa_time_factor.value_or(1);
    // With JavaScript off the template is withheld, and that is what makes RunFormScript refuse.
    // Other edits that read the template must therefore cope with its absence.
    if (!session.javascript_off) ctx.xfa_template = document.form_template;
    return ctx;
}

// Each call uses up two steps of the name sequence, matching what annotation_name reads. Call it
// once per annotation written; sharing one result would give two annotations the same name.
quorvant_annot::Meta EditCtx::meta() {
    quorvant_annot::Meta m{annotation_name(seed, counter), date};
    counter += 2;
    return m;
}

std::array<std::uint8_t, 32> EditCtx::entropy() {
    // A source set on the context takes the place of the system's random bytes, so the caller can
    // decide what encryption is seeded with.
    if (random) return random();
    std::array<std::uint8_t, 32> out{};
    quorvant_crypt::random_bytes(out);
    return out;
}

namespace {

using Result = quorvant_core::Result<void, EditError>;
using Doc = quorvant_cos::document::Document;

// Whether `after`, a copy of `before` that was edited, still holds what `before` holds in every
// object and its trailer: objects written again with the very same content (a value set to
// what it was, a form laid out again as it stood) leave it the same.
bool reads_the_same(const Doc& before, const Doc& after) {
    // When the two states can't be compared there is no list of changed objects. That counts as a
    // difference, so a real change is never passed off as none.
    const auto changed = before.read_state().changed_in(after);
    if (!changed) return false;
    return std::all_of(changed->begin(), changed->end(), [&](std::uint32_t num) {
        // Generations are compared first, as an object can hold equal content under another
        // generation and would then need a different reference. No changed objects at all gives
        // true.
        return before.generation(num) == after.generation(num) && *before.get(num) == *after.get(num);
    });
}

// A library that is not built yet; run_edit turns it into "{label} isn't available yet".
EditError unavailable() { return EditError(quorvant_organize::OrganizeError::unavailable()); }

// A library error converts into its own kind (implicit constructors); the value is dropped.
template <class T, class E>
Result lift(quorvant_core::Result<T, E> r) {
    if (!r) return std::unexpected(EditError(std::move(r).error()));
    return {};
}

// Errors without a conversion of their own become `kind` with their text.
template <class E>
EditError as_text(EditError::Kind kind, const E& e) {
    // This test has to come before the text is taken: run_edit recognises a missing library by
    // is_unavailable(), and a plain text error would lose that mark and reach the user with the
    // library's wording.
    if (e.is_unavailable()) return unavailable();
    return EditError(kind, e.message());
}
// The counterpart of lift for libraries whose errors EditError can't be built from directly. The
// caller names the kind; the success value is dropped here too.
template <class T, class E>
Result lift_as(EditError::Kind kind, quorvant_core::Result<T, E> r) {
    if (!r) return std::unexpected(as_text(kind, r.error()));
    return {};
}

// An edit whose code names no value the library knows.
Result invalid(std::string text) {
    return std::unexpected(EditError(
        quorvant_organize::OrganizeError{quorvant_organize::OrganizeError::Kind::Invalid,
                                         std::move(text)}));
}

// Reports a failure in the editing library's error type with a text of our own. Edits use it when
// they had nothing to act on, so that the user hears of it and gets no empty step.
Result edit_failure(std::string text) {
    return std::unexpected(EditError(quorvant_edit::EditError::message_of(std::move(text))));
}

// Replaces a null pointer by an empty byte vector, so the services get a pointer they can follow.
// Missing data then reaches them as data of length zero.
quorvant_edit::SharedBytes shared(const Bytes& b) {
    return b ? b : std::make_shared<const std::vector<std::uint8_t>>();
}

// A form XObject of w × h points that draws the image object stretched over it.
std::pair<std::uint32_t, std::uint16_t> image_form(Doc& doc, std::pair<std::uint32_t, std::uint16_t> image,
                                                   double w, double h) {
    using quorvant_cos::Object;
    // The image is reachable only through the form's own resources, so the name Im0 needs to be
    // unique within this form and can't clash with names on a page.
    quorvant_cos::Dict xobjects;
    xobjects.set("Im0", Object(quorvant_cos::ObjRef{image.first, image.second}));
    quorvant_cos::Dict resources;
    resources.set("XObject", Object(std::move(xobjects)));
    quorvant_cos::Dict form;
    form.set("Type", Object::name("XObject"));
    form.set("Subtype", Object::name("Form"));
    form.set("BBox", Object(quorvant_cos::Array{Object(0), Object(0), Object::real(w), Object::real(h)}));
    form.set("Resources", Object(std::move(resources)));
    // An image is drawn into the unit square, and this matrix stretches the square to the BBox.
    // With w = 200 and h = 100 the corner (1, 1) lands on (200, 100). The q and Q pair keeps the
    // matrix from leaking into later drawing.
    const std::string ops = fmt::format("q {} 0 0 {} 0 0 cm /Im0 Do Q\n", w, h);
    const auto ref = doc.add(Object(quorvant_cos::Stream::flate(
        std::move(form), std::span(reinterpret_cast<const std::uint8_t*>(ops.data()), ops.size()))));
    return {ref.num, ref.generation};
}

std::pair<std::uint32_t, std::uint16_t> ref_of(const quorvant_create::ImageObject& o) {
    return {o.num, o.generation};
}

// The visitor behind run_edit, with a call operator for each kind of edit; std::visit does not
// compile if a kind has none that fits. The operators are const but still change the document and
// the context, since both are held by reference. Longer operators are only declared here and
// defined below the struct.
struct Dispatch {
    Doc& doc;
    EditCtx& ctx;

    // The context must carry services before anything is dispatched; these accessors follow the
    // pointers without a test.
    const Services& sv() const { return *ctx.services; }
    quorvant_organize::Service& organize() const { return *sv().organize; }
    quorvant_annot::Service& annot() const { return *sv().annot; }
    quorvant_forms::Service& forms() const { return *sv().forms; }
    quorvant_edit::Service& editing() const { return *sv().edit; }
    quorvant_a11y::Service& a11y() const { return *sv().a11y; }
    quorvant_redact::Service& redact() const { return *sv().redact; }
    quorvant_js::Service& js() const { return *sv().js; }
    quorvant_xfa::Service& xfa() const { return *sv().xfa; }
    quorvant_create::Service& create() const { return *sv().create; }
    quorvant_forms::scripting::Scripts& scripts() const {
        static thread_local quorvant_forms::scripting::NoScripts none;
        if (ctx.scripts) return *ctx.scripts;
        return none;
    }
    // Packets that can't be read count as no XFA, so callers then treat the document as an
    // ordinary form instead of failing.
    bool has_xfa() const {
        auto packets = xfa().read_packets(doc);
        return packets && packets->has_value();
    }
    // Fills the list with every page index of the document, for edits that work on all pages:
    // three pages give 0, 1, 2. What the list held before is replaced, and on an error it is left
    // alone.
    Result page_count_into(Pages& pages) const {
        auto n = organize().page_count(doc);
        if (!n) return std::unexpected(EditError(n.error()));
        pages.resize(*n);
        for (std::uint64_t i = 0; i < *n; ++i) pages[i] = i;
        return {};
    }

    // Pages, information and bookmarks.
    Result operator()(const RotatePages& e) const {
        return lift(organize().rotate_pages(doc, e.pages, e.degrees));
    }
    Result operator()(const DeletePages& e) const {
        return lift(organize().delete_pages(doc, e.pages));
    }
    Result operator()(const MovePages& e) const {
        return lift(organize().move_pages(doc, e.pages, e.to));
    }
    Result operator()(const ReversePages& e) const {
        return lift(organize().reverse_pages(doc, e.pages));
    }
    Result operator()(const InsertBlankPage& e) const {
        return lift(organize().insert_blank_page(doc, e.at, e.width, e.height));
    }
    Result operator()(const DuplicatePages& e) const {
        return lift(organize().duplicate_pages(doc, e.pages, e.at));
    }
    Result operator()(const ReplacePages& e) const {
        // This edit carries no password, unlike InsertPagesFromFile, so the source is opened
        // without one.
        auto source = sources::open_source_with(e.source_name, e.source, std::nullopt);
        if (!source) return std::unexpected(std::move(source).error());
        return lift(organize().replace_pages(doc, e.pages, *source, e.source_pages));
    }
    Result operator()(const SetPageBoxes& e) const {
        using quorvant_organize::BoxKind;
        // The edit stores the box as a plain number, so it is checked before the cast; otherwise
        // the library would get an enumerator that does not exist. The test relies on ArtBox being
        // the highest value.
        if (e.which > std::to_underlying(BoxKind::ArtBox))
            return invalid(fmt::format("unknown page box {}", e.which));
        return lift(organize().set_page_box(doc, e.pages, static_cast<BoxKind>(e.which), e.spec));
    }
    Result operator()(const SetPageTransitions& e) const {
        return lift(organize().set_transition(doc, e.pages, e.transition));
    }
    Result operator()(const SetInfoEntry& e) const {
        return lift(organize().set_info(doc, e.key, e.value));
    }
    Result operator()(const InsertPagesFromFile& e) const {
        std::optional<std::string> password;
        if (e.password) password = std::string(e.password->text());
        auto source = sources::open_source_with(e.source_name, e.source, password);
        if (!source) return std::unexpected(std::move(source).error());
        Pages pages;
        // A missing list means all pages of the source in their order. A list that is present but
        // empty is different and is passed on as it is.
        if (e.pages) {
            pages = *e.pages;
        } else {
            auto n = organize().page_count(*source);
            if (!n) return std::unexpected(EditError(n.error()));
            for (std::uint64_t i = 0; i < *n; ++i) pages.push_back(i);
        }
        auto renames = organize().insert_file_pages(doc, *source, file_title(e.source_name), pages,
                                                    e.at, e.keep_field_names);
        if (!renames) return std::unexpected(EditError(renames.error()));
        // The field names the library had to change go back through the context, because the
        // result of an edit has no room for them.
        ctx.renamed_fields = std::move(*renames);
        return {};
    }
    Result operator()(const AddBookmark& e) const {
        return lift(organize().add_bookmark_at(doc, e.parent, e.position, e.title, e.page, e.left,
                                               e.top));
    }
    Result operator()(const RenameBookmark& e) const {
        return lift(organize().rename_bookmark(doc, e.path, e.title));
    }
    Result operator()(const DeleteBookmark& e) const {
        return lift(organize().delete_bookmark(doc, e.path));
    }
    Result operator()(const MoveBookmark& e) const {
        return lift(organize().move_bookmark(doc, e.path, e.new_parent, e.position));
    }
    Result operator()(const SetBookmarkDestination& e) const {
        return lift(organize().set_bookmark_page(doc, e.path, e.page));
    }
    Result operator()(const SetBookmarkColour& e) const {
        return lift(organize().set_bookmark_color(doc, e.path, e.colour));
    }
    Result operator()(const SetBookmarkStyle& e) const {
        return lift(organize().set_bookmark_style(doc, e.path, e.bold, e.italic));
    }
    // Turns the document's structure headings into a bookmark tree. Each entry keeps its heading
    // level, from which the nesting follows, and its page and element as the place to go to.
    Result operator()(const BookmarksFromStructure&) const {
        std::vector<quorvant_organize::OutlineEntry> entries;
        for (const auto& h : a11y().headings(doc))
            entries.push_back({h.title, h.page, h.element, h.level});
        return lift(organize().add_bookmark_tree(doc, "Untitled", entries));
    }
    Result operator()(const NumberPages& e) const {
        using quorvant_organize::labels::LabelStyle;
        // The same range check as for page boxes, made before the cast; it relies on None being
        // the highest style.
        if (e.style > std::to_underlying(LabelStyle::None))
            return invalid(fmt::format("unknown page number style {}", e.style));
        return lift(organize().number_pages(doc, e.first, e.last, static_cast<LabelStyle>(e.style),
                                            e.prefix, e.start));
    }

    // Comments and measurements.
    Result operator()(const AddMeasurement& e) const {
        return lift(sv().measure->add(doc, e.measurement, ctx.meta()));
    }
    Result operator()(const SetMeasurementScale& e) const {
        return lift(sv().measure->set_scale(doc, e.page, e.viewport, e.name, e.scale));
    }
    // Handles a single annotation. Two or more in a row inside a batch bypass this operator and go
    // through add_run, so a change made here usually belongs there too.
    Result operator()(const AddAnnotation& e) const {
        return lift(annot().add_annotation(doc, e.annotation, ctx.meta()));
    }
    // A picture placed at a point near the page's edge is moved (and, on a page smaller than
    // the picture, shrunk) until it lies inside the visible box: a click must not put a stamp
    // where no one sees it.
    void keep_on_page(Rect& rect, std::uint64_t page) const {
        const auto pages = quorvant_model::pages(doc);
        // An unknown page leaves the rectangle as it is; reporting it is left to the calls that
        // use the page number.
        if (page >= pages.size()) return;
        const quorvant_model::Rect box = pages[page].crop(doc);
        const double bw = box.x1 - box.x0, bh = box.y1 - box.y0;
        double w = rect[2] - rect[0], h = rect[3] - rect[1];
        // Written as negated comparisons so that a NaN, for which every comparison is false, also
        // ends here, along with empty and inverted boxes. The divisions below then have divisors
        // above zero.
        if (!(bw > 0) || !(bh > 0) || !(w > 0) || !(h > 0)) return;
        // The limit of 1.0 means a picture is shrunk when needed but never enlarged. A 200 × 100
        // picture on a 100 × 100 box gets min(1, 0.5, 1) = 0.5 and becomes 100 × 50.
        const double fit = std::min({1.0, bw / w, bh / h});
        const double cx = (rect[0] + rect[2]) / 2, cy = (rect[1] + rect[3]) / 2;
        w *= fit;
        h *= fit;
        // Shrinking comes first because clamp needs its lower bound not to exceed the upper one,
        // which holds only once the picture fits the box. On a box from 0 to 600, a picture 200
        // wide centred at 590 would start at 490; it is moved to 400 and ends at 600.
        const double x0 = std::clamp(cx - w / 2, box.x0, box.x1 - w);
        const double y0 = std::clamp(cy - h / 2, box.y0, box.y1 - h);
        rect = {x0, y0, x0 + w, y0 + h};
    }

    // Places a picture as a stamp in four steps: make the file an object of the document, work out
    // the rectangle, add the annotation, then orient it for the page's rotation. The picture comes
    // first because its natural size decides the rectangle.
    Result operator()(const AddPictureStamp& e) const {
        auto picture = pictures::mark_source(sv(), doc, e.file);
        if (!picture) return std::unexpected(std::move(picture).error());
        auto rotation = organize().page_rotation(doc, e.page);
        if (!rotation) return std::unexpected(EditError(rotation.error()));
        // A size of at least one point keeps the scale below from dividing by zero and the form
        // from having an empty box.
        const double w = std::max(picture->size.first, 1.0);
        const double h = std::max(picture->size.second, 1.0);
        // On a page shown on its side, the width the user sees runs along the page's own height.
        // The sides are swapped for the rectangle so that the stamp has the right proportions once
        // it is oriented.
        const bool turned = *rotation == 90 || *rotation == 270;
        const double sw = turned ? h : w;
        const double sh = turned ? w : h;
        Rect rect;
        // A box without extent is a click, not a dragged area: the picture is centred on the point
        // with its longer side at most 200 points. A 400 × 200 picture gets scale 0.5 and covers
        // 200 × 100; one of 50 × 40 keeps its size.
        if (e.box[0] == e.box[2] && e.box[1] == e.box[3]) {
            const double scale = std::min(200.0 / std::max(w, h), 1.0);
            const double cx = e.box[0];
            const double cy = e.box[1];
            rect = {cx - sw * scale / 2, cy - sh * scale / 2, cx + sw * scale / 2,
                    cy + sh * scale / 2};
            keep_on_page(rect, e.page);
        } else {
            // A dragged box is the user's own choice of place, so keep_on_page is not applied to
            // it.
            rect = pictures::fit_picture(e.box, sw, sh);
        }
        // A custom stamp is drawn scaled by its natural size, as a page's form is; an image
        // object spans only the unit square, so an image gets a form of its natural size around
        // it (drawn bare, it would shrink to a speck of w / width points).
        std::pair<std::uint32_t, std::uint16_t> shown = picture->object;
        if (picture->is_image) shown = image_form(doc, picture->object, w, h);
        quorvant_annot::NewAnnotation a;
        a.page = e.page;
        // A picture placed as the user's signature or initials is a fill-and-sign mark: the
        // annotation library flags it and keeps the picture where it is found again.
        const bool signature = picture->is_image && (e.title == "Signature" || e.title == "Initials");
        a.shape = quorvant_annot::shape::Picture{
            signature,
            rect,
            {shown.first, shown.second},
            {picture->size.first, picture->size.second},
            e.title};
        a.contents = e.title;
        a.author = e.author;
        // The index of the new annotation is needed for the next step, which turns the stamp to
        // suit the page's rotation; adding and orienting can't change places.
        auto index = annot().add_annotation(doc, a, ctx.meta());
        if (!index) return std::unexpected(EditError(index.error()));
        return lift(annot().orient_image_stamp(doc, e.page, *index, *rotation));
    }
    Result operator()(const DeleteComment& e) const {
        return lift(annot().delete_annotation(doc, e.target.page, e.target.index));
    }
    Result operator()(const EditComment& e) const {
        return lift(annot().set_contents(doc, e.target.page, e.target.index, e.text, ctx.meta()));
    }
    Result operator()(const Reply& e) const {
        return lift(annot().reply(doc, e.target.page, e.target.index, e.text, e.author,
                                  ctx.meta(), std::nullopt));
    }
    Result operator()(const SetReviewState& e) const {
        return lift(annot().set_review_state(doc, e.target.page, e.target.index, e.state,
                                             e.author, ctx.meta()));
    }
    Result operator()(const EraseInk& e) const {
        auto erased = annot().erase_ink(doc, e.target.page, e.target.index, e.path, e.radius,
                                        ctx.meta());
        if (!erased) return std::unexpected(EditError(std::move(erased).error()));
        // A stroke of the eraser that met no ink is not an error, but it must not become a step to
        // undo either.
        if (!*erased) ctx.unchanged = true;
        return {};
    }
    Result operator()(const ReplaceText& e) const {
        // A replacement needs two metas with different names. Taking them in separate statements
        // makes the order plain: the first uses the next two steps of the name sequence, the
        // second the two after those.
        auto first = ctx.meta();
        auto second = ctx.meta();
        return lift(annot().add_text_replacement(doc, {std::move(first), std::move(second)},
                                                 e.record));
    }
    Result operator()(const SetChecked& e) const {
        return lift(annot().set_marked(doc, e.target.page, e.target.index, e.checked, e.author,
                                       ctx.meta()));
    }
    Result operator()(const SetCommentLocked& e) const {
        return lift(annot().set_locked(doc, e.target.page, e.target.index, e.locked));
    }
    Result operator()(const MoveComment& e) const {
        return lift(annot().move_annotation(doc, e.target.page, e.target.index, ctx.meta(),
                                            e.offset.first, e.offset.second));
    }
    Result operator()(const ReshapeComment& e) const {
        return lift(annot().set_points(doc, e.target.page, e.target.index, e.points, ctx.meta()));
    }
    Result operator()(const ResizeComment& e) const {
        return lift(annot().set_rect(doc, e.target.page, e.target.index, e.rect, ctx.meta()));
    }
    Result operator()(const SetCommentStyle& e) const {
        return lift(annot().set_style(doc, e.target.page, e.target.index, e.style, ctx.meta()));
    }
    Result operator()(const SetCommentFill& e) const {
        return lift(annot().set_fill(doc, e.target.page, e.target.index, e.fill, ctx.meta()));
    }
    Result operator()(const SetCommentFontSize& e) const {
        return lift(annot().set_font_size(doc, e.target.page, e.target.index, ctx.meta(), e.size));
    }
    Result operator()(const SetCommentInfo& e) const {
        return lift(annot().set_info(doc, e.target.page, e.target.index, e.author, e.subject,
                                     e.icon, ctx.meta()));
    }

    // Forms, properties, accessibility and scripts.
    Result operator()(const FillIn& e) const {
        // The value is first tried exactly as typed, and in most forms that settles it. Only after
        // a refusal is the text read as a date of the XFA form and the converted value tried once
        // more.
        auto first = forms().set_value_with(doc, e.field, e.value, scripts());
        if (first) return {};
        // Only a value the standard keystroke check turned down asks the XFA glue for a typed
        // date; every other failure stands.
        const auto* text = std::get_if<quorvant_forms::FieldValue::Text>(&e.value);
        if (first.error().kind != quorvant_forms::FormError::Kind::Refused || text == nullptr)
            return std::unexpected(EditError(std::move(first).error()));
        auto typed = xfa::typed_date(xfa(), doc, ctx.xfa_template.get(), e.field, e.value);
        // If the text is no date for this field either, the user gets the first refusal, which
        // speaks of what was typed. When there is a conversion, the second attempt's own result
        // counts.
        if (!typed) return std::unexpected(EditError(std::move(first).error()));
        return lift(forms().set_value_with(doc, e.field, *typed, scripts()));
    }
    Result operator()(const ClearForm& e) const { return lift(forms().reset(doc, e.fields)); }
    Result operator()(const AddField& e) const {
        return lift(forms().add_field(doc, e.page, e.rect, e.field, e.name));
    }
    Result operator()(const ChangeFieldProperties& e) const {
        return lift(forms().set_props(doc, e.field, e.props));
    }
    Result operator()(const SetButtonImage& e) const;
    Result operator()(const DuplicateField& e) const {
        auto made = forms().duplicate_field(doc, e.field, e.pages);
        if (!made) return std::unexpected(EditError(made.error()));
        // A count of zero means that no copy was made. It is turned into an error so that the user
        // learns why nothing appeared.
        if (*made == 0)
            return std::unexpected(EditError(
                quorvant_forms::FormError::message_of(e.field + " is already on those pages")));
        return {};
    }
    Result operator()(const DeleteField& e) const { return lift(forms().delete_field(doc, e.field)); }
    Result operator()(const SetTabOrder& e) const {
        return lift(forms().set_tab_order(doc, e.pages, e.order));
    }
    Result operator()(const SetInitialView& e) const {
        return lift(organize().set_initial_view(doc, e.view));
    }
    Result operator()(const AddAttachment& e) const {
        return lift(organize().add_attachment(doc, e.name, e.data, e.description, e.mime_type,
                                              ctx.date));
    }
    Result operator()(const DeleteAttachment& e) const {
        return lift(organize().delete_attachment(doc, e.key));
    }
    Result operator()(const AutoTagText&) const {
        return lift_as(EditError::Kind::Accessibility, a11y().autotag_text(doc));
    }
    Result operator()(const SetAltText& e) const {
        return lift_as(EditError::Kind::Accessibility, a11y().set_alt(doc, e.element, e.text));
    }
    Result operator()(const TagFormFields&) const {
        return lift_as(EditError::Kind::Accessibility, a11y().tag_form_fields(doc));
    }
    Result operator()(const SetTagProperty& e) const {
        return lift_as(EditError::Kind::Accessibility,
                       a11y().set_tag_property(doc, {e.element.num, e.element.generation},
                                               e.property, e.value));
    }
    Result operator()(const MoveTag& e) const {
        return lift_as(EditError::Kind::Accessibility,
                       a11y().move_tag(doc, {e.element.num, e.element.generation},
                                       {e.target.num, e.target.generation}, e.after));
    }
    Result operator()(const MarkDecorative& e) const {
        return lift_as(EditError::Kind::Accessibility, a11y().mark_decorative(doc, e.element));
    }
    Result operator()(const MarkArtifact& e) const {
        return lift_as(EditError::Kind::Accessibility,
                       a11y().mark_tag_artifact(doc, {e.element.num, e.element.generation}));
    }
    Result operator()(const SetDocumentScript& e) const {
        return lift(forms().set_document_script(doc, e.name, e.script));
    }
    Result operator()(const SetFieldScript& e) const {
        // The script is stored first and the form recalculated after it, so the values shown
        // already follow the new script. If storing fails, no recalculation takes place.
        if (auto r = lift(forms().set_field_script(doc, e.field, e.trigger, e.script)); !r) return r;
        return lift(forms().recalculate_with(doc, scripts()));
    }
    // The report is dropped: the PDF/A dialog verifies the converted document itself.
    Result operator()(const SaveAsPdfA& e) const {
        return lift_as(EditError::Kind::Other, sv().preflight->convert(doc, e.level));
    }
    Result operator()(const RemoveStandardId& e) const {
        return lift(organize().remove_standard_id(doc, e.standard));
    }
    Result operator()(const RunJavaScript& e) const {
        // The edit carries the changes a script asked for, not its source, so no script text is
        // handed over here. The runner is still passed for scripts that the changed values may set
        // off.
        return lift(forms().apply_script_changes(doc, e.changes, scripts()));
    }
    Result operator()(const RunFormScript& e) const {
        // The template is absent when the document has none or when context_for withheld it
        // because JavaScript is off, hence the two reasons in one message.
        if (!ctx.xfa_template)
            return std::unexpected(
                EditError::other("this is not a laid-out XFA form, or JavaScript is off"));
        xfa::XfaCtx run;
        // Output goes straight into the context, so messages written before a failure are still
        // there after it.
        run.output = &ctx.js_output;
        run.page_count = ctx.page_count;
        run.data_write_state = ctx.xfa_data_state;
        run.time_factor = ctx.script_time_factor;
        // The copy has to be taken before the event runs, as it is what the result is compared
        // with at the end.
        const Doc before = doc.clone();
        auto r = xfa::on_event(doc, *ctx.xfa_template, e.node, e.event, run);
        // The write state and a script given up for its time come back whether the run
        // succeeded or not.
        ctx.xfa_data_state = run.data_write_state;
        // The flag is only ever added to: once one script of a batch was stopped for its time,
        // later ones that finish do not clear it.
        ctx.scripts_abandoned = ctx.scripts_abandoned || run.stopped;
        if (!r) return std::unexpected(EditError::other(std::move(r.error())));
        // A click whose scripts only read the form, showed a message or wrote back what was
        // there is no step: the document stays unmodified and a save writes nothing for it.
        if (reads_the_same(before, doc)) ctx.unchanged = true;
        return {};
    }

    // Page content.
    Result operator()(const RecognizedText& e) const {
        return lift(editing().place_stamp(doc, e.page, quorvant_ocr::kLayerTag, quorvant_ocr::text_layer(e.words)));
    }
    Result operator()(const EditTextLine& e) const {
        return lift(editing().replace_line(doc, e.line.first, e.line.second, e.text));
    }
    Result operator()(const EditImage& e) const;
    Result operator()(const MoveObjects& e) const {
        return lift(editing().move_objects(doc, e.page, e.targets, e.offset));
    }
    Result operator()(const RewriteParagraph& e) const {
        return lift(editing().rewrite_block(doc, e.block.first, e.block.second, e.text, e.style));
    }
    Result operator()(const LoadDocumentFont& e) const {
        return lift(editing().register_text_font(doc, e.page, shared(e.font)));
    }
    Result operator()(const MoveInTabOrder& e) const {
        // The first field moved earlier (or the last later) stays where it is and leaves the
        // document as it was: that is no step to undo.
        const auto before = doc.read_state();
        if (auto moved = lift(forms().move_in_tab_order(doc, e.field, e.earlier)); !moved) return moved;
        // The read state taken before the move serves for the comparison, so no copy of the whole
        // document is needed. An error has already returned above, so the flag is set only for a
        // move that succeeded.
        if (before.matches(doc)) ctx.unchanged = true;
        return {};
    }
    Result operator()(const SetCalculationOrder& e) const {
        if (auto r = lift(forms().set_calculation_order(doc, e.fields)); !r) return r;
        // Calculated fields can depend on one another, so a new order can give new results. The
        // values are brought up to date in the same step, and undoing it takes back both.
        return lift(forms().recalculate_with(doc, scripts()));
    }
    Result operator()(const SetHeaderFooter& e) const {
        return lift(editing().add_header_footer(doc, e.pages, e.spec, e.update, ctx.today));
    }
    // The chosen file made an object of the document, as the mark draws it; the settings'
    // own picture when no file was chosen.
    quorvant_core::Result<std::optional<quorvant_edit::marks::MarkPicture>, EditError>
    mark_picture(const std::optional<MarkFile>& file,
                 const std::optional<quorvant_edit::marks::MarkPicture>& given) const {
        // A chosen file wins over the picture in the settings. With neither, the result is an
        // empty optional and no error, and the mark has no picture.
        if (!file) return given;
        auto source = pictures::mark_source(sv(), doc, *file);
        if (!source) return std::unexpected(std::move(source).error());
        return std::optional<quorvant_edit::marks::MarkPicture>(
            quorvant_edit::marks::MarkPicture{source->object, source->size, source->is_image});
    }
    Result operator()(const SetWatermark& e) const {
        auto picture = mark_picture(e.picture, e.spec.picture);
        if (!picture) return std::unexpected(std::move(picture).error());
        // The edit is constant and may be run again, so the picture goes into a copy of its
        // settings. The object number written there belongs to this document only.
        quorvant_edit::marks::Watermark spec = e.spec;
        spec.picture = *picture;
        return lift(editing().add_watermark(doc, e.pages, spec, e.update));
    }
    Result operator()(const SetBackground& e) const {
        auto picture = mark_picture(e.picture, e.appearance.picture);
        if (!picture) return std::unexpected(std::move(picture).error());
        quorvant_edit::marks::Background spec = e.appearance;
        spec.picture = *picture;
        return lift(editing().add_background(doc, e.pages, spec, e.update));
    }
    Result operator()(const RemovePageMarks& e) const {
        Pages pages;
        if (auto r = page_count_into(pages); !r) return r;
        auto removed = editing().remove_marks(doc, pages, e.kind);
        if (!removed) return std::unexpected(EditError(removed.error()));
        // Finding no marks is reported as an error rather than through the unchanged flag, because
        // the user asked for something to be removed and should be told.
        if (*removed == 0) return edit_failure("there is nothing to remove");
        return {};
    }
    Result operator()(const AddText& e) const {
        return lift(editing().add_content(doc, e.page, e.content));
    }
    Result operator()(const AddImage& e) const;
    Result operator()(const UpdateAddedContent& e) const {
        return lift(editing().update_content(doc, e.page, e.item, e.content));
    }
    Result operator()(const DeleteAddedContent& e) const {
        return lift(editing().delete_content(doc, e.page, e.item));
    }
    Result operator()(const ReplaceAddedImage& e) const;
    Result operator()(const Paste& e) const;

    // Redaction, links, data, security and batches.
    Result operator()(const ApplyRedactions& e) const {
        auto report = redact().apply(doc, e.pages);
        if (!report) return std::unexpected(EditError(report.error()));
        // The report leaves through the context, and only after a redaction that succeeded.
        ctx.redaction_report = std::move(*report);
        return {};
    }
    Result operator()(const RemoveRedactionMarks&) const {
        return lift(redact().clear_marks(doc, std::nullopt));
    }
    Result operator()(const AddLink& e) const {
        return lift(annot().add_link(doc, e.page, e.rect, e.action, e.style));
    }
    Result operator()(const ChangeLink& e) const {
        return lift(annot().set_link(doc, e.page, e.index, e.action, e.rect, e.style));
    }
    Result operator()(const DeleteLink& e) const {
        return lift(annot().delete_link(doc, e.page, e.index));
    }
    Result operator()(const RemoveAllLinks& e) const {
        auto removed = annot().remove_all_links(doc, e.pages);
        if (!removed) return std::unexpected(EditError(removed.error()));
        if (*removed == 0) return edit_failure("there are no links to remove");
        return {};
    }
    Result operator()(const CreateLinks& e) const {
        auto made = annot().add_links(doc, e.links, e.style);
        if (!made) return std::unexpected(EditError(made.error()));
        if (*made == 0) return edit_failure("no web addresses were found");
        return {};
    }
    Result operator()(const ImportFormData& e) const;
    Result operator()(const RemoveHiddenInformation& e) const {
        return lift(redact().remove_hidden(doc, e.kinds));
    }
    Result operator()(const SanitizeDocument&) const { return lift(redact().sanitize(doc)); }
    // The conversion consists of taking the XFA away and keeping the ordinary fields beside it.
    // That is why a form whose fields were never laid out is refused: nothing usable would be
    // left.
    Result operator()(const ConvertToStaticForm&) const {
        const auto shape = xfa().xfa_shape(doc);
        if (!shape) return std::unexpected(EditError::other("this document is not an XFA form"));
        if (!laid_out(*shape))
            return std::unexpected(EditError::other(
                "this dynamic XFA form was not laid out, so there is no static form to keep"));
        return xfa_form::strip_xfa(doc, ctx);
    }
    // Draws comments, form fields or both into the pages. When fields are included, a laid-out XFA
    // form is removed as well, since it would go on describing fields that are no longer there.
    Result operator()(const Flatten& e) const {
        using quorvant_edit::flatten::FlattenWhich;
        Pages pages;
        if (auto r = page_count_into(pages); !r) return r;
        const FlattenWhich which = e.comments ? FlattenWhich::Comments : FlattenWhich::NoComments;
        // Without fields the form stays alive, so neither the fresh appearances nor the XFA steps
        // below apply.
        if (!e.fields) return lift(editing().flatten_which(doc, pages, which, false));
        // The shape is read before the fields are flattened, because laid_out looks at has_fields
        // and that answer can change once they are gone.
        const auto shape = xfa().xfa_shape(doc);
        // The stored field appearances can be stale or missing (a form that asks viewers to
        // draw them, a widget without one); flattening draws what the display shows, so that
        // the values the user saw stay on the page.
        quorvant_forms::FieldAppearanceCache cache;
        // The result is a whole document that takes the place of the caller's through the
        // reference. If the appearances can't be drawn, flattening goes on with the stored ones
        // instead of failing.
        if (auto shown = forms().with_field_appearances_cached(doc, cache)) doc = std::move(*shown);
        if (auto r = lift(editing().flatten_which(doc, pages, which, true)); !r) return r;
        if (!shape) return {};
        if (laid_out(*shape)) return xfa_form::strip_xfa(doc, ctx);
        // The flattening itself succeeded, so this is a note for the user and not an error.
        ctx.notes.emplace_back(
            "The XFA was kept: this dynamic form was not laid out, so its fields were not baked in");
        return {};
    }
    Result operator()(const FlattenFillSign&) const {
        Pages pages;
        if (auto r = page_count_into(pages); !r) return r;
        return lift(editing().flatten_which(doc, pages, quorvant_edit::flatten::FlattenWhich::FillSignMarks,
                                            false));
    }
    Result operator()(const ProtectWithPassword& e) const;
    Result operator()(const RemoveSecurity&) const {
        // The protection the next save writes: the opened one unless an edit changed it.
        const auto& handler = doc.security_changed() ? doc.write_handler() : doc.read_handler();
        // If an earlier edit already took the protection away, security_changed() is true and
        // there is no write handler, so a second removal ends here even though the file was opened
        // as a protected one.
        if (!handler) return std::unexpected(EditError::security("the document isn't protected"));
        doc.remove_encryption();
        return {};
    }
    // Runs the members in order on the same document and context, so each sees what the ones
    // before it did, and names and script state carry on. The first error ends the batch and
    // leaves the work of earlier members in the document.
    Result operator()(const Batch& e) const {
        // The batch changed nothing only when none of its members did.
        bool unchanged = !e.edits.empty();
        for (std::size_t i = 0; i < e.edits.size();) {
            // Operators set this flag but do not clear it. Without the reset, one member that did
            // nothing would make the next one look unchanged too.
            ctx.unchanged = false;
            // A run of added comments (a search's marks) goes to the library at once, so the
            // page tree is read once for the run, not once for each mark.
            if (const std::size_t n = added_run(e.edits, i); n > 1) {
                // The whole run counts as a change once it succeeds; add_run does not touch the
                // flag.
                if (auto r = add_run(std::span(e.edits).subspan(i, n)); !r) return r;
                unchanged = false;
                i += n;
                continue;
            }
            // Members go through run_edit and not straight to the visitor, so a missing library is
            // reported with the member's own label. A batch inside a batch works the same way.
            if (auto r = run_edit(doc, e.edits[i], ctx); !r) return r;
            unchanged = unchanged && ctx.unchanged;
            ++i;
        }
        // Replaces the flag of the last member by that of the whole batch: two idle members and
        // one that changed something give false. An empty batch started with false, so it is not
        // reported as unchanged.
        ctx.unchanged = unchanged;
        return {};
    }

    // Counts how many edits from this position on are added annotations without a break. For add,
    // add, add, delete it gives 3 at position 0 and 0 at position 3. A count of 1 takes the
    // ordinary path.
    static std::size_t added_run(const std::vector<Edit>& edits, std::size_t from) {
        std::size_t n = 0;
        while (from + n < edits.size() && std::holds_alternative<AddAnnotation>(edits[from + n].value))
            ++n;
        return n;
    }
    // Adds a run of annotations with one library call. The two lists run in parallel: the meta at
    // a position belongs to the annotation at the same position.
    Result add_run(std::span<const Edit> run) const {
        std::vector<quorvant_annot::NewAnnotation> added;
        std::vector<quorvant_annot::Meta> metas;
        added.reserve(run.size());
        metas.reserve(run.size());
        for (const Edit& member : run) {
            added.push_back(std::get<AddAnnotation>(member.value).annotation);
            // One meta per member, taken in order, gives the names that adding them one by one
            // would have given.
            metas.push_back(ctx.meta());
        }
        Result r = lift(annot().add_annotations(doc, added, metas));
        // This call does not pass through run_edit for its members, and run_edit leaves a batch's
        // error as it is, so the wording for a missing library has to be made here. The first
        // member's label stands for the run.
        if (!r && r.error().is_unavailable())
            return std::unexpected(EditError::other(run.front().label().text + " isn't available yet"));
        return r;
    }

    // True when ordinary fields exist that can stand without the XFA: either the form was laid
    // out, or it does not ask to be rendered and has fields. A form that still needs rendering and
    // was not laid out gives false.
    static bool laid_out(const quorvant_xfa::XfaShape& shape) {
        return shape.laid_out || (!shape.needs_rendering && shape.has_fields);
    }
    static std::string file_title(const std::string& name);
    // Stores the bytes as an image object of the document and returns its reference. The size
    // pointers may be null and are written only on success, so callers must not read them after an
    // error.
    quorvant_core::Result<std::pair<std::uint32_t, std::uint16_t>, EditError> new_image(
        const std::string& name, const Bytes& bytes, double* w = nullptr,
        double* h = nullptr) const {
        auto made = create().image_xobject(doc, name, shared(bytes));
        if (!made) return std::unexpected(EditError(made.error()));
        if (w) *w = made->width;
        if (h) *h = made->height;
        return ref_of(*made);
    }
};

// The page as displayed (crop box, rotation, user unit).
quorvant_core::Result<std::pair<double, double>, EditError> page_display_size(const Doc& doc,
                                                                              std::uint64_t page) {
    auto pages = quorvant_model::pages(doc);
    // Page numbers count from 0, so the page count itself is already out of range.
    if (page >= pages.size())
        return std::unexpected(EditError(quorvant_edit::EditError::no_page(page)));
    return pages[page].display_size(doc);
}

std::string Dispatch::file_title(const std::string& name) {
    // The last path component without its extension; the name itself when that is empty.
    std::string stem = name;
    // Only a forward slash separates components; a name without one is used whole.
    if (const auto slash = stem.find_last_of('/'); slash != std::string::npos)
        stem = stem.substr(slash + 1);
    // Only the last extension goes, so docs/report.v2.pdf gives report.v2. A dot at the very start
    // is no extension: .profile stays .profile.
    if (const auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
        stem = stem.substr(0, dot);
    // A name that ends in a slash has no last component; scans/ is then returned unchanged.
    if (stem.empty()) return name;
    return quorvant_core::utf8::lossy(stem);
}

// Gives a push button its picture. In an ordinary form that is only an icon; for a picture field
// of an XFA form the image bytes also go into the form's data, so that the icon and the data
// agree.
Result Dispatch::operator()(const SetButtonImage& e) const {
    auto made = create().image_xobject(doc, e.field, shared(e.image));
    if (!made) return std::unexpected(EditError(made.error()));
    // The size is read back from the image object just made. An entry that is missing or not an
    // integer leaves 1, so the icon never gets a size of zero from here.
    double width = 1;
    double height = 1;
    if (auto obj = doc.get(made->num); obj) {
        const quorvant_cos::Dict* d = obj->as_stream() ? &obj->as_stream()->dict : obj->as_dict();
        if (d) {
            if (const auto* v = d->get("Width"); v && v->as_int()) width = static_cast<double>(*v->as_int());
            if (const auto* v = d->get("Height"); v && v->as_int()) height = static_cast<double>(*v->as_int());
        }
    }
    // The picture field of an XFA form reads as a push button that imports its icon.
    bool picture_field = false;
    // The fields are searched only in a document with XFA, as an ordinary button with an icon
    // action needs no data written.
    if (has_xfa()) {
        for (const auto& f : forms().fields_with_adopted(doc).fields)
            if (f.name == e.field && f.kind == quorvant_forms::FieldKind::PushButton && f.button &&
                std::holds_alternative<quorvant_forms::af::ButtonAction::ImportIcon>(*f.button))
                picture_field = true;
    }
    if (!picture_field) return lift(forms().set_button_icon(doc, e.field, ref_of(*made), width, height));

    // A missing image gives an empty span, so the type check below has something to look at and no
    // null pointer is followed.
    const auto head = e.image ? std::span<const std::uint8_t>(*e.image) : std::span<const std::uint8_t>();
    // The type is settled from the bytes before the button is touched. A format the form can't
    // keep is thus refused before the icon changes.
    const auto content_type = xfa_form::image_content_type(head);
    if (!content_type)
        return std::unexpected(EditError::other(
            e.field + ": an XFA form keeps a PNG, JPEG, GIF, BMP or TIFF picture; choose one of those"));
    if (auto r = lift(forms().set_button_icon(doc, e.field, ref_of(*made), width, height)); !r) return r;
    // The data is addressed by the field's path in the template. The first entry with the field's
    // name supplies it, and a field without an entry is looked up by its plain name.
    std::string som = e.field;
    for (const auto& [name, path] : xfa().fields_by_som(doc))
        if (name == e.field) {
            som = path;
            break;
        }
    const auto path = xfa().data_path(ctx.xfa_template.get(), som);
    auto written = xfa().write_data_image(doc, path, *content_type,
                                          shared(e.image), ctx.xfa_data_state);
    if (!written) return std::unexpected(as_text(EditError::Kind::WriteFailed, written.error()));
    // The call can succeed and still reach no node. That has to be an error: the button would show
    // a picture that the form's data does not have.
    if (written->nodes == 0)
        return std::unexpected(EditError::write_failed(
            e.field + ": the picture could not be written into the form's data"));
    // A result without a new state keeps the old one, so later edits with this context still have
    // a state to go on from.
    if (written->state) ctx.xfa_data_state = written->state;
    // These messages do not stop the edit; they go to the script output for the user to read.
    for (auto& m : written->messages) ctx.js_output.errors.push_back(m);
    // Comes last, because it works from the data and the state in the context, and both must be
    // the new ones by then.
    return xfa_form::xfa_after_data_change(doc, ctx, false);
}

// Changes one image that is already part of the page. The kind of change, a number in the edit, is
// first translated into the library's ImageChange; a single call at the end then carries it out.
Result Dispatch::operator()(const EditImage& e) const {
    namespace images = quorvant_edit::images;
    auto listed = editing().page_images(doc, e.page);
    if (!listed) return std::unexpected(EditError(listed.error()));
    // Images are addressed by their position in a fresh listing of the page, counted from 0. The
    // message adds 1 to both numbers for the reader.
    if (e.image >= listed->size())
        return edit_failure("page " + std::to_string(e.page + 1) + " has no image " +
                            std::to_string(e.image + 1));
    const images::PageImage& placed = (*listed)[e.image];
    // Turns and flips use the visible part when the image is clipped, so that it stays in place
    // for the eye. The resize below uses the full bounds instead.
    const images::Rect around = placed.visible.value_or(placed.bounds);
    const auto& change = e.change;
    // The edit stores its coordinates as 64-bit words. This reads the same bits as a double; it is
    // not a numeric conversion, which would give quite different values.
    auto word = [&](std::size_t i) { return std::bit_cast<double>(change.words[i]); };
    // The starting value is not a mere placeholder: kind 6 leaves it in place, and that is how an
    // image gets deleted.
    images::ImageChange edit = images::Delete{};
    switch (change.kind) {
    case 0: {
        // The placement box onto the new box, each axis scaled by new size / old size.
        const images::Rect from = placed.bounds;
        // Taking the smaller and larger of each pair puts the corners in order, so a box dragged
        // from right to left does not mirror the image.
        const images::Rect to{std::min(word(0), word(2)), std::min(word(1), word(3)),
                              std::max(word(0), word(2)), std::max(word(1), word(3))};
        // The floor avoids a division by zero for an image with no width or height.
        const double sx = (to.x1 - to.x0) / std::max(from.x1 - from.x0, 0.000001);
        const double sy = (to.y1 - to.y0) / std::max(from.y1 - from.y0, 0.000001);
        // Scaling alone would also move the image, so the offset corrects for it. Going from x
        // 10..110 to x 50..250 the scale is 2 and the offset 50 - 2 × 10 = 30: 10 maps to 50 and
        // 110 to 250.
        edit = images::Transform{{sx, 0, 0, sy, to.x0 - sx * from.x0, to.y0 - sy * from.y0}};
        break;
    }
    case 1:
        // Quarter turns repeat after four, so a step of 5 turns the image just as a step of 1
        // does.
        edit = images::Transform{images::turn_about_centre(around, change.step % 4, false, false)};
        break;
    case 2: {
        auto turn = images::turn_by_degrees(around, change.angle);
        if (!turn) return edit_failure("the rotation angle must be a finite number");
        edit = images::Transform{*turn};
        break;
    }
    case 3: {
        // Exactly one of the two flips is asked for: a non-zero axis mirrors left to right, zero
        // mirrors top to bottom.
        const bool left_right = change.axis != 0;
        edit = images::Transform{images::turn_about_centre(around, 0, left_right, !left_right)};
        break;
    }
    case 4: edit = images::Crop{{word(0), word(1), word(2), word(3)}}; break;
    case 5: {
        // Checked before the new image is made, so a refusal adds no object to the document.
        if (placed.is_form)
            return edit_failure("grouped Form artwork cannot be replaced with a bitmap");
        const std::string name(change.extra.begin(), change.extra.end());
        auto object = new_image(name, change.image);
        if (!object) return std::unexpected(std::move(object).error());
        edit = images::Replace{{object->first, object->second}};
        break;
    }
    // Kind 6 keeps the Delete that the change was initialised with.
    case 6: break;
    default: return edit_failure("unknown image change");
    }
    return lift(editing().change_image(doc, e.page, e.image, edit));
}

// The image object is made before the rectangle is known, because centring needs its pixel size,
// which new_image fills in.
Result Dispatch::operator()(const AddImage& e) const {
    double w = 0;
    double h = 0;
    auto object = new_image(e.name, e.image, &w, &h);
    if (!object) return std::unexpected(std::move(object).error());
    Rect rect{};
    if (e.placement) {
        rect = *e.placement;
    } else {
        // The centred place is worked out from the page as displayed, with its crop and rotation,
        // so the image appears in the middle of what the user sees.
        auto size = page_display_size(doc, e.page);
        if (!size) return std::unexpected(std::move(size).error());
        rect = pictures::centred_on_page(size->first, size->second, w, h);
    }
    quorvant_edit::added::Content::Image content;
    content.rect = rect;
    content.image = {object->first, object->second};
    return lift(editing().add_content(doc, e.page, content));
}

// Swaps the picture of an added item. The item's content is copied and only the image reference in
// it replaced, so its place and other settings carry over.
Result Dispatch::operator()(const ReplaceAddedImage& e) const {
    std::optional<quorvant_edit::added::Content> content;
    auto items = editing().list_added(doc);
    if (!items) return std::unexpected(EditError(items.error()));
    // An item's position is its index among the items of its page.
    std::uint64_t index = 0;
    for (const auto& item : *items) {
        if (item.page != e.page) continue;
        // The index moves on for every item of the page, image or not, because the increment
        // stands first in the condition. With text, image, text on the page, item 1 is the image,
        // while item 0 is found but rejected as no image.
        if (index++ == e.item && item.content.is_image()) content = item.content;
    }
    if (!content) return edit_failure("that item is not an image");
    double w = 0;
    double h = 0;
    auto object = new_image(e.name, e.image, &w, &h);
    if (!object) return std::unexpected(std::move(object).error());
    content->image_mut()->image = {object->first, object->second};
    return lift(editing().update_content(doc, e.page, e.item, *content));
}

// Pastes a text box or a picture; the text box wins if both are there, and a paste with neither
// succeeds without writing. For a picture, an object already in the document is preferred to
// storing the same bytes again.
Result Dispatch::operator()(const Paste& e) const {
    if (e.text_box) return lift(editing().add_content(doc, e.page, *e.text_box));
    if (!e.picture) return {};
    const CopiedPicture& p = *e.picture;
    if (!p.bytes || p.bytes->empty()) return edit_failure("a pasted image needs its picture");
    std::optional<std::pair<std::uint32_t, std::uint16_t>> object;
    // The remembered object number may mean something else by now, or belong to another document.
    // It is used only if the object is still checked to be the picture with these bytes.
    if (p.source && copy_image::is_picture(sv(), doc, {p.source->num, p.source->generation}, *p.bytes))
        object = std::pair{p.source->num, p.source->generation};
    // Second choice: a picture added earlier with the same bytes. Only if that fails too is a new
    // object made below.
    if (!object) object = copy_image::added_picture(sv(), doc, *p.bytes);
    const std::string name = p.name.value_or("");
    if (!object) {
        auto made = new_image(name, p.bytes);
        if (!made) return std::unexpected(std::move(made).error());
        object = *made;
    }
    quorvant_edit::added::Content::Image content;
    if (p.placement) content.rect = *p.placement;
    content.image = {object->first, object->second};
    return lift(editing().add_content(doc, e.page, content));
}

// Chooses between two importers. XFA data goes into the form's data when the document has XFA;
// everything else, FDF included, goes to the general form data import at the end.
Result Dispatch::operator()(const ImportFormData& e) const {
    const auto data = shared(e.data);
    // The length is tested first, since comparing four bytes of a shorter file would read past its
    // end.
    const bool fdf = data->size() >= 4 && std::equal(data->begin(), data->begin() + 4, "%FDF");
    if (!fdf && has_xfa()) {
        auto text = form_data::data_text(*data);
        if (!text) return std::unexpected(EditError::other(text.error()));
        // Text that is not XFA data, though the form has XFA, falls through to the general import
        // below.
        if (xfa_form::is_xfa_data_file(*text)) {
            std::optional<std::string> data_name;
            // The name of the data root comes from the template. Without a template it stays empty
            // and the import has to do without it.
            if (ctx.xfa_template) data_name = quorvant_xfa::model::data_root_name(*ctx.xfa_template);
            auto imported = xfa().import_data(doc, *text, data_name, ctx.xfa_data_state);
            if (!imported)
                return std::unexpected(as_text(EditError::Kind::WriteFailed, imported.error()));
            for (auto& m : imported->messages) ctx.js_output.errors.push_back(m);
            if (imported->state) ctx.xfa_data_state = imported->state;
            ctx.js_output.messages.push_back("Imported XFA data: " +
                                             std::to_string(imported->nodes) + " node(s)");
            // Runs only after the new state is stored in the context, as it continues from the
            // imported data.
            return xfa_form::xfa_after_data_change(doc, ctx, true);
        }
    }
    return lift(sv().xfdf->import(doc, data));
}

// Sets up encryption for the next save. The passwords and options are checked first, so a refused
// setting leaves the document's protection as it was.
Result Dispatch::operator()(const ProtectWithPassword& e) const {
    const Protection& p = e.protection;
    if (auto v = p.validate(); !v) return v;
    quorvant_crypt::EncryptionOptions options;
    options.seed = ctx.entropy();
    if (p.permissions_password) {
        options.owner_password = *p.permissions_password;
    } else {
        // A random owner password nobody knows: the permissions then hold for everyone.
        auto random = ctx.entropy();
        static constexpr char kHex[] = "0123456789abcdef";
        for (std::uint8_t b : random) {
            // Each byte becomes two hexadecimal digits, so 32 random bytes give a password of 64
            // plain ASCII characters; the byte 0xAF adds a and then f.
            options.owner_password.push_back(static_cast<std::uint8_t>(kHex[b >> 4]));
            options.owner_password.push_back(static_cast<std::uint8_t>(kHex[b & 0xF]));
        }
        // The raw bytes are overwritten once their digits are written, because whoever has them
        // could rebuild the password.
        quorvant_crypt::wipe(random.data(), random.size());
    }
    // Without an open password the user password keeps its default.
    if (p.open_password) options.user_password = *p.open_password;
    options.permissions = p.permission_bits();
    // Levels above 3 are lowered to 3 before the cast, so a level of 7 selects the same method as
    // 3 and not an enumerator that does not exist.
    options.method = static_cast<quorvant_crypt::EncryptionMethod>(std::min<std::uint8_t>(p.level, 3));
    options.encrypt_metadata = p.encrypt_metadata;
    auto r = doc.set_encryption(options);
    // The wipe stands before the error check on purpose: the seed is cleared whether or not the
    // encryption could be set.
    quorvant_crypt::wipe(options.seed.data(), options.seed.size());
    if (!r) return std::unexpected(EditError::security(r.error().message()));
    return {};
}

}  // namespace

// The entry point for one edit, called again by Batch for its members. It does not reset the
// context's unchanged flag, so a caller that wants to read it afterwards must pass a context where
// it is false.
quorvant_core::Result<void, EditError> run_edit(Doc& doc, const Edit& edit, EditCtx& ctx) {
    Result r = std::visit(Dispatch{doc, ctx}, edit.value);
    // The error of a batch is returned as it is: its members have already been given their own
    // wording, and the batch's label would hide which of them failed.
    if (r || std::holds_alternative<Batch>(edit.value)) return r;
    // A library that is not built yet, or a kind not dispatched yet, answers with the edit's
    // own label.
    const EditError& e = r.error();
    if (e.is_unavailable())
        return std::unexpected(EditError::other(edit.label().text + " isn't available yet"));
    return r;
}

}  // namespace quorvant_engine::edit::run
