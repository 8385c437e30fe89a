// One laid-out page as a PDF page: its content stream, font and image resources, link
// annotations over linked text, and one widget annotation per field.

#include "quorvant_xfa/pdf/emit.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_crypt/digest.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_fonts/undrawn.hpp"
#include "quorvant_xfa/image.hpp"
#include "quorvant_xfa/pdf/common.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace quorvant_xfa::pdf {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;
using quorvant_cos::Stream;
namespace items = layout::items;
namespace common = pdf::common;

// Doubles as the key by which has_note finds an earlier note, so a note about this must begin with
// exactly this text.
constexpr std::string_view kWinAnsiSentence =
    "some of the form's text has characters the standard fonts can't draw";
constexpr std::string_view kLinkSentence = "a link in the form's text was left as plain text";
// Counted in characters, not in bytes.
constexpr std::size_t kMaxLinkChars = 2048;

struct FontFace {
    std::string_view resource;
    std::size_t index;
};

// The index is the family's base plus 1 for bold and 2 for italic: Times bold italic is 4 + 1 + 2
// = 7, "TiBI". The resource name goes into the content stream, the index to std14_of.
FontFace face_of(const text::TextStyle& style) {
    static constexpr std::array<std::string_view, 12> kNames = {
        "Helv", "HeBo", "HeOb", "HeBO", "TiRo", "TiBo", "TiIt", "TiBI", "Cour", "CoBo", "CoOb", "CoBO"};
    std::size_t base = 0;
    if (style.family == text::Family::Times) base = 4;
    if (style.family == text::Family::Courier) base = 8;
    const std::size_t index = base + (style.bold ? 1 : 0) + (style.italic ? 2 : 0);
    return {kNames[index], index};
}

// A bare cast: the order of kNames in face_of has to match the enumerators of Std14::Face, or text
// would be measured and named as a different font.
quorvant_fonts::Std14 std14_of(std::size_t index) {
    return quorvant_fonts::Std14{static_cast<quorvant_fonts::Std14::Face>(index)};
}

// Compares only the beginning, because the notes go on with details such as the first character
// concerned. This is what keeps a note from being repeated for each text item.
bool has_note(const std::vector<std::string>& notes, std::string_view sentence) {
    return std::any_of(notes.begin(), notes.end(),
                       [&](const std::string& n) { return n.starts_with(sentence); });
}

// The characters of a UTF-8 text (invalid bytes as U+FFFD) with their byte offsets.
template <class F> void each_char(std::string_view s, F&& f) {
    // f gets the character and its start and end offsets, and returns false to stop early. Offsets
    // are 32-bit for ICU, so the text must fit that range.
    std::int32_t i = 0;
    const auto len = static_cast<std::int32_t>(s.size());
    while (i < len) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), i, len, c);
        if (c < 0) c = 0xFFFD;
        if (!f(static_cast<char32_t>(c), static_cast<std::size_t>(start),
               static_cast<std::size_t>(i)))
            return;
    }
}

// The text without Unicode white space at either end, and the length of what was cut in front.
std::pair<std::string_view, std::size_t> trim_white(std::string_view s) {
    // Starting with begin at the end and end at 0 makes a text of nothing but white space fall out
    // as begin >= end. "  ab " gives "ab" and 2.
    std::size_t begin = s.size(), end = 0;
    each_char(s, [&](char32_t c, std::size_t from, std::size_t to) {
        if (!u_isUWhiteSpace(static_cast<UChar32>(c))) {
            begin = std::min(begin, from);
            end = to;
        }
        return true;
    });
    if (begin >= end) return {{}, s.size()};
    return {s.substr(begin, end - begin), begin};
}

std::string winansi_note(char32_t c) {
    return fmt::format("{} (the first is \"{}\" (U+{:04X})); they are shown as ? until Quorvant can "
                       "embed fonts for them",
                       kWinAnsiSentence, quorvant_fonts::debug_escape(c),
                       static_cast<std::uint32_t>(c));
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Folds only A to Z, independent of the locale; other bytes must match exactly.
               auto lower = [](char ch) {
                   return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
               };
               return lower(x) == lower(y);
           });
}

