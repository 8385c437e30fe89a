// The inspector over small files: the document-level steps of a fill, destinations, actions and
// name trees, and XML path text.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "quorvant_cos/object.hpp"
#include "quorvant_render/inspect/inspector.hpp"
#include "quorvant_render/inspect/resources.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "structure_fixtures.hpp"

namespace inspector_test_file {

namespace {

using namespace quorvant_render::inspect;
using namespace quorvant_render::inspect::testing;

// Catalog 1 (with `catalog` added), page tree 2, pages 3 and 4; then `objects`.
std::string doc(const std::string& catalog, const std::string& objects = "",
                const std::string& trailer = "/Root 1 0 R") {
    // Page objects 3 and 4 have the page indexes 0 and 1 in the expectations below. Callers number
    // their own objects from 5 so as not to redefine these.
    return pdf("1 0 obj << /Type /Catalog /Pages 2 0 R " + catalog + R"( >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >> endobj
3 0 obj << /Type /Page /Parent 2 0 R >> endobj
4 0 obj << /Type /Page /Parent 2 0 R >> endobj
)" + objects,
               trailer);
}

// Runs the whole document-level fill on a fresh DocInfo. The page list is sized from the
// inspector's page ids first, so fill sees one entry for each page.
DocInfo filled(LazyStructure& s) {
    Inspector ins(s);
    DocInfo info;
    info.pages.resize(ins.page_ids().size());
    ins.fill(info);
    return info;
}

TEST(Inspector, InfoTexts) {
    std::string many;
    // 300 custom entries, K0 to K299, are more than the 256 that are kept.
    for (int i = 0; i < 300; ++i) many += "/K" + std::to_string(i) + " (v" + std::to_string(i) + ") ";
    // The doubled backslashes reach the file as PDF octal escapes for NUL. The title is therefore
    // nothing but NULs and spaces and must come out absent, while the author loses its leading
    // space and trailing NUL. The creator is a name, not a string, and is still accepted.
    auto s = lazy(doc("", "5 0 obj << /Title (\\000  \\000) /Author ( Ann\\000) /Creator /Tool "
                          "/Blank (  ) /Named /N /CreationDate (D:2024) " +
                              many + " >> endobj\n",
                      "/Root 1 0 R /Info 5 0 R"));
    ASSERT_TRUE(s);
    const DocInfo info = filled(*s);
    EXPECT_FALSE(info.title);
    EXPECT_EQ(info.author, "Ann");
    EXPECT_EQ(info.creator, "Tool");
    // Blank and name values are skipped without counting against the 256.
    ASSERT_EQ(info.info.size(), 256u);
    // K0 to K255 are exactly 256 entries, so neither the standard keys, CreationDate among them,
    // nor the skipped ones took a place.
    EXPECT_EQ(info.info.front(), (std::pair<std::string, std::string>{"K0", "v0"}));
    EXPECT_EQ(info.info.back().first, "K255");

    // Info points at a page object here. It is a dictionary with no usable texts, so the lists
    // stay empty, and the catalog is still read for the Marked flag.
    auto no_info = lazy(doc("/MarkInfo << /Marked true >>", "", "/Root 1 0 R /Info 3 0 R"));
    ASSERT_TRUE(no_info);
    const DocInfo other = filled(*no_info);
    EXPECT_FALSE(other.author);
    EXPECT_TRUE(other.info.empty());
    EXPECT_TRUE(other.tagged);
    EXPECT_FALSE(other.encrypted);
}

TEST(Inspector, CatalogThatCannotBeReadEndsAfterInfo) {
    auto s = lazy(pdf(R"(1 0 obj << /Type /Catalog /Pages 2 0 R /OpenAction [3 0 R /Fit] >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R >> endobj
5 0 obj << /Title (T) >> endobj
)",
                      "/Root 1 1 R /Info 5 0 R"));
    // The trailer asks for generation 1 of the catalog while the file defines generation 0.
    // Opening must succeed all the same, since the title comes from Info without the catalog.
    ASSERT_TRUE(s);
    const DocInfo info = filled(*s);
    EXPECT_EQ(info.title, "T");
    // The catalog's open action would be valid if it were read; its absence shows that the fill
    // stopped before it, and the empty notes show that it did so silently.
    EXPECT_FALSE(info.open_action);
    EXPECT_TRUE(info.notes.empty());
}

