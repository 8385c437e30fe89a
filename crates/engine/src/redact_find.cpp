// The search behind find-and-redact: phrase and word-list finds through the text layer's own
// finder, and the search patterns over the page's characters as a reader sees them, gaps and
// line breaks read as spaces.

#include "quorvant_engine/redact_find.hpp"

#include "quorvant_core/processors.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_redact/patterns.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text/page_text.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

namespace quorvant_engine::redact_find {
namespace {

constexpr std::string_view kTarget = "quorvant_engine::redact_find";
// A search thread pays for its own parse of the document, so short documents get one.
constexpr std::size_t kPagesPerSearchThread = 16;
// Together with the pages per thread this gives one thread for 10 pages, two for 40 and four from
// 64 on, provided there are that many processors.
constexpr std::size_t kMaxSearchThreads = 4;

namespace patterns = quorvant_redact::patterns;
using quorvant_render::text::GlyphRange;
using quorvant_render::text::PageText;

// The page's characters as the patterns read them, each mapped to its glyph (or to none for
// the space put where a gap or a line break separates two glyphs).
struct PatternText {
    // Both vectors grow together, so the entry at one index in each describes the same character.
    std::u32string chars;
    std::vector<std::size_t> glyph;
};
constexpr std::size_t kNoGlyph = static_cast<std::size_t>(-1);

PatternText pattern_text(const PageText& text) {
    PatternText t;
    const auto& glyphs = text.glyphs();
    const auto& lines = text.line_numbers();
    const auto& spaces = text.space_before();
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        // The space is left out at the start of the page and where the text already ends in one,
        // so a space glyph followed by a line break does not yield two.
        if (i > 0 && (spaces[i] || lines[i] != lines[i - 1]) && !t.chars.empty() &&
            t.chars.back() != U' ') {
            t.chars.push_back(U' ');
            t.glyph.push_back(kNoGlyph);
        }
        // A glyph can stand for several characters, such as a ligature; each of them maps back to
        // the same glyph index.
        for (char32_t c : patterns::decode(glyphs[i].text)) {
            t.chars.push_back(patterns::white_space(c) ? U' ' : c);
            t.glyph.push_back(i);
        }
    }
    return t;
}

// Runs the recogniser at each position in turn and translates its matches from character positions
// to glyph ranges. A kind without a recogniser gives no hits.
std::vector<GlyphRange> pattern_hits(const PageText& text, std::uint8_t kind) {
    const patterns::Recogniser find = patterns::recogniser(kind);
    if (!find) return {};
    const PatternText t = pattern_text(text);
    std::vector<GlyphRange> out;
    for (std::size_t q = 0; q < t.chars.size();) {
        const patterns::Match m = find(t.chars, q);
        // An empty match counts as none, because advancing by its length would keep the loop at
        // the same position for ever.
        if (!m.matched || m.length == 0) {
            ++q;
            continue;
        }
        const std::size_t s = q, end = std::min(q + m.length, t.chars.size());
        // The search resumes after the match, so two hits do not share characters.
        q += m.length;
        std::optional<std::size_t> first, last;
        for (std::size_t k = s; k < end; ++k) {
            // Inserted spaces have no glyph, so the range runs from the first to the last real
            // one. A match on "12 34" whose digits are glyphs 5 to 8 and whose space was inserted
            // becomes start 5, end 9.
            if (t.glyph[k] == kNoGlyph) continue;
            if (!first) first = t.glyph[k];
            last = t.glyph[k];
        }
        if (first) out.push_back({*first, *last + 1});
    }
    return out;
}

// Whether the range runs on from a line that ends in a hyphen, which it takes in.
bool hyphenated(const PageText& text, const GlyphRange& range) {
    const auto& glyphs = text.glyphs();
    const auto& lines = text.line_numbers();
    if (range.end > lines.size() || range.end > glyphs.size()) return false;
    // Looks at each pair of neighbours inside the range, so the hyphen and the first glyph of the
    // following line must both belong to it. A hyphen that is the last glyph of the range does not
    // count.
    for (std::size_t i = range.start; i + 1 < range.end; ++i) {
        if (lines[i] == lines[i + 1]) continue;
        const std::string& t = glyphs[i].text;
        if (t.ends_with("-") || t.ends_with("\u00AD")) return true;
    }
    return false;
}

}  // namespace

