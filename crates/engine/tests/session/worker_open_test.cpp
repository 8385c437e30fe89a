// Opens prepared on a worker thread while the main thread adopts them, edits, undoes and drops
// documents, as the window does. Meant for the thread sanitizer as much as for the asan run:
// QV_WORKER_OPENS raises the number of opens (the default keeps the test short under asan).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "quorvant_core/channel.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace worker_open_test {

namespace {

using namespace quorvant_engine;
using quorvant_testkit::corpus_dir;

struct Source {
    const char* path;
    const char* password;  // nullptr: none
};

// Small files of different kinds: plain, encrypted, damaged (repaired on open), turned pages.
constexpr Source kSources[] = {
    {"pdfjs/tracemonkey.pdf", nullptr},
    {"qpdf/20-pages.pdf", "user"},
    {"qpdf/bad19.pdf", nullptr},
    {"pdfjs/issue6019.pdf", nullptr},
};

int rounds() {
    if (const char* env = std::getenv("QV_WORKER_OPENS")) {
        const int n = std::atoi(env);
        if (n > 0) return n;
    }
    return 24;
}

TEST(WorkerOpens, AdoptedEditedAndDroppedOnTheMainThread) {
    QV_REQUIRE_CORPUS();
    const auto dir = corpus_dir();
    std::vector<doc_state::Bytes> bytes;
    for (const auto& source : kSources) {
        auto text = quorvant_testkit::read_file((dir / source.path).string());
        bytes.push_back(std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()));
    }
    Session session;
    const auto context = session.open_context();
    const int n = rounds();

    struct Prepared {
        std::size_t source;
        open::OpenResult result;
    };
    quorvant_core::Channel<Prepared> channel;
    std::thread worker([&] {
        for (int i = 0; i < n; ++i) {
            const std::size_t s = static_cast<std::size_t>(i) % std::size(kSources);
            const char* pw = kSources[s].password;
            auto result = context.prepare_open(kSources[s].path, std::nullopt, bytes[s],
                                               pw ? std::optional<std::string>(pw) : std::nullopt);
            if (!channel.send(Prepared{s, std::move(result)})) return;
        }
        channel.close();
    });

    int adopted = 0;
    while (auto prepared = channel.recv()) {
        ASSERT_TRUE(prepared->result) << kSources[prepared->source].path << ": "
                                      << prepared->result.error().message();
        const auto id = session.adopt(std::move(*prepared->result));
        ++adopted;
        auto& doc = *session.find(id).value();
        ASSERT_FALSE(doc.info.pages.empty());
        // A full refresh rebuilds the document's render pool while the worker keeps opening.
        if (doc.editor) {
            ASSERT_TRUE(session.apply(id, edit::RotatePages{{0}, 90}));
            if (adopted % 2 == 0) {
                ASSERT_TRUE(session.undo(id));
            }
        }
        // Keep a few documents open, dropping the oldest with its pool.
        if (session.documents.size() > 3) session.documents.erase(session.documents.begin());
    }
    worker.join();
    EXPECT_EQ(adopted, n);
}

}  // namespace

}  // namespace worker_open_test