TEST(Inspector, Destinations) {
    // "both" stands in the name tree with page index 0 and in the old dictionary with page index
    // 1, so the result tells which was asked first.
    auto s = lazy(doc("/Names << /Dests 5 0 R >> /Dests << /both [4 0 R /Fit] /old [3 0 R /FitH 7] >>",
                      R"(5 0 obj << /Names [(both) [3 0 R /Fit] (loop1) /loop2 (loop2) /loop1 (viaD) 6 0 R] >> endobj
6 0 obj << /D (both) >> endobj
)"));
    ASSERT_TRUE(s);
    Inspector ins(*s);
    const auto at = [&](const InspObject& o) { return ins.dest(o); };
    const auto ref = [](std::uint32_t n) { return InspObject{ObjId{n, 0}}; };
    const auto num = [](auto v) { return InspObject{v}; };
    const auto kind = [](const char* k) { return InspObject{InspName{k}}; };
    const auto arr = [](std::vector<InspObject> v) { return InspObject{std::move(v)}; };
    // An integer page operand is not compared with the page count.
    auto far = at(arr({num(std::int64_t{3}), kind("Fit")}));
    // The document has two pages, yet index 3 comes back unchanged. A caller that needs an
    // existing page must check the range itself.
    ASSERT_TRUE(far);
    EXPECT_EQ(far->first, 3u);
    EXPECT_TRUE(far->second.get<DestView::Fit>());
    auto xyz = at(arr({ref(4), kind("XYZ"), InspObject{InspNull{}}, InspObject{InspNull{}}, num(std::int64_t{0})}));
    ASSERT_TRUE(xyz);
    // Object 4 is the second page, so its index is 1.
    EXPECT_EQ(xyz->first, 1u);
    ASSERT_TRUE(xyz->second.get<DestView::Xyz>());
    // A null operand leaves the coordinate unset instead of making it 0.
    EXPECT_FALSE(xyz->second.get<DestView::Xyz>()->left);
    // Seven elements: only four operands reach the view (the fifth, 9, would be a fifth).
    auto fitr = at(arr({ref(3), kind("FitR"), num(1.0f), num(2.0f), num(3.0f), num(4.0f), num(9.0f)}));
    ASSERT_TRUE(fitr && fitr->second.get<DestView::FitR>());
    // top is the fourth operand, 4; the surplus 9 must not shift into it.
    EXPECT_EQ(fitr->second.get<DestView::FitR>()->top, 4.0f);
    // Object 2 exists but is the page tree node, and a reference must name a page itself.
    EXPECT_FALSE(at(arr({ref(2), kind("Fit")})));  // not a page
    EXPECT_FALSE(at(arr({num(std::int64_t{-1})})));
    // Names: the tree before the old dictionary; a dictionary's D followed; loops end.
    EXPECT_EQ(at(InspObject{InspString{"both", false}})->first, 0u);
    // Two steps are followed: viaD leads to a dictionary, its D holds the string "both", and that
    // resolves to index 0. A name object and a string reach the same tree.
    EXPECT_EQ(at(InspObject{InspName{"viaD"}})->first, 0u);
    EXPECT_EQ(at(InspObject{InspName{"old"}})->first, 0u);
    // loop1 and loop2 name each other, so the lookup has to end without a result instead of
    // recursing forever.
    EXPECT_FALSE(at(InspObject{InspName{"loop1"}}));
    EXPECT_FALSE(at(InspObject{InspName{"missing"}}));
    // The tree holds four names: both, loop1, loop2 and viaD. Adding the old dictionary's "old"
    // would make five, and names that lead nowhere are still counted.
    EXPECT_EQ(ins.dest_names().size(), 4u);
}

TEST(Inspector, RemoteLaunchAndLayerActions) {
    auto s = lazy(doc(""));
    ASSERT_TRUE(s);
    Inspector ins(*s);
    // The entries are taken by value because their objects are moved into the dictionary.
    const auto action = [](std::vector<std::pair<std::string, InspObject>> entries) {
        InspDict d;
        for (auto& [k, v] : entries) d.set(k, std::move(v));
        return d;
    };
    const auto str = [](const char* t) { return InspObject{InspString{t, false}}; };
    // Backslashes become slashes when the path has no slash of its own; a mixed path is kept as it
    // is. The extension is matched without regard to case, and ".pdf" with no name before it is
    // refused.
    struct LaunchCase {
        const char* path;
        std::optional<std::string> file;
    } launches[] = {
        {"docs\\manual.PDF", "docs/manual.PDF"},
        {"a/b\\c.pdf", "a/b\\c.pdf"},
        {".pdf", std::nullopt},
        {"report.txt", std::nullopt},
    };
    for (const auto& c : launches) {
        auto got = ins.launch_pdf(action({{"S", InspObject{InspName{"Launch"}}}, {"F", str(c.path)}}));
        // A missing result is mapped to nullopt so that accepted and refused paths go through one
        // comparison.
        EXPECT_EQ(got ? std::optional{got->file} : std::nullopt, c.file) << c.path;
        if (got) {
            EXPECT_TRUE(got->launch);
        }
    }
    EXPECT_FALSE(ins.launch_pdf(action({{"F", str("x.pdf")}, {"Win", InspObject{InspDict()}}})));

    // An empty destination string gives no remote action at all, although the file is named.
    EXPECT_FALSE(ins.remote_go_to(action({{"F", str("o.pdf")}, {"D", str("")}})));
    auto page = ins.remote_go_to(action(
        {{"F", str("o.pdf")},
         {"D", InspObject{std::vector<InspObject>{InspObject{std::int64_t{2}}, InspObject{InspName{"Fit"}}}}},
         {"NewWindow", InspObject{true}}}));
    ASSERT_TRUE(page);
    const auto* p = std::get_if<RemoteDestination::Page>(&page->dest.value);
    ASSERT_TRUE(p);
    // The page stays 2, counted from 0. It belongs to the other file, so this document's two pages
    // do not limit it.
    EXPECT_EQ(p->page, 2u);
    EXPECT_EQ(page->new_window, true);
    // The launch flag tells a GoToR-like result from one made by launch_pdf, where it is set.
    EXPECT_FALSE(page->launch);

    InspDict spec;
    spec.set("UF", str(""));
    spec.set("F", str("fine.pdf"));
    // The empty UF is not passed over in favour of F: the specification yields no file even though
    // F holds a usable name.
    EXPECT_FALSE(ins.action_file(action({{"F", InspObject{spec}}})));
    // With a file system of URL, F is an address and not a path, so no file is reported.
    EXPECT_FALSE(ins.action_file(action({{"F", str("u")}, {"FS", InspObject{InspName{"URL"}}}})));

    const auto n = [](const char* v) { return InspObject{InspName{v}}; };
    const auto r = [](std::uint32_t v) { return InspObject{ObjId{v, 0}}; };
    auto layers = ins.layer_state(action(
        {{"State", InspObject{std::vector<InspObject>{n("OFF"), r(5), n("Toggle"), r(6), r(7), n("Foo"), r(8)}}}}));
    // An operator applies to all references up to the next one: OFF takes 5, Toggle takes 6 and 7.
    // The unknown Foo ends Toggle's run, so 8 is dropped rather than toggled.
    EXPECT_EQ(layers.ops, (std::vector<std::pair<LayerOp, ObjId>>{
                              {LayerOp::Off, {5, 0}}, {LayerOp::Toggle, {6, 0}}, {LayerOp::Toggle, {7, 0}}}));
    // The action has no PreserveRB entry, and the default is true.
    EXPECT_TRUE(layers.preserve_rb);
}

TEST(Inspector, NameTrees) {
    // The root's Kids lead back to the root; two leaves share a key.
    auto s = lazy(doc("", R"(5 0 obj << /Kids [6 0 R 7 0 R 5 0 R] >> endobj
6 0 obj << /Names [(a) 1 (k) 2] >> endobj
7 0 obj << /Names [(k) 3 /n 4 (tail)] /Kids [5 0 R] >> endobj
)"));
    ASSERT_TRUE(s);
    Inspector ins(*s);
    const InspDict& root = *(*s->get_object({5, 0}))->as_dict();
    // Each walk gets a visited set of its own. The nodes lead back to object 5, so the set is what
    // ends the walk, and one left over from an earlier walk would already hold these nodes.
    VisitedNodes v1;
    std::uint64_t allowance = 1000;
    const auto list = ins.name_tree(root, v1, 0, allowance);
    std::vector<std::string> keys;
    for (const auto& e : list) keys.push_back(e.key);
    // The name key /n is listed with an empty key, and (tail), which has no value after it, is
    // left out. The repeated k is kept twice.
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "k", "k", ""}));
    // The allowance pays for key bytes: a, k and k cost one each, the empty key costs nothing, so
    // 1000 falls to 997.
    EXPECT_EQ(allowance, 997u);
    std::unordered_map<std::string, const InspObject*> raw;
    VisitedNodes v2;
    ins.name_tree_raw(root, v2, 0, raw);
    // In the raw map the first of two equal keys stays, so k is 2 and not 3. Unlike in the list,
    // the name key keeps its text here.
    EXPECT_EQ(*raw.at("k")->as_int(), 2);
    EXPECT_EQ(*raw.at("n")->as_int(), 4);
    VisitedNodes v3;
    std::unordered_set<ObjId, ObjIdHash> ids;
    // The search must agree with the raw map on duplicates and return the first k.
    EXPECT_EQ(*ins.name_tree_find(root, "k", v3, ids, 0)->as_int(), 2);
    VisitedNodes v4;
    ids.clear();
    // A key that is nowhere in the tree makes the search visit all of it, so this also shows that
    // the loop ends.
    EXPECT_FALSE(ins.name_tree_find(root, "zz", v4, ids, 0));
    // An allowance smaller than a key skips that pair.
    VisitedNodes v5;
    std::uint64_t little = 1;
    // "a" uses up the single byte, both k entries no longer fit, and the empty key still does: two
    // of the four remain.
    EXPECT_EQ(ins.name_tree(root, v5, 0, little).size(), 2u);  // "a" and the name key
}

