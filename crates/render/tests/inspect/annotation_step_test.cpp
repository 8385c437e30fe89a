// The annotation step over small files: what the lists hold at the edges (text allowance, size
// estimate, fill-and-sign marks, attachments), read through the lazy structure.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "quorvant_render/inspect/annots.hpp"
#include "quorvant_render/inspect/inspector.hpp"
#include "structure_fixtures.hpp"

namespace annotation_step_test {

namespace {

using namespace quorvant_render::inspect;
using namespace quorvant_render::inspect::testing;

// Catalog 1, page tree 2, one page 3 whose Annots is `annots`; then `objects`.
std::string one_page(const std::string& annots, const std::string& objects) {
    return pdf("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
               "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
               "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots " +
               annots + " >> endobj\n" + objects);
}

struct Step {
    DocInfo info;
    std::uint64_t allowance;
};

Step annotations_of(const std::string& bytes, std::uint64_t allowance = kTextAllowance) {
    Step out{{}, allowance};
    auto s = lazy(bytes);
    if (!s) return out;
    Inspector ins(*s);
    ins.annotations(out.info, out.allowance);
    return out;
}

TEST(AnnotationStep, SpendChargesTheLargerLengthOrNothing) {
    struct Row {
        std::string raw;
        std::uint64_t allowance;
        std::optional<std::string> text;
        std::uint64_t left;
    } rows[] = {
        {"abc", 10, "abc", 7},
        {"abc", 3, "abc", 0},
        {"abc", 2, std::nullopt, 2},                  // the raw bytes do not fit: nothing spent
        {"\xFF\xFF", 4, std::nullopt, 2},  // decoded to six bytes: the raw two are charged
        {"\xFF\xFF", 6, "\xEF\xBF\xBD\xEF\xBF\xBD", 0},
        {"", 0, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.raw + " / " + std::to_string(row.allowance));
        std::uint64_t allowance = row.allowance;
        const auto got = spend(row.raw, allowance);
        EXPECT_EQ(got, row.text);
        EXPECT_EQ(allowance, row.left);
    }
}

TEST(AnnotationStep, RectanglesAndVertices) {
    const auto step = annotations_of(one_page("[10 0 R 12 0 R 13 0 R 14 0 R 15 0 R 11 0 R]", R"(
10 0 obj << /Subtype /Square /Rect [100 200 50 20] >> endobj
11 0 obj << /Subtype /Square /Rect [1 2 3] >> endobj
12 0 obj << /Subtype /Polygon /Rect [0 0 1 1] /Vertices [1 2 3 4 5 6 7] >> endobj
13 0 obj << /Subtype /Line /Rect [0 0 1 1] /L [1 2 3 4] >> endobj
14 0 obj << /Subtype /Ink /Rect [0 0 1 1] /Vertices [1 2 3 4] >> endobj
15 0 obj << /Subtype /FreeText /Rect [0 0 1 1] /C [0 1 0] /DA (rg 1 0 0 /Helv 9 Tf) >> endobj
)"));
    const auto& a = step.info.annotations;
    ASSERT_EQ(a.size(), 6u);
    // Sorted by top edge, highest first; equal tops keep their Annots order.
    EXPECT_EQ(a[0].rect, (Rect{50, 20, 100, 200}));
    EXPECT_EQ(a[1].subtype, "Polygon");
    EXPECT_EQ(a[1].vertices.size(), 3u);
    EXPECT_EQ(a[2].vertices, (std::vector<std::pair<float, float>>{{1, 2}, {3, 4}}));
    EXPECT_TRUE(a[3].vertices.empty());  // only polygons, polylines and lines have vertices
    // A DA whose first token is "rg" leaves C's colour.
    EXPECT_EQ(a[4].color, (Rgb{0, 1, 0}));
    EXPECT_EQ(a[5].rect, (Rect{}));
}

TEST(AnnotationStep, FillAndSignMarks) {
    const auto step = annotations_of(
        one_page("[10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R]", R"(
10 0 obj << /Subtype /Stamp /Rect [0 0 1 7] /Name /QVCustomSignature >> endobj
11 0 obj << /Subtype /Stamp /Rect [0 0 1 6] /Name /QVCustomSignature /QVPictureImage true >> endobj
12 0 obj << /Subtype /Stamp /Rect [0 0 1 5] /Name /QVCheck >> endobj
13 0 obj << /Subtype /Ink /Rect [0 0 1 4] /Subj (Signature) >> endobj
14 0 obj << /Subtype /FreeText /Rect [0 0 1 3] /IT /FreeTextTypeWriter >> endobj
15 0 obj << /Subtype /Square /Rect [0 0 1 2] /QVFillSign true >> endobj
16 0 obj << /Subtype /Square /Rect [0 0 1 1] /QVFillSign 1 >> endobj
)"));
    std::vector<bool> got;
    for (const auto& a : step.info.annotations) got.push_back(a.fill_sign);
    EXPECT_EQ(got, (std::vector<bool>{false, true, true, true, true, true, false}));
}

// URIs and attachment texts spend the allowance; a URI that does not fit is an "URI" action
// and costs nothing; an attachment whose FS is a plain string is named by Contents.
TEST(AnnotationStep, AllowanceAndAttachments) {
    const std::string uri20 = "https://example.org/";
    const std::string file = one_page("[10 0 R 11 0 R 12 0 R 13 0 R]", R"(
10 0 obj << /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI ()" + uri20 + R"() >> >> endobj
11 0 obj << /Subtype /FileAttachment /Rect [0 0 1 1] /FS (plain.txt) /Contents ( Notes ) >> endobj
12 0 obj << /Subtype /FileAttachment /Rect [0 0 1 1] /FS (plain.txt) >> endobj
13 0 obj << /Subtype /FileAttachment /Rect [0 0 1 1] /FS << /UF (a.bin) /Desc (Data)
   /EF << /F 14 0 R >> >> >> endobj
14 0 obj << /Length 3 /Params << /Size 99 >> >> stream
abc
endstream endobj
)");
    {
        const auto step = annotations_of(file, 10);
        ASSERT_EQ(step.info.links.size(), 1u);
        const auto* other = std::get_if<LinkTarget::OtherAction>(&step.info.links[0].target.value);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->action, "URI");
        ASSERT_EQ(step.info.attachments.size(), 3u);
        EXPECT_EQ(step.info.attachments[0].name, "Notes");  // 7 raw bytes of the 10, trimmed
        EXPECT_EQ(step.info.attachments[1].name, "attachment");
        EXPECT_FALSE(step.info.attachments[1].size);
        // The last attachment's texts find 3 bytes left: a.bin (5) does not fit.
        EXPECT_EQ(step.info.attachments[2].name, "attachment");
        EXPECT_EQ(step.info.attachments[2].size, 99u);
        EXPECT_EQ(step.allowance, 3u);
        // Each file attachment is an annotation too.
        EXPECT_EQ(step.info.annotations.size(), 3u);
    }
    {
        const auto step = annotations_of(file);
        const auto* uri = std::get_if<LinkTarget::Uri>(&step.info.links[0].target.value);
        ASSERT_NE(uri, nullptr);
        EXPECT_EQ(uri->uri, uri20);
        EXPECT_EQ(step.info.attachments[2].name, "a.bin");
        EXPECT_EQ(step.info.attachments[2].description, "Data");
        EXPECT_EQ(step.allowance, kTextAllowance - 20 - 7 - 5 - 4);
    }
}

InspDict dict_of(std::vector<std::pair<std::string, InspObject>> entries) {
    InspDict d;
    for (auto& [k, v] : entries) d.set(k, std::move(v));
    return d;
}

InspObject ref(std::uint32_t n) { return ObjId{n, 0}; }
InspObject name(std::string n) { return InspName{std::move(n)}; }

// An annotation list whose size estimate passes 64 MiB stops at the annotation that crosses
// it; later links and attachments are still listed. Built in memory: lexing the texts would
// cost more than the walk.
TEST(AnnotationStep, SizeEstimateStopsAnnotationsOnly) {
    const std::string big(std::size_t{33} << 20, 'x');
    const auto note = [&](float top, const std::string* contents) {
        std::vector<std::pair<std::string, InspObject>> e{
            {"Subtype", name("Text")},
            {"Rect", std::vector<InspObject>{std::int64_t{0}, std::int64_t{0}, std::int64_t{1}, top}}};
        if (contents) e.emplace_back("Contents", InspString{*contents, false});
        return InspObject(dict_of(std::move(e)));
    };
    std::map<ObjId, InspObject> objects;
    objects[{1, 0}] = dict_of({{"Type", name("Catalog")}, {"Pages", ref(2)}});
    objects[{2, 0}] = dict_of({{"Type", name("Pages")}, {"Kids", std::vector<InspObject>{ref(3)}},
                               {"Count", std::int64_t{1}}});
    objects[{3, 0}] = dict_of({{"Type", name("Page")}, {"Parent", ref(2)},
                               {"Annots", std::vector<InspObject>{ref(10), ref(11), ref(12), ref(13), ref(14)}}});
    objects[{10, 0}] = note(9, &big);
    objects[{11, 0}] = note(8, &big);
    objects[{12, 0}] = note(7, nullptr);
    objects[{13, 0}] = dict_of({{"Subtype", name("Link")}, {"Rect", std::vector<InspObject>{}},
                                {"A", dict_of({{"S", name("Named")}})}});
    objects[{14, 0}] = dict_of({{"Subtype", name("FileAttachment")}, {"FS", InspString{"f", false}}});
    MemoryStructure s(dict_of({{"Root", ref(1)}}), std::move(objects));
    Inspector ins(s);
    DocInfo info;
    std::uint64_t allowance = kTextAllowance;
    ins.annotations(info, allowance);
    ASSERT_EQ(info.annotations.size(), 1u);
    EXPECT_EQ(info.annotations[0].index, 0u);
    EXPECT_EQ(info.links.size(), 1u);
    EXPECT_EQ(info.attachments.size(), 1u);
}

// One annotation listed by two pages (and twice by one) counts at its first place, and a reply
// to it points there; annotations written directly in the array are never merged.
TEST(AnnotationStep, RepeatedReferencesCountOnce) {
    const auto step = annotations_of(pdf(R"(1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /Annots [<< /Subtype /Text /Rect [0 0 1 1] >> 10 0 R] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /Annots [11 0 R 10 0 R 10 0 R << /Subtype /Text /Rect [0 0 1 1] >>] >> endobj
10 0 obj << /Subtype /Text /Rect [0 0 1 1] /NM (top) >> endobj
11 0 obj << /Subtype /Text /Rect [0 0 1 1] /IRT 10 0 R >> endobj
)"));
    std::vector<AnnotKey> keys;
    for (const auto& a : step.info.annotations) keys.emplace_back(a.page, a.index);
    EXPECT_EQ(keys, (std::vector<AnnotKey>{{0, 0}, {0, 1}, {1, 0}, {1, 3}}));
    EXPECT_EQ(step.info.annotations[2].in_reply_to, (AnnotKey{0, 1}));
    EXPECT_EQ(step.info.annotations[2].reply_to_name, "top");
}

}  // namespace

}  // namespace annotation_step_test
