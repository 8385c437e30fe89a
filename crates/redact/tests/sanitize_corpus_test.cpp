// Hidden information in real files. The scan's counts are compared with a count made
// independently from qpdf's JSON reading of the same file; removal by category is checked on
// the saved file with peer tools; sanitizing every file with forms, annotations, attachments,
// scripts, layers or tags must end in a clear answer, and what it saves must check clean and
// look as the original did.

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixture.hpp"
#include "plain_walk.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/redact.hpp"
#include "quorvant_redact/sanitize.hpp"
#include "quorvant_testkit/corpus.hpp"

namespace sanitize_corpus_test {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_redact::HiddenCounts;
using redact_test::Doc;
namespace sz = quorvant_redact::sanitize;
namespace tk = quorvant_testkit;
using json = nlohmann::json;
using sz::Hidden;

// A category missing from the list reads as 0, the same as one counted as 0. The shard test
// therefore checks the length of the list separately.
std::uint64_t count_in(const HiddenCounts& counts, Hidden h) {
    for (const auto& [k, n] : counts)
        if (k == h) return n;
    return 0;
}

// Takes the text between the first two single quotes: 'abc' gives abc, and '' gives an empty
// string. A value that doesn't start with a quote gives an empty string too, which open_file takes
// as no password.
std::string password_of(const tk::CorpusFile& f) {
    if (f.password.size() < 2 || f.password[0] != '\'') return {};
    return f.password.substr(1, f.password.find('\'', 1) - 1);
}

// nullopt means that the document could not be opened with this password; callers decide whether
// that skips the file or fails the test.
std::optional<Doc> open_file(const std::string& path, const std::string& password = {}) {
    const std::string raw = tk::read_file(path);
    quorvant_cos::document::Credentials c;
    if (!password.empty()) c.password = password;
    // The bytes are copied into shared storage that is handed to the document, so `raw` may end
    // with this function.
    auto r = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()),
                          c, Doc::kMaxDecodeLimit);
    if (!r) return std::nullopt;
    return std::move(*r);
}

std::string corpus(const char* rel) { return (tk::corpus_dir() / rel).string(); }