// Whether a link target may become an annotation: web and mail addresses only.
bool accepted_target(std::string_view target) {
    // Checks length and control characters first, then the scheme. A target without a colon, such
    // as a relative address, is refused.
    if (target.empty()) return false;
    std::size_t chars = 0;
    bool bad = false;
    // Stops at the first control character or one character past the limit, so a huge target is
    // not walked to its end.
    each_char(target, [&](char32_t c, std::size_t, std::size_t) {
        ++chars;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) bad = true;
        return !bad && chars <= kMaxLinkChars;
    });
    if (bad || chars > kMaxLinkChars) return false;
    const auto colon = target.find(':');
    if (colon == std::string_view::npos) return false;
    const auto scheme = target.substr(0, colon);
    const auto rest = target.substr(colon + 1);
    if (ascii_iequal(scheme, "mailto")) return !rest.empty();
    if (ascii_iequal(scheme, "http") || ascii_iequal(scheme, "https"))
        return rest.size() >= 2 && rest.starts_with("//") && has_host(rest.substr(2));
    return false;
}

Array reals(std::initializer_list<double> values) {
    Array out;
    for (double v : values) out.push_back(Object::real(v));
    return out;
}

// A page size from unit conversions (a letter width in millimetres can come out as
// 612.0000000000001 pt) is kept to the thousandth of a point the content is written in: a
// renderer sizing its canvas by rounding up would otherwise draw a blank extra pixel column.
double page_size(double v) { return std::isfinite(v) ? std::round(v * 1000.0) / 1000.0 : v; }

// Annotation colours must lie within 0 to 1, so each component is clamped and a non-finite one
// becomes 0.
Array rgb_array(const items::Rgb& c) {
    auto clamp = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return reals({clamp(c.r), clamp(c.g), clamp(c.b)});
}

