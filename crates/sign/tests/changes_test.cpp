// The classes of change after a signature, on pairs of small documents: a signed revision and
// an update written by the store's incremental writer (judged saved and unsaved) or by hand.

#include "changes_support.hpp"

#include "quorvant_sign/pdf/changes.hpp"
#include "quorvant_sign/pdf/validate.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace quorvant_sign::pdf::types {
// Results in failure messages as the classes they list.
void PrintTo(const Modification& m, std::ostream* os);
} // namespace quorvant_sign::pdf::types

namespace changes_test_file {

namespace {

using namespace changes_test;
namespace changes = quorvant_sign::pdf::changes;
using changes::classify_changes;
using quorvant_cos::Stream;
using quorvant_sign::pdf::types::Modification;
using Kind = Modification::Kind;
using Classes = std::vector<std::string_view>;

// One way of judging an update. The name only labels failures; the other two are passed to
// classify_changes.
struct Certification {
    bool certified = false;
    std::uint8_t level = 2;
    const char* name = "";
};
// The position in this array is also the column in the table of `allowed`, and `expected` takes
// index 1 for level 1, so the order must stay as it is.
constexpr std::array<Certification, 4> kCertifications = {
    {{false, 2, "approval"}, {true, 1, "level 1"}, {true, 2, "level 2"}, {true, 3, "level 3"}}};

// The permission table as a reader of the certification levels would write it down: approval,
// level 1, level 2, level 3.
bool allowed(std::string_view change, std::size_t certification) {
    static const std::map<std::string_view, std::array<bool, 4>> table = {
        {"signature", {true, true, true, true}},
        {"metadata", {true, true, true, true}},
        {"document security store", {true, true, true, true}},
        {"form fill", {true, false, true, true}},
        {"comments", {true, false, false, true}},
    };
    const auto it = table.find(change);
    // A class without a row, such as "page content" or "links", is refused in all four columns,
    // the approval column included.
    return it != table.end() && it->second[certification];
}

// `strict`: the change is neither a document timestamp nor a growing security store, which
// is all that a certification permitting no change (level 1) allows of the classes it
// otherwise permits.
Modification expected(const Classes& found, std::size_t certification, bool strict) {
    // One refused class refuses the whole update, and the result then names only the refused
    // classes, in the order found. For "comments" and "links", an approval signature gives
    // NotPermitted with "links" alone, while level 1 gives NotPermitted with both.
    Classes refused;
    // A strict case overrides the table at level 1: "metadata" has true in that column, yet a
    // changed title is refused there and permitted in the other three.
    for (auto c : found)
        if (!allowed(c, certification) || (strict && certification == 1)) refused.push_back(c);
    if (!refused.empty()) return {Kind::NotPermitted, refused};
    // An empty list ends here too, so an update that changes nothing is expected as Permitted
    // without classes, not as Unchanged.
    return {Kind::Permitted, found};
}

std::string describe(const Modification& m) {
    std::string out = m.kind == Kind::Unchanged   ? "Unchanged"
                      : m.kind == Kind::Permitted ? "Permitted"
                                                  : "NotPermitted";
    out += " [";
    for (std::size_t i = 0; i < m.classes.size(); ++i) {
        if (i) out += ", ";
        out += m.classes[i];
    }
    return out + "]";
}

} // namespace

}  // namespace changes_test_file

// GoogleTest finds PrintTo through the namespace of its argument. A definition with a qualified
// name must stand in an enclosing namespace, which is why changes_test_file is closed before it
// and opened again after it.
void quorvant_sign::pdf::types::PrintTo(const Modification& m, std::ostream* os) {
    *os << changes_test_file::describe(m);
}

