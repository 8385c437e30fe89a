// The initial view: reading the catalog's open settings and writing them back, touching only
// what the value describes.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "pages/support.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_organize/view.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace view_test {

namespace {

using namespace organize_test;
using quorvant_organize::InitialLayout;
using quorvant_organize::InitialView;
using quorvant_organize::Magnification;
using quorvant_organize::Navigation;
namespace view = quorvant_organize::view;
using MK = Magnification::Kind;

// Three pages (objects 3, 4, 5); `catalog_extra` goes into the catalog and `more` after it.
// Object 20 is the named destination "chap" (page 3, FitH); object 21 a viewer-preferences
// dictionary of its own.
Document three_pages(const std::string& catalog_extra, const std::string& more = {}) {
    // The name tree maps "chap" to object 20, whose /D points at object 5, that is, index 2.
    // Object 6 is a page dictionary that /Kids leaves out, used for destinations outside the page
    // tree.
    return open_body(
        "1 0 obj << /Type /Catalog /Pages 2 0 R /Names << /Dests << /Names [(chap) 20 0 R] >> >> " +
        catalog_extra +
        " >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] >>"
        " endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
        "5 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
        "6 0 obj << /Type /Page >> endobj\n"
        "20 0 obj << /D [5 0 R /FitH 700] >> endobj\n"
        "21 0 obj << /FitWindow true /HideToolbar false >> endobj\n" +
        more);
}

// Null becomes "absent", which lets the tables below state a removed key as plain expected text.
std::string syntax(const Object* value) {
    if (!value) return "absent";
    std::vector<std::uint8_t> out;
    quorvant_cos::writer::serialize(*value, out);
    return std::string(out.begin(), out.end());
}

// The catalog's entry as written, "absent" when missing.
std::string entry(const Document& doc, const char* key) { return syntax(dict(doc, 1).get(key)); }

// Rows compare the whole InitialView, so a field that a row does not mention must come back with
// its default value.
TEST(InitialView, ReadsTheCatalog) {
    auto at = [](std::uint64_t page, Magnification m) {
        InitialView v;
        v.open_page = page;
        v.magnification = m;
        return v;
    };
    // The matching catalog also has /CenterWindow 1. That is an integer and not a boolean, so
    // center_window is not set here and must stay false.
    InitialView everything = at(0, Magnification::of(MK::Default));
    everything.navigation = Navigation::Layers;
    everything.page_layout = InitialLayout::TwoColumnRight;
    everything.lang = "de-CH";
    everything.fit_window = true;
    everything.right_to_left = true;
    // This is also what is expected when /NonFullScreenPageMode is /UseAttachments: that value is
    // not taken over, and the field keeps its default.
    InitialView full = at(0, {});
    full.full_screen = true;
    InitialView full_outlines = full;
    full_outlines.non_full_screen_navigation = Navigation::Bookmarks;
    struct Row {
        std::string catalog;
        InitialView want;
    };
    // For /XYZ the third operand decides the zoom: 1 is actual size, 1.5 becomes 150 percent, and
    // 0, null or a missing operand all mean the default zoom. /FitR keeps its page but also falls
    // back to the default zoom. Values of the wrong type or with unknown names, such as a string
    // for /PageMode or the layout /Diagonal, are ignored. The /D of a JavaScript action is not a
    // destination, because only GoTo is followed.
    const Row rows[] = {
        {"", InitialView{}},
        {"/OpenAction [4 0 R /XYZ 0 792 1]", at(1, Magnification::of(MK::ActualSize))},
        {"/OpenAction [4 0 R /XYZ 0 792 1.5]", at(1, Magnification::zoom_percent(150))},
        {"/OpenAction [5 0 R /XYZ 0 792 0]", at(2, {})},
        {"/OpenAction [5 0 R /XYZ 0 792 null]", at(2, {})},
        {"/OpenAction [5 0 R /XYZ]", at(2, {})},
        {"/OpenAction [4 0 R /Fit]", at(1, Magnification::of(MK::FitPage))},
        {"/OpenAction [4 0 R /FitV 3]", at(1, Magnification::of(MK::FitHeight))},
        {"/OpenAction [4 0 R /FitBH 3]", at(1, Magnification::of(MK::FitVisible))},
        {"/OpenAction [4 0 R /FitR 0 0 9 9]", at(1, {})},
        // A page number is taken as written, even past the end; a negative one is page 0.
        {"/OpenAction [49 /Fit]", at(49, Magnification::of(MK::FitPage))},
        {"/OpenAction [-4 /Fit]", at(0, Magnification::of(MK::FitPage))},
        // A page object the page tree does not list.
        {"/OpenAction [6 0 R /Fit]", at(0, Magnification::of(MK::FitPage))},
        // Named destinations, directly and through a GoTo action.
        {"/OpenAction (chap)", at(2, Magnification::of(MK::FitWidth))},
        {"/OpenAction << /S /GoTo /D (chap) >>", at(2, Magnification::of(MK::FitWidth))},
        {"/OpenAction (nowhere)", InitialView{}},
        {"/OpenAction << /S /JavaScript /JS (app.alert(1)) /D [5 0 R /Fit] >>", InitialView{}},
        {"/PageMode /UseOC /PageLayout /TwoColumnRight /Lang (de-CH)"
         " /ViewerPreferences << /FitWindow true /CenterWindow 1 /Direction /R2L >>",
         everything},
        {"/PageMode (UseOutlines) /PageLayout /Diagonal /Lang ()", InitialView{}},
        {"/PageMode /FullScreen /ViewerPreferences << /NonFullScreenPageMode /UseAttachments >>",
         full},
        {"/PageMode /FullScreen /ViewerPreferences << /NonFullScreenPageMode /UseOutlines >>",
         full_outlines},
        // Outside full screen the other mode is not read.
        {"/PageMode /UseThumbs /ViewerPreferences << /NonFullScreenPageMode /UseOutlines >>",
         [] {
             // The lambda is called on the spot to build a view with one changed field;
             // non_full_screen_navigation stays at its default although the catalog names
             // /UseOutlines.
             InitialView v;
             v.navigation = Navigation::Pages;
             return v;
         }()},
        {"/ViewerPreferences 21 0 R", [] {
             // The preferences are reached through a reference to object 21. Its /HideToolbar
             // false equals the default, so only fit_window differs.
             InitialView v;
             v.fit_window = true;
             return v;
         }()},
    };
    // The document is rebuilt for each row because the catalog text is the input being varied.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.catalog);
        auto doc = three_pages(row.catalog);
        EXPECT_EQ(view::initial_view(doc), row.want);
    }
}

