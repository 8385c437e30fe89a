/*
 * Builds the print PDF by turning each used source page into one form XObject and drawing those
 * forms on new sheet pages at the positions the layout gives. The work happens on a clone of the
 * document, whose page tree and catalog are replaced before it is written out in full. Page
 * content and the appearances of printable annotations are merged into the form, so the sheets
 * themselves carry no annotations. The same rule for which annotations print also serves a
 * separate path that filters a document's pages in place, without any imposition.
 */
#include "quorvant_print/imposition.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <span>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "quorvant_content/matrix.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_print/sheets.hpp"

namespace quorvant_print::imposition {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::Stream;
using settings::Content;
using Doc = quorvant_cos::document::Document;
using Bytes = std::vector<std::uint8_t>;
using ContentMatrix = quorvant_content::Matrix;

// Bits of an annotation's /F entry as PDF defines them. Other bits, such as NoView, are not looked
// at, so /F 36 counts as printable just like /F 4.
constexpr std::int64_t kPrintFlag = 4;
constexpr std::int64_t kHiddenFlag = 2;
constexpr std::int64_t kInvisibleFlag = 1;

// The subtypes regarded as known when the Invisible flag is set: that flag only suppresses
// annotations whose subtype is not in this list.
constexpr std::array<std::string_view, 28> kStandardSubtypes{
    "Text",      "Link",     "FreeText",  "Line",           "Square",      "Circle",
    "Polygon",   "PolyLine", "Highlight", "Underline",      "Squiggly",    "StrikeOut",
    "Caret",     "Stamp",    "Ink",       "Popup",          "FileAttachment", "Sound",
    "Movie",     "Screen",   "Widget",    "PrinterMark",    "TrapNet",     "Watermark",
    "3D",        "Redact",   "Projection", "RichMedia"};

bool standard_subtype(std::string_view subtype) {
    for (auto s : kStandardSubtypes)
        if (s == subtype) return true;
    return false;
}

void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// The dictionary of a resolved dictionary or stream; none for anything else.
std::optional<Dict> dict_of(const Doc& doc, const Object* value) {
    if (!value) return std::nullopt;
    const auto resolved = doc.resolve(*value);
    if (const Dict* d = resolved->as_dict()) return *d;
    if (const Stream* s = resolved->as_stream()) return s->dict;
    return std::nullopt;
}

// The Integer and Real elements of a resolved array (others are ignored), when there are
// exactly `count` of them.
template <std::size_t N>
std::optional<std::array<double, N>> numbers(const Doc& doc, const Object* value) {
    if (!value) return std::nullopt;
    const auto resolved = doc.resolve(*value);
    const Array* items = resolved->as_array();
    if (!items) return std::nullopt;
    std::array<double, N> out{};
    std::size_t found = 0;
    for (const Object& item : *items) {
        const auto kind = item.kind();
        if (kind != Object::Kind::Integer && kind != Object::Kind::Real) continue;
        // One number too many rejects the whole array, and this check also keeps the write below
        // inside `out`.
        if (found == N) return std::nullopt;
        out[found++] = *item.as_f64();
    }
    if (found != N) return std::nullopt;
    return out;
}

// Inverts the page's view matrix to get the mapping from the page's own coordinates to its display
// space, the space in which placements and their clips are given. A matrix that cannot be inverted
// gives the identity.
ContentMatrix to_display(const quorvant_model::Matrix& view) {
    return view.invert().value_or(ContentMatrix{});
}

Object real_array(std::initializer_list<double> values) {
    Array out;
    for (double v : values) out.push_back(Object::real(v));
    return Object(std::move(out));
}

// Holds the state of one imposition. run() fills the page list and the view matrices first;
// sheet_page() and page_form() depend on both and share the caches of forms and appearance copies.
// The settings and the progress object are held by reference and must outlive it.
class Imposer {
public:
    Imposer(const Doc& source, const settings::Settings& settings, const Progress& progress)
        : doc_(source.clone()), settings_(settings), progress_(progress) {}

