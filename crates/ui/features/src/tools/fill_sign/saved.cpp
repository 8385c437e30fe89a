// The saved signature or initials: equality, the appearance picture, and the dialog's draft.

#include "quorvant_ui/tools/fill_sign/saved.hpp"

#include "quorvant_fonts/script.hpp"

namespace quorvant_ui::tools::fill_sign {

namespace {

// ASCII white space only; a no-break space, for instance, counts as text.
constexpr std::string_view kSpace = " \t\n\v\f\r";

bool is_space(char c) { return kSpace.find(c) != std::string_view::npos; }

// Returns a view into `s`, valid only as long as its text is; text of nothing but spaces gives an
// empty view.
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Unicode scalar values of UTF-8 text: every byte that does not continue a sequence.
std::size_t scalar_count(std::string_view s) {
    // Adds 1 for each byte that isn't of the form 10xxxxxx: the two bytes C3 A9 of "é" count once.
    std::size_t n = 0;
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The byte length of the UTF-8 sequence that starts at `at` (1 for a stray byte).
std::size_t sequence_length(std::string_view s, std::size_t at) {
    std::size_t n = 1;
    while (at + n < s.size() && (static_cast<unsigned char>(s[at + n]) & 0xC0) == 0x80) ++n;
    return n;
}

// The lengths are compared before the points, so the indexes into `b` stay in range. The order of
// strokes and of points matters.
bool same_strokes(const Strokes& a, const Strokes& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()) return false;
        for (std::size_t k = 0; k < a[i].size(); ++k) {
            // Compared as numbers, so NaN equals nothing.
            if (!(a[i][k][0] == b[i][k][0]) || !(a[i][k][1] == b[i][k][1])) return false;
        }
    }
    return true;
}

}  // namespace

// Decides whether a preview must be drawn again. Once the indexes agree, `b` holds the same kind
// as `a`, so its accessors can be followed without a check of their own.
bool operator==(const SavedSig& a, const SavedSig& b) {
    if (a.value.index() != b.value.index()) return false;
    if (const auto* d = a.drawn()) return same_strokes(d->strokes, b.drawn()->strokes);
    if (const auto* t = a.typed()) return t->text == b.typed()->text;
    return a.image()->image == b.image()->image;
}

// Converts the item to the form that goes into a document. Points keep their coordinates and are
// only widened to double; neither strokes nor outlines are scaled or moved here.
std::optional<Graphic> SavedSig::graphic() const {
    if (const auto* d = drawn()) {
        Graphic::Ink ink;
        ink.strokes.reserve(d->strokes.size());
        for (const auto& stroke : d->strokes) {
            auto& out = ink.strokes.emplace_back();
            out.reserve(stroke.size());
            for (const auto& p : stroke) out.push_back({static_cast<double>(p[0]), static_cast<double>(p[1])});
        }
        return Graphic{std::move(ink)};
    }
    if (const auto* t = typed()) {
        const auto outline = quorvant_fonts::script::script_outline(t->text);
        bool drawable = false;
        Graphic::Outline o;
        for (const auto& contour : outline.contours) {
            // Two points enclose no area, so at least one contour needs three. Text whose letters
            // give no such contour, such as spaces alone, has no appearance and yields nothing.
            drawable |= contour.size() > 2;
            auto& out = o.contours.emplace_back();
            for (const auto& p : contour) out.push_back({p.x, p.y});
        }
        if (!drawable) return std::nullopt;
        return Graphic{std::move(o)};
    }
    const SignatureImage& im = image()->image;
    return Graphic{Graphic::Rgba{im.pixels(), im.width(), im.height()}};
}

// Prefills a new draft from the user's name: trimmed for a signature, the first character of each
// word for initials. " Ann Lee " gives "Ann Lee" or "AL"; an empty name leaves the text empty.
SigDraft SigDraft::make(bool initials, std::string_view name) {
    SigDraft d;
    d.initials = initials;
    if (!initials) {
        d.text = std::string(trim(name));
        return d;
    }
    bool start = true;
    for (std::size_t i = 0; i < name.size();) {
        // Whole UTF-8 sequences are taken, so "Émile Roy" gives "ÉR" and not half a letter. The
        // length is at least 1, so the loop always moves on.
        const std::size_t n = sequence_length(name, i);
        const bool space = is_space(name[i]);
        if (start && !space) d.text.append(name.substr(i, n));
        start = space;
        i += n;
    }
    return d;
}

// Reopens a saved item for a change: the tab follows the item's kind, and the content is copied,
// so edits leave the saved item alone until the draft is saved.
SigDraft SigDraft::from_saved(bool initials, const SavedSig& saved) {
    SigDraft d;
    d.initials = initials;
    d.editing = true;
    if (const auto* s = saved.drawn()) {
        d.tab = SigTab::Draw;
        d.strokes = s->strokes;
    } else if (const auto* t = saved.typed()) {
        d.tab = SigTab::Type;
        d.text = t->text;
    } else {
        d.tab = SigTab::Image;
        d.image = saved.image()->image;
    }
    return d;
}

bool SigDraft::ready() const {
    switch (tab) {
    // A photo is ready once its scan has settled on the full result of the current frame and
    // sensitivity, with nothing running, queued or dragged.
    case SigTab::Photo: return scan && scan->idle() && image.has_value();
    case SigTab::Image: return image.has_value();
    case SigTab::Draw:
        // One stroke of two points is enough. A single tap makes no line, and `paint_saved` would
        // skip it too.
        for (const auto& s : strokes) {
            if (s.size() >= 2) return true;
        }
        return false;
    // Outer spaces don't make a text ready, yet they count towards its length.
    case SigTab::Type: return !trim(text).empty() && scalar_count(text) <= kMaxTypedLength;
    }
    return false;
}

// Turns the draft into an item of the current tab; what was entered on the others is left out.
// Strokes and text are not checked here, so whether they amount to a signature is for `ready` to
// say.
std::optional<SavedSig> SigDraft::saved() const {
    switch (tab) {
    case SigTab::Photo:
        if (!ready() || !image) return std::nullopt;
        // A photo is kept as its scanned picture, so `from_saved` later opens it on the Image tab.
        return SavedSig{SavedSig::Image{*image}};
    case SigTab::Image:
        if (!image) return std::nullopt;
        return SavedSig{SavedSig::Image{*image}};
    case SigTab::Draw: return SavedSig{SavedSig::Drawn{strokes}};
    case SigTab::Type: return SavedSig{SavedSig::Typed{std::string(trim(text))}};
    }
    return std::nullopt;
}

}  // namespace quorvant_ui::tools::fill_sign