TEST(InitialView, UnreadableCatalogs) {
    // A catalog that is no dictionary: the default view, no title shown, and no write.
    auto doc = three_pages("");
    // Object 1 is replaced by an array, so the catalog reference still resolves but not to a
    // dictionary.
    doc.set(1, 0, Object(quorvant_cos::Array{Object::integer(1)}));
    // The replacement above already counts as a modification, so the later check compares against
    // this snapshot and not against an empty list.
    const auto edited = doc.modified_objects();
    EXPECT_EQ(view::initial_view(doc), InitialView{});
    EXPECT_FALSE(view::displays_doc_title(doc));
    // Reading falls back to defaults on such a catalog, but writing must report an error, since
    // there is no dictionary to put the keys in.
    EXPECT_EQ(view::set_initial_view(doc, InitialView{}).error().message(),
              "the document has no page tree");
    // The refused write must not have added any object to the modified ones.
    EXPECT_EQ(doc.modified_objects(), edited);

    EXPECT_TRUE(view::displays_doc_title(
        three_pages("/ViewerPreferences << /DisplayDocTitle true >>")));
    // The string (true) is not the boolean true and must not count as one.
    EXPECT_FALSE(view::displays_doc_title(
        three_pages("/ViewerPreferences << /DisplayDocTitle (true) >>")));
}

