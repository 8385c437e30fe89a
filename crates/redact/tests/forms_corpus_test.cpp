// Form copies, marked content and the structure tree on real files. Each page is redacted the
// way the pipeline stores it: changed streams as new FlateDecode streams, added and dropped
// XObjects in the page's resources, the tree cleaned for the page and every form copy, and the
// removed objects unlinked document-wide. Peer tools read the result.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/interp.hpp"
#include "quorvant_redact/prune.hpp"
#include "quorvant_redact/redact.hpp"
#include "quorvant_redact/tags.hpp"
#include "quorvant_testkit/corpus.hpp"

namespace forms_corpus_test {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_redact::Area;
using redact_test::Doc;
namespace interp = quorvant_redact::interp;
namespace prune = quorvant_redact::interp::prune;
namespace tags = quorvant_redact::tags;
namespace tk = quorvant_testkit;

// Tests call this first and skip when it is false, so a machine without the corpus or the peer
// tools reports a skip and not a failure.
bool tools() {
    return tk::corpus_available() && tk::tool_exists("pdftotext") && tk::tool_exists("mutool") &&
           tk::tool_exists("qpdf");
}

std::string corpus(const std::string& rel) { return (tk::corpus_dir() / rel).string(); }

// The box is x0, y0, x1, y1 with y growing upwards, the same order as a mark, so a word's box can
// be widened and used as one.
struct Word {
    std::string text;
    Area box;  // user space
};

// The page number counts from 1, as pdftotext does, while redact_page and findings take an index
// from 0. pdftotext measures y down from the top of the page, so y is flipped against the crop
// box: with crop.y1 = 792, yMin 72 and yMax 84 become y0 = 708 and y1 = 720.
std::vector<Word> words_of(const std::string& path, int page, const quorvant_content::Rect& crop) {
    const auto r = tk::run_tool({"pdftotext", "-q", "-bbox", "-f", std::to_string(page), "-l",
                                 std::to_string(page), path, "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<Word> out;
    // The key includes the opening quote, so parsing starts at the first digit and from_chars
    // stops at the closing quote. It ignores the locale, so a decimal point is read the same way
    // on each machine.
    auto attr = [](const std::string& t, std::size_t from, const char* key) {
        const auto at = t.find(key, from) + std::strlen(key);
        double v = 0;
        std::from_chars(t.data() + at, t.data() + t.size(), v);
        return v;
    };
    for (std::size_t at = r.out.find("<word "); at != std::string::npos;
         at = r.out.find("<word ", at + 1)) {
        const double x0 = attr(r.out, at, "xMin=\""), y0 = attr(r.out, at, "yMin=\""),
                     x1 = attr(r.out, at, "xMax=\""), y1 = attr(r.out, at, "yMax=\"");
        const auto open = r.out.find('>', at) + 1;
        const auto close = r.out.find("</word>", open);
        if (close == std::string::npos) break;
        // The text is kept as it stands in the markup, with entities undecoded. yMax gives the
        // lower edge and yMin the upper one, hence their swapped places.
        out.push_back({r.out.substr(open, close - open),
                       {crop.x0 + x0, crop.y1 - y1, crop.x0 + x1, crop.y1 - y0}});
    }
    return out;
}

// Boxes that merely share an edge count as meeting, which makes the search for a free-standing
// word stricter.
bool meets(const Area& a, const Area& b) {
    return std::min(a[2], b[2]) >= std::max(a[0], b[0]) &&
           std::min(a[3], b[3]) >= std::max(a[1], b[1]);
}

std::string text_of(const std::string& path, int page) {
    const auto r = tk::run_tool({"pdftotext", "-q", "-f", std::to_string(page), "-l",
                                 std::to_string(page), path, "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

// Three bytes per pixel, row by row from the top, as in a binary PPM.
struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;
};

// 144 dpi gives two pixels per PDF point. differing_outside has the same factor written as its
// scale, so the two must change together.
Picture render(const std::string& path, int page) {
    tk::TempDir dir;
    const auto out = dir.file("page.ppm");
    const auto r = tk::run_tool({"mutool", "draw", "-q", "-r", "144", "-c", "rgb", "-o", out, path,
                                 std::to_string(page)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string data = tk::read_file(out);
    Picture p;
    std::size_t at = 0;
    std::vector<int> header;
    // Reads three numbers after the two-byte magic: width, height and maximum value. For "P6 1224
    // 1584 255" the first search starts at offset 2, and at ends on the whitespace behind 255.
    while (header.size() < 3 && at < data.size()) {
        at = data.find_first_not_of(" \n\r\t", at == 0 ? 2 : at);
        const auto end = data.find_first_of(" \n\r\t", at);
        header.push_back(std::stoi(data.substr(at, end - at)));
        at = end;
    }
    p.width = header.at(0);
    p.height = header.at(1);
    // Exactly one whitespace byte separates the header from the pixels. Skipping a whole run of
    // whitespace would eat pixels whose value happens to be 10 or 32.
    p.rgb = data.substr(at + 1);
    return p;
}

// Pixels that differ by more than 8 in some channel outside the areas (grown by a pixel).
std::size_t differing_outside(const Picture& a, const Picture& b, const quorvant_content::Rect& crop,
                              const std::vector<Area>& allowed) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    // Pictures of different size can't be compared by index. SIZE_MAX can't pass for the expected
    // 0, and the return keeps the loop from reading past the shorter buffer.
    if (a.rgb.size() != b.rgb.size()) return SIZE_MAX;
    const double scale = 2.0;
    std::size_t outside = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) +
                                    static_cast<std::size_t>(x)) * 3;
            int worst = 0;
            // The channels go through unsigned char because plain char may be signed, and 200
            // against 100 would then compare as -56 against 100.
            for (std::size_t k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(int{static_cast<unsigned char>(a.rgb[at + k])} -
                                                 int{static_cast<unsigned char>(b.rgb[at + k])}));
            if (worst <= 8) continue;
            // Maps the pixel's centre back to user space, with y flipped: for crop.x0 = 0, x = 100
            // gives 50.25. The marks are in user space, so the test happens there.
            const double ux = crop.x0 + (x + 0.5) / scale;
            const double uy = crop.y1 - (y + 0.5) / scale;
            // The margin is in user units, so at scale 2 it covers two pixels on each side. It
            // allows for blended glyph edges that reach just past a mark.
            const double grow = 1.0;
            const bool inside = std::any_of(allowed.begin(), allowed.end(), [&](const Area& m) {
                return ux >= m[0] - grow && ux <= m[2] + grow && uy >= m[1] - grow && uy <= m[3] + grow;
            });
            outside += !inside;
        }
    }
    return outside;
}

// The newline keeps the last token of one stream apart from the first token of the next; without
// it "Q" and "q" would read as "Qq".
std::vector<std::uint8_t> joined(const std::vector<std::vector<std::uint8_t>>& pieces) {
    std::vector<std::uint8_t> out;
    for (const auto& p : pieces) {
        out.insert(out.end(), p.begin(), p.end());
        out.push_back('\n');
    }
    return out;
}

// What one page's redaction yields: the interpreter's output, the report its scope fills in, and
// the sum of the counts returned by the tag cleaning for the page and its form copies.
struct Redacted {
    interp::Output out;
    quorvant_redact::RedactReport stats;
    std::uint64_t structure = 0;
};

// One page through the apply pass, stored, its tree cleaned and the removed objects unlinked.
Redacted redact_page(Doc& doc, std::size_t index, const std::vector<Area>& marks) {
    Redacted r;
    const auto pages = quorvant_model::pages(doc);
    const auto& page = pages.at(index);
    // One budget serves both the reading of the page streams and the interpreter, so their
    // decoding counts against a common limit.
    quorvant_cos::budget::DecodeBudget budget;
    auto content = quorvant_redact::page_streams_within(doc, page.dict, index, budget);
    EXPECT_TRUE(content);
    if (!content) return r;
    const Object* res = page.dict.get("Resources");
    // The untouched resources are kept beside the working copy because tags::touched needs them
    // later to read the old content. A page without resources gets an empty dictionary.
    const Dict original = res ? quorvant_redact::dict_copy_of(doc, *res).value_or(Dict{}) : Dict{};
    Dict resources = original;
    // The last argument is false for this rewriting pass; findings() passes true and reads the
    // count of what lies under the marks.
    interp::Scope scope(marks, r.stats, budget, false);
    r.out = interp::process(doc, scope, content->bytes, resources);
    EXPECT_FALSE(r.out.unreadable);
    EXPECT_FALSE(r.out.error);

    quorvant_cos::Array entries;
    std::vector<std::vector<std::uint8_t>> now;
    // contents runs parallel to the page's stream entries, and an empty slot means that stream did
    // not change. Unchanged streams keep their entry, while now collects the bytes of all streams
    // as they will be stored, for the pruning and tag steps.
    for (std::size_t i = 0; i < content->entries.size(); ++i) {
        if (i < r.out.contents.size() && r.out.contents[i]) {
            entries.push_back(Object(doc.add(Object(quorvant_cos::Stream::flate(Dict{}, *r.out.contents[i])))));
            now.push_back(*r.out.contents[i]);
        } else {
            entries.push_back(content->entries[i]);
            now.push_back(content->bytes[i]);
        }
    }
    // The copies are added before pruning, so prune works on the dictionary that the new content
    // refers to.
    Dict xobjects = interp::res_dict(doc, resources, "XObject");
    for (const auto& [name, ref] : r.out.added_xobjects) xobjects.set(name, Object(ref));
    prune::prune(xobjects, r.out.dropped_names, now);
    if (!r.out.added_xobjects.empty() || !r.out.dropped_names.empty())
        resources.set("XObject", Object(xobjects));
    // This edits resources in place, so it has to run before they are stored in the page below.
    // The objects it returns join the retired list for the final unlinking.
    auto retired = prune::prune_properties(doc, resources, now);
    EXPECT_TRUE(retired);
    // The stored page dictionary is copied and just two entries are replaced. Resources goes in as
    // a direct object, so a resource dictionary shared with other pages stays as it was for them.
    // The same number and generation keep references to the page valid.
    Dict stored = *doc.get(page.id.num)->as_dict();
    stored.set("Contents", Object(entries));
    stored.set("Resources", Object(resources));
    doc.set(page.id.num, page.id.generation, Object(stored));

    // Compares the old content with the new to learn which marked content changed and which became
    // empty. Both sides are joined, since a marked sequence may run across stream boundaries.
    const auto t = tags::touched(doc, original, joined(content->bytes), joined(now));
    auto cleaned = tags::clean_within(doc, page.id, std::nullopt, t.changed, t.emptied);
    EXPECT_TRUE(cleaned) << cleaned.error().message();
    r.structure += cleaned.value_or(0);
    // Marked content inside a form belongs to that form's stream, not to the page, so each copy is
    // cleaned separately with its old and new reference.
    for (const auto& copy : r.out.copies) {
        auto c = tags::clean_within(doc, page.id, tags::StreamPair{copy.old_ref, copy.new_ref},
                                    copy.changed, copy.emptied);
        EXPECT_TRUE(c) << c.error().message();
        r.structure += c.value_or(0);
    }
    // Unlinking comes last, after the page and the tree have their new state, and takes the
    // retired objects of both the interpreter and the property pruning.
    std::vector<Object> all_retired = r.out.retired;
    if (retired) all_retired.insert(all_retired.end(), retired->begin(), retired->end());
    const auto unlinked = prune::unlink_doomed(doc, r.out.dropped_refs, all_retired);
    EXPECT_TRUE(unlinked) << unlinked.error().message();
    return r;
}

// Opens saved bytes afresh and counts what still lies under the marks, changing nothing in the
// file. A test should see a count above 0 before redaction and 0 after it.
std::uint64_t findings(const std::string& bytes, std::size_t index, const std::vector<Area>& marks) {
    Doc doc = redact_test::open_bytes(bytes);
    const auto pages = quorvant_model::pages(doc);
    quorvant_cos::budget::DecodeBudget budget;
    auto content = quorvant_redact::page_streams_within(doc, pages.at(index).dict, index, budget);
    EXPECT_TRUE(content);
    if (!content) return 0;
    const Object* res = pages[index].dict.get("Resources");
    const Dict resources = res ? quorvant_redact::dict_copy_of(doc, *res).value_or(Dict{}) : Dict{};
    quorvant_redact::RedactReport stats;
    interp::Scope scope(marks, stats, budget, true);
    const auto out = interp::process(doc, scope, content->bytes, resources);
    EXPECT_FALSE(out.unreadable);
    return out.findings;
}

// The exit code alone is not enough here: the message also confirms that qpdf could decode the
// streams.
void expect_clean_check(const std::string& path) {
    const auto r = tk::run_tool({"qpdf", "--check", path});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("No syntax or stream encoding errors"), std::string::npos) << r.out;
}

// The XObject entry `name` of a page as a reference.
std::optional<ObjRef> xobject_of(const Doc& doc, std::size_t index, const std::string& name) {
    const auto pages = quorvant_model::pages(doc);
    const Object* res = pages.at(index).dict.get("Resources");
    const Dict resources = res ? quorvant_redact::dict_copy_of(doc, *res).value_or(Dict{}) : Dict{};
    const Dict xobjects = interp::res_dict(doc, resources, "XObject");
    const Object* e = xobjects.get(name);
    // Empty both for a missing name and for an entry that is not a reference, so comparing two
    // results also needs a check that one of them has a value.
    return e ? e->as_ref() : std::nullopt;
}

// A form drawn under two pages (qpdf's underlay draws page 3 as one shared form): a mark on
// page 1 over a word of that form rewrites a copy for page 1 only.
TEST(FormsCorpus, SharedFormCopiedForTheMarkedPageOnly) {
    if (!tools()) GTEST_SKIP() << "corpus or peer tools missing";
    tk::TempDir dir;
    const auto source = corpus("pdfjs/tracemonkey.pdf");
    const auto input = dir.file("underlay.pdf");
    // The empty --from= takes no page in sequence and --repeat=3 supplies page 3 for each target
    // page, so pages 1 and 2 draw the same form.
    const auto made = tk::run_tool({"qpdf", source, "--underlay", source, "--to=1-2", "--from=",
                                    "--repeat=3", "--", input});
    ASSERT_EQ(made.exit_code, 0) << made.err;

    Doc doc = redact_test::open_bytes(redact_test::read(input));
    const auto pages = quorvant_model::pages(doc);
    const auto crop = pages.at(0).crop(doc);
    // A word of page 3 (the form) clear of page 1's own words.
    const auto own = words_of(source, 1, crop);
    // These positions are read from page 3 but used on page 1, which relies on both pages having
    // the same size so that the underlay is neither scaled nor moved.
    const auto form_words = words_of(source, 3, crop);
    std::optional<Word> target;
    for (const auto& w : form_words) {
        // The word must be at least six bytes long, occur once on page 3 and keep 2 units clear of
        // page 1's own words. Then the mark hits the form alone, and the count further down can
        // drop by exactly one.
        if (w.text.size() < 6) continue;
        const Area grown{w.box[0] - 2, w.box[1] - 2, w.box[2] + 2, w.box[3] + 2};
        if (std::none_of(own.begin(), own.end(), [&](const Word& o) { return meets(o.box, grown); }) &&
            std::count_if(form_words.begin(), form_words.end(),
                          [&](const Word& o) { return o.text == w.text; }) == 1) {
            target = w;
            break;
        }
    }
    ASSERT_TRUE(target);
    const std::vector<Area> marks{{target->box[0] - 0.5, target->box[1] - 0.5, target->box[2] + 0.5,
                                   target->box[3] + 0.5}};
    const auto shared = xobject_of(doc, 1, "Fx1");
    ASSERT_TRUE(shared);
    ASSERT_EQ(xobject_of(doc, 0, "Fx1"), shared);
    // Proves that the mark does hit something; without this the zero expected after redaction
    // would say nothing.
    ASSERT_GT(findings(redact_test::read(input), 0, marks), 0u);

    const auto r = redact_page(doc, 0, marks);
    EXPECT_EQ(r.stats.forms_copied, 1u);
    ASSERT_EQ(r.out.copies.size(), 1u);
    EXPECT_EQ(r.out.copies[0].old_ref, *shared);
    // Saved as an update, so the objects keep their numbers.
    const auto written = quorvant_cos::writer::write_incremental(doc, {});
    ASSERT_TRUE(written);
    const std::string bytes(written->begin(), written->end());
    const auto out = dir.file("out.pdf");
    tk::write_file(out, bytes);
    expect_clean_check(out);
    EXPECT_EQ(findings(bytes, 0, marks), 0u);

    Doc reread = redact_test::open_bytes(bytes);
    // Page 1 drops the old name and draws the copy under a new one, while page 2 must still lead
    // to the original object. This is read from the saved bytes, not from the document in memory.
    EXPECT_FALSE(xobject_of(reread, 0, "Fx1"));
    const auto copy = xobject_of(reread, 0, "QVRedacted1");
    ASSERT_TRUE(copy);
    EXPECT_NE(*copy, *shared);
    EXPECT_EQ(xobject_of(reread, 1, "Fx1"), shared);
    // qpdf reads page 2 drawing the same form object.
    const auto json = tk::run_tool({"qpdf", "--json", "--json-key=pages", "--json-key=qpdf", out});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    EXPECT_NE(json.out.find("\"/Fx1\": \"" + std::to_string(shared->num) + " 0 R\""),
              std::string::npos);

    // Page 1 lost the word once (page 3 itself still has it); page 2 reads as before.
    auto count = [](const std::string& text, const std::string& word) {
        std::size_t n = 0;
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
        return n;
    };
    // Page 1 may hold the word elsewhere, so the counts are compared and not expected to be zero:
    // 3 before must be 2 after.
    EXPECT_EQ(count(text_of(out, 1), target->text) + 1, count(text_of(input, 1), target->text))
        << target->text;
    EXPECT_EQ(text_of(out, 2), text_of(input, 2));
    EXPECT_EQ(differing_outside(render(input, 1), render(out, 1), crop, marks), 0u);
    // With no allowed areas, any visible change on page 2 counts.
    EXPECT_EQ(differing_outside(render(input, 2), render(out, 2), crop, {}), 0u);
}

// Every structure element of a document, by object number.
std::vector<std::pair<std::uint32_t, Dict>> elements(const Doc& doc) {
    // The tests pair the lists from before and after by index, which works because the order
    // follows the object numbers and they first assert equal sizes.
    std::vector<std::pair<std::uint32_t, Dict>> out;
    for (const auto num : doc.object_numbers()) {
        const auto o = doc.get(num);
        const Dict* d = o ? o->as_dict() : nullptr;
        // /Type is optional on a structure element, so /S and /P together identify one, and a
        // /Type that is present must agree.
        if (!d || !d->get("S") || !d->get("P")) continue;
        if (const auto type = d->name("Type"); !type || *type == "StructElem")
            out.emplace_back(num, *d);
    }
    return out;
}

TEST(FormsCorpus, FormulaElementLosesItsAlternateText) {
    if (!tools()) GTEST_SKIP() << "corpus or peer tools missing";
    const auto path = corpus("pdfjs/bug1937438_from_word.pdf");
    Doc doc = redact_test::open_bytes(redact_test::read(path));
    // Taken before redaction, as the element is later found by the alternate text that redaction
    // removes.
    const auto before = elements(doc);
    const auto pages = quorvant_model::pages(doc);
    const auto crop = pages.at(0).crop(doc);
    // The displayed formula: every word below the first line.
    const auto words = words_of(path, 1, crop);
    // An inside-out box, so the first word taken in sets all four edges through min and max.
    Area formula{1e9, 1e9, -1e9, -1e9};
    for (const auto& w : words) {
        // Skips words whose top lies above the bottom of the first word, which leaves out the
        // first line itself.
        if (w.box[3] > words.front().box[1]) continue;
        formula = {std::min(formula[0], w.box[0]), std::min(formula[1], w.box[1]),
                   std::max(formula[2], w.box[2]), std::max(formula[3], w.box[3])};
    }
    const std::vector<Area> marks{{formula[0] - 2, formula[1] - 2, formula[2] + 2, formula[3] + 2}};
    const auto r = redact_page(doc, 0, marks);
    EXPECT_GT(r.structure, 0u);

    std::optional<std::uint32_t> formula_element;
    for (const auto& [num, d] : before) {
        const auto* alt = d.get("Alt");
        if (alt && alt->as_string() && alt->as_string()->bytes.find("sum from") != std::string::npos)
            formula_element = num;
    }
    ASSERT_TRUE(formula_element);
    const auto after = elements(doc);
    // The element stays in the tree with its content gone, so the number of elements must not
    // change.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        const auto& [num, d] = after[i];
        if (num != *formula_element) {
            // Untouched, unless it is an ancestor that carried texts.
            EXPECT_EQ(d, before[i].second) << num;
            continue;
        }
        EXPECT_FALSE(d.get("Alt"));
        // /K may be direct or a reference, so it is resolved first. It must remain as an empty
        // array, not disappear.
        const auto k = doc.resolve(*d.get("K"));
        ASSERT_TRUE(k && k->as_array());
        EXPECT_TRUE(k->as_array()->empty());
    }

