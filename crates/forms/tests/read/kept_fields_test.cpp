// The field list kept for a large form: after each change it reads as a whole read does, and a
// change of one field's objects makes that field alone be read again (counted through the
// document's read trace, not timed).

#include "quorvant_forms/kept_read.hpp"
#include "quorvant_forms/read.hpp"

#include "form_fixture.hpp"
#include "quorvant_cos/document/read_trace.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kept_fields_test {

namespace {

namespace read = quorvant_forms::read;
using form_fixture::doc_of;
using Doc = quorvant_cos::document::Document;

constexpr std::uint32_t kFields = 300;
constexpr std::uint32_t kFirstLeaf = 10;  // object number of the first terminal field

std::uint32_t leaf(std::uint32_t i) { return kFirstLeaf + i; }

std::string leaf_text(std::uint32_t i, const std::string& value, const std::string& extra = "") {
    return "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /T (f" + std::to_string(i) +
           ") /V (" + value + ") /Rect [0 " + std::to_string(i * 2) + " 90 " +
           std::to_string(i * 2 + 1) + "] /P 4 0 R" + extra + " >>";
}

// A page whose widgets are the kids of one text field node (5) under the form's /Fields, as a
// laid-out form's are, and one more field listed on its own (6).
Doc large_form() {
    std::string kids;
    std::string annots = "6 0 R";
    for (std::uint32_t i = 0; i < kFields; ++i) {
        kids += std::to_string(leaf(i)) + " 0 R ";
        annots += " " + std::to_string(leaf(i)) + " 0 R";
    }
    std::string text =
        "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [4 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Fields [5 0 R 6 0 R] /DA (/Helv 0 Tf 0 g) >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" +
        annots + "] >> endobj\n"
        "5 0 obj << /T (form1) /FT /Tx /Kids [" + kids + "] >> endobj\n"
        "6 0 obj << /Type /Annot /Subtype /Widget /FT /Btn /T (box) /Rect [100 0 110 10] /P 4 0 R "
        ">> endobj\n";
    for (std::uint32_t i = 0; i < kFields; ++i)
        text += std::to_string(leaf(i)) + " 0 obj " + leaf_text(i, "v" + std::to_string(i)) +
                " endobj\n";
    return doc_of(text);
}

quorvant_cos::Object object_of(const std::string& text) {
    const Doc holder = doc_of("1 0 obj << /Type /Catalog >> endobj\n2 0 obj " + text + " endobj\n");
    return *holder.get(2);
}

// How many of the terminal fields' objects a kept read of `doc` asked for.
std::size_t leaves_read(const Doc& doc, std::shared_ptr<const read::Fields>& out) {
    quorvant_cos::document::ReadTrace trace;
    out = read::fields_kept(doc);
    std::set<std::uint32_t> seen;
    for (const auto num : trace.numbers())
        if (num >= leaf(0) && num < leaf(kFields)) seen.insert(num);
    return seen.size();
}

TEST(KeptFields, EachChangeReadsAsAWholeReadAndOnlyWhatItChangedIsReadAgain) {
    const Doc original = large_form();
    Doc doc = original.clone();
    struct Step {
        const char* what;
        std::function<void(Doc&)> change;
        // The terminal fields' objects the kept read asks for: one field's for a change of
        // that field, every one for a change the whole list depends on.
        std::size_t read;
    };
    const std::vector<Step> steps{
        {"first read", [](Doc&) {}, kFields},
        {"read again", [](Doc&) {}, 0},
        {"one value typed",
         [](Doc& d) { d.set(leaf(7), 0, object_of(leaf_text(7, "typed"))); }, 1},
        {"one field renamed",
         [](Doc& d) {
             auto text = leaf_text(9, "v9");
             text.replace(text.find("(f9)"), 4, "(renamed)");
             d.set(leaf(9), 0, object_of(text));
         },
         1},
        {"an appearance added to one widget",
         [](Doc& d) {
             const auto ap = d.add(object_of("<< /Length 0 >> stream\n\nendstream"));
             d.set(leaf(11), 0,
                   object_of(leaf_text(11, "v11", " /AP << /N " + std::to_string(ap.num) + " 0 R >>")));
         },
         1},
        {"an object no field reads added", [](Doc& d) { (void)d.add(object_of("(loose)")); }, 0},
        {"the form's XFA entry written",
         [](Doc& d) {
             d.set(3, 0, object_of("<< /Fields [5 0 R 6 0 R] /DA (/Helv 0 Tf 0 g) /XFA 99 0 R >>"));
         },
         0},
        {"the form's default appearance changed",
         [](Doc& d) {
             d.set(3, 0, object_of("<< /Fields [5 0 R 6 0 R] /DA (/Cour 9 Tf 0 g) /XFA 99 0 R >>"));
         },
         kFields},
        {"a widget moved",
         [](Doc& d) {
             auto text = leaf_text(3, "v3");
             text.replace(text.find("/Rect [0 "), 9, "/Rect [50 ");
             d.set(leaf(3), 0, object_of(text));
         },
         kFields},
        {"a terminal field given a named kid",
         [](Doc& d) {
             const auto kid = d.add(object_of("<< /Type /Annot /Subtype /Widget /T (inner) "
                                              "/Rect [0 0 5 5] >>"));
             d.set(leaf(20), 0,
                   object_of("<< /Parent 5 0 R /T (f20) /Kids [" + std::to_string(kid.num) + " 0 R] >>"));
         },
         kFields},
        {"a terminal field's title taken away",
         [](Doc& d) {
             auto text = leaf_text(30, "v30");
             text.erase(text.find("/T (f30) "), 9);
             d.set(leaf(30), 0, object_of(text));
         },
         kFields},
        {"the field node's kids cut to ten",
         [](Doc& d) {
             std::string kids;
             for (std::uint32_t i = 0; i < 10; ++i) kids += std::to_string(leaf(i)) + " 0 R ";
             d.set(5, 0, object_of("<< /T (form1) /FT /Tx /Kids [" + kids + "] >>"));
         },
         // A whole read: the other widgets are still on the page, and looked at there.
         kFields},
        {"back to the document as opened", [&original](Doc& d) { d = original.clone(); }, kFields},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(doc);
        std::shared_ptr<const read::Fields> kept;
        const auto read_again = leaves_read(doc, kept);
        const auto whole = read::fields_with_adopted(doc);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->fields, whole.fields);
        EXPECT_EQ(kept->adopted, whole.adopted);
        EXPECT_EQ(read_again, step.read);
    }
}