    quorvant_core::Result<Bytes, PrintError> run() {
        pages_ = quorvant_model::pages(doc_);
        std::vector<sheets::PageSize> sizes;
        sizes.reserve(pages_.size());
        // Sizes are collected for all pages, not only the selected ones, because a placement's
        // page number indexes this same list.
        for (const auto& page : pages_) sizes.push_back(page.display_size(doc_));
        auto laid = sheets::layout(sizes, settings_);
        if (!laid) return std::unexpected(laid.error());

        // Runs parallel to `pages_`: the entry at i belongs to page i.
        views_.reserve(pages_.size());
        for (const auto& page : pages_) views_.push_back(to_display(page.view_matrix(doc_)));
        // The number of the new page tree is reserved before its object exists, since each sheet
        // page needs it as /Parent. The tree itself is stored after the loop, when its kids are
        // known.
        const ObjRef tree{doc_.allocate_num(), 0};

        Array kids;
        for (const sheets::Sheet& sheet : *laid) {
            // Checked once before each sheet, so a stop request takes effect between sheets and
            // returns an error instead of a shorter document.
            if (progress_.stopped()) return std::unexpected(PrintError::impose(std::string(kStopped)));
            auto page = sheet_page(sheet, tree);
            if (!page) return std::unexpected(page.error());
            kids.push_back(Object(*page));
            // Counts finished sheets: with 8 sheets the reports run from 1 of 8 to 8 of 8.
            progress_.report(kids.size(), laid->size());
        }

        Dict pages_dict;
        pages_dict.set("Type", Object::name("Pages"));
        pages_dict.set("Count", Object::integer(static_cast<std::int64_t>(kids.size())));
        pages_dict.set("Kids", Object(std::move(kids)));
        doc_.set(tree.num, tree.generation, Object(std::move(pages_dict)));

        // A fresh catalog leaves behind the old one's other entries, such as outlines and form
        // fields, which describe the source pages and not the sheets. /OCProperties is carried
        // over because layers used in the page content get their visibility from it.
        Dict catalog;
        catalog.set("Type", Object::name("Catalog"));
        catalog.set("Pages", Object(tree));
        if (const auto root = doc_.root())
            if (const auto old = doc_.dict(Object(*root)))
                if (const Object* oc = old->get("OCProperties")) catalog.set("OCProperties", *oc);
        const ObjRef catalog_ref = doc_.add(Object(std::move(catalog)));

        // Read before the trailer is edited; the output is written without encryption even when
        // the source had it.
        const bool encrypted = doc_.trailer().get("Encrypt") != nullptr;
        doc_.trailer_mut().set("Root", Object(catalog_ref));
        doc_.trailer_mut().remove("Info");
        if (encrypted) doc_.remove_encryption();

        quorvant_cos::writer::WriteOptions options;
        options.compact = true;
        options.id_seed = quorvant_cos::writer::kIdSeed;
        auto written = quorvant_cos::writer::write_full(doc_, options);
        if (!written) return std::unexpected(PrintError::pdf(written.error()));
        return std::move(*written);
    }

private:
    // Writes one sheet's content stream and page object and returns the page's reference. A sheet
    // without placements, borders or lines still becomes a page, with an empty content stream, so
    // blank booklet sides keep their place.
    quorvant_core::Result<ObjRef, PrintError> sheet_page(const sheets::Sheet& sheet, ObjRef tree) {
        Dict xobjects;
        std::string content;
        for (std::size_t k = 0; k < sheet.placements.size(); ++k) {
            const sheets::Placement& placed = sheet.placements[k];
            auto form = page_form(placed.page);
            if (!form) return std::unexpected(form.error());
            // Names only need to be unique within this sheet, as each sheet has its own resources.
            // A page placed twice gets two names that refer to the same form.
            const std::string name = fmt::format("P{}", k);
            xobjects.set(name, Object(*form));
            const auto& m = placed.matrix;
            const auto& c = placed.clip;
            const ContentMatrix inverse = placed.page < views_.size() ? views_[placed.page]
                                                                       : ContentMatrix{};
            const auto g = geometry_number;
            // The later `cm` acts first on a point: the form's page coordinates go to display
            // space, and from there `m` takes them to the sheet. The clip stands between the two
            // because it is given in display space. `re` wants a width and height, so a clip from
            // (50, 20) to (350, 420) is written with 300 and 400. The q and Q pair keeps the
            // matrix and clip from reaching the next placement.
            content += fmt::format(
                "q {} {} {} {} {} {} cm {} {} {} {} re W n {} {} {} {} {} {} cm /{} Do Q\n", g(m.a),
                g(m.b), g(m.c), g(m.d), g(m.e), g(m.f), g(c.x0), g(c.y0), g(c.x1 - c.x0),
                g(c.y1 - c.y0), g(inverse.a), g(inverse.b), g(inverse.c), g(inverse.d),
                g(inverse.e), g(inverse.f), name);
        }
        if (!sheet.borders.empty() || !sheet.lines.empty()) {
            // Black lines half a unit wide, drawn after the placements and therefore on top of
            // them.
            content += "q 0 G 0.5 w\n";
            for (const auto& r : sheet.borders)
                content += fmt::format("{} {} {} {} re S\n", n(r.x0), n(r.y0), n(r.x1 - r.x0),
                                       n(r.y1 - r.y0));
            for (const auto& l : sheet.lines)
                content += fmt::format("{} {} m {} {} l S\n", n(l.x0), n(l.y0), n(l.x1), n(l.y1));
            content += "Q\n";
        }
        const ObjRef contents = doc_.add(Object(Stream::flate(
            Dict{}, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()))));

