#pragma once
// The application on the toolkit's headless harness, with a fake clock, fake services and
// small documents built in the test.

#include "built_surfaces.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include <thread>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app_test {

namespace qt = quorvant_toolkit;
using quorvant_ui::app::Bytes;
using quorvant_ui::app::QuorvantApp;

// A PDF of `n` letter-size pages.
inline std::string pdf_with_pages(int n) {
    std::string kids, objects;
    for (int i = 0; i < n; ++i) {
        int num = 3 + i;
        kids += std::to_string(num) + " 0 R ";
        objects += std::to_string(num) +
                   " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n";
    }
    return quorvant_testkit::build_pdf("%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                       "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " +
                                       std::to_string(n) + " >> endobj\n" + objects +
                                       "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\n"
                                       "startxref\n{{startxref}}\n%%EOF\n");
}

inline Bytes bytes_of(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// What the fake services saw.
struct Seen {
    std::vector<std::string> executed;
    int autosaves = 0;
    int recovery_ends = 0;
    int pictures_shown = 0;
    std::vector<std::uint64_t> inserted_at;
};

struct Fixture {
    Seen seen;
    QuorvantApp* app = nullptr;
    std::unique_ptr<qt::Harness> h;
    quorvant_ui::app::MonoClock::time_point now{std::chrono::seconds(1000)};

    Fixture();
    ~Fixture();

    const qt::FullOutput& step() { return h->step(); }
    // The first frame draws nothing and installs the fonts; then frames run until the open
    // documents' pages have arrived and the window asks for no further frame.
    void settle();

    // Opens a document of `pages` pages at once, as the inboxes do.
    void open(const std::string& name, int pages = 2);

    static int count(const qt::FullOutput& out, qt::WindowCommand::Kind kind) {
        int n = 0;
        for (const auto& c : out.platform.commands) n += c.kind == kind;
        return n;
    }
    static const qt::WindowCommand* find(const qt::FullOutput& out, qt::WindowCommand::Kind kind) {
        for (const auto& c : out.platform.commands) {
            if (c.kind == kind) return &c;
        }
        return nullptr;
    }
};

}  // namespace app_test
