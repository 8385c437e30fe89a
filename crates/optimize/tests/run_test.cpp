// The optimizer run on generated documents: the version rule and the page tree before anything
// changes, the order of progress calls and cancelling, the catalog and page clean-ups, and the
// stream steps (LZW to Flate, Flate for unencoded data, ASCII wrappers) case by case.

#include "quorvant_cos/writer.hpp"
#include "quorvant_crypt/handler.hpp"
#include "quorvant_filters/filters.hpp"
#include "quorvant_optimize/run.hpp"
#include "quorvant_testkit/tool.hpp"

#include "image_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace optimize_run_test {

namespace {

using namespace optimize_fixture;
using quorvant_filters::Filter;
using quorvant_filters::Params;
using quorvant_optimize::OptimizeError;
using quorvant_optimize::OptimizeOptions;
using quorvant_optimize::OptimizeReport;
using quorvant_optimize::Stage;
using quorvant_optimize::VersionChoice;
namespace streams = quorvant_optimize::streams;

// Stores the stage before asking for the answer, so the stage at which a run was cancelled is
// still the last one in seen. Tests replace answer to cancel at a chosen kind of stage.
class Recorder final : public quorvant_optimize::Progress {
  public:
    std::vector<Stage> seen;
    std::function<bool(const Stage&)> answer = [](const Stage&) { return true; };
    bool report(const Stage& stage) override {
        seen.push_back(stage);
        return answer(stage);
    }
};

// Only the passes a test looks at: everything optional off.
OptimizeOptions nothing() {
    OptimizeOptions o;
    o.merge_fragments = false;
    o.discard_thumbnails = false;
    o.discard_alternates = false;
    o.flate_unencoded = false;
    o.recompress_flate = false;
    o.convert_lzw = false;
    o.remove_invalid_links = false;
    o.remove_unreferenced_dests = false;
    return o;
}

// The recorded stages are dropped with the local Recorder. Tests that look at progress call
// optimize_with_progress themselves.
quorvant_optimize::Result<OptimizeReport> run(Built& b, const OptimizeOptions& o) {
    Recorder progress;
    return quorvant_optimize::optimize_with_progress(b.doc, o, progress);
}

Samples bytes_of(std::string_view text) {
    return Samples(text.begin(), text.end());
}

// The parameters must match the /DecodeParms written in the test's dictionary, because a decoder
// that assumes another EarlyChange reads the codes differently.
Samples lzw(const Samples& data, const Params& p) {
    auto e = quorvant_filters::encode(Filter::LZWDecode, p, data);
    EXPECT_TRUE(e);
    return e ? *e : Samples{};
}

// Decodes strictly through all the filters of the stream, so damaged data is reported as a failure
// and does not pass as a shorter result.
Samples decoded(const Stream& s) {
    auto d = s.decoded_strict();
    EXPECT_TRUE(d) << (d ? "" : d.error().message());
    return d ? *d : Samples{};
}

// Rows of 5 bytes that a PNG predictor suits: a slow ramp.
Samples ramp(std::size_t rows) {
    Samples s;
    for (std::size_t y = 0; y < rows; ++y)
        for (int x = 0; x < 5; ++x)
            s.push_back(static_cast<std::uint8_t>(y + static_cast<std::size_t>(x) * 3));
    return s;
}

Samples flate(const Samples& data) {
    auto e = quorvant_filters::encode(Filter::FlateDecode, {}, data);
    EXPECT_TRUE(e);
    return e ? *e : Samples{};
}

// The C++ standard fixes the sequence of mt19937, so a seed gives the same bytes on each platform
// and the size comparisons stay repeatable.
Samples noise(std::size_t n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    Samples s(n);
    for (auto& v : s)
        v = static_cast<std::uint8_t>(gen());
    return s;
}

// A one-page document whose page draws nothing.
struct Plain : Built {
    ObjRef page_ref;
    explicit Plain(std::string_view page_extra = "") {
        page_ref = page("0 g 0 0 10 10 re f", Dict{}, page_extra);
    }
    // Objects are handed out as shared constants, so a change is made on a copy that is then
    // stored under the same number.
    void catalog_set(std::string_view key, Object value) {
        Object c = *doc.get(catalog.num);
        c.as_dict_mut()->set(key, std::move(value));
        doc.set(catalog.num, 0, std::move(c));
    }
    // Reads the catalog afresh on each call. The reference stays usable because keep holds the
    // object, but the next call replaces keep, so a reference from an earlier call should not be
    // used after it.
    const Dict& catalog_dict() {
        keep = doc.get(catalog.num);
        return *keep->as_dict();
    }
    std::shared_ptr<const Object> keep;
};

TEST(OptimizeRun, VersionIsSetAndTheCatalogVersionGoesWithoutEncryption) {
    for (VersionChoice v : {VersionChoice::V1_4, VersionChoice::V1_5, VersionChoice::V1_6,
                            VersionChoice::V1_7, VersionChoice::V2_0}) {
        Plain b;
        b.catalog_set("Version", Object::name("1.7"));
        OptimizeOptions o = nothing();
        o.version = v;
        ASSERT_TRUE(run(b, o));
        EXPECT_EQ(b.doc.version(), *quorvant_optimize::version_text(v));
        // A /Version in the catalog takes precedence over the header when it is later. Left at
        // 1.7, it would overrule a header of 1.4, which is why choosing a version also removes the
        // entry.
        EXPECT_EQ(b.catalog_dict().get("Version"), nullptr);
    }
    // Keep touches neither.
    Plain kept;
    kept.catalog_set("Version", Object::name("1.7"));
    // The header and the catalog disagree here on purpose of the check: 1.3 and 1.7 both have to
    // survive, so Keep does not reconcile them.
    kept.doc.set_version("1.3");
    ASSERT_TRUE(run(kept, nothing()));
    EXPECT_EQ(kept.doc.version(), "1.3");
    EXPECT_NE(kept.catalog_dict().get("Version"), nullptr);
}

TEST(OptimizeRun, PendingEncryptionDecidesTheRequiredVersion) {
    struct Row {
        quorvant_crypt::EncryptionMethod method;
        std::optional<std::string> required;
    };
    // The RC4 rows have no required version, which is a different result from a low one: the loop
    // leaves them after checking required_version.
    const Row rows[] = {{quorvant_crypt::EncryptionMethod::Rc4_40, std::nullopt},
                        {quorvant_crypt::EncryptionMethod::Rc4_128, std::nullopt},
                        {quorvant_crypt::EncryptionMethod::Aes128, "1.6"},
                        {quorvant_crypt::EncryptionMethod::Aes256, "1.7"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.method));
        Plain b;
        quorvant_crypt::EncryptionOptions e;
        e.owner_password = quorvant_crypt::SecretBytes::from_text("o");
        e.method = row.method;
        // The encryption is only set on the document, not yet saved. The rule has to see it
        // already at this point, since it decides how the file will be written.
        ASSERT_TRUE(b.doc.set_encryption(e));
        EXPECT_EQ(streams::required_version(b.doc), row.required);
        if (!row.required) continue;
        OptimizeOptions o = nothing();
        // 1.5 is below both 1.6 and 1.7, so this one choice is refused for both AES rows.
        o.version = VersionChoice::V1_5;
        const std::string before = snapshot(b.doc);
        auto r = run(b, o);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), OptimizeError::encryption_needs_version(*row.required, "1.5"));
        // The snapshot shows that the refusal left the document alone, so the second attempt with
        // 2.0 starts from the same state.
        EXPECT_EQ(snapshot(b.doc), before);
        o.version = VersionChoice::V2_0;
        EXPECT_TRUE(run(b, o));
    }
    // Removing the encryption removes the requirement.
    Plain b;
    quorvant_crypt::EncryptionOptions e;
    e.method = quorvant_crypt::EncryptionMethod::Aes256;
    ASSERT_TRUE(b.doc.set_encryption(e));
    // The method was AES-256, which alone would require 1.7. After removal the result is no
    // requirement at all.
    b.doc.remove_encryption();
    EXPECT_EQ(streams::required_version(b.doc), std::nullopt);
}

