// Removal of unused XObject entries on generated documents: names used anywhere in any reachable
// stream keep their entries, only the page's own unshared dictionaries are edited, and any stream
// the scan cannot read with certainty means nothing is removed.

#include "quorvant_optimize/unused.hpp"

#include "image_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace unused_test {

namespace {

using namespace optimize_fixture;
namespace unused = quorvant_optimize::unused;
using quorvant_optimize::Stage;

struct Go final : quorvant_optimize::Progress {
    int calls = 0;
    bool answer = true;
    bool report(const Stage& s) override {
        EXPECT_EQ(s, Stage::cleaning_up());
        ++calls;
        return answer;
    }
};

std::uint64_t run(Built& b) {
    Go go;
    auto r = unused::remove_unused(b.doc, b.pages, go);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r ? *r : 0;
}

// The names of the XObject dictionary the page's resources hold (direct or not).
std::vector<std::string> names_on(const Built& b, ObjRef page) {
    const auto res = b.doc.dict(*b.doc.get(page.num)->as_dict()->get("Resources"));
    std::vector<std::string> out;
    if (!res) return out;
    const auto x = b.doc.dict(*res->get("XObject"));
    for (const auto& [k, v] : *x)
        out.push_back(k);
    return out;
}

using Names = std::vector<std::string>;

// A page drawing Im1 with two images Im1 and Im2 in its own XObject dictionary.
struct TwoImages {
    Built b;
    ObjRef im1, im2, page;
    explicit TwoImages(std::string_view content = "q 10 0 0 10 0 0 cm /Im1 Do Q") {
        im1 = b.flate_image(4, 4, 1);
        im2 = b.flate_image(4, 4, 1);
        page = b.page(content, xobjects({{"Im1", im1}, {"Im2", im2}}));
    }
};

TEST(RemoveUnused, AnEntryNoStreamNamesGoes) {
    TwoImages t;
    EXPECT_EQ(run(t.b), 1u);
    EXPECT_EQ(names_on(t.b, t.page), Names{"Im1"});
    // A second run finds nothing more to take.
    EXPECT_EQ(run(t.b), 0u);
}

TEST(RemoveUnused, NamesMentionedAnywhereKeepTheirEntries) {
    const std::vector<std::pair<std::string, std::function<void(TwoImages&)>>> cases = {
        {"escaped",
         [](TwoImages& t) {
             t.b.doc.set(t.b.doc.get(t.page.num)->as_dict()->reference("Contents")->num, 0,
                         Object(Stream::from_raw(Dict{}, {'/', 'I', 'm', '#', '3', '2', ' ', '/',
                                                          'I', 'm', '1', ' ', 'D', 'o'})));
         }},
        {"another page", [](TwoImages& t) { t.b.page("/Im2 Do", Dict{}); }},
        {"form",
         [](TwoImages& t) {
             const ObjRef f = t.b.form("/Im2 Do", "");
             t.b.page("/F Do", xobjects({{"F", f}}));
         }},
        {"appearance",
         [](TwoImages& t) {
             const ObjRef ap = t.b.form("q /Im2 Do Q", "");
             Dict annot = pdf_dict("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>");
             Dict n;
             n.set("N", ref(ap));
             annot.set("AP", Object(n));
             Object p = *t.b.doc.get(t.page.num);
             p.as_dict_mut()->set("Annots", Object(Array{ref(t.b.add(Object(annot)))}));
             t.b.doc.set(t.page.num, 0, std::move(p));
         }},
        {"string", [](TwoImages& t) { t.b.page("BT (/Im2) Tj ET", Dict{}); }},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        TwoImages t;
        change(t);
        EXPECT_EQ(run(t.b), 0u);
        EXPECT_EQ(names_on(t.b, t.page), (Names{"Im1", "Im2"}));
    }
    // The escape spells the last byte only: "/Im#31" is Im1, so Im2 still goes.
    TwoImages escaped("/Im#31 Do");
    EXPECT_EQ(run(escaped.b), 1u);
    EXPECT_EQ(names_on(escaped.b, escaped.page), Names{"Im1"});
}

TEST(RemoveUnused, OnlyUnsharedDictionariesOfThePageItselfAreEdited) {
    {
        // Resources and XObject dictionary each an object of their own, referenced once.
        Built b;
        const ObjRef im1 = b.flate_image(4, 4, 1), im2 = b.flate_image(4, 4, 1);
        Dict x;
        x.set("Im1", ref(im1));
        x.set("Im2", ref(im2));
        Dict res;
        res.set("XObject", ref(b.add(Object(x))));
        const ObjRef res_ref = b.add(Object(res));
        const ObjRef page = b.page("/Im1 Do", Dict{});
        Object p = *b.doc.get(page.num);
        p.as_dict_mut()->set("Resources", ref(res_ref));
        b.doc.set(page.num, 0, p);
        EXPECT_EQ(run(b), 1u);
        EXPECT_EQ(names_on(b, page), Names{"Im1"});
        EXPECT_EQ(*b.doc.get(page.num), p); // the page itself untouched
        EXPECT_EQ(*b.doc.get(res_ref.num), Object(res));
    }
    {
        // One resources object shared by two pages: never edited.
        Built b;
        const ObjRef im1 = b.flate_image(4, 4, 1), im2 = b.flate_image(4, 4, 1);
        const ObjRef shared = b.add(Object(xobjects({{"Im1", im1}, {"Im2", im2}})));
        for (int k = 0; k < 2; ++k) {
            const ObjRef page = b.page("/Im1 Do", Dict{});
            Object p = *b.doc.get(page.num);
            p.as_dict_mut()->set("Resources", ref(shared));
            b.doc.set(page.num, 0, std::move(p));
        }
        EXPECT_EQ(run(b), 0u);
        EXPECT_EQ(names_on(b, b.pages[0]), (Names{"Im1", "Im2"}));
    }
    {
        // Resources inherited from the page tree: not looked at.
        Built b;
        const ObjRef im1 = b.flate_image(4, 4, 1), im2 = b.flate_image(4, 4, 1);
        const ObjRef page = b.page("/Im1 Do", Dict{});
        Object p = *b.doc.get(page.num);
        p.as_dict_mut()->remove("Resources");
        b.doc.set(page.num, 0, std::move(p));
        Dict tree = *b.doc.get(b.pages_ref.num)->as_dict();
        tree.set("Resources", Object(xobjects({{"Im1", im1}, {"Im2", im2}})));
        b.doc.set(b.pages_ref.num, 0, Object(tree));
        EXPECT_EQ(run(b), 0u);
        EXPECT_EQ(*b.doc.get(b.pages_ref.num), Object(tree));
    }
    {
        // A reference to a missing object is no candidate and stays.
        TwoImages t;
        Object p = *t.b.doc.get(t.page.num);
        p.as_dict_mut()
            ->get_mut("Resources")
            ->as_dict_mut()
            ->get_mut("XObject")
            ->as_dict_mut()
            ->set("Gone", Object(ObjRef{9999, 0}));
        t.b.doc.set(t.page.num, 0, std::move(p));
        EXPECT_EQ(run(t.b), 1u);
        EXPECT_EQ(names_on(t.b, t.page), (Names{"Im1", "Gone"}));
    }
}

// A stream reachable from the catalog that the scan must read.
void reach(Built& b, Stream s) {
    const ObjRef r = b.add(Object(std::move(s)));
    Object cat = *b.doc.get(b.catalog.num);
    cat.as_dict_mut()->set("Extra", ref(r));
    b.doc.set(b.catalog.num, 0, std::move(cat));
}

Stream flate_text(std::string_view text) {
    return Stream::flate(
        Dict{}, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(RemoveUnused, StreamsThatCannotBeReadWithCertaintyStopThePass) {
    const std::vector<std::pair<std::string, std::function<void(TwoImages&)>>> cases = {
        {"Crypt",
         [](TwoImages& t) {
             reach(t.b, Stream::from_raw(pdf_dict("<< /Filter /Crypt >>"), {'x'}));
         }},
        {"F", [](TwoImages& t) { reach(t.b, Stream::from_raw(pdf_dict("<< /F (x.bin) >>"), {})); }},
        {"DP", [](TwoImages& t) { reach(t.b, Stream::from_raw(pdf_dict("<< /DP << >> >>"), {})); }},
        {"indirect Filter",
         [](TwoImages& t) {
             Stream s = flate_text("x");
             s.dict.set("Filter", ref(t.b.add(Object::name("FlateDecode"))));
             reach(t.b, s);
         }},
        {"indirect DecodeParms",
         [](TwoImages& t) {
             Stream s = flate_text("x");
             s.dict.set("DecodeParms", ref(t.b.add(Object(Dict{}))));
             reach(t.b, s);
         }},
        {"boolean parameter",
         [](TwoImages& t) {
             Stream s = flate_text("x");
             s.dict.set("DecodeParms", Object(pdf_dict("<< /Flag true >>")));
             reach(t.b, s);
         }},
        {"parameters for two filters",
         [](TwoImages& t) {
             Stream s = flate_text("x");
             s.dict.set("DecodeParms", Object(Array{Object(), Object()}));
             reach(t.b, s);
         }},
        {"undecodable",
         [](TwoImages& t) {
             reach(t.b, Stream::from_raw(pdf_dict("<< /Filter /FlateDecode >>"), {1, 2, 3}));
         }},
        {"JPEG drawn as content",
         [](TwoImages& t) {
             const ObjRef j = t.b.jpeg_image(8, 8, 1);
             Object p = *t.b.doc.get(t.page.num);
             p.as_dict_mut()->set("Contents", Object(Array{*p.as_dict()->get("Contents"), ref(j)}));
             p.as_dict_mut()
                 ->get_mut("Resources")
                 ->as_dict_mut()
                 ->get_mut("XObject")
                 ->as_dict_mut()
                 ->set("J", ref(j));
             t.b.doc.set(t.page.num, 0, std::move(p));
         }},
        {"metadata in the clear",
         [](TwoImages& t) {
             t.b.doc.trailer_mut().set("Encrypt", Object(pdf_dict("<< /EncryptMetadata false >>")));
             Object cat = *t.b.doc.get(t.b.catalog.num);
             cat.as_dict_mut()->set("Metadata",
                                    ref(t.b.add(Object(Stream::from_raw(
                                        pdf_dict("<< /Type /Metadata /Subtype /XML >>"), {'<'})))));
             t.b.doc.set(t.b.catalog.num, 0, std::move(cat));
         }},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        TwoImages t;
        change(t);
        const Object page = *t.b.doc.get(t.page.num);
        EXPECT_EQ(run(t.b), 0u);
        EXPECT_EQ(*t.b.doc.get(t.page.num), page);
    }
    // A JPEG reached only as an image is not decoded and does not stop the pass; nor does
    // metadata of an encrypted file that encrypts it.
    TwoImages jpeg;
    const ObjRef j = jpeg.b.jpeg_image(8, 8, 1);
    jpeg.b.page("/J Do", xobjects({{"J", j}}));
    jpeg.b.doc.trailer_mut().set("Encrypt", Object(pdf_dict("<< /EncryptMetadata true >>")));
    reach(jpeg.b, Stream::from_raw(pdf_dict("<< /Type /Metadata /Subtype /XML >>"), {'<'}));
    EXPECT_EQ(run(jpeg.b), 1u);
}

// Zeros that Flate keeps small and that decode to `size` bytes.
Stream zeros(std::size_t size) {
    const std::vector<std::uint8_t> data(size, 0);
    return Stream::flate(Dict{}, data);
}

TEST(RemoveUnused, CancelAtTheFirstMarkLeavesTheDocumentUnchanged) {
    TwoImages t;
    reach(t.b, zeros(67'108'864 + 10));
    const Object page = *t.b.doc.get(t.page.num);
    Go stop;
    stop.answer = false;
    auto r = unused::remove_unused(t.b.doc, t.b.pages, stop);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "the optimization was cancelled");
    EXPECT_EQ(stop.calls, 1);
    EXPECT_EQ(*t.b.doc.get(t.page.num), page);
}

TEST(RemoveUnused, MoreThanTwoGibibytesOfDataStopThePass) {
    TwoImages t;
    Array extra;
    // Nine streams of 250 MB each, decoded one at a time: the same stored bytes nine times
    // over, compressed once.
    const Stream big = zeros(250'000'000);
    for (int k = 0; k < 9; ++k)
        extra.push_back(ref(t.b.add(Object(big))));
    Object cat = *t.b.doc.get(t.b.catalog.num);
    cat.as_dict_mut()->set("Extra", Object(extra));
    t.b.doc.set(t.b.catalog.num, 0, std::move(cat));
    Go go;
    auto r = unused::remove_unused(t.b.doc, t.b.pages, go);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 0u);
    EXPECT_EQ(go.calls, 8); // at most once a stream: the total passes a mark with each
    EXPECT_EQ(names_on(t.b, t.page), (Names{"Im1", "Im2"}));
}

} // namespace

} // namespace unused_test
