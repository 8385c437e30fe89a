// `qv-bench redact [--count-only] [--password P] FILE...`: the redaction content pass over every
// page with one mark per page, the middle third of its visible box; count-only reports what the
// pass finds under the marks, otherwise the apply pass rewrites the content (nothing saved).
// `qv-bench redact --words N [--marks-out F] FILE...`: the whole application as the engine runs
// it: open, a Redact mark over each of the first N words of each of the first five pages (the
// words of the text layer, each box grown by one point; --marks-out writes them as
// "page x0 y0 x1 y1" lines for a peer run), apply, full save. `apply_ms` and `save_ms` time the
// two steps; the counts are the report's.
// `qv-bench redact --tags FILE...`: the apply pass with a word-sized mark at the centre of every
// page, then the structure-tree clean-up as Apply runs it: what each page's new content touches
// (`tags::touched`), then every page's rewrite in one walk (`tags::clean_all`); `ms` times the
// clean-up alone.
// `qv-bench redact --find QUERY | --pattern N FILE...`: find-and-redact as the window runs it,
// without the window: open, the search over every page (the phrase QUERY, case-insensitive,
// anywhere in words; or search pattern N, 0 telephone numbers ... 4 dates), and its marks,
// made with the default mark properties, handed to the document as one edit. Nothing is
// applied. `search_ms` and `edit_ms` time the two steps, `ms` both.
// `qv-bench hidden [--sanitize] [--password P] FILE...`: the hidden-information scan (nine
// counts, two count-only content passes); with --sanitize, every category removed on the
// opened document and a full save, which `sanitize_ms` and `save_ms` time.

#include <fmt/core.h>

#include "bench.hpp"

#if defined(QV_HAVE_QUORVANT_COS) && defined(QV_HAVE_QUORVANT_REDACT)
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/interp.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_redact/redact.hpp"
#include "quorvant_redact/sanitize.hpp"
#include "quorvant_redact/tags.hpp"
#include "quorvant_redact/type3.hpp"
#if defined(QV_HAVE_QUORVANT_ENGINE)
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/redact_find.hpp"
#include "quorvant_engine/session.hpp"
#include <algorithm>
#endif
#if defined(QV_HAVE_QUORVANT_RENDER)
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/page_text.hpp"
#endif
#include <cstdio>

