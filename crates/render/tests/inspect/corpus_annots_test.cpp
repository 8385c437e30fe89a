// The annotation and field lists of the corpus files against qpdf's JSON: per page the listed
// annotations, their rectangles and texts; per field its full name, kind, value and page.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <algorithm>
#include <tuple>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "quorvant_render/inspect_core.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace corpus_annots_test {

namespace {

using namespace quorvant_render::inspect;
using nlohmann::json;

// Takes the text between the first two single quotes and cuts it at its first space: 'pw (user)'
// gives "pw". ' (user)' gives an empty string, which is still a password to pass on, unlike the
// nullopt returned for text without quotes.
std::optional<std::string> manifest_password(const std::string& text) {
    if (text.size() < 2 || text.front() != '\'') return std::nullopt;
    auto end = text.find('\'', 1);
    if (end == std::string::npos) return std::nullopt;
    auto inner = text.substr(1, end - 1);
    if (auto space = inner.find(' '); space != std::string::npos) inner = inner.substr(0, space);
    return inner;
}

// The range constructor turns each char into a uint8_t, so bytes above 127 keep their bit pattern.
// The text itself is copied and may go away afterwards.
core::SharedBytes read_bytes(const std::string& path) {
    const std::string file_text = quorvant_testkit::read_file(path);
    return std::make_shared<const std::vector<std::uint8_t>>(file_text.begin(), file_text.end());
}

// qpdf writes a reference as "12 0 R". The shortest one, "1 0 R", has five characters, hence the
// size test. The leading digit tells references from text and names, which start with "u:" or "/",
// even when such a text happens to end in " R".
bool is_ref(const json& v) {
    if (!v.is_string()) return false;
    const std::string s = v.get<std::string>();
    return s.size() > 4 && s.ends_with(" R") && std::isdigit(static_cast<unsigned char>(s[0]));
}

// qpdf's JSON of one file: its objects and pages.
struct Peer {
    // Keyed by "obj:N G R"; an entry holds either a "value" or a "stream" with its "dict".
    json objects;
    json pages;
    // The field entries of qpdf's acroform section; null when that section has none, so test for
    // an array before looping.
    json fields;