// Breaks the path to the pages at two places: the trailer's Root is a number, or the catalog's
// Pages is a name. Both have to give the same error.
TEST(OptimizeRun, NoPageTreeFailsBeforeAnyChange) {
    for (const char* broken : {"root", "pages"}) {
        SCOPED_TRACE(broken);
        Plain b;
        b.catalog_set("Version", Object::name("1.7"));
        if (std::string_view(broken) == "root")
            b.doc.trailer_mut().set("Root", Object::integer(1));
        else
            b.catalog_set("Pages", Object::name("Pages"));
        const std::string before = snapshot(b.doc);
        OptimizeOptions o;
        // A version change is requested as well. If the version were set before the page tree is
        // checked, the version and the snapshot below would show it.
        o.version = VersionChoice::V1_4;
        Recorder progress;
        auto r = quorvant_optimize::optimize_with_progress(b.doc, o, progress);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), OptimizeError::no_page_tree());
        EXPECT_EQ(r.error().message(), "the document has no page tree");
        // No stage is reported, so the check comes before the first progress call and a caller
        // sees an error without having seen progress.
        EXPECT_TRUE(progress.seen.empty());
        EXPECT_EQ(b.doc.version(), "1.7");
        EXPECT_EQ(snapshot(b.doc), before);
    }
}

TEST(OptimizeRun, WithoutImagesOneEmptyImageStageThenCleaningUp) {
    Plain b;
    Recorder progress;
    ASSERT_TRUE(quorvant_optimize::optimize_with_progress(b.doc, OptimizeOptions{}, progress));
    // An image stage is reported even when there is nothing to do, with 0 of 0. A progress display
    // therefore has to cope with a total of 0.
    EXPECT_EQ(progress.seen, (std::vector<Stage>{Stage::image(0, 0), Stage::cleaning_up()}));

    // A false answer at the clean-up stage cancels.
    Plain c;
    Recorder no;
    // Lets the image stage pass and refuses the next one, so the cancel arrives at the second of
    // the two calls.
    no.answer = [](const Stage& s) { return s.kind != Stage::Kind::CleaningUp; };
    auto r = quorvant_optimize::optimize_with_progress(c.doc, OptimizeOptions{}, no);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, OptimizeError::Kind::Cancelled);
}

TEST(OptimizeRun, CancelAtTheFirstImageKeepsMergedFragments) {
    Built b;
    Dict x;
    std::string content;
    // Four images of 1000x250 are drawn 400 wide and 100 high at y = 700, 600, 500 and 400. The
    // strips touch without a gap and form one 400x400 area, which is what makes them fragments of
    // a single picture.
    for (int k = 0; k < 4; ++k) {
        const ObjRef img = b.flate_image(1000, 250, 3, "", static_cast<std::uint32_t>(k + 1));
        x.set("S" + std::to_string(k), ref(img));
        content += "q 400 0 0 100 100 " + std::to_string(700 - 100 * k) + " cm /S" +
                   std::to_string(k) + " Do Q\n";
    }
    Dict res;
    res.set("XObject", Object(std::move(x)));
    const ObjRef page = b.page(content, std::move(res));
    Recorder progress;
    // Refuses the first image stage. Merging has been done by then, so this cancel leaves a partly
    // optimized document: cancelling does not roll back.
    progress.answer = [](const Stage& s) { return s.kind != Stage::Kind::Image; };
    auto r = quorvant_optimize::optimize_with_progress(b.doc, OptimizeOptions{}, progress);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, OptimizeError::Kind::Cancelled);
    ASSERT_FALSE(progress.seen.empty());
    // The total is 1 and not 4: the images are counted after the merge.
    EXPECT_EQ(progress.seen.back(), Stage::image(0, 1));
    const auto resources = quorvant_optimize::images::page_resources(b.doc, page);
    ASSERT_TRUE(resources);
    const Dict* xo = resources->get("XObject")->as_dict();
    ASSERT_NE(xo, nullptr);
    // The page's resources name the merged image under a new key, which shows that the merge
    // reached the page and did not just add an object.
    const auto merged = xo->reference("QVMerged1");
    ASSERT_TRUE(merged);
    // The merged image is as the merge made it: Flate, not yet recompressed.
    EXPECT_EQ(b.doc.get(merged->num)->as_stream()->dict.name("Filter"), "FlateDecode");
}

TEST(OptimizeRun, TagsGoOnlyWithAStructureTree) {
    // Without a structure tree the option does nothing at all: MarkInfo and the page's
    // StructParents stay and tags_removed is false. With a tree all three go together. Comparing
    // against tree checks both directions in one line.
    for (bool tree : {false, true}) {
        SCOPED_TRACE(tree);
        Plain b("/StructParents 0");
        b.catalog_set("MarkInfo", pdf("<< /Marked true >>"));
        if (tree) b.catalog_set("StructTreeRoot", ref(b.add(pdf("<< /Type /StructTreeRoot >>"))));
        OptimizeOptions o = nothing();
        o.discard_tags = true;
        auto r = run(b, o);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->tags_removed, tree);
        EXPECT_EQ(b.catalog_dict().get("MarkInfo") == nullptr, tree);
        // Holds in both turns: the entry was either never set or has been removed.
        EXPECT_EQ(b.catalog_dict().get("StructTreeRoot"), nullptr);
        EXPECT_EQ(b.doc.get(b.page_ref.num)->as_dict()->get("StructParents") == nullptr, tree);
    }
}

