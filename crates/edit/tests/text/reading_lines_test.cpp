// Reading a page's text across the form XObjects it paints: where each form's lines go, which
// forms are read, and the limits on nesting, count and decoding.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_edit/images.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/reading_lines.hpp"
#include "text_support.hpp"

namespace reading_lines_test {

namespace {

using namespace text_test;
using quorvant_cos::ObjRef;
using quorvant_edit::text::TextLine;
namespace lines = quorvant_edit::text::lines;
namespace reading = quorvant_edit::text::lines::reading_lines;

std::string ref(ObjRef r) { return std::to_string(r.num) + " 0 R"; }

// A form whose dictionary holds `extra` besides its type.
ObjRef add_form(Doc& doc, std::string_view content, const std::string& extra = "") {
    return edit_test::add_stream(doc, content,
                                 dict("<< /Type /XObject /Subtype /Form /BBox [0 0 1000 1000] " +
                                      extra + " >>"));
}

void set_page(Doc& doc, std::string_view content, const std::string& xobjects,
              const std::string& more_fonts = "") {
    const ObjRef c = edit_test::add_stream(doc, content);
    ASSERT_TRUE(doc.update_dict(3, 0, [&](Dict& d) {
        d.set("Resources", Object(dict(resources(more_fonts, "/XObject << " + xobjects + " >>"))));
        d.set("Contents", Object(c));
    }));
}

struct Read {
    std::vector<TextLine> lines;
    bool truncated = false;
    std::uint64_t forms = 0;
};

// The page read as the export reads it, before its lines are finished.
Read read_page(const Doc& doc) {
    const auto page = lines::page_dict(doc, 0);
    EXPECT_TRUE(page);
    reading::Context ctx(doc);
    const auto streams = lines::content_streams_within(doc, *page, ctx.limits.budget);
    EXPECT_TRUE(streams);
    ctx.next_segment = streams->size();
    const auto pieces = lines::join(*streams);
    const auto parsed = quorvant_content::parse_pieces(pieces.bytes, pieces.ends);
    const Object* r = page->dict.get("Resources");
    const Dict res = r ? doc.dict(*r).value_or(Dict{}) : Dict{};
    interp::Carry carry;
    const auto walked = reading::walk(ctx, parsed.ops, res, carry, [&](std::uint64_t op) {
        return lines::stream_of(pieces, parsed.ops[op].range.start);
    });
    EXPECT_TRUE(walked) << walked.error().message();
    return {std::move(ctx.lines), ctx.limits.truncated, ctx.limits.forms_entered};
}

std::vector<std::string> texts(const std::vector<TextLine>& ls) {
    std::vector<std::string> out;
    for (const auto& l : ls) out.push_back(l.text);
    return out;
}

constexpr const char* kInner = "BT /F1 10 Tf 100 700 Td (Inner) Tj ET";

TEST(ReadingLines, FormTextAtItsDo) {
    Doc doc = edit_test::one_page();
    const ObjRef fm = add_form(doc, kInner);
    set_page(doc,
             "BT /F1 10 Tf 100 750 Td (Before) Tj ET q 1 0 0 1 0 -100 cm /Fm Do Q "
             "q 1 0 0 1 0 -200 cm /Fm Do Q BT /F1 10 Tf 100 300 Td (After) Tj ET",
             "/Fm " + ref(fm));
    const Read got = read_page(doc);
    EXPECT_EQ(texts(got.lines), (std::vector<std::string>{"Before", "Inner", "Inner", "After"}));
    ASSERT_EQ(got.lines.size(), 4u);
    // Each copy in its own segment, after the page's one content stream, at its own place.
    EXPECT_EQ(got.lines[0].stream, 0u);
    EXPECT_EQ(got.lines[1].stream, 1u);
    EXPECT_EQ(got.lines[2].stream, 2u);
    EXPECT_EQ(got.lines[3].stream, 0u);
    EXPECT_DOUBLE_EQ(got.lines[1].start[1], 600);
    EXPECT_DOUBLE_EQ(got.lines[2].start[1], 500);
    EXPECT_FALSE(got.truncated);
    EXPECT_EQ(got.forms, 2u);
}

TEST(ReadingLines, WhichFormsAreRead) {
    const std::string form = "<< /Type /XObject /Subtype /Form /BBox [0 0 1000 1000] ";
    struct Case {
        const char* name;
        std::string page;  // the page's content
        std::string fm;    // the dictionary of /Fm, without its closing ">>"; {N}: a Name object
        std::vector<std::string> want;
        double x = 100;    // start of the form's line
    };
    const std::vector<Case> cases = {
        {"a form", "/Fm Do", form, {"Inner"}},
        {"a Do of a missing name", "/Nope Do", form, {}},
        {"an image", "/Im Do", form, {}},
        {"/Subtype behind a reference is no form", "/Fm Do",
         "<< /Type /XObject /Subtype {N} /BBox [0 0 9 9] ", {}},
        {"no /Subtype", "/Fm Do", "<< /Type /XObject /BBox [0 0 9 9] ", {}},
        {"/Matrix of six numbers and a name", "/Fm Do", form + "/Matrix [2 0 0 2 10 10 /x] ",
         {"Inner"}, 210},
        {"/Matrix of five numbers is ignored", "/Fm Do", form + "/Matrix [2 0 0 2 10] ",
         {"Inner"}, 100},
        {"/Matrix of seven numbers is ignored", "/Fm Do", form + "/Matrix [2 0 0 2 10 10 1] ",
         {"Inner"}, 100},
        {"/Matrix with a number that is not finite is ignored", "/Fm Do",
         form + "/Matrix [2 0 0 2 10 1e400] ", {"Inner"}, 100},
        {"/Matrix under the CTM", "1 0 0 1 5 0 cm /Fm Do", form + "/Matrix [2 0 0 2 10 10] ",
         {"Inner"}, 215},
        {"a stream that does not decode reads as empty", "/Fm Do",
         form + "/Filter /FlateDecode ", {}},
    };
    const std::string image = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 "
                              "/ColorSpace /DeviceGray /BitsPerComponent 8 >>";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc = edit_test::one_page();
        std::string fm_dict = c.fm + ">>";
        if (const auto at = fm_dict.find("{N}"); at != std::string::npos) {
            fm_dict.replace(at, 3, ref(doc.add(Object::name("Form"))));
        }
        const ObjRef fm = edit_test::add_stream(doc, kInner, dict(fm_dict));
        const ObjRef im = edit_test::add_stream(doc, "\x7f", dict(image));
        set_page(doc, c.page, "/Fm " + ref(fm) + " /Im " + ref(im));
        const Read got = read_page(doc);
        EXPECT_EQ(texts(got.lines), c.want);
        if (!got.lines.empty()) {
            EXPECT_NEAR(got.lines[0].start[0], c.x, 1e-9);
        }
        // None of these is a limit.
        EXPECT_FALSE(got.truncated);
    }
}

TEST(ReadingLines, FormResources) {
    // /F9 shows the code of "A" as "B" in the page's resources and as "C" in the form's own.
    const std::string page_font =
        "/F9 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences "
        "[65 /B] >> >>";
    const std::string own =
        "/Resources << /Font << /F9 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
        "/Encoding << /Differences [65 /C] >> >> >> >>";
    for (const bool with_own : {false, true}) {
        SCOPED_TRACE(with_own ? "own resources" : "the painting content's resources");
        Doc doc = edit_test::one_page();
        const ObjRef fm = add_form(doc, "BT /F9 10 Tf 100 700 Td (A) Tj ET", with_own ? own : "");
        set_page(doc, "/Fm Do", "/Fm " + ref(fm), page_font);
        EXPECT_EQ(texts(read_page(doc).lines), std::vector<std::string>{with_own ? "C" : "B"});
    }
    // On one page, twice each: a form of its own fonts, one reading the page's, and one without
    // resources painted by the first, which reads the first's fonts.
    Doc doc = edit_test::one_page();
    const ObjRef bare = add_form(doc, "BT /F9 10 Tf 100 700 Td (A) Tj ET");
    const std::string own_painting =
        "/Resources << /Font << /F9 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
        "/Encoding << /Differences [65 /C] >> >> >> /XObject << /Bare " + ref(bare) + " >> >>";
    const ObjRef own_form = add_form(doc, "BT /F9 10 Tf 100 600 Td (A) Tj ET /Bare Do", own_painting);
    set_page(doc, "/Own Do /Bare Do /Own Do /Bare Do", "/Own " + ref(own_form) + " /Bare " + ref(bare),
             page_font);
    EXPECT_EQ(texts(read_page(doc).lines),
              (std::vector<std::string>{"C", "C", "B", "C", "C", "B"}));
}

TEST(ReadingLines, SelfPaintingFormIsReadOncePerChain) {
    Doc doc = edit_test::one_page();
    const ObjRef fm = add_form(doc, "BT /F1 10 Tf 100 700 Td (Self) Tj ET /Me Do");
    ASSERT_TRUE(doc.update_dict(fm.num, 0, [&](Dict& d) {
        d.set("Resources", Object(dict(resources("", "/XObject << /Me " + ref(fm) + " >>"))));
    }));
    set_page(doc, "/Fm Do /Fm Do", "/Fm " + ref(fm));
    const Read got = read_page(doc);
    EXPECT_EQ(texts(got.lines), (std::vector<std::string>{"Self", "Self"}));
    EXPECT_FALSE(got.truncated);
}

// Forms nested `depth` deep, each drawing "L<level>" and painting the next.
Doc nested(std::size_t depth) {
    Doc doc = edit_test::one_page();
    std::optional<ObjRef> inner;
    for (std::size_t level = depth; level >= 1; --level) {
        const std::string y = std::to_string(800 - 10 * static_cast<int>(level));
        std::string content = "BT /F1 8 Tf 100 " + y + " Td (L" + std::to_string(level) + ") Tj ET";
        std::string extra;
        if (inner) {
            content += " /Next Do";
            extra = "/Resources " + resources("", "/XObject << /Next " + ref(*inner) + " >>");
        }
        inner = add_form(doc, content, extra);
    }
    set_page(doc, "/Next Do", "/Next " + ref(*inner));
    return doc;
}

TEST(ReadingLines, NestingLimit) {
    for (const std::size_t depth : {std::size_t{50}, std::size_t{51}}) {
        SCOPED_TRACE(depth);
        const Read got = read_page(nested(depth));
        ASSERT_EQ(got.lines.size(), 50u);
        EXPECT_EQ(got.lines.back().text, "L50");
        EXPECT_EQ(got.truncated, depth == 51);
    }
}

TEST(ReadingLines, RunAfterADoMayJoinTheFormsLine) {
    // "Hello" ends at 122.78; "World" continues it 3.22 further on. The form's line is the last
    // one when "World" comes, and "World" is tested against it with the page's own pen.
    Doc doc = edit_test::one_page();
    const ObjRef fm = add_form(doc, "BT /F1 10 Tf 100 600 Td (Inner) Tj ET");
    set_page(doc,
             "BT /F1 10 Tf 100 700 Td (Hello) Tj ET /Fm Do BT /F1 10 Tf 126 700 Td (World) Tj ET",
             "/Fm " + ref(fm));
    EXPECT_EQ(texts(read_page(doc).lines), (std::vector<std::string>{"Hello", "Inner World"}));
    // The form's first run starts a line of its own even where it continues the page's text.
    Doc same_place = edit_test::one_page();
    const ObjRef fm2 = add_form(same_place, "BT /F1 10 Tf 126 700 Td (World) Tj ET");
    set_page(same_place, "BT /F1 10 Tf 100 700 Td (Hello) Tj ET /Fm Do", "/Fm " + ref(fm2));
    EXPECT_EQ(texts(read_page(same_place).lines), (std::vector<std::string>{"Hello", "World"}));
}

TEST(ReadingLines, FormTextSharesThePagesTextBudget) {
    // Each copy of the form shows 2,048,000 bytes of text: eight fit in the page's 16 MiB, nine
    // do not. One code of /Long stands for 128 letters, so that few glyphs make much text.
    std::string letters;
    for (int i = 0; i < 128; ++i) letters += "0061";
    for (const int copies : {8, 9}) {
        SCOPED_TRACE(copies);
        Doc doc = edit_test::one_page();
        const ObjRef to_unicode = edit_test::add_stream(
            doc, "begincmap 1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <61> <" +
                     letters + "> endbfchar endcmap");
        const std::string font = "/Long << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                 "/ToUnicode " + ref(to_unicode) + " >>";
        const ObjRef fm =
            add_form(doc, "BT /Long 1 Tf 0 0 Td (" + std::string(16000, 'a') + ") Tj ET");
        std::string content;
        for (int i = 0; i < copies; ++i) content += "/Fm Do ";
        set_page(doc, content, "/Fm " + ref(fm), font);
        if (copies == 8) {
            EXPECT_EQ(read_page(doc).lines.size(), 8u);
            continue;
        }
        const auto page = lines::page_dict(doc, 0);
        reading::Context ctx(doc);
        const auto streams = lines::content_streams_within(doc, *page, ctx.limits.budget);
        const auto pieces = lines::join(*streams);
        const auto parsed = quorvant_content::parse_pieces(pieces.bytes, pieces.ends);
        interp::Carry carry;
        const auto walked =
            reading::walk(ctx, parsed.ops, doc.dict(*page->dict.get("Resources")).value(), carry,
                          [](std::uint64_t) { return std::size_t{0}; });
        ASSERT_FALSE(walked);
        EXPECT_EQ(walked.error().message(), "the page's text is too large to read");
    }
}

TEST(FormCall, Limits) {
    Doc doc = edit_test::one_page();
    const ObjRef fm = add_form(doc, kInner);
    const Dict res = dict(resources("", "/XObject << /Fm " + ref(fm) + " >>"));
    struct Case {
        const char* name;
        std::size_t stack;        // other references open
        std::uint64_t entered;
        std::size_t allowance;
        bool truncated_before;
        bool read;
        bool truncated_after;
    };
    const std::size_t all = quorvant_cos::budget::kDefaultBytes;
    const std::vector<Case> cases = {
        {"within every limit", 49, 49'999, all, false, true, false},
        {"50 forms open", 50, 0, all, false, false, true},
        {"50,000 forms read", 0, 50'000, all, false, false, true},
        {"the allowance used up", 0, 0, 0, false, false, true},
        {"the allowance runs out while decoding", 0, 0, 10, false, false, true},
        {"already truncated and over a limit", 50, 0, all, true, false, true},
        {"already truncated but within the limits", 0, 0, all, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines::FormLimits limits;
        limits.budget.remaining = c.allowance;
        limits.forms_entered = c.entered;
        limits.truncated = c.truncated_before;
        const std::vector<ObjRef> stack(c.stack, ObjRef{999, 0});
        const auto call = lines::form_call(doc, res, "Fm", {}, stack, limits);
        EXPECT_EQ(call.has_value(), c.read);
        EXPECT_EQ(limits.truncated, c.truncated_after);
        EXPECT_EQ(limits.forms_entered, c.entered + (c.read ? 1 : 0));
        if (call) {
            EXPECT_EQ(std::string(call->content.begin(), call->content.end()), kInner);
            EXPECT_EQ(call->reference, fm);
        }
    }
    // A reference already open draws nothing and truncates nothing, even over the limits.
    lines::FormLimits limits;
    const std::vector<ObjRef> open(50, fm);
    EXPECT_FALSE(lines::form_call(doc, res, "Fm", {}, open, limits));
    EXPECT_FALSE(limits.truncated);
}


// A page that paints a form and an image many times between two lines of its own: its readers
// tell how far they are while they read it, and stop within it when asked to.
TEST(ReadingLines, ReadersStopWithinThePage) {
    Doc doc = edit_test::one_page();
    const ObjRef fm = add_form(doc, kInner);
    const ObjRef im = edit_test::add_stream(
        doc, "abc", dict("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 "
                         "/ColorSpace /DeviceRGB /BitsPerComponent 8 >>"));
    std::string content = "BT /F1 10 Tf 100 750 Td (Before) Tj ET ";
    for (int i = 0; i < 300; ++i) content += "/Fm Do q 2 0 0 2 10 10 cm /Im Do Q ";
    content += "BT /F1 10 Tf 100 50 Td (After) Tj ET";
    set_page(doc, content, "/Fm " + ref(fm) + " /Im " + ref(im));

    using Going = std::function<bool(double)>;
    // Each reader gives whether it succeeded, and how many paragraphs or images it read.
    const auto blocks = [&](const Going& going) {
        const auto got = quorvant_edit::text::blocks::reading_blocks_checked(doc, 0, going);
        return got ? std::pair{true, got->blocks.size()} : std::pair{false, std::size_t{0}};
    };
    const auto images = [&](const Going& going) {
        const auto got = quorvant_edit::images::reading_images(doc, 0, going);
        return got ? std::pair{true, got->size()} : std::pair{false, std::size_t{0}};
    };
    const std::vector<std::pair<const char*, std::function<std::pair<bool, std::size_t>(const Going&)>>>
        readers = {{"text", blocks}, {"images", images}};
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        const auto plain = read({});
        ASSERT_TRUE(plain.first);
        ASSERT_GT(plain.second, 0u);

        // Asked all along the page, with a share that only grows; what is read does not change.
        std::vector<double> told;
        const auto followed = read([&](double r) {
            told.push_back(r);
            return true;
        });
        EXPECT_EQ(followed, plain);
        ASSERT_GE(told.size(), 100u);
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        EXPECT_GE(told.front(), 0.0);
        EXPECT_LE(told.back(), 1.0);
        EXPECT_GT(told.back(), 0.9);
        EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](double r) { return r > 0.2 && r < 0.8; }));

        // Stopped at the tenth question: it fails at once and asks no more.
        int asked = 0;
        const auto stopped = read([&](double) { return ++asked < 10; });
        EXPECT_FALSE(stopped.first);
        EXPECT_EQ(asked, 10);
    }
    // The stop is told apart from other failures.
    const auto got = quorvant_edit::text::blocks::reading_blocks_checked(doc, 0, [](double) { return false; });
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), lines::kStopped);
}

}  // namespace

}  // namespace reading_lines_test
