// Links of real files against qpdf's reading of them, and changes saved and read back.

#include "quorvant_annot/links.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/writer/incremental.hpp"

#include "support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <set>

namespace links_corpus_test {

namespace {

using namespace annot_test;
namespace links = quorvant_annot::links;
namespace lookup = quorvant_annot::lookup;
namespace tk = quorvant_testkit;
using nlohmann::json;

// Checks the links that links::list reports for corpus files against links rebuilt from qpdf's
// JSON, then edits links, saves them as an update and checks again. The JSON goes through
// qpdf_links, which gives one QpdfLink per link annotation; corpus_links keeps that result per
// file so that two tests can share it. Links are matched by position where nothing has changed and
// by object number after edits have shifted the positions. The last test builds its own small
// document and looks at the stored objects directly.
json qpdf_json(const std::string& path) {
    const auto r = qpdf_page_objects(path);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return json::parse(r.out);
}

// What qpdf shows of a file's links, in page and /Annots order, shared ones once.
struct QpdfLink {
    // Counted from 0, like the pages of links::list; the page ranges given to qpdf count from 1.
    std::size_t page = 0;
    // The reference as qpdf writes it, such as "12 0 R", which is also the form of
    // ObjRef::to_string.
    std::string object;
    std::array<double, 4> rect{};
    std::optional<std::string> uri;
    std::optional<std::size_t> dest_page;
    // Set for any destination that isn't an array starting with the reference of a listed page, so
    // it covers more than names.
    bool named = false;
};

// qpdf marks a string as text with "u:" or as hex bytes with "b:". For "b:4142" the loop starts
// behind the mark, reads "41" and then "42", and gives "AB".
std::string text_of(const json& s) {
    const std::string v = s.get<std::string>();
    if (v.starts_with("u:")) return v.substr(2);
    std::string out;
    for (std::size_t i = 2; i + 1 < v.size(); i += 2)
        out += static_cast<char>(std::stoi(v.substr(i, 2), nullptr, 16));
    return out;
}

std::vector<QpdfLink> qpdf_links(const json& j) {
    // In this JSON "qpdf" is an array: a header first, then the map of objects.
    const json& objects = j["qpdf"][1];
    // Follows a reference by one step: "12 0 R" is looked up as "obj:12 0 R". The reference return
    // type matters, because dest below keeps the address of the result, which must lie inside j
    // and not in a temporary copy.
    auto value = [&](const json& v) -> const json& {
        if (v.is_string() && v.get<std::string>().ends_with(" R"))
            return objects["obj:" + v.get<std::string>()]["value"];
        return v;
    };
    // Filled for the whole file before any link is read, since a link may lead to a page further
    // on.
    std::map<std::string, std::size_t> page_of;
    for (std::size_t p = 0; p < j["pages"].size(); ++p)
        page_of[j["pages"][p]["object"].get<std::string>()] = p;
    std::vector<QpdfLink> out;
    // Declared outside the page loop, so an annotation listed by two pages is kept for the first
    // of them.
    std::set<std::string> seen;
    for (std::size_t p = 0; p < j["pages"].size(); ++p) {
        const json& page = value(j["pages"][p]["object"]);
        // Reading a missing key of a const json with [] is undefined, so each optional key is
        // tested first.
        if (!page.contains("/Annots")) continue;
        for (const json& entry : value(page["/Annots"])) {
            // An inline entry is an object, not a string, and is passed over. The counts can
            // therefore equal those of links::list only in files without inline links.
            if (!entry.is_string() || !seen.insert(entry.get<std::string>()).second) continue;
            const json& a = value(entry);
            // The null default makes an annotation without /Subtype compare unequal instead of
            // throwing; value() itself needs an object, hence the test before it.
            if (!a.is_object() || a.value("/Subtype", json()) != "/Link") continue;
            QpdfLink link;
            link.page = p;
            link.object = entry.get<std::string>();
            const json& r = value(a["/Rect"]);
            // A file may name any two opposite corners, so they are sorted to left, bottom, right,
            // top: [300 700 100 650] becomes [100 650 300 700].
            link.rect = {std::min(r[0].get<double>(), r[2].get<double>()),
                         std::min(r[1].get<double>(), r[3].get<double>()),
                         std::max(r[0].get<double>(), r[2].get<double>()),
                         std::max(r[1].get<double>(), r[3].get<double>())};
            // A /Dest wins; the action is looked at only when there is none.
            const json* dest = a.contains("/Dest") ? &value(a["/Dest"]) : nullptr;
            if (dest == nullptr && a.contains("/A")) {
                const json& action = value(a["/A"]);
                if (action.value("/S", json()) == "/URI") link.uri = text_of(value(action["/URI"]));
                // The /D of a GoTo action then takes the same path as a /Dest. Other kinds of
                // action leave uri and dest_page empty and named false.
                if (action.value("/S", json()) == "/GoTo") dest = &value(action["/D"]);
            }
            if (dest != nullptr) {
                // contains comes before the lookup because [] on a std::map would insert an
                // unknown page as index 0.
                if (dest->is_array() && (*dest)[0].is_string() && page_of.contains((*dest)[0]))
                    link.dest_page = page_of[(*dest)[0]];
                else
                    link.named = true;
            }
            out.push_back(std::move(link));
        }
    }
    return out;
}

// What qpdf shows of the links of a corpus file as it came; read once.
const std::vector<QpdfLink>& corpus_links(const std::string& rel) {
    // A std::map leaves its elements in place when others are added, so references handed out
    // earlier stay valid.
    static std::map<std::string, std::vector<QpdfLink>> read;
    auto it = read.find(rel);
    if (it == read.end())
        it = read.emplace(rel, qpdf_links(qpdf_json((tk::corpus_dir() / rel).string()))).first;
    return it->second;
}

TEST(LinksCorpus, ListAgreesWithQpdf) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf") || !tk::tool_exists("python3")) GTEST_SKIP() << "qpdf or python3 missing";
    for (const char* rel : {"perf/pdf-spec-1-100.pdf", "pdfjs/freeculture.pdf"}) {
        SCOPED_TRACE(rel);
        const auto& expected = corpus_links(rel);
        const auto ours = links::list(open_corpus(rel));
        // The loop uses one subscript for both lists, so a difference in length has to end the
        // test here.
        ASSERT_EQ(ours.size(), expected.size());
        // Two empty lists would agree as well; this makes sure that there is something to compare.
        ASSERT_GT(ours.size(), 10u);
        // These links are compared by their total after the loop, not one by one.
        std::size_t named = 0;
        std::size_t qpdf_named = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const auto& o = ours[i];
            const auto& e = expected[i];
            SCOPED_TRACE(e.object);
            EXPECT_EQ(o.page, e.page);
            // Must stop the test if it fails, as the next line dereferences the optional.
            ASSERT_TRUE(o.object.has_value());
            EXPECT_EQ(o.object->to_string(), e.object);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(o.rect[static_cast<std::size_t>(k)], e.rect[static_cast<std::size_t>(k)],
                            1e-6);
            // Links with neither an address nor a page are checked by page, object and rectangle,
            // and through the count of named ones.
            if (e.uri) {
                ASSERT_TRUE(std::holds_alternative<links::Uri>(o.action));
                EXPECT_EQ(std::get<links::Uri>(o.action).address, *e.uri);
            }
            if (e.dest_page) {
                ASSERT_TRUE(std::holds_alternative<links::GoTo>(o.action));
                EXPECT_EQ(std::get<links::GoTo>(o.action).page, *e.dest_page);
            }
            qpdf_named += e.named;
            named += o.action == links::LinkAction(links::Other{"named destination"});
        }
        EXPECT_EQ(named, qpdf_named);
    }
}

