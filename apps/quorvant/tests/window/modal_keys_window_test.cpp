// Every dialog the window can show, over an open document in the real program under Xvfb,
// driven by the keyboard alone: Return on a freshly opened dialog changes nothing (its cautious
// button holds the first focus), and Tab, ten times, always leaves the focus on one of the
// dialog's own widgets, never on one behind it.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/dialog_host.hpp"
#include "quorvant_ui/state/dialog.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace modal_keys_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
namespace st = quorvant_ui::state;
using quorvant_test::Driver;
using namespace std::chrono_literals;

struct Behind {
    std::size_t tabs = 0;
    std::uint64_t changes = 0;
    std::uint64_t page = 0;
    friend bool operator==(const Behind&, const Behind&) = default;
};

Behind behind(Driver& d) {
    Behind b;
    d.on_main([&](auto& app) {
        b.tabs = app.docs.size();
        if (!app.docs.empty()) b.page = app.docs[0].page;
        for (const auto& doc : app.session.documents) b.changes += doc.changes;
    });
    return b;
}

}  // namespace

TEST(ModalKeysWindow, ReturnAndTabStayInsideEveryDialog) {
    QV_REQUIRE_CORPUS();
    // Every frame of this long walk is drawn by the software renderer, whose cost is per pixel;
    // what it checks is the focus, which a smaller screen (and so window) keeps the same.
    quorvant_test::XServer x("1024x700x24");
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const std::string file = home.dir.file("tracemonkey.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);

    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1; }, 120s));
        ASSERT_TRUE(d.page_with_text_focused(0, 120s));
        std::vector<st::Dialog> shown;
        d.on_main([&](auto& app) {
            for (std::size_t k = 0; k < st::kDialogKinds; ++k) {
                const auto kind = static_cast<st::DialogKind>(k);
                // These need more behind them than an open document: a snapshot, a waiting
                // save, a picked replacement file. Their own tests drive them.
                if (kind == st::DialogKind::Recovery || kind == st::DialogKind::OverwriteChanged ||
                    kind == st::DialogKind::ReplacePages) {
                    continue;
                }
                if (quorvant_ui::dialogs::can_show(app, st::Dialog(kind))) shown.emplace_back(kind);
            }
        });
        ASSERT_FALSE(shown.empty());
        const Behind before = behind(d);
        for (const st::Dialog& dialog : shown) {
            SCOPED_TRACE(std::string(st::kind_name(dialog.kind)));
            d.on_main([&](auto& app) { app.dialog = dialog; });
            d.settle(8);
            bool open = false;
            d.on_main([&](auto& app) { open = app.dialog.has_value(); });
            if (!open) continue;  // a dialog that closes itself over this document
            d.xdotool({"key", "Return"});
            d.settle(6);
            EXPECT_EQ(behind(d), before) << "Return on a fresh dialog changed something";
            d.on_main([&](auto& app) { app.dialog = dialog; });
            d.settle(6);
            for (int i = 0; i < 10; ++i) {
                d.xdotool({"key", "Tab"});
                d.settle(3);
                std::size_t focused = 0;
                for (const auto& n : d.tree()) {
                    if (n.focused) {
                        ++focused;
                        EXPECT_FALSE(n.disabled) << n.label;
                    }
                }
                EXPECT_EQ(focused, 1u) << "after Tab " << i + 1 << ": the focus left the dialog";
            }
            d.xdotool({"key", "Escape"});
            ASSERT_TRUE(d.wait_main([](auto& app) { return !app.dialog; }, 30s));
            EXPECT_EQ(behind(d), before);
        }
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace modal_keys_window_test