    tk::TempDir dir;
    const auto out = dir.file("out.pdf");
    tk::write_file(out, redact_test::written(doc));
    expect_clean_check(out);
    const auto qdf = dir.file("qdf.pdf");
    // The qdf form has streams and object streams unpacked, so a plain text search reaches the
    // dictionaries. The /Alt (pi) found below shows that the search does see alternate texts, and
    // that a neighbour kept its own.
    ASSERT_EQ(tk::run_tool({"qpdf", "--qdf", "--object-streams=disable", out, qdf}).exit_code, 0);
    EXPECT_EQ(tk::read_file(qdf).find("sum from n equals"), std::string::npos);
    EXPECT_NE(tk::read_file(qdf).find("/Alt (pi)"), std::string::npos);
    EXPECT_EQ(differing_outside(render(path, 1), render(out, 1), crop, marks), 0u);
}

TEST(FormsCorpus, RightToLeftSpanLosesItsReplacementText) {
    if (!tools()) GTEST_SKIP() << "corpus or peer tools missing";
    const auto path = corpus("pdfjs/issue11656.pdf");
    Doc doc = redact_test::open_bytes(redact_test::read(path));
    const auto before = elements(doc);
    const auto pages = quorvant_model::pages(doc);
    const auto crop = pages.at(0).crop(doc);
    const auto words = words_of(path, 1, crop);
    // Guards the two indexed words below and shows that the page was read as expected.
    ASSERT_GE(words.size(), 5u);
    // The first line is one span; the space drawn at its left end is another, which carries
    // /ActualText.
    const Word& left = words[0];
    const Word& right = words[1];
    // A narrow strip left of the first word: with its left edge at 100 the mark runs from 93.5 to
    // 99.7. It covers the drawn space and stops 0.3 short of the word, which must survive.
    const std::vector<Area> marks{{left.box[0] - 6.5, left.box[1], left.box[0] - 0.3, left.box[3]}};
    const auto r = redact_page(doc, 0, marks);
    EXPECT_GT(r.stats.glyphs_removed, 0u);

    const auto after = elements(doc);
    ASSERT_EQ(after.size(), before.size());
    std::size_t lost = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const bool had = before[i].second.get("ActualText") != nullptr;
        const bool has = after[i].second.get("ActualText") != nullptr;
        lost += had && !has;
        kept += had && has;
        // An element that neither lost nor gained /ActualText must be equal in all its entries,
        // not just in this one.
        if (has == had) {
            EXPECT_EQ(after[i].second, before[i].second) << after[i].first;
        }
    }
    // Three elements carried /ActualText before; the one under the mark loses it and the other two
    // must keep theirs.
    EXPECT_EQ(lost, 1u);
    EXPECT_EQ(kept, 2u);
    tk::TempDir dir;
    const auto out = dir.file("out.pdf");
    tk::write_file(out, redact_test::written(doc));
    expect_clean_check(out);
    // Both neighbours are still read.
    const auto read = words_of(out, 1, crop);
    for (const Word* w : {&left, &right})
        EXPECT_TRUE(std::any_of(read.begin(), read.end(), [&](const Word& x) { return x.text == w->text; }))
            << w->text;
}