TEST(OptimizeRun, PrintSettingsDirectByReferenceAndBroken) {
    OptimizeOptions o = nothing();
    o.discard_print_settings = true;
    {
        Plain b;
        b.catalog_set("ViewerPreferences",
                      pdf("<< /HideToolbar true /PrintScaling /None /PrintClip /CropBox >>"));
        auto r = run(b, o);
        ASSERT_TRUE(r);
        // PrintScaling and PrintClip are counted, one for each key removed. HideToolbar concerns
        // the viewer's window and stays.
        EXPECT_EQ(r->print_settings_removed, 2u);
        EXPECT_EQ(text_of(*b.catalog_dict().get("ViewerPreferences")), "<</HideToolbar true>>");
    }
    {
        Plain b;
        const ObjRef prefs = b.add(pdf("<< /Duplex /Simplex /NumCopies 2 /Direction /L2R >>"));
        b.catalog_set("ViewerPreferences", ref(prefs));
        auto r = run(b, o);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->print_settings_removed, 2u);
        // When the preferences are a separate object, the change is made in that object and the
        // catalog keeps its reference.
        EXPECT_EQ(text_of(*b.doc.get(prefs.num)), "<</Direction /L2R>>");
    }
    {
        Plain b;
        // The reference leads to a number. The run reports this as an error and does not pass over
        // it, and the message names the object so that it can be found in the file.
        const ObjRef prefs = b.add(Object::integer(3));
        b.catalog_set("ViewerPreferences", ref(prefs));
        auto r = run(b, o);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, OptimizeError::Kind::Cos);
        EXPECT_EQ(r.error().message(),
                  "object " + std::to_string(prefs.num) + " 0 R is not a dictionary");
    }
}

TEST(OptimizeRun, ThumbnailsAndAlternatesAreUnlinked) {
    Plain b;
    const ObjRef thumb = b.raw_image(2, 2, 1, "", Samples(4, 0));
    Object page = *b.doc.get(b.page_ref.num);
    page.as_dict_mut()->set("Thumb", ref(thumb));
    b.doc.set(b.page_ref.num, 0, std::move(page));
    const ObjRef alt = b.raw_image(2, 2, 1, "", Samples(4, 0));
    // No page uses this image. Its Alternates entry is removed all the same, so the step does not
    // depend on images being reachable from a page.
    const ObjRef img = b.raw_image(2, 2, 1, "", Samples(4, 0));
    Object with_alt = *b.doc.get(img.num);
    with_alt.as_stream_mut()->dict.set("Alternates", pdf("[<< /Image " + std::to_string(alt.num) +
                                                         " 0 R >>]"));
    b.doc.set(img.num, 0, std::move(with_alt));
    OptimizeOptions o = nothing();
    o.discard_thumbnails = true;
    o.discard_alternates = true;
    auto r = run(b, o);
    ASSERT_TRUE(r);
    // Thumbnails and alternates have separate counters; one of each was added.
    EXPECT_EQ(r->thumbnails_removed, 1u);
    EXPECT_EQ(r->alternates_removed, 1u);
    EXPECT_EQ(b.doc.get(b.page_ref.num)->as_dict()->get("Thumb"), nullptr);
    EXPECT_EQ(b.doc.get(img.num)->as_stream()->dict.get("Alternates"), nullptr);
    // Only unlinked: the objects themselves are still there.
    EXPECT_TRUE(b.doc.get(thumb.num)->as_stream());
    EXPECT_TRUE(b.doc.get(alt.num)->as_stream());
}

