// Comment properties and summaries: the fields read from hand-made dictionaries, the writer of
// author, subject and icon, and real files against qpdf's reading of them.

#include "quorvant_annot/info.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/writer.hpp"

#include "support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace info_test {

namespace {

using namespace annot_test;
namespace info = quorvant_annot::info;
namespace lookup = quorvant_annot::lookup;
namespace tk = quorvant_testkit;
using quorvant_annot::Meta;
using quorvant_annot::NoteIcon;
using quorvant_annot::Rgb;
using nlohmann::json;

// One page (object 3) listing objects 10, 11, … in order, one per dictionary text given.
Doc annots_doc(const std::vector<std::string>& dicts, std::string_view extra = "") {
    std::string list;
    std::string objects;
    for (std::size_t i = 0; i < dicts.size(); ++i) {
        // The entry at index i is object 10 + i, so tests can name objects directly: index 2 is
        // object 12. Objects passed in `extra` must use numbers beyond the last of these; the
        // tests here start them at 20.
        const std::string num = std::to_string(10 + i);
        list += num + " 0 R ";
        objects += num + " 0 obj " + dicts[i] + " endobj\n";
    }
    return doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                  "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                  "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" +
                  list + "] >> endobj\n" + objects + std::string(extra));
}

// Suits only dictionaries that are expected to read, because it unwraps the result with value().
// Refusals are tested by calling info::props directly.
info::Props props_of(const std::string& dict, std::string_view extra = "") {
    return info::props(annots_doc({dict}, extra), 0, 0).value();
}