namespace changes_test_file {

namespace {

// Gives the value a new object number. The returned reference has to be written into some other
// object, or nothing in the document leads to the new one.
ObjRef add(Document& doc, std::string_view text) {
    return doc.add(parse(text));
}
// Replaces the whole value at generation 0 and merges nothing. A case must therefore repeat every
// key that is meant to stay as signed; a key left out is a further change and can alter the
// classes found.
void put(Document& doc, std::uint32_t num, std::string_view text) {
    doc.set(num, 0, parse(text));
}
ObjRef add_stream(Document& doc, std::string_view dict, std::string_view data) {
    return doc.add(Object(Stream::from_raw(parse_dict(dict), {data.begin(), data.end()})));
}

// The reference in PDF syntax, ready to be spliced into the text of another object.
std::string r(ObjRef ref) {
    return ref.to_string();
}

// One edit of signed_base and the classes it must yield. The list is the same for all
// certifications, as `expected` derives each outcome from it.
struct Case {
    const char* name;
    bool indirect_annots;
    std::function<void(Document&)> change;
    Classes found;
    bool strict = false; // see `expected`
};

// The store grown as a validator leaves it: certificates, an OCSP response and a CRL, with a
// VRI entry for the signature.
void add_security_store(Document& doc, bool unexpected_key) {
    // Built from the leaves upwards, because each text holds the numbers that the objects before
    // it were given.
    const auto cert = add_stream(doc, "<< >>", "certificate");
    const auto ocsp = add_stream(doc, "<< >>", "ocsp response");
    const auto crl = add_stream(doc, "<< >>", "crl");
    const auto certs = add(doc, "[" + r(cert) + "]");
    const auto ocsps = add(doc, "[" + r(ocsp) + "]");
    const auto crls = add(doc, "[" + r(crl) + "]");
    // The entry shares its lists with the store itself instead of having copies.
    const auto entry = add(doc, "<< /Cert " + r(certs) + " /OCSP " + r(ocsps) + " >>");
    const auto vri = add(doc, "<< /ABCDEF " + r(entry) + " >>");
    const auto store =
        add(doc, "<< /Type /DSS /Certs " + r(certs) + " /OCSPs " + r(ocsps) + " /CRLs " + r(crls) +
                     " /VRI " + r(vri) + (unexpected_key ? " /Foo 1" : "") + " >>");
    // The four signed entries of the catalog are repeated and only /DSS is new; without it the
    // store could not be reached.
    put(doc, 1,
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R /Metadata 12 0 R /DSS " + r(store) + " >>");
}

const std::vector<Case>& cases() {
    // Built once and handed out by reference. The object numbers in the edits are those of
    // signed_base, so renumbering the base means going through every case.
    static const std::vector<Case> all = {
        {"nothing changed", false, [](Document&) {}, {}},
        {"a text field filled", false,
         [](Document& d) {
             const auto ap = add_stream(d, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] >>",
                                        "BT /Helv 12 Tf 2 4 Td (Ann) Tj ET");
             // Apart from the new /V and /AP this repeats the signed widget, so the filling is all
             // that differs.
             put(d, 7,
                 "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [20 20 120 40] /P 3 0 R "
                 "/V (Ann) /AP << /N " + r(ap) + " >> >>");
         },
         {"form fill"}},
        {"a note on a page with a direct /Annots", false,
         [](Document& d) {
             const auto note = add(d, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (x) >>");
             // With a direct array the page object itself has to be rewritten to list the note.
             put(d, 3,
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 4 0 R /Contents 5 0 R "
                 "/Annots [7 0 R 8 0 R 15 0 R " + r(note) + "] >>");
         },
         {"comments"}},
        {"a note added to an indirect /Annots", true,
         [](Document& d) {
             const auto note = add(d, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (x) >>");
             // Here only the array object changes and page 3 stays as signed, yet the class
             // expected is the same as for the direct array.
             put(d, 14, "[7 0 R 8 0 R 15 0 R " + r(note) + "]");
         },
         {"comments"}},
        {"a widget removed from an indirect /Annots", true,
         [](Document& d) { put(d, 14, "[8 0 R 15 0 R]"); }, {"other changes"}},
        {"a note removed from an indirect /Annots", true,
         [](Document& d) { put(d, 14, "[7 0 R 8 0 R]"); }, {"comments"}},
        {"a new signature field, signed", false,
         [](Document& d) {
             // The signature dictionary comes first because the widget's /V needs its number.
             const auto sig = add(d, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
                                     "/ByteRange [0 1 2 3] /Contents <00> >>");
             const auto widget = add(d, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Second) "
                                        "/Rect [0 0 0 0] /F 132 /V " + r(sig) + " /P 3 0 R >>");
             // The new field is listed twice, here among the form's /Fields and below in the
             // page's /Annots.
             put(d, 9, "<< /Fields [7 0 R 8 0 R " + r(widget) + "] /SigFlags 3 /DA (/Helv 0 Tf 0 g) >>");
             put(d, 3,
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 4 0 R /Contents 5 0 R "
                 "/Annots [7 0 R 8 0 R 15 0 R " + r(widget) + "] >>");
         },
         {"signature"}, true},
        {"/SigFlags changed", false,
         [](Document& d) { put(d, 9, "<< /Fields [7 0 R 8 0 R] /SigFlags 1 /DA (/Helv 0 Tf 0 g) >>"); },
         {"signature"}},
        {"/NeedAppearances set", false,
         [](Document& d) {
             put(d, 9, "<< /Fields [7 0 R 8 0 R] /SigFlags 3 /DA (/Helv 0 Tf 0 g) /NeedAppearances true >>");
         },
         {"form fill"}},
        {"the form's /DA changed", false,
         [](Document& d) { put(d, 9, "<< /Fields [7 0 R 8 0 R] /SigFlags 3 /DA (/Helv 10 Tf 0 g) >>"); },
         {"form fill"}},
        {"a security store added", false, [](Document& d) { add_security_store(d, false); },
         {"metadata", "document security store"}},
        {"a security store with a key of its own", false,
         [](Document& d) { add_security_store(d, true); },
         {"metadata", "document security store", "form fill"}},
        {"the page's content rewritten", false,
         [](Document& d) {
             // Page 3 is not touched; the change lies wholly in the stream its /Contents refers
             // to.
             d.set(5, 0, Object(Stream::from_raw(parse_dict("<< >>"), {'q', ' ', 'Q'})));
         },
         {"page content"}},
        {"a font of the page changed", false,
         [](Document& d) { put(d, 10, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"); },
         {"page content"}},
        {"the page's font dictionary gains a font", false,
         [](Document& d) {
             const auto font = add(d, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
             // /F1 and font 10 stay as signed, so this is growth and not expected as page content,
             // unlike the rewritten font above. An approval signature permits "form fill" and so
             // refuses with "other changes" alone; level 1 refuses with both.
             put(d, 6, "<< /F1 10 0 R /F2 " + r(font) + " >>");
         },
         {"other changes", "form fill"}},
        {"the page's resources lose a key", false,
         [](Document& d) { put(d, 4, "<< /Font 6 0 R >>"); }, {"page content"}},
        {"the page rotated", false,
         [](Document& d) {
             // /Rotate is the only key that differs from the signed page.
             put(d, 3,
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 4 0 R /Contents 5 0 R "
                 "/Annots [7 0 R 8 0 R 15 0 R] /Rotate 90 >>");
         },
         {"page content"}},
        {"a page added", false,
         [](Document& d) {
             const auto page = add(d, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
             // /Count goes up together with /Kids, so the page tree stays consistent and the added
             // page is the only change.
             put(d, 2, "<< /Type /Pages /Kids [3 0 R " + r(page) + "] /Count 2 >>");
         },
         {"pages added or removed", "comments"}},
        {"the page deleted", false,
         [](Document& d) {
             put(d, 2, "<< /Type /Pages /Kids [] /Count 0 >>");
             // The page leaves the tree and its object is freed as well, and the case expects a
             // class besides the one for the page count.
             d.free(3, 0);
         },
         {"pages added or removed", "page content"}},
        {"a link added", false,
         [](Document& d) {
             const auto link = add(d, "<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] "
                                      "/A << /S /URI /URI (https://example.com) >> >>");
             put(d, 3,
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 4 0 R /Contents 5 0 R "
                 "/Annots [7 0 R 8 0 R 15 0 R " + r(link) + "] >>");
         },
         {"comments", "links"}},
        {"the title set", false,
         [](Document& d) { put(d, 13, "<< /Producer (changes test) /Title (New) >>"); }, {"metadata"},
         true},
        {"the XMP rewritten", false,
         [](Document& d) {
             d.set(12, 0,
                   Object(Stream::from_raw(parse_dict("<< /Type /Metadata /Subtype /XML >>"), {'<', '/', '>'})));
         },
         {"metadata"}, true},
        {"the catalog's keys reordered", false,
         [](Document& d) { put(d, 1, "<< /Metadata 12 0 R /AcroForm 9 0 R /Pages 2 0 R /Type /Catalog >>"); },
         {"metadata"}},
        {"a developer extension added", false,
         [](Document& d) {
             // The extension is a direct value of the catalog, so no other object changes.
             put(d, 1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R /Metadata 12 0 R "
                       "/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 3 >> >> >>");
         },
         {"metadata"}, true},
        {"certification permissions added to the catalog", false,
         [](Document& d) {
             // /DocMDP refers to the signature dictionary that is already there, so the catalog is
             // the only object that changes.
             put(d, 1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R /Metadata 12 0 R /Perms << /DocMDP 11 0 R >> >>");
         },
         {"signature"}, true},
        {"a viewer preference of the catalog", false,
         [](Document& d) {
             put(d, 1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R /Metadata 12 0 R /PageMode /UseOutlines >>");
         },
         {"document structure"}},
        {"the catalog replaced by a new object", false,
         [](Document& d) {
             // The value equals the signed catalog. What differs is its number, and with it /Root
             // in the trailer.
             const auto cat = add(d, "<< /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R /Metadata 12 0 R >>");
             d.trailer_mut().set("Root", parse(r(cat) + " "));
         },
         {"document structure", "form fill"}},
        {"the signed signature widget moved", false,
         [](Document& d) {
             // Only /Rect differs: the widget moves 10 units to the right and keeps its size.
             put(d, 8, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Approval) /Rect [30 60 130 90] /V 11 0 R /P 3 0 R >>");
         },
         {"page content"}},
        {"the signature dictionary changed", false,
         [](Document& d) {
             // Only /M differs from the signed dictionary.
             put(d, 11, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
                        "/ByteRange [0 10 20 30] /Contents <00> /M (D:20250131120000Z) >>");
         },
         {"other changes"}},
        {"a note freed", false, [](Document& d) { d.free(15, 0); }, {"other changes"}},
        {"the content stream freed", false, [](Document& d) { d.free(5, 0); }, {"page content"}},
    };
    // The last two cases free an object that page 3 still refers to. For the note this is expected
    // as "other changes", whereas taking it out of /Annots is "comments".
    return all;
}

// Every case, saved by the incremental writer and still unsaved, under the four
// certifications: the classes found are the same, and each is routed by the table.
TEST(ChangeClasses, EditsSavedAndUnsaved) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // One pair of documents serves all four certifications, so the classification must leave
        // both of them as they are.
        const Revised rev = revise(signed_base(c.indirect_annots), c.change);
        for (std::size_t i = 0; i < kCertifications.size(); ++i) {
            const auto& cert = kCertifications[i];
            SCOPED_TRACE(cert.name);
            const auto want = expected(c.found, i, c.strict);
            // Each call gets its own clone, which leaves the signed revision in `rev` for the
            // calls that follow.
            const auto saved =
                classify_changes(rev.saved, rev.signed_revision.clone(), cert.certified, cert.level);
            EXPECT_EQ(saved, want) << "saved";
            // This document still holds the edit in memory only, so a class that depended on the
            // written file would show up here as a difference.
            const auto unsaved =
                classify_changes(rev.working, rev.signed_revision.clone(), cert.certified, cert.level);
            EXPECT_EQ(unsaved, want) << "unsaved";
        }
    }
}

// The routing spelled out for one class that every level treats differently.
TEST(ChangeClasses, CommentsByCertification) {
    // With an indirect /Annots the edit is a new note plus object 14, and nothing else of the page
    // changes.
    const Revised rev = revise(signed_base(true), [](Document& d) {
        const auto note = add(d, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] >>");
        put(d, 14, "[7 0 R 8 0 R 15 0 R " + r(note) + "]");
    });
    const auto run = [&](bool certified, std::uint8_t level) {
        return classify_changes(rev.saved, rev.signed_revision.clone(), certified, level);
    };
    // The level passed is 1, but without a certification it does not count: the same level refuses
    // comments one line below.
    EXPECT_EQ(run(false, 1), (Modification{Kind::Permitted, {"comments"}}));
    EXPECT_EQ(run(true, 1), (Modification{Kind::NotPermitted, {"comments"}}));
    EXPECT_EQ(run(true, 2), (Modification{Kind::NotPermitted, {"comments"}}));
    EXPECT_EQ(run(true, 3), (Modification{Kind::Permitted, {"comments"}}));
}

TEST(ChangeClasses, UnreadableSignedRevision) {
    // The document carries no update, so the refusal comes from the absent signed revision alone.
    const Document doc = open_text(signed_base());
    EXPECT_EQ(classify_changes(doc, std::nullopt, false, 2),
              (Modification{Kind::NotPermitted, {"the signed version could not be read"}}));
}

// Updates written by hand, for what the store's writer never writes: objects listed again at
// their old places, an equal object at a new place, an entry that points at another object,
// and unusable entries.
TEST(ChangeClasses, CrossReferenceEntries) {
    const std::string base = signed_base();
    const Document signed_revision = open_text(base);
    // Level 1 is the strictest column of the table, and a permitted result must also have an empty
    // list to equal `nothing`.
    const auto classify = [&](const std::string& file) {
        return classify_changes(open_text(file), signed_revision.clone(), true, 1);
    };
    // Must stay the same value as object 15 in signed_base, or writing it again would be a real
    // change. It is passed as the body and so starts at base.size(), the offset its row gives.
    const std::string note = "15 0 obj << /Type /Annot /Subtype /Text /Rect [150 150 170 170] /Contents (note) >> endobj\n";
    const Modification nothing{Kind::Permitted, {}};

    // A section that bridges its subsections with entries of unchanged objects changes nothing.
    EXPECT_EQ(classify(append_update(base, "", {{3, offset_of(base, 3)}, {4, offset_of(base, 4)},
                                                {5, offset_of(base, 5)}})),
              nothing);
    // The same value written again where the new entry points.
    EXPECT_EQ(classify(append_update(base, note, {{15, base.size()}})), nothing);
    // An entry that points at another object's definition: the value read is still the old
    // one (found by its header), but the entry does not hold it.
    EXPECT_EQ(classify(append_update(base, "", {{15, offset_of(base, 10)}})),
              (Modification{Kind::NotPermitted, {"other changes"}}));
    // Entries in use at offset 0 give an object no place: the note's is another change, the
    // content stream's a change of page content.
    EXPECT_EQ(classify(append_update(base, "", {{15, 0}})),
              (Modification{Kind::NotPermitted, {"other changes"}}));
    // Object 5 is the page's content stream, so the kind of entry that made the note another
    // change gives a different class here.
    EXPECT_EQ(classify(append_update(base, "", {{5, 0}})),
              (Modification{Kind::NotPermitted, {"page content"}}));
}

// A document timestamp is judged as an approval signature: comments and form filling pass.
TEST(ChangeClasses, AfterADocumentTimestamp) {
    // Two edits in one update, to see both classes reported together.
    const Revised rev = revise(signed_base(), [](Document& d) {
        const auto note = add(d, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] >>");
        put(d, 3,
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 4 0 R /Contents 5 0 R "
            "/Annots [7 0 R 8 0 R 15 0 R " + r(note) + "] >>");
        put(d, 7, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [20 20 120 40] /P 3 0 R /V (x) >>");
    });
    // The level is 0, outside the 1 to 3 of the certifications, and has no effect because the
    // document is not certified.
    EXPECT_EQ(classify_changes(rev.saved, rev.signed_revision.clone(), false, 0),
              (Modification{Kind::Permitted, {"comments", "form fill"}}));
}

TEST(ChangeClasses, Helpers) {
    const Dict a = parse_dict("<< /B 2 /A 1 /Annots [1 0 R] /AB 3 >>");
    const std::array<std::string_view, 1> ex = {"Annots"};
    const auto w = changes::without(a, ex);
    // Three of the four keys remain once /Annots is excluded. The check is fatal because the lines
    // below index the result.
    ASSERT_EQ(w.size(), 3u);
    // The entries come back sorted by name, A, AB, B, although the dictionary was written with B
    // first.
    EXPECT_EQ(w[0].first, "A");
    EXPECT_EQ(w[1].first, "AB");
    EXPECT_EQ(w[2].first, "B");
    // Because of the sorting, two dictionaries with the same entries compare equal in any key
    // order, and an excluded key may be missing from one of them.
    EXPECT_EQ(w, changes::without(parse_dict("<< /A 1 /AB 3 /B 2 >>"), ex));

    // The indirect form is needed, as object 14 exists only there.
    const Document doc = open_text(signed_base(true));
    // The reference is followed to the array, whose elements are returned. The temporary
    // dictionary lives until the end of this statement, long enough for the pointer that get
    // returns.
    const auto annots = changes::refs(doc, parse_dict("<< /A 14 0 R >>").get("A"));
    EXPECT_EQ(annots, (std::vector<ObjRef>{{7, 0}, {8, 0}, {15, 0}}));
    EXPECT_TRUE(changes::refs(doc, nullptr).empty());
    ASSERT_TRUE(changes::acroform(doc));
    EXPECT_TRUE(changes::acroform(doc)->get("Fields"));

    // In the base, 8 is the signature widget, 7 the text field widget and 15 the note.
    const std::vector<ObjRef> sig = {{8, 0}}, widgets = {{7, 0}, {8, 0}}, mixed = {{7, 0}, {15, 0}};
    EXPECT_EQ(changes::added_annots(doc, sig), "signature");
    // A text field beside the signature field is enough to turn "signature" into "form fill".
    EXPECT_EQ(changes::added_annots(doc, widgets), "form fill");
    // One annotation that is no widget makes the whole list "comments", and so does an empty list.
    EXPECT_EQ(changes::added_annots(doc, mixed), "comments");
    EXPECT_EQ(changes::added_annots(doc, {}), "comments");

    // Developer extensions may be added to, not changed or removed.
    const Dict old_cat = parse_dict("<< /Extensions << /ADBE << /ExtensionLevel 3 >> >> >>");
    EXPECT_TRUE(changes::extensions_kept(doc, doc, parse_dict("<< /Extensions << /ADBE << /ExtensionLevel 3 >> /XYZ 1 >> >>"), old_cat));
    EXPECT_FALSE(changes::extensions_kept(doc, doc, parse_dict("<< /Extensions << /ADBE << /ExtensionLevel 5 >> >> >>"), old_cat));
    // Dropping /Extensions altogether counts as a removal; the next line shows that its absence is
    // fine when the signed catalog had none either.
    EXPECT_FALSE(changes::extensions_kept(doc, doc, parse_dict("<< >>"), old_cat));
    EXPECT_TRUE(changes::extensions_kept(doc, doc, parse_dict("<< >>"), parse_dict("<< >>")));
}

} // namespace

}  // namespace changes_test_file
