// The widget records and the page walk on the real files of the corpus, checked against qpdf's
// JSON view of the same files.

#include "quorvant_forms/read.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corpus_test {

namespace {

namespace read = quorvant_forms::read;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;
using Json = nlohmann::json;

// Gives nothing when the document can't be opened; the corpus loops take that as a reason to skip
// the file.
std::optional<Document> open_file(const std::filesystem::path& path) {
    const std::string file_text = quorvant_testkit::read_file(path.string());
    auto bytes =
        std::make_shared<const std::vector<std::uint8_t>>(file_text.begin(), file_text.end());
    auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

// "12 0 R" as a reference.
std::optional<ObjRef> ref_of(const Json& j) {
    if (!j.is_string()) return std::nullopt;
    unsigned num = 0;
    unsigned gen = 0;
    char r = 0;
    // All three parts must be read: "12 0 R" gives 12, 0 and 'R', while a name such as "/Off"
    // fails at the first number.
    if (std::sscanf(j.get<std::string>().c_str(), "%u %u %c", &num, &gen, &r) != 3 || r != 'R')
        return std::nullopt;
    return ObjRef{num, static_cast<std::uint16_t>(gen)};
}

// qpdf's JSON, or none when it fails on the file.
std::optional<Json> qpdf_json(const std::filesystem::path& path,
                              std::initializer_list<const char*> keys) {
    // Version 2 of the JSON format puts the objects under the "qpdf" key. Naming the keys keeps
    // the output to the parts a test reads.
    std::vector<std::string> argv{"qpdf", "--json=2"};
    for (const char* k : keys)
        argv.push_back(std::string("--json-key=") + k);
    argv.push_back(path.string());
    const auto run = quorvant_testkit::run_tool(argv);
    // qpdf exits with 3 when it had warnings but still wrote its output, so such files are
    // compared too.
    if (run.exit_code != 0 && run.exit_code != 3) return std::nullopt;
    // Parsing without exceptions turns malformed output into a discarded value, which is tested
    // next.
    auto j = Json::parse(run.out, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

// The values of qpdf's object listing, by "obj:N G R" key; streams give their dictionary.
struct Objects {
    // The pointers lead into the listing given to the constructor, so that JSON must outlive this
    // object and stay unchanged.
    std::map<std::string, const Json*> by_key;

    explicit Objects(const Json& listing) {
        if (!listing.is_object()) return;
        for (const auto& [key, value] : listing.items()) {
            if (value.contains("value"))
                by_key[key] = &value["value"];
            else if (value.contains("stream") && value["stream"].contains("dict"))
                by_key[key] = &value["stream"]["dict"];
        }
    }
    // `j` itself, or the object a reference string names.
    const Json* resolve(const Json& j) const {
        // Follows one reference only. Null means the listing has no such object, so callers check
        // for it before reading on.
        if (const auto r = ref_of(j)) {
            const auto it = by_key.find("obj:" + r->to_string());
            return it == by_key.end() ? nullptr : it->second;
        }
        return &j;
    }
};

// The normalised /Rect as qpdf reads the widget: zeros unless four numbers.
std::array<double, 4> qpdf_rect(const Objects& objects, const Json& widget) {
    if (!widget.contains("/Rect")) return {};
    const Json* rect = objects.resolve(widget["/Rect"]);
    if (rect == nullptr || !rect->is_array() || rect->size() != 4) return {};
    // Each number may itself be a reference. One that is missing or not a number makes the whole
    // rectangle zero, not just its own place.
    std::array<double, 4> v{};
    for (std::size_t i = 0; i < 4; ++i) {
        const Json* n = objects.resolve((*rect)[i]);
        if (n == nullptr || !n->is_number()) return {};
        v[i] = n->get<double>();
    }
    // Puts the lower corner first: [90 20 10 5] becomes [10 5 90 20].
    return {std::fmin(v[0], v[2]), std::fmin(v[1], v[3]), std::fmax(v[0], v[2]),
            std::fmax(v[1], v[3])};
}

// The keys of /AP /N that are not Off, as name texts, in qpdf's listing order.
std::vector<std::string> qpdf_on_states(const Objects& objects, const Json& widget) {
    std::vector<std::string> out;
    if (!widget.contains("/AP")) return out;
    const Json* ap = objects.resolve(widget["/AP"]);
    if (ap == nullptr || !ap->is_object() || !ap->contains("/N")) return out;
    const auto n_ref = ref_of((*ap)["/N"]);
    // A single appearance stream names no states.
    if (n_ref && objects.by_key.contains("obj:" + n_ref->to_string())) {
        // Objects keeps just the dictionary of a stream, so an appearance stream would look like a
        // dictionary of states. /BBox or /Subtype tells it apart; without this test its keys would
        // be taken for state names.
        const auto& raw = objects.by_key.at("obj:" + n_ref->to_string());
        if (raw->contains("/BBox") || raw->contains("/Subtype")) return out;
    }
    const Json* n = objects.resolve((*ap)["/N"]);
    if (n == nullptr || !n->is_object()) return out;
    for (const auto& [key, value] : n->items()) {
        // Drops the leading slash, then decodes and encodes again, so that both sides use one
        // spelling: "/A#41" becomes "AA".
        std::string text = quorvant_forms::name_text(quorvant_forms::name_bytes(key.substr(1)));
        if (text != "Off") out.push_back(std::move(text));
    }
    return out;
}

// The push button bit is tested before the radio bit, so a button with both is a push button. A
// missing or unknown type falls through to Text.
quorvant_forms::FieldKind kind_of(const std::string& type, std::uint32_t flags) {
    using quorvant_forms::FieldKind;
    if (type == "/Btn") {
        if (flags & 0x10000) return FieldKind::PushButton;
        return (flags & 0x8000) ? FieldKind::Radio : FieldKind::CheckBox;
    }
    if (type == "/Ch") return (flags & 0x20000) ? FieldKind::Combo : FieldKind::List;
    if (type == "/Sig") return FieldKind::Signature;
    return FieldKind::Text;
}

// Each widget's page from our own walk: the first page, in order, whose /Annots lists it.
read::PageOfWidget pages_of(const Document& doc) {
    read::PageOfWidget out;
    const auto root = doc.root();
    if (!root) return out;
    const auto catalog = doc.dict(quorvant_cos::Object(*root));
    if (!catalog) return out;
    const auto pages = catalog->reference("Pages");
    if (!pages) return out;
    // The walk takes a list of nodes to start from; here that is the root of the page tree alone.
    read::PageWalk walk(doc, quorvant_cos::Array{quorvant_cos::Object(*pages)});
    std::uint64_t index = 0;
    while (const auto page = walk.next()) {
        if (const auto dict = doc.dict(quorvant_cos::Object(*page))) {
            if (const auto* annots = dict->get("Annots")) {
                const auto list = doc.resolve(*annots);
                // try_emplace leaves an existing entry alone, so a widget listed on two pages
                // keeps the first.
                if (const auto* items = list->as_array())
                    for (const auto& item : *items)
                        if (const auto r = item.as_ref()) out.try_emplace(*r, index);
            }
        }
        // Counts every page the walk gives, also one without annotations or with an unreadable
        // dictionary. Otherwise later pages would get too low an index.
        ++index;
    }
    return out;
}

// The references of the pages in walk order, or an empty list when the catalog or its /Pages
// reference can't be reached.
std::vector<std::string> walk_pages(const Document& doc) {
    std::vector<std::string> out;
    const auto root = doc.root();
    if (!root) return out;
    const auto catalog = doc.dict(quorvant_cos::Object(*root));
    if (!catalog) return out;
    const auto pages = catalog->reference("Pages");
    if (!pages) return out;
    read::PageWalk walk(doc, quorvant_cos::Array{quorvant_cos::Object(*pages)});
    while (const auto page = walk.next())
        out.push_back(page->to_string());
    return out;
}

class WidgetRecordCorpus : public ::testing::TestWithParam<int> {};

// Takes the field's kind and flags from qpdf and the page from our own walk, has widget_record
// build the record, and compares that with the widget's dictionary in qpdf's listing.
TEST_P(WidgetRecordCorpus, EveryWidgetAgreesWithQpdf) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    std::size_t files = 0;
    std::size_t widgets = 0;
    std::size_t on_states = 0;
    for (const auto& entry : quorvant_testkit::corpus_shard(GetParam(), 4)) {
        const auto& file = entry.get();
        if (!file.has_feature("acroform")) continue;
        SCOPED_TRACE(file.rel);
        const auto doc = open_file(file.path);
        if (!doc) continue; // encrypted without its password, or beyond repair
        const auto pages = pages_of(*doc);
        const auto json = qpdf_json(file.path, {"acroform", "qpdf"});
        if (!json || !json->contains("acroform") || !json->contains("qpdf")) continue;
        // The second element of the array holds the objects. Objects points into this JSON, which
        // stays alive until the file is done.
        const Objects objects((*json)["qpdf"][1]);
        ++files;
        for (const auto& field : (*json)["acroform"]["fields"]) {
            const auto field_ref = ref_of(field["object"]);
            const auto widget_ref = ref_of(field["annotation"]["object"]);
            if (!field_ref || !widget_ref) continue;
            SCOPED_TRACE(widget_ref->to_string());
            const auto flags = static_cast<std::uint32_t>(field.value("fieldflags", 0));
            const auto kind = kind_of(field.value("fieldtype", ""), flags);
            const auto field_dict =
                doc->dict(quorvant_cos::Object(*field_ref)).value_or(quorvant_cos::Dict{});
            // Just one widget is asked for, so the result holds one record, or none when the
            // reference leads to no dictionary.
            const std::array refs{*widget_ref};
            const auto got = read::widget_record(*doc, *field_ref, kind, flags, std::nullopt,
                                                 field_dict, pages, refs);
            const Json* widget = objects.resolve(field["annotation"]["object"]);
            if (widget == nullptr || !widget->is_object()) {
                EXPECT_TRUE(got.empty());
                continue;
            }
            ASSERT_EQ(got.size(), 1u);
            ++widgets;
            const auto& w = got[0];
            const auto rect = qpdf_rect(objects, *widget);
            for (std::size_t i = 0; i < 4; ++i)
                EXPECT_NEAR(w.rect[i], rect[i], 1e-9) << i;
            // qpdf counts pages from 1 and the record from 0, so 3 must match index 2. A missing
            // key reads as 0 and expects no page.
            const int page = field.value("pageposfrom1", 0);
            if (page >= 1) {
                EXPECT_EQ(w.page, static_cast<std::uint64_t>(page - 1));
            } else {
                EXPECT_FALSE(w.page.has_value());
            }
            const auto annotation_flags = field["annotation"].value("annotationflags", 0);
            // Of the annotation flags, Hidden (2) and NoView (32) each make a widget hidden, and
            // Locked (128) makes it locked. A value of 4, Print alone, gives neither.
            EXPECT_EQ(w.hidden, (annotation_flags & (2 | 32)) != 0);
            EXPECT_EQ(w.locked, (annotation_flags & 128) != 0);
            // Checked in one direction: a read-only field must give a read-only widget, but
            // nothing is asked of the widget when the field's flag is off.
            if (flags & 1) {
                EXPECT_TRUE(w.read_only);
            }
            using quorvant_forms::FieldKind;
            if (kind == FieldKind::CheckBox || kind == FieldKind::Radio) {
                const auto states = qpdf_on_states(objects, *widget);
                if (w.on_state) ++on_states;
                // qpdf lists a dictionary's keys sorted; with one state the orders agree.
                if (states.size() == 1) {
                    EXPECT_EQ(w.on_state, states[0]);
                } else if (states.empty()) {
                    EXPECT_FALSE(w.on_state.has_value());
                } else {
                    // With several states the sorted listing can't tell which one was written
                    // first, so the record's state need only be among them.
                    ASSERT_TRUE(w.on_state.has_value());
                    EXPECT_NE(std::find(states.begin(), states.end(), *w.on_state), states.end());
                }
            } else {
                EXPECT_FALSE(w.on_state.has_value());
            }
        }
    }
    RecordProperty("files", static_cast<int>(files));
    RecordProperty("widgets", static_cast<int>(widgets));
    RecordProperty("on_states", static_cast<int>(on_states));
    // Skipped files raise no failure, so without this a shard that compared nothing would pass.
    EXPECT_GT(widgets, 0u) << "no widget of " << files << " files compared";
}

// The range ends before 4, giving shards 0 to 3. It must match the 4 passed to corpus_shard, or
// part of the corpus would go untested.
INSTANTIATE_TEST_SUITE_P(Shards, WidgetRecordCorpus, ::testing::Range(0, 4));

// Files whose page list qpdf repairs into something other than the tree as written, with the
// reason; none of the corpus at present.
const std::map<std::string, std::string>& repaired_differently() {
    static const std::map<std::string, std::string> files = {};
    return files;
}

// Our walk and qpdf's page list of one file; false when either cannot read it.
bool expect_qpdf_pages(const std::filesystem::path& path, const std::string& rel) {
    const auto doc = open_file(path);
    if (!doc) return false;
    const auto got = walk_pages(*doc);
    const auto json = qpdf_json(path, {"pages"});
    if (!json || !json->contains("pages")) return false;
    std::vector<std::string> want;
    for (const auto& page : (*json)["pages"])
        if (const auto r = ref_of(page["object"])) want.push_back(r->to_string());
    // A file listed as repaired differently must really differ. Once the lists agree the test
    // fails and prints the recorded reason, so an outdated entry doesn't go unnoticed.
    if (const auto known = repaired_differently().find(rel);
        known != repaired_differently().end()) {
        EXPECT_NE(got, want) << "qpdf now agrees: " << known->second;
        return true;
    }
    EXPECT_EQ(got, want);
    return true;
}

class PageWalkCorpus : public ::testing::TestWithParam<int> {};

TEST_P(PageWalkCorpus, PagesComeInQpdfsOrder) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    std::size_t compared = 0;
    for (const auto& entry : quorvant_testkit::corpus_shard(GetParam(), 4)) {
        const auto& file = entry.get();
        SCOPED_TRACE(file.rel);
        // Counts the files that could be compared, whether or not they agreed.
        if (expect_qpdf_pages(file.path, file.rel)) ++compared;
    }
    RecordProperty("files", static_cast<int>(compared));
    EXPECT_GT(compared, 0u);
}

TEST(PageWalkLong, ManualOfThirteenHundredPagesComesInQpdfsOrder) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    const auto path = quorvant_testkit::corpus_dir() / "long/pgfmanual.pdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
    EXPECT_TRUE(expect_qpdf_pages(path, "long/pgfmanual.pdf"));
    const auto doc = open_file(path);
    ASSERT_TRUE(doc.has_value());
    // A fixed count, so the length of the walk is also checked without relying on qpdf.
    EXPECT_EQ(walk_pages(*doc).size(), 1321u);
}

// Uses the same four shards as the widget test, and again the range has to fit the count given to
// corpus_shard.
INSTANTIATE_TEST_SUITE_P(Shards, PageWalkCorpus, ::testing::Range(0, 4));

} // namespace

}  // namespace corpus_test