std::vector<GlyphRange> page_hits(const PageText& text, const Query& query) {
    // Terms take precedence: the pattern is consulted only when the list of terms is empty.
    if (query.terms.empty()) return pattern_hits(text, query.pattern);
    std::vector<GlyphRange> out;
    // A word broken at a line-final hyphen is found too: readers rejoin it, so it must not
    // survive its redaction.
    const quorvant_render::text::SearchText joined(text, true);
    for (const auto& term : query.terms) {
        auto found = text.find_opts_limited(term, query.case_sensitive, query.whole_words,
                                            quorvant_render::text::kNoLimit);
        // Marks where the plain finds end, since the joined ones are appended to the same vector
        // and need comparing only with the plain part.
        const std::size_t plain = found.size();
        for (const GlyphRange& r : joined.find(term, query.case_sensitive, query.whole_words,
                                               quorvant_render::text::kNoLimit)) {
            // The joined text also yields the ordinary matches, which the plain search covers;
            // only those that cross a hyphenated line end are wanted from it.
            if (!hyphenated(text, r)) continue;
            const auto same = [&](const GlyphRange& f) {
                return f.start == r.start && f.end == r.end;
            };
            if (std::none_of(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(plain), same))
                found.push_back(r);
        }
        // Appended finds stand after the plain ones whatever their place on the page, so the order
        // is restored only when something was appended.
        if (found.size() > plain)
            std::stable_sort(found.begin(), found.end(), [](const GlyphRange& a, const GlyphRange& b) {
                return a.start < b.start;
            });
        // Hits are ordered by position within one term but grouped by term, and two terms that
        // match the same place both report it.
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

// Returns nothing only when the search was cancelled; missing bytes or a search without matches
// give an empty list. The page list must describe the same document as the bytes, because hits are
// placed with its geometry.
std::optional<std::vector<Hit>> find_hits(const doc_state::Bytes& bytes,
                                          std::shared_ptr<const std::string> password,
                                          const std::vector<quorvant_render::inspect::PageInfo>& pages,
                                          const Query& query, const std::function<bool()>& cancelled,
                                          std::atomic<float>* fraction, float share) {
    namespace raster = quorvant_render::raster;
    std::vector<Hit> hits;
    if (!bytes) return hits;
    // The renderer takes a 32-bit page index, so the count is capped before the cast further down.
    const std::size_t count = std::min<std::size_t>(pages.size(), 0xFFFFFFFFu);
    // Pages are searched on a few threads, each with its own renderer (the bytes parsed once
    // per thread), taking the next page as they go; the hits come back in page order.
    const std::size_t threads =
        std::clamp<std::size_t>(std::min<std::size_t>(quorvant_core::usable_processors(),
                                                      count / kPagesPerSearchThread),
                                1, kMaxSearchThreads);
    // Each page has its own slot, written only by the thread that took that page, so the hits need
    // no lock.
    std::vector<std::vector<Hit>> per_page(count);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> stopped{false};
    std::exception_ptr failure;
    std::mutex failure_lock;
    auto search_pages = [&] {
        raster::RenderConfig config;
        config.password = password;
        raster::PageRenderer renderer(bytes, std::move(config));
        // The atomic increment hands each page to exactly one thread, and a slow page does not
        // hold up the others.
        for (std::size_t p = next++; p < count && !stopped; p = next++) {
            // Called from several threads at once, so the callback must allow that. It is asked
            // between pages, which means a page already begun is finished first.
            if (cancelled && cancelled()) {
                stopped = true;
                return;
            }
            auto text = renderer.filtered_text(static_cast<std::uint32_t>(p), {});
            // A page whose text can't be read is logged and adds no hits, but it still counts
            // towards the progress.
            if (!text) {
                QV_LOG_WARN(kTarget, "page {} text: {}", p + 1, text.error());
            } else {
                for (const GlyphRange& range : page_hits(*text, query)) {
                    // The hyphen flag is set only for term searches; a pattern hit that crosses
                    // such a line end leaves it false.
                    Hit hit{p, {}, !query.terms.empty() && hyphenated(*text, range)};
                    // A hit that spans several lines gets a separate rectangle for each, converted
                    // from view coordinates to the page's own.
                    for (const auto& r : text->line_rects(range.start, range.end)) {
                        const auto q = pages[p].view_rect_to_quad(r.x0, r.y0, r.x1, r.y1);
                        hit.quads.insert(hit.quads.end(), q.begin(), q.end());
                    }
                    // A hit without an area has nothing to mark on the page, so it is dropped.
                    if (!hit.quads.empty()) per_page[p].push_back(std::move(hit));
                }
            }
            // Progress is scaled to the caller's share: with share 0.5, ten finished pages out of
            // 40 store 0.125.
            const std::size_t finished = ++done;
            if (fraction)
                fraction->store(share * static_cast<float>(finished) / static_cast<float>(count));
        }
    };
    // A failure on any thread (memory) ends every thread's search and reaches the caller.
    auto search = [&] {
        try {
            search_pages();
        } catch (...) {
            // Set before the lock is taken so that the other threads stop at their next page. Only
            // the first exception is kept, and catching it here matters because one that leaves a
            // thread's function ends the program.
            stopped = true;
            const std::lock_guard lock(failure_lock);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> others;
    try {
        for (std::size_t t = 1; t < threads; ++t) others.emplace_back(search);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started and this one search the rest.
    }
    // The calling thread is one of the searchers, which is why the loop above starts counting at 1
    // and why the search completes even if no other thread starts.
    search();
    // The results and the stored exception are read without a lock below, which is sound only once
    // each thread has been joined.
    for (auto& t : others) t.join();
    // Must come before the test of the stop flag: a failure sets that flag too and would otherwise
    // be reported as a cancellation.
    if (failure) std::rethrow_exception(failure);
    if (stopped) return std::nullopt;
    for (auto& page : per_page)
        for (auto& hit : page) hits.push_back(std::move(hit));
    return hits;
}

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using Doc = quorvant_cos::document::Document;

// Bounds the work on huge or malformed structures; once it is reached, the counts cover only what
// was visited.
constexpr std::uint64_t kMaxItems = 1'000'000;
constexpr std::size_t kMaxTreeDepth = 64;
constexpr std::size_t kMaxXmpBytes = 16u << 20;

// One line of text as a text layer: a glyph per character, white space and control characters
// as spaces.
PageText line_of(std::string_view text) {
    std::vector<quorvant_render::text::TextGlyph> glyphs;
    for (char32_t c : patterns::decode(text)) {
        quorvant_render::text::TextGlyph g;
        g.text = patterns::white_space(c) || c < 0x20 || c == 0x7F
                     ? std::string(" ")
                     : patterns::encode(std::u32string_view(&c, 1));
        glyphs.push_back(std::move(g));
    }
    // Taken before the glyphs are moved into the call, since the other two vectors need the length
    // as well.
    const std::size_t n = glyphs.size();
    return PageText(std::move(glyphs), std::vector<std::uint32_t>(n, 0), std::vector<bool>(n, false));
}

bool holds_any(std::string_view text, std::span<const Query> queries) {
    if (text.empty()) return false;
    // The text layer is built once and shared by the queries, and one matching query settles the
    // answer.
    const PageText line = line_of(text);
    return std::any_of(queries.begin(), queries.end(),
                       [&](const Query& q) { return !page_hits(line, q).empty(); });
}

// The result points into the given object, so the caller must keep that object alive while using
// it.
const Dict* dict_of(const Object* o) {
    if (!o) return nullptr;
    if (const auto* d = o->as_dict()) return d;
    if (const auto* st = o->as_stream()) return &st->dict;
    return nullptr;
}

// The text of a string value, or nothing for another kind.
std::optional<std::string> text_of(const Doc& doc, const Object* value) {
    if (!value) return std::nullopt;
    const auto resolved = doc.resolve(*value);
    const auto* string = resolved ? resolved->as_string() : nullptr;
    if (!string) return std::nullopt;
    return string->to_text();
}

// Walks bookmarks and name trees and counts the entries that match. One set of visited references
// and one item budget are shared by both walks, so loops in the file end and the limit applies to
// them together.
struct Walker {
    const Doc& doc;
    std::span<const Query> queries;
    std::unordered_set<ObjRef> seen;
    std::uint64_t items = 0;

    // False for a reference met before; direct objects are always new.
    bool first_visit(const Object& value) {
        const auto ref = value.as_ref();
        // The insertion is also the test: it fails when the reference is already in the set.
        return !ref || seen.insert(*ref).second;
    }

    // Uses its own stack instead of recursion, so a long chain of siblings can't exhaust the call
    // stack.
    std::uint64_t outline(const Object* first) {
        std::uint64_t found = 0;
        std::vector<std::pair<quorvant_cos::document::ObjectPtr, std::size_t>> stack;
        auto push = [&](const Object* entry, std::size_t depth) {
            // The depth is tested before the visit is recorded, so an entry refused for its depth
            // is not marked as seen and can still be reached by a shorter path.
            if (!entry || depth > kMaxTreeDepth || !first_visit(*entry)) return;
            if (auto item = doc.resolve(*entry); dict_of(item.get())) stack.emplace_back(item, depth);
        };
        push(first, 0);
        while (!stack.empty() && items < kMaxItems) {
            auto [item, depth] = stack.back();
            stack.pop_back();
            ++items;
            const Dict& d = *dict_of(item.get());
            if (const auto title = text_of(doc, d.get("Title")); title && holds_any(*title, queries))
                ++found;
            // A sibling stays at the same depth and only a child goes one deeper, so the depth
            // limit does not restrict how many bookmarks a level may have.
            push(d.get("Next"), depth);
            push(d.get("First"), depth + 1);
        }
        return found;
    }

    std::uint64_t name_tree(const Object& node, std::size_t depth) {
        // The recursion ends through the depth limit, the item budget or a node met before,
        // whichever comes first.
        if (depth > kMaxTreeDepth || items >= kMaxItems || !first_visit(node)) return 0;
        const auto resolved = doc.resolve(node);
        const Dict* d = dict_of(resolved.get());
        if (!d) return 0;
        std::uint64_t found = 0;
        if (const Object* names = d->get("Names")) {
            const auto list = doc.resolve(*names);
            if (const auto* array = list ? list->as_array() : nullptr) {
                // The array alternates keys and values, so a step of two reads only the keys, at
                // 0, 2, 4 and so on.
                for (std::size_t i = 0; i < array->size() && items < kMaxItems; i += 2) {
                    ++items;
                    if (const auto key = text_of(doc, &(*array)[i]); key && holds_any(*key, queries))
                        ++found;
                }
            }
        }
        if (const Object* kids = d->get("Kids")) {
            const auto list = doc.resolve(*kids);
            if (const auto* array = list ? list->as_array() : nullptr)
                for (const auto& kid : *array) found += name_tree(kid, depth + 1);
        }
        return found;
    }
};

// Decodes the five named entities and numeric references in a single pass, so "&amp;lt;" becomes
// "&lt;" and is not decoded again. Anything it does not recognise is kept as written.
std::string xml_unescaped(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out.push_back(s[i]);
            continue;
        }
        const auto end = s.find(';', i);
        // The longest plain reference, "&#x10FFFF;", has its semicolon 9 places after the
        // ampersand and fits; a semicolon further away is taken to be ordinary text.
        if (end == std::string_view::npos || end - i > 10) {
            out.push_back('&');
            continue;
        }
        const std::string_view entity = s.substr(i + 1, end - i - 1);
        std::optional<char32_t> c;
        if (entity == "amp") c = U'&';
        else if (entity == "lt") c = U'<';
        else if (entity == "gt") c = U'>';
        else if (entity == "quot") c = U'"';
        else if (entity == "apos") c = U'\'';
        else if (entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const std::string digits(entity.substr(hex ? 2 : 1));
            char* stop = nullptr;
            const unsigned long v = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
            // The whole digit string must be consumed and the value must be a nonzero code point
            // up to U+10FFFF. For "&#x41;" the digits are "41", read in base 16 as 65, the letter
            // A.
            if (!digits.empty() && stop && *stop == '\0' && v > 0 && v <= 0x10FFFF) c = static_cast<char32_t>(v);
        }
        if (!c) {
            out.push_back('&');
            continue;
        }
        out += patterns::encode(std::u32string_view(&*c, 1));
        // Moves to the semicolon, and the loop's own increment then steps past it.
        i = end;
    }
    return out;
}

// The text values of an XMP packet: the text between its tags and its attribute values, each
// one item.
std::vector<std::string> xmp_values(std::string_view xml) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < xml.size()) {
        if (xml[i] != '<') {
            const auto next = std::min(xml.find('<', i), xml.size());
            out.push_back(xml_unescaped(xml.substr(i, next - i)));
            i = next;
            continue;
        }
        // Comments are skipped whole, so text inside them is not reported; one that is never
        // closed ends the scan.
        if (xml.substr(i, 4) == "<!--") {
            const auto end = xml.find("-->", i + 4);
            i = end == std::string_view::npos ? xml.size() : end + 3;
            continue;
        }
        // A tag: its quoted attribute values.
        std::size_t k = i + 1;
        for (; k < xml.size() && xml[k] != '>'; ++k) {
            if (xml[k] != '"' && xml[k] != '\'') continue;
            // Jumping to the matching quote keeps a '>' inside an attribute value from ending the
            // tag. The tag <a b="x">y</a> yields "x" and then "y".
            const auto close = xml.find(xml[k], k + 1);
            if (close == std::string_view::npos) {
                k = xml.size();
                break;
            }
            out.push_back(xml_unescaped(xml.substr(k + 1, close - k - 1)));
            k = close;
        }
        i = k + 1;
    }
    // Indentation between tags arrives as values of white space alone; those and empty values are
    // removed.
    std::erase_if(out, [](const std::string& v) {
        return std::all_of(v.begin(), v.end(), [](char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r';
        });
    });
    return out;
}

}  // namespace

