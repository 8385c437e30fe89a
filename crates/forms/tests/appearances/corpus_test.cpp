// The display copy on real forms: the written display bytes pass qpdf's check, pdftotext finds
// the text values, two rasterisers agree on them, and widgets stripped of their appearances are
// all drawn while the document itself stays as it was.

#include "form_fixture.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_fonts/undrawn.hpp"
#include "quorvant_forms/appearances.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace tk = quorvant_testkit;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_forms::FieldAppearanceCache;
using quorvant_forms::FieldKind;
using quorvant_forms::appearances::with_field_appearances_cached;
using Doc = quorvant_cos::document::Document;

Doc open_corpus(const std::string& rel) {
    auto doc = form_fixture::open_file(tk::corpus_dir() / rel);
    if (!doc) throw std::runtime_error("does not open: " + rel);
    return std::move(*doc);
}

// The display bytes as the engine writes them.
std::string display_bytes(const Doc& copy) {
    quorvant_cos::writer::WriteOptions options;
    options.id_seed = quorvant_cos::writer::kIdSeed;
    options.compact = true;
    options.skip_unlinked = false;
    auto bytes = quorvant_cos::writer::write_incremental(copy, options);
    EXPECT_TRUE(bytes.has_value());
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)) * 3;
    }
};

Picture read_ppm(const std::string& path) {
    const std::string bytes = tk::read_file(path);
    Picture p;
    std::size_t pos = 2;
    int fields[3] = {0, 0, 0};
    for (int& f : fields) {
        while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
        while (pos < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[pos])))
            f = f * 10 + (bytes[pos++] - '0');
    }
    ++pos;
    p.width = fields[0];
    p.height = fields[1];
    if (pos <= bytes.size()) p.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
    return p;
}

double share_differing(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return 1.0;
    std::size_t count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int k = 0; k < 3; ++k)
                if (std::abs(int{a.at(x, y)[k]} - int{b.at(x, y)[k]}) > 16) {
                    ++count;
                    break;
                }
    return static_cast<double>(count) / (static_cast<double>(a.width) * a.height);
}

// A text value as the display draws it: characters WinAnsi lacks become "?"; the first line.
std::string as_drawn(const std::string& value) {
    std::string out;
    std::size_t i = 0;
    while (i < value.size() && value[i] != '\n' && value[i] != '\r') {
        std::size_t len = 1;
        const auto b = static_cast<unsigned char>(value[i]);
        if (b >= 0xF0) len = 4;
        else if (b >= 0xE0) len = 3;
        else if (b >= 0xC0) len = 2;
        const std::string one = value.substr(i, len);
        out += quorvant_fonts::first_undrawable(one) ? "?" : one;
        i += len;
    }
    return out;
}

bool tools_present() {
    for (const char* tool : {"qpdf", "pdftotext", "pdftoppm", "mutool"})
        if (!tk::tool_exists(tool)) return false;
    return true;
}

