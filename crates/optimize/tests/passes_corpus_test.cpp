// The clean-up passes on real files, checked against what the test reads independently from
// qpdf --json: link annotations and named destinations on a cut of a long manual, and unused
// XObject entries on whole files and single pages cut out of them. The results are saved in full
// and checked with qpdf --check, pdfinfo -dests and mutool renderings.

#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_optimize/links.hpp"
#include "quorvant_optimize/unused.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace passes_corpus_test {

namespace {

using Doc = quorvant_cos::document::Document;
using quorvant_cos::ObjRef;
using Json = nlohmann::json;
using quorvant_cos::object::Object;

// A file that does not open fails the test but still gives back an empty document, so the caller
// has something to work on and the error text is reported.
Doc open_file(const std::string& path) {
    const std::string bytes = quorvant_testkit::read_file(path);
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Doc::open_as(buf, {}, Doc::kMaxDecodeLimit);
    EXPECT_TRUE(doc) << (doc ? "" : doc.error().message());
    return doc ? std::move(*doc) : Doc::new_empty();
}

// The order of the list is the page order. If the lookup fails, the test is marked as failed and
// the list is empty.
std::vector<ObjRef> pages_of(const Doc& doc) {
    auto pages = quorvant_annot::lookup::page_refs(doc);
    EXPECT_TRUE(pages);
    return pages ? *pages : std::vector<ObjRef>{};
}

// Writes the whole document to bytes. A failure marks the test and gives an empty string.
std::string save(const Doc& doc) {
    auto bytes = quorvant_cos::writer::write_full(doc, {});
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// qpdf's JSON of a file: its objects by "N G R".
struct QpdfJson {
    // After construction, use this for "pages" only: the values under "qpdf" have been moved out
    // into the two members below.
    Json whole;
    // The keys have the same form as references in the JSON, such as "12 0 R", so a reference
    // string can be looked up as it is.
    std::map<std::string, Json> objects;
    Json trailer;

    // With with_data set, the stream contents are included as base64 text after qpdf has undone
    // the filters it can at that level. The link test needs just the dictionaries and leaves the
    // data out, which keeps the JSON of a long manual smaller.
    QpdfJson(const std::string& path, bool with_data) {
        std::vector<std::string> argv{"qpdf", "--json"};
        if (with_data) {
            argv.push_back("--json-stream-data=inline");
            argv.push_back("--decode-level=specialized");
        }
        argv.push_back(path);
        auto r = quorvant_testkit::run_tool(argv);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        whole = Json::parse(r.out);
        // The objects move out of the parsed whole (its "pages" stay): copying a manual's every
        // object took seconds in a sanitized build.
        for (auto& [key, value] : whole["qpdf"][1].items()) {
            // An object's key such as "obj:12 0 R" loses its first four characters and becomes "12
            // 0 R".
            if (key == "trailer")
                trailer = std::move(value["value"]);
            else if (key.starts_with("obj:"))
                objects[key.substr(4)] = std::move(value);
        }
    }

    // Strings in this JSON start with "u:" or "b:" and names with a slash, so a leading digit
    // together with the final " R" marks a reference. An empty string fails the first test, so its
    // first character is never read.
    static bool is_ref(const Json& v) {
        return v.is_string() && v.get<std::string>().ends_with(" R") &&
               std::isdigit(static_cast<unsigned char>(v.get<std::string>()[0]));
    }
    // The value behind a reference (a stream's dictionary for a stream), else the value.
    Json resolve(const Json& v) const {
        if (!is_ref(v)) return v;
        const auto it = objects.find(v.get<std::string>());
        // A reference to an object that is not in the file stands for null, as PDF defines it.
        // Just one step is followed: a reference found behind a reference is returned as it is.
        if (it == objects.end()) return nullptr;
        if (it->second.contains("stream")) return it->second["stream"]["dict"];
        return it->second.value("value", Json());
    }
    // A string's bytes ("u:" text, "b:" hex), or a name's without the slash.
    static std::optional<std::string> name_or_string(const Json& v) {
        if (!v.is_string()) return std::nullopt;
        const std::string s = v.get<std::string>();
        // Without the slash, the name /x and the string (x) give the same result, so a destination
        // is found whichever way it is written.
        if (s.starts_with("/")) return s.substr(1);
        if (s.starts_with("u:")) return s.substr(2);
        if (s.starts_with("b:")) {
            std::string out;
            // Two hex digits make one byte: "b:6162" gives "ab". A last digit without a partner is
            // left out.
            for (std::size_t k = 2; k + 1 < s.size(); k += 2)
                out.push_back(static_cast<char>(std::stoi(s.substr(k, 2), nullptr, 16)));
            return out;
        }
        return std::nullopt;
    }
    Json catalog() const { return resolve(trailer["/Root"]); }
};

// The destination names the file defines, read from qpdf's JSON.
std::set<std::string> defined_names(const QpdfJson& q, std::set<std::string>* tree_keys = nullptr,
                                    std::set<std::string>* dests_keys = nullptr) {
    // The result joins both sources, while the two optional sets keep them apart. A name defined
    // in both places therefore stands in both sets but once in the result.
    std::set<std::string> out;
    const Json cat = q.catalog();
    if (cat.contains("/Dests"))
        for (auto& [k, v] : q.resolve(cat["/Dests"]).items()) {
            out.insert(k.substr(1));
            if (dests_keys) dests_keys->insert(k.substr(1));
        }
    if (!cat.contains("/Names")) return out;
    const Json names = q.resolve(cat["/Names"]);
    if (!names.contains("/Dests")) return out;
    // The tree is walked level by level, with each node's depth carried along beside it.
    std::deque<std::pair<Json, int>> queue{{names["/Dests"], 0}};
    std::set<std::string> seen;
    while (!queue.empty()) {
        auto [node_ref, depth] = queue.front();
        queue.pop_front();
        // The same bound as the library's own reading of name trees, depths 0 to 64, so both sides
        // see the same names in a very deep tree.
        if (depth > 64) continue;
        // A node reached by reference is read once, which ends cycles. Direct nodes need no such
        // check, since a finite JSON value cannot contain itself.
        if (QpdfJson::is_ref(node_ref) && !seen.insert(node_ref.get<std::string>()).second)
            continue;
        const Json node = q.resolve(node_ref);
        if (!node.is_object()) continue;
        if (node.contains("/Names")) {
            const Json arr = q.resolve(node["/Names"]);
            // Keys and values alternate. Stopping at k + 1 drops a last key without a value, and a
            // missing array has size zero and gives nothing.
            for (std::size_t k = 0; k + 1 < arr.size(); k += 2) {
                const Json key = q.resolve(arr[k]);
                // Tree keys are strings; a name in a key's place is passed over, as the library
                // does.
                if (!key.is_string() || key.get<std::string>().starts_with("/")) continue;
                if (auto bytes = QpdfJson::name_or_string(key)) {
                    out.insert(*bytes);
                    if (tree_keys) tree_keys->insert(*bytes);
                }
            }
        }
        if (node.contains("/Kids"))
            for (const Json& kid : q.resolve(node["/Kids"]))
                queue.emplace_back(kid, depth + 1);
    }
    return out;
}

// Where an annotation goes: its Dest, else a GoTo action's D.
std::optional<Json> destination_of(const QpdfJson& q, const Json& annot) {
    if (annot.contains("/Dest")) return q.resolve(annot["/Dest"]);
    if (!annot.contains("/A")) return std::nullopt;
    const Json a = q.resolve(annot["/A"]);
    // No result means there is nothing to judge, and the link is kept. That covers web addresses,
    // actions without D and GoToR, whose D refers to another file.
    if (!a.is_object() || a.value("/S", Json()) != "/GoTo" || !a.contains("/D"))
        return std::nullopt;
    return q.resolve(a["/D"]);
}

// What each pass should do is worked out from qpdf's JSON before the document is opened here. Both
// passes then run on the same document, one after the other, and the saved result is read back
// with qpdf and pdfinfo.
TEST(CorpusLinks, CutManualLosesExactlyTheLinksThatLeadNowhere) {
    QV_REQUIRE_CORPUS();
    quorvant_testkit::TempDir dir;
    const std::string source = (quorvant_testkit::corpus_dir() / "long/pgfmanual.pdf").string();
    const std::string cut = dir.file("cut.pdf");
    // Keeps page 1 and the pages from 41 to the end, so links from the kept pages into pages 2 to
    // 40 have lost their target page.
    auto made =
        quorvant_testkit::run_tool({"qpdf", source, "--pages", source, "1,41-z", "--", cut});
    ASSERT_EQ(made.exit_code, 0) << made.err;

    // The expectation, from qpdf's view of the cut file.
    const QpdfJson q(cut, false);
    // The set answers whether a reference is a page; the list keeps the page order and gives the
    // count for integer destinations.
    std::set<std::string> page_set;
    std::vector<std::string> page_list;
    for (const Json& p : q.whole["pages"]) {
        page_set.insert(p["object"].get<std::string>());
        page_list.push_back(p["object"].get<std::string>());
    }
    std::set<std::string> tree_keys, dests_keys;
    const std::set<std::string> known = defined_names(q, &tree_keys, &dests_keys);
    // The rule the pass is held to, written a second time on the JSON. An array needs a page of
    // this file or an integer from 0 to the page count minus one as its first element; an empty
    // array leads nowhere.
    auto valid = [&](const Json& d) {
        if (d.is_array()) {
            if (d.empty()) return false;
            if (QpdfJson::is_ref(d[0])) return page_set.contains(d[0].get<std::string>());
            if (d[0].is_number_integer())
                return d[0].get<std::int64_t>() >= 0 &&
                       d[0].get<std::int64_t>() < static_cast<std::int64_t>(page_list.size());
            return false;
        }
        // Anything that is neither a string nor a name, such as null from a missing object or a
        // dictionary, has no result here and counts as invalid.
        const auto n = QpdfJson::name_or_string(d);
        return n && !d.get<std::string>().empty() && known.contains(*n);
    };
    // The annotations expected to stay, in their order on the page, each as its JSON text with the
    // quotes, such as "12 0 R".
    std::map<std::string, std::vector<std::string>> kept_by_page;
    std::uint64_t expected_gone = 0;
    for (const std::string& p : page_list) {
        const Json page = q.resolve(Json(p));
        if (!page.contains("/Annots")) continue;
        for (const Json& a : q.resolve(page["/Annots"])) {
            const Json annot = q.resolve(a);
            // Stays false for annotations that are not links and for links without a destination
            // to judge.
            bool drop = false;
            if (annot.is_object() && annot.value("/Subtype", Json()) == "/Link")
                if (const auto d = destination_of(q, annot)) drop = !valid(*d);
            if (drop)
                ++expected_gone;
            else
                kept_by_page[p].push_back(a.dump());
        }
    }
    // The manual's links all name destinations, and the cut keeps the whole name tree: a named
    // destination counts as defined even where its page went, so none of them is invalid here.
    std::size_t links_seen = 0;
    for (const auto& [p, kept] : kept_by_page)
        links_seen += kept.size();
    // Without this, a file from which no annotations were read would pass the comparisons below
    // without testing anything.
    ASSERT_GT(links_seen, 10'000u);

    // Every name some object uses, from every object of the file.
    std::set<std::string> referenced;
    // A std::function, because the lambda has to call itself. It goes down into nested values but
    // does not follow references, so it cannot loop; the loop over the objects below reaches the
    // rest.
    std::function<void(const Json&)> walk = [&](const Json& v) {
        if (v.is_array()) {
            for (const Json& e : v)
                walk(e);
        } else if (v.is_object()) {
            // Resolves the value first, as a destination may be a reference to a string. Arrays
            // give no name and add nothing.
            auto add = [&](const Json& x) {
                if (auto n = QpdfJson::name_or_string(q.resolve(x))) referenced.insert(*n);
            };
            if (v.contains("/Dest")) add(v["/Dest"]);
            // Only GoTo counts. The D of a GoToR action would name a destination in another file.
            if (v.value("/S", Json()) == "/GoTo" && v.contains("/D")) add(v["/D"]);
            for (const auto& [k, e] : v.items())
                walk(e);
        }
    };
    // Every object is searched, whether or not the catalog leads to it. Of a stream only the
    // dictionary is read.
    for (const auto& [ref, obj] : q.objects)
        walk(obj.contains("stream") ? obj["stream"]["dict"] : obj.value("value", Json()));

    Doc doc = open_file(cut);
    const auto pages = pages_of(doc);
    ASSERT_EQ(pages.size(), page_list.size());
    // The referenced names were gathered before this call. They stay right for the second pass as
    // long as this one drops no link that was the only use of a name.
    auto invalid = quorvant_optimize::links::remove_invalid(doc, pages);
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->first, expected_gone);
    for (const ObjRef p : pages) {
        const auto page = doc.get(p.num);
        const auto* annots = page->as_dict()->get("Annots");
        // Built in the same form as the expected lists, so order and content are both compared.
        // Each entry is read as a reference, which needs the manual's annotations to be indirect
        // objects.
        std::vector<std::string> kept;
        if (annots)
            for (const auto& a : *doc.resolve(*annots)->as_array())
                kept.push_back(Json(a.as_ref()->to_string()).dump());
        // The lookup adds an empty list for a page that has none yet, so a page without
        // annotations compares equal to one where none are expected.
        EXPECT_EQ(kept, kept_by_page[p.to_string()]) << p.to_string();
    }

    auto unreferenced = quorvant_optimize::links::remove_unreferenced_dests(doc);
    ASSERT_TRUE(unreferenced);
    std::set<std::string> expected_left;
    std::uint64_t expected_removed = 0;
    // The two sets are gone through separately because the pass counts entries, not names: an
    // unused name defined in both places counts as two removals.
    for (const auto* keys : {&tree_keys, &dests_keys})
        for (const auto& k : *keys) {
            if (referenced.contains(k))
                expected_left.insert(k);
            else
                ++expected_removed;
        }
    EXPECT_EQ(*unreferenced, expected_removed);
    // The second pass must have had something to remove, or the checks after it would prove
    // little.
    ASSERT_GT(expected_removed, 0u);

    const std::string out = dir.file("out.pdf");
    quorvant_testkit::write_file(out, save(doc));
    auto check = quorvant_testkit::run_tool({"qpdf", "--check", out});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    const QpdfJson after(out, false);
    // Read back from the saved file, so this covers the writing of the new name tree as well as
    // the pass.
    EXPECT_EQ(defined_names(after), expected_left);

    // Every named link left names a destination pdfinfo lists.
    auto listed = quorvant_testkit::run_tool({"pdfinfo", "-dests", out});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    std::set<std::string> dests;
    std::istringstream lines(listed.out);
    std::string line;
    while (std::getline(lines, line)) {
        // The name is taken from between the last two quotes of the line. A line without quotes,
        // such as a heading, gives npos and is skipped. With a single quote at position 0, close -
        // 1 wraps to npos, the search finds the same quote again, and open < close turns the line
        // away.
        const auto close = line.rfind('"');
        const auto open = close == std::string::npos ? close : line.rfind('"', close - 1);
        if (open != std::string::npos && open < close)
            dests.insert(line.substr(open + 1, close - open - 1));
    }
    std::size_t named = 0;
    for (const Json& p : after.whole["pages"]) {
        const Json page = after.resolve(p["object"]);
        if (!page.contains("/Annots")) continue;
        for (const Json& a : after.resolve(page["/Annots"])) {
            const Json annot = after.resolve(a);
            if (!annot.is_object() || annot.value("/Subtype", Json()) != "/Link") continue;
            const auto d = destination_of(after, annot);
            // Array destinations need no entry in pdfinfo's list, and links without a destination
            // have nothing to look up.
            if (!d || d->is_array()) continue;
            const auto n = QpdfJson::name_or_string(*d);
            ASSERT_TRUE(n);
            ++named;
            EXPECT_TRUE(dests.contains(*n)) << *n;
        }
    }
    // Makes sure that the loop above really looked up some names.
    EXPECT_GT(named, 0u);
}

// Whether `name` occurs as a name token (a delimiter or the end after it) in `data`.
bool names_token(const std::string& data, const std::string& name) {
    // With the name Im1, "/Im1 Do" matches but "/Im10 Do" does not, because a 0 follows the token.
    // The search then goes on one character further, so a later match is still found.
    const std::string token = "/" + name;
    for (auto at = data.find(token); at != std::string::npos; at = data.find(token, at + 1)) {
        const std::size_t end = at + token.size();
        // The explicit length of 16 is needed because the list starts with a zero byte; taken as a
        // plain C string it would be empty.
        if (end == data.size() ||
            std::string_view("\0\t\n\f\r %()/<>[]{}", 16).find(data[end]) != std::string_view::npos)
            return true;
    }
    return false;
}

std::string base64_decode(const std::string& in) {
    std::string out;
    // bits is the number of bits held beyond one full byte, so -8 means none. For "TWFu" it goes
    // to -2, then 4, and a byte comes out and leaves -4; then 2 and 0 give the other two bytes,
    // and it ends at -8 again.
    int value = 0, bits = -8;
    for (const unsigned char c : in) {
        int d;
        if (c >= 'A' && c <= 'Z')
            d = c - 'A';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            d = c - '0' + 52;
        else if (c == '+')
            d = 62;
        else if (c == '/')
            d = 63;
        else
            continue;
        value = (value << 6) + d;
        bits += 6;
        if (bits >= 0) {
            // Bits already written stay in the upper part of value; the mask cuts them off.
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

// The XObject names of each page's resources (own or inherited), by page.
std::vector<std::set<std::string>> xobject_names(const Doc& doc, const std::vector<ObjRef>& pages) {
    std::vector<std::set<std::string>> out;
    for (const ObjRef p : pages) {
        std::set<std::string> names;
        std::optional<ObjRef> node = p;
        // Climbs from the page towards the root of the page tree. The limit of 64 steps ends the
        // walk if the Parent entries form a loop.
        for (int k = 0; k < 64 && node; ++k) {
            const auto d = doc.dict(Object(*node));
            if (!d) break;
            if (const auto* res = d->get("Resources")) {
                if (const auto rd = doc.dict(*res))
                    if (const auto* x = rd->get("XObject"))
                        if (const auto xd = doc.dict(*x))
                            for (const auto& [key, v] : *xd)
                                names.insert(key);
                // The nearest Resources counts, even if it lists no XObject: a page's own
                // dictionary replaces an inherited one as a whole, and the two are not merged.
                break;
            }
            node = d->reference("Parent");
        }
        // A page without any names still gets an empty set, so the index in the result stays the
        // index of the page.
        out.push_back(std::move(names));
    }
    return out;
}

// Adds "QVSpare" beside the first entry of each page's own XObject dictionary; the count added.
std::uint64_t add_spare_entries(Doc& doc, const std::vector<ObjRef>& pages) {
    std::uint64_t added = 0;
    // Refuses an empty dictionary, which has no entry to copy, and one that already has the spare
    // name. A dictionary shared by several pages is thus changed and counted once.
    auto add_to = [&](quorvant_cos::object::Dict& x) {
        if (x.empty() || x.get("QVSpare")) return false;
        x.set("QVSpare", x.entries().front().second);
        return true;
    };
    for (const ObjRef p : pages) {
        const auto page = doc.get(p.num);
        const auto* pd = page->as_dict();
        // Looks at the page's own entry only; inherited resources are not changed.
        const Object* res = pd ? pd->get("Resources") : nullptr;
        if (!res) continue;
        const auto rd = doc.dict(*res);
        const Object* x = rd ? rd->get("XObject") : nullptr;
        if (!x) continue;
        bool done = false;
        // The change must be made to the object that really holds the dictionary: the XObject
        // dictionary itself if it is indirect, else the Resources object if that is indirect, else
        // the page.
        if (const auto xr = x->as_ref()) {
            EXPECT_TRUE(
                doc.update_dict(xr->num, xr->generation, [&](auto& d) { done = add_to(d); }));
        } else if (const auto rr = res->as_ref()) {
            EXPECT_TRUE(doc.update_dict(rr->num, rr->generation, [&](auto& d) {
                if (auto* xd = d.get_mut("XObject")->as_dict_mut()) done = add_to(*xd);
            }));
        } else {
            EXPECT_TRUE(doc.update_dict(p.num, p.generation, [&](auto& d) {
                auto* r = d.get_mut("Resources")->as_dict_mut();
                if (auto* xd = r->get_mut("XObject")->as_dict_mut()) done = add_to(*xd);
            }));
        }
        // done is set inside the callback, so this counts entries that were really added, not
        // updates that were merely run.
        added += done ? 1 : 0;
    }
    return added;
}

// Every input gets entries known to be unused, and the pass must remove exactly those. The result
// is then checked in three ways: no decoded stream of the input names a removed entry, qpdf
// accepts the file, and each page draws the same pixels.
TEST(CorpusUnused, DeletedNamesOccurInNoStreamAndPagesDrawTheSame) {
    QV_REQUIRE_CORPUS();
    struct Go final : quorvant_optimize::Progress {
        bool report(const quorvant_optimize::Stage&) override { return true; }
    } go;
    quorvant_testkit::TempDir dir;
    std::vector<std::pair<std::string, std::string>> inputs; // (label, path)
    std::uint64_t total_removed = 0;
    for (const auto& [rel, cuts] :
         {std::pair<const char*, std::vector<const char*>>{"perf/pdf-spec-1-100.pdf", {"1", "5"}},
          {"perf/abuild-manual-1-100.pdf", {"42", "47"}},
          {"pdfjs/tracemonkey.pdf", {"6", "7"}}}) {
        const std::string source = (quorvant_testkit::corpus_dir() / rel).string();
        inputs.emplace_back(rel, source);
        for (const char* n : cuts) {
            // Named after the source and the page, such as tracemonkey-6.pdf, so that the cuts do
            // not overwrite each other in the shared directory.
            const std::string cut =
                dir.file(std::filesystem::path(rel).stem().string() + "-" + n + ".pdf");
            auto made =
                quorvant_testkit::run_tool({"qpdf", source, "--pages", source, n, "--", cut});
            ASSERT_LE(made.exit_code, 3) << made.err; // 3: warnings
            inputs.emplace_back(std::string(rel) + " page " + n, cut);
        }
    }
    for (const auto& [label, path] : inputs) {
        SCOPED_TRACE(label);
        Doc doc = open_file(path);
        const auto pages = pages_of(doc);
        // The files draw every entry they list; each page listing images gets one more entry,
        // under a name nothing uses, for an image it draws under another name.
        const std::uint64_t spare = add_spare_entries(doc, pages);
        const std::string input = dir.file("in.pdf");
        // Has to be saved before the pass, which changes doc in place. This way the input still
        // has the spare entries, and both files come from the same writer, leaving the pass as the
        // only difference between them.
        quorvant_testkit::write_file(input, save(doc));
        const auto before = xobject_names(doc, pages);
        auto removed = quorvant_optimize::unused::remove_unused(doc, pages, go);
        ASSERT_TRUE(removed);
        total_removed += *removed;
        const auto after = xobject_names(doc, pages);
        std::set<std::string> deleted;
        std::uint64_t count = 0;
        // The names are compared page by page, so an entry in a dictionary shared by two pages
        // would be counted twice here. The match with the pass's own number needs inputs where
        // each removed entry belongs to one page.
        for (std::size_t k = 0; k < pages.size(); ++k)
            for (const auto& n : before[k])
                if (!after[k].contains(n)) {
                    deleted.insert(n);
                    ++count;
                }
        EXPECT_EQ(*removed, count);
        // Nothing but the added entries may go: a higher number would mean that the pass removed
        // an entry the file came with.
        EXPECT_EQ(*removed, spare);
        // With nothing removed there is nothing to compare, and the slow tools are not started.
        if (*removed == 0) continue;

        // No stream of the input, decoded by qpdf, names a deleted entry.
        const QpdfJson q(input, true);
        for (const auto& [ref, obj] : q.objects) {
            // Some streams may come without data in the JSON, and there is nothing to search in
            // them.
            if (!obj.contains("stream") || !obj["stream"].contains("data")) continue;
            const std::string data = base64_decode(obj["stream"]["data"].get<std::string>());
            for (const auto& n : deleted)
                EXPECT_FALSE(names_token(data, n)) << n << " in " << ref;
        }
        const std::string out = dir.file("out.pdf");
        quorvant_testkit::write_file(out, save(doc));
        auto check = quorvant_testkit::run_tool({"qpdf", "--check", out});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        // The input is drawn into directory a and the result into b. At 36 dots per inch a page
        // 612 points wide is 306 pixels wide, which keeps drawing and comparing quick.
        for (const auto& [file, name] : {std::pair{input, "a"}, std::pair{out, "b"}}) {
            std::filesystem::create_directories(dir.file(name));
            auto r = quorvant_testkit::run_tool(
                {"mutool", "draw", "-q", "-r", "36", "-o", dir.file(name) + "/%04d.pnm", file});
            EXPECT_EQ(r.exit_code, 0) << r.err;
        }
        // Uncompressed pictures of the same size hold the same pixels exactly when their bytes
        // agree: the pages are compared here, not by a picture tool started once per page.
        for (std::size_t k = 1; k <= pages.size(); ++k) {
            char leaf[16];
            // mutool numbers its pictures from 1 with four digits, so the first page is /0001.pnm,
            // and the loop counts from 1 to match.
            std::snprintf(leaf, sizeof leaf, "/%04zu.pnm", k);
            const std::string a = quorvant_testkit::read_file(dir.file("a") + leaf);
            const std::string b = quorvant_testkit::read_file(dir.file("b") + leaf);
            // Two missing pictures would compare as equal, so an empty one has to fail by itself.
            EXPECT_FALSE(a.empty()) << "page " << k << " is not drawn";
            // Compared inside EXPECT_TRUE, so that a difference does not print the bytes of two
            // whole pictures.
            EXPECT_TRUE(a == b) << "page " << k << " draws differently";
        }
        // The next input draws into the same directories. Pictures left over from this one could
        // otherwise be taken for its pages if a drawing failed.
        std::filesystem::remove_all(dir.file("a"));
        std::filesystem::remove_all(dir.file("b"));
    }
    // Inputs without a removal leave the loop early, so this makes sure that at least one went
    // through the full comparison.
    EXPECT_GT(total_removed, 0u);
}

} // namespace

} // namespace passes_corpus_test