TEST(LzwToFlate, ParametersAndChains) {
    const Samples text = bytes_of("BT /F1 12 Tf 72 720 Td (a line of text that repeats) Tj ET\n"
                                  "BT /F1 12 Tf 72 700 Td (a line of text that repeats) Tj ET\n");
    Params early0;
    early0.early_change = 0;
    // The predictor works on rows of 5 bytes, the width that ramp produces. EarlyChange is 0 here
    // as well, so one row can check that the predictor is kept while EarlyChange, which has a
    // meaning only for LZW, is dropped.
    Params png;
    png.predictor = 12;
    png.columns = 5;
    png.early_change = 0;
    const Samples ramped = ramp(40);
    const auto hex = [](const Samples& s) {
        auto e = quorvant_filters::encode(Filter::ASCIIHexDecode, {}, s);
        return e ? *e : Samples{};
    };
    const auto a85 = [](const Samples& s) {
        auto e = quorvant_filters::encode(Filter::ASCII85Decode, {}, s);
        return e ? *e : Samples{};
    };
    struct Row {
        const char* name;
        std::string dict;
        Samples data;
        Samples content;
        const char* want; // the new /Filter and /DecodeParms; nullptr: untouched
    };
    // Filters are listed in decoding order, so the test data is built from the last one outwards.
    // In "the last LZW filter counts" the text is packed first with EarlyChange 0 and then with
    // the defaults, matching [null << /EarlyChange 0 >>]. All filters up to and including the last
    // LZW become one Flate. What follows keeps its place: the row with later parameters ends as
    // [null <</Predictor 1>>], since positions in the two arrays must match.
    const Row rows[] = {
        {"predictor kept, EarlyChange dropped",
         "/Filter /LZWDecode /DecodeParms << /Predictor 12 /Columns 5 /EarlyChange 0 >>",
         lzw(ramped, png), ramped, "/FlateDecode <</Predictor 12/Columns 5>>"},
        {"EarlyChange alone leaves no parameters",
         "/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>", lzw(text, early0), text,
         "/FlateDecode -"},
        {"abbreviated name", "/Filter /LZW", lzw(text, {}), text, "/FlateDecode -"},
        {"ASCII85 before LZW goes too", "/Filter [/ASCII85Decode /LZWDecode]",
         a85(lzw(text, {})), text, "/FlateDecode -"},
        {"a later filter stays", "/Filter [/LZWDecode /ASCIIHexDecode]", lzw(hex(text), {}),
         text, "[/FlateDecode /ASCIIHexDecode] -"},
        {"the last LZW filter counts",
         "/Filter [/LZWDecode /LZWDecode] /DecodeParms [null << /EarlyChange 0 >>]",
         lzw(lzw(text, early0), {}), text, "/FlateDecode -"},
        {"later parameters stay",
         "/Filter [/LZWDecode /FlateDecode] /DecodeParms [<< /EarlyChange 0 >> << /Predictor 1 >>]",
         lzw(flate(text), early0), text, "[/FlateDecode /FlateDecode] [null <</Predictor 1>>]"},
        {"one-element array", "/Filter [/LZWDecode] /DecodeParms [null]", lzw(text, {}), text,
         "/FlateDecode -"},
        {"null parameters", "/Filter /LZWDecode /DecodeParms null", lzw(text, {}), text,
         "/FlateDecode -"},
        {"a reference in the parameters", "/Filter /LZWDecode /DecodeParms [1 0 R]",
         lzw(text, {}), text, nullptr},
        {"parameters by reference", "/Filter /LZWDecode /DecodeParms 1 0 R", lzw(text, {}), text,
         nullptr},
        {"a real parameter", "/Filter /LZWDecode /DecodeParms << /EarlyChange 1.0 >>",
         lzw(text, {}), text, nullptr},
        {"a dictionary for a chain", "/Filter [/ASCII85Decode /LZWDecode] /DecodeParms << >>",
         a85(lzw(text, {})), text, nullptr},
        {"parameters array too short", "/Filter [/ASCII85Decode /LZWDecode] /DecodeParms [null]",
         a85(lzw(text, {})), text, nullptr},
        {"external file", "/Filter /LZWDecode /F (data.bin)", lzw(text, {}), text, nullptr},
        {"Crypt in the chain", "/Filter [/Crypt /LZWDecode]", lzw(text, {}), text, nullptr},
        {"object stream", "/Type /ObjStm /Filter /LZWDecode", lzw(text, {}), text, nullptr},
        {"no LZW", "/Filter /ASCIIHexDecode", hex(text), text, nullptr},
        {"filter not a name", "/Filter [/LZWDecode 3]", lzw(text, {}), text, nullptr},
        {"damaged data", "/Filter /LZWDecode", Samples{0x80, 0x4B, 0x00}, {},
         nullptr},
        {"the predictor does not fit the data",
         "/Filter /LZWDecode /DecodeParms << /Predictor 12 /Columns 7 >>", lzw(text, {}), text,
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Object input(Stream::from_raw(pdf_dict("<<" + row.dict + ">>"), row.data));
        const auto out = streams::lzw_to_flate(input);
        // The refused rows share one rule: if the filters or parameters cannot be read with
        // certainty, or the data does not decode strictly, there is no result and the caller keeps
        // the original stream.
        if (row.want == nullptr) {
            EXPECT_FALSE(out);
            continue;
        }
        ASSERT_TRUE(out);
        const Object* parms = out->dict.get("DecodeParms");
        // Filter and parameters are compared as one text, with "-" standing for a missing
        // /DecodeParms. A leftover null or empty dictionary would therefore fail.
        EXPECT_EQ(text_of(*out->dict.get("Filter")) + " " + (parms ? text_of(*parms) : "-"),
                  row.want);
        EXPECT_EQ(out->dict.get("Length"), nullptr);
        // Decoding goes through the filters that remain, so this checks the new filter list, the
        // parameters and the data against each other.
        EXPECT_EQ(decoded(*out), row.content);
    }
}

TEST(LzwToFlate, ReplacedEvenWhenLargerAndCountedByTheRun) {
    // Bytes without repetition leave nothing to gain. The conversion has no size condition, unlike
    // flate_unencoded and recompress_flate, which give a result only if it is smaller.
    const Samples random = noise(3000);
    const Samples packed = lzw(random, {});
    Plain b;
    const ObjRef s = b.add(Object(Stream::from_raw(pdf_dict("<< /Filter /LZWDecode >>"), packed)));
    OptimizeOptions o = nothing();
    o.convert_lzw = true;
    auto r = run(b, o);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->lzw_converted, 1u);
    const Stream& out = *b.doc.get(s.num)->as_stream();
    EXPECT_EQ(out.dict.name("Filter"), "FlateDecode");
    EXPECT_EQ(decoded(out), random);
    // Random bytes deflate worse than LZW packs them? Either way the replacement is made.
    SUCCEED() << "LZW " << packed.size() << " Flate " << out.data.size();
}

