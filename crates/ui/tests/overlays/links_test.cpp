// Link labels on a real file: every link of the first twenty pages of the specification extract
// against the pages pdfinfo gives for its named destination, the destinations whose page the
// extract left out reading "?".

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "quorvant_render/inspect_core.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/canvas/overlays.hpp"

namespace links_test {

namespace {

namespace ins = quorvant_render::inspect;
namespace ov = quorvant_ui::canvas::overlays;
using nlohmann::json;

// pdfinfo -dests: destination name → 1-based page, for the destinations it can place.
std::map<std::string, int> pdfinfo_dests(const std::string& path) {
    // Runs pdfinfo and walks its output line by line. Only lines that hold a quoted name and start
    // with a number become entries, so the column heading drops out by itself.
    const auto r = quorvant_testkit::run_tool({"pdfinfo", "-dests", path});
    std::map<std::string, int> out;
    std::size_t pos = 0;
    while (pos < r.out.size()) {
        const std::size_t end = r.out.find('\n', pos);
        // On a last line without a newline, end is npos, and substr then takes everything up to
        // the end of the output.
        const std::string line = r.out.substr(pos, end == std::string::npos ? end : end - pos);
        pos = end == std::string::npos ? r.out.size() : end + 1;
        // The name runs from the first quote to the last, so quotes inside it stay part of it. A
        // line with one quote has q0 == q1 and is skipped.
        const auto q0 = line.find('"'), q1 = line.rfind('"');
        if (q0 == std::string::npos || q1 <= q0) continue;
        int page = 0;
        try {
            // stoi passes over leading blanks and stops at the first character that is not a
            // digit, so the page is read from the whole line. A line without a leading number
            // throws and is skipped.
            page = std::stoi(line);
        } catch (...) {
            continue;
        }
        out[line.substr(q0 + 1, q1 - q0 - 1)] = page;
    }
    return out;
}

TEST(LinkLabels, SpecificationExtractAgainstPdfinfo) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    if (!quorvant_testkit::tool_exists("pdfinfo") || !quorvant_testkit::tool_exists("qpdf"))
        GTEST_SKIP() << "pdfinfo or qpdf missing";
    const std::string path = (quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf").string();
    const std::string bytes = quorvant_testkit::read_file(path);
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto info = ins::core::inspect(shared, std::nullopt);
    ASSERT_TRUE(info);
    const auto dests = pdfinfo_dests(path);
    // With an empty map every name would count as unplaced, and the loop below would expect "?"
    // throughout.
    ASSERT_FALSE(dests.empty());

    const auto q = quorvant_testkit::run_tool({"qpdf", "--json=2", "--json-key=pages", path});
    ASSERT_EQ(q.exit_code, 0);
    const json doc = json::parse(q.out);
    // The objects are read from qpdf a level at a time, only those the pages below name: its
    // JSON of every object of this file runs to tens of megabytes.
    json objects = json::object();
    // qpdf writes an indirect reference as a string such as "12 0 R".
    const auto is_ref = [](const json& v) { return v.is_string() && v.get<std::string>().ends_with(" R"); };
    // Loads the named objects into objects, keyed as qpdf keys them ("obj:12 0 R"). An ASSERT in a
    // lambda leaves only the lambda, which is why each call is wrapped in ASSERT_NO_FATAL_FAILURE.
    const auto fetch = [&](const std::vector<std::string>& refs) {
        std::vector<std::string> argv{"qpdf", "--json=2", "--json-key=qpdf"};
        for (const std::string& r : refs) {
            if (objects.contains("obj:" + r)) continue;
            // For "12 0 R" num is 2 and gen is 4, which gives "--json-object=12,0".
            const auto num = r.find(' '), gen = r.find(' ', num + 1);
            argv.push_back("--json-object=" + r.substr(0, num) + "," + r.substr(num + 1, gen - num - 1));
        }
        // Three arguments mean nothing new to fetch. Without this return qpdf would run with no
        // object filter and write every object.
        if (argv.size() == 3) return;
        argv.push_back(path);
        const auto r = quorvant_testkit::run_tool(argv);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        json got = json::parse(r.out);
        // In version 2 of qpdf's JSON, "qpdf" is an array whose second element maps the object
        // keys to their contents.
        for (auto& [key, value] : got["qpdf"][1].items()) objects[key] = std::move(value);
    };
    // Follows one reference. A direct value comes back as the very argument passed in, so the
    // caller must keep that argument alive while using the result. A reference that was not
    // fetched gives null.
    const auto object = [&](const json& ref) -> const json& {
        static const json none;
        if (!ref.is_string()) return ref;
        std::string key = ref.get<std::string>();
        if (!key.ends_with(" R")) return ref;
        key = "obj:" + key;
        const auto it = objects.find(key);
        return it == objects.end() ? none : (*it)["value"];
    };
    constexpr std::uint64_t kPages = 20;
    // wanted is refilled for each level: pages, then /Annots arrays, then annotations, then /A
    // actions. The references of one level can be read only once the level above is in objects, so
    // the order of the fetches matters.
    std::vector<std::string> wanted;
    for (std::uint64_t page = 0; page < kPages; ++page) wanted.push_back(doc["pages"][page]["object"].get<std::string>());
    ASSERT_NO_FATAL_FAILURE(fetch(wanted));
    wanted.clear();
    for (std::uint64_t page = 0; page < kPages; ++page) {
        const json a = object(doc["pages"][page]["object"]).value("/Annots", json());
        if (is_ref(a)) wanted.push_back(a.get<std::string>());
    }
    ASSERT_NO_FATAL_FAILURE(fetch(wanted));
    wanted.clear();
    const auto each_annot = [&](const auto& visit) {
        for (std::uint64_t page = 0; page < kPages; ++page) {
            // Copied into a local because value() returns a temporary, and object() may hand back
            // a reference to it.
            const json annots_ref = object(doc["pages"][page]["object"]).value("/Annots", json());
            const json& annots = object(annots_ref);
            for (std::size_t i = 0; annots.is_array() && i < annots.size(); ++i) visit(annots[i]);
        }
    };
    each_annot([&](const json& a) {
        if (is_ref(a)) wanted.push_back(a.get<std::string>());
    });
    ASSERT_NO_FATAL_FAILURE(fetch(wanted));
    wanted.clear();
    each_annot([&](const json& a) {
        const json& annot = object(a);
        if (annot.is_object() && annot.contains("/A") && is_ref(annot.at("/A")))
            wanted.push_back(annot.at("/A").get<std::string>());
    });
    ASSERT_NO_FATAL_FAILURE(fetch(wanted));
    // qpdf marks text strings with "u:". Anything else, such as an explicit destination array or
    // null, gives an empty name.
    const auto name_of = [](const json& v) -> std::string {
        if (!v.is_string()) return {};
        const std::string s = v.get<std::string>();
        return s.starts_with("u:") ? s.substr(2) : std::string{};
    };

    int in_file = 0, outside = 0;
    for (std::uint64_t page = 0; page < kPages; ++page) {
        SCOPED_TRACE(page);
        const json& pdict = object(doc["pages"][page]["object"]);
        const json annots_ref = pdict.value("/Annots", json());
        const json& annots = object(annots_ref);
        // (index in /Annots) → the name of a Link's destination, or "" for other links.
        std::map<std::uint64_t, std::string> theirs;
        for (std::size_t i = 0; annots.is_array() && i < annots.size(); ++i) {
            const json& a = object(annots[i]);
            // Other annotations are skipped but still counted in i: a Link, a note and a Link give
            // the keys 0 and 2, the numbering that Link::index is checked against.
            if (a.value("/Subtype", "") != "/Link") continue;
            std::string name = name_of(a.value("/Dest", json()));
            // A /Dest on the annotation comes first; the action's /D is read only if that gave no
            // name.
            if (name.empty() && a.contains("/A")) name = name_of(object(a.at("/A")).value("/D", json()));
            theirs[i] = name;
        }
        std::size_t ours = 0;
        for (const ins::Link& l : info->links) {
            if (l.page != page) continue;
            ++ours;
            ASSERT_TRUE(theirs.count(l.index)) << l.index;
            const std::string label = ov::link_label(l.target, info->pages);
            if (const auto* u = std::get_if<ins::LinkTarget::Uri>(&l.target.value)) {
                EXPECT_EQ(label, u->uri);
                continue;
            }
            // The assertion above has shown that the key exists, so operator[] adds no entry that
            // would upset the count below.
            const std::string& name = theirs[l.index];
            const auto it = dests.find(name);
            if (it == dests.end()) {
                EXPECT_EQ(label, "Go to page ?") << name;
                ++outside;
            } else {
                // pdfinfo counts pages from 1 and info->pages from 0, so page 12 is compared with
                // pages[11]. The text shown is that page's label, which need not be its number.
                EXPECT_EQ(label, "Go to page " + info->pages[static_cast<std::size_t>(it->second - 1)].label)
                    << name;
                ++in_file;
            }
        }
        // Every link of the page is listed, those that lead out of the file too.
        EXPECT_EQ(ours, theirs.size());
    }
    // Both kinds of destination must have turned up, or the test could pass without having
    // compared one of them.
    EXPECT_GT(in_file, 0);
    EXPECT_GT(outside, 0);
}

}  // namespace

}  // namespace links_test
