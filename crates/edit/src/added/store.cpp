/*
 * Adds, replaces, deletes and isolates text and image items on the pages of a PDF document, each
 * item being one content stream that carries its own description. add_content and update_content
 * both end in write, which checks the content, draws it through draw.cpp, merges fonts and images
 * into the page's resources and stores the stream. Items are addressed by page and by their
 * position among that page's items, which find resolves by scanning the document anew; an index is
 * therefore good only until an item is added or deleted. Fonts that belong to a single item are
 * recognised by their name prefix and removed along with it.
 */
#include "quorvant_edit/added/store.hpp"

#include "quorvant_edit/marks.hpp"
#include "quorvant_edit/place.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_model/page_tree.hpp"

#include "text_order.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quorvant_edit::added::store {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::Stream;
using types::Rect;

EditError message(std::string text) {
    return EditError::message_of(std::move(text));
}

// Covers the Unicode spaces and line breaks beyond ASCII, such as the no-break space U+00A0 and
// the ideographic space U+3000, so that text made only of these counts as blank.
bool white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool thai_char(char32_t c) {
    return c >= 0x0E00 && c <= 0x0E7F;
}

// Takes in the Arabic blocks and the presentation forms. The last range stops at U+FEFC, which
// leaves out the byte order mark U+FEFF.
bool arabic_range(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
           (c >= 0x0870 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFC);
}

bool hebrew_char(char32_t c) {
    return (c >= 0x0591 && c <= 0x05F4) || (c >= 0xFB1D && c <= 0xFB4F);
}

// The checks before anything changes, in their order; the first failure is the answer.
Result<void> check(const Content& content, const layout::Faces& faces) {
    // Position comes first, because a NaN would slip through the size comparisons further down:
    // comparing it with 1 is simply false.
    const Rect& r = content.rect();
    if (!std::all_of(r.begin(), r.end(), [](double v) { return std::isfinite(v); }))
        return std::unexpected(message("invalid position"));
    if (content.is_image()) {
        // The difference is taken without its sign, since the corners may come in either order.
        if (std::fabs(r[2] - r[0]) < 1 || std::fabs(r[3] - r[1]) < 1)
            return std::unexpected(message("the image is too small"));
        return {};
    }
    const auto& box = *content.text();
    const auto chars = text_order::decode(box.text);
    // all_of holds for an empty list too, so empty text gets the same answer as text made only of
    // spaces.
    if (std::all_of(chars.begin(), chars.end(),
                    [](const text_order::Char& ch) { return white_space(ch.c); }))
        return std::unexpected(message("type some text first"));
    if (!std::isfinite(box.size) || box.size < 1 || box.size > 500)
        return std::unexpected(message("the font size must be between 1 and 500 points"));
    if (!std::isfinite(box.char_spacing) || std::fabs(box.char_spacing) > 500)
        return std::unexpected(message(
            fmt::format("the character spacing must be between -{} and {} points", 500, 500)));
    // Only the width matters for text. The height is worked out from the number of lines when the
    // item is stored.
    if (std::fabs(r[2] - r[0]) < 1) return std::unexpected(message("the text box is too narrow"));

    const auto any = [&](auto pred) {
        return std::any_of(chars.begin(), chars.end(),
                           [&](const text_order::Char& ch) { return pred(ch.c); });
    };
    // A build may carry no Thai face; then Thai text is refused as a whole.
    if (any(thai_char) && !faces.has(layout::ShapedScript::Thai, U'\u0E01'))
        return std::unexpected(layout::thai_error(layout::GlyphError::Kind::NoFace, box.text));
    // Once the text has any Arabic, each character is tested here and first_undrawable isn't
    // asked.
    if (any(arabic_range)) {
        // Beside Arabic, what the Arabic face and WinAnsi lack is drawn by a covering face.
        for (const auto& ch : chars) {
            const char32_t c = ch.c;
            // U+061C, an invisible direction mark, lies within the Arabic range but isn't accepted
            // on that ground; it has to pass the tests below like any other character.
            if (c == U'\n' || c == U'\t' || (arabic_range(c) && c != 0x061C)) continue;
            if (thai_char(c) && faces.has(layout::ShapedScript::Thai, c)) continue;
            if (quorvant_fonts::win_ansi_byte(c) || layout::covered_width(c)) continue;
            return std::unexpected(place::undrawable(c));
        }
        return {};
    }
    if (const auto c = layout::first_undrawable(box, faces))
        return std::unexpected(place::undrawable(*c));
    return {};
}

