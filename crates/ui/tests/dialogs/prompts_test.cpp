// The password, save, link and full-screen prompts in frames, found through the accessibility
// tree, with the real engine opening an encrypted corpus file.

#include "dialogs_fixture.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_toolkit/window.hpp"
#include "quorvant_ui/dialogs/prompts.hpp"
#include "app/link_opener.hpp"


namespace dialogs_test {

namespace prompts_test {

namespace {

namespace p = quorvant_ui::dialogs::prompts;
using quorvant_ui::app::CloseRequest;

// Counts the addresses handed to the desktop's opener while it lives, opening none.
struct CountedOpener {
    int opened = 0;
    // The opener that was in place before, held so the destructor can put it back.
    quorvant_ui::app::link_opener::Start kept;
    CountedOpener() {
        // exchange_start installs the counting function and returns the one it replaces. The
        // function captures `this`, so the object must stay where it is while installed. The tests
        // declare it before their Fixture, which makes it outlive the app that calls it.
        kept = quorvant_ui::app::link_opener::exchange_start(
            [this](std::string, std::function<void(int)> finished) {
                ++opened;
                // Answers within the call itself, so the caller isn't left waiting for a desktop
                // opener that was never started.
                finished(0);
            });
    }
    ~CountedOpener() { quorvant_ui::app::link_opener::exchange_start(std::move(kept)); }
};

// Null when no password field is on screen. The pointer belongs to the tree of the current frame,
// so the tests ask again after a step instead of keeping an old one.
const qt::AccessNode* password_field(const Fixture& f) {
    return f.h->tree().find(Role::TextField, "Password");
}

// Wrong, then right: the prompt comes back with its error and an empty field, and the typed
// text never shows in the tree or the toast.
TEST(PasswordPrompt, WrongThenRightOpensTheDocument) {
    QV_REQUIRE_CORPUS();
    const auto path = quorvant_testkit::corpus_dir() / "qpdf/enc-R3_V2_U_view_O_master.pdf";
    Fixture f;
    f.run(2);
    // Pending means the call returns before the file is read. The prompt turns up in a later
    // frame, hence the wait with until() instead of a fixed number of frames.
    ASSERT_EQ(f.app->open_path_then(path.string(), std::nullopt),
              quorvant_ui::app::OpenOutcome::Pending);
    ASSERT_TRUE(f.until([&] { return f.shows(Role::Label, "Password required"); }));
    f.run(2);
    const qt::AccessNode* field = password_field(f);
    ASSERT_TRUE(field);
    // Typing names no field: it goes to whatever has the focus. Without the focus here the
    // password below would land nowhere.
    EXPECT_TRUE(f.h->ctx().has_focus(field->id)) << "the field takes the focus";
    f.h->type("wrong");
    f.step();
    ASSERT_TRUE(password_field(f));
    EXPECT_EQ(password_field(f)->value_text, "") << "the typed text stays out of the tree";
    f.h->key(qt::Key::Enter);
    f.step();
    // The state and the label are awaited together, since the password is tried outside the frame
    // that took Enter and the error is drawn in a frame after its result.
    ASSERT_TRUE(f.until([&] {
        return f.app->password_prompt && f.app->password_prompt->error &&
               f.shows(Role::Label, "Incorrect password. Try again.");
    }));
    // The field has to be emptied before the second try. The next text is typed without clearing
    // anything, so leftovers would submit \"wrongview\" instead of \"view\".
    EXPECT_EQ(f.app->password_prompt->typed, "");
    EXPECT_TRUE(f.app->docs.empty());
    f.run(2);
    f.h->type("view");
    f.step();
    f.h->key(qt::Key::Enter);
    ASSERT_TRUE(f.until([&] { return !f.app->docs.empty(); }));
    EXPECT_FALSE(f.app->password_prompt);
    const auto* doc = f.app->tab_document(0);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->info.pages.size(), 30u);  // pdfinfo -upw view: 30 pages
    // A missing toast passes as an empty text. The file name also contains \"view\", so a toast
    // that named the file would fail here just as one that leaked the password would.
    EXPECT_EQ(f.app->toast.value_or("").find("view"), std::string::npos);
    EXPECT_EQ(f.app->toast.value_or("").find("wrong"), std::string::npos);
}

TEST(PasswordPrompt, EnterWithAnEmptyFieldSubmitsAnEmptyPasswordAndEscapeCancels) {
    QV_REQUIRE_CORPUS();
    const auto path = quorvant_testkit::corpus_dir() / "qpdf/enc-R3_V2_U_view_O_master.pdf";
    Fixture f;
    f.run(2);
    (void)f.app->open_path_then(path.string(), std::nullopt);
    ASSERT_TRUE(f.until([&] { return f.shows(Role::Label, "Password required"); }));
    f.run(2);
    // Nothing was typed, so this submits the empty text. The file's user password is \"view\", so
    // the try is refused and the prompt comes back with its error.
    f.h->key(qt::Key::Enter);
    ASSERT_TRUE(f.until([&] { return f.app->password_prompt && f.app->password_prompt->error; }))
        << "an empty password is a password, and a wrong one";
    f.run(2);
    f.h->key(qt::Key::Escape);
    f.step();
    EXPECT_FALSE(f.app->password_prompt);
    EXPECT_TRUE(f.app->docs.empty());
}

// Clicks outside the prompt (the window's corners, where its own buttons sit, and beside the
// frame) leave it open with what was typed; Cancel then says which file was not opened.
TEST(PasswordPrompt, StaysUntilAnsweredAndACancelSaysWhichFileWasNotOpened) {
    QV_REQUIRE_CORPUS();
    const auto path = quorvant_testkit::corpus_dir() / "qpdf/enc-R3_V2_U_view_O_master.pdf";
    Fixture f;
    f.run(2);
    (void)f.app->open_path_then(path.string(), std::nullopt);
    ASSERT_TRUE(f.until([&] { return f.shows(Role::Label, "Password required"); }));
    f.run(2);
    f.h->type("vi");
    f.step();
    const qt::Rect screen = f.h->ctx().input().screen_rect;
    // In order: the top right corner, the top left corner, the left side at middle height and the
    // middle of the bottom edge. Each point lies a few units inside the window, so the click does
    // reach it.
    for (const qt::Vec2 at : {qt::Vec2{screen.max.x - 4, 4}, qt::Vec2{4, 4},
                              qt::Vec2{screen.min.x + 10, screen.center().y},
                              qt::Vec2{screen.center().x, screen.max.y - 4}}) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        f.h->click(at);
        f.run(2);
        ASSERT_TRUE(f.app->password_prompt) << "a click outside closed the prompt";
        EXPECT_TRUE(f.shows(Role::Label, "Password required"));
        // A prompt that closed and was put up again would pass the label check but lose its text,
        // so the typed letters are compared too.
        EXPECT_EQ(f.app->password_prompt->typed, "vi");
    }
    EXPECT_TRUE(f.app->docs.empty());
    f.click(Role::Button, "Cancel");
    f.run(2);
    EXPECT_FALSE(f.app->password_prompt);
    EXPECT_TRUE(f.app->docs.empty());
    // The toast names the file without its directory, although the full path was given to
    // open_path_then.
    EXPECT_EQ(f.app->toast.value_or(""), "enc-R3_V2_U_view_O_master.pdf wasn't opened");
}

TEST(SavePrompt, NamesAreShortenedByCharacters) {
    const std::string e = "\u00e9";  // two bytes, one character
    std::string e80, e81;
    // 80 characters but 160 bytes: a limit counted in bytes would shorten this name, and a cut at
    // a byte position could split a character.
    for (int i = 0; i < 80; ++i) e80 += e;
    e81 = e80 + "x";
    std::string tail;
    for (int i = 0; i < 19; ++i) tail += e;
    std::string head;
    for (int i = 0; i < 59; ++i) head += e;
    // Names of up to 80 characters stay whole. A longer one keeps its first 59 and last 20 around
    // an ellipsis, 59 + 1 + 20 = 80. In the second row 59 + 2 + 20 = 81 characters, so the two b's
    // give way to the ellipsis. In the fourth the last 20 are 19 accented letters and the x.
    const std::pair<std::string, std::string> rows[] = {
        {std::string(80, 'a'), std::string(80, 'a')},
        {std::string(59, 'a') + std::string(2, 'b') + std::string(20, 'c'),
         std::string(59, 'a') + "\u2026" + std::string(20, 'c')},
        {e80, e80},
        {e81, head + "\u2026" + tail + "x"},
        {"", ""},
    };
    for (const auto& [name, shown] : rows) EXPECT_EQ(p::shorten_name(name), shown) << name;
}

TEST(SavePrompt, AsksAboutTheDocumentAndEscapeCancels) {
    Fixture f;
    const std::string name = std::string(70, 'n') + "-report-2026.pdf";  // 86 characters
    const auto id = f.open(name, pdf_with_info({}));
    f.run(2);
    // Setting the request is enough to bring up the prompt: the next frames draw it from this
    // field, and clearing the field takes it away.
    f.app->close_request = CloseRequest::document(id);
    f.run(2);
    // With 86 characters the name is over the limit, so the title carries the shortened form: 59
    // n's, the ellipsis, then the last 20 characters \"nnnn-report-2026.pdf\".
    const std::string title =
        "Save changes to \u201c" + p::shorten_name(name) + "\u201d before closing?";
    EXPECT_TRUE(f.shows(Role::Label, title));
    EXPECT_TRUE(f.shows(Role::Button, "Don't save"));
    f.h->key(qt::Key::Escape);
    f.step();
    EXPECT_FALSE(f.app->close_request);
    EXPECT_EQ(f.app->docs.size(), 1u);
}

TEST(SavePrompt, ARequestWhoseTabIsGoneResolvesAtOnce) {
    Fixture f;
    f.open("a.pdf", pdf_with_info({}));
    f.run(2);
    // No tab has this id, so there is nothing to ask about. The request must be cleared within one
    // frame, and the tab that does exist must stay open.
    f.app->close_request = CloseRequest::document(quorvant_ui::app::DocId{999});
    f.step();
    EXPECT_FALSE(f.app->close_request);
    EXPECT_FALSE(f.shows(Role::Dialog, ""));
    EXPECT_EQ(f.app->docs.size(), 1u);
}

TEST(LinkPrompt, TitlesAndWarnings) {
    struct Row {
        std::string address;
        const char* title;
        const char* warning;
    };
    const char* red = "This web address mixes letters from different alphabets, a common way to "
                      "imitate another site's name.";
    const char* other = "This web address uses letters from another alphabet, which can look "
                        "like familiar ones.";
    // The scheme is matched without regard to case. A single Cyrillic letter among Latin ones
    // gives the stronger warning. A part written wholly in Cyrillic gives the milder one, even
    // though the \"example\" after the dot is Latin: letters are compared within a part, not over
    // the whole host.
    const Row rows[] = {
        {"MAILTO:a@b.example", "Write this email?", nullptr},
        {"mailto:a@b.example", "Write this email?", nullptr},
        {"https://example.com/page", "Open this web page?", nullptr},
        {"https://ex\u0430mple.com/", "Open this web page?", red},  // Latin with a Cyrillic a
        {"https://\u043f\u0440\u0438\u043c\u0435\u0440.example/", "Open this web page?", other},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        CountedOpener opener;
        Fixture f;
        f.run(2);
        f.app->address_prompt = quorvant_ui::app::AddressPrompt{row.address, {}};
        f.run(2);
        EXPECT_TRUE(f.shows(Role::Label, row.title));
        // Compares pointers, not texts. It works because the rows store the very pointers `red`
        // and `other`; a row with its own copy of the words would not be recognised. A null
        // warning equals neither, so both lines must then be absent.
        EXPECT_EQ(f.shows(Role::Label, red), row.warning == red);
        EXPECT_EQ(f.shows(Role::Label, other), row.warning == other);
        f.h->key(qt::Key::Escape);
        f.step();
        EXPECT_FALSE(f.app->address_prompt);
        EXPECT_EQ(opener.opened, 0) << "nothing opens";
    }
    // Neither text has the colon that ends a scheme, so starting with the letters \"mailto\" is
    // not enough.
    EXPECT_FALSE(p::is_mail_address("mailto"));
    EXPECT_FALSE(p::is_mail_address("mailtoa@b.example"));
}

TEST(LinkPrompt, ALongAddressScrollsInsideItsArea) {
    CountedOpener opener;
    Fixture f;
    f.run(2);
    // The address is 20 + 2000 = 2020 characters long, far more than the dialog can show at once.
    f.app->address_prompt =
        quorvant_ui::app::AddressPrompt{"https://example.com/" + std::string(2000, 'q'), {}};
    f.run(3);
    const auto dialogs = f.h->tree().find_all(Role::Dialog);
    ASSERT_EQ(dialogs.size(), 1u);
    // The limit on the height shows that the address is held in its own area instead of stretching
    // the dialog and pushing the buttons out of reach.
    EXPECT_LT(dialogs[0]->bounds.height(), 460.0f);
    f.h->click_node(Role::Button, "Open link");
    f.step();
    EXPECT_FALSE(f.app->address_prompt);
    EXPECT_EQ(opener.opened, 1);
}

TEST(FullScreenPrompt, NotNowLeavesFullScreenOffAndFullScreenTurnsItOn) {
    // Both answers run in a fresh fixture, so a full-screen state turned on by one can't be
    // mistaken for the result of the other.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        Fixture f;
        const auto id = f.open("a.pdf", pdf_with_info({}));
        f.run(2);
        f.app->full_screen_request = id;
        f.run(2);
        EXPECT_TRUE(f.shows(Role::Label, "Open in Full Screen mode?"));
        f.h->click_node(Role::Button, accept ? "Full Screen" : "Not now");
        f.step();
        EXPECT_FALSE(f.app->full_screen_request);
        EXPECT_EQ(f.app->full_screen, accept);
    }
}

TEST(RemoteLinkPrompt, AllowOpensAndCancelDrops) {
    for (const bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        Fixture f;
        const auto id = f.open("a.pdf", pdf_with_info({}));
        f.run(2);
        // The path names no existing file on purpose. Allowing it can therefore be told from
        // cancelling by a pending open or a toast, without a second document having to open.
        f.app->linked_pdf_prompt = quorvant_ui::app::LinkedPdfPrompt{"/nowhere/x.pdf", {}, id};
        f.run(4);
        EXPECT_TRUE(f.shows(Role::Label, "Open this local PDF?"));
        f.h->click_node(Role::Button, allow ? "Allow" : "Cancel");
        f.step();
        EXPECT_FALSE(f.app->linked_pdf_prompt);
        // Allowed, the open is tried (and fails for a file that is not there).
        EXPECT_EQ(!f.app->pending_opens.empty() || f.app->toast.has_value(), allow);
    }
}

}  // namespace

}  // namespace prompts_test

}  // namespace dialogs_test