TEST(FlateUnencoded, LengthsKindsAndGain) {
    const Samples repeated(64, 'a');
    struct Row {
        const char* name;
        std::string dict;
        Samples data;
        bool replaced;
    };
    // The limit is 64 bytes: 63 equal bytes would shrink too but are left alone. From 64 on the
    // result has to be smaller, which noise does not allow. Metadata is left as it is although 500
    // equal bytes compress well, and so is a cross-reference stream.
    const Row rows[] = {
        {"63 bytes", "", Samples(63, 'a'), false},
        {"64 bytes that shrink", "", repeated, true},
        {"64 bytes that do not", "", noise(64), false},
        {"metadata", "/Type /Metadata /Subtype /XML", Samples(500, 'a'), false},
        {"cross-reference stream", "/Type /XRef", Samples(500, 'a'), false},
        {"an unfiltered image", "/Subtype /Image", Samples(500, 'a'), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The length of 9 is deliberately untrue for each row. It must not reach the result, where
        // it would describe neither the old data nor the new.
        const Object input(Stream::from_raw(pdf_dict("<<" + row.dict + " /Length 9 >>"), row.data));
        const auto out = streams::flate_unencoded(input);
        ASSERT_EQ(out.has_value(), row.replaced);
        if (!out) continue;
        EXPECT_EQ(out->dict.name("Filter"), "FlateDecode");
        EXPECT_EQ(out->dict.get("Length"), nullptr);
        EXPECT_LT(out->data.size(), row.data.size());
        EXPECT_EQ(decoded(*out), row.data);
    }
}

TEST(StripAsciiWrapper, OnlyALeadingFullNameBeforeMoreFilters) {
    const Samples content = noise(200);
    // The content is deflated first and written as hex afterwards, the reverse of the order in
    // /Filter. Hex takes two characters for each byte, so removing it about halves the data
    // without touching the Flate layer.
    const auto flated = quorvant_filters::encode(Filter::FlateDecode, {}, content).value();
    const auto hexed = quorvant_filters::encode(Filter::ASCIIHexDecode, {}, flated).value();
    struct Row {
        const char* name;
        std::string dict;
        bool stripped;
    };
    // Only the first row is stripped. Even [null null] as parameters prevents it, since the array
    // would no longer match the shortened filter list.
    const Row rows[] = {
        {"hex before Flate", "/Filter [/ASCIIHexDecode /FlateDecode]", true},
        {"with parameters", "/Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null null]",
         false},
        {"a single name", "/Filter /ASCIIHexDecode", false},
        {"a one-element array", "/Filter [/ASCIIHexDecode]", false},
        {"abbreviated", "/Filter [/AHx /FlateDecode]", false},
        {"Crypt later", "/Filter [/ASCIIHexDecode /Crypt]", false},
        {"an image", "/Subtype /Image /Filter [/ASCIIHexDecode /FlateDecode]", false},
        {"an object stream", "/Type /ObjStm /Filter [/ASCIIHexDecode /FlateDecode]", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Object input(Stream::from_raw(pdf_dict("<<" + row.dict + ">>"), hexed));
        // The run's step and the wrapper itself agree.
        const auto out = streams::flate_unencoded(input);
        // The streams here already have a filter, so flate_unencoded does not deflate them again;
        // a result from it means that the wrapper was removed.
        ASSERT_EQ(out.has_value(), row.stripped);
        EXPECT_EQ(streams::strip_ascii_wrapper(*input.as_stream()).has_value(), row.stripped);
        if (!out) continue;
        // The list keeps its array form with one element; it is not turned into a plain name.
        EXPECT_EQ(text_of(*out->dict.get("Filter")), "[/FlateDecode]");
        EXPECT_EQ(out->data.size(), flated.size());
        EXPECT_EQ(decoded(*out), content);
        // Compares dictionary plus data, so a change that saves data but lengthens the dictionary
        // would be noticed.
        EXPECT_LT(*streams::stored_len(*out), *streams::stored_len(*input.as_stream()));
    }
    // Bad hex data is left alone.
    Samples bad = hexed;
    // "z" is not a hex digit. Removing the wrapper means decoding it, and data that fails to
    // decode gives no result.
    bad[3] = 'z';
    EXPECT_FALSE(streams::strip_ascii_wrapper(
        Stream::from_raw(pdf_dict("<< /Filter [/ASCIIHexDecode /FlateDecode] >>"), bad)));
}

// `data` as a zlib stream of stored (uncompressed) blocks, as a writer that never compresses
// makes it: valid Flate that deflating again shortens.
Samples stored_zlib(const Samples& data) {
    Samples out{0x78, 0x01};
    std::size_t at = 0;
    // The loop tests at its end so that empty data still gets one final block; a Flate stream
    // without a final block is incomplete.
    do {
        // A stored block has a 16-bit length, which limits it to 65,535 bytes.
        const std::size_t n = std::min<std::size_t>(data.size() - at, 65535);
        const bool last = at + n == data.size();
        // The lowest bit marks the last block and the two bits above it, 0 here, mean stored. The
        // rest of the byte is padding, so the length starts on a byte boundary.
        out.push_back(last ? 1 : 0);
        const auto len = static_cast<std::uint16_t>(n);
        const auto nlen = static_cast<std::uint16_t>(~len);
        // The length is followed by its complement, both with the low byte first. A decoder
        // rejects the block if the two do not match.
        for (const std::uint16_t v : {len, nlen}) {
            out.push_back(static_cast<std::uint8_t>(v & 0xFF));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < data.size());
    // Adler-32: a is 1 plus the sum of the bytes and b is the sum of the successive values of a,
    // both modulo 65521. For the single byte 97 both are 98, giving 0x00620062. Reducing at each
    // byte keeps the sums far from overflowing.
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t adler = (b << 16) | a;
    // Unlike the block lengths, the checksum is written with the high byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(adler >> shift));
    return out;
}

TEST(RecompressFlate, OnlyPlainFlateThatShrinksAndReadsBackTheSame) {
    const Samples text = bytes_of([] {
        std::string t;
        for (int k = 0; k < 3000; ++k)
            t += std::to_string(k % 97) + " 0 10 10 re f\n";
        return t;
    }());
    const Samples stored = stored_zlib(text);
    // Checks the helper itself: if its output were not valid Flate, the rows that expect no
    // replacement would pass for the wrong reason.
    ASSERT_EQ(decoded(Stream::from_raw(pdf_dict("<< /Filter /FlateDecode >>"), stored)), text);
    // PNG-predicted rows kept predicted: the same DecodeParms read the new data.
    Params png;
    png.predictor = 12;
    png.columns = 5;
    const Samples rows = ramp(2000);
    // Encodes with the predictor, then undoes only the deflating by decoding with empty
    // parameters. What remains are the predicted rows, each with its tag byte: 2,000 rows of 6
    // bytes. Stored again, they still need the same /DecodeParms to be read.
    const Samples predicted_stored = [&] {
        const auto flated = quorvant_filters::encode(Filter::FlateDecode, png, rows).value();
        const std::array<quorvant_filters::ChainEntry, 1> inflate{
            {{Filter::FlateDecode, Params{}}}};
        return stored_zlib(quorvant_filters::decode(inflate, flated, 1 << 24).value());
    }();
    Samples cut = stored;
    cut.resize(cut.size() / 2);
    // Deflating this again at the same level cannot make it smaller, so it stands for a stream
    // that has to be left alone.
    const Samples best = streams::deflate_best(text);
    struct Row {
        const char* name;
        std::string dict;
        Samples data;
        bool replaced;
        Samples want; // the fully decoded data
    };
    // Where nothing is replaced the last column is not read, because the loop moves on before the
    // comparison. Object and cross-reference streams, external data, longer filter lists and Crypt
    // are passed over even though their data would shrink.
    const Row rows_table[] = {
        {"stored blocks", "/Filter /FlateDecode", stored, true, text},
        {"a one-element array", "/Filter [/FlateDecode]", stored, true, text},
        {"with a predictor", "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 5 >>",
         predicted_stored, true, rows},
        {"already at the highest level", "/Filter /FlateDecode", best, false, text},
        {"cut in the middle", "/Filter /FlateDecode", cut, false, {}},
        {"an object stream", "/Type /ObjStm /N 0 /First 0 /Filter /FlateDecode", stored, false, {}},
        {"a cross-reference stream", "/Type /XRef /Filter /FlateDecode", stored, false, {}},
        {"external data", "/F (x.bin) /Filter /FlateDecode", stored, false, {}},
        {"behind another filter", "/Filter [/FlateDecode /FlateDecode]", stored, false, {}},
        {"Crypt first", "/Filter [/Crypt /FlateDecode]", stored, false, {}},
        {"no filter", "", text, false, {}},
    };
    for (const Row& row : rows_table) {
        SCOPED_TRACE(row.name);
        const Object input(Stream::from_raw(pdf_dict("<<" + row.dict + " /Length 9 >>"), row.data));
        const auto out = streams::recompress_flate(input);
        ASSERT_EQ(out.has_value(), row.replaced);
        if (!out) continue;
        EXPECT_EQ(out->dict.get("Length"), nullptr);
        // The filter is kept in the form it had: a one-element array stays an array. Filter and
        // parameters can stay because only the packing of the same bytes changes.
        EXPECT_EQ(text_of(*out->dict.get("Filter")), text_of(*input.as_stream()->dict.get("Filter")));
        EXPECT_LT(out->data.size(), row.data.size());
        EXPECT_EQ(decoded(*out), row.want);
    }
    // Through the run: counted, off when the option is off; the page's own content too.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        Plain b;
        const ObjRef s = b.add(Object(Stream::from_raw(pdf_dict("<< /Filter /FlateDecode >>"), stored)));
        OptimizeOptions o = nothing();
        o.recompress_flate = on;
        auto r = run(b, o);
        ASSERT_TRUE(r);
        // At least one and not exactly one, since the page's own content stream may be
        // recompressed and counted too.
        EXPECT_EQ(r->flate_recompressed >= 1u, on);
        const Stream& now = *b.doc.get(s.num)->as_stream();
        // With the option off the data keeps its size; with it on the stored stream must have
        // shrunk. The content is compared in both cases.
        EXPECT_EQ(now.data.size() < stored.size(), on);
        EXPECT_EQ(decoded(now), text);
    }
}

// The Standard run shortens Flate data a writer stored without compressing; it leaves the
// content exactly as it was.
TEST(OptimizeRun, TheStandardRunShortensLooselyDeflatedStreams) {
    std::string t;
    for (int k = 0; k < 2000; ++k)
        t += "BT /F1 12 Tf " + std::to_string(k % 50) + " 700 Td (line) Tj ET\n";
    const Samples text = bytes_of(t);
    Plain b;
    const ObjRef s =
        b.add(Object(Stream::from_raw(pdf_dict("<< /Filter /FlateDecode >>"), stored_zlib(text))));
    const std::size_t before = b.doc.get(s.num)->as_stream()->data.size();
    // Uses the default options, so this fails if recompressing Flate is no longer on by default.
    auto r = run(b, OptimizeOptions{});
    ASSERT_TRUE(r);
    const Stream& now = *b.doc.get(s.num)->as_stream();
    // Asks for more than a tenfold reduction. The 2,000 lines differ only in one number, so a
    // slight gain would mean that the data had been packed poorly.
    EXPECT_LT(now.data.size() * 10, before);
    EXPECT_EQ(now.dict.name("Filter"), "FlateDecode");
    EXPECT_EQ(decoded(now), text);
}

TEST(StoredLen, DictionaryWithLengthPlusData) {
    // The dictionary's own length of 999 is ignored and 12, the size of the data, takes its place.
    // That gives 34 characters of dictionary and 12 bytes of data, 46 in all. An empty dictionary
    // still counts a /Length 0, which is 13.
    const Stream s = Stream::from_raw(pdf_dict("<< /Filter /FlateDecode /Length 999 >>"),
                                      Samples(12, 0));
    EXPECT_EQ(streams::stored_len(s), std::string("<</Filter /FlateDecode/Length 12>>").size() + 12);
    EXPECT_EQ(streams::stored_len(Stream::from_raw(Dict{}, {})), std::string("<</Length 0>>").size());
}

TEST(OptimizeRun, StreamStepsOverTheDocumentAndObjectStreamsIgnored) {
    Plain b;
    const Samples text = bytes_of(std::string(300, 'q') + " Q");
    const ObjRef plain = b.add(Object(Stream::from_raw(Dict{}, text)));
    const ObjRef packed =
        b.add(Object(Stream::from_raw(pdf_dict("<< /Filter /LZWDecode >>"), lzw(text, {}))));
    for (bool objstm : {false, true}) {
        SCOPED_TRACE(objstm);
        // Each turn works on its own copy, so the second does not find the streams already
        // converted by the first. Only the Built part of b is needed and copied.
        Built copy = b;
        OptimizeOptions o;
        o.object_streams = objstm;
        // Object streams came with PDF 1.5. The option is on in the second turn and the version
        // still ends as the requested 1.4, so this run neither refuses the pair nor raises the
        // version.
        o.version = VersionChoice::V1_4;
        auto r = run(copy, o);
        ASSERT_TRUE(r);
        // The converted LZW stream has its own counter and is not counted again among the
        // re-encoded streams.
        EXPECT_EQ(r->lzw_converted, 1u);
        // The page's content stream (Flate already) is not counted; the plain one is.
        EXPECT_EQ(r->streams_reencoded, 1u);
        EXPECT_EQ(copy.doc.get(plain.num)->as_stream()->dict.name("Filter"), "FlateDecode");
        EXPECT_EQ(decoded(*copy.doc.get(packed.num)->as_stream()), text);
        EXPECT_EQ(copy.doc.version(), "1.4");
    }
}

// Every dictionary, nested or a stream's, gets its keys in byte order with its values; stream data
// stays shared; objects already in order, and one nested too deep to walk, are left as they are.
TEST(SortDictionaryKeys, EveryDictionaryInKeyOrderWithItsValues) {
    Built b;
    // The innermost dictionary is out of order and would be sorted if it were reached. With 70
    // arrays around it, it lies beyond the limit of 64 levels.
    std::string deep = "<< /Z 1 /A 2 >>";
    for (int i = 0; i < 70; ++i)
        deep = "[" + deep + "]";
    struct Row {
        const char* name;
        std::string text; // an object, or a stream's dictionary after "stream "
        const char* want; // its syntax afterwards; null: unchanged
    };
    // Byte order puts capitals before small letters, so /B comes before /a, and a key before a
    // longer one that begins with it, so /A comes before /Ab. Arrays keep the order of their
    // elements; only the dictionaries inside them are sorted. The deep row has to stay last,
    // because the check after the loop looks at the last object made.
    const Row rows[] = {
        {"a dictionary", "<< /Type /Page /MediaBox [0 0 1 1] /Annots [] >>",
         "<</Annots []/MediaBox [0 0 1 1]/Type /Page>>"},
        {"nested in arrays and dictionaries", "[1 << /b << /y 1 /x 2 >> /a [<< /d 1 /c 2 >>] >>]",
         "[1 <</a [<</c 2/d 1>>]/b <</x 2/y 1>>>>]"},
        {"keys that share a beginning", "<< /Ab 1 /A 2 /B 3 /a 4 >>", "<</A 2/Ab 1/B 3/a 4>>"},
        {"a stream's dictionary", "stream << /Subtype /Form /BBox [0 0 1 1] >>",
         "<</BBox [0 0 1 1]/Subtype /Form>>"},
        {"already in order", "<< /A 1 /B << /C 2 >> >>", nullptr},
        {"a number", "7", nullptr},
        {"nested deeper than 64 levels", deep, nullptr},
    };
    (void)quorvant_optimize::sort_dictionary_keys(b.doc); // the fixture's own objects
    // Keeps each object as it was before the walk. The comparisons below use its identity, not
    // just its content.
    std::vector<std::pair<ObjRef, std::shared_ptr<const Object>>> made;
    const Samples data{'q', ' ', 'Q'};
    for (const Row& row : rows) {
        const std::string_view text = row.text;
        if (text.starts_with("stream "))
            made.emplace_back(b.add(Object(Stream::from_raw(pdf_dict(text.substr(7)), data))), nullptr);
        else
            made.emplace_back(b.add(pdf(text)), nullptr);
        made.back().second = b.doc.get(made.back().first.num);
    }
    // 70 opening brackets come before the dictionary, so finding it at 70 shows that the parser
    // kept the full depth. Otherwise the row would pass without testing the limit.
    ASSERT_EQ(text_of(*made.back().second).find("<</Z 1/A 2>>"), 70u) << "read whole, 70 levels down";
    std::uint64_t want_changed = 0;
    for (const Row& row : rows)
        want_changed += row.want != nullptr;
    // The count is of objects changed, not of dictionaries sorted: the nested row holds three
    // dictionaries and adds 1. Four rows have an expected text, so the result is 4.
    EXPECT_EQ(quorvant_optimize::sort_dictionary_keys(b.doc), want_changed);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const auto now = b.doc.get(made[i].first.num);
        if (!rows[i].want) {
            // Compares pointers. An object that needs no change must not be stored again, not even
            // as an equal copy.
            EXPECT_EQ(now, made[i].second) << "the same object, not a copy";
            continue;
        }
        if (const Stream* st = now->as_stream()) {
            EXPECT_EQ(text_of(Object(st->dict)), rows[i].want);
            // The same address means that only the dictionary was replaced and the stream's data
            // was not copied.
            EXPECT_EQ(st->data.view().data(), made[i].second->as_stream()->data.view().data());
        } else {
            EXPECT_EQ(text_of(*now), rows[i].want);
        }
    }
    // A second walk finds nothing out of order.
    EXPECT_EQ(quorvant_optimize::sort_dictionary_keys(b.doc), 0u);
}

// "{N}" in `text` replaced by `n`, each time.
std::string with_number(std::string text, std::string_view mark, std::uint32_t n) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
        text.replace(at, mark.size(), std::to_string(n));
    return text;
}