// Decides between the two ways of drawing in write: one Thai, Arabic or Hebrew character is enough
// to send the whole box through draw_shaped.
bool needs_shaping(std::string_view text) {
    for (const auto& ch : text_order::decode(text))
        if (thai_char(ch.c) || arabic_range(ch.c) || hebrew_char(ch.c)) return true;
    return false;
}

Array reals(std::initializer_list<double> values) {
    Array a;
    for (double v : values)
        a.push_back(Object::real(v));
    return a;
}

// A dictionary value resolved and copied; empty when missing or not a dictionary.
Dict dict_value(const Doc& doc, const Object* value) {
    if (!value) return {};
    return doc.dict(*value).value_or(Dict{});
}

// Describes the item as a dictionary to be stored with its stream. The rectangle is written with
// sorted corners, and optional entries are left out when they hold their default.
Dict properties(const Content& content, std::size_t line_count, double user_unit) {
    Dict d;
    const Rect& r = content.rect();
    const double left = std::min(r[0], r[2]), right = std::max(r[0], r[2]);
    const double bottom = std::min(r[1], r[3]), top = std::max(r[1], r[3]);
    if (const auto* image = content.image()) {
        d.set("Kind", Object::name("Image"));
        d.set("Image", Object(image->image));
        d.set("Rect", Object(reals({left, bottom, right, top})));
        // Stored as degrees from 0 to 270, so 5 quarter turns are written as 90, and none is not
        // written.
        if (const unsigned q = image->quarter_turns % 4u; q != 0)
            d.set("Rotate", Object::integer(static_cast<std::int64_t>(q) * 90));
        if (image->flip_h) d.set("FlipH", Object::boolean(true));
        if (image->flip_v) d.set("FlipV", Object::boolean(true));
        const auto& c = image->crop;
        // The crop is stored as it was given; the limits of effective_crop apply only when the
        // image is drawn.
        if (std::any_of(c.begin(), c.end(), [](double v) { return v != 0; }))
            d.set("Crop", Object(reals({c[0], c[1], c[2], c[3]})));
    } else {
        const auto& box = *content.text();
        d.set("Kind", Object::name("Text"));
        d.set("Text", Object(quorvant_cos::PdfString::text(box.text)));
        d.set("Font", Object::name(types::base_font(box.family, box.bold, box.italic)));
        d.set("Size", Object::real(box.size));
        d.set("Color", Object(reals({box.colour[0], box.colour[1], box.colour[2]})));
        d.set("Align", Object::integer(box.align));
        const double lines = static_cast<double>(std::max<std::size_t>(line_count, 1));
        // The bottom edge follows from the line count and not from the given rectangle: with top
        // 700, size 10 and 3 lines it is 664. Counting at least one line keeps the height above
        // zero.
        d.set("Rect", Object(reals({left, top - lines * box.size * 1.2, right, top})));
        if (box.char_spacing != 0) d.set("CharSpacing", Object::real(box.char_spacing));
    }
    if (user_unit != 1) d.set("UserUnit", Object::real(user_unit));
    return d;
}

std::uint64_t items_on(const Doc& doc, std::uint64_t page) {
    const auto items = list_added(doc);
    return static_cast<std::uint64_t>(
        std::count_if(items.begin(), items.end(), [&](const Added& a) { return a.page == page; }));
}

// Page indexes start at 0, and one past the end or beyond is answered with an error instead of
// being read.
Result<ObjRef> page_ref(const Doc& doc, std::uint64_t page) {
    const auto pages = quorvant_model::pages(doc);
    if (page >= pages.size()) return std::unexpected(EditError::no_page(page));
    return pages[page].id;
}

} // namespace

std::vector<Added> list_added(const Doc& doc) {
    return scan_markers(doc).items;
}