TEST(Props, ColoursFillsWidthsIconsAndFlags) {
    // For a FreeText annotation /C is the background, so [1 1 0] arrives as the fill, while the
    // text colour comes from /DA. With no /DA the text is expected to be black at size 12, and
    // with no border entry the width is 0 rather than the 1 that Ink gets below.
    auto free_text = props_of("<< /Subtype /FreeText /C [1 1 0] >>");
    EXPECT_EQ(free_text.color, (Rgb{0, 0, 0}));
    EXPECT_EQ(free_text.fill, (Rgb{1, 1, 0}));
    EXPECT_EQ(free_text.font_size, 12.0);
    EXPECT_EQ(free_text.border_width, 0.0);
    EXPECT_TRUE(free_text.fillable);
    EXPECT_EQ(props_of("<< /Subtype /FreeText /Border [0 0 2] >>").border_width, 2.0);
    // Font sizes are capped: 900 in /DA reads as 400.
    EXPECT_EQ(props_of("<< /Subtype /FreeText /DA (/Helv 900 Tf 0 0 1 rg) >>").font_size, 400.0);

    struct Row {
        const char* dict;
        std::optional<Rgb> color;
        std::optional<Rgb> fill;
    };
    // Each row pins one rule for colour arrays. Four components are converted for /IC, so [0 0 0
    // 1] is black, but give no value for /C. One component is a grey repeated three times. A value
    // of 2 is clamped to 1, whereas 1e8 makes the whole colour unreadable. An element that is not
    // a number counts as 0, and an array of two gives no colour.
    const std::vector<Row> colours = {
        {"<< /Subtype /Square /C [0 0 0 1] /IC [0 0 0 1] >>", std::nullopt, Rgb{0, 0, 0}},
        {"<< /Subtype /Square /C [0.25 0.5 1] /IC [0.5] >>", Rgb{0.25, 0.5, 1}, Rgb{0.5, 0.5, 0.5}},
        {"<< /Subtype /Square /IC [2 0 0] >>", std::nullopt, Rgb{1, 0, 0}},
        {"<< /Subtype /Square /IC [1e8 0 0] >>", std::nullopt, std::nullopt},
        {"<< /Subtype /Square /IC [0 (x) 1 0] >>", std::nullopt, Rgb{0, 1, 0}},
        {"<< /Subtype /Square /IC [0 1] >>", std::nullopt, std::nullopt},
    };
    for (const Row& row : colours) {
        SCOPED_TRACE(row.dict);
        const auto p = props_of(row.dict);
        EXPECT_EQ(p.color, row.color);
        EXPECT_EQ(p.fill, row.fill);
    }

    // /CA is not followed through a reference: object 20 holds 0.5, yet the opacity stays at the
    // default 1.0.
    EXPECT_EQ(props_of("<< /Subtype /Square /CA 20 0 R >>", "20 0 obj 0.5 endobj\n").opacity, 1.0);
    EXPECT_EQ(props_of("<< /Subtype /Square /CA 0.5 >>").opacity, 0.5);
    // The lock is bit 128 of /F. A real number counts when it is whole, so 128.0 locks and 128.5
    // does not. Unlike /CA, /F is followed through a reference: 132 is 128 + 4, so the bit is set.
    EXPECT_TRUE(props_of("<< /Subtype /Square /F 128.0 >>").locked);
    EXPECT_FALSE(props_of("<< /Subtype /Square /F 128.5 >>").locked);
    EXPECT_TRUE(props_of("<< /Subtype /Square /F 20 0 R >>", "20 0 obj 132 endobj\n").locked);
    // A subtype without a border reports no width at all, which differs from the default of 1 for
    // Ink.
    EXPECT_EQ(props_of("<< /Subtype /Highlight >>").border_width, std::nullopt);
    EXPECT_EQ(props_of("<< /Subtype /Ink >>").border_width, 1.0);
    EXPECT_EQ(props_of("<< /Subtype /Ink /BS << /W 3 >> >>").border_width, 3.0);
    EXPECT_EQ(props_of("<< /Subtype /Text /Name /Star >>").icon, NoteIcon::Star);
    // An unknown icon name on a sticky note falls back to Note, while other subtypes have no icon
    // value.
    EXPECT_EQ(props_of("<< /Subtype /Text /Name /Smile >>").icon, NoteIcon::Note);
    EXPECT_EQ(props_of("<< /Subtype /Square >>").icon, std::nullopt);

    // /Subj is held in an object of its own to show that text fields follow references. /M comes
    // back as written, without being parsed as a date.
    const auto texts = props_of("<< /Subtype /Line /Rect [0 0 10 10] /C [1 0 0] /L [0 0 10 10] /T (Ann) /Subj 20 0 R "
                                "/M (D:2024) /LE [/OpenArrow /None] >>",
                                "20 0 obj (Check me) endobj\n");
    EXPECT_EQ(texts.author, "Ann");
    EXPECT_EQ(texts.subject, "Check me");
    EXPECT_EQ(texts.modified, "D:2024");
    EXPECT_THAT(texts.line_endings.value(),
                ::testing::ElementsAre(quorvant_annot::LineEnding::OpenArrow,
                                       quorvant_annot::LineEnding::None));
    EXPECT_TRUE(texts.redrawable);
    EXPECT_FALSE(props_of("<< /Subtype /Widget >>").redrawable);

    // Index 0 is the control. Index 1 is an array instead of a dictionary, index 2 has a string
    // where /Subtype needs a name, index 3 is past the end of the list, and page 1 does not exist.
    // Each of these must be reported as a failure.
    const Doc doc = annots_doc({"<< /Subtype /Square >>", "[1 2]", "<< /Subtype (Square) >>"});
    EXPECT_TRUE(info::props(doc, 0, 0));
    EXPECT_FALSE(info::props(doc, 0, 1));
    EXPECT_FALSE(info::props(doc, 0, 2));
    EXPECT_FALSE(info::props(doc, 0, 3));
    EXPECT_FALSE(info::props(doc, 1, 0));
}

// Serializes a value to its PDF syntax, so the tests can compare names, strings and references as
// plain text, such as "/Key" or "20 0 R".
std::string text_of(const Object& value) {
    std::vector<std::uint8_t> out;
    quorvant_cos::writer::serialize(value, out);
    return std::string(out.begin(), out.end());
}

