// The comment tools (markup of a selection at once, the Comments panel the first time), the
// document-wide comment commands, and the form, fill-and-sign and signature commands.

#include "rig.hpp"
#include "quorvant_engine/view_settings.hpp"
#include "quorvant_ui/tools/sign_ui/draft.hpp"

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace comment_form_test {

namespace {

using namespace handlers_test;
using quorvant_ui::tools::comments::CommentTool;
using quorvant_ui::tools::comments::ToolStyle;
using quorvant_ui::app::SavedSig;
using quorvant_ui::state::ActiveTool;
using quorvant_ui::state::LeftPanel;
using quorvant_ui::state::RightPanel;
using Tool = ActiveTool::Kind;

// A selection on `page` whose quadrilateral the page input would report.
void select_text(Rig& r, std::uint64_t page) {
    namespace sel = quorvant_ui::canvas::selection;
    // The area is in displayed points with y running down, and the quadrilateral in the stub below
    // is the same box in PDF space with y running up. On a 792-point page the top edge 100 becomes
    // 792 - 100 = 692 and the bottom edge 112 becomes 680. Change one set of numbers and the other
    // has to follow.
    r.app->docs[0].selection = sel::Selection{sel::Selection::Area{page, {72, 100, 200, 112}}};
    // The hook of this rig is replaced, so the blank test pages need no text for a selection to
    // cover.
    r.app->services().commands.selection_quads = [](QuorvantApp& a, std::size_t tab) {
        std::vector<quorvant_ui::app::SelectionQuads> out;
        // Reads the selection at call time instead of capturing it, so once a command has cleared
        // it the hook reports no quads.
        if (const auto& s = a.docs[tab].selection) {
            // Corner order is top left, top right, bottom left, bottom right, eight numbers for
            // one quad. The page comes from the selection, while the numbers stay fixed.
            out.push_back({s->page(), {72, 692, 200, 692, 72, 680, 200, 680}});
        }
        return out;
    };
}

TEST(CommentCommands, HighlightMarksTheSelectionUpAtOnce) {
    Rig r;
    // The checks below read the edit collected in r.edits, not a changed document.
    r.apply_for_real = false;
    r.open_pages(3);
    r.app->comment_prefs.author = "Ada";
    select_text(r, 1);
    ASSERT_TRUE(r.app->execute("comment.highlight"));
    // The second number is the comment tool's kind. Highlight is 2, and the table in the next test
    // carries on with underline at 3.
    EXPECT_EQ(r.app->tool, (ActiveTool{Tool::Comment, 2}));
    // Marking up uses the selection up. Left in place, it would be marked a second time by the
    // next markup command.
    EXPECT_FALSE(r.app->docs[0].selection);
    ASSERT_EQ(r.edits.size(), 1u);
    const auto& a = std::get<e::AddAnnotation>(r.edits[0].value).annotation;
    const auto& markup = std::get<quorvant_annot::shape::Markup>(a.shape);
    EXPECT_EQ(markup.kind, quorvant_annot::MarkupKind::Highlight);
    // Page indexes count from zero, so this is the second of three pages. Selecting a page other
    // than the first shows that the index is carried through and not left at a default.
    EXPECT_EQ(a.page, 1u);
    EXPECT_EQ(a.author, "Ada");
    EXPECT_EQ(a.contents, "");
    EXPECT_EQ(a.color, (quorvant_annot::Rgb{1, 0.94, 0}));  // the highlight tool's default
    EXPECT_FALSE(a.fill);
    EXPECT_EQ(a.opacity, 1);
    EXPECT_EQ(a.width, 1);
    // Displayed y runs down from the top of a 792-point page.
    ASSERT_EQ(markup.quads.size(), 1u);
    // The first corner is enough to show that the hook's quad arrives in PDF space: x stays 72 and
    // y is 692, not the displayed 100.
    EXPECT_NEAR(markup.quads[0][0], 72, 1e-3);
    EXPECT_NEAR(markup.quads[0][1], 792 - 100, 1e-3);
    EXPECT_EQ(r.app->right_panel, RightPanel::Comments);
    // last_tools holds one remembered tool for each group, and slot 1 is the group that underline,
    // strikeout and squiggly share in the table below.
    EXPECT_EQ(r.app->comment_prefs.last_tools[1], CommentTool::Highlight);
}

TEST(CommentCommands, ToolsTable) {
    struct Row {
        const char* id;
        std::uint8_t kind;
        std::uint8_t group;
        // True for tools that turn an existing selection into an edit at once. The others just
        // become active, add no edit and leave the selection alone, even caret and replace, which
        // share group 1 with the markup tools.
        bool marks_up;
    };
    const Row rows[] = {
        {"comment.note", 0, 0, false},      {"comment.underline", 3, 1, true},
        {"comment.strikeout", 4, 1, true},  {"comment.squiggly", 5, 1, true},
        {"comment.ink", 6, 2, false},       {"comment.cloud", 13, 2, false},
        {"comment.callout", 14, 0, false},  {"comment.caret", 15, 1, false},
        {"comment.replace", 16, 1, false},  {"comment.eraser", 18, 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // A fresh rig for each row keeps the remembered tools, the edits and the selection of one
        // command out of the next.
        Rig r;
        r.apply_for_real = false;
        r.open_pages(2);
        // The result is dereferenced unchecked, so a row has to use a kind that from_index knows.
        const CommentTool tool = *CommentTool::from_index(row.kind);
        // Color, opacity 0.5 and width 2 all differ from what the highlight test sees without a
        // stored style (opacity 1, width 1), so a handler that ignored the preference would fail
        // below.
        r.app->comment_prefs.styles = {ToolStyle{tool, std::nullopt, {0, 0, 1}, 0.5, 2}};
        select_text(r, 0);
        ASSERT_TRUE(r.app->execute(row.id));
        EXPECT_EQ(r.app->tool, (ActiveTool{Tool::Comment, row.kind}));
        EXPECT_EQ(r.app->comment_prefs.last_tools[row.group], tool);
        EXPECT_EQ(r.edits.size(), row.marks_up ? 1u : 0u);
        EXPECT_EQ(r.app->docs[0].selection.has_value(), !row.marks_up);
        // EXPECT_EQ above lets the test go on after a failure, so the second condition keeps
        // edits[0] from being read out of an empty vector.
        if (row.marks_up && !r.edits.empty()) {
            const auto& a = std::get<e::AddAnnotation>(r.edits[0].value).annotation;
            // Markup kinds run in the same order as the tool kinds but start two lower: underline
            // 3 gives 1, strikeout 4 gives 2, squiggly 5 gives 3.
            EXPECT_EQ(std::to_underlying(std::get<quorvant_annot::shape::Markup>(a.shape).kind),
                      row.kind - 2);
            EXPECT_EQ(a.color, (quorvant_annot::Rgb{0, 0, 1}));  // the preferred style
            EXPECT_EQ(a.opacity, 0.5);
            EXPECT_EQ(a.width, 2);
        }
    }
}

TEST(CommentCommands, TheCommentsPanelAppearsOnlyTheFirstTime) {
    Rig r;
    r.open_pages(1);
    ASSERT_TRUE(r.app->execute("comment.note"));
    EXPECT_EQ(r.app->right_panel, RightPanel::Comments);
    // The user closes it: later tools leave it closed.
    quorvant_ui::menus::choose_right_panel(*r.app, std::nullopt);
    ASSERT_TRUE(r.app->execute("comment.ink"));
    EXPECT_FALSE(r.app->right_panel);
    // Another panel shown stays in place.
    Rig o;
    // A second rig is needed because the first has already had its one automatic opening. Here the
    // chance is still unused, and the panel on show wins over it.
    o.open_pages(1);
    o.app->right_panel = RightPanel::Bookmarks;
    ASSERT_TRUE(o.app->execute("comment.note"));
    EXPECT_EQ(o.app->right_panel, RightPanel::Bookmarks);
}

TEST(CommentCommands, DocumentWideCommands) {
    Rig r;
    r.apply_for_real = false;
    r.open_pages(2);
    // Goes straight to the handler, past the enabled check that execute makes first. The last
    // argument names the tab, here the first one.
    EXPECT_TRUE(r.app->services().handle_command(*r.app, "comment.flatten", {0}));
    ASSERT_EQ(r.edits.size(), 1u);
    const auto& f = std::get<e::Flatten>(r.edits[0].value);
    // form.flatten makes the same edit type, so the two flags are what tells the commands apart:
    // comments on and fields off here, and comments off there.
    EXPECT_TRUE(f.comments);
    EXPECT_FALSE(f.fields);
    EXPECT_EQ(r.edits[0].label().text, "Flatten comments");
    EXPECT_TRUE(r.app->services().handle_command(*r.app, "comment.export", {0}));
    EXPECT_TRUE(r.app->execute("comment.import"));
    EXPECT_TRUE(r.app->services().handle_command(*r.app, "comment.summarize", {0}));
    EXPECT_EQ(r.dialog(), "SummarizeComments");
    EXPECT_TRUE(r.app->execute("comment.stamp"));
    EXPECT_EQ(r.app->left_panel, LeftPanel::of_tool("stamp"));
    EXPECT_TRUE(r.app->left_panel_open);
    EXPECT_TRUE(r.app->execute("measure.area"));
    // Calls are logged in the order they were made. The true passed to the export dialog marks
    // comment data, since form.export_data opens the same dialog with false. Flatten, summarize
    // and stamp leave no entry because they reach no logged service.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"export_data_dialog(true)", "import_data_dialog",
                                                 "measure_command(measure.area)"}));
}