// Each row reads the view, changes some fields, writes it back and compares the raw catalog
// entries. Untouched fields therefore hold what was read, which lets the writer tell a real change
// from a value that merely passed through.
TEST(InitialView, WritesOnlyWhatChanged) {
    // The serializer's own spacing, not that of the source text, so this matches an action that
    // went through it unchanged.
    const std::string js = "<</S /JavaScript/JS (go)>>";
    struct Row {
        const char* what;
        std::string catalog;
        std::function<void(InitialView&)> change;
        std::vector<std::pair<const char*, std::string>> want;  // catalog key, syntax
    };
    // Page 1 at the default zoom counts as having no destination. That is why the same view leaves
    // a JavaScript action alone, yet removes /OpenAction when the view read from it did have a
    // destination.
    const Row rows[] = {
        {"another action stays while the view has no destination",
         "/OpenAction << /S /JavaScript /JS (go) >>", [](InitialView&) {},
         {{"OpenAction", js}}},
        {"a new destination replaces any action",
         "/OpenAction << /S /JavaScript /JS (go) >>",
         [](InitialView& v) {
             // Index 2 is the third page, object 5, which is the reference expected in the new
             // array.
             v.open_page = 2;
             v.magnification = Magnification::of(MK::FitPage);
         },
         {{"OpenAction", "[5 0 R /Fit]"}}},
        {"a GoTo action read back unchanged is kept as written",
         "/OpenAction << /S /GoTo /D (chap) >>", [](InitialView&) {},
         {{"OpenAction", "<</S /GoTo/D (chap)>>"}}},
        {"the default view on page 1 drops a destination", "/OpenAction [4 0 R /Fit]",
         [](InitialView& v) {
             // Both fields have to be reset: index 0 with another zoom, or another index with the
             // default zoom, would still need a destination.
             v.open_page = 0;
             v.magnification = {};
         },
         {{"OpenAction", "absent"}}},
        {"the default zoom on another page", "",
         [](InitialView& v) { v.open_page = 1; },
         {{"OpenAction", "[4 0 R /XYZ null null null]"}}},
        {"actual size", "", [](InitialView& v) { v.magnification = Magnification::of(MK::ActualSize); },
         {{"OpenAction", "[3 0 R /XYZ null null 1]"}}},
        {"fit width", "",
         [](InitialView& v) { v.magnification = Magnification::of(MK::FitWidth); },
         {{"OpenAction", "[3 0 R /FitH null]"}}},
        {"fit visible", "",
         [](InitialView& v) { v.magnification = Magnification::of(MK::FitVisible); },
         {{"OpenAction", "[3 0 R /FitB]"}}},
        {"percent clamped above", "",
         [](InitialView& v) { v.magnification = Magnification::zoom_percent(10000); },
         {{"OpenAction", "[3 0 R /XYZ null null 64]"}}},
        {"percent clamped below", "",
         [](InitialView& v) { v.magnification = Magnification::zoom_percent(0.5); },
         {{"OpenAction", "[3 0 R /XYZ null null 0.01]"}}},
        {"a NaN percent never reaches the file", "",
         [](InitialView& v) {
             // Zoom factors are kept between 0.01 and 64: 10000 percent would be 100 and becomes
             // 64, while 0.5 percent would be 0.005 and becomes 0.01. NaN has no PDF number
             // syntax, and an ordinary min/max clamp may pass it on, so it has to end up at the
             // lower bound.
             v.magnification = Magnification::zoom_percent(std::numeric_limits<double>::quiet_NaN());
         },
         {{"OpenAction", "[3 0 R /XYZ null null 0.01]"}}},
        {"preferences held elsewhere and emptied leave the catalog",
         "/ViewerPreferences 21 0 R", [](InitialView& v) { v.fit_window = false; },
         {{"ViewerPreferences", "absent"}}},
        {"preferences held elsewhere are written in place",
         "/ViewerPreferences 21 0 R", [](InitialView& v) { v.hide_menubar = true; },
         {{"ViewerPreferences", "<</FitWindow true/HideMenubar true>>"}}},
        {"the other full-screen mode and unknown keys stay; left to right is the default",
         "/ViewerPreferences << /NonFullScreenPageMode /UseThumbs /Direction /L2R /Duplex /Simplex"
         " /CenterWindow true >>",
         [](InitialView& v) {
             // Setting a preference to its default removes the key instead of writing false. The
             // same happens to /Direction /L2R, while /Duplex, which the view does not describe,
             // keeps its place.
             v.center_window = false;
             v.display_doc_title = true;
         },
         {{"ViewerPreferences",
           "<</NonFullScreenPageMode /UseThumbs/Duplex /Simplex/DisplayDocTitle true>>"}}},
        {"right to left", "", [](InitialView& v) { v.right_to_left = true; },
         {{"ViewerPreferences", "<</Direction /R2L>>"}}},
        {"full screen wins over the panel", "/PageMode /UseOutlines",
         [](InitialView& v) {
             // Both settings compete for the single /PageMode key, so the panel choice cannot be
             // written there while full_screen is set.
             v.full_screen = true;
             v.navigation = Navigation::Pages;
         },
         {{"PageMode", "/FullScreen"}}},
        {"page only and the default layout remove their keys",
         "/PageMode /UseOC /PageLayout /OneColumn",
         [](InitialView& v) {
             // These two values are expressed by leaving the key out, so the existing entries must
             // go.
             v.navigation = Navigation::PageOnly;
             v.page_layout = InitialLayout::Default;
         },
         {{"PageMode", "absent"}, {"PageLayout", "absent"}}},
        {"a language is trimmed", "/Lang (fr)", [](InitialView& v) { v.lang = " en-GB\t"; },
         {{"Lang", "(en-GB)"}}},
        {"a language of spaces removes it", "/Lang (fr)", [](InitialView& v) { v.lang = "   "; },
         {{"Lang", "absent"}}},
        // An open action naming page 50 of three pages: every other change still goes through,
        // and the action is left as it was.
        {"a page past the end that is not written is not checked", "/OpenAction [49 /Fit]",
         [](InitialView& v) { v.page_layout = InitialLayout::TwoPageLeft; },
         {{"OpenAction", "[49 /Fit]"}, {"PageLayout", "/TwoPageLeft"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto doc = three_pages(row.catalog);
        // Starting from the view that was read matters: a default InitialView would ask for every
        // existing setting to be reset.
        InitialView v = view::initial_view(doc);
        row.change(v);
        // A refused write ends the test here, because the entries compared below would still be
        // the old ones.
        ASSERT_TRUE(view::set_initial_view(doc, v));
        // A row lists only the keys it cares about; "absent" in the table stands for a key that
        // must be gone.
        for (const auto& [key, want] : row.want) EXPECT_EQ(entry(doc, key), want) << key;
        // The catalog's own keys stay where they were.
        EXPECT_EQ(dict(doc, 1).entries().front().first, "Type");
        // Other fields need not read back exactly as set: " en-GB\t" returns as "en-GB", and 10000
        // percent was clamped on writing.
        EXPECT_EQ(view::initial_view(doc).page_layout, v.page_layout);
    }
}

// The page is checked only when the destination has to be written. An unchanged action naming a
// page past the end is accepted, but any change to its zoom means writing that page number again.
TEST(InitialView, RefusesAPageItWouldWritePastTheEnd) {
    struct Row {
        std::string catalog;
        std::uint64_t page;
        Magnification zoom;
        std::string error;
    };
    // Indices are zero-based and messages one-based: index 3 in a three-page document is reported
    // as page 4, and index 49 as page 50.
    const Row rows[] = {
        {"", 3, Magnification::of(MK::FitPage), "page 4 does not exist"},
        // Changing the zoom of an open action that names page 50 writes page 50.
        {"/OpenAction [49 /Fit]", 49, Magnification::of(MK::FitWidth), "page 50 does not exist"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.error);
        auto doc = three_pages(row.catalog);
        InitialView v;
        v.open_page = row.page;
        v.magnification = row.zoom;
        // The layout change is valid by itself. It is there so that a writer which stores the
        // layout before checking the page would leave a modified object behind.
        v.page_layout = InitialLayout::SinglePage;
        auto done = view::set_initial_view(doc, v);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message(), row.error);
        // The refusal must cover the whole view, including the valid layout, and leave no partial
        // update.
        EXPECT_TRUE(doc.modified_objects().empty());
    }
}

// Writing back what was read changes no open action and reads back the same on every file.
TEST(InitialView, CorpusRoundTrip) {
    QV_REQUIRE_CORPUS();
    namespace tk = quorvant_testkit;
    int written = 0;
    for (const auto& file : tk::corpus_files()) {
        // rfind with position 0 matches only at the start, so this skips files whose relative path
        // begins with "long/".
        if (file.rel.rfind("long/", 0) == 0) continue;
        const auto bytes = tk::read_file(file.path.string());
        // The bytes go into a shared, immutable buffer, which is the form open_as is given here.
        auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        auto opened = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
        // Files that do not open are passed over, since there is no view to read from them.
        if (!opened) continue;
        SCOPED_TRACE(file.rel);
        const InitialView read = view::initial_view(*opened);
        // Catalog and page tree are both fetched before the write, so they describe the file as it
        // was opened.
        auto before = view::catalog(*opened);
        auto pages = quorvant_organize::pages::walk(*opened);
        auto done = view::set_initial_view(*opened, read);
        // Writing needs a readable catalog and a page tree that can be walked. If either is
        // missing, set_initial_view has to fail, and there is nothing to compare afterwards.
        if (!before || !pages) {
            EXPECT_FALSE(done);
            continue;
        }
        ASSERT_TRUE(done) << done.error().message();
        ++written;
        // Reading again must give an equal view, even where the write normalised one of the
        // described keys.
        EXPECT_EQ(view::initial_view(*opened), read);
        auto after = view::catalog(*opened);
        ASSERT_TRUE(after);
        // The open action is held to a stricter rule than the other described keys: its text must
        // be identical, so a named destination may not turn into an explicit page array.
        EXPECT_EQ(syntax(after->second.get("OpenAction")),
                  syntax(before->second.get("OpenAction")));
        // Keys the view does not describe are untouched.
        for (const auto& [key, value] : before->second) {
            // These keys may legitimately change their text, for example when a value that was not
            // understood is dropped. They are left out of the comparison, and /OpenAction has its
            // own check above.
            static const std::set<std::string> described{"PageMode", "PageLayout",
                                                         "ViewerPreferences", "Lang",
                                                         "OpenAction"};
            if (described.contains(key)) continue;
            // A key lost in the write yields null and so "absent", which differs from the
            // serialized value and fails with the key's name.
            EXPECT_EQ(syntax(after->second.get(key)), syntax(&value)) << key;
        }
    }
    // Because files can be skipped in several ways, this minimum keeps the test from passing when
    // hardly any file reached the round trip.
    EXPECT_GE(written, 10);
}

}  // namespace

}  // namespace view_test