TEST(SetInfo, WritesWhatIsGivenAndRedrawsOnlyForAnIcon) {
    const Meta meta{"", "D:20260101000000Z"};
    // Index 0 is a note with an appearance in object 20, index 1 a square that cannot take an
    // icon, and index 2 a note locked by /F 128.
    Doc doc = annots_doc({"<< /Subtype /Text /Rect [0 0 20 20] /T (Old) /AP << /N 20 0 R >> >>",
                          "<< /Subtype /Square /Rect [0 0 20 20] >>",
                          "<< /Subtype /Text /F 128 /T (Old) >>"},
                         "20 0 obj << /Subtype /Form /BBox [0 0 1 1] /Length 0 >> stream\n\n"
                         "endstream endobj\n");
    // An empty optional means "leave this field alone", not "clear it". Only the author is given
    // here, so /Subj must not appear, while /M is still stamped with the date from `meta`.
    ASSERT_TRUE(info::set_info(doc, 0, 0, std::string("Zoë"), std::nullopt, std::nullopt, meta));
    Dict d = lookup::annot_dict(doc, {10, 0});
    EXPECT_EQ(info::text_value(doc, d, "T"), "Zoë");
    // Not ASCII: UTF-16BE with its byte-order mark.
    EXPECT_TRUE(d.get("T")->as_string()->bytes.starts_with("\xFE\xFF"));
    EXPECT_EQ(d.get("Subj"), nullptr);
    EXPECT_EQ(text_of(*d.get("M")), "(D:20260101000000Z)");
    // Object 20 is still the normal appearance, which shows that a change of author does not
    // redraw the note.
    EXPECT_EQ(text_of(*doc.dict(*d.get("AP"))->get("N")), "20 0 R");

    ASSERT_TRUE(info::set_info(doc, 0, 0, std::nullopt, std::string("Topic"), NoteIcon::Key, meta));
    // The dictionary is fetched again after the second write, so the checks below see the new
    // state and not the one read before it.
    d = lookup::annot_dict(doc, {10, 0});
    EXPECT_EQ(text_of(*d.get("Subj")), "(Topic)");
    EXPECT_EQ(text_of(*d.get("Name")), "/Key");
    // An icon changes how the note looks, so /AP must now point to a different appearance from
    // object 20.
    EXPECT_NE(text_of(*doc.dict(*d.get("AP"))->get("N")), "20 0 R");

    // A copy of the square taken before the call. A refused edit must leave the object exactly as
    // it was, without even a new /M.
    const auto before_square = *doc.get(11);
    const auto icon = info::set_info(doc, 0, 1, std::nullopt, std::nullopt, NoteIcon::Key, meta);
    ASSERT_FALSE(icon);
    EXPECT_EQ(icon.error().message(), "only sticky notes have an icon");
    EXPECT_EQ(*doc.get(11), before_square);
    // The lock refuses the whole edit, so the old author must still be there afterwards.
    const auto locked = info::set_info(doc, 0, 2, std::string("New"), std::nullopt, std::nullopt, meta);
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().message(), "the comment is locked");
    EXPECT_EQ(info::text_value(doc, lookup::annot_dict(doc, {12, 0}), "T"), "Old");
}

TEST(InfoReaders, CommentSubtypesAndReferenceChains) {
    // Comment subtypes are defined by exclusion. Names outside this list count as comments, even
    // an unknown one such as "Odd", and the comparison is case-sensitive: "link" is a comment,
    // "Link" is not.
    for (const char* name : {"3D", "Link", "Popup", "Movie", "Widget", "Screen", "TrapNet",
                             "RichMedia", "Watermark", "PrinterMark"})
        EXPECT_FALSE(info::is_comment_subtype(name)) << name;
    for (const char* name : {"Text", "FreeText", "Sound", "FileAttachment", "Redact", "link", "Odd"})
        EXPECT_TRUE(info::is_comment_subtype(name)) << name;

    // Objects 20 to 31 each hold a reference to the next number, and object 32 does not exist.
    // Starting from 28 the walk goes 29, 30, 31, 32 and ends on the missing object's reference.
    // Starting from 20 it stops after eight steps, at 28.
    std::string chain;
    for (int i = 20; i < 32; ++i)
        chain += std::to_string(i) + " 0 obj " + std::to_string(i + 1) + " 0 R endobj\n";
    const Doc doc = annots_doc({"<< /Subtype /Square >>"}, chain);
    EXPECT_EQ(info::final_ref(doc, {10, 0}), (ObjRef{10, 0}));
    EXPECT_EQ(info::final_ref(doc, {28, 0}), (ObjRef{32, 0}));
    // Eight fetches at most, even when the last one found yet another reference.
    EXPECT_EQ(info::final_ref(doc, {20, 0}), (ObjRef{28, 0}));
}