        Dict resources;
        resources.set("XObject", Object(std::move(xobjects)));
        Dict page;
        page.set("Type", Object::name("Page"));
        page.set("Parent", Object(tree));
        page.set("MediaBox", Object(Array{Object(0), Object(0), Object::real(sheet.width),
                                          Object::real(sheet.height)}));
        page.set("Resources", Object(std::move(resources)));
        page.set("Contents", Object(contents));
        return doc_.add(Object(std::move(page)));
    }

    // The form XObject of page `index`, made on first use.
    quorvant_core::Result<ObjRef, PrintError> page_form(std::uint64_t index) {
        // A page that appears on several sheets, as the tiles of a poster do, is decoded and
        // stored once and then reused by reference.
        if (auto found = forms_.find(index); found != forms_.end()) return found->second;
        // Indexes count from 0 and messages from 1, so index 4 is reported as page 5.
        if (index >= pages_.size())
            return std::unexpected(PrintError::impose(fmt::format("page {} does not exist", index + 1)));
        const quorvant_model::Page& page = pages_[index];

        Bytes content;
        if (settings_.content != Content::FormFieldsOnly) {
            // The decode allowance is new for each page, so a heavy page does not use up that of
            // the next one.
            quorvant_cos::budget::DecodeBudget budget;
            auto decoded = decoded_contents(doc_, page.dict, budget);
            if (!decoded)
                return std::unexpected(PrintError::impose(
                    fmt::format("page {} has more content than can be printed", index + 1)));
            if (!decoded->empty()) {
                // The page's content is enclosed in q and Q so that its graphics state changes,
                // such as a scaled matrix, do not carry over to the annotations drawn after it.
                // The newline before Q keeps it apart from the content's last token.
                append(content, "q\n");
                content.insert(content.end(), decoded->begin(), decoded->end());
                append(content, "\nQ\n");
            }
        }

        Dict resources = dict_of(doc_, page.dict.get("Resources")).value_or(Dict{});
        const std::optional<Dict> own_xobjects = dict_of(doc_, resources.get("XObject"));
        // Starts from the page's own XObjects, since setting the entry later replaces it as a
        // whole and the page content still needs its images and forms.
        Dict xobjects = own_xobjects.value_or(Dict{});
        bool added = false;
        // The next appearance name's number; none once every number is used.
        std::optional<std::uint64_t> counter = 0;
        // Annotations are drawn in array order, after the page content, so later ones cover
        // earlier ones.
        const auto annots = page.dict.get("Annots") ? doc_.resolve(*page.dict.get("Annots")) : nullptr;
        if (annots && annots->as_array()) {
            for (const Object& entry : *annots->as_array()) {
                const auto resolved = doc_.resolve(entry);
                const Dict* annot = resolved->as_dict();
                if (!annot && resolved->as_stream()) annot = &resolved->as_stream()->dict;
                if (!annot || !prints(doc_, *annot, settings_.content)) continue;
                auto drawn = draw_annotation(*annot, own_xobjects, counter, xobjects, content);
                if (!drawn) return std::unexpected(drawn.error());
                added = added || *drawn;
            }
        }
        // Without a drawn annotation the page's original /XObject entry stays as it was.
        if (added) resources.set("XObject", Object(std::move(xobjects)));

        // The form keeps the page's unrotated coordinates and is bounded by the crop box; rotation
        // and placement are applied where a sheet draws it.
        const auto crop = page.crop(doc_);
        Dict form;
        form.set("Type", Object::name("XObject"));
        form.set("Subtype", Object::name("Form"));
        form.set("BBox", real_array({crop.x0, crop.y0, crop.x1, crop.y1}));
        form.set("Resources", Object(std::move(resources)));
        // Keeps the page's transparency group, so that its content is still composited as a group.
        if (const Object* group = page.dict.get("Group")) form.set("Group", *group);
        const ObjRef ref = doc_.add(Object(Stream::flate(std::move(form), content)));
        // Recorded only once the form is complete, so a page that failed is never found in the
        // cache.
        forms_.emplace(index, ref);
        return ref;
    }