std::string hex_of(const Digest& d) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (std::uint8_t b : d) {
        // High half first: 0x3f is written as "3f", and a digest of 32 bytes as 64 characters.
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// The link annotation written last, kept so that the next text run can widen it. rect is in PDF
// coordinates (left, bottom, right, top), while baseline is a layout y that grows downwards.
struct Link {
    std::string target;
    double baseline = 0;
    std::array<double, 4> rect{};
    std::uint32_t num = 0;
};

// The state of one page being written.
class PageWriter {
  public:
    // Holds references, so emitter and page must outlive the writer. num is the page's object
    // number, reserved beforehand because annotations refer to it. Call run first, then finish
    // once: finish moves the collected resources out.
    PageWriter(Emitter& e, const items::Page& page, std::uint32_t num)
        : e_(e), page_(page), h_(page.height), num_(num) {}

    // Items are written in list order, which is also the painting order, so later ones cover
    // earlier ones. It stops at the first error from a text item.
    quorvant_core::Result<void, quorvant_cos::CosError> run() {
        const auto& list = page_.items;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto& item = list[i];
            // A link may go on only over consecutive text items. An underline is drawn just before
            // its text, so it must not break the chain; any other item in between does.
            if (!item.get<items::Item::Text>() &&
                !(item.get<items::Item::Line>() && underlines_next(i)))
                previous_.reset();
            if (const auto* f = item.get<items::Item::Fill>()) {
                fill(*f);
            } else if (const auto* l = item.get<items::Item::Line>()) {
                line(*l);
            } else if (const auto* r = item.round_rect()) {
                round_rect(*r);
            } else if (const auto* t = item.get<items::Item::Text>()) {
                // Text is the only kind that reports an error, since a link may have to change an
                // annotation already in the document.
                auto done = span(*t);
                if (!done) return done;
            } else if (const auto* im = item.get<items::Item::Image>()) {
                image(*im, i);
            } else if (const auto* w = item.widget()) {
                widget(*w);
            } else if (const auto* a = item.get<items::Item::Arc>()) {
                arc(*a);
            }
        }
        return {};
    }

    // Replaces the reserved object with the real page dictionary. It has to follow run, which
    // gathers the content, fonts, images and annotations used here.
    void finish(ObjRef parent) {
        Dict fonts;
        // Only fonts that some text on this page selected are listed.
        for (const auto& [resource, base] : fonts_) fonts.set(resource, common::standard_font(base));
        Dict resources;
        resources.set("Font", std::move(fonts));
        if (!xobjects_.empty()) resources.set("XObject", std::move(xobjects_));
        const auto* data = reinterpret_cast<const std::uint8_t*>(content_.data());
        const auto contents = e_.doc.add(Stream::flate(Dict{}, {data, content_.size()}));
        Dict pg;
        pg.set("Type", Object::name("Page"));
        pg.set("Parent", parent);
        // Only the box is rounded; y values are flipped against the unrounded height, which
        // differs by at most half a thousandth.
        pg.set("MediaBox", reals({0, 0, page_size(page_.width), page_size(page_.height)}));
        pg.set("Resources", std::move(resources));
        pg.set("Contents", contents);
        if (!annots_.empty()) {
            Array refs;
            for (auto r : annots_) refs.emplace_back(r);
            pg.set("Annots", std::move(refs));
        }
        e_.doc.set(num_, 0, std::move(pg));
    }

  private:
    // Tells whether the line at i underlines the text after it: horizontal, starting at the text's
    // left edge and a tenth of the font size below the baseline. For size 10 at y 100 the line
    // must be at 101, within 0.01.
    bool underlines_next(std::size_t i) const {
        const auto& list = page_.items;
        if (i + 1 >= list.size()) return false;
        const auto* l = list[i].get<items::Item::Line>();
        const auto* t = list[i + 1].get<items::Item::Text>();
        if (!l || !t) return false;
        return std::fabs(l->y1 - l->y2) < 0.01 && std::fabs(l->x1 - t->x) < 0.01 &&
               std::fabs(l->y1 - (t->y + 0.1 * t->style.size)) < 0.01;
    }

    void fill(const items::Item::Fill& f) {
        // The re operator takes the lower left corner, so the box's bottom edge is flipped: height
        // 792, y 100 and a box 20 high give 672.
        content_ += fmt::format("{} rg {} {} {} {} re f\n", common::rgb(f.color.r, f.color.g, f.color.b),
                                common::n(f.x), common::n(h_ - (f.y + f.height)), common::n(f.width),
                                common::n(f.height));
    }

    void line(const items::Item::Line& l) {
        // The q and Q pair keeps colour, width and dash pattern from reaching later items.
        content_ += fmt::format("q {} RG {} w {}{} {} m {} {} l S Q\n",
                                common::rgb(l.color.r, l.color.g, l.color.b), common::n(l.width),
                                l.dashed ? "[2 2] 0 d " : "", common::n(l.x1), common::n(h_ - l.y1),
                                common::n(l.x2), common::n(h_ - l.y2));
    }

    void arc(const items::Item::Arc& a) {
        const common::Box box{a.x, a.y, a.width, a.height};
        // A full turn is closed with "h" when stroked, which joins its ends instead of leaving two
        // line caps. A partial arc stays open.
        const bool whole = std::fabs(a.sweep) >= 360;
        if (a.fill) {
            const auto path = common::arc_path(box, a.start, a.sweep, 0, h_);
            // Painting closes the path: the fill is what the arc and its chord enclose.
            if (!path.empty())
                content_ += fmt::format("{} rg {}h f\n", common::rgb(a.fill->r, a.fill->g, a.fill->b),
                                        path);
        }
        if (a.stroke) {
            // Built anew instead of reusing the fill's path, because stroke_offset changes the
            // radii of the stroke alone.
            const auto path = common::arc_path(box, a.start, a.sweep, a.stroke_offset, h_);
            if (!path.empty())
                content_ += fmt::format("q {} RG {} w {}{}{}S Q\n",
                                        common::rgb(a.stroke->r, a.stroke->g, a.stroke->b),
                                        common::n(a.stroke_width), a.dashed ? "[2 2] 0 d " : "",
                                        path, whole ? "h " : "");
        }
    }

    void round_rect(const items::RoundRect& r) {
        std::array<bool, 4> inverted{};
        // corner_inverted packs one byte per corner, corner 0 lowest: 0x00010000 inverts corner 2,
        // the bottom right.
        for (std::size_t k = 0; k < 4; ++k) inverted[k] = ((r.corner_inverted >> (8 * k)) & 0xFF) != 0;
        // The fill covers the whole outer box with closed sides, even where the stroke leaves a
        // side open.
        if (r.fill) {
            const auto path = common::outline({r.x, r.y, r.width, r.height}, r.radii, inverted,
                                              false, false, h_);
            content_ += fmt::format("{} rg {}f\n", common::rgb(r.fill->r, r.fill->g, r.fill->b), path);
        }
        // Style 2 has no stroke; style 1 is dashed further down.
        if (r.stroke_style == 2) return;
        const double sw = r.stroke_width;
        const double half = sw * 0.5;
        // The stroke is centred on its path, so the path moves in by half the width to keep the
        // paint inside the box: a width of 2 on a box 100 wide gives a path 98 wide, starting 1
        // further in.
        const common::Box inset{r.x + half, r.y + half, std::max(r.width - sw, 0.0),
                                std::max(r.height - sw, 0.0)};
        // Half the shorter side, the largest radius at which two corners on one side don't
        // overlap.
        const double m = 0.5 * std::min(inset.width, inset.height);
        std::array<double, 4> radii{};
        // An ordinary corner shrinks with the inset while a notch grows: for a stroke of 2, radius
        // 10 becomes 9, or 11 if inverted, and neither exceeds m.
        for (std::size_t k = 0; k < 4; ++k) {
            const double rad = r.radii[k];
            if (!(rad > 0)) radii[k] = 0;
            else if (inverted[k]) radii[k] = std::min(rad + half, m);
            else radii[k] = std::min(std::max(rad - half, 0.0), m);
        }
        const auto path = common::outline(inset, radii, inverted, r.open_top, r.open_bottom, h_);
        content_ += fmt::format("q {} RG {} w {}{}S Q\n", common::rgb(r.stroke.r, r.stroke.g, r.stroke.b),
                                common::n(sw), r.stroke_style == 1 ? "[2 2] 0 d " : "", path);
    }

    // Writes one text run and then its link, if it has one. The text is drawn whether or not the
    // link is accepted.
    quorvant_core::Result<void, quorvant_cos::CosError> span(const items::Item::Text& t) {
        // Asking for the note first saves scanning every further text once one has been reported.
        if (!has_note(e_.notes, kWinAnsiSentence)) {
            if (const auto c = quorvant_fonts::first_undrawable(t.text))
                e_.notes.push_back(winansi_note(*c));
        }
        const auto face = face_of(t.style);
        fonts_.emplace(std::string(face.resource), std::string(std14_of(face.index).base_font()));
        const double scale = t.style.horizontal_scale;
        // Tz outlasts ET, so a scaled run is wrapped in q and Q, or its scale would carry over to
        // later text. A scale of 0.9 is written as "90 Tz"; a scale of practically 1 needs
        // neither.
        const bool scaled = std::fabs(scale - 1) > 0.000001;
        const std::string scale_text = scaled ? fmt::format(" {} Tz", common::n(scale * 100)) : "";
        // The matrix places the text origin at t.x on the baseline, t.y being the baseline
        // measured from the top.
        content_ += fmt::format("{} /{} {} Tf {} rg{} 1 0 0 1 {} {} Tm ", scaled ? "q BT" : "BT",
                                face.resource, common::n(t.style.size),
                                common::rgb(t.style.red, t.style.green, t.style.blue), scale_text,
                                common::n(t.x), common::n(h_ - t.y));
        content_ += quorvant_fonts::literal(quorvant_fonts::win_ansi(t.text));
        content_ += scaled ? " Tj ET Q\n" : " Tj ET\n";
        if (!t.link) {
            // Text without a link ends the chain, so links on both sides of it stay separate.
            previous_.reset();
            return {};
        }
        return link(t, face);
    }

    quorvant_core::Result<void, quorvant_cos::CosError> link(const items::Item::Text& t,
                                                             FontFace face) {
        // The link covers only the visible part of the run. A run of mere white space gets none
        // and ends the chain.
        const auto [visible, lead_bytes] = trim_white(t.text);
        if (visible.empty()) {
            previous_.reset();
            return {};
        }
        const auto target = trim_white(*t.link).first;
        if (!accepted_target(target)) {
            if (!has_note(e_.notes, kLinkSentence))
                e_.notes.push_back(std::string(kLinkSentence) +
                                   ": Quorvant makes links only of web (http, https) and email "
                                   "(mailto) addresses");
            previous_.reset();
            return {};
        }
        const auto font = std14_of(face.index);
        const double size = t.style.size;
        const double scale = t.style.horizontal_scale;
        // Leading white space pushes the left edge to the right by its own width, measured in the
        // font and scale the text was drawn with.
        const double lead = font.text_width(t.text.substr(0, lead_bytes), size) * scale;
        const double width = font.text_width(visible, size) * scale;
        const double left = t.x + lead;
        const double right = left + width;
        // The box reaches 0.8 of the size above the baseline and 0.2 below: size 10 at y 100 spans
        // 92 to 102, on a page 792 high 690 to 700 in PDF coordinates.
        const double top = t.y - 0.8 * size;
        const std::array<double, 4> rect{left, h_ - (top + std::max(size, 0.0)), right, h_ - top};
        if (!std::all_of(rect.begin(), rect.end(), [](double v) { return std::isfinite(v); }) ||
            !(width > 0)) {
            previous_.reset();
            return {};
        }
        // A link split into several runs becomes one annotation if target and baseline agree and
        // the gap is at most one font size. With size 10, a run starting at 153 joins one that
        // ended at 150; one starting at 165 gets its own.
        if (previous_ && previous_->target == target &&
            std::fabs(previous_->baseline - t.y) < 0.01) {
            const double gap = left - previous_->rect[2];
            if (gap >= -0.01 && gap <= size) {
                auto& p = *previous_;
                // The widened box is stored back as well, so a third run is measured from the new
                // right edge.
                p.rect = {std::min(p.rect[0], rect[0]), std::min(p.rect[1], rect[1]),
                          std::max(p.rect[2], rect[2]), std::max(p.rect[3], rect[3])};
                const auto wide = p.rect;
                return e_.doc.update_dict(p.num, 0, [&](Dict& d) { text_link(d, wide); });
            }
        }
        Dict a;
        a.set("Type", Object::name("Annot"));
        a.set("Subtype", Object::name("Link"));
        a.set("Rect", reals({rect[0], rect[1], rect[2], rect[3]}));
        a.set("P", ObjRef{num_, 0});
        // Bit value 4 is the Print flag, which lets the annotation appear on paper.
        a.set("F", 4);
        // Without this entry, viewers draw PDF's default border, one point wide.
        a.set("Border", Array{Object(0), Object(0), Object(0)});
        Dict action;
        action.set("S", Object::name("URI"));
        action.set("URI", Object::string(std::string(target)));
        a.set("A", std::move(action));
        const auto ref = e_.doc.add(std::move(a));
        annots_.push_back(ref);
        // Remembers the object number, by which the next run can find and widen this annotation.
        previous_ = Link{std::string(target), t.y, rect, ref.num};
        return {};
    }

    // Draws a picture, storing its data once per distinct content: the SHA-256 of the bytes is the
    // key into the emitter's cache, which outlives this page.
    void image(const items::Item::Image& im, std::size_t i) {
        static const std::vector<std::uint8_t> kEmpty;
        const auto& bytes = im.data ? *im.data : kEmpty;
        const auto sum = quorvant_crypt::sha256({std::span<const std::uint8_t>(bytes)});
        Digest digest{};
        std::copy_n(sum.data(), std::min<std::size_t>(sum.size(), 32), digest.begin());
        std::optional<ObjRef> ref;
        // A cached reference is trusted only if the object is still an image stream; otherwise the
        // image is built again.
        if (const auto hit = e_.images.find(digest); hit != e_.images.end()) {
            const auto obj = e_.doc.get(hit->second.num);
            const auto* s = obj ? obj->as_stream() : nullptr;
            if (s && s->dict.name("Subtype") == std::optional<std::string_view>("Image"))
                ref = hit->second;
        }
        if (!ref) {
            ref = new_image(im, bytes, digest);
            // new_image has already noted the reason, so the picture is just left out.
            if (!ref) return;
            // A full cache still draws the picture; it is only not remembered.
            if (e_.images.size() < Emitter::kMaxImages) e_.images[digest] = *ref;
        }
        // Named after the item's position, so names are unique within the page; a picture used
        // twice gets two names for one object.
        const std::string name = fmt::format("Im{}", i);
        xobjects_.set(name, *ref);
        // An image fills the unit square, so the matrix scales it to the box and moves it to the
        // box's lower left corner.
        content_ += fmt::format("q {} 0 0 {} {} {} cm /{} Do Q\n", common::n(im.width),
                                common::n(im.height), common::n(im.x),
                                common::n(h_ - (im.y + im.height)), name);
    }

    // Adds the image object and returns its reference, or leaves a note and returns nullopt when
    // the data can't be used.
    std::optional<ObjRef> new_image(const items::Item::Image& im,
                                    const std::vector<std::uint8_t>& bytes, const Digest& digest) {
        const std::string word = im.content_type.empty() ? "picture" : im.content_type;
        Dict d;
        d.set("QVXfaSHA256", Object::string(hex_of(digest)));
        d.set("Type", Object::name("XObject"));
        d.set("Subtype", Object::name("Image"));
        d.set("BitsPerComponent", 8);
        const auto kind = image::kind(bytes);
        if (!kind) {
            e_.notes.push_back(
                fmt::format("a {} image is not a JPEG, PNG, GIF, BMP or TIFF and is left out", word));
            return std::nullopt;
        }
        // A JPEG is embedded byte for byte, since PDF viewers decode it themselves; only its
        // header is read, for the entries the dictionary needs.
        if (*kind == image::ImageKind::Jpeg) {
            const auto info = common::jpeg_info(bytes);
            if (!info) {
                e_.notes.push_back(fmt::format("a {} image is not a readable JPEG and is left out", word));
                return std::nullopt;
            }
            d.set("Width", static_cast<std::int64_t>(info->width));
            d.set("Height", static_cast<std::int64_t>(info->height));
            // Every component count other than 1 and 4 is treated as RGB.
            const char* space = info->components == 4   ? "DeviceCMYK"
                                : info->components == 1 ? "DeviceGray"
                                                        : "DeviceRGB";
            d.set("ColorSpace", Object::name(space));
            // Adobe's four-component JPEGs store their inks inverted. The Decode pairs 1 0 turn
            // them back, so a sample of 255 means no ink.
            if (info->components == 4 && info->adobe)
                d.set("Decode", Array{Object(1), Object(0), Object(1), Object(0), Object(1),
                                      Object(0), Object(1), Object(0)});
            d.set("Filter", Object::name("DCTDecode"));
            return e_.doc.add(Stream::from_raw(std::move(d), bytes));
        }
        auto decoded = image::decode(bytes);
        if (!decoded) {
            e_.notes.push_back(decoded.error());
            return std::nullopt;
        }
        d.set("Width", static_cast<std::int64_t>(decoded->width));
        d.set("Height", static_cast<std::int64_t>(decoded->height));
        d.set("ColorSpace", Object::name(decoded->colour_space));
        // PDF keeps transparency in a separate gray image of the same size. It is added first
        // because the picture's dictionary needs its reference.
        if (decoded->alpha) {
            Dict m;
            m.set("Type", Object::name("XObject"));
            m.set("Subtype", Object::name("Image"));
            m.set("Width", static_cast<std::int64_t>(decoded->width));
            m.set("Height", static_cast<std::int64_t>(decoded->height));
            m.set("ColorSpace", Object::name("DeviceGray"));
            m.set("BitsPerComponent", 8);
            d.set("SMask", e_.doc.add(Stream::flate(std::move(m), *decoded->alpha)));
        }
        return e_.doc.add(Stream::flate(std::move(d), decoded->samples));
    }

    // Writes one dictionary that serves as both annotation and form field, then files it where it
    // belongs: among the top-level fields, under a parent node, or in a radio group.
    void widget(const items::Widget& w) {
        const auto& r = w.rect;
        Dict d;
        d.set("Type", Object::name("Annot"));
        d.set("Subtype", Object::name("Widget"));
        d.set("F", 4);
        d.set("P", ObjRef{num_, 0});
        d.set("Rect", reals({r.x, h_ - (r.y + r.height), r.x + r.width, h_ - r.y}));
        d.set("DA", Object::string(Emitter::da(w.style)));
        if (w.tooltip) d.set("TU", PdfString::text(*w.tooltip));
        d.set("QVSom", PdfString::text(w.som));
        Dict bs;
        const bool bordered = w.look.style != 0;
        // Keeps a visible border between 0.1 and 12 points, with 0.1 for a non-finite width. Style
        // 0 has no border and gets width 0 below.
        const double bw = std::isfinite(w.look.width) ? std::clamp(w.look.width, 0.1, 12.0) : 0.1;
        bs.set("W", Object::real(bordered ? bw : 0.0));
        bs.set("S", Object::name(w.look.style == 2 ? "U" : "S"));
        d.set("BS", std::move(bs));
        const auto* check = w.kind.get<items::WidgetKind::Check>();
        const auto* radio = w.kind.get<items::WidgetKind::Radio>();
        if ((check && check->round) || (radio && radio->round))
            d.set("QVXfaRound", Object::boolean(true));
        Dict mk;
        if (w.look.stroke && bordered) mk.set("BC", rgb_array(*w.look.stroke));
        if (w.look.fill) mk.set("BG", rgb_array(*w.look.fill));
        // Has to run before MK is stored, because mk is moved into d right after, and its result
        // decides the flags, the name and the parent below.
        auto result = e_.populate_widget_kind(w, d, mk);
        if (!mk.empty()) d.set("MK", std::move(mk));
        if (result.flags != 0) d.set("Ff", static_cast<std::int64_t>(result.flags));
        // Only a top-level field carries its own name here.
        if (result.top_level) d.set("T", PdfString::text(w.name));
        const auto ref = e_.doc.add(std::move(d));
        if (result.top_level) {
            e_.fields.push_back(ref);
            ++e_.field_count;
        } else if (!result.parent_path) {
            // A radio button joins its group's list of children and is not added to field_count
            // here.
            if (radio) {
                if (auto g = e_.radio_groups.find(radio->group); g != e_.radio_groups.end())
                    g->second.second.push_back(ref);
            }
        } else {
            // Listed as a child of the node at parent_path; its som is recorded as taken.
            if (auto n = e_.nodes.find(*result.parent_path); n != e_.nodes.end())
                n->second.second.push_back(ref);
            e_.taken_names.insert(w.som);
            ++e_.field_count;
        }
        // Wherever the field was filed, the page must list the widget among its annotations to
        // show it.
        annots_.push_back(ref);
    }

    // Shared by all pages written with this emitter: document, notes, image cache and field lists.
    Emitter& e_;
    const items::Page& page_;
    // Full page height, against which every layout y is flipped.
    double h_;
    std::uint32_t num_;
    std::string content_;
    Dict xobjects_;
    // Resource name to base font name, one entry per face however often it is used.
    std::map<std::string, std::string> fonts_;
    std::vector<ObjRef> annots_;
    // Empty whenever the next linked text must start an annotation of its own.
    std::optional<Link> previous_;
};

} // namespace

std::size_t DigestHash::operator()(const Digest& d) const noexcept {
    std::size_t h = 0;
    // Takes the leading bytes as they are: a SHA-256 digest is already evenly spread, so no
    // further mixing is needed.
    for (std::size_t i = 0; i < sizeof h; ++i) h = (h << 8) | d[i];
    return h;
}

// Sets the rectangle and nothing else, so a widened link keeps its target, flags and border.
void text_link(Dict& annotation, const std::array<double, 4>& rect) {
    annotation.set("Rect", reals({rect[0], rect[1], rect[2], rect[3]}));
}

quorvant_core::Result<ObjRef, quorvant_cos::CosError> Emitter::page(const items::Page& page,
                                                                    ObjRef parent) {
    // Reserves the page's object number with an empty dictionary, because links and widgets
    // written by run point back to the page before it is complete. finish then fills that same
    // object in.
    const auto reserved = doc.add(Dict{});
    PageWriter writer(*this, page, reserved.num);
    auto done = writer.run();
    if (!done) return std::unexpected(std::move(done).error());
    writer.finish(parent);
    return ObjRef{reserved.num, 0};
}

} // namespace quorvant_xfa::pdf
