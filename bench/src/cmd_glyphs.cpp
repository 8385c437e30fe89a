// `qv-bench glyphs FILE...`: every glyph that the pages' text operators show, measured with the
// fonts library's Metrics: one line per glyph on standard output,
// "page<TAB>x<TAB>y<TAB>advance<TAB>text", with the origin in displayed-page points (origin at
// the top-left corner, y downward) and the advance the glyph's width along the baseline in the
// same units (character and word spacing not included). Text is escaped (\t \n \r \\) and empty
// for a glyph without Unicode. Form XObjects are entered; Type 3 glyph procedures are not.

#include "bench.hpp"

#include <fmt/core.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#if defined(QV_HAVE_QUORVANT_COS) && defined(QV_HAVE_QUORVANT_MODEL) &&                            \
    defined(QV_HAVE_QUORVANT_CONTENT) && defined(QV_HAVE_QUORVANT_FONTS)
#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"
#include "quorvant_model/page_tree.hpp"

namespace qv_bench {
namespace {

using quorvant_content::Matrix;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;
using quorvant_fonts::pdf::Metrics;

// Interprets page content far enough to know where each glyph lands, and prints it. glyphs_of
// opens the document, joins each page's content streams and gives them to a new Walker, whose run
// method follows the graphics and text operators. Strings reach show, which prints the glyphs and
// advances the text matrix; a Do operator reaches form, which calls run again on the form's own
// content. Font metrics are cached per Walker, and output gathers in a buffer that must be flushed
// before the Walker goes away. This limit applies to each decoded stream separately.
constexpr std::size_t kContentLimit = 256u << 20;
// Bounds the recursion between run and form: page content is depth 0, and a Do at depth 12 is
// ignored.
constexpr int kMaxFormDepth = 12;
// Caps the memory that a stream full of q operators can claim.
constexpr std::size_t kMaxSaveDepth = 4096;

// Written as translate(x, y).then(m), the shift is applied first, so x and y are measured in the
// space that m maps from.
Matrix translate(double x, double y) {
    return Matrix{1, 0, 0, 1, x, y};
}

// The text settings that q saves and Q restores. The text matrices are kept apart in run, because
// those operators do not touch them. scale is a factor, so Tz 50 is stored as 0.5.
struct TextState {
    const Metrics* font = nullptr;
    double size = 0;
    double char_space = 0;
    double word_space = 0;
    double scale = 1;
    double leading = 0;
    double rise = 0;
};

struct GState {
    Matrix ctm;
    TextState text;
};

// Accepts null so that the result of a dictionary lookup can be passed straight in; a missing key
// then reads as no dictionary.
std::optional<Dict> dict_of(const Document& doc, const Object* o) {
    if (!o) return std::nullopt;
    return doc.dict(*o);
}

// Keeps each glyph on one line with its five columns, whatever characters its text holds.
void escape_into(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out.push_back(c);
        }
    }
}

// Walks one page. It keeps a reference to the document, which must outlive it, and its counters
// cover the page together with the forms it draws.
class Walker {
  public:
    Walker(const Document& doc, int page, Matrix to_display, double height)
        : doc_(doc), page_(page), to_display_(to_display), height_(height) {}

