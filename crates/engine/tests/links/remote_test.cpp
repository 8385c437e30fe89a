/*
 * Checks how a link's file specification becomes an absolute local path, and how the PDF at that
 * path is read or refused. The resolver is driven by a table of source path, specification and
 * expected result, and its messages are compared word for word. The reading tests build real
 * files, folders, a symbolic link and a FIFO in temporary directories, because the answer depends
 * on what the file system holds. Both functions return a value or an error, and the error's kind
 * tells one refusal from another.
 */
#include "links/remote.hpp"
#include "quorvant_engine/links.hpp"

#include "quorvant_testkit/tool.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <variant>

namespace remote_test {

namespace {

using quorvant_engine::links::RemoteDocumentPathError;
using quorvant_engine::links::resolve_remote_document_path;
using Kind = RemoteDocumentPathError::Kind;
using morvo_docpath::Refused;

// One row of the table. A null source stands for a link whose own document has no path, so a
// relative specification has nothing to start from.
struct Case {
    const char* source; // nullptr: none
    std::string spec;
    std::variant<std::string, RemoteDocumentPathError> want;
};

// Leaves the third field empty and gives the reason a default, since the table spells the reason
// out for NotLocal rows only.
RemoteDocumentPathError err(Kind kind, Refused reason = Refused::Invalid) {
    return {kind, reason, {}};
}

TEST(RemoteDocumentPath, Cases) {
    // Specifications are trimmed, backslashes count as slashes, and a relative one starts from the
    // source's folder: "  ../x.pdf  " beside /Users/ann/report.pdf goes up from /Users/ann to
    // /Users/x.pdf. Climbing above the root is refused, not clamped: /a/b.pdf has one folder to
    // leave and the row asks for three. A slash plus 4095 letters makes 4096 bytes and passes; one
    // more is TooLong. A byte that isn't UTF-8 is refused in the specification but kept as it is
    // in the source path.
    const Case cases[] = {
        {"/Users/ann/report.pdf", "other.pdf", "/Users/ann/other.pdf"},
        {"/Users/ann/report.pdf", "  ../x.pdf  ", "/Users/x.pdf"},
        {"/Users/ann/report.pdf", "/abs/x.pdf", "/abs/x.pdf"},
        {nullptr, "/abs/x.pdf", "/abs/x.pdf"},
        {"/d/r.pdf", "\\sub\\x.pdf", "/sub/x.pdf"},
        {nullptr, "other.pdf", err(Kind::RelativeWithoutSource)},
        {"relative/r.pdf", "other.pdf", err(Kind::RelativeWithoutSource)},
        {nullptr, "../x.pdf", err(Kind::RelativeWithoutSource)},
        {"/a/b.pdf", "../../../x.pdf", err(Kind::NotLocal, Refused::Invalid)},
        {nullptr, "docs/.../x.pdf", err(Kind::NotLocal, Refused::Invalid)},
        {"/a/b.pdf", "C:\\x.pdf", err(Kind::NotLocal, Refused::Invalid)},
        {nullptr, "C:\\x.pdf", err(Kind::RelativeWithoutSource)},
        {"/a/b.pdf", "\\\\srv\\shr\\x.pdf", err(Kind::NotLocal, Refused::OtherComputer)},
        {"/a/b.pdf", "docs/NUL.pdf", err(Kind::NotLocal, Refused::Device)},
        {"/a/b.pdf", "https://example.com/x.pdf", err(Kind::NotLocal, Refused::NotFilePath)},
        {"/a/b.pdf", "file:///etc/x.pdf", err(Kind::NotLocal, Refused::NotFilePath)},
        {"/a/b.pdf", "notes:june.pdf", err(Kind::NotLocal, Refused::NotFilePath)},
        {"/a/b.pdf", "", err(Kind::Empty)},
        {"/a/b.pdf", " \t\u2003", err(Kind::Empty)},
        {"/a/b.pdf", "x\u200B.pdf", err(Kind::HiddenCharacters)},
        {"/a/b.pdf", "x\u0085.pdf", err(Kind::HiddenCharacters)},
        {"/a/b.pdf", "x\xFF.pdf", err(Kind::HiddenCharacters)},
        {"/a/b.pdf", "x\u2215.pdf", err(Kind::NotLocal, Refused::Invalid)},
        {"/a/b.pdf", "/" + std::string(4095, 'a'), "/" + std::string(4095, 'a')},
        {"/a/b.pdf", "/" + std::string(4096, 'a'), err(Kind::TooLong)},
        {"/h\xE9/r.pdf", "x.pdf", "/h\xE9/x.pdf"},
    };
    for (const auto& c : cases) {
        // Cuts the specification to 60 characters, so that the rows with thousands of letters
        // don't flood a failure report.
        SCOPED_TRACE(std::string(c.source ? c.source : "(none)") + " " + c.spec.substr(0, 60));
        // A string_view must not be built from a null pointer, so a missing source is turned into
        // nullopt here.
        const auto source = c.source ? std::optional<std::string_view>(c.source) : std::nullopt;
        const auto got = resolve_remote_document_path(source, c.spec);
        if (const auto* path = std::get_if<std::string>(&c.want)) {
            ASSERT_TRUE(got) << got.error().message();
            EXPECT_EQ(*got, *path);
        } else {
            ASSERT_FALSE(got) << *got;
            EXPECT_EQ(got.error(), std::get<RemoteDocumentPathError>(c.want))
                << got.error().message();
        }
    }
}

TEST(RemoteDocumentPath, Messages) {
    EXPECT_EQ(err(Kind::NotLocal, Refused::NotFilePath).message(),
              "only local document paths are supported: the link is not a file path");
    EXPECT_EQ(err(Kind::RelativeWithoutSource).message(),
              "a relative link needs a source document path");
    EXPECT_EQ(err(Kind::TooLong).message(), "the file specification is too long");
    EXPECT_EQ((RemoteDocumentPathError{Kind::Unreadable, Refused::Invalid, "No such file"})
                  .message(),
              "the linked file couldn't be read: No such file");
}

using quorvant_engine::links::read_remote_document;

TEST(ReadRemoteDocument, ReadsARegularPdf) {
    quorvant_testkit::TempDir dir;
    // The upper-case ending shows that the extension is accepted in either case.
    quorvant_testkit::write_file(dir.file("a.PDF"), "%PDF-1.4 tiny");
    const auto got = read_remote_document(dir.file("a.PDF"));
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(std::string(got->begin(), got->end()), "%PDF-1.4 tiny");

    // Links are followed.
    ASSERT_EQ(::symlink(dir.file("a.PDF").c_str(), dir.file("l.pdf").c_str()), 0);
    EXPECT_TRUE(read_remote_document(dir.file("l.pdf")));
    // A file named with a trailing separator is not a folder.
    EXPECT_EQ(read_remote_document(dir.file("l.pdf/")).error().kind, Kind::Unreadable);
}

TEST(ReadRemoteDocument, Refusals) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file(".pdf"), "x");
    quorvant_testkit::write_file(dir.file("a.txt"), "x");
    quorvant_testkit::write_file(dir.file("a.pdf.txt"), "x");
    // A folder whose name ends in .pdf passes the name check, so it has to be caught by its file
    // type.
    ASSERT_EQ(::mkdir(dir.file("d.pdf").c_str(), 0700), 0);
    struct Row {
        std::string path;
        Kind want;
    };
    // The name alone can refuse a file: a.txt exists and still gives NotPdf. The name .pdf has
    // nothing before the extension, and d.pdf/.. ends in a component that isn't a PDF name. The
    // last row can't be opened, since /dev/null is not a folder.
    const Row rows[] = {
        {dir.file(".pdf"), Kind::NotPdf},
        {dir.file("a.txt"), Kind::NotPdf},
        {dir.file("a.pdf.txt"), Kind::NotPdf},
        {dir.file("d.pdf/.."), Kind::NotPdf},
        {dir.path() + "/", Kind::NotPdf},
        {dir.file("d.pdf"), Kind::NotRegularFile},
        {dir.file("d.pdf/"), Kind::NotRegularFile},
        {dir.file("missing.pdf"), Kind::Unreadable},
        {"/dev/null/x.pdf", Kind::Unreadable},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        const auto got = read_remote_document(r.path);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind, r.want) << got.error().message();
    }
    EXPECT_EQ(read_remote_document(dir.file("missing.pdf")).error().message(),
              "the linked file couldn't be read: No such file or directory");
}