    // A value with references followed (a stream reads as its dictionary).
    json resolve(const json& v, int depth = 0) const {
        // The depth limit ends a chain of references that loops. Past 16 steps the reference
        // string itself comes back, which callers then turn down because it is no dictionary,
        // array or number.
        if (!is_ref(v) || depth > 16) return v;
        const std::string key = "obj:" + v.get<std::string>();
        // A reference to an object the file does not hold reads as null, the same as an absent
        // value.
        if (!objects.contains(key)) return json();
        const json& o = objects[key];
        if (o.contains("value")) return resolve(o["value"], depth + 1);
        if (o.contains("stream")) return o["stream"]["dict"];
        return json();
    }
};

// Runs qpdf once for one file. Nothing comes back when the tool fails or its output is not JSON,
// and the corpus loops then pass over the file instead of failing.
std::optional<Peer> peer(const std::string& path, const std::optional<std::string>& pw) {
    std::vector<std::string> argv{"qpdf", "--json=2", "--json-key=qpdf", "--json-key=pages",
                                  "--json-key=acroform"};
    if (pw) argv.push_back("--password=" + *pw);
    argv.push_back(path);
    const auto r = quorvant_testkit::run_tool(argv);
    // qpdf exits with 3 when it succeeded with warnings, and its output is still usable. Damaged
    // corpus files would drop out of the comparison without this.
    if (r.exit_code != 0 && r.exit_code != 3) return std::nullopt;
    // With exceptions switched off, a parse error gives a discarded value, tested on the next
    // line.
    auto doc = json::parse(r.out, nullptr, false);
    if (doc.is_discarded()) return std::nullopt;
    // In version 2 of the JSON, "qpdf" is an array of two: a header, then the object map. doc is
    // not const, so operator[] gives null for a missing key rather than failing.
    return Peer{doc["qpdf"][1], doc["pages"], doc["acroform"]["fields"]};
}

// A qpdf text string as inspection reads it: line breaks made LF, NUL and white space trimmed,
// empty as absent. Nothing for a binary string (compared no further).
std::optional<std::optional<std::string>> peer_text(const json& v) {
    // The two levels of optional differ in meaning: an outer nullopt means "do not compare", an
    // inner one means "the text is absent", which the caller does compare. A null, as from a
    // missing key, is the second case.
    if (v.is_null()) return std::optional<std::string>{};
    if (!v.is_string()) return std::nullopt;
    std::string s = v.get<std::string>();
    if (!s.starts_with("u:")) return std::nullopt;
    s = s.substr(2);
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both CR LF and a lone CR become one LF, so "a\r\nb\rc" turns into "a\nb\nc". The extra
        // step over the LF keeps a pair from counting as two breaks.
        if (s[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    // isspace is undefined for negative values, which UTF-8 bytes are where char is signed, so the
    // cast has to stay.
    const auto blank = [](char c) { return c == '\0' || std::isspace(static_cast<unsigned char>(c)); };
    while (!out.empty() && blank(out.back())) out.pop_back();
    std::size_t b = 0;
    while (b < out.size() && blank(out[b])) ++b;
    out = out.substr(b);
    // Text made only of blanks ends up here too, and counts as absent.
    if (out.empty()) return std::optional<std::string>{};
    return std::optional<std::string>{out};
}

// Subtypes left out of the expected list. The final count in compare_annotations includes all of
// inspection's annotations, so one of these listed there would make the sizes differ.
bool excluded(const std::string& subtype) {
    static const std::set<std::string> kNone = {"3D",     "Popup",   "Movie",     "Widget", "Screen",
                                                "TrapNet", "RichMedia", "Watermark", "PrinterMark", "Link"};
    return kNone.contains(subtype);
}

// Walks qpdf's pages and looks up each expected annotation on our side by page and position. An
// annotation that is not found ends the comparison of this file, while wrong rectangles or texts
// are reported and the walk goes on.
void compare_annotations(const std::string& rel, const Peer& p, const DocInfo& info) {
    std::set<std::string> arrays, annots;
    // The pointers refer into info.annotations, which must stay unchanged while the map is in use.
    std::map<AnnotKey, const Annotation*> ours;
    for (const auto& a : info.annotations) ours[{a.page, a.index}] = &a;
    std::size_t listed = 0;
    for (std::size_t page = 0; page < p.pages.size(); ++page) {
        const json dict = p.resolve(p.pages[page]["object"]);
        if (!dict.is_object() || !dict.contains("/Annots")) continue;
        const json& raw = dict["/Annots"];
        // An Annots array shared by several pages counts for the first of them only. Arrays
        // written directly in the page have no reference to compare and are all walked.
        if (is_ref(raw) && !arrays.insert(raw.get<std::string>()).second) continue;
        const json arr = p.resolve(raw);
        if (!arr.is_array()) continue;
        for (std::size_t i = 0; i < arr.size(); ++i) {
            // The same rule for single annotations: one referenced from pages 0 and 3 is expected
            // on page 0 alone.
            if (is_ref(arr[i]) && !annots.insert(arr[i].get<std::string>()).second) continue;
            const json a = p.resolve(arr[i]);
            if (!a.is_object() || !a.contains("/Subtype") || !a["/Subtype"].is_string()) continue;
            // Drops the slash of the PDF name: "/Highlight" becomes "Highlight".
            const std::string subtype = a["/Subtype"].get<std::string>().substr(1);
            if (excluded(subtype)) continue;
            ++listed;
            SCOPED_TRACE(rel + " page " + std::to_string(page) + " #" + std::to_string(i));
            // The index is the position in the raw array, with skipped entries counted. If entry 0
            // is a Link and entry 1 a Text, the Text is looked up as #1.
            const auto it = ours.find({page, i});
            ASSERT_NE(it, ours.end()) << subtype;
            const Annotation& mine = *it->second;
            EXPECT_EQ(mine.subtype, subtype);
            // A missing key gives null, which resolve passes through, so a missing or malformed
            // rectangle skips the check below instead of failing it.
            const json rect = p.resolve(a.value("/Rect", json()));
            if (rect.is_array() && rect.size() == 4 &&
                std::all_of(rect.begin(), rect.end(), [](const json& n) { return n.is_number(); })) {
                const double x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
                // A PDF rectangle may name its corners in either order, while ours is expected
                // sorted: [100 200 50 80] must read as x0 50, y0 80, x1 100, y1 200.
                EXPECT_NEAR(mine.rect.x0, std::min(x0, x1), 0.01);
                EXPECT_NEAR(mine.rect.y0, std::min(y0, y1), 0.01);
                EXPECT_NEAR(mine.rect.x1, std::max(x0, x1), 0.01);
                EXPECT_NEAR(mine.rect.y1, std::max(y0, y1), 0.01);
            }
            if (auto t = peer_text(p.resolve(a.value("/Contents", json())))) {
                EXPECT_EQ(mine.contents, *t);
            }
            if (auto t = peer_text(p.resolve(a.value("/T", json())))) {
                EXPECT_EQ(mine.author, *t);
            }
        }
    }
    // The loop finds only what we lack; this count finds what we list beyond qpdf.
    EXPECT_EQ(info.annotations.size(), listed) << rel;
}

// Files that inspection or qpdf cannot open are passed over, so the count at the end is what keeps
// the test from succeeding with little or nothing compared.
TEST(CorpusAnnotations, ListsMatchQpdf) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    int compared = 0;
    for (const auto& file : quorvant_testkit::corpus_files()) {
        if (file.rel.starts_with("long/") || !file.has_feature("annots:")) continue;
        const auto pw = manifest_password(file.password);
        auto info = core::inspect(read_bytes(file.path.string()), pw);
        if (!info) continue;
        const auto p = peer(file.path.string(), pw);
        if (!p) continue;
        compare_annotations(file.rel, *p, *info);
        ++compared;
    }
    EXPECT_GT(compared, 40);
}

}  // namespace

namespace {

// Button and choice fields share a type and are told apart by flag bits. The push button bit is
// tested before the radio bit, so flags 98304, which hold both, give PushButton. A missing type
// falls through to Unknown.
FieldKind peer_kind(const json& entry) {
    const std::string type = entry.value("fieldtype", "");
    const std::int64_t flags = entry.value("fieldflags", std::int64_t{0});
    if (type == "/Btn") return (flags & 65536) ? FieldKind::PushButton
                               : (flags & 32768) ? FieldKind::Radio
                                                 : FieldKind::CheckBox;
    if (type == "/Tx") return FieldKind::Text;
    if (type == "/Ch") return (flags & 131072) ? FieldKind::Combo : FieldKind::List;
    if (type == "/Sig") return FieldKind::Signature;
    return FieldKind::Unknown;
}

// A V value as the field step reads it; nothing where the conversion is not compared.
std::optional<std::optional<std::string>> peer_value(const Peer& p, const json& raw, FieldKind kind) {
    const json v = p.resolve(raw);
    // As in peer_text, the inner nullopt says that the field has no value, the outer one that
    // there is nothing to compare.
    if (v.is_null()) return std::optional<std::string>{};
    if (v.is_object())
        return kind == FieldKind::Signature ? std::optional<std::string>{"signed"} : std::nullopt;
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        // Text loses its two-character mark and names lose their slash, so a check box value
        // "/Yes" reads as "Yes". Unlike annotation texts, these are not trimmed.
        if (s.starts_with("u:")) return std::optional<std::string>{s.substr(2)};
        if (s.starts_with("/")) return std::optional<std::string>{s.substr(1)};
        return std::nullopt;
    }
    if (v.is_array()) {
        std::string out;
        // A separate flag is needed because testing out for emptiness would lose the separator
        // after an empty first entry: "u:" and "u:b" give ", b".
        bool first = true;
        for (const json& e : v) {
            const json r = p.resolve(e);
            // Entries other than text are left out along with their separator. An array with no
            // text at all gives an empty string, not an absent value.
            if (!r.is_string() || !r.get<std::string>().starts_with("u:")) continue;
            if (!first) out += ", ";
            out += r.get<std::string>().substr(2);
            first = false;
        }
        return std::optional<std::string>{out};
    }
    return std::nullopt;
}

// Fields where the field step and qpdf read the tree apart, each by a rule of the step.
struct Apart {
    std::string_view file;
    std::string_view name;  // as either side lists it
    // Kept for the reader; the lookup uses only file and name.
    std::string_view reason;
};
constexpr Apart kApart[] = {
    {"pdfjs/issue15096.pdf", "Group1",
     "the kids repeat their parent's T: kids with T are fields, so the step lists Group1.Group1"},
    {"pdfjs/issue15096.pdf", "Group1.Group1", "as above"},
    {"pdfjs/signed_verified.pdf", "Signature1",
     "a field in Fields without widgets is listed; qpdf lists fields through their widgets"},
};

// Both sides are filtered with this, so a field listed above is not checked at all. File and name
// must both match, which leaves the same name in other files compared.
bool apart(const std::string& file, const std::string& name) {
    return std::any_of(std::begin(kApart), std::end(kApart),
                       [&](const Apart& a) { return a.file == file && a.name == name; });
}

// (name, kind, value, page) of one field.
using FieldRow = std::tuple<std::string, std::string, std::optional<std::string>,
                            std::optional<std::int64_t>>;

}  // namespace