// The item number counts only the items of this page, from 0, in the order of the scan. The error
// message shows both numbers counted from 1.
Result<Added> find(const Doc& doc, std::uint64_t page, std::uint64_t item) {
    std::uint64_t seen = 0;
    // The loop owns the scan result, so the match can be moved out instead of copied.
    for (Added& a : scan_markers(doc).items) {
        if (a.page != page) continue;
        if (seen++ == item) return std::move(a);
    }
    return std::unexpected(
        message(fmt::format("page {} has no added item {}", page + 1, item + 1)));
}

Result<std::uint64_t> add_content(Doc& doc, std::uint64_t page, const Content& content,
                                  const layout::Faces& faces) {
    QV_TRY(write(doc, page, content, std::nullopt, faces));
    // write puts a new item last on the page, so its index is the new count less one: the fourth
    // item has index 3.
    return items_on(doc, page) - 1;
}

Result<void> update_content(Doc& doc, std::uint64_t page, std::uint64_t item,
                            const Content& content, const layout::Faces& faces) {
    const Added found = QV_TRY(find(doc, page, item));
    // Text and image differ in the resources and properties they store, so an update may change
    // the values of an item but not its kind.
    if (found.content.is_text() != content.is_text())
        return std::unexpected(message("an item can't change between text and image"));
    // Passing the found stream makes write reuse its object, so the item keeps its place in the
    // page's drawing order.
    QV_TRY(write(doc, page, content, found.stream, faces));
    return {};
}

Result<void> delete_content(Doc& doc, std::uint64_t page, std::uint64_t item) {
    const Added found = QV_TRY(find(doc, page, item));
    const ObjRef ref = QV_TRY(page_ref(doc, page));
    place::ContentList list = place::contents(doc, ref);
    // Drops every entry that refers to the item's stream and leaves the others in their order.
    std::erase_if(list, [&](const Object& e) { return e.as_ref() == found.stream; });

    std::optional<Dict> resources;
    // The font names are read from the stream itself. The standard font isn't among them, as other
    // items with the same typeface use the same name.
    const auto own = own_fonts(doc, found.stream);
    if (!own.empty()) {
        const auto page_object = doc.get(ref.num);
        const Dict* pd = page_object->as_dict();
        const Object* r = pd ? pd->get("Resources") : nullptr;
        // A shared or referenced /Resources may serve other pages: it is left as it is.
        if (r && r->as_dict()) {
            resources = *r->as_dict();
            drop_fonts(doc, *resources, own);
        }
    }
    const auto page_object = doc.get(ref.num);
    if (!page_object->as_dict())
        return std::unexpected(EditError(quorvant_cos::CosError::not_dictionary(ref)));
    // Contents and Resources change in one update, so the page doesn't pass through a state where
    // a stream still names a font that is gone.
    const auto stored = doc.update_dict(ref.num, ref.generation, [&](Dict& d) {
        d.set("Contents", Object(Array(std::move(list))));
        if (resources) d.set("Resources", Object(std::move(*resources)));
    });
    if (!stored) return std::unexpected(EditError(stored.error()));
    return {};
}

// Leaves the item as the only content of its page and removes the annotations. Resources are not
// touched, so the fonts and images the stream names can still be found. The rest of the page's
// content is no longer referenced from it, so this suits a document that is not to be kept as it
// was.
Result<void> isolate_content(Doc& doc, std::uint64_t page, std::uint64_t item) {
    const Added found = QV_TRY(find(doc, page, item));
    const ObjRef ref = QV_TRY(page_ref(doc, page));
    if (!doc.get(ref.num)->as_dict())
        return std::unexpected(EditError(quorvant_cos::CosError::not_dictionary(ref)));
    const auto stored = doc.update_dict(ref.num, ref.generation, [&](Dict& d) {
        d.set("Contents", Object(Array{Object(found.stream)}));
        d.remove("Annots");
    });
    if (!stored) return std::unexpected(EditError(stored.error()));
    return {};
}