// A FIFO where the link points must not block the open worker: opening it for reading would
// wait for a writer. A watchdog releases the reader if it does block, so the test fails
// instead of hanging.
TEST(ReadRemoteDocument, FifoIsRefusedAtOnce) {
    quorvant_testkit::TempDir dir;
    const std::string fifo = dir.file("x.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The read runs on its own thread so that this one can watch the clock. A future from
    // std::async waits for its task when destroyed, so a blocked read has to be released before
    // the test can end.
    auto reading = std::async(std::launch::async, [&] { return read_remote_document(fifo); });
    if (reading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "reading a FIFO blocked";
        // Opening the write end lets a reader blocked in open go on, and closing it gives that
        // reader end of file. O_NONBLOCK makes this open fail instead of wait if no reader is
        // there.
        const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (w >= 0) ::close(w);
    }
    const auto got = reading.get();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, Kind::NotRegularFile);
}

TEST(ReadRemoteDocument, SizeLimit) {
    quorvant_testkit::TempDir dir;
    // One byte over 1 GiB, sparse: refused from its size, without reading it.
    const std::string big = dir.file("big.pdf");
    {
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, (1ll << 30) + 1), 0);
        ::close(fd);
    }
    const auto got = read_remote_document(big);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, Kind::TooLarge);
    EXPECT_EQ(got.error().message(), "the linked file is too large to open");

    // At the limit a file is read whole; one byte more is too large.
    using quorvant_engine::links::detail::read_remote_document_within;
    // The detail function takes the limit as an argument, so ten bytes are enough to test both
    // sides of it: 10 passes and 9 fails.
    quorvant_testkit::write_file(dir.file("ten.pdf"), "0123456789");
    const auto at = read_remote_document_within(dir.file("ten.pdf"), 10);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->size(), 10u);
    EXPECT_EQ(read_remote_document_within(dir.file("ten.pdf"), 9).error().kind, Kind::TooLarge);
}

} // namespace

}  // namespace remote_test