TEST(CommentCommands, HideAllTwiceShowsTheCommentsAgain) {
    Rig r;
    r.open_pages(1);
    bool hidden = false;
    int invalidations = 0;
    auto& c = r.app->services().commands;
    c.hides_comments = [&](QuorvantApp&, quorvant_ui::app::DocId) { return hidden; };
    // Keeps to the setter's contract of returning whether the flag changed. The counter goes up on
    // each call, changed or not, so the final 2 proves one setter call for each command.
    c.set_hide_comments = [&](QuorvantApp&, quorvant_ui::app::DocId, bool on) {
        const bool changed = on != hidden;
        hidden = on;
        ++invalidations;
        return changed;
    };
    ASSERT_TRUE(r.app->execute("comment.hide_all"));
    EXPECT_TRUE(hidden);
    // The same command has to read the current state through hides_comments and ask for the
    // opposite: false to true the first time, true to false now.
    ASSERT_TRUE(r.app->execute("comment.hide_all"));
    EXPECT_FALSE(hidden);
    EXPECT_EQ(invalidations, 2);
}

// Without stand-ins the command reaches the engine's flag for the active document, and the
// view drops its pictures each time.
TEST(CommentCommands, HideAllSetsTheDocumentsOwnFlag) {
    Rig r;
    r.open_pages(1);
    const auto doc = r.app->docs[0].doc;
    // Taken before the first command, since the last check compares against it. Each toggle has to
    // raise the document's change counter by one, hiding and showing alike.
    const auto before = r.app->session.find(doc).value()->changes;
    ASSERT_TRUE(r.app->execute("comment.hide_all"));
    EXPECT_TRUE(quorvant_engine::session::hides_comments(r.app->session, doc));
    // The default hook and the engine have to agree, because the command decides from the hook
    // which way to toggle.
    EXPECT_TRUE(r.app->services().commands.hides_comments(*r.app, doc));
    ASSERT_TRUE(r.app->execute("comment.hide_all"));
    EXPECT_FALSE(quorvant_engine::session::hides_comments(r.app->session, doc));
    EXPECT_EQ(r.app->session.find(doc).value()->changes, before + 2);
    EXPECT_FALSE(r.app->toast) << "nothing is unavailable any more";
}