// Finds the item's own fonts by splitting the decoded stream at white space and collecting the
// pieces that begin with /QVAr. This relies on draw.cpp writing each font name as a piece of its
// own, followed by a space. A name appears once for every use, which does no harm in drop_fonts.
// An object that isn't a stream, or data that can't be decoded within the limit, gives an empty
// list.
std::vector<std::string> own_fonts(const Doc& doc, ObjRef stream) {
    const auto object = doc.get(stream.num);
    if (!object || !object->as_stream()) return {};
    const auto data = object->as_stream()->decoded_within(kMaxOwnFontsData);
    if (!data) return {};
    std::vector<std::string> out;
    const auto separator = [](std::uint8_t b) {
        return b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == ' ';
    };
    const std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && separator(static_cast<std::uint8_t>(text[at])))
            ++at;
        std::size_t end = at;
        while (end < text.size() && !separator(static_cast<std::uint8_t>(text[end])))
            ++end;
        const std::string_view piece = text.substr(at, end - at);
        // The slash is cut off, because dictionary keys are held without it.
        if (piece.starts_with("/QVAr")) out.emplace_back(piece.substr(1));
        at = end;
    }
    return out;
}

void drop_fonts(const Doc& doc, Dict& resources, const std::vector<std::string>& names) {
    if (names.empty()) return;
    const Object* font = resources.get("Font");
    if (!font) return;
    // Works on a copy that is then set directly in resources. A font dictionary that is only
    // referenced, and may serve other pages, thus keeps its entries.
    auto copy = doc.dict(*font);
    if (!copy) return;
    for (const std::string& name : names)
        copy->remove(name);
    resources.set("Font", Object(std::move(*copy)));
}