// A null entry, or a reference to a null object, a missing one or one of another generation, is
// no entry: it goes from dictionaries (stream dictionaries too, the data shared) and becomes a
// direct null in arrays, at any depth down to 64 levels; direct nulls in arrays, live references
// and anything deeper are kept.
TEST(DropNullValues, NullEntriesGoAndReferencesToNothingBecomeNull) {
    Built b;
    const ObjRef null_object = b.add(Object::null());
    const ObjRef live = b.add(Object::integer(5));
    // Far above any number this test gives out, so the reference leads to no object.
    const std::uint32_t missing = live.num + 1000;
    // Made to refer to a null object numbered after it, which a walk in number order reaches later.
    const ObjRef early = b.add(Object::integer(0));
    std::string deep = "<< /Z null /A 2 >>";
    for (int i = 0; i < 70; ++i)
        deep = "[" + deep + "]";
    struct Row {
        const char* name;
        std::string text; // an object, or a stream's dictionary after "stream "
        const char* want; // its syntax afterwards; null: unchanged
    };
    // {N} is the null object, {M} the missing one and {L} the live one; {L} 1 R and {L} 3 R have
    // the wrong generation. In an array the element becomes null and keeps its place: a /BBox
    // still has four entries. A dictionary emptied by the walk stays as <<>>, as the nested row
    // shows.
    const Row rows[] = {
        {"an array of references to nothing", "[{N} 0 R {M} 0 R {L} 1 R {L} 0 R 1 {N} 0 R]",
         "[null null null {L} 0 R 1 null]"},
        {"a dictionary with null entries", "<< /A null /B {N} 0 R /C {M} 0 R /D 1 /E {L} 0 R /F {L} 3 R >>",
         "<</D 1/E {L} 0 R>>"},
        {"a page's resources naming a null object",
         "<< /Type /Page /Resources << /XObject << /Im0 {N} 0 R /Im1 {L} 0 R >> /ExtGState null >> >>",
         "<</Type /Page/Resources <</XObject <</Im1 {L} 0 R>>>>>>"},
        {"nested in arrays", "[[{N} 0 R] << /K [<< /A null >>] >>]", "[[null] <</K [<<>>]>>]"},
        {"a stream's dictionary", "stream << /DecodeParms null /Subtype /Form /BBox [0 0 1 {N} 0 R] >>",
         "<</Subtype /Form/BBox [0 0 1 null]>>"},
        {"direct nulls in an array", "[null 1 null]", nullptr},
        {"nothing null", "<< /A [1 {L} 0 R] /B << /C /D >> >>", nullptr},
        {"a null deeper than 64 levels", deep, nullptr},
    };
    (void)quorvant_optimize::drop_null_values(b.doc); // the fixture's own objects
    std::vector<std::pair<ObjRef, std::shared_ptr<const Object>>> made;
    const Samples data{'q', ' ', 'Q'};
    // Applied to the expected text as well as to the input, so both name the same objects whatever
    // numbers the document gave out.
    const auto numbered = [&](std::string text) {
        text = with_number(std::move(text), "{N}", null_object.num);
        text = with_number(std::move(text), "{M}", missing);
        return with_number(std::move(text), "{L}", live.num);
    };
    for (const Row& row : rows) {
        const std::string text = numbered(row.text);
        if (std::string_view(text).starts_with("stream "))
            made.emplace_back(b.add(Object(Stream::from_raw(pdf_dict(std::string_view(text).substr(7)), data))),
                              nullptr);
        else
            made.emplace_back(b.add(pdf(text)), nullptr);
        made.back().second = b.doc.get(made.back().first.num);
    }
    const ObjRef late = b.add(Object::null());
    ASSERT_GT(late.num, early.num);
    // If the walk looked only at null objects it had already passed, these two references would
    // still be there afterwards.
    b.doc.set(early.num, 0, pdf(with_number("[{T} 0 R << /L {T} 0 R /K 1 >>]", "{T}", late.num)));
    // Starts at 1 for the early object, which is not in the table. Five rows change, so the total
    // is 6; the null objects themselves are not counted.
    std::uint64_t want_changed = 1; // early
    for (const Row& row : rows)
        want_changed += row.want != nullptr;
    EXPECT_EQ(quorvant_optimize::drop_null_values(b.doc), want_changed);
    EXPECT_EQ(text_of(*b.doc.get(early.num)), "[null <</K 1>>]") << "a null object reached later";
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const auto now = b.doc.get(made[i].first.num);
        if (!rows[i].want) {
            // Direct nulls in an array are already in their final form, so such an object must not
            // be rewritten.
            EXPECT_EQ(now, made[i].second) << "the same object, not a copy";
            continue;
        }
        if (const Stream* st = now->as_stream()) {
            EXPECT_EQ(text_of(Object(st->dict)), numbered(rows[i].want));
            EXPECT_EQ(st->data.view().data(), made[i].second->as_stream()->data.view().data());
        } else {
            EXPECT_EQ(text_of(*now), numbered(rows[i].want));
        }
    }
    // The walk removes the references and leaves the object in place. Leaving it out of the file
    // is the writer's part, checked in the next test.
    EXPECT_TRUE(b.doc.get(null_object.num)->is_null()) << "the null object itself stays until a save";
    EXPECT_EQ(quorvant_optimize::drop_null_values(b.doc), 0u) << "a second walk finds nothing";
}