TEST(DisplayCorpus, FilesThatAskForAppearancesGiveSoundDisplayBytes) {
    QV_REQUIRE_CORPUS();
    if (!tools_present()) GTEST_SKIP() << "a peer tool is missing";
    const char* keep = std::getenv("QV_KEEP_RENDERS");
    for (const char* rel : {"qpdf/need-appearances-utf8.pdf", "qpdf/need-appearances-more3.pdf",
                            "qpdf/button-set-broken.pdf", "qpdf/default-da-q.pdf",
                            "qpdf/form-document-defaults.pdf", "pdfjs/bug1669099.pdf"}) {
        SCOPED_TRACE(rel);
        const Doc doc = open_corpus(rel);
        FieldAppearanceCache cache;
        const auto copy = with_field_appearances_cached(doc, cache);
        ASSERT_TRUE(copy);
        EXPECT_GT(cache.drawn, 0U);
        EXPECT_TRUE(doc.modified_objects().empty());
        tk::TempDir dir;
        const std::string path = dir.file("display.pdf");
        // Both peers draw widgets of their own while /NeedAppearances is set: without it they
        // show the streams drawn here.
        Doc shown = copy->clone();
        if (const auto root = shown.trailer().reference("Root")) {
            (void)shown.update_dict(root->num, root->generation, [&](Dict& catalog) {
                if (Object* form = catalog.get_mut("AcroForm")) {
                    if (Dict* d = form->as_dict_mut()) (void)d->remove("NeedAppearances");
                }
            });
            if (const auto form = shown.dict(Object(*root))->reference("AcroForm"))
                (void)shown.update_dict(form->num, form->generation,
                                        [](Dict& d) { (void)d.remove("NeedAppearances"); });
        }
        tk::write_file(path, display_bytes(shown));
        const auto original = tk::run_tool({"qpdf", "--check", (tk::corpus_dir() / rel).string()});
        const auto check = tk::run_tool({"qpdf", "--check", path});
        EXPECT_LE(check.exit_code, original.exit_code) << check.out << check.err;
        EXPECT_GE(check.exit_code, 0);
        const auto text = tk::run_tool({"pdftotext", "-raw", path, "-"});
        std::string flat;
        for (char c : text.out) flat += c == '\n' ? ' ' : c;
        for (const auto& field : quorvant_forms::read::fields_with_adopted(doc).fields) {
            if (field.kind != FieldKind::Text || field.value.empty() || (field.flags & 0x2000)) continue;
            const std::string want = as_drawn(field.value.front()).substr(0, 12);
            if (want.empty() || field.widgets.empty() || field.widgets.front().hidden) continue;
            EXPECT_NE(flat.find(want), std::string::npos) << field.name << ": " << want << "\n" << text.out;
        }
        const auto ppm = tk::run_tool({"pdftoppm", "-r", "144", "-f", "1", "-l", "1", "-singlefile",
                                       path, dir.file("p")});
        const auto mu = tk::run_tool({"mutool", "draw", "-q", "-r", "144", "-o", dir.file("m.ppm"),
                                      path, "1"});
        ASSERT_EQ(ppm.exit_code, 0) << ppm.err;
        ASSERT_EQ(mu.exit_code, 0) << mu.err;
        EXPECT_LE(share_differing(read_ppm(dir.file("p.ppm")), read_ppm(dir.file("m.ppm"))), 0.02);
        if (keep != nullptr) {
            const std::string base = std::filesystem::path(rel).stem().string();
            std::filesystem::copy_file(path, std::string(keep) + "/" + base + ".display.pdf",
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
}

// Every widget's /AP removed, as the store would hand such a file over.
Doc stripped(const std::string& rel) {
    Doc doc = open_corpus(rel);
    for (const auto& field : quorvant_forms::read::fields_with_adopted(doc).fields) {
        for (const auto& widget : field.widgets) {
            (void)doc.update_dict(widget.reference.num, widget.reference.generation,
                                  [](Dict& d) { (void)d.remove("AP"); });
        }
    }
    return doc;
}

TEST(DisplayCorpus, WidgetsWithoutAppearancesAreAllDrawn) {
    QV_REQUIRE_CORPUS();
    for (const char* rel : {"qpdf/appearances-1.pdf", "qpdf/test80b1.pdf", "pdfjs/issue13003.pdf"}) {
        SCOPED_TRACE(rel);
        const Doc doc = stripped(rel);
        const auto edited = doc.modified_objects();
        FieldAppearanceCache cache;
        const auto copy = with_field_appearances_cached(doc, cache);
        ASSERT_TRUE(copy);
        EXPECT_EQ(doc.modified_objects(), edited);
        std::size_t widgets = 0;
        for (const auto& field : quorvant_forms::read::fields_with_adopted(doc).fields) {
            if (field.kind == FieldKind::Signature) continue;
            for (const auto& widget : field.widgets) {
                ++widgets;
                const auto object = copy->get(widget.reference.num);
                const Dict* d = object->as_dict();
                ASSERT_NE(d, nullptr);
                const auto ap = copy->resolve(*d->get("AP"));
                ASSERT_TRUE(ap && ap->as_dict()) << field.name;
                const auto n = copy->resolve(*ap->as_dict()->get("N"));
                ASSERT_TRUE(n) << field.name;
                if (field.kind == FieldKind::CheckBox || field.kind == FieldKind::Radio) {
                    // Drawn in its state: the /AS names the one entry of /N.
                    const auto as = d->name("AS");
                    ASSERT_TRUE(as) << field.name;
                    EXPECT_NE(n->as_dict()->get(*as), nullptr) << field.name;
                } else {
                    EXPECT_TRUE(n->as_stream()) << field.name;
                }
            }
        }
        EXPECT_EQ(cache.drawn, widgets);
        if (tk::tool_exists("qpdf")) {
            tk::TempDir dir;
            tk::write_file(dir.file("d.pdf"), display_bytes(*copy));
            EXPECT_NE(tk::run_tool({"qpdf", "--check", dir.file("d.pdf")}).exit_code, 2);
        }
    }
}

TEST(DisplayCorpus, SecondDisplayOfALargeFormDrawsNothing) {
    QV_REQUIRE_CORPUS();
    Doc doc = open_corpus("pdfjs/prefilled_f1040.pdf");
    const auto root = doc.trailer().reference("Root");
    ASSERT_TRUE(root);
    const auto form = doc.get(root->num)->as_dict()->reference("AcroForm");
    ASSERT_TRUE(form);
    ASSERT_TRUE(doc.update_dict(form->num, form->generation, [](Dict& d) {
        d.set("NeedAppearances", Object::boolean(true));
    }));
    FieldAppearanceCache cache;
    ASSERT_TRUE(with_field_appearances_cached(doc, cache));
    const auto first = cache.drawn;
    EXPECT_GT(first, 100U);
    ASSERT_TRUE(with_field_appearances_cached(doc, cache));
    EXPECT_EQ(cache.reused, first);
    EXPECT_EQ(cache.drawn, first);
}

} // namespace
