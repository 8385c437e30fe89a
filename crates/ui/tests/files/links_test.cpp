// Addresses and linked PDF files asked for by documents: screening, one prompt at a time, and
// the linked file opened on the worker at its destination, through its password if it has one.

#include "open_fixture.hpp"

#include "app/link_opener.hpp"
#include "quorvant_engine/links.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace links_test {

namespace {

using namespace files_test;
namespace lo = quorvant_ui::app::link_opener;

// Stands in for the desktop's opener while it lives: notes each address and answers `status`
// at once.
struct StandInOpener {
    std::vector<std::string> addresses;
    int status = 0;
    // The start function that was installed before. The constructor takes it out and the
    // destructor puts it back.
    lo::Start kept;
    explicit StandInOpener(int s = 0) : status(s) {
        kept = lo::exchange_start([this](std::string a, std::function<void(int)> finished) {
            addresses.push_back(std::move(a));
            // Answering inside the call means open_url has its result by the time it returns, so a
            // test needs no wait for a thread.
            finished(status);
        });
    }
    ~StandInOpener() { lo::exchange_start(std::move(kept)); }
};
using quorvant_ui::app::LinkedPdfPrompt;
using quorvant_ui::app::RemoteDestination;
using quorvant_ui::app::UrlRequester;
using quorvant_testkit::TempDir;
using quorvant_testkit::write_file;
namespace inspect = quorvant_render::inspect;

// Pages count from zero: page_dest(6) asks for the seventh page, and page_dest(39) is past the end
// of a ten-page file.
RemoteDestination page_dest(std::uint64_t page) {
    return RemoteDestination{RemoteDestination::Page{inspect::DestView(inspect::DestView::Fit{}), page}};
}

TEST(DocumentUrl, BlockedAddressesExplainThemselves) {
    struct Row {
        std::string address;
        UrlRequester who;
        std::string_view label;
        // Whether the toast goes on to say which kinds of address do open. The mailto row already
        // has a permitted scheme and is refused for its attach field, so that sentence would not
        // help there.
        bool long_form;
    };
    const Row rows[] = {
        {"javascript:alert(1)", UrlRequester::Link, "A link", true},
        {"", UrlRequester::Button, "A button", true},
        {"http://exa\u200bmple.com", UrlRequester::Script, "A script", true},
        {"mailto:a@example.com?attach=/etc/passwd", UrlRequester::Script, "A script", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.address);
        // Each row gets its own application, so a toast left by one row can't satisfy the next.
        Fixture f;
        f.app->request_document_url(r.address, r.who);
        EXPECT_FALSE(f.app->address_prompt);
        // The reason is taken from the screening itself, so the rows check how the window words
        // the refusal around it: who asked, the reason, then the hint.
        auto blocked = quorvant_engine::links::document_url(r.address);
        ASSERT_FALSE(blocked);
        std::string expected = std::string(r.label) +
                               " in this document tried to open an address Kestrelon PDF won't "
                               "open: " +
                               blocked.error().message() + ".";
        if (r.long_form) {
            expected += " Only web (http, https) and email (mailto) links open from documents.";
        }
        EXPECT_EQ(f.app->toast, expected);
    }
    // The rows would still pass if the screening's own wording changed, since they ask it for the
    // reason. Here the whole sentence is spelled out.
    Fixture f;
    f.app->request_document_url("javascript:alert(1)", UrlRequester::Link);
    EXPECT_EQ(f.app->toast,
              "A link in this document tried to open an address Kestrelon PDF won't open: it is a "
              "\u201cjavascript:\u201d address. Only web (http, https) and email (mailto) links "
              "open from documents.");
}

// The first request is kept with its outer spaces trimmed. The second is dropped without a toast
// and is not queued behind the first.
TEST(DocumentUrl, OnePromptAtATimeAndConsentOpensIt) {
    Fixture f;
    f.settle();
    f.app->request_document_url("  https://example.com/a  ", UrlRequester::Script);
    f.app->request_document_url("https://example.com/b", UrlRequester::Script);
    ASSERT_TRUE(f.app->address_prompt);
    EXPECT_EQ(f.app->address_prompt->address, "https://example.com/a");
    EXPECT_EQ(f.app->address_prompt->requester, UrlRequester::Script);
    EXPECT_FALSE(f.app->toast);
    f.app->address_prompt.reset();
    // The address prompt is cleared first, so its absence after the next request can be put down
    // to the linked PDF prompt alone: either prompt keeps a new address prompt away.
    f.app->linked_pdf_prompt = LinkedPdfPrompt{"/x.pdf", {}, {}};
    f.app->request_document_url("https://example.com/c", UrlRequester::Link);
    EXPECT_FALSE(f.app->address_prompt);
    StandInOpener opener;
    f.app->open_url("https://example.com/a");
    EXPECT_EQ(opener.addresses, std::vector<std::string>{"https://example.com/a"});
    // An opener's failure shows on the frame after its answer, so the absence of a toast means
    // something only after a step. Status 0 leaves none.
    f.step();
    EXPECT_FALSE(f.app->toast);
}

// Without a program to open addresses the link says so instead of doing nothing.
TEST(DocumentUrl, WithoutAnOpenerTheFailureIsReported) {
    Fixture f;
    f.settle();
    TempDir empty;
    const char* kept = std::getenv("PATH");
    // Copied, because the pointer getenv returned need not stay valid once setenv changes the
    // variable. After that `kept` serves just to tell a set PATH from an unset one.
    const std::string saved = kept ? kept : "";
    // Installed to show that it is not reached: the missing program is noticed before anything is
    // started, so the address list stays empty.
    StandInOpener opener;
    ::setenv("PATH", empty.path().c_str(), 1);
    f.app->open_url("https://example.com/a");
    if (kept) ::setenv("PATH", saved.c_str(), 1); else ::unsetenv("PATH");
    EXPECT_TRUE(opener.addresses.empty());
    EXPECT_EQ(f.app->toast, "Couldn't open the link: no program to open web and mail addresses "
                            "(xdg-open) was found");
}

// An opener that ran but did not open the address is reported on the next frame, whatever
// thread its answer came from; one that could not be run is told apart. Another window's
// failures are not this one's.
TEST(DocumentUrl, AnOpenerThatFailsIsReported) {
    struct Row {
        int status;
        const char* toast;
    };
    // Status 4 is the opener's own exit status and is quoted in the toast. 127 is what run_opener
    // returns when the program could not be run, so it gets a text of its own.
    for (const Row row : {Row{4, "Couldn't open the link: xdg-open ended with exit status 4"},
                          Row{127, "Couldn't open the link: the program that opens web and mail "
                                   "addresses (xdg-open) couldn't be run"}}) {
        SCOPED_TRACE(row.status);
        Fixture f, other;
        f.settle();
        other.settle();
        // The answer comes from another thread, as the opener's does.
        lo::Start kept = lo::exchange_start([&](std::string, std::function<void(int)> finished) {
            // The join makes the answer arrive before open_url returns, yet from a thread that is
            // not the window's.
            std::thread([finished, s = row.status] { finished(s); }).join();
        });
        f.app->open_url("https://example.com/a b");
        lo::exchange_start(std::move(kept));
        // The answer is already in, but it shows no sooner than the window's next frame. The other
        // window steps first, so a failure handed to whichever window came next would be caught.
        EXPECT_FALSE(f.app->toast);
        other.step();
        EXPECT_FALSE(other.app->toast);
        f.step();
        EXPECT_EQ(f.app->toast, row.toast);
    }
}

TEST(LinkedPdf, DecliningOrClosingTheLinkingDocumentOpensNothing) {
    TempDir dir;
    write_file(dir.file("other.pdf"), pdf_with_pages(3));
    Fixture f;
    f.settle();
    f.open("linking.pdf");
    const auto from = f.app->docs[0].doc;
    f.app->linked_pdf_prompt = LinkedPdfPrompt{dir.file("other.pdf"), page_dest(1), from};
    f.app->resolve_pending_remote_link(false);
    EXPECT_FALSE(f.app->linked_pdf_prompt);
    EXPECT_TRUE(f.app->pending_opens.empty());
    // The refusal above used up the prompt, so a new one is needed for the second case.
    f.app->linked_pdf_prompt = LinkedPdfPrompt{dir.file("other.pdf"), page_dest(1), from};
    f.app->close_tab(0);
    // Consent alone is not enough: the prompt names the document it came from, and that document
    // was closed, so nothing is queued.
    f.app->resolve_pending_remote_link(true);
    EXPECT_TRUE(f.app->pending_opens.empty());
    f.app->resolve_pending_remote_link(true);  // no prompt: nothing
}

TEST(LinkedPdf, OpensAgainAtItsDestinationOrSaysWhyNot) {
    TempDir dir;
    write_file(dir.file("ten.pdf"), pdf_with_pages(10));
    Fixture f;
    f.settle();
    f.open("linking.pdf");
    const auto from = f.app->docs[0].doc;
    f.app->linked_pdf_prompt = LinkedPdfPrompt{dir.file("ten.pdf"), page_dest(6), from};
    f.app->resolve_pending_remote_link(true);
    ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == 2; }));
    EXPECT_EQ(f.app->docs[1].page, 6u);
    EXPECT_EQ(f.app->active, 1u);
    // Already open: a link still opens a new tab.
    f.app->open_resolved_remote_link(dir.file("ten.pdf"), page_dest(39));
    ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == 3; }));
    // Page 39 does not exist in a file of ten pages. The tab still opens, at its first page, and
    // the toast tells why.
    EXPECT_EQ(f.app->docs[2].page, 0u);
    EXPECT_EQ(f.app->toast, "The linked PDF opened, but its page destination was out of range.");
    f.app->open_resolved_remote_link(dir.file("ten.pdf"),
                                     RemoteDestination{RemoteDestination::Named{"chap"}});
    ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == 4; }));
    EXPECT_EQ(f.app->toast, "The linked PDF opened, but its named destination was not applied.");
    // Not a PDF by its name: the linked-file rules refuse it.
    write_file(dir.file("notes.txt"), pdf_with_pages(1));
    f.app->open_resolved_remote_link(dir.file("notes.txt"), page_dest(0));
    // A refused link adds no tab to wait for, so the end of the job is seen by the queue becoming
    // empty.
    ASSERT_TRUE(pump(f, [&] { return f.app->pending_opens.empty(); }));
    ASSERT_TRUE(f.app->toast);
    EXPECT_TRUE(f.app->toast->starts_with("Couldn't follow linked PDF: ")) << *f.app->toast;
    EXPECT_EQ(f.app->docs.size(), 4u);
}

TEST(LinkedPdf, BehindAPasswordItStillOpensAtItsDestination) {
    TempDir dir;
    write_file(dir.file("plain.pdf"), pdf_with_pages(10));
    const auto locked = encrypt(dir, "plain.pdf", "locked.pdf", "user", "owner");
    Fixture f;
    f.settle();
    f.app->open_resolved_remote_link(locked, page_dest(4));
    ASSERT_TRUE(pump(f, [&] { return f.app->password_prompt.has_value(); }));
    // Two wrong attempts, because the destination has to survive each trip from prompt to worker
    // and back.
    for (const char* attempt : {"a", "b"}) {
        f.app->submit_password(std::string(attempt));
        // submit_password takes the prompt down at once, so a prompt that is up again is the
        // worker's new answer and not the old one.
        ASSERT_TRUE(pump(f, [&] { return f.app->password_prompt.has_value(); }));
        EXPECT_EQ(f.app->password_prompt->error, "Incorrect password. Try again.");
    }
    f.app->submit_password(std::string("user"));
    ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == 1; }));
    EXPECT_EQ(f.app->docs[0].page, 4u);
}

}  // namespace

}  // namespace links_test