// Saved as an update; qpdf checks the changed pages (counted from 1, as qpdf's page list) cut
// out of the result. The bytes before the update are the original's: the cut reads the update's
// cross-reference chain and every object the changes wrote, and its check decodes them, where
// the whole file's check read the untouched pages again. qpdf takes pages from a file it had to
// repair with a warning only: none may come.
std::string save(const Doc& doc, const tk::TempDir& dir, const std::string& name,
                 const std::string& changed_pages) {
    auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    EXPECT_TRUE(bytes.has_value());
    const std::string path = dir.file(name);
    // A failed write has only been recorded so far. An empty file stands in for the missing bytes,
    // so the result isn't dereferenced and qpdf has a file to report on.
    tk::write_file(path, bytes ? std::string(bytes->begin(), bytes->end()) : std::string());
    // The prefix keeps the cut from overwriting the saved file, whose path is returned for reading
    // back.
    const std::string cut = dir.file("changed-pages-" + name);
    const auto made = tk::run_tool({"qpdf", "--empty", "--pages", path, changed_pages, "--", cut});
    EXPECT_EQ(made.exit_code, 0) << made.out << made.err;
    EXPECT_EQ(made.err, "") << "qpdf repaired the saved file";
    const auto check = tk::run_tool({"qpdf", "--check", cut});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    return path;
}