bool holds(std::string_view text, const Query& query) {
    if (text.empty()) return false;
    return !page_hits(line_of(text), query).empty();
}

// Counts the places outside the page content where a query still matches: bookmarks, destination
// names and metadata. An entry counts once however many queries or matches it has.
LeftElsewhere left_elsewhere(const Doc& doc, std::span<const Query> queries) {
    LeftElsewhere out;
    if (queries.empty()) return out;
    Walker walk{doc, queries, {}, 0};
    const Object* root = doc.trailer().get("Root");
    const auto catalog_obj = root ? doc.resolve(*root) : nullptr;
    const Dict* catalog = dict_of(catalog_obj.get());
    if (catalog) {
        if (const Object* outlines = catalog->get("Outlines")) {
            // The resolved object is held in a local because the dictionary pointer refers into
            // it.
            const auto top = doc.resolve(*outlines);
            if (const Dict* d = dict_of(top.get())) out.bookmarks = walk.outline(d->get("First"));
        }
        if (const Object* dests = catalog->get("Dests")) {
            const auto resolved = doc.resolve(*dests);
            if (const Dict* d = dict_of(resolved.get()))
                for (const auto& [key, value] : *d) {
                    // Spends the same item budget as the bookmark walk before it and the name tree
                    // after it.
                    if (walk.items++ >= kMaxItems) break;
                    if (holds_any(key, queries)) ++out.names;
                }
        }
        // Destination names can stand in a plain dictionary or in this tree, and both add to the
        // same count.
        if (const Object* names = catalog->get("Names")) {
            const auto resolved = doc.resolve(*names);
            if (const Dict* d = dict_of(resolved.get()); d && d->get("Dests"))
                out.names += walk.name_tree(*d->get("Dests"), 0);
        }
        if (const Object* metadata = catalog->get("Metadata")) {
            const auto resolved = doc.resolve(*metadata);
            const auto* stream = resolved ? resolved->as_stream() : nullptr;
            if (stream) {
                // A packet that does not decode within the limit is passed over and adds nothing
                // to the count.
                if (const auto bytes = stream->decoded_within(kMaxXmpBytes)) {
                    const std::string_view xml(reinterpret_cast<const char*>(bytes->data()),
                                               bytes->size());
                    for (const auto& value : xmp_values(xml))
                        if (holds_any(value, queries)) ++out.metadata;
                }
            }
        }
    }
    // The information dictionary hangs from the trailer, so it is read even without a usable
    // catalog. A value present both here and in the XMP packet is counted twice.
    if (const Object* info = doc.trailer().get("Info")) {
        const auto resolved = doc.resolve(*info);
        if (const Dict* d = dict_of(resolved.get()))
            for (const auto& [key, value] : *d)
                if (const auto text = text_of(doc, &value); text && holds_any(*text, queries))
                    ++out.metadata;
    }
    return out;
}

}  // namespace quorvant_engine::redact_find