TEST(Summaries, RowsIndexesRepliesAndFields) {
    // The link (10) and the popup (11) give no rows but still take up indexes, so the note 12 is
    // at index 2 on page 0. Object 12 is listed by both pages, and object 18 by neither, though 16
    // replies to it. Several entries are malformed on purpose: a /Rect of three numbers, a
    // fractional /F, and point lists with a number left over.
    const Doc doc = doc_of(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R] >> "
        "endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /Annots [15 0 R 12 0 R 16 0 R 17 0 R] >> endobj\n"
        "10 0 obj << /Subtype /Link /Rect [0 0 1 1] >> endobj\n"
        "11 0 obj << /Subtype /Popup >> endobj\n"
        "12 0 obj << /Subtype /Text /Rect [100 200 50 20] /NM (note) /T (Ann) "
        "/Contents (a\\r\\nb\\rc) /F 16.5 >> endobj\n"
        "13 0 obj << /Subtype /FreeText /Rect [0 0 10 700] /C [1 0 0] /DA (/Helv 12 Tf 0 0 1 rg) "
        "/IT /FreeTextCallout /F 144 >> endobj\n"
        "14 0 obj << /Subtype /FreeText /Rect [0 0 10] /C [1 0 0] /DA (1 rg) /RT /Group "
        "/IT (NotAName) >> endobj\n"
        "15 0 obj << /Subtype /Text /IRT 12 0 R /State (Accepted) /Rect [0 0 1 1] >> endobj\n"
        "16 0 obj << /Subtype /Line /L [10 10 200 10] /Rect [0 0 1 900] /IRT 18 0 R >> endobj\n"
        "17 0 obj << /Subtype /Polygon /Vertices [1 2 3 4 5] /QuadPoints [1 2 3 4 5 6 7 8 9] "
        "/Rect [0 0 1 900] >> endobj\n"
        "18 0 obj << /Subtype /Square /NM (unlisted) >> endobj\n");
    const auto rows = info::summaries(doc);
    std::vector<std::tuple<std::size_t, std::size_t, std::string>> order;
    for (const auto& r : rows)
        order.emplace_back(r.page, r.index, r.subtype);
    // Page 0 by top: 700 (13), 200 (12), 0 (14); page 1: the two at 900 in /Annots order, then
    // 200 (12 again), then 1 (15).
    using T = std::tuple<std::size_t, std::size_t, std::string>;
    EXPECT_THAT(order, ::testing::ElementsAre(T{0, 3, "FreeText"}, T{0, 2, "Text"},
                                              T{0, 4, "FreeText"}, T{1, 2, "Line"},
                                              T{1, 3, "Polygon"}, T{1, 1, "Text"},
                                              T{1, 0, "Text"}));
    // The callout's colour is the blue from /DA, not the red in /C, which is its background. /F
    // 144 is 128 + 16, so the row is both locked and upright.
    const auto& callout = rows[0];
    EXPECT_EQ(callout.color, (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(callout.intent, "FreeTextCallout");
    EXPECT_TRUE(callout.locked);
    EXPECT_TRUE(callout.upright);
    // The corners of /Rect are sorted, so [100 200 50 20] becomes 50 20 100 200 and the row sorts
    // by its top edge of 200. In /Contents both CR LF and a lone CR become one line feed. /F 16.5
    // still gives an upright row, although props above finds no lock in 128.5.
    const auto& note = rows[1];
    EXPECT_EQ(note.rect, (std::array<float, 4>{50, 20, 100, 200}));
    EXPECT_EQ(note.contents, "a\nb\nc");
    EXPECT_EQ(note.author, "Ann");
    EXPECT_TRUE(note.upright);
    EXPECT_FALSE(note.locked);
    // A /Rect of three numbers reads as all zeros, which puts this row last on its page. The
    // single operand in "1 rg" gives no text colour, so /C is used instead. /RT /Group marks the
    // row as grouped even without /IRT, and an /IT that is not a name is ignored.
    const auto& plain = rows[2];
    EXPECT_EQ(plain.rect, (std::array<float, 4>{}));
    EXPECT_EQ(plain.color, (std::array<float, 3>{1, 0, 0}));
    EXPECT_TRUE(plain.grouped);
    EXPECT_EQ(plain.intent, std::nullopt);
    // The parent, object 18, is on no page, so there is no position to point at. Its /NM can still
    // be read from the object itself.
    const auto& line = rows[3];
    EXPECT_THAT(line.points, ::testing::ElementsAre(std::array<float, 2>{10, 10},
                                                    std::array<float, 2>{200, 10}));
    EXPECT_EQ(line.reply_to, std::nullopt);
    EXPECT_EQ(line.reply_to_nm, "unlisted");
    // Incomplete groups are dropped: five numbers make two points with one left over, and nine
    // make one quad of eight.
    const auto& polygon = rows[4];
    EXPECT_EQ(polygon.points.size(), 2u);
    EXPECT_EQ(polygon.quads.size(), 1u);
    // Both rows of the note shared by two pages exist; the reply points at its first listing.
    const auto& state = rows[6];
    EXPECT_EQ(state.reply_to, (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(state.reply_to_nm, "note");
    EXPECT_EQ(state.state, "Accepted");
}

// qpdf's reading of a file's comments: (page, index) → subtype, rectangle and /IRT target.
struct QpdfRow {
    std::string subtype;
    // Sorted as left, bottom, right, top; stays all zero when /Rect is not an array of four.
    std::array<double, 4> rect{};
    std::optional<std::pair<std::size_t, std::size_t>> reply_to;
};

// Works in two passes over qpdf's JSON. The first collects every page's /Annots entries and where
// each reference is first listed; the second builds the rows. They cannot be merged, because a
// reply may come before its parent or sit on an earlier page.
std::map<std::pair<std::size_t, std::size_t>, QpdfRow> qpdf_rows(const std::string& path) {
    const auto r = tk::run_tool({"qpdf", "--json=2", "--json-key=qpdf", "--json-key=pages", path});
    // 3: read with warnings (damaged files qpdf repairs).
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 3) << r.err;
    const json j = json::parse(r.out);
    // In version 2 of qpdf's JSON, "qpdf" is an array whose second element maps keys such as
    // "obj:12 0 R" to objects.
    const json& objects = j["qpdf"][1];
    // Follows references, which the JSON writes as strings like "12 0 R", for at most eight steps,
    // so a cycle ends. A reference to an object that is not there gives null, which the callers'
    // type checks then turn away.
    auto value = [&](const json& v) -> json {
        json cur = v;
        for (int i = 0; i < 8 && cur.is_string() && cur.get<std::string>().ends_with(" R"); ++i) {
            const std::string key = "obj:" + cur.get<std::string>();
            if (!objects.contains(key)) return json();
            const json& o = objects[key];
            cur = o.contains("value") ? o["value"] : o; // a stream stays {"stream": …}
        }
        return cur;
    };
    std::map<std::string, std::pair<std::size_t, std::size_t>> first;
    std::vector<std::vector<json>> entries;
    for (std::size_t p = 0; p < j["pages"].size(); ++p) {
        const json page = value(j["pages"][p]["object"]);
        const json list = page.is_object() && page.contains("/Annots") ? value(page["/Annots"])
                                                                         : json::array();
        // Added before the check below, so that a page without a usable list still has its slot
        // and positions in `entries` remain page numbers.
        entries.emplace_back();
        if (!list.is_array()) continue;
        for (std::size_t i = 0; i < list.size(); ++i) {
            entries.back().push_back(list[i]);
            // try_emplace keeps the earliest position of an annotation listed more than once,
            // which is where summaries points a reply as well. A dictionary written directly in
            // the array has no reference, so nothing can reply to it.
            if (list[i].is_string()) first.try_emplace(list[i].get<std::string>(), p, i);
        }
    }
    std::map<std::pair<std::size_t, std::size_t>, QpdfRow> out;
    for (std::size_t p = 0; p < entries.size(); ++p) {
        for (std::size_t i = 0; i < entries[p].size(); ++i) {
            const json a = value(entries[p][i]);
            json d = a.is_object() && a.contains("stream") ? a["stream"]["dict"] : a;
            if (!d.is_object() || !d.contains("/Subtype") || !d["/Subtype"].is_string()) continue;
            // Names keep their slash in the JSON: "/Square" becomes "Square".
            const std::string subtype = d["/Subtype"].get<std::string>().substr(1);
            // This is the library's own filter, so the comparison cannot show a mistake in it; the
            // InfoReaders test pins which names it accepts.
            if (!info::is_comment_subtype(subtype)) continue;
            QpdfRow row;
            row.subtype = subtype;
            const json rect = d.contains("/Rect") ? value(d["/Rect"]) : json();
            if (rect.is_array() && rect.size() == 4) {
                std::array<double, 4> v{};
                for (std::size_t k = 0; k < 4; ++k) {
                    const json n = value(rect[k]);
                    // A corner that is not a number counts as 0, and the other three are kept.
                    v[k] = n.is_number() ? n.get<double>() : 0;
                }
                row.rect = {std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                            std::max(v[1], v[3])};
            }
            if (d.contains("/IRT") && d["/IRT"].is_string()) {
                // Looked up by the reference as written, without following it. A parent that no
                // page lists leaves reply_to empty.
                if (const auto it = first.find(d["/IRT"].get<std::string>()); it != first.end())
                    row.reply_to = it->second;
            }
            // The key uses the index in the full /Annots array, counting skipped links and popups,
            // to match the index in a summaries row.
            out[{p, i}] = row;
        }
    }
    return out;
}

std::vector<std::string> annotated_corpus_files() {
    // If the manifest cannot be opened the loop reads nothing and the list comes back empty, which
    // the caller's check turns into a failure.
    std::ifstream manifest(tk::corpus_dir() / "MANIFEST.tsv");
    std::vector<std::string> out;
    std::string line;
    while (std::getline(manifest, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t'))
            cols.push_back(col);
        // Encrypted files are read by qpdf decrypted but here without a password.
        if (cols.size() > 8 && cols[8].find("annots:") != std::string::npos &&
            cols[8].find("enc:") == std::string::npos && !cols[0].starts_with("long/"))
            out.push_back(cols[0]);
    }
    return out;
}

TEST(Summaries, AgreeWithQpdfOnEveryAnnotatedCorpusFile) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    const auto files = annotated_corpus_files();
    ASSERT_FALSE(files.empty());
    for (const std::string& rel : files) {
        SCOPED_TRACE(rel);
        const std::string path = (tk::corpus_dir() / rel).string();
        const Doc doc = open_corpus(rel);
        const auto ours = info::summaries(doc);
        const auto theirs = qpdf_rows(path);
        // Equal counts together with a lookup of each of our rows show that neither side has a
        // comment the other lacks. The assertion ends the whole test, so later files are not
        // compared after a mismatch.
        ASSERT_EQ(ours.size(), theirs.size());
        for (const auto& row : ours) {
            const auto it = theirs.find({row.page, row.index});
            ASSERT_NE(it, theirs.end()) << row.page << " " << row.index;
            EXPECT_EQ(row.subtype, it->second.subtype);
            for (std::size_t k = 0; k < 4; ++k) {
                const double v = row.rect[k];
                // Rows hold floats and qpdf's values are doubles, so the tolerance grows with the
                // coordinate: at 700 it is about 0.7.
                EXPECT_NEAR(v, it->second.rect[k], 1e-3 * (1 + std::fabs(v)));
            }
            EXPECT_EQ(row.reply_to, it->second.reply_to);
        }
        // qpdf_rows returns a map sorted by position, so it says nothing about display order. That
        // is checked here: pages ascend, and within a page the top edge never rises, with ties
        // allowed.
        for (std::size_t i = 1; i < ours.size(); ++i) {
            EXPECT_TRUE(ours[i - 1].page < ours[i].page ||
                        (ours[i - 1].page == ours[i].page &&
                         ours[i - 1].rect[3] >= ours[i].rect[3]));
        }
    }
}

TEST(Props, CorpusCommentsAgreeWithQpdf) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    for (const char* rel :
         {"pdfjs/tracemonkey_with_annotations.pdf", "pdfjs/annotation-square-circle.pdf",
          "pdfjs/annotation-line.pdf", "qpdf/annotations-rotated-180.pdf"}) {
        SCOPED_TRACE(rel);
        const std::string path = (tk::corpus_dir() / rel).string();
        const Doc doc = open_corpus(rel);
        const auto r =
            tk::run_tool({"qpdf", "--json=2", "--json-key=qpdf", "--json-key=pages", path});
        const json j = json::parse(r.out);
        const json& objects = j["qpdf"][1];
        std::size_t checked = 0;
        for (std::size_t p = 0; p < j["pages"].size(); ++p) {
            const auto& page = objects["obj:" + j["pages"][p]["object"].get<std::string>()]["value"];
            if (!page.contains("/Annots")) continue;
            json list = page["/Annots"];
            // /Annots may itself be a reference to the array; one step is followed here.
            if (list.is_string()) list = objects["obj:" + list.get<std::string>()]["value"];
            for (std::size_t i = 0; i < list.size(); ++i) {
                const json d = list[i].is_string()
                                   ? objects["obj:" + list[i].get<std::string>()]["value"]
                                   : list[i];
                // Entries are not filtered by subtype: links and popups must read too, and i is
                // the same raw index on both sides.
                const auto props = info::props(doc, p, i);
                ASSERT_TRUE(props);
                ++checked;
                EXPECT_EQ("/" + props->subtype, d.value("/Subtype", ""));
                // Limited to a direct number, since props does not follow a reference here and
                // would give the default opacity.
                if (d.contains("/CA") && d["/CA"].is_number()) {
                    EXPECT_NEAR(props->opacity, d["/CA"].get<double>(), 1e-9);
                }
                // FreeText is left out because its /C is reported as the fill. Only arrays of
                // three can be compared without converting the colour.
                if (props->subtype != "FreeText" && d.contains("/C") && d["/C"].size() == 3) {
                    ASSERT_TRUE(props->color);
                    for (std::size_t k = 0; k < 3; ++k)
                        EXPECT_NEAR((*props->color)[k], d["/C"][k].get<double>(), 1e-9);
                }
                // qpdf's JSON marks text strings with "u:" before the UTF-8 text, so those two
                // characters are dropped before comparing.
                if (d.contains("/T") && d["/T"].is_string() &&
                    d["/T"].get<std::string>().starts_with("u:")) {
                    EXPECT_EQ(props->author, d["/T"].get<std::string>().substr(2));
                }
                // A missing /F, or one that is not an integer in the JSON, counts as no flags, so
                // the comment is expected to be unlocked.
                const auto f = d.contains("/F") && d["/F"].is_number_integer()
                                   ? d["/F"].get<std::int64_t>()
                                   : 0;
                EXPECT_EQ(props->locked, (f & 128) != 0);
                if (d.contains("/LE") && d["/LE"].is_array() && props->line_endings) {
                    for (std::size_t k = 0; k < d["/LE"].size(); ++k)
                        EXPECT_EQ("/" + std::string((*props->line_endings)[k].name()),
                                  d["/LE"][k].get<std::string>());
                }
            }
        }
        // Without this, a file whose annotations were not found would pass with nothing compared.
        EXPECT_GT(checked, 0u);
    }
}

} // namespace

}  // namespace info_test