TEST(KeptFields, ARecordHandedOutStaysAsItWasWhenALaterCopyChanges) {
    const Doc doc = large_form();
    const auto before = read::fields_kept(doc);
    const auto copy_before = before->fields;
    Doc changed = doc.clone();
    changed.set(leaf(5), 0, object_of(leaf_text(5, "new")));
    const auto after = read::fields_kept(changed);
    EXPECT_EQ(before->fields, copy_before);
    const auto* field = form_fixture::named(after->fields, "form1.f5");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->value, std::vector<std::string>{"new"});
    // Both copies go on reading as they are.
    EXPECT_EQ(read::fields_kept(doc)->fields, read::fields_with_adopted(doc).fields);
    EXPECT_EQ(read::fields_kept(changed)->fields, read::fields_with_adopted(changed).fields);
}

TEST(KeptFields, ACopyMadeAheadServesTheNextChangeOfAListStillHeld) {
    struct Case {
        const char* what;
        bool spare;            // a copy made ahead of the change
        bool changed_between;  // a change read after the copy was made, before the one measured
        bool taken;            // the change measured takes the copy
    };
    const std::vector<Case> cases{
        {"a copy made ahead", true, false, true},
        {"no copy made", false, false, false},
        {"a change read between", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Doc doc = large_form();
        // Held as a document's state holds it for undo.
        const auto held = read::fields_kept(doc);
        const auto held_then = held->fields;
        if (c.spare) read::keep_spare_copy(doc);
        Doc changed = doc.clone();
        if (c.changed_between) {
            changed.set(leaf(4), 0, object_of(leaf_text(4, "between")));
            const auto between = read::fields_kept(changed);
            EXPECT_EQ(between->fields, read::fields_with_adopted(changed).fields);
        }
        changed.set(leaf(5), 0, object_of(leaf_text(5, "new")));
        const auto taken_before = read::spare_copies_taken();
        const auto after = read::fields_kept(changed);
        EXPECT_EQ(read::spare_copies_taken() - taken_before, c.taken ? 1u : 0u);
        EXPECT_EQ(after->fields, read::fields_with_adopted(changed).fields);
        EXPECT_EQ(held->fields, held_then);
        EXPECT_NE(after.get(), held.get());
        // The next change makes its own copy: the one made ahead went with the first.
        Doc again = changed.clone();
        again.set(leaf(6), 0, object_of(leaf_text(6, "again")));
        const auto taken_then = read::spare_copies_taken();
        EXPECT_EQ(read::fields_kept(again)->fields, read::fields_with_adopted(again).fields);
        EXPECT_EQ(read::spare_copies_taken(), taken_then);
        EXPECT_EQ(after->fields, read::fields_with_adopted(changed).fields);
    }
}

TEST(KeptFields, ASmallFormIsReadWholeEveryTime) {
    // Below the kept size every read is a whole read: nothing is kept for it.
    const Doc doc = doc_of(
        "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [4 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Fields [5 0 R] >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >> endobj\n"
        "5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (only) /V (a) /Rect [0 0 9 9] >> "
        "endobj\n");
    for (int i = 0; i < 2; ++i) {
        quorvant_cos::document::ReadTrace trace;
        const auto kept = read::fields_kept(doc);
        EXPECT_EQ(kept->fields, read::fields_with_adopted(doc).fields);
        EXPECT_NE(std::find(trace.numbers().begin(), trace.numbers().end(), 5u), trace.numbers().end());
    }
}

}  // namespace

}  // namespace kept_fields_test