// Full names, kinds (from qpdf's field type and flags), values (a value on an ancestor is the
// field's own when it has none, as qpdf reads it) and the first widget page.
TEST(CorpusFields, ListsMatchQpdf) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    int compared = 0;
    std::size_t fields = 0;
    for (const auto& file : quorvant_testkit::corpus_files()) {
        if (file.rel.starts_with("long/") || !file.has_feature("acroform")) continue;
        SCOPED_TRACE(file.rel);
        const auto pw = manifest_password(file.password);
        auto info = core::inspect(read_bytes(file.path.string()), pw);
        if (!info) continue;
        const auto p = peer(file.path.string(), pw);
        if (!p || !p->fields.is_array()) continue;
        ++compared;
        // qpdf lists widgets; a widget without T stands for its parent field.
        std::map<std::string, FieldRow> nodes;
        // Entries are gathered by field. Three radio widgets without T under parent 12 0 R all get
        // the id "12 0 R" and end as one row, while a widget with its own T keeps its own id.
        for (const json& e : p->fields) {
            std::string id = e.value("object", "");
            json node = p->resolve(e["object"]);
            if (node.is_object() && !node.contains("/T") && e.contains("parent") && is_ref(e["parent"])) {
                id = e["parent"].get<std::string>();
                node = p->resolve(e["parent"]);
            }
            const std::string name = e.value("fullname", "");
            if (apart(file.rel, name)) continue;
            std::optional<std::int64_t> page;
            // qpdf counts pages from 1, inspection from 0. A widget that qpdf places on no page
            // leaves this empty.
            if (e.contains("pageposfrom1") && e["pageposfrom1"].is_number())
                page = e["pageposfrom1"].get<std::int64_t>() - 1;
            // The nearest /V up the field's /Parent chain.
            json v;
            json at = node;
            // The bound makes a Parent chain that loops end after 64 steps.
            for (int up = 0; up < 64 && at.is_object(); ++up) {
                // The first V found wins, so a field's own value hides that of an ancestor. With
                // none on the chain, v stays null and reads as no value.
                if (at.contains("/V")) {
                    v = at["/V"];
                    break;
                }
                if (!at.contains("/Parent")) break;
                at = p->resolve(at["/Parent"]);
            }
            const auto value = peer_value(*p, v, peer_kind(e));
            // Name, kind and value come from the first widget seen for an id; later ones leave the
            // row as it is, apart from the page below.
            auto [it, fresh] = nodes.try_emplace(
                id, FieldRow{name, std::string(field_kind_name(peer_kind(e))),
                             value ? *value : std::optional<std::string>{"?"}, page});
            auto& have = std::get<3>(it->second);
            // Keeps the lowest page: widgets on pages 4, none and 2 give 2. A widget without a
            // page never clears one already found.
            if (!fresh && page && (!have || *page < *have)) have = page;
        }
        // Multisets make the comparison independent of listing order, yet a field listed twice on
        // one side still shows as a difference.
        std::multiset<FieldRow> theirs, ours;
        for (const auto& [_, row] : nodes) theirs.insert(row);
        for (const Field& f : info->fields) {
            if (apart(file.rel, f.name)) continue;
            std::optional<std::int64_t> page;
            if (f.page) page = static_cast<std::int64_t>(*f.page);
            ours.insert({f.name, std::string(field_kind_name(f.kind)), f.value, page});
        }
        fields += ours.size();
        EXPECT_EQ(ours, theirs);
    }
    // Files can be passed over above, so these floors keep the equality checks from passing on too
    // few files or on empty lists.
    EXPECT_GT(compared, 40);
    EXPECT_GT(fields, 300u);
}