// Everything that can be refused because of the content itself is checked first, before the
// document changes. After that come the drawing, the resources of the page and at last the stream.
// With replace the existing object is overwritten; without it a new stream is placed on top. The
// reference to the item's stream is returned in both cases.
Result<ObjRef> write(Doc& doc, std::uint64_t page_index, const Content& content,
                     std::optional<ObjRef> replace, const layout::Faces& faces,
                     const draw::GlyphSource& glyphs) {
    QV_TRY(check(content, faces));
    const auto pages = quorvant_model::pages(doc);
    if (page_index >= pages.size()) return std::unexpected(EditError::no_page(page_index));
    const quorvant_model::Page& page = pages[page_index];

    const auto view = page.view_matrix(doc);
    const double user_unit = page.user_unit(doc);
    Dict resources = dict_value(doc, page.dict.get("Resources"));
    // Must happen while the old stream still has its data, since the names are read from it. Doing
    // it before in_use is taken also frees those names for the new fonts.
    if (replace) drop_fonts(doc, resources, own_fonts(doc, *replace));
    const Dict in_use = dict_value(doc, resources.get("Font"));

    const auto m = marks::matrix_numbers(view);
    // The view matrix lets the item be drawn in the coordinates of the page as it is shown. The q
    // here and the Q after the drawing keep matrix, clip, colour and spacing from reaching later
    // content.
    std::string bytes = fmt::format("q {} {} {} {} {} {} cm\n", m[0], m[1], m[2], m[3], m[4], m[5]);
    Dict item_fonts;
    Dict item_images;
    std::size_t line_count = 1;
    if (const auto* box = content.text()) {
        const std::string_view base = types::base_font(box->family, box->bold, box->italic);
        const std::string name = draw::standard_font_name(*box);
        Dict font;
        font.set("Type", Object::name("Font"));
        font.set("Subtype", Object::name("Type1"));
        font.set("BaseFont", Object::name(base));
        // In UTF-8 every character beyond ASCII consists of bytes from 0x80 up. The cast is needed
        // because char may be signed, and such bytes would then compare as negative.
        const bool ascii = std::all_of(box->text.begin(), box->text.end(),
                                       [](char b) { return static_cast<unsigned char>(b) < 0x80; });
        if (box->family != Family::Courier || !ascii)
            font.set("Encoding", Object::name("WinAnsiEncoding"));
        item_fonts.set(name, Object(std::move(font)));
        // The wrapped lines serve both the drawing of plain text and the height stored in the
        // properties.
        const auto lines = layout::lines(*box, faces);
        line_count = lines.size();
        // Covering faces go by names of the item's own, which no other item's fonts share.
        std::string prefix;
        // Tries QVArCover1_, QVArCover2_ and so on until no font in use on the page begins with
        // the prefix. The underscore keeps number 1 from matching a name that begins with
        // QVArCover12_. Starting with QVAr also lets own_fonts find these names later.
        for (std::uint64_t k = 1; prefix.empty(); ++k) {
            std::string p = fmt::format("QVArCover{}_", k);
            bool used = false;
            for (const auto& [key, value] : in_use) used |= key.starts_with(p);
            if (!used) prefix = std::move(p);
        }
        quorvant_annot::appearance::covered::Writer cover(name, prefix);
        if (needs_shaping(box->text)) {
            QV_TRY(draw::draw_shaped(doc, *box, in_use, item_fonts, bytes, faces, glyphs, &cover));
        } else {
            bytes += draw::standard_text(name, *box, lines, &cover);
        }
        // Has to follow the drawing, because only then is it known which covering faces the text
        // needed; the placeholders are entered first and then embedded.
        cover.add_placeholders(item_fonts);
        if (auto embedded = quorvant_annot::appearance::covered::embed_placeholders(doc, item_fonts); !embedded)
            return std::unexpected(message(embedded.error().message()));
    } else {
        const auto& image = *content.image();
        const auto object = doc.get(image.image.num);
        const Stream* s = object ? object->as_stream() : nullptr;
        // The reference must lead to an image XObject. Anything else would be stored under XObject
        // and fail to draw.
        if (!s || s->dict.name("Subtype") != "Image")
            return std::unexpected(message("not an image"));
        // The name comes from the object number, so placing the same image twice yields the same
        // name for the same object, and the merge below replaces an entry with its equal.
        const std::string name = fmt::format("QVImg{}", image.image.num);
        item_images.set(name, Object(image.image));
        bytes += draw::image_ops(image, name);
    }
    bytes += "Q\n";

    // Only a new item needs this check; a replaced one stays where it already is.
    if (!replace) QV_TRY(place::check_on_top(doc, page.id));

    for (const auto& [category, entries] :
         {std::pair<std::string_view, const Dict*>{"Font", &item_fonts},
          {"XObject", &item_images}}) {
        if (entries->empty()) continue;
        // Merges into a resolved copy, so entries the page already has are kept, and a dictionary
        // shared by reference isn't changed for other pages.
        Dict merged = dict_value(doc, resources.get(category));
        for (const auto& [key, value] : *entries)
            merged.set(key, value);
        resources.set(category, Object(std::move(merged)));
    }
    if (!doc.get(page.id.num)->as_dict())
        return std::unexpected(EditError(quorvant_cos::CosError::not_dictionary(page.id)));
    // The resources are stored before the content that names them. They become a direct dictionary
    // of this page.
    const auto stored = doc.update_dict(page.id.num, page.id.generation, [&](Dict& d) {
        d.set("Resources", Object(std::move(resources)));
    });
    if (!stored) return std::unexpected(EditError(stored.error()));

    Dict dict;
    dict.set("QVMark", Object::name("Added"));
    dict.set("QVAdded", Object(properties(content, line_count, user_unit)));
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    Stream stream = Stream::flate(std::move(dict), data);

    if (replace) {
        // The object number and generation stay the same, so the page's Contents entry still
        // points to the item and needs no change.
        doc.set(replace->num, replace->generation, Object(std::move(stream)));
        return *replace;
    }
    QV_TRY(place::place_tagged(doc, page.id, "Added", data, false));
    // The stream just placed is expected to be the last entry of the page's contents. If that
    // entry is missing or isn't a reference, there is no object to attach the properties to, and
    // the call fails.
    const place::ContentList list = place::contents(doc, page.id);
    if (list.empty() || !list.back().as_ref())
        return std::unexpected(message("could not add the content"));
    const ObjRef ref = *list.back().as_ref();
    // Overwrites the placed stream with one that has the same drawing data and also carries the
    // QVAdded properties.
    doc.set(ref.num, ref.generation, Object(std::move(stream)));
    return ref;
}

} // namespace quorvant_edit::added::store