TEST(Inspector, EmbeddedFilesScriptAndOpenAction) {
    struct Case {
        const char* what;
        std::string catalog;
        std::optional<std::pair<PageIndex, bool>> open;  // page, view is Fit
        bool script;
    } cases[] = {
        {"an array to the last page", "/OpenAction [4 0 R /Fit]", std::pair{PageIndex{1}, true}, false},
        {"a GoTo action", "/OpenAction << /S /GoTo /D [3 0 R /XYZ 0 0 0] >>", std::pair{PageIndex{0}, false}, false},
        {"no page of the document", "/OpenAction [2 0 R /Fit]", std::nullopt, false},
        {"an integer past the pages", "/OpenAction [5 /Fit]", std::nullopt, false},
        {"a script", "/OpenAction << /S /JavaScript /JS (x) >>", std::nullopt, true},
        {"a script name tree", "/Names << /JavaScript << >> >>", std::nullopt, true},
    };
    for (const auto& c : cases) {
        auto s = lazy(doc(c.catalog));
        ASSERT_TRUE(s) << c.what;
        const DocInfo info = filled(*s);
        // The integer 5 is dropped here, although dest itself does not check an integer against
        // the page count. The fatal check also keeps the lines below from reading an absent
        // action.
        ASSERT_EQ(info.open_action.has_value(), c.open.has_value()) << c.what;
        if (c.open) {
            EXPECT_EQ(info.open_action->first, c.open->first) << c.what;
            EXPECT_EQ(info.open_action->second.get<DestView::Fit>() != nullptr, c.open->second) << c.what;
        }
        // A JavaScript name tree counts as script even when it is empty.
        EXPECT_EQ(info.has_javascript, c.script) << c.what;
    }

    // The three entries run from complete to broken: a full file specification, one with neither
    // name nor stream, and a reference to a plain string.
    auto s = lazy(doc("/Names << /EmbeddedFiles 5 0 R >>", R"(5 0 obj << /Names [(k1) 6 0 R (k2) << /Type /Filespec >> (k3) 7 0 R] >> endobj
6 0 obj << /Type /Filespec /UF (uf.txt) /F (f.txt) /Desc (About) /EF << /F 8 0 R >> >> endobj
7 0 obj (not a file specification) endobj
8 0 obj << /Params << /Size 42 >> /Length 3 >> stream
abc
endstream endobj
)"));
    ASSERT_TRUE(s);
    const DocInfo info = filled(*s);
    // Broken entries are listed too, so that a user sees that something is there.
    ASSERT_EQ(info.attachments.size(), 3u);
    // UF is preferred to F when both are given.
    EXPECT_EQ(info.attachments[0].name, "uf.txt");
    // The size is the one declared in Params, 42, not the three bytes the stream really holds.
    EXPECT_EQ(info.attachments[0].size, 42u);
    EXPECT_EQ(info.attachments[0].description, "About");
    // The source keeps the tree key k1 and not the display name, because attachment_data looks the
    // file up by that key.
    EXPECT_EQ(std::get<AttachmentSource::NameTree>(info.attachments[0].source.value).key, "k1");
    // With no file name to show, the tree key takes its place.
    EXPECT_EQ(info.attachments[1].name, "k2");
    EXPECT_FALSE(info.attachments[1].size);
    EXPECT_EQ(info.attachments[2].name, "k3");
}

TEST(Inspector, XfaFacts) {
    const auto xfa = [](const std::string& catalog, const std::string& objects = "") {
        auto s = lazy(doc(catalog, objects));
        // EXPECT is used because a fatal assertion cannot return from a lambda that yields a
        // value; the next line then has to cope with a failed open.
        EXPECT_TRUE(s);
        return s ? filled(*s).xfa_dynamic : std::optional<bool>(false);
    };
    const std::string forbidden =
        "<config><acrobat><acrobat7><dynamicRender>forbidden</dynamicRender></acrobat7></acrobat></config>";
    // Builds UTF-16LE by hand, a zero byte after each ASCII character and no byte order mark, so
    // the encoding has to be recognised from the content.
    std::string utf16le;
    for (char c : forbidden) {
        utf16le.push_back(c);
        utf16le.push_back('\0');
    }
    // EXPECT_FALSE on an optional tests for absence. A form known to be static holds false and
    // would fail here, which is why the later cases compare with EXPECT_EQ.
    EXPECT_FALSE(xfa(""));  // no AcroForm: absent
    EXPECT_FALSE(xfa("/AcroForm << /Fields [] >>"));
    // Without a config packet nothing forbids dynamic rendering, so the answer is true.
    EXPECT_EQ(xfa("/AcroForm << /XFA [(template) 5 0 R] >>", "5 0 obj << >> stream\nx\nendstream endobj\n"), true);
    // The trailing (config) label has no stream after it and is treated like a missing packet.
    EXPECT_EQ(xfa("/AcroForm << /XFA [(template) 5 0 R (config)] >>", "5 0 obj << >> stream\nx\nendstream endobj\n"), true);
    EXPECT_EQ(xfa("/AcroForm << /XFA [(config) 5 0 R] >>",
                  "5 0 obj << >> stream\n" + utf16le + "\nendstream endobj\n"),
              false);
    // XFA may be one stream instead of an array of packets. Here the config sits inside a wrapper
    // element and must still be found.
    EXPECT_EQ(xfa("/AcroForm << /XFA 5 0 R >>", "5 0 obj << >> stream\n<xdp:xdp>" + forbidden +
                                                     "</xdp:xdp>\nendstream endobj\n"),
              false);
    // With NeedsRendering true in the catalog the form counts as dynamic, although its config says
    // forbidden.
    EXPECT_EQ(xfa("/NeedsRendering true /AcroForm << /XFA 5 0 R >>",
                  "5 0 obj << >> stream\n" + forbidden + "\nendstream endobj\n"),
              true);
}

TEST(XmlPathText, FindsTopLevelElementsByPath) {
    // The first step must match the root element itself, so the same elements under an extra <xdp>
    // root are not found. Namespace prefixes are ignored: x:config matches config.
    const std::vector<std::string_view> path{"config", "acrobat", "acrobat7", "dynamicRender"};
    struct Case {
        std::string xml;
        std::optional<std::string> text;
    } cases[] = {
        {"<config><acrobat><acrobat7><dynamicRender>\nrequired\n</dynamicRender></acrobat7></acrobat></config>",
         "required"},
        {"<xdp><config><acrobat><acrobat7><dynamicRender>required</dynamicRender></acrobat7></acrobat></config></xdp>",
         std::nullopt},
        {"<?xml version='1.0'?><x:config xmlns:x='u'><!-- <acrobat>no</acrobat> --><acrobat><acrobat7>"
         "<dynamicRender a='1'>forbidden</dynamicRender></acrobat7></acrobat></x:config>",
         "forbidden"},
        {"<config><acrobat><acrobat7><dynamicRender><b/>x</dynamicRender></acrobat7></acrobat></config>",
         std::nullopt},
        {"<config></acrobat><acrobat><acrobat7><dynamicRender>x</dynamicRender></acrobat7></acrobat></config>",
         std::nullopt},
        {"<config><acrobat><acrobat7><dynamicRender/></acrobat7></acrobat></config>", std::nullopt},
        {"<config><![CDATA[<acrobat>]]><acrobat><acrobat7><dynamicRender>a&amp;b</dynamicRender></acrobat7></acrobat></config>",
         "a&amp;b"},
        {"<config><acrobat><!-- unterminated", std::nullopt},
    };
    // Tags inside comments and CDATA do not count as elements. The text comes back trimmed but
    // with entities left as written, so a&amp;b is not decoded. A child element in the target, a
    // stray closing tag, a self-closed target or an unterminated comment gives no result.
    for (const auto& c : cases) EXPECT_EQ(xml_path_text(c.xml, path), c.text) << c.xml;
}

TEST(TrimmedText, StringsAndNames) {
    using quorvant_render::inspect::core::trimmed_text;
    // The length 8 is passed so that the trailing NUL is part of the string; without it the
    // literal would end before it.
    EXPECT_EQ(trimmed_text(InspObject{InspString{std::string("  Title\0", 8), false}}), "Title");
    // After the byte order mark come T and U+3000, the ideographic space, which is trimmed like an
    // ordinary blank.
    EXPECT_EQ(trimmed_text(InspObject{InspString{std::string("\xFE\xFF\x00T\x30\x00", 6), false}}), "T");
    EXPECT_FALSE(trimmed_text(InspObject{std::int64_t{1}}));
    // The byte FF is not valid UTF-8 and is replaced by U+FFFD, so the result can be shown as
    // text.
    EXPECT_EQ(trimmed_text(InspObject{InspName{"a\xFF"}}), "a\xEF\xBF\xBD");
}

TEST(AttachmentData, FindsDecodesOrSaysWhy) {
    const std::string text = "hello flate";
    // The body is compressed at run time, so the Length written into the file below has to be
    // taken from the result.
    const auto packed = quorvant_cos::Stream::flate(
        quorvant_cos::Dict(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    const auto view = packed.data.view();
    const std::string deflated(view.begin(), view.end());
    // The embedded stream is under F for object 10 and under UF alone for object 11; both must be
    // found. Object 12 has no EF, and the EF of object 13 has no stream, which are two different
    // errors.
    const auto bytes = buf(pdf(R"(1 0 obj << /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(flate) 10 0 R (plain) 11 0 R (noef) 12 0 R (nostream) 13 0 R] >> >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [20 0 R 21 0 R] >> endobj
10 0 obj << /Type /Filespec /F (a) /EF << /F 15 0 R >> >> endobj
11 0 obj << /Type /Filespec /F (b) /EF << /UF 16 0 R >> >> endobj
12 0 obj << /Type /Filespec /F (c) >> endobj
13 0 obj << /Type /Filespec /F (d) /EF << /X 1 >> >> endobj
15 0 obj << /Filter /FlateDecode /Length )" + std::to_string(deflated.size()) +
                               " >>\nstream\n" + deflated + R"(
endstream endobj
16 0 obj << /Length 11 >> stream
plain bytes
endstream endobj
20 0 obj << /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /FS 11 0 R >> endobj
21 0 obj << /Type /Annot /Subtype /Text /Rect [0 0 10 10] >> endobj
)"));
    const auto named = [](const char* key) {
        Attachment a;
        a.source.value = AttachmentSource::NameTree{key};
        return a;
    };
    // The index counts all annotations of the page, not just those with files: index 1 is the Text
    // annotation and index 2 is past the end.
    const auto annot = [](PageIndex page, std::uint64_t index) {
        Attachment a;
        a.source.value = AttachmentSource::Annotation{page, index};
        return a;
    };
    struct Case {
        Attachment attachment;
        std::string expected;  // the bytes, or the error text
        bool ok;
    } cases[] = {
        {named("flate"), "hello flate", true},
        {named("plain"), "plain bytes", true},
        {named("noef"), "the file is not embedded (external reference)", false},
        {named("nostream"), "no embedded stream", false},
        {named("missing"), "attachment not found", false},
        {annot(0, 0), "plain bytes", true},
        {annot(0, 1), "annotation has no file", false},
        {annot(0, 2), "annotation not found", false},
        {annot(1, 0), "page not found", false},
    };
    for (const auto& c : cases) {
        auto got = attachment_data(bytes, std::nullopt, c.attachment);
        // The fatal check comes first because the next line reads either the bytes or the error,
        // depending on c.ok, and the result must really hold that one.
        ASSERT_EQ(got.has_value(), c.ok) << c.expected;
        EXPECT_EQ(c.ok ? std::string(got->begin(), got->end()) : got.error(), c.expected);
    }
}

}  // namespace

}  // namespace inspector_test_file