namespace {

// Runs qpdf once per file. References handed out stay valid because a std::map does not move its
// elements on insertion. A failed run is stored as an empty Peer, so it is not tried again, and
// its null pages give callers nothing to loop over.
const Peer& cached_peer(const std::string& rel) {
    static std::map<std::string, Peer> cache;
    auto it = cache.find(rel);
    if (it == cache.end()) {
        auto p = peer((quorvant_testkit::corpus_dir() / rel).string(), std::nullopt);
        it = cache.emplace(rel, p ? std::move(*p) : Peer{}).first;
    }
    return it->second;
}

// A failure is recorded for the running test, and an empty DocInfo lets the caller go on without
// touching an empty result.
DocInfo inspected(const std::string& rel, const std::optional<std::string>& pw = std::nullopt) {
    auto info = core::inspect(read_bytes((quorvant_testkit::corpus_dir() / rel).string()), pw);
    EXPECT_TRUE(info) << rel;
    return info ? *info : DocInfo{};
}

}  // namespace

// The web links keep qpdf's URI strings, in page and Annots order.
TEST(CorpusAnnotations, UrisMatchQpdf) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    const std::string rel = "pdfjs/freeculture.pdf";
    const Peer& p = cached_peer(rel);
    std::vector<std::string> theirs, ours;
    std::set<std::string> seen;
    for (const json& page : p.pages) {
        // Two lookups are needed: one for the page dictionary, one for its Annots, either of which
        // may be a reference.
        const json arr = p.resolve(p.resolve(page["object"]).value("/Annots", json()));
        if (!arr.is_array()) continue;
        for (const json& e : arr) {
            if (is_ref(e) && !seen.insert(e.get<std::string>()).second) continue;
            const json a = p.resolve(e);
            // Only links that act through A are wanted; one with a Dest leads to a place in the
            // document.
            if (!a.is_object() || a.value("/Subtype", "") != "/Link" || a.contains("/Dest")) continue;
            const json action = p.resolve(a.value("/A", json()));
            if (!action.is_object() || action.value("/S", "") != "/URI") continue;
            const json uri = p.resolve(action.value("/URI", json()));
            if (uri.is_string() && uri.get<std::string>().starts_with("u:"))
                theirs.push_back(uri.get<std::string>().substr(2));
        }
    }
    // The loop binds to a member of the returned temporary, which keeps the whole DocInfo alive
    // until the loop ends. Targets other than URIs are passed over, as on qpdf's side.
    for (const Link& l : inspected(rel).links)
        if (const auto* u = std::get_if<LinkTarget::Uri>(&l.target.value)) ours.push_back(u->uri);
    // Two empty lists would be equal, so the expected one has to hold something.
    EXPECT_FALSE(theirs.empty());
    EXPECT_EQ(ours, theirs);
}