TEST(FormCommands, FieldToolsAndTheirHints) {
    const std::pair<const char*, const char*> rows[] = {
        {"form.add.text", "text field"},       {"form.add.text_table", "text field table"},
        {"form.add.checkbox", "checkbox"},     {"form.add.radio", "radio button"},
        {"form.add.combo", "drop-down list"},  {"form.add.list", "list box"},
        {"form.add.button", "button"},         {"form.add.image", "image field"},
        {"form.add.date", "date field"},       {"form.add.signature", "digital signature"},
    };
    // The tool number is the row's position, from 0 for the text field to 9 for the signature.
    // Reordering the rows or putting one in the middle shifts the expected numbers of those after
    // it.
    std::uint32_t kind = 0;
    for (const auto& [id, label] : rows) {
        SCOPED_TRACE(id);
        Rig r;
        r.open_pages(1);
        // A field being typed in is set up so that the check below can see the command end it.
        r.app->docs[0].forms.focus = quorvant_ui::tools::forms_ui::Focus{.field_name = "name", .text = "typed"};
        // The field tools need changes allowed; they run as the handlers see them.
        ASSERT_TRUE(r.app->execute(id));
        EXPECT_EQ(r.app->tool, (ActiveTool{Tool::Field, kind}));
        EXPECT_EQ(r.app->left_panel, LeftPanel::of_tool("form"));
        EXPECT_TRUE(r.app->left_panel_open);
        EXPECT_FALSE(r.app->docs[0].forms.focus);
        EXPECT_EQ(r.toast(), std::string("Click on the page to add a ") + label +
                                 ", or drag to set its size");
        ++kind;
    }
}

