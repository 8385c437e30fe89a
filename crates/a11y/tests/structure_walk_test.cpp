// The structure walk and the structure rules on trees built from text: walk order, shared
// and cyclic kids, depth, role mapping, table grids, and the checks of the visitor.

#include "quorvant_a11y/structure.hpp"

#include "checker_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace a11y_test {
namespace {

namespace st = quorvant_a11y::structure;
using a11y::Rule;

// Three pages (5, 6, 7) and a structure tree root (4) of `root` entries; `objects` from 10.
std::string tree_pdf(std::string_view root, std::string_view objects = "") {
    // Both arguments are PDF source. `root` goes inside the dictionary of object 4, while
    // `objects` holds whole objects, numbered from 10 to stay clear of those made here. In the
    // walk's zero-based count the pages 5, 6 and 7 are 0, 1 and 2.
    std::string o = "1 0 obj << /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [5 0 R 6 0 R 7 0 R] /Count 3 >> endobj\n"
                    "4 0 obj << /Type /StructTreeRoot " +
                    std::string(root) + " >> endobj\n";
    for (int p = 5; p <= 7; ++p)
        o += std::to_string(p) +
             " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >> endobj\n";
    o += objects;
    return pdf_of(o);
}

// Records each enter and exit as "+ty@page" / "-ty" with the flags at exit.
struct Recorder final : st::Visitor {
    std::vector<std::string> log;
    // Copies taken on entering, so they hold what is known at that moment: type, page, ordinal and
    // attributes. The content flags have to be read from the log, which takes them on exit.
    std::vector<st::Frame> entered;
    void enter(std::span<const st::Frame> ancestors, const st::Frame& f) override {
        std::string s = "+" + f.ty;
        if (f.page) s += "@" + std::to_string(*f.page);
        // The number after # is how many elements enclose this one, so 0 marks an element at the
        // top of the tree.
        s += "#" + std::to_string(ancestors.size());
        log.push_back(s);
        entered.push_back(f);
    }
    void exit(std::span<const st::Frame>, const st::Frame& f) override {
        std::string s = "-" + f.ty;
        // c and a stand for content and an annotation held by the element itself, ic and ia for
        // those of elements below it. They are complete only on exit, once the kids have been
        // walked.
        if (f.has_content) s += " c";
        if (f.inner_content) s += " ic";
        if (f.has_annot) s += " a";
        if (f.inner_annot) s += " ia";
        log.push_back(s);
    }
};

// Opens the document, walks it once and returns the record. Without a structure root it reports a
// failure and returns an empty record, so the caller's own comparison still runs.
Recorder walk(const std::string& pdf) {
    const Doc doc = open_bytes(pdf);
    Recorder r;
    const auto root = st::struct_root(doc);
    EXPECT_TRUE(root);
    if (!root) return r;
    st::Walker w(doc, *root);
    w.walk(r);
    return r;
}

using Log = std::vector<std::string>;

TEST(StructureWalk, OrderPagesAndFlags) {
    const auto r = walk(tree_pdf(
        "/K [10 0 R 3]",
        "10 0 obj << /S /Sect /Pg 6 0 R /K [11 0 R << /S /P /K [0 1 2] >> 12 0 R] >> endobj\n"
        "11 0 obj << /S /Span /Pg 9 0 R /K << /Type /MCR /MCID 4 >> >> endobj\n"
        "12 0 obj << /S /Link /Pg 7 0 R /K << /Type /OBJR /Obj 13 0 R >> >> endobj\n"
        "13 0 obj << /Subtype /Link /Rect [0 0 1 1] >> endobj\n"));
    // The Sect's page 6 0 R has index 1. The Span's 9 0 R is no page, so it takes the Sect's, as
    // does the P without a /Pg. The 3 under the root leaves no trace. The OBJR gives the Link both
    // c and a, and the Sect, with nothing of its own, gets ic and ia.
    EXPECT_EQ(r.log, (Log{"+Sect@1#0", "+Span@1#1", "-Span c", "+P@1#1", "-P c", "+Link@2#1",
                          "-Link c a", "-Sect ic ia"}));
    ASSERT_EQ(r.entered.size(), 4u);
    // Ordinals count the elements from 0 in the order they are entered.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(r.entered[i].ordinal, i);
    EXPECT_EQ(r.entered[0].element, (ObjRef{10, 0}));
    // The P is written directly in its parent's /K and so has no object reference to report.
    EXPECT_FALSE(r.entered[2].element);
}

TEST(StructureWalk, Edges) {
    struct Case {
        const char* name;
        std::string root;
        std::string objects;
        Log want;
    };
    // In the case of a reference to an array, 11 0 R is not opened as a kid list, so the Span in
    // it is not entered. A shared kid belongs to the first parent that reaches it. The /Pg 4 0 R
    // names the structure root, which is not a page, so the P keeps its parent's page.
    const std::vector<Case> cases{
        {"no /K", "", "", {}},
        {"bare integer under the root",
         "/K [0 10 0 R]",
         "10 0 obj << /S /P >> endobj\n",
         {"+P#0", "-P"}},
        {"/K a reference to an array",
         "/K 10 0 R",
         "10 0 obj << /S /P /K 11 0 R >> endobj\n11 0 obj [12 0 R] endobj\n"
         "12 0 obj << /S /Span >> endobj\n",
         {"+P#0", "-P"}},
        {"shared kid entered once",
         "/K [10 0 R 11 0 R]",
         "10 0 obj << /S /Div /K 12 0 R >> endobj\n11 0 obj << /S /Sect /K 12 0 R >> endobj\n"
         "12 0 obj << /S /P >> endobj\n",
         {"+Div#0", "+P#1", "-P", "-Div", "+Sect#0", "-Sect"}},
        {"cycle back to an ancestor",
         "/K 10 0 R",
         "10 0 obj << /S /Div /K [11 0 R] >> endobj\n11 0 obj << /S /P /K 10 0 R >> endobj\n",
         {"+Div#0", "+P#1", "-P", "-Div"}},
        {"no /S", "/K [<< /K 10 0 R >> 10 0 R]", "10 0 obj << /S /P >> endobj\n", {"+P#0", "-P"}},
        {"role map to Figure",
         "/RoleMap << /Chart /Figure /Self /Self >> /K [<< /S /Chart >> << /S /Self >>]",
         "",
         {"+Figure#0", "-Figure", "+Self#0", "-Self"}},
        {"Pg not a page",
         "/K << /S /Div /Pg 6 0 R /K << /S /P /Pg 4 0 R >> >>",
         "",
         {"+Div@1#0", "+P@1#1", "-P", "-Div"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk(tree_pdf(c.root, c.objects)).log, c.want);
    }
}

TEST(StructureWalk, RoleMapStopsAfterTwelveSteps) {
    std::string map;
    // The chain runs from T0 to T14, two names past the limit, so the result tells a stop after
    // twelve steps from simply reaching the end of the map.
    for (int i = 0; i < 14; ++i)
        map += "/T" + std::to_string(i) + " /T" + std::to_string(i + 1) + " ";
    const auto r = walk(tree_pdf("/RoleMap << " + map + " >> /K << /S /T0 >>"));
    ASSERT_EQ(r.entered.size(), 1u);
    EXPECT_EQ(r.entered[0].ty, "T12");
}

TEST(StructureWalk, DepthCountsTasks) {
    // A chain of 300 elements, each the only kid of the one before. Kids given directly: one
    // level each, the root's /K at 0, so 257 are entered.
    std::string direct;
    std::string arrays;
    // Both chains hold the same elements and differ only in the brackets around the kid. The last
    // one names object 310, which does not exist, but the depth limit ends the walk long before
    // that.
    for (int i = 0; i < 300; ++i) {
        const std::string num = std::to_string(10 + i);
        const std::string next = std::to_string(11 + i) + " 0 R";
        direct += num + " 0 obj << /S /P /K " + next + " >> endobj\n";
        arrays += num + " 0 obj << /S /P /K [" + next + "] >> endobj\n";
    }
    // The first element is at level 0 and each kid one level further, so levels 0 to 256 are
    // entered, which makes 257.
    EXPECT_EQ(walk(tree_pdf("/K 10 0 R", direct)).entered.size(), 257u);
    // Arrays of kids: two levels per element.
    const auto r = walk(tree_pdf("/K [10 0 R]", arrays));
    // The root's array takes level 0, the first element level 1, its array level 2, and so on:
    // element n sits at level 2n-1. The last one within 256 is n=128, at level 255.
    EXPECT_EQ(r.entered.size(), 128u);
    // Every element entered is left once.
    EXPECT_EQ(r.log.size(), 256u);
}

TEST(StructureWalk, SpansAndSummary) {
    struct Case {
        std::string attrs;
        std::uint32_t col;
        std::uint32_t row;
        bool summary;
    };
    // A span has to be a positive whole number: 2.0 counts, while 2.5, 0, -3 and a name fall back
    // to 1, and 50000 is cut to 10000. In an array of attribute dictionaries the first ColSpan
    // wins, so 4 and not 5. A /Summary key counts even when its value is null.
    const std::vector<Case> cases{
        {"/A << /ColSpan 2.0 /RowSpan 3 >>", 2, 3, false},
        {"/A << /ColSpan 2.5 /RowSpan 0 >>", 1, 1, false},
        {"/A << /ColSpan -3 /RowSpan /Two >>", 1, 1, false},
        {"/A << /ColSpan 50000 >>", 10000, 1, false},
        {"/A [<< /O /Table >> << /ColSpan 4 /Summary null >> << /ColSpan 5 >>]", 4, 1, true},
        {"/A 10 0 R", 6, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attrs);
        // Object 10 is present in every case, but only the last one refers to it.
        const auto r =
            walk(tree_pdf("/K << /S /TD " + c.attrs + " >>", "10 0 obj << /ColSpan 6 >> endobj\n"));
        ASSERT_EQ(r.entered.size(), 1u);
        EXPECT_EQ(r.entered[0].col_span, c.col);
        EXPECT_EQ(r.entered[0].row_span, c.row);
        EXPECT_EQ(r.entered[0].has_summary, c.summary);
    }
    // Attributes count only on tables and cells.
    const auto p = walk(tree_pdf("/K << /S /P /A << /ColSpan 3 /Summary (x) >> >>"));
    EXPECT_EQ(p.entered.at(0).col_span, 1u);
    EXPECT_FALSE(p.entered.at(0).has_summary);
}

TEST(StructureWalk, Kinds) {
    // Heading kinds end at H6, and the plain H has no level and is Other. Names are compared with
    // their case, so "figure" is not a Figure.
    const std::vector<std::pair<std::string, st::ElementKind>> cases{
        {"Figure", st::ElementKind::Figure}, {"TBody", st::ElementKind::TableSection},
        {"TR", st::ElementKind::Row},        {"TH", st::ElementKind::HeaderCell},
        {"Lbl", st::ElementKind::Label},     {"BibEntry", st::ElementKind::LabelOwner},
        {"H6", st::ElementKind::Heading},    {"H7", st::ElementKind::Other},
        {"H", st::ElementKind::Other},       {"figure", st::ElementKind::Other},
    };
    for (const auto& [ty, kind] : cases) {
        SCOPED_TRACE(ty);
        EXPECT_EQ(st::kind_of(ty).first, kind);
    }
    // The second value is the heading level, here the digit of H3.
    EXPECT_EQ(st::kind_of("H3").second, 3);
}

TEST(TableGrid, PlacesCellsPastCoveredColumns) {
    st::Table t;
    t.start_row();
    // place takes the column span and then the row span, and returns the column just after the
    // cell. A cell two wide ends at 2 and the next one at 3.
    EXPECT_EQ(t.place(2, 1), 2u);
    EXPECT_EQ(t.place(1, 1), 3u);
    t.end_row();

    // Row 1: a RowSpan 2 cell in column 0 and another cell; row 2: one cell, starting at 1.
    st::Table s;
    s.start_row();
    s.place(1, 2);
    s.place(1, 1);
    s.end_row();
    // What the finished row hands down: a run from column 0, one column wide, with one row left to
    // cover. The second cell has a row span of 1 and leaves nothing behind.
    EXPECT_EQ(s.above, (std::vector<st::Run>{{0, 1, 1}}));
    s.start_row();
    // Column 0 is covered from above, so the cell goes to column 1 and ends at 2. Without the skip
    // the row would look one column wide.
    EXPECT_EQ(s.place(1, 1), 2u);
    s.end_row();
    // The smallest and the largest row width so far. They are equal when every row fills the same
    // number of columns.
    EXPECT_EQ(s.widths, (std::pair<std::uint64_t, std::uint64_t>{2, 2}));
    EXPECT_TRUE(s.above.empty());

    // A covered run past the last cell counts toward the row's width.
    st::Table e;
    e.start_row();
    e.place(1, 1);
    e.place(1, 1);
    e.place(1, 2);
    e.end_row();
    e.start_row();
    e.place(1, 1);
    e.place(1, 1);
    // The two cells fill columns 0 and 1, and the run carried down in column 2 brings the row to
    // 3. Only ending the row can add it, as no cell is placed after it.
    e.end_row();
    EXPECT_EQ(e.widths, (std::pair<std::uint64_t, std::uint64_t>{3, 3}));

    // Carried runs with equal rows left merge.
    st::Table m;
    m.start_row();
    m.place(1, 3);
    m.place(2, 3);
    m.end_row();
    // Cells one and two columns wide, each with 3-1=2 rows left, become a single run over three
    // columns.
    EXPECT_EQ(m.above, (std::vector<st::Run>{{0, 3, 2}}));
    m.start_row();
    // A row without cells still uses up one row of the spans above it, so the run goes from 2 rows
    // left to 1.
    m.end_row();
    EXPECT_EQ(m.above, (std::vector<st::Run>{{0, 3, 1}}));
}

// The structure findings of `root` / `objects` with every structure rule on.
std::vector<std::string> found(const std::string& root, const std::string& objects = "",
                               std::initializer_list<Rule> rules = {}) {
    // Each finding comes back as "rule number: text", grouped by rule in report order and not by
    // place in the tree. An empty `rules` turns on rules 19 to 31; naming one keeps findings of
    // the others out of the expected list.
    const Doc doc = open_bytes(tree_pdf(root, objects));
    a11y::Options o;
    if (rules.size() == 0) {
        for (int i = 19; i <= 31; ++i)
            o.rules.insert(static_cast<Rule>(i));
    } else {
        o.rules = rules;
    }
    const auto report = a11y::check(doc, o);
    std::vector<std::string> out;
    for (const auto& r : report.results)
        for (const auto& f : r.findings)
            out.push_back(std::to_string(static_cast<int>(r.rule)) + ": " + f.text);
    return out;
}

using Found = std::vector<std::string>;

TEST(StructureChecks, AlternateText) {
    // ActualText is enough for the first figure. The second has an /Alt of blanks only, which
    // counts as none, so just one finding is expected.
    EXPECT_EQ(
        found("/K [<< /S /Figure /ActualText (chart) /K 0 >> << /S /Figure /Alt (  ) /K 1 >>]"),
        (Found{"19: Figure element: no alternate text"}));
    // The figure has no text of its own, but the Link around it does, and that covers it. Giving
    // the figure its own text as well, as below, is what brings rule 20.
    EXPECT_EQ(found("/K << /S /Link /Alt (go) /K [0 << /S /Figure /K 1 >>] >>"), Found{});
    EXPECT_EQ(found("/K << /S /Link /Alt (go) /K [0 << /S /Figure /Alt (x) /K 1 >>] >>"),
              (Found{"20: Figure element: its alternate text is inside another element's and "
                     "will never be read"}));
    // Messages count pages from 1, so page object 7, index 2 in the walk, is page 3 here.
    EXPECT_EQ(found("/K << /S /Formula /Pg 7 0 R >>"),
              (Found{"23: Formula element on page 3: no alternate text"}));
    // An OBJR to an annotation is content; alternate text on the element that holds it
    // describes the annotation, on an element above it hides it.
    EXPECT_EQ(found("/K << /S /Div /Alt (go) /K << /Type /OBJR /Obj 10 0 R >> >>",
                    "10 0 obj << /Subtype /Link /Rect [0 0 1 1] >> endobj\n"),
              (Found{"22: Div element: alternate text hides an annotation inside it"}));
    EXPECT_EQ(found("/K << /S /Div /Alt (x) /K << /S /P >> >>"),
              (Found{"21: Div element: alternate text on an element with no page content"}));
    // Content further down is enough: the MCID belongs to the P inside, and the Div above it is no
    // longer empty.
    EXPECT_EQ(found("/K << /S /Div /Alt (x) /K << /S /P /K 3 >> >>"), Found{});
}

TEST(StructureChecks, AlternateTextOfAnAnnotationsOwnElement) {
    const std::string annot = "10 0 obj << /Subtype /Link /Rect [0 0 1 1] >> endobj\n";
    const std::string objr = "<< /Type /OBJR /Obj 10 0 R >>";
    // In the last case the outer Link holds an annotation of its own, which its text may describe.
    // The finding comes from the second one, which belongs to the Link inside it.
    const struct {
        const char* what;
        std::string root;
        Found want;
    } cases[] = {
        {"a Link describing its link", "/K << /S /Link /Alt (go) /K " + objr + " >>", {}},
        {"an Annot describing its annotation", "/K << /S /Annot /Alt (note) /K " + objr + " >>", {}},
        {"a Form describing its widget", "/K << /S /Form /Alt (name) /K " + objr + " >>", {}},
        {"a P with alternate text over a Link",
         "/K << /S /P /Alt (x) /K << /S /Link /K " + objr + " >> >>",
         {"22: P element: alternate text hides an annotation inside it"}},
        {"a Link with alternate text over another Link",
         "/K << /S /Link /Alt (x) /K [" + objr + " << /S /Link /K " + objr + " >>] >>",
         {"22: Link element: alternate text hides an annotation inside it"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(found(c.root, annot, {Rule::HidesAnnotation}), c.want);
    }
}

TEST(StructureChecks, LabelsInsideTheirItem) {
    // For a Lbl the check looks past elements such as Link, Reference and Sect up to an LI or
    // TOCI, and reports it when there is none above. An LBody gets no such leeway: a Sect between
    // it and its LI is already an error.
    const struct {
        const char* what;
        std::string root;
        Found want;
    } cases[] = {
        {"a Lbl in a Link of a TOCI", "/K << /S /TOC /K << /S /TOCI /K << /S /Link /K << /S /Lbl >> >> >> >>", {}},
        {"a Lbl in a Reference of a TOCI",
         "/K << /S /TOC /K << /S /TOCI /K << /S /Reference /K << /S /Lbl >> >> >> >>", {}},
        {"a Lbl in a Sect of an LI", "/K << /S /L /K << /S /LI /K << /S /Sect /K << /S /Lbl >> >> >> >>", {}},
        {"a Lbl in a Sect of an L", "/K << /S /L /K << /S /Sect /K << /S /Lbl >> >> >>",
         {"30: Lbl element: not in an LI (list item)"}},
        {"a Lbl in a Link of a P", "/K << /S /P /K << /S /Link /K << /S /Lbl >> >> >>",
         {"30: Lbl element: not in an LI (list item)"}},
        {"a Lbl at the top through a Link", "/K << /S /Link /K << /S /Lbl >> >>",
         {"30: Lbl element: not in an LI (list item)"}},
        {"an LBody in a Sect of an LI stays wrong",
         "/K << /S /L /K << /S /LI /K << /S /Sect /K << /S /LBody >> >> >> >>",
         {"30: LBody element: not in an LI (list item)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(found(c.root, "", {Rule::LblAndLBody}), c.want);
    }
}

TEST(StructureChecks, Tables) {
    // Two building blocks: a row of two columns with a header cell and a row of one column
    // without. Putting them in one table gives uneven rows, and row2 alone supplies the TH that
    // rule 26 asks for.
    const std::string row2 = "<< /S /TR /K [<< /S /TH >> << /S /TD >>] >>";
    const std::string row1 = "<< /S /TR /K [<< /S /TD >>] >>";
    const std::string summary = "/A << /Summary (s) >>";
    // A table without rows has no widths to compare, so rule 27 stays silent.
    EXPECT_EQ(found("/K << /S /Table >>"),
              (Found{"26: Table element: no header cells (TH)", "28: Table element: no summary"}));
    EXPECT_EQ(
        found("/K << /S /Table " + summary + " /K [<< /S /TBody /K [" + row2 + row2 + "] >>] >>"),
        Found{});
    EXPECT_EQ(found("/K << /S /Table " + summary + " /K [" + row2 + row1 + "] >>"),
              (Found{"27: Table element: rows have between 1 and 2 columns"}));
    // The first cell spans both rows: both rows are 2 wide.
    EXPECT_EQ(found("/K << /S /Table " + summary +
                    " /K [<< /S /TR /K [<< /S /TH /A << /RowSpan 2 >> >> << /S /TD >>] >> " + row1 +
                    "] >>"),
              Found{});
    // The TH stands directly in the Table. It is reported as misplaced and also does not count as
    // a header cell, which is why rule 26 fires as well.
    EXPECT_EQ(found("/K [<< /S /Div /K [" + row1 + "] >> << /S /Table " + summary +
                    " /K [<< /S /TD >> << /S /TH >>] >>]"),
              (Found{"24: TR element: not in a Table, THead, TBody or TFoot",
                     "25: TD element: not in a TR", "25: TH element: not in a TR",
                     "26: Table element: no header cells (TH)"}));
    // A nested table's rows count for it alone.
    EXPECT_EQ(found("/K << /S /Table " + summary + " /K [" + row2 +
                    "<< /S /TR /K [<< /S /TD /K [<< /S /Table " + summary + " /K [" + row2 + row1 +
                    row1 + "] >>] >> << /S /TD >>] >>] >>"),
              (Found{"27: Table element: rows have between 1 and 2 columns"}));
}

TEST(StructureChecks, ListsAndHeadings) {
    // A Lbl may also stand in a Note, and an LBody in a TOCI. What remains is the Lbl placed
    // directly in an L and the LI at the top of the tree.
    EXPECT_EQ(
        found("/K [<< /S /L /K << /S /LI /K [<< /S /Lbl >> << /S /LBody >>] >> >> "
              "<< /S /Note /K << /S /Lbl >> >> << /S /TOCI /K << /S /LBody >> >> "
              "<< /S /L /K << /S /Lbl >> >> << /S /LI >>]"),
        (Found{"29: LI element: not in an L (list)", "30: Lbl element: not in an LI (list item)"}));
    // Only going down by more than one level is reported, along with a start below H1. H2 to H3 is
    // one step, H3 to H5 is two, and going back up from H5 to H1 is allowed.
    EXPECT_EQ(found("/K [<< /S /H2 >> << /S /H3 >> << /S /H5 >> << /S /H1 >> << /S /H2 >>]"),
              (Found{"31: H2 element: the first heading is an H2; headings should not skip levels",
                     "31: H5 element: H5 follows an H3; headings should not skip levels"}));
    // The levels are tracked with the rule off; nothing is reported.
    EXPECT_EQ(found("/K [<< /S /H1 >> << /S /H3 >>]", "", {Rule::FiguresAltText}), Found{});
}

TEST(StructureChecks, ExitFindingsAboutEarlyElementsAreKept) {
    // 201 inner tables are reported as they are left, then the outer one, which comes first
    // in walk order: it replaces the latest kept finding.
    std::string kids;
    for (int i = 0; i < 201; ++i)
        kids += "<< /S /Table /Pg 5 0 R >> ";
    // The outer table is on page 6 0 R, shown as page 2, and the inner ones on page 1, so the
    // messages tell them apart.
    const auto out = found("/K << /S /Table /Pg 6 0 R /K [" + kids + "] >>", "", {Rule::Headers});
    ASSERT_EQ(out.size(), 201u);
    EXPECT_EQ(out[0], "26: Table element on page 2: no header cells (TH)");
    EXPECT_EQ(out[199], "26: Table element on page 1: no header cells (TH)");
    // 202 tables lack header cells and 200 findings are kept, so the closing line stands for the
    // other 2.
    EXPECT_EQ(out[200], "26: … and 2 more");

    st::Found f;
    // Fills the list to its limit of 200. The second argument is the place in walk order, which
    // decides what is kept once the list is full.
    for (std::uint64_t i = 1; i <= 200; ++i)
        f.offer(a11y::Finding::plain(std::to_string(i)), i);
    f.offer(a11y::Finding::plain("late"), 500);
    f.offer(a11y::Finding::plain("tie"), 200);
    f.offer(a11y::Finding::plain("early"), 0);
    auto [kept, count] = std::move(f).into_result();
    // The count takes in every finding offered, kept or not: 200 plus the three after them.
    EXPECT_EQ(count, 203u);
    ASSERT_EQ(kept.size(), 200u);
    EXPECT_EQ(kept.front().text, "early");
    // "early" at place 0 pushes out the finding with the highest place, so the kept ones are
    // places 0 to 199, in walk order and not in the order they were offered.
    EXPECT_EQ(kept.back().text, "199");
}

} // namespace
} // namespace a11y_test