    // Each call has its own state and stack, so unbalanced q or Q operators inside a form cannot
    // disturb its caller. forms holds the object numbers of the forms now being drawn.
    void run(std::span<const std::uint8_t> content, const Dict& resources, Matrix ctm, int depth,
             std::set<std::uint32_t>& forms) {
        const auto parsed = quorvant_content::parse_pieces(content, {});
        std::vector<GState> stack;
        GState gs;
        gs.ctm = ctm;
        Matrix tm;
        Matrix tlm;
        for (const quorvant_content::Op& op : parsed.ops) {
            const auto& o = op.operands;
            // A missing or non-numeric operand counts as 0, so damaged operators need no checks of
            // their own.
            const auto num = [&](std::size_t i) -> double {
                return i < o.size() ? o[i].as_f64().value_or(0.0) : 0.0;
            };
            const std::string& n = op.name;
            if (n == "q") {
                if (stack.size() < kMaxSaveDepth) stack.push_back(gs);
            } else if (n == "Q") {
                // A Q without a saved state is ignored.
                if (!stack.empty()) {
                    gs = stack.back();
                    stack.pop_back();
                }
            } else if (n == "cm") {
                // The new matrix applies before the current one. With fewer than six numbers the
                // operator changes nothing.
                if (auto m = op.nums<6>())
                    gs.ctm =
                        Matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]}.then(gs.ctm);
            } else if (n == "BT") {
                tm = tlm = Matrix{};
            } else if (n == "Tf" && o.size() >= 2) {
                gs.text.font = font(resources, o[0].as_name().value_or(""));
                gs.text.size = num(1);
            } else if (n == "Tc") {
                gs.text.char_space = num(0);
            } else if (n == "Tw") {
                gs.text.word_space = num(0);
            } else if (n == "Tz") {
                gs.text.scale = num(0) / 100.0;
            } else if (n == "TL") {
                gs.text.leading = num(0);
            } else if (n == "Ts") {
                gs.text.rise = num(0);
            } else if (n == "Td" || n == "TD") {
                // TD also sets the leading, with its sign turned: 0 -14 TD stores 14, and a later
                // T* moves down by another 14.
                if (n == "TD") gs.text.leading = -num(1);
                // The move starts from the line matrix, not from tm, so the width of text already
                // shown on the line does not count.
                tlm = translate(num(0), num(1)).then(tlm);
                tm = tlm;
            } else if (n == "Tm") {
                if (auto m = op.nums<6>())
                    tm = tlm = Matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]};
            } else if (n == "T*") {
                tlm = translate(0, -gs.text.leading).then(tlm);
                tm = tlm;
            } else if (n == "Tj" || n == "'" || n == "\"") {
                // Spacing has to be set before the string is shown, since show uses it for every
                // advance.
                if (n == "\"" && o.size() >= 3) {
                    gs.text.word_space = num(0);
                    gs.text.char_space = num(1);
                }
                if (n != "Tj") {
                    tlm = translate(0, -gs.text.leading).then(tlm);
                    tm = tlm;
                }
                // The string is the last operand for all three operators, also after the two
                // spacing numbers of the double quote.
                if (!o.empty()) {
                    if (const auto* s = o.back().as_string()) show(gs, tm, s->bytes);
                }
            } else if (n == "TJ" && !o.empty()) {
                if (const auto* arr = o.back().as_array()) {
                    for (const auto& el : *arr) {
                        if (const auto* s = el.as_string()) {
                            show(gs, tm, s->bytes);
                        } else if (const auto v = el.as_f64()) {
                            // Positive numbers move back against the writing direction: 120 at
                            // size 10 and scale 1 gives -120 / 1000 * 10 = -1.2.
                            const double tx = -*v / 1000.0 * gs.text.size * gs.text.scale;
                            tm = translate(tx, 0).then(tm);
                        }
                    }
                }
            } else if (n == "Do" && !o.empty() && depth < kMaxFormDepth) {
                form(resources, o[0].as_name().value_or(""), gs.ctm, depth, forms);
            }
        }
    }

    std::string out;
    std::size_t glyphs = 0;
    std::size_t no_unicode = 0;

  private:
    // Returns null when the font cannot be found. Otherwise the pointer goes into the cache, a
    // std::map whose entries stay in place as others are added, so saved text states can keep it
    // while the Walker lives.
    const Metrics* font(const Dict& resources, std::string_view name) {
        const auto fonts = dict_of(doc_, resources.get("Font"));
        if (!fonts) return nullptr;
        const Object* entry = fonts->get(name);
        if (!entry) return nullptr;
        std::string key;
        // A font reached by reference is keyed by object number, so different resource names for
        // it share one entry.
        if (const auto r = entry->as_ref()) {
            key = fmt::format("{} R", r->num);
        } else {
            key = fmt::format("{}#{}", static_cast<const void*>(&resources), name);
        }
        auto it = cache_.find(key);
        if (it == cache_.end()) {
            const auto d = dict_of(doc_, entry);
            if (!d) return nullptr;
            it = cache_.emplace(key, Metrics::from_dict(doc_, *d)).first;
        }
        return &it->second;
    }

    void form(const Dict& resources, std::string_view name, const Matrix& ctm, int depth,
              std::set<std::uint32_t>& forms) {
        const auto xobjects = dict_of(doc_, resources.get("XObject"));
        if (!xobjects) return;
        const Object* entry = xobjects->get(name);
        if (!entry) return;
        const auto ref = entry->as_ref();
        if (ref && forms.contains(ref->num)) return; // a form that draws itself
        const auto obj = doc_.resolve(*entry);
        const auto* stream = obj ? obj->as_stream() : nullptr;
        // Images and other XObjects end here; only forms have content to walk.
        if (!stream || stream->dict.name("Subtype") != "Form") return;
        auto data = stream->decoded_within(kContentLimit);
        if (!data) return;
        Matrix m;
        if (const auto* mo = stream->dict.get("Matrix")) {
            if (const auto r = doc_.resolve(*mo); r && r->as_array())
                m = Matrix::from_operands(*r->as_array()).value_or(Matrix{});
        }
        // A form without resources of its own looks names up in those of the content that draws
        // it.
        const auto own = dict_of(doc_, stream->dict.get("Resources"));
        if (ref) forms.insert(ref->num);
        run(*data, own ? *own : resources, m.then(ctm), depth + 1, forms);
        // Removing the number afterwards lets the same form be drawn again later on the page; only
        // nesting inside itself is refused.
        if (ref) forms.erase(ref->num);
    }

    // Takes tm by reference and leaves it after the last glyph, so the next string or TJ element
    // continues there. Without a font nothing is printed and tm stays put.
    void show(const GState& gs, Matrix& tm, std::string_view bytes) {
        if (!gs.text.font) return;
        const Metrics& f = *gs.text.font;
        const TextState& ts = gs.text;
        for (const auto& part : f.codes(bytes)) {
            const double w = f.width(part.code);
            // Maps a glyph at unit size to the display: font size, horizontal scale and rise
            // first, then the text matrix, the page matrix and the view.
            const Matrix trm =
                Matrix{ts.size * ts.scale, 0, 0, ts.size, 0, ts.rise}.then(tm).then(gs.ctm).then(
                    to_display_);
            // Only a and b matter, since the advance runs along the baseline. A width of 0.5 at
            // size 12 gives 6 points, and hypot keeps it 6 when the text is turned by 90 degrees.
            const double adv_x = w * trm.a;
            const double adv_y = w * trm.b;
            const auto text = f.unicode.text(part.code);
            ++glyphs;
            if (!text || text->empty()) ++no_unicode;
            // y is measured from the top: on a page 792 high, a baseline at 700 prints as 92.
            out += fmt::format("{}\t{:.3f}\t{:.3f}\t{:.3f}\t", page_, trm.e, height_ - trm.f,
                               std::hypot(adv_x, adv_y));
            if (text) escape_into(out, *text);
            out.push_back('\n');
            double tx = w * ts.size + ts.char_space;
            // Word spacing belongs to the one-byte code 32 only. With width 0.25, size 12,
            // character spacing 0.5 and word spacing 2, the step is 3 + 0.5 + 2 = 5.5, before
            // scaling.
            if (part.bytes == 1 && part.code == 32) tx += ts.word_space;
            tm = translate(tx * ts.scale, 0).then(tm);
        }
        // Writes out once the buffer passes 1 MiB, so a long page does not pile up in memory.
        if (out.size() > (1u << 20)) flush();
    }

  public:
    void flush() {
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
    }

  private:
    const Document& doc_;
    int page_;
    Matrix to_display_;
    double height_;
    std::map<std::string, Metrics> cache_;
};

