// The field reader on small forms written as PDF text: tree walking, inheritance, widgets,
// values, adoption, button actions, scripts and the bounds that keep hostile trees finite.

#include "quorvant_forms/read.hpp"
#include "quorvant_forms/types.hpp"

#include "form_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace read_test {

namespace {

namespace read = quorvant_forms::read;
using quorvant_forms::FieldKind;
using quorvant_forms::af::ButtonAction;
using form_fixture::doc_of;
using form_fixture::named;
using form_fixture::names;

// A one-page form: the catalog, the page tree, the form with `fields` as /Fields, the page
// with `annots`, then `objects` (numbered from 5).
std::string form(const std::string& fields, const std::string& annots, const std::string& objects) {
    // Objects 1 to 4 are taken, so callers start at 5. The form dictionary has no /DA or /Q, and
    // the only page has index 0. Several references go into one argument separated by spaces, as
    // in "5 0 R 6 0 R".
    return "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [4 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Fields [" + fields + "] >> endobj\n"
           "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots +
           "] >> endobj\n" + objects;
}

// The catalog has no /AcroForm at all, so the field can only come from the page's /Annots, and
// nothing in the file supplies a /DA or /Q.
TEST(ReadFields, AWidgetOnlyAPageListsIsAdoptedWithTheDefaults) {
    const auto doc = doc_of(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [4 0 R] /Count 1 >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /Annots [5 0 R] >> endobj\n"
        "5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [0 0 10 10] >> endobj\n");
    // The variable hides the namespace alias of the same name, but a name before :: is looked up
    // among namespaces and types only, so read:: still compiles here and in later assignments.
    const auto read = read::fields_with_adopted(doc);
    ASSERT_EQ(read.fields.size(), 1u);
    EXPECT_EQ(read.adopted, 1u);
    const auto& f = read.fields[0];
    EXPECT_EQ(f.name, "a");
    EXPECT_EQ(f.da, "/Helv 0 Tf 0 g");
    EXPECT_EQ(f.quadding, 0);
    ASSERT_EQ(f.widgets.size(), 1u);
    EXPECT_EQ(f.widgets[0].reference, (quorvant_cos::ObjRef{5, 0}));
    // Both the page and the tab index count from 0: this is the first entry of /Annots on the
    // first page.
    EXPECT_EQ(f.widgets[0].page, 0u);
    EXPECT_EQ(f.widgets[0].tab_index, 0u);
}

// /Fields is empty in every row, so a count above zero can only come from the page's annotation
// list.
TEST(ReadFields, AdoptionTakesOnlyWidgetsWrittenAsFieldParts) {
    struct Row {
        const char* what;
        std::string annot;
        std::size_t adopted;
    };
    // Each refused row breaks one condition: no field entry at all, a subtype other than /Widget,
    // and a /Subtype that is right only after following object 6. That last one shows the reader
    // wants the name written in place.
    const std::vector<Row> rows = {
        {"/Subtype /Widget with /T", "<< /Subtype /Widget /T (a) /FT /Tx /Rect [0 0 1 1] >>", 1},
        {"no /FT, /T or /Parent", "<< /Subtype /Widget /Rect [0 0 1 1] >>", 0},
        {"a link", "<< /Subtype /Link /T (a) /FT /Tx >>", 0},
        {"/Subtype through a reference", "<< /Subtype 6 0 R /T (a) /FT /Tx >>", 0},
    };
    for (const auto& row : rows) {
        const auto doc = doc_of(form("", "5 0 R", "5 0 obj " + row.annot + " endobj\n6 0 obj /Widget endobj\n"));
        EXPECT_EQ(read::fields_with_adopted(doc).adopted, row.adopted) << row.what;
    }
}

// Covers the two guards that make the walk end: a node already read is not entered again, and
// nodes below depth 64 are not read.
TEST(ReadFields, TreesReadEachNodeOnceAndStopBelowSixtyFourLevels) {
    // A kid that is its own parent, and a kid pointing back to the root.
    const auto self = doc_of(form("5 0 R", "", "5 0 obj << /T (a) /Kids [5 0 R 6 0 R] >> endobj\n"
                                               "6 0 obj << /T (b) /FT /Tx /Kids [5 0 R] >> endobj\n"));
    // Node 6 has /FT, yet it gives no field: its one kid, 5, has a /T, which makes 6 a branch, and
    // 5 has already been read. Node 5 has no type of its own, so nothing is left to list.
    EXPECT_EQ(names(read::fields_with_adopted(self).fields), std::vector<std::string>{});

    const auto loop = doc_of(form("5 0 R", "", "5 0 obj << /T (a) /Kids [6 0 R] >> endobj\n"
                                               "6 0 obj << /T (b) /Kids [7 0 R 5 0 R] >> endobj\n"
                                               "7 0 obj << /T (c) /FT /Tx >> endobj\n"));
    // The way back from 6 to 5 adds nothing, and the sibling before it is still read, so a loop
    // costs only the repeated node and not the rest of the tree.
    EXPECT_EQ(names(read::fields_with_adopted(loop).fields), std::vector<std::string>{"a.b.c"});

    // A chain of `levels` nodes below /Fields, the last a text field.
    const auto chain = [](int levels) {
        // Nodes are numbered 5, 6, 7 and so on, each with the next as its only kid. Only the last
        // has an /FT, so a walk that stops before it finds no field at all.
        std::string objects;
        for (int i = 0; i < levels; ++i) {
            const int num = 5 + i;
            objects += std::to_string(num) + " 0 obj << /T (n) ";
            if (i + 1 < levels)
                objects += "/Kids [" + std::to_string(num + 1) + " 0 R] >> endobj\n";
            else
                objects += "/FT /Tx /Rect [0 0 1 1] >> endobj\n";
        }
        return doc_of(form("5 0 R", "", objects));
    };
    // With the node in /Fields at depth 0, 65 nodes put the text field at depth 64, the deepest
    // level still read. One more node moves it to 65 and the result drops from one field to none.
    EXPECT_EQ(read::fields_with_adopted(chain(65)).fields.size(), 1u) << "the node at depth 64";
    EXPECT_EQ(read::fields_with_adopted(chain(66)).fields.size(), 0u) << "the node at depth 65";
    EXPECT_EQ(read::fields_with_adopted(chain(70)).fields.size(), 0u);
}

TEST(ReadFields, BranchesTerminalsAndClaimedWidgets) {
    // "a" has a named kid and an unnamed widget: a.b, then a itself with the unnamed widget.
    const auto branch = doc_of(form("5 0 R", "7 0 R",
                                    "5 0 obj << /T (a) /FT /Tx /Kids [6 0 R 7 0 R] >> endobj\n"
                                    "6 0 obj << /T (b) /Parent 5 0 R /Rect [0 0 1 1] >> endobj\n"
                                    "7 0 obj << /Subtype /Widget /Parent 5 0 R /Rect [0 0 1 1] >> endobj\n"));
    auto read = read::fields_with_adopted(branch);
    // The named kid comes before its parent: a branch is listed after the fields below it, and
    // only because it has a widget of its own. Code that relies on field order sees "a.b" first.
    ASSERT_EQ(names(read.fields), (std::vector<std::string>{"a.b", "a"}));
    // a.b has no /Kids, so its own /Rect makes it its widget; its /FT comes from "a".
    EXPECT_EQ(read.fields[0].widgets.size(), 1u);
    ASSERT_EQ(read.fields[1].widgets.size(), 1u);
    EXPECT_EQ(read.fields[1].widgets[0].reference, (quorvant_cos::ObjRef{7, 0}));
    EXPECT_EQ(read.fields[1].reference, (quorvant_cos::ObjRef{5, 0}));
    // Widget 7 is also in the page's /Annots, but the tree walk has claimed it already, so
    // adoption must not count it a second time.
    EXPECT_EQ(read.adopted, 0u);

    // /Rect beside /Kids: the field is its own only widget.
    const auto merged = doc_of(form("5 0 R", "",
                                    "5 0 obj << /T (a) /FT /Tx /Rect [0 0 1 1] /Kids [6 0 R] >> endobj\n"
                                    "6 0 obj << /Subtype /Widget /Rect [0 0 1 1] >> endobj\n"));
    read = read::fields_with_adopted(merged);
    ASSERT_EQ(read.fields.size(), 1u);
    ASSERT_EQ(read.fields[0].widgets.size(), 1u);
    // The reference is that of the field itself, 5, not of the kid 6, which is left without a
    // field.
    EXPECT_EQ(read.fields[0].widgets[0].reference, (quorvant_cos::ObjRef{5, 0}));

    // One widget in the /Kids of two fields belongs to the first.
    const auto shared = doc_of(form("5 0 R 6 0 R", "",
                                    "5 0 obj << /T (a) /FT /Tx /Kids [7 0 R] >> endobj\n"
                                    "6 0 obj << /T (b) /FT /Tx /Kids [7 0 R] >> endobj\n"
                                    "7 0 obj << /Subtype /Widget /Rect [0 0 1 1] >> endobj\n"));
    read = read::fields_with_adopted(shared);
    ASSERT_EQ(read.fields.size(), 2u);
    // /Fields order decides the claim: "a" is read first and takes widget 7. "b" stays in the
    // result as a field with no widgets, so callers can't assume there is at least one.
    EXPECT_EQ(read.fields[0].widgets.size(), 1u);
    EXPECT_EQ(read.fields[1].widgets.size(), 0u);

    // Direct kids are not part of the tree.
    const auto direct = doc_of(form("5 0 R", "",
                                    "5 0 obj << /T (a) /Kids [<< /T (b) /FT /Tx >>] /FT /Tx >> endobj\n"));
    read = read::fields_with_adopted(direct);
    // The inline kid has a /T but no object number. It doesn't turn "a" into a branch either, so
    // "a" is read as a terminal, and having no /Rect it gets no widget.
    ASSERT_EQ(names(read.fields), std::vector<std::string>{"a"});
    EXPECT_TRUE(read.fields[0].widgets.empty());
}

// Each entry is looked up on the kid, then on the parent, then, for /DA and /Q, on the form. An
// entry that can't be used counts as absent, so the inherited one stays in force.
TEST(ReadFields, InheritedEntriesAndTheirForms) {
    struct Row {
        const char* what;
        std::string parent;  // entries of the parent "p"
        std::string kid;     // entries of the terminal kid "k"
        FieldKind kind;
        std::uint32_t flags;
        std::optional<std::size_t> max_len;
        std::int64_t quadding;
        std::string da;
    };
    // The flag values are single bits: 32768 is 1 << 15 (radio), 65536 is 1 << 16 (push button)
    // and 131072 is 1 << 17 (combo). 98304 is 65536 + 32768, and the push bit wins. 4294967296 is
    // 2 to the 32nd, one more than the flags can hold, so the parent's 1 stays. A real number is
    // accepted only when it is whole: 3.0 becomes 3, but 3.5 is refused.
    const std::vector<Row> rows = {
        {"the form's /DA and /Q", "/FT /Tx", "", FieldKind::Text, 0, {}, 2, "/Cour 9 Tf 0 g"},
        {"/MaxLen 0 clears an inherited one", "/FT /Tx /MaxLen 10", "/MaxLen 0", FieldKind::Text, 0, {}, 2, "/Cour 9 Tf 0 g"},
        {"/MaxLen inherited", "/FT /Tx /MaxLen 10", "", FieldKind::Text, 0, 10, 2, "/Cour 9 Tf 0 g"},
        {"/Ff 3.0 is 3", "/FT /Tx", "/Ff 3.0", FieldKind::Text, 3, {}, 2, "/Cour 9 Tf 0 g"},
        {"/Ff 3.5 keeps the parent's", "/FT /Tx /Ff 1", "/Ff 3.5", FieldKind::Text, 1, {}, 2, "/Cour 9 Tf 0 g"},
        {"/Ff -1 keeps the parent's", "/FT /Tx /Ff 1", "/Ff -1", FieldKind::Text, 1, {}, 2, "/Cour 9 Tf 0 g"},
        {"/Ff above 32 bits", "/FT /Tx /Ff 1", "/Ff 4294967296", FieldKind::Text, 1, {}, 2, "/Cour 9 Tf 0 g"},
        {"push and radio bits: a push button", "/FT /Btn", "/Ff 98304", FieldKind::PushButton, 98304, {}, 2, "/Cour 9 Tf 0 g"},
        {"radio", "/FT /Btn /Ff 32768", "", FieldKind::Radio, 32768, {}, 2, "/Cour 9 Tf 0 g"},
        {"combo", "/FT /Ch", "/Ff 131072", FieldKind::Combo, 131072, {}, 2, "/Cour 9 Tf 0 g"},
        {"list", "/FT /Ch", "", FieldKind::List, 0, {}, 2, "/Cour 9 Tf 0 g"},
        {"signature", "/FT /Sig", "", FieldKind::Signature, 0, {}, 2, "/Cour 9 Tf 0 g"},
        {"own /DA and /Q", "/FT /Tx /DA (/Helv 5 Tf 0 g)", "/Q 1", FieldKind::Text, 0, {}, 1, "/Helv 5 Tf 0 g"},
        {"/Q 1.0 is whole", "/FT /Tx", "/Q 1.0", FieldKind::Text, 0, {}, 1, "/Cour 9 Tf 0 g"},
    };
    for (const auto& row : rows) {
        // Written out rather than made with form(), because the form dictionary needs a /DA and a
        // /Q to inherit from. The page tree is empty, which is fine here as the field is reached
        // through /Fields.
        const auto doc = doc_of(
            "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
            "3 0 obj << /Fields [5 0 R] /DA (/Cour 9 Tf 0 g) /Q 2 >> endobj\n"
            "5 0 obj << /T (p) " + row.parent + " /Kids [6 0 R] >> endobj\n"
            "6 0 obj << /T (k) /Parent 5 0 R /Rect [0 0 1 1] " + row.kid + " >> endobj\n");
        const auto read = read::fields_with_adopted(doc);
        ASSERT_EQ(read.fields.size(), 1u) << row.what;
        const auto& f = read.fields[0];
        EXPECT_EQ(f.name, "p.k") << row.what;
        EXPECT_EQ(f.kind, row.kind) << row.what;
        EXPECT_EQ(f.flags, row.flags) << row.what;
        EXPECT_EQ(f.max_len, row.max_len) << row.what;
        EXPECT_EQ(f.quadding, row.quadding) << row.what;
        EXPECT_EQ(f.da, row.da) << row.what;
    }

    // /FT only as a name written in place; an unknown type gives no field.
    for (const char* type : {"/FT 7 0 R", "/FT (Tx)", "/FT /Foo"}) {
        // Object 7 is a valid /Tx name, so the first case fails only because the type is given by
        // reference.
        const auto doc = doc_of(form("5 0 R", "", std::string("5 0 obj << /T (a) ") + type +
                                                      " /Rect [0 0 1 1] >> endobj\n7 0 obj /Tx endobj\n"));
        EXPECT_TRUE(read::fields_with_adopted(doc).fields.empty()) << type;
    }
    // An empty /T under "a" gives "a.".
    const auto empty_title = doc_of(form("5 0 R", "", "5 0 obj << /T (a) /Kids [6 0 R] >> endobj\n"
                                                      "6 0 obj << /T () /FT /Tx >> endobj\n"));
    // An empty /T still counts as a name, so object 6 is a field of its own and not a widget of
    // "a"; the joining dot is kept with nothing after it.
    EXPECT_EQ(names(read::fields_with_adopted(empty_title).fields), std::vector<std::string>{"a."});
}

// For check boxes and radios "Off" means nothing is chosen, whether written as a name or a string,
// and reads as an empty list. For text and choice fields it is an ordinary value and must survive.
TEST(ReadFields, ValuesKeepOffForEveryKindButButtons) {
    struct Row {
        const char* what;
        std::string entries;
        std::vector<std::string> value;
    };
    // In an array, entries that are neither strings nor names are skipped and the rest keep their
    // order: [(a) 1 /b] gives "a" and "b". A number or null as the whole /V gives no value, and so
    // does an empty string.
    const std::vector<Row> rows = {
        {"check box /V /Off", "/FT /Btn /V /Off", {}},
        {"radio /V (Off)", "/FT /Btn /Ff 32768 /V (Off)", {}},
        {"check box /V /Yes", "/FT /Btn /V /Yes", {"Yes"}},
        {"text /V ()", "/FT /Tx /V ()", {}},
        {"text /V (Off)", "/FT /Tx /V (Off)", {"Off"}},
        {"combo /V /Off", "/FT /Ch /Ff 131072 /V /Off", {"Off"}},
        {"/V [(Off)]", "/FT /Ch /V [(Off)]", {"Off"}},
        {"/V [(a) 1 /b]", "/FT /Ch /V [(a) 1 /b]", {"a", "b"}},
        {"/V through a reference", "/FT /Tx /V 7 0 R", {"held"}},
        {"/V a stream", "/FT /Tx /V 8 0 R", {"streamed"}},
        {"/V a number", "/FT /Tx /V 12", {}},
        {"/V null", "/FT /Tx /V null", {}},
    };
    for (const auto& row : rows) {
        const auto doc = doc_of(form(
            "5 0 R", "", "5 0 obj << /T (a) /Rect [0 0 1 1] " + row.entries + " >> endobj\n"
                         "7 0 obj (held) endobj\n"
                         "8 0 obj << /Length {{len}} >>\nstream\nstreamed\nendstream\nendobj\n"));
        const auto read = read::fields_with_adopted(doc);
        // An unusable /V empties the value but doesn't drop the field.
        ASSERT_EQ(read.fields.size(), 1u) << row.what;
        EXPECT_EQ(read.fields[0].value, row.value) << row.what;
    }
}

// Each row builds the push button p.b, object 6, with one action, and checks what the reader makes
// of it. An action it can't turn into a ButtonAction gives nullopt, while the field itself is
// still read.
TEST(ReadFields, ButtonActions) {
    using BA = ButtonAction;
    struct Row {
        const char* what;
        std::string field;    // entries of the push button "b", kid of "p"
        std::string widgets;  // its kids (none: it is its own widget)
        std::optional<BA> want;
    };
    // References to fields are named differently by action: 6 0 R becomes the full name "p.b" for
    // /Hide but the partial name "b" for /ResetForm, while strings pass through unchanged. Only
    // the lowest bit of the reset /Flags excludes, so 1 does and 2 doesn't. In a layer state, /Foo
    // is an unknown operator and object 10 after it is dropped with it, leaving 9 and 11.
    const std::vector<Row> rows = {
        {"/AA /U named", "/AA << /U << /S /Named /N /Print >> >>", "", BA::Named{"Print"}},
        {"the second widget's /A", "", "[7 0 R 8 0 R]", BA::Uri{"u"}},
        {"QVXfaImage wins over /A", "/QVXfaImage true /A << /S /URI /URI (x) >>", "", BA::ImportIcon{}},
        {"hide a kid by reference", "/A << /S /Hide /T [6 0 R] >>", "", BA::Hide{{"p.b"}, true}},
        {"show", "/A << /S /Hide /T [6 0 R] /H false >>", "", BA::Hide{{"p.b"}, false}},
        {"hide a name", "/A << /S /Hide /T (x) >>", "", BA::Hide{{"x"}, true}},
        {"hide one field by a direct reference", "/A << /S /Hide /T 6 0 R >>", "", BA::Hide{{"p.b"}, true}},
        {"reset by reference gives the partial name", "/A << /S /ResetForm /Fields [6 0 R (q)] >>", "", BA::ResetForm{{"b", "q"}, false}},
        {"reset /Flags 1 excludes", "/A << /S /ResetForm /Flags 1 >>", "", BA::ResetForm{{}, true}},
        {"reset /Flags 2 does not", "/A << /S /ResetForm /Flags 2 >>", "", BA::ResetForm{{}, false}},
        {"layers", "/A << /S /SetOCGState /State [/ON 9 0 R /Foo 10 0 R /Toggle 11 0 R] >>", "",
         BA::SetLayers{{{quorvant_forms::af::LayerOp::On, {9, 0}}, {quorvant_forms::af::LayerOp::Toggle, {11, 0}}}, true}},
        {"layers keeping no radio rule", "/A << /S /SetOCGState /State [] /PreserveRB false >>", "", BA::SetLayers{{}, false}},
        {"go to the third page", "/A << /S /GoTo /D [13 0 R /XYZ 0 0 0] >>", "", BA::GoToPage{2}},
        {"go to a named destination", "/A << /S /GoTo /D (chapter) >>", "", std::nullopt},
        {"go to no page", "/A << /S /GoTo /D [5 0 R /Fit] >>", "", std::nullopt},
        {"submit without /F", "/A << /S /SubmitForm >>", "", BA::SubmitForm{""}},
        {"submit to a file specification", "/A << /S /SubmitForm /F << /FS /URL /F (http://x) >> >>", "", BA::SubmitForm{"http://x"}},
        {"launch", "/A << /S /Launch /F (x) >>", "", std::nullopt},
        {"/S through a reference", "/A << /S 14 0 R /URI (u) >>", "", std::nullopt},
        {"a print script", "/A << /S /JavaScript /JS (this.print\\(\\);) >>", "", BA::Named{"Print"}},
        {"a script in a stream", "/A << /S /JavaScript /JS 15 0 R >>", "", BA::Named{"Print"}},
        {"/URI missing", "/A << /S /URI >>", "", std::nullopt},
    };
    for (const auto& row : rows) {
        // A row with kids must not get a /Rect on the field: a /Rect beside /Kids makes the field
        // its own only widget, and the /A on widget 8 would not be found.
        const std::string own = row.widgets.empty() ? "/Rect [0 0 1 1]" : "/Kids " + row.widgets;
        // The page order in /Kids is 4, 12, 13, so a destination naming 13 0 R is index 2. Object
        // 5 is a field and not a page, which is why going to it yields nothing. Objects 7, 8, 14
        // and 15 are in every document, but take part only in the rows that refer to them.
        const auto doc = doc_of(
            "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [4 0 R 12 0 R 13 0 R] /Count 3 >> endobj\n"
            "3 0 obj << /Fields [5 0 R] >> endobj\n"
            "4 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
            "5 0 obj << /T (p) /Kids [6 0 R] >> endobj\n"
            "6 0 obj << /T (b) /Parent 5 0 R /FT /Btn /Ff 65536 " + own + " " + row.field + " >> endobj\n"
            "7 0 obj << /Subtype /Widget /Parent 6 0 R /Rect [0 0 1 1] >> endobj\n"
            "8 0 obj << /Subtype /Widget /Parent 6 0 R /Rect [0 0 1 1] /A << /S /URI /URI (u) >> >> endobj\n"
            "12 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
            "13 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
            "14 0 obj /URI endobj\n"
            "15 0 obj << /Length {{len}} >>\nstream\nthis.print();\nendstream\nendobj\n");
        const auto read = read::fields_with_adopted(doc);
        ASSERT_EQ(read.fields.size(), 1u) << row.what;
        // Compares optionals, so a row that wants nullopt fails if any action at all is read.
        EXPECT_EQ(read.fields[0].button, row.want) << row.what;
    }

    // A radio never has a button action, whatever its /A.
    const auto radio = doc_of(form("5 0 R", "", "5 0 obj << /T (r) /FT /Btn /Ff 32768 /Rect [0 0 1 1] "
                                                "/A << /S /URI /URI (u) >> >> endobj\n"));
    // The same /URI action gives a Uri on a push button; here the radio flag alone rules it out.
    EXPECT_EQ(read::fields_with_adopted(radio).fields.at(0).button, std::nullopt);
}

TEST(ReadFields, ScriptsReadTheKeystrokeOnlyWithoutAFormat) {
    // The doubled backslashes reach the PDF as \( and \), which a PDF literal string reads as
    // plain parentheses, so the scripts arrive with ordinary calls in them.
    const auto doc = doc_of(form(
        "5 0 R 6 0 R 7 0 R", "",
        "5 0 obj << /T (n) /FT /Tx /Rect [0 0 1 1] /AA << /F << /JS (AFNumber_Format\\(2, 0, 0, 0, \"\", true\\);) >>"
        " /K << /JS (custom\\(\\);) >> /C << /JS (AFSimple_Calculate\\(\"SUM\", new Array \\(\"a\", \"b\"\\)\\);) >> >> >> endobj\n"
        "6 0 obj << /T (m) /FT /Tx /Rect [0 0 1 1] /AA << /K << /JS (AFSpecial_KeystrokeEx\\(\"999\"\\);) >> >> >> endobj\n"
        "7 0 obj << /T (c) /FT /Tx /Kids [8 0 R] >> endobj\n"
        "8 0 obj << /Subtype /Widget /Rect [0 0 1 1] /AA << /C << /JS (event.value = 1;) >> /F << /JS (  ) >> >> >> endobj\n"));
    const auto read = read::fields_with_adopted(doc);
    ASSERT_EQ(read.fields.size(), 3u);
    const auto& number = read.fields[0].actions;
    EXPECT_TRUE(std::holds_alternative<quorvant_forms::af::Format::Number>(number.format));
    // The field has a /K script, custom(), but its /F already gave a format, so the keystroke is
    // not kept and doesn't show up among the custom scripts either.
    EXPECT_EQ(number.keystroke_script, std::nullopt);
    // The names come out of the array argument of the SUM call, in the order written; they are the
    // fields this calculation depends on.
    EXPECT_EQ(number.calculate.reads(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(number.custom.empty());
    // This field has no /F, so the reader falls back to /K and takes the mask from the keystroke
    // call there.
    EXPECT_TRUE(std::holds_alternative<quorvant_forms::af::Format::Mask>(read.fields[1].actions.format));
    // The only widget's /AA stands in for the field's; a blank script is dropped.
    const auto& custom = read.fields[2].actions;
    EXPECT_EQ(custom.calculate_script, "event.value = 1;");
    // A script that matches no known call is kept as text, and its trigger is named in this list,
    // so a caller can tell that the field has behaviour the parsed forms don't cover.
    EXPECT_EQ(custom.custom, std::vector<std::string>{"calculate"});
    // The /F of widget 8 holds only spaces and so counts as no script at all.
    EXPECT_EQ(custom.format_script, std::nullopt);
}

TEST(ReadFields, OptionsTooltipAndOnState) {
    // Field 5 mixes four shapes of /Opt entry in one array; field 6 is a check box whose normal
    // appearance has both an off and an on state.
    const auto doc = doc_of(form(
        "5 0 R 6 0 R", "",
        "5 0 obj << /T (c) /FT /Ch /Rect [0 0 1 1] /TU (tip) /Opt [[(e) (d)] (x) [(only)] 7] >> endobj\n"
        "6 0 obj << /T (k) /FT /Btn /Rect [0 0 1 1] /AP << /N << /Off 9 0 R /Yes 9 0 R >> >> >> endobj\n"
        "9 0 obj << /Length 0 >>\nstream\n\nendstream\nendobj\n"));
    const auto read = read::fields_with_adopted(doc);
    ASSERT_EQ(read.fields.size(), 2u);
    // A pair keeps its two strings in file order, and a lone string stands for both halves, so (x)
    // gives x and x. The one-element array and the number 7 are dropped, which means positions
    // here need not match positions in /Opt.
    EXPECT_EQ(read.fields[0].options,
              (std::vector<std::pair<std::string, std::string>>{{"e", "d"}, {"x", "x"}}));
    EXPECT_EQ(read.fields[0].tooltip, "tip");
    // The on state is the key under /AP /N that isn't /Off. /Off is written first here, so simply
    // taking the first key would fail.
    EXPECT_EQ(read.fields[1].widgets.at(0).on_state, "Yes");
}

} // namespace

}  // namespace read_test