namespace qv_bench {
namespace {

using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;

// Puts a newline after every piece, the last one included, so the final token of one content
// stream cannot run into the first token of the next: the pieces "q" and "Q" give "q\nQ\n". No
// pieces give an empty result.
std::vector<std::uint8_t> joined(const std::vector<std::vector<std::uint8_t>>& pieces) {
    std::vector<std::uint8_t> out;
    for (const auto& p : pieces) {
        out.insert(out.end(), p.begin(), p.end());
        out.push_back('\n');
    }
    return out;
}

// Works in two stages. The loop interprets each page, compares its content before and after, and
// collects one Rewrite per readable page; a single clean_all call then takes the whole list. The
// new content exists only in the local vectors: this function does not store it in the pages. Only
// the touched calls and clean_all are timed, not opening or interpreting.
std::optional<std::string> tags_file(const Args& args, const std::string& file, Fields& fields) {
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    Credentials cred;
    if (auto p = args.get("--password")) cred.password = *p;
    auto doc = Document::open_as(buf, cred, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    const auto pages = quorvant_model::pages(*doc);
    quorvant_redact::RedactReport stats;
    std::uint64_t changed = 0;
    std::uint64_t elements = 0;
    double spent = 0;
    std::vector<quorvant_redact::tags::Rewrite> rewrites;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto crop = pages[i].crop(*doc);
        // The mark is 60 wide and 12 high around the middle of the crop box. A crop of 0 0 612 792
        // has its centre at 306, 396, which gives the mark 276 390 336 402.
        const double cx = (crop.x0 + crop.x1) / 2.0;
        const double cy = (crop.y0 + crop.y1) / 2.0;
        const std::vector<quorvant_redact::Area> marks{{cx - 30, cy - 6, cx + 30, cy + 6}};
        // A new budget for each page, shared by reading its streams and interpreting them, so what
        // one page decodes is not charged to the next.
        quorvant_cos::budget::DecodeBudget budget;
        auto content = quorvant_redact::page_streams_within(*doc, pages[i].dict, i, budget);
        // A page whose streams cannot be read adds no rewrite and no counts, yet it is still part
        // of the "pages" figure, which is the size of the page list.
        if (!content) continue;
        const quorvant_cos::Object* res = pages[i].dict.get("Resources");
        const auto resources =
            (res ? quorvant_redact::dict_copy_of(*doc, *res) : std::nullopt).value_or(quorvant_cos::Dict{});
        // The same stats object goes into every page's scope, which makes the glyph figure a total
        // for the document. The last argument is false because this mode needs the rewritten
        // content, not just a count.
        quorvant_redact::interp::Scope scope(marks, stats, budget, false);
        const auto out = quorvant_redact::interp::process(*doc, scope, content->bytes, resources);
        // Begins as a copy of the old pieces. The loop below replaces just those for which the
        // pass returned new bytes, so an unchanged piece still takes part in the comparison and
        // keeps its position.
        std::vector<std::vector<std::uint8_t>> now = content->bytes;
        for (std::size_t k = 0; k < now.size() && k < out.contents.size(); ++k)
            if (out.contents[k]) now[k] = *out.contents[k];
        // Started after the content pass, so interpretation stays out of the figure. The two
        // joined copies are made inside the timed span, as arguments of the call.
        const double start = now_ms();
        auto t = quorvant_redact::tags::touched(*doc, resources, joined(content->bytes), joined(now));
        spent += now_ms() - start;
        // The size has to be read here, because the next line moves t.changed into the rewrite.
        changed += t.changed.size();
        rewrites.push_back({pages[i].id, std::nullopt, std::move(t.changed), std::move(t.emptied)});
    }
    // As Apply does: every page's rewrite follows in one walk of the tree.
    const double start = now_ms();
    quorvant_redact::tags::Walked walked;
    auto cleaned = quorvant_redact::tags::clean_all(*doc, rewrites, walked);
    spent += now_ms() - start;
    if (!cleaned) return cleaned.error().message();
    elements += *cleaned;
    fields.emplace_back("pages", std::to_string(pages.size()));
    fields.emplace_back("glyphs", std::to_string(stats.glyphs_removed));
    fields.emplace_back("mcids_changed", std::to_string(changed));
    fields.emplace_back("elements", std::to_string(elements));
    fields.emplace_back("ms", fmt::format("{:.1f}", spent));
    return std::nullopt;
}

#if defined(QV_HAVE_QUORVANT_RENDER)
// The first `n` words of the page's text layer in user space, each grown by one point. Pages
// are taken as unrotated, as the benchmark files are.
std::vector<quorvant_redact::Area> first_words(quorvant_render::raster::PageRenderer& renderer,
                                               std::uint32_t index,
                                               const quorvant_content::Rect& crop, std::size_t n) {
    // Asks for the text layer and no picture. At scale 1 the glyph boxes can be added to crop
    // coordinates directly, with no division by a scale further down.
    quorvant_render::raster::RenderRequest request;
    request.page_index = index;
    request.kind = quorvant_render::raster::RequestKind::Text;
    request.scale = 1.0f;
    const auto rendered = renderer.render(request);
    std::vector<quorvant_redact::Area> out;
    // A page that fails to render, or comes back without text, yields an empty list rather than an
    // error; the caller then adds no marks to it and goes on.
    if (rendered.error || !rendered.text) return out;
    const auto& text = *rendered.text;
    const auto& glyphs = text.glyphs();
    std::size_t i = 0;
    while (i < glyphs.size() && out.size() < n) {
        const auto word = text.word_at(i);
        // Where no word is found the glyph stands as a word of its own. Taking the maximum with i
        // keeps last from falling behind, so the loop moves forward on every turn: from glyph 7
        // with a word ending at 11 it goes on to 12, and without a word to 8.
        const std::size_t last = word ? std::max(word->last, i) : i;
        // Starts with the first glyph's box and widens to the union of the boxes up to last, so
        // one rectangle covers the whole word.
        auto box = glyphs[i].box;
        bool blank = true;
        for (std::size_t k = i; k <= last && k < glyphs.size(); ++k) {
            const auto& g = glyphs[k].box;
            box = {std::min(box.x0, g.x0), std::min(box.y0, g.y0), std::max(box.x1, g.x1),
                   std::max(box.y1, g.y1)};
            // Stays true only while every glyph is a single space. Such runs are skipped below and
            // do not use up one of the n words.
            blank = blank && glyphs[k].text == " ";
        }
        i = last + 1;
        if (blank) continue;
        const double x0 = box.x0, y0 = box.y0, x1 = box.x1, y1 = box.y1;
        // The text layer measures y downwards from the top of the crop box, user space upwards, so
        // the two y edges change places. With a crop of 0 0 612 792, the box 72 100 120 112
        // becomes 71 679 121 693, the extra point on each side included.
        out.push_back(quorvant_redact::Area{crop.x0 + x0 - 1.0, crop.y1 - y1 - 1.0,
                                            crop.x0 + x1 + 1.0, crop.y1 - y0 + 1.0});
    }
    return out;
}

// Places the marks in the open document, applies them and serializes the result, with a time stamp
// between the steps. Both the document and the renderer are opened without a password here. The
// renderer is given the file's bytes and not doc, so the words it finds come from the pages as
// they were read.
std::optional<std::string> redact_words_file(const Args& args, const std::string& file,
                                             Fields& fields) {
    // redact_file sends a file here only when --words is present, and the unchecked dereference
    // relies on that. std::stoul throws if the text does not start with a number.
    const auto n = static_cast<std::size_t>(std::stoul(*args.get("--words")));
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    const double start = now_ms();
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    // Taken before the renderer is built, so neither its opening nor the search for words counts
    // towards open_ms.
    const double opened = now_ms();
    quorvant_render::raster::PageRenderer renderer(buf, {});
    const auto pages = quorvant_model::pages(*doc);
    std::string listing;
    // Marks go on at most five pages, while the "pages" field further down reports the length of
    // the whole document.
    for (std::size_t i = 0; i < pages.size() && i < 5; ++i) {
        const auto words = first_words(renderer, static_cast<std::uint32_t>(i), pages[i].crop(*doc), n);
        quorvant_cos::Array added;
        // Each area becomes a Redact annotation of its own. Rect takes the four numbers in the
        // order x0, y0, x1, y1, and the three zeros in IC are black as an RGB colour.
        for (const auto& a : words) {
            quorvant_cos::Dict mark;
            mark.set("Type", quorvant_cos::Object::name("Annot"));
            mark.set("Subtype", quorvant_cos::Object::name("Redact"));
            quorvant_cos::Array rect;
            for (double v : a) rect.push_back(quorvant_cos::Object::real(v));
            mark.set("Rect", quorvant_cos::Object(std::move(rect)));
            mark.set("IC", quorvant_cos::Object(quorvant_cos::Array{
                               quorvant_cos::Object(0), quorvant_cos::Object(0), quorvant_cos::Object(0)}));
            // The mark is added to the document as an object of its own, and the page's list
            // receives what doc->add returns instead of the dictionary itself.
            added.push_back(quorvant_cos::Object(doc->add(quorvant_cos::Object(std::move(mark)))));
            // The page number in the listing counts from 0. The word traced in first_words would
            // read "0 71.000 679.000 121.000 693.000" on the first page.
            listing += fmt::format("{} {:.3f} {:.3f} {:.3f} {:.3f}\n", i, a[0], a[1], a[2], a[3]);
        }
        const auto id = pages[i].id;
        // Annots may be a direct array or a reference, hence the resolve. The existing entries are
        // copied first and the new marks put after them, so annotations already on the page keep
        // their order; the combined list is then stored directly in the page dictionary.
        auto stored = doc->update_dict(id.num, id.generation, [&](quorvant_cos::Dict& d) {
            quorvant_cos::Array list;
            if (const auto* v = d.get("Annots")) {
                const auto r = doc->resolve(*v);
                if (r && r->as_array()) list = *r->as_array();
            }
            list.insert(list.end(), added.begin(), added.end());
            d.set("Annots", quorvant_cos::Object(std::move(list)));
        });
        if (!stored) return stored.error().message();
    }
    if (const auto out = args.get("--marks-out")) {
        FILE* f = std::fopen(out->c_str(), "w");
        if (!f) return "cannot write the marks";
        std::fwrite(listing.data(), 1, listing.size(), f);
        std::fclose(f);
    }
    // Read only after the listing has been written, which keeps the disk work of --marks-out, like
    // the making of the marks, out of apply_ms.
    const double marked = now_ms();
    const auto report = quorvant_redact::apply(*doc, std::nullopt);
    if (!report) return report.error().message();
    const double applied = now_ms();
    // The saved document stays in memory and only its size is reported; no output file is written,
    // so save_ms covers serializing without disk time.
    auto saved = quorvant_cos::writer::write_incremental(*doc, {});
    if (!saved) return saved.error().message();
    const double end = now_ms();
    fields.emplace_back("pages", std::to_string(pages.size()));
    fields.emplace_back("marks", std::to_string(report->marks));
    fields.emplace_back("glyphs", std::to_string(report->glyphs_removed));
    fields.emplace_back("paths", std::to_string(report->paths_removed));
    fields.emplace_back("images_cleared", std::to_string(report->images_cleared));
    fields.emplace_back("annotations", std::to_string(report->annotations));
    fields.emplace_back("fields", std::to_string(report->fields));
    fields.emplace_back("structure", std::to_string(report->structure_changes));
    fields.emplace_back("bytes", std::to_string(saved->size()));
    fields.emplace_back("open_ms", fmt::format("{:.1f}", opened - start));
    fields.emplace_back("apply_ms", fmt::format("{:.1f}", applied - marked));
    fields.emplace_back("save_ms", fmt::format("{:.1f}", end - applied));
    // Adds the save and apply spans, which comes to end - marked. With marked at 100, applied at
    // 130 and end at 150 this is 20 + 30 = 50; opening and marking are left out.
    fields.emplace_back("ms", fmt::format("{:.1f}", end - applied + applied - marked));
    return std::nullopt;
}
#endif

#if defined(QV_HAVE_QUORVANT_ENGINE)
// Goes through an engine Session instead of a bare Document. The file is prepared and then
// adopted, the search runs on the adopted document's bytes, password and page list, and the hits
// become annotations that are applied as a single batch.
std::optional<std::string> find_file(const Args& args, const std::string& file, Fields& fields) {
    namespace e = quorvant_engine::edit;
    namespace rf = quorvant_engine::redact_find;
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    rf::Query query;
    // --find wins when both options are given, and --pattern is then not read. The else branch
    // relies on the caller having seen at least one of the two.
    if (auto q = args.get("--find")) {
        query.terms = {*q};
    } else {
        const auto n = std::stoul(*args.get("--pattern"));
        // Tested before the value is narrowed to eight bits, since 256 would otherwise turn into
        // pattern 0.
        if (n > 4) return "the pattern is 0 to 4";
        query.pattern = static_cast<std::uint8_t>(n);
    }
    const double start = now_ms();
    quorvant_engine::Session session;
    // Opening has two steps: prepare_open can fail and end the run with its message, and adopt
    // then hands the prepared document to the session and gives the id that find and apply need.
    auto prepared = session.prepare_open(file, file, buf, args.get("--password"));
    if (!prepared) return prepared.error().message();
    const auto id = session.adopt(std::move(*prepared));
    const auto& doc = *session.find(id).value();
    const double opened = now_ms();
    auto hits = rf::find_hits(doc.display_bytes, doc.render_config.password, doc.info.pages,
                              query, nullptr);
    if (!hits) return "the search stopped";
    // The marks as the default mark properties make them.
    std::vector<e::Edit> marks;
    std::uint64_t quads = 0;
    for (const auto& hit : *hits) {
        quorvant_annot::shape::Redaction r;
        // A hit carries its quads as one flat list, eight numbers to a quad. The condition leaves
        // out an incomplete tail: 20 numbers give two quads, from 0 and from 8, because 16 + 8 is
        // beyond the end.
        for (std::size_t i = 0; i + 8 <= hit.quads.size(); i += 8) {
            quorvant_annot::Quad q{};
            std::copy_n(hit.quads.begin() + static_cast<std::ptrdiff_t>(i), 8, q.begin());
            r.quads.push_back(q);
        }
        // Counted while r still holds its quads; r is moved into the annotation a few lines below.
        quads += r.quads.size();
        r.overlay.font_size = 0;  // fitted to the area
        r.overlay.text_color = {1, 0, 0};
        r.overlay.align = 1;
        quorvant_annot::NewAnnotation a;
        a.page = hit.page;
        a.shape = std::move(r);
        a.fill = quorvant_annot::Rgb{0, 0, 0};
        a.color = quorvant_annot::Rgb{0.89, 0.13, 0.13};
        a.opacity = 1.0;
        a.width = 1.0;
        marks.push_back(e::AddAnnotation{std::move(a)});
    }
    // Comes after the loop, so search_ms covers both the search and the building of the marks, and
    // edit_ms only the session's apply.
    const double searched = now_ms();
    // Kept because marks is moved into the batch, while the count is still needed for the report.
    // Without hits no batch is applied at all.
    const std::size_t n = marks.size();
    if (n > 0) {
        auto applied = session.apply(id, e::Batch{"Mark for redaction", std::move(marks)});
        if (!applied) return applied.error().message();
    }
    const double end = now_ms();
    fields.emplace_back("pages", std::to_string(doc.info.pages.size()));
    fields.emplace_back("marks", std::to_string(n));
    fields.emplace_back("quads", std::to_string(quads));
    fields.emplace_back("open_ms", fmt::format("{:.1f}", opened - start));
    fields.emplace_back("search_ms", fmt::format("{:.1f}", searched - opened));
    fields.emplace_back("edit_ms", fmt::format("{:.1f}", end - searched));
    fields.emplace_back("ms", fmt::format("{:.1f}", end - opened));
    return std::nullopt;
}
#endif

// The mode options are tested in a fixed order, --tags, then --find or --pattern, then --words,
// and the first match handles the file alone. Without any of them the plain content pass below
// runs, on every page.
std::optional<std::string> redact_file(const Args& args, const std::string& file,
                                       Fields& fields) {
    if (args.has("--tags")) return tags_file(args, file, fields);
#if defined(QV_HAVE_QUORVANT_ENGINE)
    if (args.has("--find") || args.has("--pattern")) return find_file(args, file, fields);
#endif
#if defined(QV_HAVE_QUORVANT_RENDER)
    if (args.has("--words")) return redact_words_file(args, file, fields);
#endif
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    const double start = now_ms();
    Credentials cred;
    if (auto p = args.get("--password")) cred.password = *p;
    auto doc = Document::open_as(buf, cred, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    const bool count_only = args.has("--count-only");
    const auto pages = quorvant_model::pages(*doc);
    quorvant_redact::RedactReport stats;
    std::uint64_t findings = 0;
    std::uint64_t unreadable = 0;
    std::uint64_t changed = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto crop = pages[i].crop(*doc);
        // The mark spans the full width and leaves a third free above and below. A crop of 0 0 612
        // 792 gives a third of 264 and the mark 0 264 612 528.
        const double third = (crop.y1 - crop.y0) / 3.0;
        const std::vector<quorvant_redact::Area> marks{
            {crop.x0, crop.y0 + third, crop.x1, crop.y1 - third}};
        quorvant_cos::budget::DecodeBudget budget;
        auto content = quorvant_redact::page_streams_within(*doc, pages[i].dict, i, budget);
        if (!content) {
            // Counts pages whose streams could not be fetched; pages the interpreter itself
            // reports as unreadable are added further down. The continue keeps one page from being
            // counted both ways.
            ++unreadable;
            continue;
        }
        const quorvant_cos::Object* res = pages[i].dict.get("Resources");
        const auto resources = res ? quorvant_redact::dict_copy_of(*doc, *res) : std::nullopt;
        quorvant_redact::interp::Scope scope(marks, stats, budget, count_only);
        const auto out = quorvant_redact::interp::process(
            *doc, scope, content->bytes, resources.value_or(quorvant_cos::Dict{}));
        findings += out.findings;
        unreadable += out.unreadable ? 1 : 0;
        // A content piece has a value only where the pass produced new bytes for it, so this
        // counts rewritten streams, not pages.
        for (const auto& c : out.contents) changed += c.has_value() ? 1 : 0;
    }
    const double end = now_ms();
    fields.emplace_back("pages", std::to_string(pages.size()));
    if (count_only) {
        fields.emplace_back("findings", std::to_string(findings));
    } else {
        fields.emplace_back("glyphs", std::to_string(stats.glyphs_removed));
        fields.emplace_back("paths", std::to_string(stats.paths_removed));
        fields.emplace_back("images_cleared", std::to_string(stats.images_cleared));
        fields.emplace_back("streams", std::to_string(changed));
    }
    fields.emplace_back("unreadable", std::to_string(unreadable));
    fields.emplace_back("ms", fmt::format("{:.1f}", end - start));
    return std::nullopt;
}

// `qv-bench redact-type3 FILE...`: the apply pass on the first page (its changed content stored),
// then the document-wide Type 3 clean-up alone, which is what `ms` times.
std::optional<std::string> type3_file(const Args&, const std::string& file, Fields& fields) {
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    const auto pages = quorvant_model::pages(*doc);
    // A document without pages skips the rewriting and has no "glyphs" field, but the clean-up
    // below still runs and is timed.
    if (!pages.empty()) {
        const auto crop = pages[0].crop(*doc);
        const double third = (crop.y1 - crop.y0) / 3.0;
        const std::vector<quorvant_redact::Area> marks{
            {crop.x0, crop.y0 + third, crop.x1, crop.y1 - third}};
        quorvant_cos::budget::DecodeBudget budget;
        auto content = quorvant_redact::page_streams_within(*doc, pages[0].dict, 0, budget);
        // Ends the file with an error, unlike the loop in redact_file, which counts such a page
        // and carries on.
        if (!content) return content.error().message();
        const quorvant_cos::Object* res = pages[0].dict.get("Resources");
        const auto resources = res ? quorvant_redact::dict_copy_of(*doc, *res) : std::nullopt;
        quorvant_redact::RedactReport stats;
        quorvant_redact::interp::Scope scope(marks, stats, budget, false);
        const auto out = quorvant_redact::interp::process(
            *doc, scope, content->bytes, resources.value_or(quorvant_cos::Dict{}));
        quorvant_cos::Array entries;
        // Builds the new Contents list with one entry for each old one, in the same order, since
        // the pieces are read one after another as a single content. Changed pieces become new
        // Flate streams and the others keep their old entry: if only the middle one of three
        // changed, the list is old, new, old.
        for (std::size_t i = 0; i < content->entries.size(); ++i) {
            if (i < out.contents.size() && out.contents[i])
                entries.push_back(quorvant_cos::Object(doc->add(quorvant_cos::Object(
                    quorvant_cos::Stream::flate(quorvant_cos::Dict{}, *out.contents[i])))));
            else
                entries.push_back(content->entries[i]);
        }
        const auto id = pages[0].id;
        // The new content has to be in the document before the clean-up, because unlink_type3
        // receives nothing but the document.
        if (!doc->update_dict(id.num, id.generation, [&](quorvant_cos::Dict& d) {
                d.set("Contents", quorvant_cos::Object(entries));
            }))
            return "the first page could not be stored";
        fields.emplace_back("glyphs", std::to_string(stats.glyphs_removed));
    }
    const double start = now_ms();
    const auto cleaned = quorvant_redact::type3::unlink_type3(*doc);
    const double end = now_ms();
    if (!cleaned) return cleaned.error().message();
    fields.emplace_back("pages", std::to_string(pages.size()));
    fields.emplace_back("ms", fmt::format("{:.1f}", end - start));
    return std::nullopt;
}

// Scans first and reports the counts, then removes and saves only if --sanitize is given. The
// counts therefore describe the document as opened, not what is left after removal.
std::optional<std::string> hidden_file(const Args& args, const std::string& file, Fields& fields) {
    namespace sz = quorvant_redact::sanitize;
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    Credentials cred;
    if (auto p = args.get("--password")) cred.password = *p;
    auto doc = Document::open_as(buf, cred, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    const double start = now_ms();
    const auto counts = sz::scan(*doc);
    const double scanned = now_ms();
    fields.emplace_back("pages", std::to_string(quorvant_model::pages(*doc).size()));
    for (const auto& [h, n] : counts) {
        static constexpr const char* kKeys[] = {"metadata", "attachments", "comments",
                                                "fields",   "hidden_text", "hidden_layers",
                                                "bookmarks", "links",      "private"};
        // The category's numeric value is the index into kKeys, so the names must stay in the
        // order of the enumeration and cover every value that scan can return; value 0 is reported
        // as "metadata".
        fields.emplace_back(kKeys[static_cast<std::size_t>(h)], std::to_string(n));
    }
    fields.emplace_back("ms", fmt::format("{:.1f}", scanned - start));
    if (!args.has("--sanitize")) return std::nullopt;
    // A fresh start time, so that counting the pages and formatting the fields above fall into
    // neither ms nor sanitize_ms.
    const double before = now_ms();
    auto removed = sz::sanitize(*doc);
    const double sanitized = now_ms();
    if (!removed) return removed.error().message();
    quorvant_cos::writer::WriteOptions options;
    // The full save is made in memory, and only its length is used, for the "bytes" field.
    const auto bytes = quorvant_cos::writer::write_full(*doc, options);
    const double saved = now_ms();
    if (!bytes) return bytes.error().message();
    fields.emplace_back("sanitize_ms", fmt::format("{:.1f}", sanitized - before));
    fields.emplace_back("save_ms", fmt::format("{:.1f}", saved - sanitized));
    fields.emplace_back("bytes", std::to_string(bytes->size()));
    return std::nullopt;
}

const Registrar kHidden{{.name = "hidden",
                         .usage = "[--sanitize] [--password P] FILE...",
                         .valued_options = {"--password"},
                         .run_file = hidden_file,
                         .report_rss = true}};

const Registrar kRedactType3{{.name = "redact-type3",
                              .usage = "FILE...",
                              .run_file = type3_file,
                              .report_rss = true}};

// valued_options names the five options that are followed by a value; --count-only and --tags are
// plain switches and are left out.
const Registrar kRedact{{.name = "redact",
                         .usage = "[--count-only | --tags | --words N [--marks-out F] | "
                                  "--find QUERY | --pattern N] [--password P] FILE...",
                         .valued_options = {"--password", "--words", "--marks-out", "--find",
                                            "--pattern"},
                         .run_file = redact_file,
                         .report_rss = true}};

}  // namespace
}  // namespace qv_bench
#endif