std::optional<std::string> glyphs_of(const Args& args, const std::string& file, Fields& fields) {
    const double start = now_ms();
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    Credentials cred;
    if (auto p = args.get("--password")) cred.password = *p;
    auto doc = Document::open_as(buf, cred, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    const auto pages = quorvant_model::pages(*doc);
    std::size_t glyphs = 0;
    std::size_t no_unicode = 0;
    int number = 0;
    for (const auto& p : pages) {
        ++number;
        const auto [width, height] = p.display_size(*doc);
        (void)width;
        // The inverted view matrix takes page coordinates to the display; if it has no inverse,
        // page coordinates are used unchanged.
        const Matrix to_display = p.view_matrix(*doc).invert().value_or(Matrix{});
        std::vector<std::vector<std::uint8_t>> parts;
        if (const auto* c = p.dict.get("Contents")) {
            const auto obj = doc->resolve(*c);
            // Contents may be one stream or an array of them, and both become one list. The
            // pointers lead into obj, which must stay alive until the loop below ends.
            std::vector<const Object*> items;
            if (obj && obj->as_array()) {
                for (const auto& el : *obj->as_array())
                    items.push_back(&el);
            } else if (obj) {
                items.push_back(obj.get());
            }
            for (const Object* item : items) {
                const auto s = doc->resolve(*item);
                // Entries that are not streams, or do not decode, are left out and the rest of the
                // page is still walked.
                if (!s || !s->as_stream()) continue;
                if (auto data = s->as_stream()->decoded_within(kContentLimit))
                    parts.push_back(std::move(*data));
            }
        }
        // The parts are parsed as one stream because state set in one, such as a q or a font,
        // carries on into the next.
        const auto joined = quorvant_content::Pieces::join(parts);
        const auto resources = dict_of(*doc, p.dict.get("Resources")).value_or(Dict{});
        Walker w(*doc, number, to_display, height);
        std::set<std::uint32_t> forms;
        w.run(joined.bytes, resources, Matrix{}, 0, forms);
        // The Walker does not flush when destroyed, so without this call the last lines of the
        // page would be lost.
        w.flush();
        glyphs += w.glyphs;
        no_unicode += w.no_unicode;
    }
    std::fflush(stdout);
    fields.emplace_back("pages", std::to_string(pages.size()));
    fields.emplace_back("glyphs", std::to_string(glyphs));
    fields.emplace_back("no_unicode", std::to_string(no_unicode));
    // The time includes reading the file and printing the glyphs.
    fields.emplace_back("ms", std::to_string(static_cast<long>(now_ms() - start)));
    return std::nullopt;
}

const Registrar kGlyphs{{.name = "glyphs",
                         .usage = "[--password P] FILE...",
                         .valued_options = {"--password"},
                         .run_file = glyphs_of,
                         .data_on_stdout = true}};

} // namespace
} // namespace qv_bench
#endif