TEST(FormCommands, FillAndSignAndTheSavedSignature) {
    Rig r;
    r.open_pages(1);
    // Both drafts are filled from this name: the signature takes it whole, the initials take the
    // first letter of each word, so three words give "AKL".
    r.app->comment_prefs.author = "Ada King Lovelace";
    // No saved signature: the dialog opens for a signature.
    ASSERT_TRUE(r.app->execute("sign.fill.signature"));
    EXPECT_EQ(r.app->tool, (ActiveTool{Tool::Fill, 6}));
    EXPECT_EQ(r.dialog(), "Signature");
    EXPECT_FALSE(r.app->sig_draft.initials);
    EXPECT_EQ(r.app->sig_draft.text, "Ada King Lovelace");
    // With one it only selects the tool.
    r.app->dialog.reset();
    r.app->saved_signature = SavedSig{SavedSig::Typed{"A. Lovelace"}};
    // The dialog was reset just before. Without that, the one left from the first call would still
    // be there and the next check would fail.
    ASSERT_TRUE(r.app->execute("sign.fill.signature"));
    EXPECT_FALSE(r.app->dialog);
    // Initials change without saved initials: prefilled from the name.
    ASSERT_TRUE(r.app->execute("sign.fill.initials.change"));
    EXPECT_EQ(r.dialog(), "Signature");
    EXPECT_TRUE(r.app->sig_draft.initials);
    EXPECT_EQ(r.app->sig_draft.text, "AKL");
    ASSERT_TRUE(r.app->execute("sign.fill.signature.change"));
    // The draft held "AKL" from the step before, so this shows that it is filled afresh, and that
    // a saved signature goes before the author's name.
    EXPECT_EQ(r.app->sig_draft.text, "A. Lovelace");
    ASSERT_TRUE(r.app->execute("sign.fill.signature.remove"));
    EXPECT_FALSE(r.app->saved_signature);
    r.app->saved_initials = SavedSig{SavedSig::Typed{"AL"}};
    ASSERT_TRUE(r.app->execute("sign.fill.initials.remove"));
    EXPECT_FALSE(r.app->saved_initials);
    // The change commands left their dialog open. It is cleared so that the last check speaks for
    // the check mark tool alone.
    r.app->dialog.reset();
    ASSERT_TRUE(r.app->execute("sign.fill.check"));
    EXPECT_EQ(r.app->tool, (ActiveTool{Tool::Fill, 1}));
    EXPECT_FALSE(r.app->dialog);
}