// Asks qpdf for the given top-level keys alone, which keeps the output of large files down.
// nullopt stands for a failed run as well as for output that isn't JSON.
std::optional<json> qpdf_json(const std::string& path, const std::string& password,
                              std::vector<std::string> keys) {
    std::vector<std::string> argv{"qpdf", "--json=2"};
    for (auto& k : keys) argv.push_back("--json-key=" + k);
    if (!password.empty()) argv.push_back("--password=" + password);
    argv.push_back(path);
    const auto r = tk::run_tool(argv);
    // qpdf exits with 3 when it had warnings but still produced its output, so that counts as a
    // reading.
    if (r.exit_code != 0 && r.exit_code != 3) return std::nullopt;
    // With false as the last argument a parse error gives a discarded value instead of an
    // exception.
    auto parsed = json::parse(r.out, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

// ---- an independent count over qpdf's JSON, by the scan's rules ----

class JsonCount {
public:
    // `all` must have been read with the keys "qpdf" and "pages". The "qpdf" value is an array
    // whose second element maps "obj:N G R" and "trailer" to the objects. The parts are copied, so
    // pointers into them stay valid as long as this counter does.
    explicit JsonCount(const json& all) : objects_(all["qpdf"][1]), pages_(all["pages"]) {
        if (all.contains("acroform")) acroform_ = all["acroform"];
    }

    // HiddenText and HiddenLayers get no entry, so a caller that loops over the result compares
    // just the categories counted here.
    std::map<Hidden, std::uint64_t> counts() {
        std::map<Hidden, std::uint64_t> out;
        // Indexing adds a null entry when the file has no trailer; value_of answers that with
        // nullptr, and the counts that need the trailer stay at 0.
        const json* trailer = value_of(objects_["trailer"]);
        const json root = trailer && trailer->contains("/Root") ? (*trailer)["/Root"] : json();
        const json* cat = resolve(root);
        const json catalog = cat && cat->is_object() ? *cat : json::object();
        const json* names_p = resolve(get(catalog, "/Names"));
        const json names = names_p && names_p->is_object() ? *names_p : json::object();
        // Gets the reference to the catalog, not the resolved dictionary, since the walk keeps
        // track of visited objects by reference.
        const auto owned = owned_counts(root);
        // The two lists run in parallel: subtypes[i] belongs to annots[i]. An annotation listed on
        // two pages is entered twice and counts twice.
        std::vector<std::string> subtypes;
        std::vector<json> annots;
        for (const auto& page : pages_) {
            const json* p = resolve(page["object"]);
            if (!p || !p->is_object()) continue;
            const json* list = resolve(get(*p, "/Annots"));
            if (!list || !list->is_array()) continue;
            for (const auto& a : *list) {
                const json* d = resolve(a);
                if (!d || !d->is_object()) continue;
                annots.push_back(*d);
                const json st = get(*d, "/Subtype");
                // The slash is cut off, so "/Link" becomes "Link". A missing or odd subtype
                // becomes an empty string, which the comment count below takes as a comment.
                subtypes.push_back(st.is_string() && st.get<std::string>().starts_with("/")
                                       ? st.get<std::string>().substr(1)
                                       : std::string());
            }
        }
        auto where = [&](auto pred) {
            std::uint64_t n = 0;
            for (std::size_t i = 0; i < annots.size(); ++i) n += pred(subtypes[i], annots[i]) ? 1 : 0;
            return n;
        };
        // Each key of the information dictionary counts as one, so a file with a title, a producer
        // and two dates starts at 4.
        std::uint64_t info = 0;
        if (trailer && trailer->contains("/Info"))
            if (const json* d = resolve((*trailer)["/Info"]); d && d->is_object()) info = d->size();
        // The indexes follow the key list in owned_counts: 0 is /Metadata, 1 /PieceInfo, 2 /AF and
        // 3 /AA.
        out[Hidden::Metadata] = info + owned[0];
        out[Hidden::FileAttachments] =
            tree(get(names, "/EmbeddedFiles")) +
            where([](const std::string& s, const json&) { return s == "FileAttachment"; }) + owned[2];
        // Works by exclusion: whatever isn't in this set is a comment, unknown subtypes included.
        out[Hidden::Comments] = where([](const std::string& s, const json&) {
            static const std::set<std::string> no = {
                "Redact", "FileAttachment", "Link", "Popup", "Widget", "Movie", "Screen",
                "3D", "TrapNet", "RichMedia", "Watermark", "PrinterMark"};
            return !no.contains(s);
        });
        // Set first so that a file without an outline still has an entry and is compared as 0.
        out[Hidden::Bookmarks] = 0;
        if (const json* o = resolve(get(catalog, "/Outlines")); o && o->is_object()) {
            std::set<std::string> seen;
            std::uint64_t visits = 0;
            out[Hidden::Bookmarks] = outline(get(*o, "/First"), 0, seen, visits);
        }
        std::uint64_t links = where([](const std::string& s, const json&) { return s == "Link"; });
        // An /OpenAction that is an array is a plain destination, not an action, and isn't
        // counted.
        if (const json* a = resolve(get(catalog, "/OpenAction")); a && a->is_object()) ++links;
        links += owned[3];
        // A widget with /AA was already counted through owned[3], so its /A adds nothing. A widget
        // with both keys counts once, and so does one with /A alone.
        links += where([](const std::string& s, const json& d) {
            return s == "Widget" && !d.contains("/AA") && d.contains("/A");
        });
        links += tree(get(names, "/JavaScript"));
        out[Hidden::LinksActionsScripts] = links;
        out[Hidden::PrivateData] = owned[1];
        // Terminal fields: qpdf lists one entry per widget, a field's widgets under its full
        // name; a form without any counts once.
        std::set<std::string> fields;
        // The set merges widgets that share a full name: three radio buttons of one field count as
        // one.
        if (acroform_.is_object() && acroform_.contains("fields"))
            for (const auto& f : acroform_["fields"]) fields.insert(f.value("fullname", ""));
        out[Hidden::FormFields] = fields.size();
        if (fields.empty() && catalog.contains("/AcroForm")) out[Hidden::FormFields] = 1;
        return out;
    }

    // The groups the default configuration hides.
    std::uint64_t hidden_groups() {
        const json* trailer = value_of(objects_["trailer"]);
        const json* cat = trailer ? resolve(get(*trailer, "/Root")) : nullptr;
        if (!cat || !cat->is_object()) return 0;
        const json* props = resolve(get(*cat, "/OCProperties"));
        if (!props || !props->is_object()) return 0;
        const json* d = resolve(get(*props, "/D"));
        if (!d || !d->is_object()) return 0;
        // Collects the references in an array as strings such as "12 0 R". Direct items are left
        // out because they can't be matched against /OCGs.
        auto refs = [&](const json& holder, const char* key) {
            std::vector<std::string> out;
            const json* a = resolve(get(holder, key));
            if (a && a->is_array())
                for (const auto& e : *a)
                    if (is_ref(e)) out.push_back(e.get<std::string>());
            return out;
        };
        const auto groups = refs(*props, "/OCGs");
        const auto on = refs(*d, "/ON");
        const auto off = refs(*d, "/OFF");
        std::uint64_t n = 0;
        // With a base state of /OFF a group is hidden unless /ON lists it: groups A, B and C with
        // B on give 2. Otherwise the groups in /OFF are hidden, and those that /OCGs doesn't know
        // are ignored.
        if (get(*d, "/BaseState") == "/OFF") {
            for (const auto& g : groups) n += std::find(on.begin(), on.end(), g) == on.end();
        } else {
            for (const auto& g : off) n += std::find(groups.begin(), groups.end(), g) != groups.end();
        }
        return n;
    }

private:
    // "N G R": digits, a space, digits, " R".
    static bool is_ref(const json& v) {
        // References are plain JSON strings here, so they have to be told from names, which start
        // with a slash, and from text, which has a prefix such as "u:". For "12 0 R" the digits
        // end at 2, the space is passed, the digits end at 4 and " R" is left.
        if (!v.is_string()) return false;
        const std::string& t = v.get_ref<const std::string&>();
        std::size_t i = 0;
        auto digits = [&] {
            // Moves the shared index past the digits and says whether there were any, so an empty
            // number doesn't pass.
            const std::size_t from = i;
            while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
            return i > from;
        };
        if (!digits() || i >= t.size() || t[i++] != ' ' || !digits()) return false;
        return t.compare(i, std::string::npos, " R") == 0;
    }
    // The entry, or null; a reference into `d` (or to one null), never a copy.
    static const json& get(const json& d, const char* key) {
        // Static, because callers keep the address of what they get: a reference to a local null
        // would dangle as soon as get returns.
        static const json null;
        if (!d.is_object()) return null;
        const auto it = d.find(key);
        return it == d.end() ? null : *it;
    }
    // The entry of an object has either "value" or "stream". For a stream its dictionary is given,
    // so callers can treat streams and dictionaries alike.
    static const json* value_of(const json& entry) {
        if (!entry.is_object()) return nullptr;
        if (entry.contains("value")) return &entry["value"];
        if (entry.contains("stream")) return &entry["stream"]["dict"];
        return nullptr;
    }
    // A reference's object (a stream's dictionary), or the value itself.
    const json* resolve(const json& v) const {
        // For a value that isn't a reference the result points at the argument, which must outlive
        // it. A missing object gives nullptr but a direct null gives a pointer to null, so callers
        // test the type as well as the pointer. One step is followed, not a chain.
        if (!is_ref(v)) return &v;
        const std::string key = "obj:" + v.get<std::string>();
        if (!objects_.contains(key)) return nullptr;
        return value_of(objects_[key]);
    }
    bool is_stream(const std::string& ref) const {
        const std::string key = "obj:" + ref;
        return objects_.contains(key) && objects_[key].contains("stream");
    }

    // Gives the state of a value from the state of its holder and its key. 0 is an ordinary
    // dictionary, 1 a map whose keys are free names, and 2 an /AP dictionary. Under /AP the entry
    // /N gets 1, since it may map state names to appearances, and what lies below it is ordinary
    // again.
    static int child(int held, const std::string& key) {
        // Entries of a map are ordinary whatever their key is: a font that happens to be called
        // /XObject must not open another map.
        if (held == 1) return 0;
        if (held == 2) return 1;
        if (key == "/AP") return 2;
        static const std::set<std::string> maps = {
            "/Font",     "/Dests",    "/Schema",     "/XObject",   "/Pattern",    "/Shading",
            "/RoleMap",  "/ClassMap", "/ExtGState",  "/CharProcs", "/Colorants",  "/PieceInfo",
            "/ColorSpace", "/Properties"};
        return maps.contains(key) ? 1 : 0;
    }

    // Metadata, PieceInfo, AF, AA: each owned occurrence outside a name map; 1 each when some
    // object nests too deeply.
    std::array<std::uint64_t, 4> owned_counts(const json& root) {
        static const char* keys[] = {"/Metadata", "/PieceInfo", "/AF", "/AA"};
        std::array<std::uint64_t, 4> counts{};
        if (!is_ref(root)) return counts;
        std::vector<std::pair<std::string, int>> stack{{root.get<std::string>(), 0}};
        // The state is part of the key: an object reached both as a map and as an ordinary
        // dictionary is walked in both ways. Since references and states are finite in number,
        // cycles come to an end.
        std::set<std::pair<std::string, int>> seen;
        bool deep = false;
        std::function<void(const json&, int, int)> walk = [&](const json& v, int held, int depth) {
            if (deep) return;
            // The depth starts again at 0 for each object, so this limits nesting inside one
            // object and not the length of a path through the file.
            if (depth > 64) {
                deep = true;
                return;
            }
            if (v.is_array()) {
                for (const auto& e : v) walk(e, 0, depth + 1);
            } else if (v.is_object()) {
                // In a map the keys are names chosen by the producer. A font named /AA in a /Font
                // dictionary isn't an additional action, so nothing is counted at that level,
                // though the values are still walked.
                if (held != 1)
                    for (int i = 0; i < 4; ++i) counts[i] += v.contains(keys[i]) ? 1 : 0;
                for (const auto& [k, e] : v.items()) walk(e, child(held, k), depth + 1);
            } else if (is_ref(v)) {
                stack.emplace_back(v.get<std::string>(), held);
            }
        };
        while (!stack.empty() && !deep) {
            auto top = stack.back();
            stack.pop_back();
            if (!seen.insert(top).second) continue;
            const json name(top.first);
            const json* v = resolve(name);
            if (!v) continue;
            // A stream can't be a map of names, so it is walked as an ordinary dictionary. This
            // matters for /AP, where /N may be one appearance stream instead of a map of states.
            walk(*v, is_stream(top.first) ? 0 : top.second, 0);
        }
        // The partial counts are thrown away: how much was seen before the limit depends on the
        // order of the walk, so a fixed 1 is reported in its place.
        if (deep) counts = {1, 1, 1, 1};
        return counts;
    }

    // Counts the entries of a name tree. The visited set and the visit count start afresh for each
    // tree, so one tree can't use up the limit of another.
    std::uint64_t tree(const json& root) {
        const json* d = resolve(root);
        if (!d || !d->is_object()) return 0;
        std::set<std::string> seen;
        std::uint64_t visits = 0;
        return tree_node(*d, 0, seen, visits);
    }
    std::uint64_t tree_node(const json& node, int depth, std::set<std::string>& seen,
                            std::uint64_t& visits) {
        // Counted before the limits are tested, so nodes that are too deep also use up visits and
        // add no names.
        ++visits;
        if (depth > 32 || visits > 100'000) return 0;
        std::uint64_t n = 0;
        // /Names alternates keys and values, so six items are three entries; an odd one at the end
        // is dropped by the division.
        if (const json* names = resolve(get(node, "/Names")); names && names->is_array())
            n = names->size() / 2;
        const json* kids = resolve(get(node, "/Kids"));
        if (!kids || !kids->is_array()) return n;
        for (const auto& kid : *kids) {
            if (visits > 100'000) break;
            // A direct node has no number to remember. It can lead back to an earlier node only
            // through a reference, and that is caught below.
            if (kid.is_object()) {
                n += tree_node(kid, depth + 1, seen, visits);
                continue;
            }
            // A kid seen before, or one that is neither a dictionary nor a reference, adds no
            // names but costs a visit. A long list of repeats therefore also runs into the limit.
            if (!is_ref(kid) || !seen.insert(kid.get<std::string>()).second) {
                ++visits;
                continue;
            }
            const json* d = resolve(kid);
            if (d && d->is_object()) {
                n += tree_node(*d, depth + 1, seen, visits);
            } else {
                ++visits;
            }
        }
        return n;
    }
    // Goes along siblings in the loop and down to children by recursion. An item A with a child B,
    // followed by C, gives 2 for A and 1 for C, so 3. `item` is taken by value because the loop
    // replaces it.
    std::uint64_t outline(json item, int depth, std::set<std::string>& seen, std::uint64_t& visits) {
        if (item.is_null() || depth > 64) return 0;
        std::uint64_t n = 0;
        // `walked` limits one row of siblings and `visits` the outline as a whole; whichever is
        // reached first ends the row with what was counted so far.
        for (std::uint64_t walked = 0; walked < 100'000 && visits <= 99'999; ++walked) {
            // `seen` is shared by all levels, so an item linked from two places counts once and a
            // /Next or /First that leads back ends the row.
            if (is_ref(item) && !seen.insert(item.get<std::string>()).second) break;
            const json* d = resolve(item);
            if (!d || !d->is_object()) break;
            ++visits;
            n += outline(get(*d, "/First"), depth + 1, seen, visits) + 1;
            if (!d->contains("/Next")) break;
            // For a direct item `d` points at `item` itself. The JSON assignment takes its
            // argument by value, so the next item is copied out before the old one is dropped; `d`
            // must not be used after this.
            item = (*d)["/Next"];
        }
        return n;
    }

    json objects_;
    json pages_;
    json acroform_;
};

// Used both to split the corpus and to set the range of test parameters. The two must agree, or
// some files would be left out.
constexpr int kShards = 8;

class HiddenScanCorpus : public ::testing::TestWithParam<int> {};

// A file that opens is scanned even when it is damaged, so the scan has to give a full list for
// those too. The comparison with qpdf's reading is then made for intact files.
TEST_P(HiddenScanCorpus, CountsAgreeWithQpdfReading) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    int compared = 0;
    for (const tk::CorpusFile& f : tk::corpus_shard(GetParam(), kShards)) {
        SCOPED_TRACE(f.rel);
        const std::string password = password_of(f);
        auto doc = open_file(f.path.string(), password);
        if (!doc) continue;
        const auto counts = sz::scan(*doc);
        // One entry for each category, zeros included. Without this a category the scan left out
        // would pass below as 0.
        ASSERT_EQ(counts.size(), sz::kHiddenCount);
        // Damaged files are read by two different repairs; only intact ones are compared.
        if (f.qpdf_check != 0 || f.has_feature("damaged:")) continue;
        const auto read = qpdf_json(f.path.string(), password, {"qpdf", "pages", "acroform"});
        if (!read) continue;
        JsonCount independent(*read);
        for (const auto& [h, want] : independent.counts()) {
            // qpdf lists fields by widget and name; a field without widgets, two fields of one
            // name or one only a page lists are read differently, so only whether there is a
            // form is compared.
            if (h == Hidden::FormFields) {
                // Compares whether both are zero, not the numbers themselves.
                EXPECT_EQ(count_in(counts, h) == 0, want == 0) << sz::label(h);
                continue;
            }
            EXPECT_EQ(count_in(counts, h), want) << sz::label(h);
        }
        // A lower bound, because hidden_groups looks at the default configuration alone and the
        // scan may find more.
        EXPECT_GE(count_in(counts, Hidden::HiddenLayers), independent.hidden_groups());
        ++compared;
    }
    // Files that can't be opened or read are passed over silently, so the number really compared
    // is recorded with the result.
    RecordProperty("compared", compared);
}

INSTANTIATE_TEST_SUITE_P(Shards, HiddenScanCorpus, ::testing::Range(0, kShards));

// A scanned page under an invisible text layer: every glyph of the layer is hidden text, as
// many as the peer tool's trace shows inside its ignored text.
TEST(HiddenScanCorpusFiles, InvisibleTextLayerGlyphs) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("mutool")) GTEST_SKIP() << "mutool missing";
    const std::string path = corpus("pdfjs/issue5747.pdf");
    const auto trace = tk::run_tool({"mutool", "trace", path});
    ASSERT_EQ(trace.exit_code, 0) << trace.err;
    // Marks the first ignored text in the trace; glyphs outside it are visible and must not be
    // counted.
    const auto start = trace.out.find("<ignore_text");
    const auto end = trace.out.find("</ignore_text>");
    ASSERT_NE(start, std::string::npos);
    std::uint64_t glyphs = 0;
    // The space in "<g " keeps longer tag names from matching. When no glyph is left, find gives
    // npos, which isn't below `end`, so the loop stops.
    for (auto at = trace.out.find("<g ", start); at < end; at = trace.out.find("<g ", at + 1)) ++glyphs;
    // The number is pinned apart from the scan, so a change in the trace's format shows up here
    // and not as a wrong count from the scan.
    EXPECT_EQ(glyphs, 693u);
    const auto doc = open_file(path);
    ASSERT_TRUE(doc);
    EXPECT_EQ(count_in(sz::scan(*doc), Hidden::HiddenText), glyphs);
}

// ---- removal by category, saved and read back by peer tools ----

struct Saved {
    // Shared, so that copies of Saved refer to one directory. The saved file lies inside it, so a
    // test has to keep its Saved for as long as it reads `path`.
    std::shared_ptr<tk::TempDir> dir = std::make_shared<tk::TempDir>();
    std::string original;
    std::string path;
};

// Removes the categories from a copy of the file (changed first by `prepare`, saved so the
// peer tools read the same input) and saves the result whole, as a save after removal does.
Saved remove_and_save(const char* rel, std::vector<Hidden> kinds,
                      const std::function<void(Doc&)>& prepare = {}) {
    // `original` starts as the corpus file and is replaced by the prepared copy if there is one,
    // so tests compare against what removal was really given.
    Saved s;
    s.original = corpus(rel);
    auto doc = open_file(s.original);
    EXPECT_TRUE(doc) << rel;
    // EXPECT doesn't leave the function, and ASSERT can't be used where a value is returned. This
    // return keeps the empty optional from being dereferenced; `path` is then empty.
    if (!doc) return s;
    if (prepare) {
        prepare(*doc);
        s.original = s.dir->file("original.pdf");
        tk::write_file(s.original, redact_test::written(*doc));
        // Read back from the file, so removal starts from the same bytes that the peer tools see
        // and not from the edited document in memory.
        doc = open_file(s.original);
    }
    auto removed = sz::remove_hidden(*doc, kinds);
    EXPECT_TRUE(removed) << rel << ": " << removed.error().message();
    EXPECT_TRUE(doc->content_removed());
    s.path = s.dir->file("removed.pdf");
    tk::write_file(s.path, redact_test::written(*doc));
    // With QV_KEEP set both files are also copied to fixed names, where the next call overwrites
    // them.
    if (std::getenv("QV_KEEP")) {
        tk::run_tool({"cp", s.original, "/tmp/i208-orig.pdf"});
        tk::run_tool({"cp", s.path, "/tmp/i208-out.pdf"});
    }
    // Stricter than qpdf_json: the exit code for warnings fails here as well, since the saved file
    // should give none.
    const auto check = tk::run_tool({"qpdf", "--check", s.path});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    return s;
}

bool tools() {
    for (const char* t : {"qpdf", "pdfinfo", "pdftotext", "pdfdetach", "mutool"})
        if (!tk::tool_exists(t)) return false;
    return true;
}

// The JSON of every object the file holds.
std::string objects_text(const std::string& path) {
    const auto r = tk::run_tool({"qpdf", "--json=2", "--json-key=qpdf", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

// Both files drawn by a peer tool at 100 dpi give the same first page, pixel for pixel.
bool same_render(const std::string& a, const std::string& b, tk::TempDir& dir) {
    auto render = [&](const std::string& in, const std::string& out) {
        const auto r = tk::run_tool(
            {"mutool", "draw", "-q", "-r", "100", "-c", "rgb", "-o", dir.file(out), in, "1"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return tk::read_file(dir.file(out));
    };
    // Plain RGB pictures: equal bytes are equal pixels, with no PNG to deflate.
    const auto before = render(a, "a.pnm");
    const auto after = render(b, "b.pnm");
    // Two runs that both produced nothing would be equal, so an empty picture counts as a
    // difference.
    return !before.empty() && before == after;
}

// Long files are read ahead on several threads; the walk must find what the plain walk finds.
TEST(HiddenScanCorpusFiles, TheOwnershipWalkOfALongFileIsThePlainWalk) {
    const std::vector<std::string_view> keys{"Metadata", "AF", "AA", "PieceInfo"};
    for (const char* rel : {"perf/pdf-spec-1-100.pdf", "pdfjs/freeculture.pdf"}) {
        SCOPED_TRACE(rel);
        const auto doc = open_file(corpus(rel));
        ASSERT_TRUE(doc);
        const auto plain = redact_test::plain_owners(*doc, keys);
        const auto walked = sz::owners(*doc, keys);
        ASSERT_TRUE(plain);
        ASSERT_TRUE(walked);
        EXPECT_EQ(walked->counts, plain->counts);
        EXPECT_EQ(walked->owners, plain->owners);
    }
}

// The information dictionary and the metadata stream are separate places, so both are checked:
// Creator and Producer come from the first, and "Metadata Stream: no" and the empty -meta output
// speak for the second.
TEST(HiddenRemoveCorpus, Metadata) {
    QV_REQUIRE_CORPUS();
    if (!tools()) GTEST_SKIP() << "peer tools missing";
    const auto s = remove_and_save("pdfjs/issue5747.pdf", {Hidden::Metadata});
    const auto info = tk::run_tool({"pdfinfo", s.path});
    EXPECT_EQ(info.out.find("Creator:"), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("Producer:"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Metadata Stream: no"), std::string::npos) << info.out;
    EXPECT_TRUE(tk::run_tool({"pdfinfo", "-meta", s.path}).out.empty());
}

TEST(HiddenRemoveCorpus, Attachments) {
    QV_REQUIRE_CORPUS();
    if (!tools()) GTEST_SKIP() << "peer tools missing";
    for (const char* rel : {"qpdf/remove-multiple-attachments.pdf", "qpdf/copy-attachments-2.pdf"}) {
        SCOPED_TRACE(rel);
        const auto before = tk::run_tool({"pdfdetach", "-list", corpus(rel)});
        // Makes sure that the file has attachments to begin with; otherwise the check after
        // removal would prove nothing.
        EXPECT_EQ(before.out.find("0 embedded files"), std::string::npos) << before.out;
        const auto s = remove_and_save(rel, {Hidden::FileAttachments});
        const auto list = tk::run_tool({"pdfdetach", "-list", s.path});
        EXPECT_NE(list.out.find("0 embedded files"), std::string::npos) << list.out;
    }
}

// A redaction mark is an annotation too, but it isn't a comment. One is added before removal to
// show that it stays when the others go.
TEST(HiddenRemoveCorpus, CommentsKeepTheRedactionMark) {
    QV_REQUIRE_CORPUS();
    if (!tools()) GTEST_SKIP() << "peer tools missing";
    const auto s = remove_and_save(
        "pdfjs/tracemonkey_with_editable_annotations.pdf", {Hidden::Comments}, [](Doc& doc) {
            Dict mark;
            mark.set("Type", Object::name("Annot"));
            mark.set("Subtype", Object::name("Redact"));
            mark.set("Rect", Object(quorvant_cos::Array{Object(100), Object(100), Object(200),
                                                        Object(120)}));
            const ObjRef ref = doc.add(Object(std::move(mark)));
            const auto page = quorvant_model::pages(doc)[0];
            ASSERT_TRUE(doc.update_dict(page.id.num, page.id.generation, [&](Dict& p) {
                // The existing items are copied into a new list before the mark is added. An
                // /Annots given by reference thereby becomes a direct array on the page, and the
                // shared array object isn't changed.
                quorvant_cos::Array list;
                if (const Object* a = p.get("Annots")) {
                    const auto held = doc.resolve(*a);
                    if (const auto* arr = held->as_array()) list = *arr;
                }
                list.push_back(Object(ref));
                p.set("Annots", Object(std::move(list)));
            }));
        });
    const std::string before = objects_text(s.original);
    const std::string after = objects_text(s.path);
    for (const char* subtype : {"/FreeText", "/Highlight", "/Ink", "/Stamp"}) {
        // The needle has to follow qpdf's spacing after the colon. It must be found in the
        // original as well, or its absence afterwards would say nothing.
        const std::string needle = fmt::format("\"/Subtype\": \"{}\"", subtype);
        EXPECT_NE(before.find(needle), std::string::npos) << subtype;
        EXPECT_EQ(after.find(needle), std::string::npos) << subtype;
    }
    EXPECT_NE(after.find("\"/Subtype\": \"/Redact\""), std::string::npos);
}

// The text values a form holds, as qpdf reads them.
std::vector<std::string> field_values(const std::string& path) {
    const auto form = qpdf_json(path, "", {"acroform"});
    std::vector<std::string> out;
    if (!form) return out;
    for (const auto& f : (*form)["acroform"]["fields"]) {
        if (f.value("fieldtype", "") != "/Tx") continue;
        const auto v = f.value("value", json());
        if (!v.is_string()) continue;
        std::string text = v.get<std::string>();
        if (!text.starts_with("u:")) continue;
        text = text.substr(2);
        // pdftotext lays words out by position: compare word by word.
        if (std::find(out.begin(), out.end(), text) == out.end() && !text.empty()) out.push_back(text);
    }
    return out;
}

// Removing the fields must not remove what the reader saw in them: the form and its widgets go,
// while the values have to turn up in the page's own text.
TEST(HiddenRemoveCorpus, FormFieldsStayVisible) {
    QV_REQUIRE_CORPUS();
    if (!tools()) GTEST_SKIP() << "peer tools missing";
    // The second file asks viewers to redraw its appearances: its stored ones do not show the
    // values.
    for (const char* rel : {"qpdf/form-document-defaults.pdf", "qpdf/need-appearances-utf8.pdf"}) {
        SCOPED_TRACE(rel);
        const auto values = field_values(corpus(rel));
        // Without values the loop at the end would compare nothing and pass.
        EXPECT_FALSE(values.empty());
        const auto s = remove_and_save(rel, {Hidden::FormFields});
        const std::string after = objects_text(s.path);
        EXPECT_EQ(after.find("\"/AcroForm\""), std::string::npos);
        EXPECT_EQ(after.find("\"/Subtype\": \"/Widget\""), std::string::npos);
        const auto text = tk::run_tool({"pdftotext", "-enc", "UTF-8", s.path, "-"});
        // The field appearances are drawn in a standard face: characters past Latin-1 come out
        // as "?", so only the others are compared, without the spacing pdftotext lays out.
        auto squeeze = [](const std::string& t) {
            std::string out;
            for (std::size_t i = 0; i < t.size();) {
                const auto c = static_cast<unsigned char>(t[i]);
                // The lead byte tells how long a UTF-8 character is. The bytes C3 A9 are one
                // character of two bytes and are kept; E2 82 AC is one of three and is skipped as
                // a whole.
                const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
                // The lead bytes C2 and C3 cover U+0080 to U+00FF, the part of Latin-1 past ASCII.
                const bool latin1 = c < 0x80 || c == 0xC2 || c == 0xC3;
                if (latin1 && c != ' ' && c != '\n' && c != '?') out.append(t, i, n);
                i += n;
            }
            return out;
        };
        for (const auto& v : values)
            EXPECT_NE(squeeze(text.out).find(squeeze(v)), std::string::npos) << v << "\n" << text.out;
    }
}

TEST(HiddenRemoveCorpus, HiddenTextLayer) {
    QV_REQUIRE_CORPUS();
    if (!tools()) GTEST_SKIP() << "peer tools missing";
    const auto s = remove_and_save("pdfjs/issue5747.pdf", {Hidden::HiddenText});
    const auto text = tk::run_tool({"pdftotext", s.path, "-"});
    // pdftotext ends each page with a form feed, so the output of a page without text isn't empty
    // but made up of such characters.
    const bool blank = std::all_of(text.out.begin(), text.out.end(),
                                   [](char c) { return c == '\f' || c == '\n' || c == ' '; });
    EXPECT_TRUE(blank) << text.out;
    tk::TempDir dir;
    // The text was invisible, so taking it away must leave the picture exactly as it was.
    EXPECT_TRUE(same_render(s.original, s.path, dir));
}

TEST(HiddenRemoveCorpus, HiddenLayerSections) {
    QV_REQUIRE_CORPUS();
    if (!tools()) GTEST_SKIP() << "peer tools missing";
    // Filled in by the preparing step and read after the save, so both are declared outside it and
    // captured by reference.
    ObjRef off{};
    std::string off_name;
    const auto s = remove_and_save("pdfjs/Test-plusminus.pdf", {Hidden::HiddenLayers}, [&](Doc& doc) {
        const auto cat = sz::catalog(doc);
        // ASSERT leaves just the lambda, not the test. After a failure here remove_and_save still
        // goes on with the document as it stands.
        ASSERT_TRUE(cat);
        auto props = sz::sub(doc, cat->dict, "OCProperties");
        ASSERT_TRUE(props);
        const auto groups_held = doc.resolve(*props->get("OCGs"));
        const auto* groups = groups_held->as_array();
        ASSERT_TRUE(groups);
        ASSERT_EQ(groups->size(), 3u);
        off = *(*groups)[1].as_ref();
        Dict d = sz::sub(doc, *props, "D").value_or(Dict{});
        // Replaces the /OFF list, so the second of the three groups is the one group in it.
        d.set("OFF", Object(quorvant_cos::Array{Object(off)}));
        // `props` and `d` are copies, so each has to be put back into its holder: d into props
        // here, and props into the catalog next. Leaving out either step would lose the change.
        props->set("D", Object(std::move(d)));
        ASSERT_TRUE(doc.update_dict(cat->ref.num, cat->ref.generation,
                                    [&](Dict& c) { c.set("OCProperties", Object(*props)); }));
        // The name the page's content marks the group's sections with.
        const auto page = quorvant_model::pages(doc)[0];
        const auto res = quorvant_redact::dict_copy_of(doc, *page.dict.get("Resources"));
        const auto properties = sz::sub(doc, *res, "Properties");
        ASSERT_TRUE(properties);
        // Content marks a section with a resource name and not with the object number. The name is
        // found by looking for the entry of /Properties that refers to the group switched off.
        for (const auto& [name, value] : *properties)
            if (value.as_ref() == off) off_name = name;
        ASSERT_FALSE(off_name.empty());
    });
    auto doc = open_file(s.path);
    ASSERT_TRUE(doc);
    const auto page = quorvant_model::pages(*doc)[0];
    const auto content = quorvant_redact::page_streams(*doc, page.dict, 0);
    ASSERT_TRUE(content);
    std::string joined;
    // The streams are joined because a section may start in one and end in another. Both a space
    // and a line break before BDC are then looked for.
    for (const auto& b : content->bytes) joined.append(b.begin(), b.end());
    EXPECT_EQ(joined.find("/" + off_name + " BDC"), std::string::npos);
    EXPECT_EQ(joined.find("/" + off_name + "\nBDC"), std::string::npos);
    const auto cat = sz::catalog(*doc);
    const auto props = sz::sub(*doc, cat->dict, "OCProperties");
    ASSERT_TRUE(props);
    // Renumbered by the save: only two groups are left, and nothing names a third.
    const auto groups = doc->resolve(*props->get("OCGs"));
    ASSERT_TRUE(groups->as_array());
    EXPECT_EQ(groups->as_array()->size(), 2u);
    const auto d = sz::sub(*doc, *props, "D");
    ASSERT_TRUE(d);
    // /OFF may be gone or may be left empty; an entry still in it would be a leftover of the
    // removed group.
    if (const Object* offs = d->get("OFF")) {
        const auto list = doc->resolve(*offs);
        EXPECT_TRUE(list->as_array() && list->as_array()->empty());
    }
    if (const Object* order = d->get("Order")) {
        std::uint64_t refs = 0;
        const auto list = doc->resolve(*order);
        ASSERT_TRUE(list->as_array());
        // Counts the references at the top level of /Order. Nested arrays aren't entered, so this
        // is an upper bound for that level alone.
        for (const auto& e : *list->as_array()) refs += e.as_ref() ? 1 : 0;
        EXPECT_LE(refs, 2u);
    }
    tk::TempDir dir;
    // The prepared original already had the layer switched off, so both files must draw the same
    // page.
    EXPECT_TRUE(same_render(s.original, s.path, dir));
}

TEST(HiddenRemoveCorpus, Bookmarks) {
    QV_REQUIRE_CORPUS();
    if (!tools()) GTEST_SKIP() << "peer tools missing";
    const struct {
        const char* rel;
        // The totals are pinned and checked against qpdf's outline first and the scan second, so a
        // failure shows which of the two readings is off.
        std::uint64_t items;
    } cases[] = {{"qpdf/good17.pdf", 11}, {"pdfjs/freeculture.pdf", 58}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        const auto outlines = qpdf_json(corpus(c.rel), "", {"outlines"});
        ASSERT_TRUE(outlines);
        // Counts an item and all its children. It is a std::function because a lambda held in
        // `auto` can't call itself by name.
        std::function<std::uint64_t(const json&)> items = [&](const json& list) {
            std::uint64_t n = 0;
            for (const auto& o : list) n += 1 + items(o["kids"]);
            return n;
        };
        EXPECT_EQ(items((*outlines)["outlines"]), c.items);
        const auto doc = open_file(corpus(c.rel));
        ASSERT_TRUE(doc);
        EXPECT_EQ(count_in(sz::scan(*doc), Hidden::Bookmarks), c.items);
        const auto s = remove_and_save(c.rel, {Hidden::Bookmarks});
        const auto after = qpdf_json(s.path, "", {"outlines"});
        ASSERT_TRUE(after);
        EXPECT_TRUE((*after)["outlines"].empty());
        // A page mode that opens the bookmarks panel has to go along with the bookmarks.
        EXPECT_EQ(objects_text(s.path).find("/UseOutlines"), std::string::npos);
    }
}

TEST(HiddenRemoveCorpus, LinksActionsAndScripts) {
    QV_REQUIRE_CORPUS();
    if (!tools()) GTEST_SKIP() << "peer tools missing";
    {
        // A document script that prints.
        const char* rel = "pdfjs/autoprint.pdf";
        const std::string before = objects_text(corpus(rel));
        // Shows that the script is there before removal, so the checks below test a real change.
        EXPECT_NE(before.find("\"/JavaScript\""), std::string::npos);
        const auto s = remove_and_save(rel, {Hidden::LinksActionsScripts});
        auto doc = open_file(s.path);
        ASSERT_TRUE(doc);
        const auto cat = sz::catalog(*doc);
        ASSERT_TRUE(cat);
        EXPECT_FALSE(sz::sub(*doc, cat->dict, "OpenAction"));
        // Removal may drop the whole /Names dictionary or just its /JavaScript entry; either is
        // accepted.
        if (const auto names = sz::sub(*doc, cat->dict, "Names")) {
            EXPECT_FALSE(names->get("JavaScript"));
        }
        // The catalog was checked above; this search also finds actions and scripts held by any
        // other object in the saved file.
        const std::string after = objects_text(s.path);
        EXPECT_EQ(after.find("\"/Subtype\": \"/Link\""), std::string::npos);
        EXPECT_EQ(after.find("\"/AA\""), std::string::npos);
        EXPECT_EQ(after.find("\"/JS\""), std::string::npos);
        EXPECT_EQ(after.find("\"/OpenAction\""), std::string::npos);
    }
    {
        // No link, action or script at all (as qpdf reads it): nothing to remove.
        const std::string path = corpus("pdfjs/tracemonkey.pdf");
        const std::string objects = objects_text(path);
        for (const char* key : {"\"/Link\"", "\"/AA\"", "\"/OpenAction\"", "\"/JavaScript\""})
            EXPECT_EQ(objects.find(key), std::string::npos) << key;
        auto doc = open_file(path);
        ASSERT_TRUE(doc);
        EXPECT_EQ(count_in(sz::scan(*doc), Hidden::LinksActionsScripts), 0u);
        const auto removed = sz::remove_hidden(*doc, std::vector<Hidden>{Hidden::LinksActionsScripts});
        // Removing a category of which the file has nothing is an error of kind NoMarks, not a
        // silent success.
        ASSERT_FALSE(removed);
        EXPECT_EQ(removed.error().kind, quorvant_redact::RedactError::Kind::NoMarks);
    }
}

TEST(HiddenRemoveCorpus, PrivateData) {
    QV_REQUIRE_CORPUS();
    if (!tools()) GTEST_SKIP() << "peer tools missing";
    // The key must be present in the original, or the check on the saved file would hold without
    // any removal.
    EXPECT_NE(objects_text(corpus("pdfjs/personwithdog.pdf")).find("\"/PieceInfo\""), std::string::npos);
    const auto s = remove_and_save("pdfjs/personwithdog.pdf", {Hidden::PrivateData});
    EXPECT_EQ(objects_text(s.path).find("\"/PieceInfo\""), std::string::npos);
}

// ---- sanitizing every file that holds something hidden ----

// Pages `first` to `last` of `file` drawn by a peer tool at 72 dpi in grey, by page number, in
// one run for the file (a run per page started the tool, its fonts and the file again for each
// page). A page it cannot draw is absent.
std::map<int, std::string> grey_pages(tk::TempDir& dir, const std::string& file,
                                      const std::string& stem, int first, int last,
                                      const std::string& password) {
    // Annotations are left out of the picture, since sanitizing may remove them and their absence
    // must not count as a change of the page.
    std::vector<std::string> argv{"pdftoppm", "-r", "72", "-f", std::to_string(first), "-l",
                                  std::to_string(last), "-gray", "-hide-annotations"};
    if (!password.empty()) argv.insert(argv.end(), {"-upw", password});
    argv.insert(argv.end(), {file, dir.file(stem)});
    // The exit code isn't looked at: a page that failed is simply missing from the result, and the
    // caller has to deal with the gap.
    tk::run_tool(argv);
    // "stem-07.pgm": the number is padded to the width of the file's page count.
    std::map<int, std::string> out;
    const std::string prefix = stem + "-";
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(".pgm")) continue;
        // Cuts off the prefix and the four characters of ".pgm": "a-07.pgm" gives "07", which is
        // stored as page 7.
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        // Checked before std::stoi, which throws on text that doesn't start with a number.
        if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        out[std::stoi(digits)] = tk::read_file(entry.path().string());
        // Removed once read, so a later call with the same directory and stem can't pick up an old
        // picture.
        std::filesystem::remove(entry.path());
    }
    return out;
}

// The share of pixels (percent) more than 24 grey levels apart between two renders of a page.
double off_share(const std::string& x, const std::string& y) {
    if (x.empty()) return 0;  // the original does not render either
    if (x.size() != y.size()) return 100;
    std::size_t off = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Both bytes are made unsigned first. Where char is signed, the greys 130 and 120 would
        // read as -126 and 120 and seem 246 apart instead of 10.
        const int d = static_cast<unsigned char>(x[i]) - static_cast<unsigned char>(y[i]);
        if (d > 24 || d < -24) ++off;
    }
    return 100.0 * static_cast<double>(off) / static_cast<double>(x.size());
}

class SanitizeCorpus : public ::testing::TestWithParam<int> {};

TEST_P(SanitizeCorpus, SavedResultChecksAndLooksTheSame) {
    QV_REQUIRE_CORPUS();
    for (const char* t : {"qpdf", "pdftoppm"})
        if (!tk::tool_exists(t)) GTEST_SKIP() << t << " missing";
    int sanitized = 0;
    int refused = 0;
    for (const tk::CorpusFile& f : tk::corpus_shard(GetParam(), kShards)) {
        const bool hiding = f.has_feature("acroform") || f.has_feature("annots") ||
                            f.has_feature("attachments") || f.has_feature("js") ||
                            f.has_feature("ocg") || f.has_feature("tagged");
        // Files with nothing to hide are left out, and so are those with more than 20 pages, which
        // limits the drawing to be done.
        if (!hiding || f.pages > 20) continue;
        SCOPED_TRACE(f.rel);
        const std::string password = password_of(f);
        auto opened = open_file(f.path.string(), password);
        if (!opened) continue;
        // Kept unchanged beside the working copy made below, because the page count, the field
        // pages and the check after a failed save all need the state before sanitizing.
        const Doc original = *opened;
        // Which pages carry form fields: flattening them changes how they look.
        std::unordered_set<std::size_t> with_fields;
        {
            const auto pages = quorvant_model::pages(original);
            for (std::size_t i = 0; i < pages.size(); ++i) {
                const auto annots = quorvant_redact::annots_of(original, pages[i].dict);
                std::size_t at = 0;
                // next_annotation moves `at` forward itself, so the loop has no step of its own
                // and ends when no annotation is left.
                while (const auto d = sz::next_annotation(original, annots, at))
                    if (d->name("Subtype") == "Widget") with_fields.insert(i);
            }
        }
        Doc doc = original;
        const auto result = sz::sanitize(doc);
        // Refusing a file is an allowed outcome as long as it says why, so it is counted and not
        // treated as a failure.
        if (!result) {
            EXPECT_FALSE(result.error().message().empty());
            ++refused;
            if (std::getenv("QV_SHOW_REFUSALS")) fmt::print(stderr, "{}: {}\n", f.rel, result.error().message());
            continue;
        }
        EXPECT_TRUE(doc.content_removed());
        quorvant_cos::writer::WriteOptions options;
        const auto bytes = quorvant_cos::writer::write_full(doc, options);
        if (!bytes) {
            // A file whose page tree can't be read is refused by a whole save before and after.
            EXPECT_FALSE(quorvant_cos::writer::write_full(original, options)) << bytes.error().message();
            continue;
        }
        const std::string text(bytes->begin(), bytes->end());
        std::size_t eofs = 0;
        // Each saved revision of a file ends with its own %%EOF. Exactly one means that the file
        // was written whole and carries no earlier revision with the removed content.
        for (auto at = text.find("%%EOF"); at != std::string::npos; at = text.find("%%EOF", at + 1)) ++eofs;
        EXPECT_EQ(eofs, 1u);
        tk::TempDir dir;
        const std::string out = dir.file("sanitized.pdf");
        tk::write_file(out, text);
        const auto check = tk::run_tool({"qpdf", "--check", out});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        const auto pages = quorvant_model::pages(original).size();
        // The pages without fields, from the first to the last of them, drawn once for each file.
        int first = 0, last = 0;
        for (std::size_t i = 0; i < pages; ++i) {
            if (with_fields.contains(i)) continue;
            if (first == 0) first = static_cast<int>(i + 1);
            last = static_cast<int>(i + 1);
        }
        if (first > 0) {
            // The original needs its password, while the sanitized file is opened without one.
            const auto before = grey_pages(dir, f.path.string(), "a", first, last, password);
            const auto after = grey_pages(dir, out, "b", first, last, "");
            // A page that wasn't drawn becomes an empty string. off_share then accepts it if the
            // original is the one missing, and gives 100 if the page was lost by sanitizing.
            const auto page_of = [](const std::map<int, std::string>& drawn, int page) {
                const auto it = drawn.find(page);
                return it == drawn.end() ? std::string() : it->second;
            };
            for (int page = first; page <= last; ++page) {
                if (with_fields.contains(static_cast<std::size_t>(page - 1))) continue;
                // Up to one percent may differ, since a rewritten page can be drawn with small
                // differences at the edges of shapes.
                EXPECT_LE(off_share(page_of(before, page), page_of(after, page)), 1.0)
                    << "page " << page;
            }
        }
        ++sanitized;
    }
    // Recorded so that a shard in which nearly all files were refused can be told from one that
    // really compared pages.
    RecordProperty("sanitized", sanitized);
    RecordProperty("refused", refused);
}

INSTANTIATE_TEST_SUITE_P(Shards, SanitizeCorpus, ::testing::Range(0, kShards));

}  // namespace

}  // namespace sanitize_corpus_test