// The optimizer's run, the tidying of its copy and its smallest save, as the optimize job does
// them, on a page whose resources name a null object, beside an array of references to null
// objects and a dictionary with null entries: the null objects are left out of the file, nothing
// refers to them, qpdf finds nothing wrong and the page renders the same.
TEST(DropNullValues, TheOptimizedSaveLeavesOutTheNullObjects) {
    Plain b;
    const ObjRef first = b.add(Object::null());
    const ObjRef second = b.add(Object::null());
    const ObjRef form = b.form("0 0 1 rg 0 0 500 500 re f", "");
    Dict resources = pdf_dict("<< /ExtGState null >>");
    Dict xobject;
    xobject.set("Fm0", ref(form));
    // The page's content draws Fm0 and does not mention Gone, so dropping that entry cannot change
    // the picture.
    xobject.set("Gone", ref(first));
    resources.set("XObject", Object(std::move(xobject)));
    Dict page = *b.doc.get(b.page_ref.num)->as_dict();
    page.set("Resources", Object(std::move(resources)));
    page.set("Contents", ref(b.content("/Fm0 Do 0 g 0 0 10 10 re f")));
    b.doc.set(b.page_ref.num, 0, Object(std::move(page)));
    // Two references and a direct null side by side: all three have to end as direct nulls, with
    // the array still three long.
    b.catalog_set("Nulls", Object(Array{ref(first), ref(second), Object::null()}));
    Dict with_nulls = pdf_dict("<< /Kept 1 /Direct null >>");
    with_nulls.set("Second", ref(second));
    b.catalog_set("Odd", Object(std::move(with_nulls)));
    // Saved before anything is optimized; the rendering at the end is compared against this file.
    const std::string before = b.save();

    Built optimized = b;
    ASSERT_TRUE(run(optimized, OptimizeOptions{}));
    // The order matters: the run works on the document, tidying then removes the references to
    // null objects, and the save can leave those objects out with nothing pointing to them.
    EXPECT_GT(quorvant_optimize::tidy_values(optimized.doc, true), 0u);
    quorvant_cos::writer::WriteOptions write;
    write.compact = true;
    write.smallest = true;
    const auto out = quorvant_cos::writer::write_full(optimized.doc, write);
    ASSERT_TRUE(out);
    const std::string after(out->begin(), out->end());
    // Reads the written bytes back as a new document, so the checks below are on the file and not
    // on the objects in memory.
    auto reopened =
        Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(*out), {}, Doc::kMaxDecodeLimit);
    ASSERT_TRUE(reopened) << reopened.error().message();
    const Doc& back = *reopened;
    for (const std::uint32_t num : back.object_numbers()) {
        const auto o = back.get(num);
        EXPECT_FALSE(o->is_null()) << "object " << num << " is null";
        // Looks at the direct entries of each dictionary object. The nested resources are followed
        // separately below.
        if (const Dict* d = o->as_dict()) {
            for (const auto& [key, value] : *d)
                EXPECT_FALSE(value.is_null()) << "object " << num << " /" << key;
        }
    }
    const auto catalog = back.dict(*back.trailer().get("Root"));
    ASSERT_TRUE(catalog);
    EXPECT_EQ(text_of(*catalog->get("Nulls")), "[null null null]");
    const auto odd = back.dict(*catalog->get("Odd"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(text_of(Object(*odd)), "<</Kept 1>>");
    // Follows the tree from the catalog to the first page's resources, checking each step before
    // it is dereferenced.
    const auto pages = back.dict(*catalog->get("Pages"));
    ASSERT_TRUE(pages);
    const auto page_back = back.dict((*pages->get("Kids")->as_array())[0]);
    ASSERT_TRUE(page_back);
    const auto resources_back = back.dict(*page_back->get("Resources"));
    ASSERT_TRUE(resources_back);
    EXPECT_EQ(resources_back->get("ExtGState"), nullptr);
    const auto xobjects_back = back.dict(*resources_back->get("XObject"));
    ASSERT_TRUE(xobjects_back);
    EXPECT_EQ(xobjects_back->get("Gone"), nullptr);
    // The form that is drawn must survive, so the removal took only the null entries beside it.
    EXPECT_NE(xobjects_back->get("Fm0"), nullptr);

    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("before.pdf"), before);
    quorvant_testkit::write_file(dir.file("after.pdf"), after);
    const auto check = quorvant_testkit::run_tool({"qpdf", "--check", dir.file("after.pdf")});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    // With -singlefile pdftoppm adds no page number, so the outputs are before.ppm and after.ppm.
    // Both files are drawn by the same tool at the same resolution, which allows a byte-for-byte
    // comparison.
    for (const char* name : {"before", "after"}) {
        const auto r = quorvant_testkit::run_tool(
            {"pdftoppm", "-r", "10", "-singlefile", dir.file(std::string(name) + ".pdf"),
             dir.file(name)});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    EXPECT_EQ(quorvant_testkit::read_file(dir.file("before.ppm")),
              quorvant_testkit::read_file(dir.file("after.ppm")));
}

} // namespace

} // namespace optimize_run_test
