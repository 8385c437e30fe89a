// The calculation-order panel: its texts, links, problem summary and moves over models and real
// forms, the panel drawn headless through the real shell (cards, rows, Fix order, Undo, the
// keyboard move, a locked document), and the page links drawn into a recording painter.

#include "app/handlers/handlers.hpp"
#include "dialogs/dialogs_fixture.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_forms/af.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/event.hpp"
#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/tools/calc_order_ui.hpp"

#include "quorvant_core/json.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace calc_order_test {

namespace {

using namespace dialogs_test;
namespace cu = quorvant_ui::tools::calc_order_ui;
namespace co = quorvant_forms::calc_order;
namespace ov = quorvant_ui::canvas::overlays;
using co::CalculationIssue;

// Returns the file's bytes untranslated. A missing file gives an empty string, so the tests that
// load forms check for the corpus first.
std::string corpus_bytes(const char* rel) {
    std::ifstream in(quorvant_testkit::corpus_dir() / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Builds a calculated field with issues stated by hand, so the texts and summaries can be tested
// without working out a real order. listed false means the field calculates but is missing from
// the form's order.
co::CalculatedField calc(std::string name, std::vector<std::string> reads = {},
                         std::vector<CalculationIssue> issues = {}, bool listed = true) {
    return co::CalculatedField{std::move(name), std::move(reads), std::move(issues), listed};
}

// Makes a listing whose suggested order equals the present one, so nothing needs fixing unless a
// test adds stale names, issues, unlisted fields or another fixed_order.
cu::Listed listed_of(std::vector<co::CalculatedField> fields, std::vector<std::string> stale = {}) {
    cu::Listed l;
    l.order.calculated = std::move(fields);
    l.order.stale = std::move(stale);
    // Entries are positions in calculated, not names: three fields give 0, 1, 2, which is "already
    // in place".
    for (std::size_t i = 0; i < l.order.calculated.size(); ++i) l.order.fixed_order.push_back(i);
    // rows runs parallel to calculated and is looked up by the same index, so it needs the same
    // length even where the rows stay blank.
    l.rows.resize(l.order.calculated.size());
    return l;
}

quorvant_forms::Field field(std::string name) {
    quorvant_forms::Field f;
    f.name = std::move(name);
    return f;
}

}  // namespace

// Both helpers keep text short enough for one panel line: names() by counting names, one_line() by
// collapsing white space and cutting at 200 characters.
TEST(CalcOrderTexts, NamesAndOneLine) {
    const std::vector<std::string> seven{"A", "B", "C", "D", "E", "F", "G"};
    EXPECT_EQ(cu::names(std::span(seven).first(0)), "");
    EXPECT_EQ(cu::names(std::span(seven).first(1)), "A");
    EXPECT_EQ(cu::names(std::span(seven).first(2)), "A and B");
    EXPECT_EQ(cu::names(std::span(seven).first(3)), "A, B and C");
    // Six is the longest list written out in full. With the seventh name the "and" disappears and
    // the ellipsis takes the place of the rest.
    EXPECT_EQ(cu::names(std::span(seven).first(6)), "A, B, C, D, E and F");
    EXPECT_EQ(cu::names(seven), "A, B, C, D, E, F, \u2026");

    // Tabs, line breaks and no-break spaces count as white space; each run becomes one space and
    // both ends are trimmed.
    EXPECT_EQ(cu::one_line("  a \t\n b\u00a0\u00a0c  "), "a b c");
    EXPECT_EQ(cu::one_line(""), "");
    EXPECT_EQ(cu::one_line(std::string(300, 'x')).size(), 200u);
    // Characters, not bytes: 250 two-byte letters keep 200 letters.
    std::string wide;
    for (int i = 0; i < 250; ++i) wide += "\u00e9";
    // 200 letters of two bytes each make 400 bytes. A cut at 200 bytes would keep only 100 of
    // them.
    EXPECT_EQ(cu::one_line(wide).size(), 400u);
}

TEST(CalcOrderTexts, RowFormulaValueAndBadge) {
    namespace af = quorvant_forms::af;
    struct Case {
        const char* what;
        af::Calculate calculate;
        std::optional<std::string> script;
        std::string formula;
        bool is_script;
    };
    // The number in Simple picks the function name, and one outside 0 to 4 gives an empty formula
    // instead of a wrong name. For a script the row shows its first non-blank line, trimmed. A
    // script of nothing but white space still counts as a script, with no text to show.
    const std::vector<Case> cases = {
        {"sum", af::Calculate::Simple{0, {"a", "b"}}, {}, "= sum(a, b)", false},
        {"product", af::Calculate::Simple{1, {"a"}}, {}, "= product(a)", false},
        {"average", af::Calculate::Simple{2, {"a", "b"}}, {}, "= average(a, b)", false},
        {"min", af::Calculate::Simple{3, {"x"}}, {}, "= min(x)", false},
        {"max", af::Calculate::Simple{4, {"x"}}, {}, "= max(x)", false},
        {"unknown op", af::Calculate::Simple{9, {"x"}}, {}, "", false},
        {"notation", af::Calculate::FieldNotation{"a  +\n b"}, {}, "= a + b", false},
        {"script", af::Calculate::None{}, "\n  \r\n  var t = 1;  \r\nevent.value = t;", "var t = 1;", true},
        {"blank script", af::Calculate::None{}, " \n\t\n", "", true},
        {"nothing", af::Calculate::None{}, {}, "", false},
    };
    for (const Case& c : cases) {
        quorvant_forms::Field f = field("T");
        f.actions.calculate = c.calculate;
        f.actions.calculate_script = c.script;
        f.value = {"12"};
        // The field "T" is the same in every case apart from its calculation, so the value must
        // come out as "12" whatever the formula is.
        const cu::ListedRow row = cu::row_of(calc("T"), &f);
        EXPECT_EQ(row.formula, c.formula) << c.what;
        EXPECT_EQ(row.formula_is_script, c.is_script) << c.what;
        EXPECT_EQ(row.value, "12") << c.what;
    }
    // A number format shapes a text field's value; other kinds show their display value.
    quorvant_forms::Field n = field("N");
    // The first number is the count of decimals, so 3.14159 is shown as 3.14.
    n.actions.format = af::Format::Number{2, 0, 0, "", false};
    n.value = {"3.14159"};
    EXPECT_EQ(cu::row_of(calc("N"), &n).value, "3.14");
    quorvant_forms::Field combo = field("C");
    combo.kind = quorvant_forms::FieldKind::Combo;
    // The pair is the stored value and the text shown for it: the field holds "x" and the row must
    // say "Ex".
    combo.options = {{"x", "Ex"}};
    combo.value = {"x"};
    EXPECT_EQ(cu::row_of(calc("C"), &combo).value, "Ex");
    // No field of that name: empty texts. Loop wins over too early.
    EXPECT_EQ(cu::row_of(calc("gone"), nullptr), cu::ListedRow{});
    const auto both = calc("L", {}, {CalculationIssue::TooEarly{"a"}, CalculationIssue::Loop{{"L"}}});
    // TooEarly comes first in the issue list and still loses, so the badge goes by importance and
    // not by position.
    EXPECT_EQ(cu::row_of(both, nullptr).badge, cu::RowBadge::Loop);
    EXPECT_EQ(cu::row_of(calc("E", {}, {CalculationIssue::TooEarly{"a"}}), nullptr).badge, cu::RowBadge::TooEarly);
}

// A read name may stand for a whole group of fields, so one read can turn into several links. The
// kind of a link follows from the issues of the reading field.
TEST(CalcOrderLinks, NamesUnderAReadKindsSelfReadsAndTheCap) {
    // "Address" must match itself and names that go on with a dot, but not "Addresses". It appears
    // twice here, as two fields of one name, and must give a single link.
    std::vector<quorvant_forms::Field> fields = {field("Addresses"), field("Address.city"), field("Address"),
                                                 field("Address.zip"), field("Total"), field("Early"),
                                                 field("Address")};
    co::CalculationOrder order;
    // Four reads become five links: "Address" expands to three, "Early" and "Total" give one each,
    // and "missing" matches no field and gives none.
    order.calculated = {calc("Total", {"Address", "Early", "Total", "missing"},
                             {CalculationIssue::TooEarly{"Early"}, CalculationIssue::Loop{{"Total"}}})};
    const auto links = cu::links_of(order, fields);
    const std::vector<cu::Link> want = {
        {"Address", "Total", cu::LinkKind::Plain},   {"Address.city", "Total", cu::LinkKind::Plain},
        {"Address.zip", "Total", cu::LinkKind::Plain}, {"Early", "Total", cu::LinkKind::TooEarly},
        {"Total", "Total", cu::LinkKind::Loop},
    };
    EXPECT_EQ(links, want);

    // 20,001 reads make 20,000 links.
    std::vector<quorvant_forms::Field> many;
    std::vector<std::string> reads;
    for (int i = 0; i < 20001; ++i) {
        many.push_back(field("f" + std::to_string(i)));
        reads.push_back("f" + std::to_string(i));
    }
    co::CalculationOrder big;
    // The first field alone has more reads than the cap allows, so the second one never gets its
    // link to f0.
    big.calculated = {calc("sum", reads), calc("again", {"f0"})};
    const auto capped = cu::links_of(big, many);
    EXPECT_EQ(capped.size(), cu::kMaxLinks);
    // The last link kept still belongs to "sum": links are made in order and the list simply ends
    // at the cap.
    EXPECT_EQ(capped.back().to, "sum");
}

// The summary is worked out from the listing alone. It gathers too-early fields, unlisted fields
// and loops, and decides whether the order needs fixing.
TEST(CalcOrderSummary, CardsFacts) {
    // Stale only: needs fixing, no field.
    {
        const auto l = listed_of({}, {"old"});
        // A stale name alone is enough: the saved order has an entry to drop although no field
        // calculates.
        const auto s = cu::summary(l);
        EXPECT_TRUE(s.needs_fixing);
        EXPECT_TRUE(s.too_early.empty());
    }
    // Four and five too-early fields, in order with their later names.
    for (int n : {4, 5}) {
        std::vector<co::CalculatedField> f;
        for (int i = 0; i < n; ++i)
            f.push_back(calc("F" + std::to_string(i), {}, {CalculationIssue::TooEarly{"x"}, CalculationIssue::TooEarly{"y"}}));
        auto l = listed_of(std::move(f));
        // The reversed order makes the suggestion differ from the present one. The report must
        // still follow the present order, so F0 comes first and not the last field.
        std::reverse(l.order.fixed_order.begin(), l.order.fixed_order.end());
        const auto s = cu::summary(l);
        ASSERT_EQ(s.too_early.size(), static_cast<std::size_t>(n));
        // One entry per field, with the names from all its TooEarly issues in their order, not one
        // entry per issue.
        EXPECT_EQ(s.too_early[0], (std::pair<std::string, std::vector<std::string>>{"F0", {"x", "y"}}));
        EXPECT_TRUE(s.needs_fixing);
    }
    // Unlisted fields need fixing; an order already in place with all listed does not.
    EXPECT_TRUE(cu::summary(listed_of({calc("a", {}, {}, false)})).needs_fixing);
    // An unlisted field is named even when its position would not change, because fixing has to
    // add it to the order.
    EXPECT_EQ(cu::summary(listed_of({calc("a", {}, {}, false)})).unlisted, std::vector<std::string>{"a"});
    EXPECT_FALSE(cu::summary(listed_of({calc("a"), calc("b")})).needs_fixing);
    // Loops: a self-loop, a pair, and six groups in all, in order of their first member.
    std::vector<co::CalculatedField> f = {calc("self", {"self"}, {CalculationIssue::Loop{{"self"}}})};
    // Each issue names just the other member, p says q and q says p. The two must be merged into
    // one group, even with "plain" standing between them.
    f.push_back(calc("p", {}, {CalculationIssue::Loop{{"q"}}}));
    f.push_back(calc("plain"));
    f.push_back(calc("q", {}, {CalculationIssue::Loop{{"p"}}}));
    // Four more self-loops bring the total to 1 + 1 + 4 = 6, and none of the groups is cut off.
    for (int i = 0; i < 4; ++i) {
        const std::string n = "s" + std::to_string(i);
        f.push_back(calc(n, {n}, {CalculationIssue::Loop{{n}}}));
    }
    const auto s = cu::summary(listed_of(std::move(f)));
    ASSERT_EQ(s.loops.size(), 6u);
    EXPECT_EQ(s.loops[0], std::vector<std::string>{"self"});
    EXPECT_EQ(s.loops[1], (std::vector<std::string>{"p", "q"}));
    EXPECT_EQ(s.loops[5], std::vector<std::string>{"s3"});
}

// move() returns the complete new order as names and leaves the model alone; an empty result means
// there is nothing to do.
TEST(CalcOrderMoves, TakingOutAndInserting) {
    co::CalculationOrder o;
    for (const char* n : {"a", "b", "c", "d", "e"}) o.calculated.push_back(calc(n));
    // The target is the position after the field has been taken out: without "a" the list is b, c,
    // d, e, and index 3 lies between d and e.
    EXPECT_EQ(cu::move(o, 0, 3), (std::vector<std::string>{"b", "c", "d", "a", "e"}));
    EXPECT_EQ(cu::move(o, 4, 0), (std::vector<std::string>{"e", "a", "b", "c", "d"}));
    EXPECT_EQ(cu::move(o, 2, 2), std::nullopt);
    // With five fields the last valid target is 4. A target or source beyond the end is turned
    // down, not clamped.
    EXPECT_EQ(cu::move(o, 4, 5), std::nullopt);
    EXPECT_EQ(cu::move(o, 7, 1), std::nullopt);
}

// ---- the page ----

namespace {

// Stands in for the real painter and keeps what the checks need from each call, in call order. The
// order counts, since the tests tie rectangles to widgets by index.
struct Recorder final : ov::OverlayPainter {
    struct RectCall {
        quorvant_toolkit::Rect r;
        float corner;
        quorvant_ui::canvas::Rgba fill;
        float width;
        quorvant_ui::canvas::Rgba stroke;
    };
    std::vector<RectCall> rects;
    std::vector<std::pair<float, quorvant_ui::canvas::Rgba>> circles;  // radius, fill
    // One colour per path call. The points are dropped, so a dashed line shows up as many entries
    // of one colour and a solid line as a single one.
    std::vector<quorvant_ui::canvas::Rgba> paths;
    int heads = 0;
    std::vector<std::string> texts;
    void rect(quorvant_toolkit::Rect r, float corner, quorvant_ui::canvas::Rgba fill, float w,
              quorvant_ui::canvas::Rgba stroke, ov::Place) override {
        rects.push_back({r, corner, fill, w, stroke});
    }
    void circle(quorvant_toolkit::Vec2, float radius, quorvant_ui::canvas::Rgba fill, float,
                quorvant_ui::canvas::Rgba) override {
        circles.emplace_back(radius, fill);
    }
    void path(std::span<const quorvant_toolkit::Vec2>, bool, float, quorvant_ui::canvas::Rgba c) override {
        paths.push_back(c);
    }
    // In these drawings a mesh is an arrow head, so the count equals the number of arrows.
    void mesh(const quorvant_toolkit::Mesh&) override { ++heads; }
    void text(quorvant_toolkit::Vec2, std::string_view t, float, quorvant_ui::canvas::Rgba,
              quorvant_toolkit::Rect) override {
        // The text arrives as a view and is copied, because the recorder is read after painting
        // has finished.
        texts.emplace_back(t);
    }
};

}  // namespace

// Each block paints with a fresh recorder but shares the view state st, so a block that changes st
// puts it back before it ends.
TEST(CalcOrderPage, OutlinesVeilsArrowsAndBadges) {
    // total reads a (plain) and late (too early); late reads itself; other is unrelated.
    auto l = listed_of({calc("total", {"a", "late"}, {CalculationIssue::TooEarly{"late"}}),
                        calc("late", {"late"}, {CalculationIssue::Loop{{"late"}}}), calc("lonely", {}, {}, false)});
    // Filled in by hand in the order of calculated: total, late, lonely. lonely has no badge of
    // its own but is unlisted, which earns it a number too.
    l.rows = {{"", "", false, cu::RowBadge::TooEarly}, {"", "", false, cu::RowBadge::Loop}, {}};
    l.links = {{"a", "total", cu::LinkKind::Plain}, {"late", "total", cu::LinkKind::TooEarly},
               {"late", "late", cu::LinkKind::Loop}};
    // The rectangles are painted in this order, so index 0 is total, 1 is a, 2 is late, 3 is other
    // and 4 is lonely.
    const std::vector<cu::PageWidget> widgets = {{"total", 100, 100, 200, 120}, {"a", 100, 200, 200, 220},
                                                 {"late", 400, 400, 500, 420}, {"other", 10, 10, 50, 20},
                                                 {"lonely", 10, 500, 50, 520}};
    constexpr quorvant_ui::canvas::Rgba blue{27, 99, 224, 255}, amber{168, 100, 0, 255}, red{194, 38, 46, 255};
    constexpr quorvant_ui::canvas::Rgba veil{150, 150, 150, 150};
    cu::CalcOrderView st;
    // No focus: only the badges of fields with a problem or missing from the order.
    {
        Recorder r;
        cu::paint_page(r, st, std::nullopt, &l, widgets, 1);
        EXPECT_TRUE(r.rects.empty());
        EXPECT_TRUE(r.paths.empty());
        // The number is the field's position in the order, counted from 1. Widgets a and other
        // don't calculate and get none.
        EXPECT_EQ(r.texts, (std::vector<std::string>{"1", "2", "3"}));
    }
    // Focus from the selection on total: total 2 wide, a and late 1 wide, the rest veiled;
    // a solid blue arrow from a and a dashed amber one from late.
    {
        Recorder r;
        cu::paint_page(r, st, std::string("total"), &l, widgets, 1);
        ASSERT_EQ(r.rects.size(), widgets.size());
        EXPECT_EQ(r.rects[0].width, 2.0f);
        // The widget's left edge is at 100 and the outline of the focused field starts one unit
        // outside it, at 99.
        EXPECT_EQ(r.rects[0].r.min.x, 99.0f);
        EXPECT_EQ(r.rects[0].stroke, blue);
        EXPECT_EQ(r.rects[1].width, 1.0f);
        EXPECT_EQ(r.rects[2].width, 1.0f);
        EXPECT_EQ(r.rects[3].fill, veil);
        // lonely neither reads total nor is read by it, so it is veiled like other, and its badge
        // 3 goes missing from the texts below.
        EXPECT_EQ(r.rects[4].fill, veil);
        EXPECT_EQ(r.heads, 2);
        ASSERT_FALSE(r.paths.empty());
        EXPECT_EQ(r.paths.front(), blue);
        // Each dash is a path of its own, so a dashed arrow must leave several amber entries where
        // the solid one leaves a single blue one.
        EXPECT_GT(std::count(r.paths.begin(), r.paths.end(), amber), 3);  // dashes
        EXPECT_EQ(r.texts, (std::vector<std::string>{"1", "2"}));
    }
    // The row hovered in the list wins; a self-read draws a loop arrow, solid red.
    {
        Recorder r;
        st.hovered = "late";
        // The selection still says total, but the hovered row decides. late then has two arrows:
        // the loop to itself and the one to total.
        cu::paint_page(r, st, std::string("total"), &l, widgets, 1);
        EXPECT_EQ(r.heads, 2);
        // Exactly one red path means the loop is drawn in one stroke, not in dashes.
        EXPECT_EQ(std::count(r.paths.begin(), r.paths.end(), red), 1);
        st.hovered.reset();
    }
    // Links off: as without a focus.
    {
        Recorder r;
        st.hide_links = true;
        // Hiding the links turns off outlines and veils as well, and all three badges come back
        // because nothing is veiled any more.
        cu::paint_page(r, st, std::string("total"), &l, widgets, 1);
        EXPECT_TRUE(r.rects.empty());
        EXPECT_EQ(r.texts.size(), 3u);
        st.hide_links = false;
    }
    // Badge radius: the widget height bounds it below by 5, the scale clamp above.
    const std::vector<std::pair<float, float>> scales = {{0.1f, 6.5f}, {0.5f, 6.5f}, {1, 8}, {3, 10}, {9, 10}};
    for (const auto& [scale, radius] : scales) {
        Recorder r;
        const std::vector<cu::PageWidget> tall = {{"total", 0, 0, 100, 100}};
        cu::paint_page(r, st, std::nullopt, &l, tall, scale);
        // The listing has three numbered fields but only total has a widget here, so there is one
        // circle. The radius is 8 at scale 1, stays at 6.5 from 0.5 downwards and at 10 from 3
        // upwards.
        ASSERT_EQ(r.circles.size(), 1u);
        EXPECT_FLOAT_EQ(r.circles[0].first, radius) << scale;
    }
    // No listing: nothing at all.
    Recorder none;
    cu::paint_page(none, st, std::string("total"), nullptr, widgets, 1);
    EXPECT_TRUE(none.rects.empty() && none.circles.empty());
}

// ---- the panel over real forms ----

namespace {

// The fixture with the calculation-order panel open and lookups into what it shows. doc() and
// listed() dereference the active tab, so load() has to come first.
struct Panel : Fixture {
    quorvant_ui::app::DocId load(const char* rel) {
        const auto id = open(std::filesystem::path(rel).filename().string(), corpus_bytes(rel));
        app->left_panel = st::LeftPanel::calculation_order();
        app->left_panel_open = true;
        // The panel is drawn while frames run; before this there is nothing of it in the access
        // tree to look up.
        run(3);
        return id;
    }
    const quorvant_engine::document::Document* doc() const { return app->tab_document(*app->active); }
    // Asks for the listing of the document as it is now, so call it again after a change. The
    // shared pointer lets a test keep an earlier listing for comparison.
    std::shared_ptr<const cu::Listed> listed() {
        return cu::listing(cu::view_state(app->docs[*app->active]), *doc());
    }
    // Needs the exact role and label and gives null when nothing matches. The pointer leads into
    // the current tree, so look the node up again after running frames.
    const qt::AccessNode* node(Role role, std::string_view label) const {
        for (const auto& n : h->tree().nodes())
            if (n.role == role && n.label == label) return &n;
        return nullptr;
    }
    // Looser than node(): any role, and the text may be just a part of a label.
    bool shows_text(std::string_view text) const {
        for (const auto& n : h->tree().nodes())
            if (n.label.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> order() {
        std::vector<std::string> out;
        for (const auto& f : listed()->order.calculated) out.push_back(f.name);
        return out;
    }
};

// Saves the document, lets qpdf check the file and reads the calculation order back as full field
// names. This shows what was really written, independently of the app's own model.
std::vector<std::string> saved_co(Panel& f, quorvant_ui::app::DocId id, quorvant_testkit::TempDir& dir) {
    const auto bytes = f.app->session.save_bytes(id);
    EXPECT_TRUE(bytes);
    // The expectation above only records the failure, so the early return is what keeps the
    // missing bytes from being dereferenced.
    if (!bytes) return {};
    const std::string file = dir.file("saved.pdf");
    quorvant_testkit::write_file(file, std::string_view(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size()));
    const auto check = quorvant_testkit::run_tool({"qpdf", "--check", file});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    const auto json = quorvant_testkit::run_tool({"qpdf", "--json", "--json-key=qpdf", file});
    const auto objects = nlohmann::json::parse(json.out)["qpdf"][1];
    // In qpdf's JSON a reference is a string such as "12 0 R". If an object of that name exists
    // its value is returned, anything else passes through, so direct and indirect entries are
    // handled alike.
    auto value = [&](const nlohmann::json& v) {
        return v.is_string() && objects.contains("obj:" + v.get<std::string>())
                   ? objects["obj:" + v.get<std::string>()]["value"]
                   : v;
    };
    const auto trailer = objects["trailer"]["value"];
    const auto root = value(trailer["/Root"]);
    const auto form = value(root["/AcroForm"]);
    std::vector<std::string> names;
    for (const auto& ref : value(form["/CO"])) {
        const auto fd = value(ref);
        std::string t = fd.value("/T", "");
        // qpdf marks text strings with "u:" in its JSON; without removing it the names would never
        // match those of the app.
        if (t.rfind("u:", 0) == 0) t = t.substr(2);
        // The full name: parents' partial names first.
        for (auto p = fd.contains("/Parent") ? value(fd["/Parent"]) : nlohmann::json(); p.is_object();
             p = p.contains("/Parent") ? value(p["/Parent"]) : nlohmann::json()) {
            std::string pt = p.value("/T", "");
            if (pt.rfind("u:", 0) == 0) pt = pt.substr(2);
            // Walks upwards, so each parent's name goes in front: a field COTDED below a parent T
            // becomes T.COTDED. The walk ends at a field without /Parent, where p is null and no
            // longer an object.
            t = pt + "." + t;
        }
        names.push_back(t);
    }
    return names;
}

}  // namespace

// Goes through the whole cycle on one form: what the panel reports, the fix as one undo step, the
// saved file, and the way back to the first order.
TEST(CalcOrderPanel, ARealFormShowsItsOrderFixesItInOneStepAndUndoesIt) {
    QV_REQUIRE_CORPUS();
    Panel f;
    const auto id = f.load("pdfjs/160F-2019.pdf");
    ASSERT_TRUE(f.doc());
    const auto l = f.listed();
    ASSERT_EQ(l->order.calculated.size(), 6u);
    const auto before = f.order();
    // The field that reads T.COTDED calculates first and shows an old value.
    std::size_t early = 99, cotded = 99;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i].starts_with("X.minusinterCOTDED")) early = i;
        if (before[i] == "T.COTDED") cotded = i;
    }
    ASSERT_LT(early, cotded);
    EXPECT_EQ(l->rows[early].badge, cu::RowBadge::TooEarly);
    std::vector<std::string> formulas;
    for (const auto& r : l->rows) formulas.push_back(r.formula);
    // The second formula comes from a field notation and keeps the backslashes before the dots as
    // written in the form.
    EXPECT_NE(std::find(formulas.begin(), formulas.end(), "= sum(N.REM1, N.REM2, N.REM3, N.REM4)"), formulas.end());
    EXPECT_NE(std::find(formulas.begin(), formulas.end(), "= N\\.CASS-N\\.CASSNONDED"), formulas.end());
    EXPECT_TRUE(f.shows_text("1 field shows an old value"));
    // The label is built as position, name and, if there is one, the value: "1. name: value". An
    // empty value drops the colon as well.
    EXPECT_TRUE(f.node(Role::ListItem, "1. " + before[0] + (l->rows[0].value.empty() ? "" : ": " + l->rows[0].value)));

    const auto undo_before = f.doc()->editor->undo.size();
    const qt::AccessNode* fix = f.node(Role::Button, "Fix order");
    ASSERT_TRUE(fix);
    f.h->click(fix->bounds.center());
    f.run(3);
    // This stops the test if no step was added, since back() on the next line needs a non-empty
    // list.
    ASSERT_EQ(f.doc()->editor->undo.size(), undo_before + 1);
    EXPECT_EQ(f.doc()->editor->undo.back().label.text, "Set calculation order");
    const auto after = f.order();
    // Compares positions by name, because the indices found earlier belong to the old order.
    EXPECT_LT(std::find(after.begin(), after.end(), "T.COTDED") - after.begin(),
              std::find(after.begin(), after.end(), before[early]) - after.begin());
    EXPECT_TRUE(f.shows_text("Every field calculates after the fields it reads."));
    ASSERT_TRUE(f.node(Role::Button, "Undo"));

    quorvant_testkit::TempDir dir;
    // Without qpdf only the check of the saved file is left out; the undo part below still runs.
    if (quorvant_testkit::run_tool({"qpdf", "--version"}).exit_code != -1) {
        const auto co = saved_co(f, id, dir);
        // The names in the file must equal the order shown in the panel, element by element.
        EXPECT_EQ(co, after);
    }

    // "Undo" runs the undo command (the fixture's shell records it; the real handler then
    // puts the saved order back).
    f.commands.clear();
    f.h->click(f.node(Role::Button, "Undo")->bounds.center());
    f.run(3);
    ASSERT_FALSE(f.commands.empty());
    EXPECT_EQ(f.commands.back().first, "edit.undo");
    // The click has only been recorded so far and the document is unchanged; the handler called
    // here does the undoing.
    ASSERT_TRUE(quorvant_ui::app::handlers::run(*f.app, "edit.undo", {}));
    f.run(3);
    EXPECT_EQ(f.order(), before);
    EXPECT_FALSE(f.node(Role::Button, "Undo"));
}

// Alt with an arrow key moves the row of the current field by one place. At the ends the key must
// neither change the order nor leave an empty undo step.
TEST(CalcOrderPanel, KeyboardMoveAtBothEndsAndInTheMiddle) {
    QV_REQUIRE_CORPUS();
    Panel f;
    f.load("pdfjs/160F-2019.pdf");
    const auto start = f.order();
    auto& view = f.app->docs[*f.app->active];
    auto press = [&](qt::Key key) {
        f.h->key(key, qt::Modifiers::alt_only());
        f.run(3);
    };
    // First row: Alt+Up moves nothing; Alt+Down moves it one place.
    view.prepare.current = quorvant_ui::canvas::WidgetRef{start[0], 0};
    f.run(2);
    const auto undo0 = f.doc()->editor->undo.size();
    press(qt::Key::ArrowUp);
    EXPECT_EQ(f.order(), start);
    EXPECT_EQ(f.doc()->editor->undo.size(), undo0);
    press(qt::Key::ArrowDown);
    auto moved = start;
    // Expected result: the first two names change places and the others stay.
    std::swap(moved[0], moved[1]);
    EXPECT_EQ(f.order(), moved);
    // Last row: Alt+Down moves nothing.
    view.prepare.current = quorvant_ui::canvas::WidgetRef{moved.back(), 0};
    f.run(2);
    // Counted afresh, because the move above added a step of its own.
    const auto undo1 = f.doc()->editor->undo.size();
    press(qt::Key::ArrowDown);
    EXPECT_EQ(f.order(), moved);
    EXPECT_EQ(f.doc()->editor->undo.size(), undo1);
}

TEST(CalcOrderPanel, ADocumentThatMayNotChangeShowsEverythingButOffersNoMove) {
    QV_REQUIRE_CORPUS();
    Panel f;
    f.load("pdfjs/issue9972-1.pdf");
    ASSERT_TRUE(f.doc());
    // The premise of the test: this document refuses changes, so whatever the panel offers must
    // have no effect.
    EXPECT_FALSE(cu::editable(*f.doc()));
    const auto l = f.listed();
    // With neither calculated fields nor stale entries the panel shows its empty text, and there
    // is nothing further to look at.
    if (l->order.calculated.empty() && l->order.stale.empty()) {
        EXPECT_TRUE(f.shows_text("No field in this form calculates its value yet."));
        return;
    }
    EXPECT_TRUE(f.shows_text("Calculation order"));
    EXPECT_FALSE(f.shows_text("Drag a field to move it"));
    EXPECT_FALSE(f.node(Role::Button, std::string("Earlier in calculation order: ") + l->order.calculated[0].name));
    // The button may or may not be shown here. If it is, a click must leave the undo list as it
    // was.
    if (const auto* fix = f.node(Role::Button, "Fix order")) {
        const auto undo = f.doc()->editor->undo.size();
        f.h->click(fix->bounds.center());
        f.run(3);
        EXPECT_EQ(f.doc()->editor->undo.size(), undo);
    }
}

TEST(CalcOrderPanel, NoDocumentAndTheCommand) {
    // No document is loaded, so only the lookups in the access tree may be used here.
    Panel f;
    f.app->left_panel = st::LeftPanel::calculation_order();
    f.app->left_panel_open = true;
    f.run(3);
    EXPECT_TRUE(f.shows_text("Open a document first"));
    // The panel must explain that a document is needed and not show a notice that the feature is
    // unavailable.
    EXPECT_FALSE(f.shows_text("isn't available yet"));
}

}  // namespace calc_order_test