// The row expecting false matters as much as the others: a flag that was set for every file would
// pass without it.
TEST(CorpusAnnotations, ScriptsFromLinksAndFieldActions) {
    QV_REQUIRE_CORPUS();
    struct Row {
        const char* rel;
        std::optional<std::string> password;
        bool script;
    } rows[] = {
        {"pdfjs/160F-2019.pdf", std::nullopt, true},
        {"qpdf/20-pages.pdf", "user", false},
        {"pdfjs/issue15096.pdf", std::nullopt, true},  // reset and calculation actions on its fields
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rel);
        EXPECT_EQ(inspected(row.rel, row.password).has_javascript, row.script);
    }
}

// What the parser's walk read differently before the structure served: an empty description
// is absent (texts are trimmed, empty reads as absent).
TEST(CorpusAnnotations, AnnotationAttachments) {
    QV_REQUIRE_CORPUS();
    const DocInfo info = inspected("qpdf/nontrivial-crypt-filter.pdf", "asdfqwer");
    std::vector<Attachment> from_annots;
    // Attachments can have other sources as well; only those hung on an annotation count here.
    for (const Attachment& a : info.attachments)
        if (std::holds_alternative<AttachmentSource::Annotation>(a.source.value)) from_annots.push_back(a);
    // An assertion rather than an expectation, since the lines below index the first element.
    ASSERT_EQ(from_annots.size(), 1u);
    EXPECT_EQ(from_annots[0].name, "attachment2.png");
    EXPECT_EQ(from_annots[0].size, 2620u);
    EXPECT_FALSE(from_annots[0].description);
}

}  // namespace corpus_annots_test