// Every change on one copy, on pages apart from each other, saved and read back once.
TEST(LinksCorpus, ChangesSaveAndReadBack) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf") || !tk::tool_exists("python3")) GTEST_SKIP() << "qpdf or python3 missing";
    const char* rel = "perf/pdf-spec-1-100.pdf";
    tk::TempDir dir;
    const Doc original = open_corpus(rel);
    const auto& before = corpus_links(rel);
    const auto listed = links::list(original);
    // Subscripts found in listed are used on before further down, which needs both lists to run in
    // step.
    ASSERT_EQ(listed.size(), before.size());

    // Edits go to a copy; original has to stay unchanged for the check at the end.
    Doc doc = original;
    // A page link and a web link on page 1.
    ASSERT_TRUE(links::add(doc, 0, {100, 100, 200, 120}, links::GoTo{4}, {}));
    ASSERT_TRUE(links::add(doc, 0, {100, 130, 200, 150}, links::Uri{"  example text \xC3\xA4 "},
                           {}));
    // Every link of pages 2 and 3.
    const auto on_2_3 = static_cast<std::size_t>(std::count_if(
        before.begin(), before.end(), [](const QpdfLink& l) { return l.page == 1 || l.page == 2; }));
    // Without links on those pages the removal would prove nothing.
    ASSERT_GT(on_2_3, 0u);
    // Pages are counted from 0 here, and the result is the number of links removed.
    EXPECT_EQ(links::remove_all(doc, std::vector<std::size_t>{1, 2}).value(), on_2_3);
    // A style changed alone keeps the target; on another page, a link deleted.
    std::optional<std::size_t> styled;
    std::optional<std::size_t> deleted;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // The first three pages have been edited by now. The indexes in listed date from before
        // and are positions in /Annots, so they are used only on pages that are still as they
        // were.
        if (listed[i].page < 3) continue;
        if (!styled) {
            styled = i;
        } else if (listed[i].page != listed[*styled].page) {
            deleted = i;
            break;
        }
    }
    ASSERT_TRUE(styled && deleted);
    links::LinkStyle red;
    red.color = {1, 0, 0};
    const auto& s = listed[*styled];
    // The two empty optionals stand for the rectangle and the target, which are to stay.
    ASSERT_TRUE(links::set(doc, s.page, s.index, std::nullopt, std::nullopt, red));
    const auto& d = listed[*deleted];
    ASSERT_TRUE(links::remove(doc, d.page, d.index));

    // qpdf's numbers are one higher: for links on pages 5 and 8 this gives "1-3,6,9".
    const std::string changed =
        "1-3," + std::to_string(s.page + 1) + "," + std::to_string(d.page + 1);
    const auto after = qpdf_links(qpdf_json(save(doc, dir, "changed.pdf", changed)));
    // Two were added, one was deleted and on_2_3 went with their pages: 100 links with 7 on those
    // pages would leave 94.
    ASSERT_EQ(after.size(), before.size() + 2 - on_2_3 - 1);
    std::vector<QpdfLink> first_page;
    for (const auto& l : after)
        if (l.page == 0) first_page.push_back(l);
    ASSERT_GE(first_page.size(), 2u);
    // New links go to the end of /Annots in the order they were added, so the web link is last and
    // the page link just before it.
    const auto& web = first_page.back();
    const auto& go = first_page[first_page.size() - 2];
    EXPECT_EQ(go.dest_page, 4u);
    EXPECT_EQ(go.rect, (std::array<double, 4>{100, 100, 200, 120}));
    // Blanks at the ends are dropped, inner ones become %20, and the two UTF-8 bytes of the last
    // letter are escaped one by one.
    EXPECT_EQ(web.uri, "example%20text%20%C3%A4");
    for (const auto& l : after) {
        EXPECT_NE(l.page, 1u);
        EXPECT_NE(l.page, 2u);
        // Compared by object, because positions have shifted while an edited link keeps its object
        // number.
        EXPECT_NE(l.object, before[*deleted].object);
        if (l.object != before[*styled].object) continue;
        EXPECT_EQ(l.uri, before[*styled].uri);
        EXPECT_EQ(l.dest_page, before[*styled].dest_page);
        EXPECT_EQ(l.named, before[*styled].named);
    }

    // A page without links: nothing to do, nothing written.
    std::optional<std::size_t> bare;
    for (std::size_t p = 0; p < 100 && !bare; ++p) {
        if (std::none_of(before.begin(), before.end(), [&](const QpdfLink& l) { return l.page == p; }))
            bare = p;
    }
    ASSERT_TRUE(bare.has_value());
    // Taken from original, since doc already has modified objects.
    Doc untouched = original;
    EXPECT_EQ(links::remove_all(untouched, std::vector<std::size_t>{*bare}).value(), 0u);
    EXPECT_TRUE(untouched.modified_objects().empty());
}

