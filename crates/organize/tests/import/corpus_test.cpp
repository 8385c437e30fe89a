// The copier on real files: every page of a corpus file copied into a new document, which peer
// tools must read as they read the source, drawing each page to the same pixels.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "quorvant_cos/writer/full.hpp"
#include "quorvant_organize/import/copy.hpp"
#include "quorvant_organize/import/fields.hpp"
#include "quorvant_organize/import/layers.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/pixels.hpp"
#include "quorvant_testkit/tool.hpp"
#include "support.hpp"

namespace corpus_test {

namespace {

using namespace import_test;
using quorvant_organize::import::Copier;
using quorvant_organize::import::RefMap;
namespace fields = quorvant_organize::import::fields;
namespace pages = quorvant_organize::pages;
namespace tk = quorvant_testkit;
namespace fs = std::filesystem;

std::optional<Document> open_file(const std::string& path, std::optional<std::string> password) {
    const std::string bytes = tk::read_file(path);
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    quorvant_cos::document::Credentials credentials;
    credentials.password = std::move(password);
    auto doc = Document::open_as(buf, credentials, Document::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

ObjRef pages_root(const Document& doc) {
    return *dict_at(doc, *doc.root()).reference("Pages");
}

void refs_in(const Object& v, std::vector<ObjRef>& out) {
    if (auto r = v.as_ref()) out.push_back(*r);
    if (auto* a = v.as_array())
        for (const auto& e : *a) refs_in(e, out);
    const Dict* d = v.as_dict() ? v.as_dict() : v.as_stream() ? &v.as_stream()->dict : nullptr;
    if (d)
        for (const auto& [k, e] : *d) refs_in(e, out);
}

// The references in objects the copier made that name an object it did not make (a page's
// /Parent, set by the import, excepted).
std::vector<std::string> foreign_refs(const Document& dest, const std::set<std::uint32_t>& made,
                                      ObjRef tree) {
    std::vector<std::string> out;
    for (const std::uint32_t num : made) {
        std::vector<ObjRef> refs;
        refs_in(*dest.get(num), refs);
        for (const ObjRef r : refs)
            if (!made.contains(r.num) && r != tree)
                out.push_back(std::to_string(num) + " -> " + r.to_string());
    }
    return out;
}

struct Import {
    std::vector<ObjRef> copied_pages;
    std::vector<fields::RenamePair> renames;
    // Every destination object the copier made (pages included).
    std::set<std::uint32_t> made;
};

// One import of every page of `source`, the way the page import drives the copier: the pages are
// reserved and mapped first, each page dictionary is copied without its /Parent but with what it
// inherited, the annotations are repaired after the last page, and the pages join the tree.
// Fields are renamed against the destination's unless `keep_names`; renames are returned.
Import import_pages(const Document& source, Document& dest, bool keep_names = false) {
    Import out;
    auto walked = pages::walk(source);
    EXPECT_TRUE(walked);
    if (!walked) return out;
    Copier copier(source);
    for (const auto& entry : *walked) {
        if (copier.page_map.contains(entry.page)) {
            out.copied_pages.push_back(copier.page_map.at(entry.page));
            continue;
        }
        const ObjRef fresh = dest.add(Object::null());
        copier.page_map.emplace(entry.page, fresh);
        // References to the page from what is copied (a popup's page, a bead) end on its copy
        // instead of pulling the source page tree along.
        copier.object_map.emplace(entry.page, fresh);
        out.copied_pages.push_back(fresh);
    }
    const ObjRef root = pages_root(dest);
    std::set<std::uint32_t> done;
    for (const auto& entry : *walked) {
        const ObjRef fresh = copier.page_map.at(entry.page);
        if (!done.insert(fresh.num).second) continue;
        Dict page = dict_at(source, entry.page);
        page.remove("Parent");
        for (const auto& [key, value] : entry.inherited)
            if (!page.get(key)) page.set(key, value);
        auto copied = copier.copy_dict(dest, page, fresh);
        EXPECT_TRUE(copied) << copied.error().message();
        if (!copied) return out;
        copied->set("Parent", Object(root));
        dest.set(fresh.num, 0, Object(std::move(*copied)));
    }
    RefMap annotation_pages;
    for (const ObjRef p : out.copied_pages) {
        const Dict page = dict_at(dest, p);
        const Object* annots = page.get("Annots");
        if (!annots) continue;
        auto list = dest.resolve(*annots);
        if (const Array* items = list->as_array())
            for (const Object& a : *items)
                if (const auto r = a.as_ref()) annotation_pages.emplace(*r, p);
    }
    auto fixed = copier.fix_annotations(dest, annotation_pages);
    EXPECT_TRUE(fixed) << fixed.error().message();
    if (!keep_names) {
        auto renamed = fields::resolve_field_conflicts(dest, copier.fields);
        EXPECT_TRUE(renamed) << renamed.error().message();
        if (renamed) out.renames = std::move(*renamed);
    }
    {
        auto ok = dest.update_dict(root.num, root.generation, [&](Dict& tree) {
            Array kids = tree.get("Kids") ? *tree.get("Kids")->as_array() : Array();
            for (const ObjRef p : out.copied_pages) kids.emplace_back(p);
            const auto count = static_cast<std::int64_t>(kids.size());
            tree.set("Kids", Object(std::move(kids)));
            tree.set("Count", Object::integer(count));
        });
        EXPECT_TRUE(ok);
    }
    EXPECT_TRUE(quorvant_organize::import::register_layers(dest, source, copier.layers));
    EXPECT_TRUE(fields::register_fields(dest, copier.fields));
    for (const auto& [from, to] : copier.object_map) out.made.insert(to.num);
    EXPECT_EQ(foreign_refs(dest, out.made, root), std::vector<std::string>{});
    return out;
}

// The same walk over a written file, where the writer has renumbered every object: the objects
// an import of pages into a new document does not copy are the catalog, the page tree root and
// the form and layer dictionaries the merge writes (with the information dictionary, if any).
// Every other object must name only objects of the file other than those, a page's /Parent
// excepted; a reference to an object the file lacks counts too.
void keyed_refs_in(const Object& v, std::string_view key, std::vector<std::pair<std::string, ObjRef>>& out) {
    if (auto r = v.as_ref()) out.emplace_back(key, *r);
    if (auto* a = v.as_array())
        for (const auto& e : *a) keyed_refs_in(e, key, out);
    const Dict* d = v.as_dict() ? v.as_dict() : v.as_stream() ? &v.as_stream()->dict : nullptr;
    if (d)
        for (const auto& [k, e] : *d) keyed_refs_in(e, k, out);
}

std::vector<std::string> stray_refs_in_file(const std::string& path) {
    auto written = open_file(path, std::nullopt);
    if (!written) return {"the written file does not open"};
    const std::vector<std::uint32_t> numbers = written->object_numbers();
    const std::set<std::uint32_t> present(numbers.begin(), numbers.end());
    const Dict catalog = dict_at(*written, *written->root());
    const ObjRef tree = pages_root(*written);
    std::set<std::uint32_t> merged{written->root()->num, tree.num};
    for (const char* key : {"AcroForm", "OCProperties"})
        if (const auto r = catalog.reference(key)) merged.insert(r->num);
    if (const auto r = written->trailer().reference("Info")) merged.insert(r->num);
    std::vector<std::string> out;
    for (const std::uint32_t num : numbers) {
        if (merged.contains(num)) continue;
        const auto obj = written->get(num);
        std::vector<std::pair<std::string, ObjRef>> refs;
        keyed_refs_in(*obj, "", refs);
        const bool page = dict_at(*written, {num, 0}).name("Type") == "Page";
        for (const auto& [key, r] : refs) {
            if (page && key == "Parent" && r == tree) continue;
            if (!present.contains(r.num) || merged.contains(r.num))
                out.push_back(std::to_string(num) + " /" + key + " -> " + r.to_string());
        }
    }
    return out;
}

// Writes `doc` as a new file and walks the result's references.
std::string write(const tk::TempDir& dir, const Document& doc, const std::string& name) {
    auto bytes = quorvant_cos::writer::write_full(doc, {});
    EXPECT_TRUE(bytes) << bytes.error().message();
    const std::string path = dir.file(name);
    tk::write_file(path, bytes ? std::string(bytes->begin(), bytes->end()) : std::string());
    EXPECT_EQ(stray_refs_in_file(path), std::vector<std::string>{});
    return path;
}

// A binary PPM as mutool writes it: "P6", width, height, 255, then RGB rows.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// The picture in `bytes`; with `header_only`, its size alone (no pixels copied).
std::optional<Picture> read_ppm(const std::string& bytes, bool header_only = false) {
    std::size_t at = 0;
    auto token = [&]() -> std::string_view {
        while (at < bytes.size()) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
                ++at;
            } else {
                break;
            }
        }
        const std::size_t start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        return std::string_view(bytes).substr(start, at - start);
    };
    if (token() != "P6") return std::nullopt;
    int w = 0, h = 0, max = 0;
    for (int* v : {&w, &h, &max}) {
        const auto t = token();
        if (std::from_chars(t.data(), t.data() + t.size(), *v).ec != std::errc()) return std::nullopt;
    }
    ++at;
    const auto n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (max != 255 || bytes.size() < at + n * 3) return std::nullopt;
    if (header_only) return Picture{w, h, {}};
    Picture p{w, h, std::vector<std::uint8_t>(n * 4, 255)};
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            p.rgba[i * 4 + c] = static_cast<std::uint8_t>(bytes[at + i * 3 + c]);
    return p;
}

// Each page of `path` drawn by mutool at 72 dpi, in page order; empty when mutool fails.
std::vector<fs::path> draw(const tk::TempDir& dir, const std::string& path, const std::string& tag,
                           const std::string& password = {}) {
    const std::string folder = dir.file(tag);
    fs::remove_all(folder);
    fs::create_directory(folder);
    std::vector<std::string> argv{"mutool", "draw", "-q", "-r", "72", "-o", folder + "/%06d.ppm"};
    if (!password.empty()) argv.insert(argv.end(), {"-p", password});
    argv.push_back(path);
    if (tk::run_tool(argv).exit_code != 0) return {};
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Pages whose pictures differ on more than 0.1 % of pixels by more than 2 per channel; a page
// count or size that differs counts as every page differing.
std::vector<int> pages_differing(const std::vector<fs::path>& a, const std::vector<fs::path>& b) {
    std::vector<int> out;
    if (a.size() != b.size()) {
        for (int i = 0; i < static_cast<int>(std::max(a.size(), b.size())); ++i) out.push_back(i + 1);
        return out;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string fa = tk::read_file(a[i].string()), fb = tk::read_file(b[i].string());
        // Most copies draw exactly as their source: equal files are equal pictures, without
        // the pixel walk (seconds a shard in a sanitized build).
        if (fa == fb && read_ppm(fa, true)) continue;
        const auto pa = read_ppm(fa), pb = read_ppm(fb);
        bool same = pa && pb && pa->width == pb->width && pa->height == pb->height;
        if (same) {
            const tk::PixelView va{pa->rgba.data(), pa->width, pa->height};
            const tk::PixelView vb{pb->rgba.data(), pb->width, pb->height};
            same = tk::match_region(va, 0, 0, vb, 0, 0, pa->width, pa->height, 2).within >= 0.999;
        }
        if (!same) out.push_back(static_cast<int>(i) + 1);
    }
    return out;
}

int qpdf_check(const std::string& path, const std::string& password = {}) {
    std::vector<std::string> argv{"qpdf", "--check"};
    if (!password.empty()) argv.push_back("--password=" + password);
    argv.push_back(path);
    return tk::run_tool(argv).exit_code;
}

std::string npages(const std::string& path, const std::string& password = {}) {
    std::vector<std::string> argv{"qpdf", "--show-npages"};
    if (!password.empty()) argv.push_back("--password=" + password);
    argv.push_back(path);
    return tk::run_tool(argv).out;
}

bool have_peers() { return tk::tool_exists("qpdf") && tk::tool_exists("mutool"); }

// The corpus in shards that run side by side: drawing every page of every file twice takes
// minutes in one process.
constexpr int kShards = 8;

class CopyCorpusShard : public testing::TestWithParam<int> {};

TEST_P(CopyCorpusShard, EveryPageOfEveryFileCopiesIntoANewDocument) {
    QV_REQUIRE_CORPUS();
    if (!have_peers()) GTEST_SKIP() << "peer tools";
    tk::TempDir dir;
    int tried = 0;
    int index = 0;
    for (const auto& file : tk::corpus_files()) {
        if (index++ % kShards != GetParam()) continue;
        auto source = open_file(file.path.string(), std::nullopt);
        if (!source) continue;
        auto walked = pages::walk(*source);
        if (!walked || walked->empty()) continue;
        SCOPED_TRACE(file.rel);
        // A page list that peers count otherwise says nothing about the copy.
        const std::string n = std::to_string(walked->size()) + "\n";
        if (npages(file.path.string()) != n) continue;
        ++tried;
        Document dest = Document::new_empty();
        import_pages(*source, dest);
        const std::string out = write(dir, dest, "copy.pdf");
        if (file.qpdf_check != 2) {
            EXPECT_NE(qpdf_check(out), 2);
        }
        EXPECT_EQ(npages(out), n);
        const auto before = draw(dir, file.path.string(), "before");
        if (before.empty()) continue;  // mutool cannot draw the source
        EXPECT_EQ(pages_differing(before, draw(dir, out, "after")), std::vector<int>{});
    }
    EXPECT_GT(tried, 200 / kShards);
}

INSTANTIATE_TEST_SUITE_P(CopyCorpus, CopyCorpusShard, testing::Range(0, kShards));

TEST(CopyCorpus, AnEncryptedSourceGivesPlainStreams) {
    QV_REQUIRE_CORPUS();
    if (!have_peers() || !tk::tool_exists("pdftotext")) GTEST_SKIP() << "peer tools";
    tk::TempDir dir;
    const std::string path = (tk::corpus_dir() / "qpdf/20-pages.pdf").string();
    auto source = open_file(path, "user");
    ASSERT_TRUE(source);
    Document dest = Document::new_empty();
    import_pages(*source, dest);
    const std::string out = write(dir, dest, "plain.pdf");
    EXPECT_EQ(qpdf_check(out), 0);
    EXPECT_EQ(npages(out), "20\n");
    const auto text = [](std::vector<std::string> argv) {
        auto r = tk::run_tool(argv);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out;
    };
    const std::string want = text({"pdftotext", "-upw", "user", path, "-"});
    EXPECT_NE(want.find("Original page 19"), std::string::npos);
    EXPECT_EQ(text({"pdftotext", out, "-"}), want);
    EXPECT_EQ(pages_differing(draw(dir, path, "before", "user"), draw(dir, out, "after")),
              std::vector<int>{});
}

// Name → whether the default configuration has it on, for every group of a file's
// /OCProperties as qpdf reads it.
std::map<std::string, bool> layer_states(const std::string& path) {
    auto r = tk::run_tool({"qpdf", "--json", "--json-key=qpdf", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out, nullptr, false);
    const auto& objects = json["qpdf"][1];
    auto value = [&](const nlohmann::json& v) -> const nlohmann::json& {
        if (v.is_string() && v.get<std::string>().ends_with(" R")) {
            const std::string key = "obj:" + v.get<std::string>();
            if (objects.contains(key) && objects[key].contains("value")) return objects[key]["value"];
        }
        return v;
    };
    std::string root;
    for (const auto& [key, obj] : objects.items())
        if (key == "trailer") root = obj["value"]["/Root"].get<std::string>();
    const auto& catalog = value(nlohmann::json(root));
    const auto& props = value(catalog["/OCProperties"]);
    const auto& config = value(props["/D"]);
    std::set<std::string> off;
    if (config.contains("/OFF"))
        for (const auto& g : value(config["/OFF"])) off.insert(g.get<std::string>());
    std::map<std::string, bool> out;
    for (const auto& g : value(props["/OCGs"])) {
        const auto& group = value(g);
        out[group["/Name"].get<std::string>()] = !off.contains(g.get<std::string>());
    }
    return out;
}

TEST(CopyCorpus, LayersKeepTheirDefaultStates) {
    QV_REQUIRE_CORPUS();
    if (!have_peers()) GTEST_SKIP() << "peer tools";
    tk::TempDir dir;
    for (const char* rel : {"pdfjs/personwithdog.pdf", "pdfjs/issue12706.pdf"}) {
        SCOPED_TRACE(rel);
        const std::string path = (tk::corpus_dir() / rel).string();
        auto source = open_file(path, std::nullopt);
        ASSERT_TRUE(source);
        Document dest = Document::new_empty();
        import_pages(*source, dest);
        const auto want = layer_states(path);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(layer_states(write(dir, dest, "layers.pdf")), want);
    }
}

// Full names of a file's fields, as qpdf lists them.
std::vector<std::string> field_names(const std::string& path) {
    auto r = tk::run_tool({"qpdf", "--json", "--json-key=acroform", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out, nullptr, false);
    std::vector<std::string> out;
    for (const auto& f : json["acroform"]["fields"]) out.push_back(f["fullname"].get<std::string>());
    return out;
}

TEST(CopyCorpus, TheSecondCopyOfAFormIsRenamed) {
    QV_REQUIRE_CORPUS();
    if (!have_peers()) GTEST_SKIP() << "peer tools";
    tk::TempDir dir;
    const std::string path = (tk::corpus_dir() / "qpdf/resolved-field-conflicts.pdf").string();
    auto source = open_file(path, std::nullopt);
    ASSERT_TRUE(source);
    Document dest = Document::new_empty();
    const Import first = import_pages(*source, dest);
    EXPECT_TRUE(first.renames.empty());
    const Import second = import_pages(*source, dest);
    EXPECT_FALSE(second.renames.empty());
    const auto names = field_names(write(dir, dest, "twice.pdf"));
    const auto once = field_names(path);
    ASSERT_FALSE(once.empty());
    std::vector<std::string> want = once;
    for (const auto& n : once) want.push_back(n + "-1");
    EXPECT_EQ(names, want);

    // Kept names: the second copy's fields keep theirs.
    Document kept = Document::new_empty();
    import_pages(*source, kept);
    EXPECT_TRUE(import_pages(*source, kept, true).renames.empty());
    std::vector<std::string> doubled = once;
    doubled.insert(doubled.end(), once.begin(), once.end());
    EXPECT_EQ(field_names(write(dir, kept, "kept.pdf")), doubled);
}

}  // namespace

}  // namespace corpus_test