TEST(FormCommands, Signing) {
    Rig r;
    r.open_pages(4);
    // The last of four pages, counted from zero, so a draft that fell back to the first page would
    // be noticed.
    r.app->docs[0].page = 3;
    ASSERT_TRUE(r.app->execute("sign.digital"));
    EXPECT_EQ(r.app->tool, (ActiveTool{Tool::Sign, 0}));
    EXPECT_EQ(r.toast(), "Drag to draw the area where the signature should appear.");
    ASSERT_TRUE(r.app->execute("sign.certify"));
    // Signing and certifying share one tool, and the number tells them apart: 0 signs, 1
    // certifies. Both wait for a drawn rectangle, while the invisible variant below fills in its
    // draft at once.
    EXPECT_EQ(r.app->tool, (ActiveTool{Tool::Sign, 1}));
    ASSERT_TRUE(r.app->execute("sign.certify_invisible"));
    // Certifying without a rectangle: an invisible signature on the current page, level 2.
    ASSERT_TRUE(r.app->sign_draft);
    EXPECT_EQ(r.app->sign_draft->page, 3u);
    EXPECT_TRUE(r.app->sign_draft->certify);
    EXPECT_FALSE(r.app->sign_draft->visible());
    EXPECT_EQ(r.app->sign_draft->docmdp, 2);
    std::vector<std::vector<std::uint8_t>> handed;
    // Any bytes will do, since the test compares only that the same list comes back.
    r.app->session.set_trusted_certificates({{1, 2, 3}});
    r.app->services().commands.apply_trusted_certificates =
        [&](QuorvantApp&, std::vector<std::vector<std::uint8_t>> c) { handed = std::move(c); };
    ASSERT_TRUE(r.app->execute("sign.validate"));
    // The session's own list is handed back: the application keeps no copy.
    EXPECT_EQ(handed, (std::vector<std::vector<std::uint8_t>>{{1, 2, 3}}));
    EXPECT_EQ(r.app->right_panel, RightPanel::Signatures);
}

TEST(FormCommands, PrepareDetectsFieldsOnlyWithoutFields) {
    Rig r;
    r.open_pages(2);
    ASSERT_TRUE(r.app->execute("form.prepare"));
    EXPECT_EQ(r.app->left_panel, LeftPanel::of_tool("form"));
    EXPECT_EQ(r.app->right_panel, RightPanel::Fields);
    // Preparing a form sets both panels and then starts detection, because this document has no
    // fields yet.
    EXPECT_EQ(r.calls, std::vector<std::string>{"detect_fields"});

    // A document with a field: no detection.
    Rig f;
    f.open_pages(2);
    // The vector is built with a count of one, so it holds a single default field. That it is not
    // empty is enough to stop detection. The list is shared and const, so it is replaced whole and
    // not added to.
    f.app->tab_document(0)->fields =
        std::make_shared<const std::vector<quorvant_forms::Field>>(1);
    ASSERT_TRUE(f.app->execute("form.prepare"));
    EXPECT_TRUE(f.calls.empty());
}