// A /Launch action and a script survive a change of style byte for byte.
TEST(LinksCorpus, ForeignActionsSurviveAStyleChange) {
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    // The two links hold their actions in different ways: object 4 has it inline, object 5 refers
    // to object 6.
    Doc doc = doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                     "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                     "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] "
                     "/Annots [4 0 R 5 0 R] >> endobj\n"
                     "4 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 50 50] "
                     "/A << /S /Launch /F (run.exe) /NewWindow true >> >> endobj\n"
                     "5 0 obj << /Type /Annot /Subtype /Link /Rect [0 60 50 110] "
                     "/A 6 0 R >> endobj\n"
                     "6 0 obj << /S /JavaScript /JS (app.alert\\(1\\)) >> endobj\n");
    // Copies made before the change, to compare with what is stored afterwards.
    const Object launch = *lookup::annot_dict(doc, {4, 0}).get("A");
    const Object script = *doc.get(6);
    links::LinkStyle style;
    style.bordered = true;
    style.width = 2;
    // Other{"Launch"} is what links::list reports for this link. Handing it back to set means
    // keeping the action, although add refuses such a target.
    ASSERT_TRUE(links::set(doc, 0, 0, std::nullopt, links::Other{"Launch"}, style));
    ASSERT_TRUE(links::set(doc, 0, 1, std::nullopt, std::nullopt, style));
    EXPECT_EQ(*lookup::annot_dict(doc, {4, 0}).get("A"), launch);
    // The link still refers to object 6; the action hasn't been copied into the annotation.
    EXPECT_EQ(lookup::annot_dict(doc, {5, 0}).reference("A"), (ObjRef{6, 0}));
    EXPECT_EQ(*doc.get(6), script);
    const auto listed = links::list(doc);
    EXPECT_EQ(listed[0].action, links::LinkAction(links::Other{"Launch"}));
    EXPECT_EQ(listed[1].action, links::LinkAction(links::Other{"JavaScript"}));
    // Shows that the style did change, so the actions were kept through a real write.
    EXPECT_EQ(listed[0].style.width, 2);
}

} // namespace

}  // namespace links_corpus_test