    // Appends the drawing of one annotation's appearance; false when it has none that can be
    // placed.
    quorvant_core::Result<bool, PrintError> draw_annotation(const Dict& annot,
                                                            const std::optional<Dict>& taken,
                                                            std::optional<std::uint64_t>& counter,
                                                            Dict& xobjects,
                                                            Bytes& content) {
        // Every `return false` here skips just this annotation and has added nothing to the
        // content or resources. An error, by contrast, ends the whole job.
        const auto rect = numbers<4>(doc_, annot.get("Rect"));
        if (!rect) return false;
        // The two corners of /Rect may come in any order: [60 45 10 20] gives x from 10 to 60 and
        // y from 20 to 45.
        const double x0 = std::min((*rect)[0], (*rect)[2]), x1 = std::max((*rect)[0], (*rect)[2]);
        const double y0 = std::min((*rect)[1], (*rect)[3]), y1 = std::max((*rect)[1], (*rect)[3]);

        const auto ap = dict_of(doc_, annot.get("AP"));
        if (!ap) return false;
        const Object* normal = ap->get("N");
        if (!normal) return false;
        std::optional<ObjRef> appearance;
        // /N is either the appearance stream itself or a dictionary of states, such as a
        // checkbox's on and off, from which /AS picks one. Either way the stream must be given by
        // reference, because the form's resources point to it as an object.
        if (const auto ref = normal->as_ref(); ref && doc_.resolve(*normal)->as_stream()) {
            appearance = *ref;
        } else if (const auto states = doc_.dict(*normal)) {
            const auto state = annot.name("AS");
            if (!state) return false;
            const Object* chosen = states->get(*state);
            if (!chosen || !chosen->as_ref()) return false;
            appearance = *chosen->as_ref();
        } else {
            return false;
        }
        const auto stream_obj = doc_.resolve(Object(*appearance));
        const Stream* stream = stream_obj->as_stream();
        if (!stream) return false;

        const auto box = numbers<4>(doc_, stream->dict.get("BBox"));
        if (!box) return false;
        // Stays the identity when /Matrix is missing or is not six usable numbers.
        ContentMatrix matrix;
        if (const Object* m = stream->dict.get("Matrix")) {
            const auto resolved = doc_.resolve(*m);
            if (const Array* items = resolved->as_array())
                if (auto six = ContentMatrix::from_operands(*items)) matrix = *six;
        }
        // The box enclosing the appearance after its own /Matrix. `Do` applies that matrix by
        // itself, so the scale and offset computed below start from the transformed box, not the
        // raw /BBox.
        const auto bounds = matrix.bbox({(*box)[0], (*box)[1], (*box)[2], (*box)[3]});
        const double bw = bounds.x1 - bounds.x0, bh = bounds.y1 - bounds.y0;
        // An empty box cannot be scaled to the rectangle and would divide by zero below; written
        // as a negation, the test also catches NaN.
        if (!(bw > 0) || !(bh > 0)) return false;

        ObjRef used = *appearance;
        // `Do` needs /Subtype to know that the stream is a form. The entry is added to a copy,
        // leaving the original object alone, and `copies_` lets annotations that share an
        // appearance share the copy as well.
        if (!stream->dict.get("Subtype")) {
            if (auto copy = copies_.find(*appearance); copy != copies_.end()) {
                used = copy->second;
            } else {
                Stream form = *stream;
                form.dict.set("Subtype", Object::name("Form"));
                used = doc_.add(Object(std::move(form)));
                copies_.emplace(*appearance, used);
            }
        }

        // Scale and offset that fit `bounds` onto the rectangle. With bounds from (20, 0) to (120,
        // 50) and a rectangle from (10, 20) to (60, 45), both scales are 0.5, tx is 10 - 0.5 * 20
        // = 0 and ty is 20, so x = 20 lands on 10 and x = 120 on 60.
        const double sx = (x1 - x0) / bw, sy = (y1 - y0) / bh;
        const double tx = x0 - sx * bounds.x0, ty = y0 - sy * bounds.y0;
        std::string name;
        // Looks for a name the page does not use itself. The counter moves on with each try, so
        // names given to earlier annotations cannot come back. If the page already has QVPrA0, the
        // first annotation gets QVPrA1.
        for (;;) {
            if (!counter) return std::unexpected(PrintError::impose("too many annotation appearance resources"));
            name = fmt::format("QVPrA{}", *counter);
            counter = *counter == std::numeric_limits<std::uint64_t>::max()
                          ? std::nullopt
                          : std::optional<std::uint64_t>(*counter + 1);
            if (!taken || !taken->get(name)) break;
        }
        append(content, fmt::format("q {} 0 0 {} {} {} cm /{} Do Q\n", n(sx), n(sy), n(tx), n(ty),
                                    name));
        xobjects.set(name, Object(used));
        return true;
    }