TEST(FormCommands, TabOrderCoversEveryPageOfACorpusForm) {
    // Stands first because everything after it depends on a file from the corpus directory.
    QV_REQUIRE_CORPUS();
    Rig r;
    const auto path = quorvant_testkit::corpus_dir() / "qpdf/form-document-defaults.pdf";
    r.open("form.pdf", quorvant_testkit::read_file(path.string()));
    const std::pair<const char*, std::uint8_t> rows[] = {
        {"form.tab_order.row", 0}, {"form.tab_order.column", 1}, {"form.tab_order.structure", 2}};
    for (const auto& [id, order] : rows) {
        // One rig serves all three orders, so the edits of the last pass are dropped to keep the
        // count below at one.
        r.edits.clear();
        // Enabled once the engine reads the form's fields; the handler is the same either way.
        ASSERT_TRUE(r.app->services().handle_command(*r.app, id, {0})) << r.toast();
        ASSERT_EQ(r.edits.size(), 1u);
        const auto& t = std::get<e::SetTabOrder>(r.edits[0].value);
        EXPECT_EQ(t.order, order);
        // The edit lists all three pages of the form, though the command was given no page: the
        // order is set for the document, not just for the page on view.
        EXPECT_EQ(t.pages, (e::Pages{0, 1, 2}));
        EXPECT_EQ(r.edits[0].label().text, "Set tab order");
    }
}

TEST(FormCommands, ClearFlattenCalculationOrderAndProperties) {
    Rig r;
    r.apply_for_real = false;
    r.open_pages(1);
    // A reference into docs, used to the end of the test, which is why no other document is opened
    // or closed after this line.
    auto& v = r.app->docs[0];
    v.forms.focus = quorvant_ui::tools::forms_ui::Focus{.field_name = "f", .text = "x"};
    // Calls the handler directly for the first tab, so commands that execute might hold back on
    // this plain document can still be tested.
    auto handle = [&](const char* id) {
        return r.app->services().handle_command(*r.app, id, {0});
    };
    ASSERT_TRUE(handle("form.clear"));
    EXPECT_FALSE(v.forms.focus);
    ASSERT_EQ(r.edits.size(), 1u);
    // No particular fields are named in the edit.
    EXPECT_FALSE(std::get<e::ClearForm>(r.edits[0].value).fields);
    EXPECT_EQ(r.edits[0].label().text, "Clear form");
    ASSERT_TRUE(handle("form.flatten"));
    ASSERT_EQ(r.edits.size(), 2u);
    EXPECT_EQ(r.edits[1].label().text, "Flatten form fields");
    EXPECT_FALSE(std::get<e::Flatten>(r.edits[1].value).comments);

    // All three states are set to the opposite of what the command should leave behind, so each
    // check below proves a change: preview off, organize off, left panel open.
    r.app->form_preview = true;
    v.organize = true;
    r.app->left_panel_open = false;
    ASSERT_TRUE(handle("form.calculation_order"));
    EXPECT_EQ(r.app->left_panel, LeftPanel::calculation_order());
    EXPECT_FALSE(r.app->form_preview);
    EXPECT_FALSE(v.organize);
    EXPECT_TRUE(r.app->left_panel_open);

    // With no current field the command still counts as handled but opens nothing. The empty log
    // also shows that the clear, flatten and calculation order commands above called no logged
    // service.
    ASSERT_TRUE(handle("form.field.properties"));
    EXPECT_TRUE(r.calls.empty());
    v.prepare.current = quorvant_ui::canvas::WidgetRef{"Name", 2};
    ASSERT_TRUE(handle("form.field.properties"));
    EXPECT_EQ(r.calls, std::vector<std::string>{"open_field_props(Name, 2)"});
    for (const char* id : {"form.import_data", "form.export_data", "form.merge_data", "form.detect"}) {
        ASSERT_TRUE(handle(id)) << id;
    }
    // The log is not cleared between steps, so the properties call from above stays in front of
    // the four made by the loop.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"open_field_props(Name, 2)", "import_data_dialog",
                                                 "export_data_dialog(false)", "merge_data_dialog",
                                                 "detect_fields"}));
}

}  // namespace

}  // namespace comment_form_test