TEST(FormsCorpus, RemovedAnnotationLeavesTheTree) {
    if (!tools()) GTEST_SKIP() << "corpus or peer tools missing";
    const auto path = corpus("pdfjs/tracemonkey_with_editable_annotations.pdf");
    Doc doc = redact_test::open_bytes(redact_test::read(path));
    const auto before = elements(doc);
    std::optional<std::uint32_t> holder;
    std::optional<ObjRef> annot;
    // Looks for an element whose /K is a single object reference and not an array, and keeps both
    // the element and the annotation it points to.
    for (const auto& [num, d] : before) {
        const Object* k = d.get("K");
        const auto kid = k ? doc.resolve(*k) : nullptr;
        if (kid && kid->as_dict() && kid->as_dict()->name("Type") == "OBJR") {
            holder = num;
            annot = kid->as_dict()->reference("Obj");
        }
    }
    ASSERT_TRUE(holder && annot);
    // The annotation leaves its page first, as the pipeline removes it.
    for (const auto& page : quorvant_model::pages(doc)) {
        const auto annots = quorvant_redact::annots_of(doc, page.dict);
        quorvant_cos::Array kept;
        // A direct annotation has no reference, so it never equals annot and is kept.
        for (const auto& a : annots)
            if (a.as_ref() != annot) kept.push_back(a);
        // Equal sizes mean the annotation was not on this page, which is then left as it is.
        if (kept.size() == annots.size()) continue;
        Dict d = page.dict;
        d.set("Annots", Object(kept));
        doc.set(page.id.num, page.id.generation, Object(d));
    }
    const auto r = tags::drop_object_refs(doc, {*annot});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, 1u);
    const auto after = elements(doc);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i].first != *holder) {
            // Elements with texts of their own are passed over, because an ancestor may lose them
            // along with the removed annotation. Those without such texts must be unchanged.
            if (!before[i].second.get("Alt") && !before[i].second.get("ActualText") &&
                !before[i].second.get("E")) {
                EXPECT_EQ(after[i].second, before[i].second) << after[i].first;
            }
            continue;
        }
        // The expected element is built from its earlier state. Its single kid is gone, so /K
        // disappears altogether, and the four text entries that could describe the annotation go
        // with it.
        Dict want = before[i].second;
        want.remove("K");
        for (const char* key : {"Alt", "ActualText", "T", "E"}) want.remove(key);
        EXPECT_EQ(after[i].second, want);
    }
    tk::TempDir dir;
    const auto out = dir.file("out.pdf");
    tk::write_file(out, redact_test::written(doc));
    expect_clean_check(out);
}

}  // namespace

}  // namespace forms_corpus_test
