// Writing into datasets text: the splices of every kind of change, byte for byte, the new-node
// trees and their budget, escaping and naming, and the notes that name fields.
#include "quorvant_xfa/data/build.hpp"
#include "quorvant_xfa/data/import.hpp"
#include "quorvant_xfa/data/merge.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace merge_test {

namespace {

using namespace quorvant_xfa::data;
using merge::DatasetsChange;
using values::Want;

// Held as std::string so that the packet literals below can be joined to it with +.
const std::string kNs = std::string(merge::kXfaDataNs);

// A datasets packet around `data` (the data element's content).
std::string packet(const std::string& data) {
    // The data content gets no whitespace of its own, so packet("") holds a start tag and an end
    // tag with nothing between them, which is not the empty-element form. Expected texts are
    // compared byte for byte, so changing a newline here changes both the input and the
    // expectation.
    return "<xfa:datasets xmlns:xfa=\"" + kNs + "\">\n<xfa:data>" + data +
           "</xfa:data>\n</xfa:datasets>";
}

// Builds a path from name and index pairs. Indexes count from zero among siblings of the same
// name, so {"a", 4} is the fifth a.
DataPath path(std::initializer_list<std::pair<const char*, std::uint64_t>> steps) {
    DataPath out;
    for (const auto& [n, i] : steps) out.push_back({n, i});
    return out;
}

// The first argument is the name that notes print for the field. With raw set, an empty value
// makes a missing node but leaves an existing one's content alone; without it, an empty value
// makes nothing and clears what is there.
Want want(std::string som, DataPath p, std::string value, bool raw = false) {
    return Want{std::move(som), std::move(p), std::move(value), raw};
}

// A check box's record: its value and the on value and state its data is read by.
Want box(DataPath p, std::string value, std::string on_value, bool on) {
    Want w = want("c", std::move(p), std::move(value));
    w.box = Want::Box{std::move(on_value), on};
    return w;
}

// An empty list is still a Values change rather than no change at all: it creates a missing data
// element, and it is refused when there is no datasets element.
DatasetsChange values_of(std::vector<Want> wants) {
    return {DatasetsChange::Values{std::move(wants)}};
}

// No text means nothing was written, which covers both data that already matched and a refusal.
// The notes tell the two apart in part: equal data and removals or images aimed at a missing node
// leave none.
struct Merged {
    std::optional<std::string> text;
    std::vector<std::string> notes;
};

// By default the text counts as one packet of an array, which may be read inside a wrapper that
// declares prefixes. With whole set it is a complete XDP and must be well-formed as it stands.
Merged run(const std::string& text, const std::vector<DatasetsChange>& changes,
           bool whole = false) {
    Merged m;
    m.text = merge::merge_all(text, whole, changes, m.notes);
    return m;
}

// Each case runs one Values change against a packet and pins the whole text, so a byte changed
// outside the target node fails as surely as a wrong value.
TEST(DatasetsMerge, ValuesSpliceOnlyTheContentTheyReplace) {
    struct Case {
        const char* name;
        std::string data;
        std::vector<Want> wants;
        std::optional<std::string> expected; // the data content after the merge
        std::vector<std::string> notes;
    };
    // This note carries no field name, unlike the others, which end in a colon and the field.
    const std::string same = "XFA data not written for fields bound to the same data node as "
                             "another field";
    // Conflicts resolve differently by target: on an existing node the first write wins with a
    // note, on a node still to be made the later one wins silently. Index 4 where two a's exist
    // appends indexes 2, 3 and 4, the first two empty. In the dropped-character case the literal
    // is split before "b" because b is a hex digit and would otherwise join the \x01 escape.
    const std::vector<Case> cases = {
        {"escaped into existing content", "<name>old</name>", {want("n", path({{"name", 0}}), "a & b")},
         "<name>a &amp; b</name>", {}},
        {"into an empty-element tag", "<name/>", {want("n", path({{"name", 0}}), "x")},
         "<name>x</name>", {}},
        {"attributes kept", "<name a=\"1\"/>", {want("n", path({{"name", 0}}), "x")},
         "<name a=\"1\">x</name>", {}},
        {"quoted > in an attribute", "<name a='>'>o</name>", {want("n", path({{"name", 0}}), "y")},
         "<name a='>'>y</name>", {}},
        {"equal value: nothing", "<name>x</name>", {want("n", path({{"name", 0}}), "x")},
         std::nullopt, {}},
        {"first of two writes to one node wins", "<name>o</name>",
         {want("a", path({{"name", 0}}), "1"), want("b", path({{"name", 0}}), "2")},
         "<name>1</name>", {same}},
        {"equal writes: one edit, no note", "<name>o</name>",
         {want("a", path({{"name", 0}}), "1"), want("b", path({{"name", 0}}), "1")},
         "<name>1</name>", {}},
        {"value and a new child on one empty node: the value wins", "<n/>",
         {want("a", path({{"n", 0}}), "v"), want("b", path({{"n", 0}, {"c", 0}}), "w")},
         "<n>v</n>", {same}},
        {"index 4 of two: three appended", "<r><a>0</a><a>1</a></r>",
         {want("x", path({{"r", 0}, {"a", 4}}), "v")},
         "<r><a>0</a><a>1</a><a></a><a></a><a>v</a></r>", {}},
        {"later of two writes to one new node wins", "<r/>",
         {want("a", path({{"r", 0}, {"m", 0}}), "1"), want("b", path({{"r", 0}, {"m", 0}}), "2")},
         "<r><m>2</m></r>", {}},
        {"empty ordinary value makes nothing", "<r/>", {want("a", path({{"r", 0}, {"m", 0}}), "")},
         std::nullopt, {}},
        {"empty raw value makes the node", "<r/>",
         {want("a", path({{"r", 0}, {"m", 0}}), "", true)}, "<r><m></m></r>", {}},
        {"raw never overwrites", "<m>keep</m>", {want("a", path({{"m", 0}}), "", true)},
         std::nullopt, {}},
        {"empty value clears", "<m>old</m>", {want("a", path({{"m", 0}}), "")}, "<m></m>", {}},
        {"structured content equal: nothing", "<n><a>x</a></n>", {want("f", path({{"n", 0}}), "x")},
         std::nullopt, {}},
        {"structured content differs: noted", "<n><a>x</a></n>", {want("f", path({{"n", 0}}), "y")},
         std::nullopt,
         {"XFA data not written for fields whose data node holds structured content: f"}},
        {"dropped characters noted", "<m/>", {want("f", path({{"m", 0}}), "a\x01" "b")},
         "<m>ab</m>", {"Characters XML can't hold were left out of the XFA data of: f"}},
        {"too deep", "", {want("f", DataPath(65, DataStep{"a", 0}), "v")}, std::nullopt,
         {"XFA data not written for fields whose data path is too deep or repeats too often: f"}},
        {"index 10,001 refused", "", {want("f", path({{"a", 10'001}}), "v")}, std::nullopt,
         {"XFA data not written for fields whose data path is too deep or repeats too often: f"}},
        {"comments and references outside the node stay", "<!-- c --><a>&#xD;</a>\n  <b>1</b>",
         {want("f", path({{"b", 0}}), "2")}, "<!-- c --><a>&#xD;</a>\n  <b>2</b>", {}},
        {"prefixed nodes match by local name", "<xfa:n>1</xfa:n>", {want("f", path({{"n", 0}}), "2")},
         "<xfa:n>2</xfa:n>", {}},
        // Check boxes: data that reads as the box stands is kept, other data takes the value.
        {"off box over 0: kept", "<c>0</c>", {box(path({{"c", 0}}), "", "1", false)}, std::nullopt, {}},
        {"off box over 1: written", "<c>1</c>", {box(path({{"c", 0}}), "", "1", false)}, "<c></c>", {}},
        {"on box over spaced Y: kept", "<c> Y </c>", {box(path({{"c", 0}}), "Y", "Y", true)},
         std::nullopt, {}},
        {"on box over N: written", "<c>N</c>", {box(path({{"c", 0}}), "Y", "Y", true)}, "<c>Y</c>", {}},
        {"missing box node: made", "<r/>", {box(path({{"r", 0}, {"c", 0}}), "1", "1", true)},
         "<r><c>1</c></r>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = run(packet(c.data), {values_of(c.wants)});
        if (c.expected) {
            // ASSERT guards the dereference below. It also leaves the test function, so the cases
            // after a failing one are not run.
            ASSERT_TRUE(m.text);
            EXPECT_EQ(*m.text, packet(*c.expected));
        } else {
            EXPECT_EQ(m.text, std::nullopt);
        }
        EXPECT_EQ(m.notes, c.notes);
    }
}

// New elements take the prefix bound to the data namespace where there is one (d stays d), and a
// whole XDP that lacks datasets gets an xfa declaration with it. The new element goes right before
// the parent's end tag, so whitespace already there ends up in front of it.
TEST(DatasetsMerge, MissingContainersAreMadeWithTheirPrefixes) {
    struct Case {
        const char* name;
        std::string text;
        bool whole;
        std::string expected;
    };
    const std::string decl = "xmlns:xfa=\"" + kNs + "\"";
    const std::vector<Case> cases = {
        {"no data element", "<xfa:datasets " + decl + ">\n</xfa:datasets>", false,
         "<xfa:datasets " + decl + ">\n<xfa:data><a>1</a></xfa:data></xfa:datasets>"},
        {"no data element, empty tag", "<d:datasets xmlns:d=\"" + kNs + "\"/>", false,
         "<d:datasets xmlns:d=\"" + kNs + "\"><d:data><a>1</a></d:data></d:datasets>"},
        {"no datasets in a whole XDP", "<xdp:xdp xmlns:xdp=\"x\"><template/>\n</xdp:xdp>", true,
         "<xdp:xdp xmlns:xdp=\"x\"><template/>\n<xfa:datasets " + decl +
             "><xfa:data><a>1</a></xfa:data></xfa:datasets></xdp:xdp>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = run(c.text, {values_of({want("f", path({{"a", 0}}), "1")})}, c.whole);
        ASSERT_TRUE(m.text);
        EXPECT_EQ(*m.text, c.expected);
        // Making containers is part of an ordinary write, so it is not reported.
        EXPECT_TRUE(m.notes.empty());
    }
    // An empty value list still makes the data element.
    const auto empty = run("<xfa:datasets " + decl + "/>", {values_of({})});
    ASSERT_TRUE(empty.text);
    EXPECT_EQ(*empty.text, "<xfa:datasets " + decl + "><xfa:data></xfa:data></xfa:datasets>");
    // A packet of an array without a datasets element is refused.
    const auto none = run("<other/>", {values_of({})});
    // Unlike a missing data element, a missing datasets element is not made here; in a whole XDP
    // it is.
    EXPECT_EQ(none.text, std::nullopt);
    EXPECT_EQ(none.notes, (std::vector<std::string>{"The XFA datasets packet holds no datasets "
                                                    "element; the field values were not written "
                                                    "to it"}));
}

TEST(DatasetsMerge, RemovalTakesTheLineBeforeTheNode) {
    // Each node sits on its own indented line. Removing a takes the newline and two spaces before
    // it along with the element, so b keeps its own indentation and no blank line is left.
    const std::string text = packet("\n  <a>1</a>\n  <b>2</b>\n");
    const auto m = run(text, {{DatasetsChange::Remove{path({{"a", 0}})}}});
    ASSERT_TRUE(m.text);
    EXPECT_EQ(*m.text, packet("\n  <b>2</b>\n"));
    // Removing a node that isn't there counts as already done: no text and no note.
    const auto missing = run(text, {{DatasetsChange::Remove{path({{"c", 0}})}}});
    EXPECT_EQ(missing.text, std::nullopt);
    EXPECT_TRUE(missing.notes.empty());
}

// An import replaces everything between the data tags, old nodes included, and escapes node text
// as it goes: "x<" comes out as x&lt;.
TEST(DatasetsMerge, ImportReplacesTheDataContent) {
    import::ImportNode n{"a", std::nullopt, {}, "x<", {}};
    const std::vector<import::ImportNode> nodes{n};
    const auto m = run(packet("<old/>"), {{DatasetsChange::Import{nodes}}});
    ASSERT_TRUE(m.text);
    EXPECT_EQ(*m.text, packet("<a>x&lt;</a>"));
    // An empty list empties the data element; its tags stay.
    const auto emptied = run(packet("<old/>"), {{DatasetsChange::Import{}}});
    ASSERT_TRUE(emptied.text);
    EXPECT_EQ(*emptied.text, packet(""));
    // An empty-element data element is rewritten whole, without its attributes.
    const std::string bare = "<xfa:datasets xmlns:xfa=\"" + kNs + "\"><xfa:data k=\"v\"/></xfa:datasets>";
    const auto rewritten = run(bare, {{DatasetsChange::Import{nodes}}});
    ASSERT_TRUE(rewritten.text);
    EXPECT_EQ(*rewritten.text,
              "<xfa:datasets xmlns:xfa=\"" + kNs + "\"><xfa:data><a>x&lt;</a></xfa:data></xfa:datasets>");
}

// The element is replaced whole rather than refilled: the old a="1" is gone and the content type
// is the sole attribute. The Base64 text goes in as given.
TEST(DatasetsMerge, ImagesReplaceTheNodeWithTypeAndBase64) {
    const auto m = run(packet("<pic a=\"1\">old</pic>"),
                       {{DatasetsChange::Image{path({{"pic", 0}}), "image/png", "QUJD"}}});
    ASSERT_TRUE(m.text);
    EXPECT_EQ(*m.text, packet("<pic xfa:contentType=\"image/png\">QUJD</pic>"));
    // Without a prefix for the data namespace, one is declared on the node.
    const std::string plain = "<datasets><data><pic/></data></datasets>";
    const auto declared =
        run(plain, {{DatasetsChange::Image{path({{"pic", 0}}), "image/gif", "R0"}}});
    ASSERT_TRUE(declared.text);
    EXPECT_EQ(*declared.text, "<datasets><data><pic xmlns:xfa=\"" + kNs +
                                  "\" xfa:contentType=\"image/gif\">R0</pic></data></datasets>");
    // An image does not make its node, unlike a value. A path that matches nothing leaves the text
    // alone and adds no note.
    const auto missing = run(plain, {{DatasetsChange::Image{path({{"no", 0}}), "x", "y"}}});
    EXPECT_EQ(missing.text, std::nullopt);
    EXPECT_TRUE(missing.notes.empty());
    // The second b holds an element, so it is not overwritten. The image change carries no field
    // name, so the note spells out the path with its indexes instead: a[0].b[1].
    const auto structured =
        run(packet("<a><b/><b><c/></b></a>"),
            {{DatasetsChange::Image{path({{"a", 0}, {"b", 1}}), "image/png", "QQ=="}}});
    EXPECT_EQ(structured.text, std::nullopt);
    EXPECT_EQ(structured.notes,
              (std::vector<std::string>{"XFA data not written for fields whose data node holds "
                                        "structured content: a[0].b[1]"}));
}

// The packet uses xfa: without declaring it, which a namespace-aware reader rejects. Reading it
// inside a wrapper supplies the prefix, and the edits must then land at the positions of the
// original text, with nothing of the wrapper in the output.
TEST(DatasetsMerge, ArrayPacketsUseTheWrapperAndLeaveNoTraceOfIt) {
    // The prefix is declared only on the XDP root, outside this packet.
    const std::string text = "<xfa:datasets>\n<xfa:data><a/></xfa:data>\n</xfa:datasets>";
    const auto m = run(text, {values_of({want("f", path({{"a", 0}}), "1")})});
    ASSERT_TRUE(m.text);
    EXPECT_EQ(*m.text, "<xfa:datasets>\n<xfa:data><a>1</a></xfa:data>\n</xfa:datasets>");
    // A whole XDP is never wrapped.
    const auto whole = run(text, {values_of({want("f", path({{"a", 0}}), "1")})}, true);
    EXPECT_EQ(whole.text, std::nullopt);
    ASSERT_EQ(whole.notes.size(), 1u);
    // Just the opening is compared, since the text in the parentheses gives the reader's own
    // reason.
    EXPECT_TRUE(whole.notes[0].starts_with("The XFA data could not be read ("));
}

// The repair reaches past the edited node: list is not a target, yet its bare ampersand must be
// escaped for the packet to parse. The reference &amp; beside it stays as it is and is not escaped
// a second time.
TEST(DatasetsMerge, BareAmpersandsAreEscapedAndTheRestKept) {
    const std::string text = packet("<list>Ts&Cs &amp; more</list><n>old</n>");
    const auto m = run(text, {values_of({want("f", path({{"n", 0}}), "new")})});
    ASSERT_TRUE(m.text);
    EXPECT_EQ(*m.text, packet("<list>Ts&amp;Cs &amp; more</list><n>new</n>"));
}

TEST(DatasetsMerge, RefusalsLeaveTheTextAndLaterChangesStillApply) {
    std::string nested;
    // These tags are also never closed, yet the note expected is the one about depth, so the depth
    // check has to come before any complaint about form.
    for (int i = 0; i < 1030; ++i) nested += "<a>";
    const auto too_deep = run(nested, {values_of({})});
    EXPECT_EQ(too_deep.text, std::nullopt);
    EXPECT_EQ(too_deep.notes, (std::vector<std::string>{
                                  "The XFA data nests XML elements deeper than the reader "
                                  "accepts; the field values were not written to it"}));
    // A document type declaration is refused; the second change applies regardless of the
    // first's refusal.
    const auto dtd = run("<!DOCTYPE d><d/>", {values_of({})});
    EXPECT_EQ(dtd.text, std::nullopt);
    // The first change aims at a node with a child element and is turned down; the second still
    // goes in. The result has text as long as one change in the list took effect.
    const auto later =
        run(packet("<a><b/></a><c/>"), {values_of({want("f", path({{"a", 0}}), "x")}),
                                         values_of({want("g", path({{"c", 0}}), "y")})});
    ASSERT_TRUE(later.text);
    EXPECT_EQ(*later.text, packet("<a><b/></a><c>y</c>"));
}

// merge reads the text on each call, while merge_into works from a reading made once by parse. The
// two must agree on kind, text and notes for every case, or a caller that keeps the reading would
// write different data.
TEST(DatasetsMerge, AMergeIntoAKeptReadingGivesWhatMergingTheTextGives) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Want> wants;
        // Expected true where the edits just replace the content of existing nodes, and false
        // where a node is made or nothing is written.
        bool checked; // the result known readable without reading it
    };
    const std::string wrapped = "<xfa:datasets>\n<xfa:data><a>0</a><b/></xfa:data>\n</xfa:datasets>";
    const std::vector<Case> cases = {
        {"a value replaced", packet("<n>old</n><m>1</m>"), {want("n", path({{"n", 0}}), "a & <b>")},
         true},
        {"into an empty-element tag", packet("<n a=\"1\"/>"), {want("n", path({{"n", 0}}), "x")}, true},
        {"a value cleared", packet("<n>old</n>"), {want("n", path({{"n", 0}}), "")}, true},
        {"two values", packet("<n>1</n><m>2</m>"),
         {want("n", path({{"n", 0}}), "3"), want("m", path({{"m", 0}}), "4")}, true},
        {"a new node made", packet("<r/>"), {want("a", path({{"r", 0}, {"m", 0}}), "v")}, false},
        {"a value and a new node", packet("<n>1</n><r/>"),
         {want("n", path({{"n", 0}}), "2"), want("a", path({{"r", 0}, {"m", 0}}), "v")}, false},
        {"an equal value: nothing", packet("<n>x</n>"), {want("n", path({{"n", 0}}), "x")}, false},
        {"structured content: noted", packet("<n><a>x</a></n>"), {want("f", path({{"n", 0}}), "y")},
         false},
        {"two writes to one node", packet("<n>o</n>"),
         {want("a", path({{"n", 0}}), "1"), want("b", path({{"n", 0}}), "2")}, true},
        {"bare ampersands repaired", packet("<list>Ts&Cs</list><n>old</n>"),
         {want("f", path({{"n", 0}}), "new")}, true},
        {"read inside the wrapper", wrapped, {want("f", path({{"a", 0}}), "1")}, true},
        {"dropped characters", packet("<m/>"), {want("f", path({{"m", 0}}), "a\x01" "b")}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DatasetsChange change = values_of(c.wants);
        std::vector<std::string> notes;
        const auto expected = merge::merge(c.text, false, change, notes);
        const auto parsed = merge::parse(c.text, false);
        // parse gives null for text that a merge would refuse, and the reading is dereferenced
        // below.
        ASSERT_NE(parsed, nullptr);
        std::vector<std::string> into_notes;
        // Starts as the opposite of the expected answer, so the comparison fails if merge_into
        // leaves the flag unset.
        bool checked = !c.checked;
        const auto got = merge::merge_into(*parsed, change, into_notes, checked);
        EXPECT_EQ(got.kind, expected.kind);
        EXPECT_EQ(got.text, expected.text);
        EXPECT_EQ(into_notes, notes);
        EXPECT_EQ(checked, c.checked);
        std::vector<std::string> read_notes;
        // A true flag lets a caller skip reading the result, so here the result is read anyway to
        // prove the claim.
        if (checked) {
            EXPECT_TRUE(merge::readable(got.text, false, read_notes));
        }
        // The reading is kept as it was: a second merge gives the same.
        std::vector<std::string> again_notes;
        const auto again = merge::merge_into(*parsed, change, again_notes, checked);
        EXPECT_EQ(again.text, expected.text);
    }
    // What a merge would refuse to read is not kept.
    std::string nested;
    for (int i = 0; i < 1030; ++i) nested += "<a>";
    // Closed this time, so the text is well-formed and depth is the sole ground for refusing it.
    for (int i = 0; i < 1030; ++i) nested += "</a>";
    EXPECT_EQ(merge::parse(nested, false), nullptr);
    EXPECT_EQ(merge::parse("<!DOCTYPE d><d/>", false), nullptr);
    EXPECT_EQ(merge::parse("<a>", false), nullptr);
    // The same text parses as an array packet above. As a whole XDP it gets no wrapper, so its xfa
    // prefix is undeclared.
    EXPECT_EQ(merge::parse(wrapped, true), nullptr);
}

TEST(DatasetsMerge, ReadableHoldsTheSizeAndTheForm) {
    std::vector<std::string> notes;
    // The two tags take 3 + 4 = 7 bytes, so the text is exactly kMaxMergedBytes long: the limit
    // itself is still accepted.
    std::string big = "<a>" + std::string(merge::kMaxMergedBytes - 7, 'x') + "</a>";
    EXPECT_TRUE(merge::readable(big, true, notes));
    // Offset 3 is just after the start tag. One more x keeps the XML well-formed and makes it one
    // byte too large, so size alone is tested.
    big.insert(3, "x");
    EXPECT_FALSE(merge::readable(big, true, notes));
    EXPECT_FALSE(merge::readable("<a>", true, notes));
    EXPECT_TRUE(merge::readable("<xfa:a/>", false, notes)); // through the wrapper
    EXPECT_FALSE(merge::readable("<xfa:a/>", true, notes));
    // One note for each of the three refusals, in call order; the two accepted texts add none.
    // Identical notes are not folded together here.
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "The XFA data would be larger than 48 MB; it was not written",
                         "The XFA data would not be well-formed XML after this change; it was "
                         "not written",
                         "The XFA data would not be well-formed XML after this change; it was "
                         "not written"}));
}

TEST(DatasetsMerge, AppendAndTagNames) {
    // A tab ends the tag name, and the quoted > must not be taken for the end of the start tag.
    const std::string t = "<a:b\tx='>'>1<c/></a:b><e/>";
    EXPECT_EQ(merge::qname(t, 0, t.find("<e/>")), "a:b");
    EXPECT_EQ(merge::qname("<ab", 0, 3), std::nullopt); // the range ends inside the name
    const auto inside = merge::append_edit(t, 0, t.find("<e/>"), "<n/>");
    ASSERT_TRUE(inside);
    // An element with an end tag gets a pure insertion: start equals end, so nothing is removed
    // and the new node follows the existing children.
    EXPECT_EQ(inside->start, t.find("</a:b>"));
    EXPECT_EQ(inside->end, inside->start);
    const auto empty = merge::append_edit(t, t.find("<e/>"), t.size(), "<n/>");
    ASSERT_TRUE(empty);
    // An empty-element tag has no inside, so its last two bytes, "/>", are replaced. That turns
    // <e/> into <e><n/></e>, with the tag name repeated for the end tag.
    EXPECT_EQ(*empty, (merge::Edit{"><n/></e>", t.size() - 2, t.size()}));
}

TEST(BuildingDataNodes, PathsMakeWhatIsMissingWithinTheBudget) {
    build::Build root;
    build::CreationBudget budget;
    // Index 2 with no a present makes indexes 0, 1 and 2, since a node's position can be expressed
    // only by the siblings before it.
    build::Build* third = root.at(path({{"a", 2}}), budget);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(root.children.size(), 3u);
    EXPECT_EQ(third, &root.children[2]);
    // A path that already exists gives back the existing node and costs nothing: the budget below
    // is down by the three nodes made above and no more.
    EXPECT_EQ(root.at(path({{"a", 1}}), budget), &root.children[1]);
    EXPECT_EQ(budget.nodes, build::kMaxNewNodes - 3);
    // 10,000 is the highest index accepted, which makes 10,001 siblings; the next one up is
    // refused.
    EXPECT_NE(root.at(path({{"b", 10'000}}), budget), nullptr);
    EXPECT_EQ(root.at(path({{"c", 10'001}}), budget), nullptr);
    EXPECT_EQ(root.at(DataPath(65, DataStep{"d", 0}), budget), nullptr);
    // A path with too many steps is refused before its first step is made, so not even a name
    // entry is left.
    EXPECT_EQ(root.by_name.count("d"), 0u);

    // One node is left to spend. x takes it and y is refused, which shows that at does not undo
    // the steps it has already made; a caller that must leave no partial path has to see to that
    // itself.
    build::CreationBudget spent{1, 1000};
    build::Build tree;
    EXPECT_EQ(tree.at(path({{"x", 0}, {"y", 0}}), spent), nullptr);
    ASSERT_EQ(tree.children.size(), 1u); // made before the refusal, kept
    std::string out;
    // Writes the children without a tag for the tree's root. A node with no content comes out as a
    // start and end tag, not in the empty-element form.
    tree.write_children(out);
    EXPECT_EQ(out, "<x></x>");

    // Here bytes run out, not nodes. Index 1 needs two siblings, and their names alone come to 2 ×
    // 2,097,153 = 4,194,306 bytes, two over the budget. The step is refused before either sibling
    // is made.
    build::CreationBudget bytes{10, 4'194'304};
    build::Build wide;
    EXPECT_EQ(wide.at({{std::string(2'097'153, 'n'), 1}}, bytes), nullptr);
    EXPECT_TRUE(wide.children.empty());
}

// One write makes every node its values' paths name, past 20,000 new nodes, when the paths
// leave no gaps; a value refused leaves no part of its path, and its note says truly why: a path
// no write could make, or one past what this write had left (which the next write makes).
TEST(BuildingDataNodes, OneWriteMakesEveryPathItCanAndNamesTheRestTruly) {
    const std::string too_deep(build::kTooDeep);
    const std::string past(build::kPastBudget);
    // Each field's value under the existing <s/>, or in a datasets without data.
    std::vector<Want> many;
    // Every name is different and every index is 0, so each value needs just its own node beside
    // the shared s. Such paths may go past 20,000 new nodes in one write.
    for (int i = 0; i < 25'000; ++i) {
        const std::string name = "f" + std::to_string(i);
        many.push_back(want(name, {{"s", 0}, {name, 0}}, "v" + std::to_string(i)));
    }
    // Three values each 9,000 siblings deep: 27,000 new nodes, past one write's 20,003.
    const std::vector<Want> gaps{want("a", path({{"a", 8'999}}), "1"),
                                 want("b", path({{"b", 8'999}}), "2"),
                                 want("c", path({{"c", 8'999}}), "3")};
    // One value needing 30,000 new nodes, more than any write of it may make.
    const std::vector<Want> huge{want("h", path({{"a", 9'999}, {"b", 9'999}, {"c", 9'999}}), "x")};
    const std::string decl = "xmlns:xfa=\"" + kNs + "\"";
    // Each case is written twice with the same values, because the two refusal notes differ in
    // what a second write can do.
    struct Case {
        const char* name;
        std::string text;
        std::vector<Want> wants;
        std::vector<std::string> written;  // in the text after the first write
        std::vector<std::string> absent;   // not in it
        std::vector<std::string> notes;    // the first write's
        // A second write of the same values over the first's text: its notes, and what it
        // wrote that the first left out.
        std::vector<std::string> second;
        std::vector<std::string> later;
    };
    // In the gaps case a and b take 18,000 nodes and c would bring the total to 27,000, so c is
    // put off. On the second write a and b exist and c needs just 9,000, which fits. The huge case
    // needs 3 × 10,000 = 30,000 nodes for one value, so repeating it gives the same note. f19999
    // and f20000 are checked side by side to show that nothing is lost where the count passes
    // 20,000.
    const std::vector<Case> cases = {
        {"25,000 values into existing data", packet("<s/>"), many,
         {"<f0>v0</f0>", "<f19999>v19999</f19999><f20000>v20000</f20000>",
          "<f24999>v24999</f24999>"},
         {}, {}, {}, {}},
        {"25,000 values into datasets without data", "<xfa:datasets " + decl + ">\n</xfa:datasets>",
         many, {"<xfa:data><s><f0>v0</f0>", "<f24999>v24999</f24999></s></xfa:data>"}, {}, {}, {},
         {}},
        {"gaps past the write's nodes", packet(""), gaps, {"<a>1</a>", "<b>2</b>"}, {"<c>"},
         {past + ": c"}, {}, {"<c>3</c>"}},
        {"one path past any write", packet(""), huge, {}, {"<a>", "<b>", "<c>"}, {too_deep + ": h"},
         {too_deep + ": h"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = run(c.text, {values_of(c.wants)});
        // When nothing was written there is no text, and the second write starts from the original
        // input.
        const std::string text = m.text ? *m.text : c.text;
        for (const auto& w : c.written) EXPECT_NE(text.find(w), std::string::npos) << w;
        for (const auto& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a;
        EXPECT_EQ(m.notes, c.notes);
        const auto again = run(text, {values_of(c.wants)});
        EXPECT_EQ(again.notes, c.second);
        const std::string after = again.text ? *again.text : text;
        // The second write must keep what the first one wrote as well as add what was left out.
        for (const auto& w : c.written) EXPECT_NE(after.find(w), std::string::npos) << w;
        for (const auto& w : c.later) EXPECT_NE(after.find(w), std::string::npos) << w;
        // Where the second write is expected to add nodes, the strings absent after the first may
        // rightly be present now, as <c> is in the gaps case.
        if (c.later.empty()) {
            for (const auto& a : c.absent) EXPECT_EQ(after.find(a), std::string::npos) << a;
        }
    }
    // Building a tree alone, the refused value leaves nothing of its path.
    std::vector<std::string> notes;
    // at keeps the steps made before a refusal, so this pins the level above it: c's value is
    // refused and none of its siblings remain in the output.
    const auto built = build::build_children(gaps, notes);
    EXPECT_EQ(built.find("<c>"), std::string::npos);
    EXPECT_EQ(notes, std::vector<std::string>{past + ": c"});
}

TEST(BuildingDataNodes, WritingAndBuildingChildren) {
    std::vector<std::string> notes;
    const auto text = build::build_children(
        {want("a", path({{"r", 0}, {"x", 0}}), "1<"), want("b", path({{"r", 0}}), "lost"),
         want("c", path({{"s", 1}}), "", true), want("d", path({{"t", 0}}), "\xEF\xBF\xBE")},
        notes);
    // r has a child, so its own value "lost" is dropped, and without a note. The raw empty value
    // at index 1 makes both s nodes. d's value is not empty, so t is made even though its one
    // character, U+FFFE, can't stand in XML and is left out.
    EXPECT_EQ(text, "<r><x>1&lt;</x></r><s></s><s></s><t></t>");
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "Characters XML can't hold were left out of the XFA data of: d"}));
}

TEST(BuildingDataNodes, EscapingAndNames) {
    // The flag tells whether characters were dropped. A carriage return is written as a reference
    // because an XML reader turns a literal one into a newline. The apostrophe needs no escape, as
    // attribute values here are written in double quotes.
    EXPECT_EQ(build::escape("a<b&c\"d'e\r"), std::pair(std::string("a&lt;b&amp;c&quot;d'e&#xD;"), false));
    // DEL and U+0085 are dropped along with the control character, though XML 1.0 would allow
    // them. The no-break space, tab and newline stay.
    EXPECT_EQ(build::escape("x\x01y\x7F\xC2\x85z\xC2\xA0\t\n"),
              std::pair(std::string("xyz\xC2\xA0\t\n"), true));
    EXPECT_EQ(build::escape(""), std::pair(std::string(), false));
    // Replacement works by character, not by byte: the two UTF-8 bytes become one underscore. The
    // literal is split because e is a hex digit and would extend the \x9F escape.
    EXPECT_EQ(build::xml_name("Stra\xC3\x9F" "e"), "Stra_e");
    // A character that may appear in a name but not begin one is kept behind an added underscore,
    // so the digit is not lost. "-a" below follows the same rule, and an empty name becomes "_" so
    // that there is a tag name to write.
    EXPECT_EQ(build::xml_name("2nd"), "_2nd");
    EXPECT_EQ(build::xml_name("my field"), "my_field");
    EXPECT_EQ(build::xml_name(""), "_");
    EXPECT_EQ(build::xml_name("-a"), "_-a");
}

TEST(BuildingDataNodes, SkippedNamesFiveFieldsAndStopsAtTwentyNotes) {
    std::vector<std::string> notes;
    // Calls with the same message share one note. The first five names are listed, the sixth adds
    // the ellipsis and the seventh changes nothing.
    for (int i = 1; i <= 7; ++i) build::skipped(notes, "M", "f" + std::to_string(i));
    EXPECT_EQ(notes, (std::vector<std::string>{"M: f1, f2, f3, f4, f5, \xE2\x80\xA6"}));
    // Nineteen fillers and "N: a" make twenty notes, the most that are kept. "O" would need a new
    // one and is dropped, while "N" still adds its field to the note already there.
    std::vector<std::string> full(19, "x");
    full.push_back("N: a");
    build::skipped(full, "O", "b");
    build::skipped(full, "N", "c");
    EXPECT_EQ(full.size(), 20u);
    EXPECT_EQ(full.back(), "N: a, c");
}

} // namespace

} // namespace merge_test