    Doc doc_;
    const settings::Settings& settings_;
    const Progress& progress_;
    std::vector<quorvant_model::Page> pages_;
    std::vector<ContentMatrix> views_;
    std::unordered_map<std::uint64_t, ObjRef> forms_;
    std::map<ObjRef, ObjRef> copies_;
};

}  // namespace

// At most four decimals without trailing zeros: 12.5 gives "12.5" and 3 gives "3". A tiny negative
// such as -0.00001 rounds to "-0.0000", is trimmed to "-0" and ends as "0".
std::string n(double value) {
    std::string text = fmt::format("{:.4f}", value);
    if (const auto point = text.find('.'); point != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

// Formats the number through the PDF writer, so it reads exactly as a real in any other object of
// the file.
std::string geometry_number(double value) {
    std::vector<std::uint8_t> out;
    quorvant_cos::writer::serialize(Object::real(value), out);
    return std::string(out.begin(), out.end());
}

// Without an integer /F the annotation does not print, as the Print bit is then not set. /F 4
// passes the flag test and /F 6 fails it because Hidden is set too.
bool prints(const Doc& doc, const Dict& annot, Content content) {
    const Object* f = annot.get("F");
    if (!f) return false;
    const auto flags = doc.resolve(*f)->as_int();
    if (!flags) return false;
    if ((*flags & kPrintFlag) == 0 || (*flags & kHiddenFlag) != 0) return false;
    std::string subtype;
    if (const Object* s = annot.get("Subtype")) {
        const auto resolved = doc.resolve(*s);
        if (const auto name = resolved->as_name()) subtype = *name;
    }
    // The order of these tests matters. Links and popups never print and form fields print with
    // every content setting, while stamps have a setting of their own. What remains prints only
    // with document and markups.
    if (subtype == "Link" || subtype == "Popup") return false;
    if (subtype == "Stamp")
        return content == Content::DocumentAndMarkups || content == Content::DocumentAndStamps;
    if (subtype == "Widget") return true;
    // With /F 5 a Square still passes, while an unknown or missing subtype is dropped.
    if ((*flags & kInvisibleFlag) != 0 && !standard_subtype(subtype)) return false;
    return content == Content::DocumentAndMarkups;
}

// Edits the pages of `doc` itself, keeping only annotations that print and, for form fields only,
// dropping the page content. The annotations stay live objects here instead of being drawn into
// the page.
void keep_printed(Doc& doc, Content content) {
    for (const auto& page : quorvant_model::pages(doc)) {
        std::optional<Array> kept;
        if (const Object* annots = page.dict.get("Annots")) {
            const auto resolved = doc.resolve(*annots);
            if (const Array* list = resolved->as_array()) {
                kept.emplace();
                for (const Object& entry : *list) {
                    const auto target = doc.resolve(entry);
                    const Dict* annot = target->as_dict();
                    // Keeps the entry as it stands in the array, normally a reference, so the
                    // annotation object is not duplicated.
                    if (annot && prints(doc, *annot, content)) kept->push_back(entry);
                }
            }
        }
        Object object = *doc.get(page.id.num);
        Dict* dict = object.as_dict_mut();
        if (!dict) continue;
        if (content == Content::FormFieldsOnly) dict->remove("Contents");
        // The filtered list is stored directly in the page, which leaves a separate array object
        // untouched. An /Annots that is not an array becomes an empty one.
        if (dict->get("Annots")) dict->set("Annots", Object(kept.value_or(Array{})));
        doc.set(page.id.num, page.id.generation, std::move(object));
    }
}

// Joins the page's content streams. No /Contents gives empty bytes, whereas nullopt means that the
// decode budget ran out, which callers must treat as a failure rather than as a blank page.
std::optional<Bytes> decoded_contents(const Doc& doc, const Dict& page,
                                      quorvant_cos::budget::DecodeBudget& budget) {
    Bytes out;
    const Object* contents = page.get("Contents");
    if (!contents) return out;
    for (auto& piece : budget.decode_contents(doc, *contents)) {
        if (!piece) {
            // A piece that fails while budget is left is skipped, and the others are still used.
            if (budget.remaining == 0) return std::nullopt;
            continue;
        }
        out.insert(out.end(), piece->begin(), piece->end());
        // Keeps tokens of neighbouring streams apart: one ending in "Q" followed by one starting
        // with "q" would otherwise read "Qq".
        out.push_back('\n');
    }
    return out;
}

quorvant_core::Result<Bytes, PrintError> impose(const Doc& doc, const settings::Settings& settings,
                                                const Progress& progress) {
    return Imposer(doc, settings, progress).run();
}

}  // namespace quorvant_print::imposition
