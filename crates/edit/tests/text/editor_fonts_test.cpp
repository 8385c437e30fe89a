// The fonts the in-place editor may draw a page's text in, and a user's font file made one of
// the page's fonts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "quorvant_edit/text/editor.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "text_support.hpp"

namespace editor_fonts_test {

namespace {

using namespace text_test;
using quorvant_cos::ObjRef;
using quorvant_edit::text::editor::TextEditorFont;
namespace editor = quorvant_edit::text::editor;
namespace tk = quorvant_testkit;

constexpr std::size_t kMiB = 1u << 20;

std::vector<std::uint8_t> inter() {
    const auto data = quorvant_fonts::morvo::INTER_REGULAR_FACE.data;
    return {data.begin(), data.end()};
}

// Inter grown to `size` bytes (trailing bytes belong to no table).
std::vector<std::uint8_t> program_of(std::size_t size) {
    auto p = inter();
    if (p.size() < size) p.resize(size, 0);
    return p;
}

ObjRef add_program(Doc& doc, const std::vector<std::uint8_t>& program) {
    return doc.add(Object(quorvant_cos::Stream::from_raw(Dict{}, program)));
}

std::string truetype(const std::string& base, ObjRef program) {
    return "<< /Type /Font /Subtype /TrueType /BaseFont /" + base +
           " /FontDescriptor << /Type /FontDescriptor /FontFile2 " + std::to_string(program.num) +
           " 0 R >> >>";
}

void set_fonts(Doc& doc, const std::string& fonts) {
    ASSERT_TRUE(doc.update_dict(3, 0, [&](Dict& d) {
        d.set("Resources", Object(dict("<< /Font << " + fonts + " >> >>")));
    }));
}

std::vector<std::string> resources_of(const std::vector<TextEditorFont>& fonts) {
    std::vector<std::string> out;
    for (const auto& f : fonts) out.push_back(f.resource);
    return out;
}

TEST(EditorFonts, PageFonts) {
    Doc doc = edit_test::one_page();
    const ObjRef p = add_program(doc, inter());
    set_fonts(doc, "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
                   "/T1 << /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor << /FontFile " +
                       std::to_string(p.num) + " 0 R >> >> /A " + truetype("ABCDEF+Lato", p) +
                       " /B " + truetype("Lato-Bold", p));
    const auto got = editor::text_editor_fonts(doc, 0);
    ASSERT_TRUE(got) << got.error().message();
    // Standard and Type 1 fonts give nothing; two entries sharing a program each give it.
    EXPECT_EQ(resources_of(*got), (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(got->size(), 2u);
    EXPECT_EQ((*got)[0].base_name, "Lato");
    EXPECT_EQ((*got)[1].base_name, "Lato-Bold");
    EXPECT_EQ((*got)[0].program, inter());
    EXPECT_EQ((*got)[1].program, inter());

    Doc none = edit_test::one_page();
    EXPECT_TRUE(editor::text_editor_fonts(none, 0)->empty());
    set_fonts(none, "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    EXPECT_TRUE(editor::text_editor_fonts(none, 0)->empty());
    EXPECT_EQ(editor::text_editor_fonts(none, 1).error().message(), "page 2 does not exist");
}

TEST(EditorFonts, OnlyTheFirst128Entries) {
    // 127 entries that are no fonts (numbers count too), then two fonts: only the first is seen.
    Doc doc = edit_test::one_page();
    const ObjRef p = add_program(doc, inter());
    std::string fonts;
    for (int i = 0; i < 127; ++i) {
        fonts += "/N" + std::to_string(i) + (i % 2 ? " 7 " : " << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> ");
    }
    fonts += "/Last " + truetype("Inside", p) + " /Over " + truetype("Outside", p);
    for (int i = 0; i < 71; ++i) fonts += " /M" + std::to_string(i) + " " + truetype("More", p);
    set_fonts(doc, fonts);
    EXPECT_EQ(resources_of(*editor::text_editor_fonts(doc, 0)), std::vector<std::string>{"Last"});
}

TEST(EditorFonts, ProgramAllowances) {
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;  // 0: a stream that is no font program, of 15 MiB
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        // 14 + 14 = 28; a third 14 would pass 32 and is passed over; 4 more fit exactly.
        {"what does not fit is passed over", {14 * kMiB, 14 * kMiB, 14 * kMiB, 4 * kMiB},
         {"P0", "P1", "P3"}},
        // Four rejected streams use 60 of the 64 MiB decoded: 3 MiB still decode, 5 no longer
        // do (though both together would fit among the programs handed out).
        {"rejected programs are charged", {0, 0, 0, 0, 3 * kMiB, 5 * kMiB}, {"P4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc = edit_test::one_page();
        std::string fonts;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            const ObjRef p = add_program(
                doc, c.sizes[i] ? program_of(c.sizes[i]) : std::vector<std::uint8_t>(15 * kMiB, 7));
            fonts += "/P" + std::to_string(i) + " " + truetype("Face", p) + " ";
        }
        set_fonts(doc, fonts);
        const auto got = editor::text_editor_fonts(doc, 0);
        EXPECT_EQ(resources_of(*got), c.want);
    }
}

TEST(EditorFonts, CompiledInFacesOfTheSameName) {
    const std::string name = "NotoSansHebrew-Regular";
    const auto faces = quorvant_fonts::embedding::matching_faces(name);
    Doc doc = edit_test::one_page();
    const ObjRef p = add_program(doc, inter());
    set_fonts(doc, "/H1 " + truetype("ABCDEF+" + name, p) + " /H2 " + truetype(name, p) +
                       " /L " + truetype("Lato", p));
    const auto got = editor::text_editor_fonts(doc, 0);
    ASSERT_TRUE(got);
    std::vector<std::string> want = {"H1", "H2", "L"};
    for (const auto* face : faces) {
        want.push_back("QVApproved" + std::string(face->family) + " " + std::string(face->style));
    }
    // Each face once, though two page fonts match it.
    EXPECT_EQ(resources_of(*got), want);
    for (std::size_t i = 3; i < got->size(); ++i) {
        EXPECT_EQ((*got)[i].base_name, name);
        EXPECT_EQ((*got)[i].program.size(), faces[i - 3]->data.size());
    }
    if (faces.empty()) std::printf("no compiled-in face matches %s in this build\n", name.c_str());
}

const char* kNoto = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";

std::vector<std::uint8_t> file_bytes(const char* path) {
    const std::string s = tk::read_file(path);
    return {s.begin(), s.end()};
}

TEST(RegisterTextFont, PageGetsItsOwnResources) {
    if (!std::ifstream(kNoto)) GTEST_SKIP() << "fonts-noto-core missing";
    const auto noto = file_bytes(kNoto);
    // Page 1 inherits its resources from the page tree, page 2 shares an indirect dictionary
    // with page 3, and page 4 has none.
    Doc doc = edit_test::open_bytes(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 7 0 R >> endobj
5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 7 0 R >> endobj
6 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources null >> endobj
7 0 obj << /Font << /F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
    const auto tree = *doc.get(2);
    const auto shared = *doc.get(7);
    for (const std::uint64_t page : {0, 1, 3}) {
        SCOPED_TRACE(page);
        const auto name = editor::register_text_font(doc, page, noto);
        ASSERT_TRUE(name) << name.error().message();
        const auto page_obj = doc.get(static_cast<std::uint32_t>(3 + page));
        const Object* res = page_obj->as_dict()->get("Resources");
        ASSERT_TRUE(res && res->as_dict());
        const Object* fonts = res->as_dict()->get("Font");
        ASSERT_TRUE(fonts && fonts->as_dict());
        EXPECT_TRUE(fonts->as_dict()->get(*name));
        // What the page had stays beside it.
        if (page == 0) {
            EXPECT_TRUE(fonts->as_dict()->get("F1"));
        }
        if (page == 1) {
            EXPECT_TRUE(fonts->as_dict()->get("F2"));
        }
        // The editor lists the new font under that name with the file's program.
        const auto listed = editor::text_editor_fonts(doc, page);
        ASSERT_TRUE(listed);
        const auto it = std::find_if(listed->begin(), listed->end(),
                                     [&](const TextEditorFont& f) { return f.resource == *name; });
        ASSERT_NE(it, listed->end());
        EXPECT_EQ(it->program, noto);
    }
    // The page tree's and the shared dictionary stay as they were for the other pages.
    EXPECT_EQ(*doc.get(2), tree);
    EXPECT_EQ(*doc.get(7), shared);
    EXPECT_EQ(doc.get(5)->as_dict()->get("Resources")->as_ref(), (ObjRef{7, 0}));
}

TEST(RegisterTextFont, RefusedFilesChangeNothing) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases = {{"not a font", edit_test::bytes_of("not a font at all")}};
    // The URW faces do not permit the embedding an edited text needs.
    const char* urw = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
    if (std::ifstream(urw)) cases.push_back({"a face the embedding policy refuses", file_bytes(urw)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc = edit_test::one_page();
        const auto state = doc.read_state();
        const auto got = editor::register_text_font(doc, 0, c.bytes);
        ASSERT_FALSE(got);
        EXPECT_FALSE(got.error().message().empty());
        std::printf("%s: %s\n", c.name, got.error().message().c_str());
        EXPECT_TRUE(state.matches(doc));
    }
}

}  // namespace

}  // namespace editor_fonts_test
