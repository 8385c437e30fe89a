// Pictures and photos reaching the signature pad through the application: a photo framed around
// its ink (turned when the find lies on its side, the default frame when nothing is found), the
// white of an imported picture made transparent, the toasts of failures, and read answers that
// arrive for a dialog, kind or tab no longer shown.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "quorvant_create/picture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

namespace signature_pictures_test {

namespace {

namespace fs = quorvant_ui::tools::fill_sign;
namespace sc = fs::scan;
using quorvant_ui::app::QuorvantApp;
using quorvant_ui::state::Dialog;
using quorvant_ui::state::DialogKind;

// Light paper with a pen line along (`along_x`) or down the picture.
sc::SignaturePhoto sheet(std::uint32_t w, std::uint32_t h, bool ink, bool along_x) {
    std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3, 228);
    if (ink) {
        for (std::uint32_t t = 200; t < 600; ++t) {
            const double off = 40 * std::sin(t / 25.0);
            for (int k = -3; k <= 3; ++k) {
                const auto x = static_cast<std::uint32_t>(along_x ? t : w / 2 + off + k);
                const auto y = static_cast<std::uint32_t>(along_x ? h / 2 + off + k : t);
                for (int c = 0; c < 3; ++c) rgb[(std::size_t{y} * w + x) * 3 + c] = 30;
            }
        }
    }
    return *sc::SignaturePhoto::from_rgb(w, h, std::move(rgb));
}

std::unique_ptr<QuorvantApp> app_on_scan_tab() {
    auto app = std::make_unique<QuorvantApp>();
    app->dialog = Dialog::with(DialogKind::Signature, 0);
    app->sig_draft.tab = fs::SigTab::Photo;
    // Scans run on the spot.
    app->scan_runner.spawn = [](std::function<void()>) { return false; };
    app->inline_jobs = true;
    return app;
}

TEST(SignaturePictures, APhotoIsFramedAroundItsInkAndTurnedWhenItLiesOnItsSide) {
    struct Row {
        const char* what;
        sc::SignaturePhoto photo;
        std::uint32_t width, height;  // of the photo the draft keeps
        bool wider_frame;
    };
    const Row rows[] = {
        {"a line down the picture: turned", sheet(700, 800, true, false), 800, 700, true},
        {"a line across: kept", sheet(700, 800, true, true), 700, 800, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto app = app_on_scan_tab();
        app->use_signature_photo(row.photo);
        ASSERT_TRUE(app->sig_draft.scan);
        const sc::ScanDraft& s = *app->sig_draft.scan;
        EXPECT_EQ(s.photo.width(), row.width);
        EXPECT_EQ(s.photo.height(), row.height);
        EXPECT_EQ(s.frame.width > s.frame.height, row.wider_frame);
        EXPECT_EQ(s.sensitivity, 50);
        EXPECT_TRUE(s.idle());  // scanned in full at once
        EXPECT_TRUE(app->sig_draft.image);
        EXPECT_TRUE(app->sig_draft.ready());
    }
    // Nothing found: the default frame of a 2000 × 1500 photo.
    auto app = app_on_scan_tab();
    app->use_signature_photo(sheet(2000, 1500, false, false));
    ASSERT_TRUE(app->sig_draft.scan);
    EXPECT_EQ(app->sig_draft.scan->frame, (sc::Frame{285, 525, 1428, 450}));
    EXPECT_FALSE(app->sig_draft.image);
    EXPECT_TRUE(app->sig_draft.scan->message);
    // A refused photo keeps the draft and says why.
    const std::uint64_t version = app->sig_draft.scan->version;
    app->use_signature_photo(std::unexpected(sc::ScanError{sc::ScanError::Kind::TooLarge}.message()));
    EXPECT_EQ(app->sig_draft.scan->version, version);
    EXPECT_EQ(app->toast, "Couldn't use the photo: Choose a photo smaller than 4 MiB and 32 megapixels (at most "
                          "8192 pixels per side).");
}

TEST(SignaturePictures, AnImportedPictureLosesItsWhiteAndFailuresGoToTheToast) {
    auto app = app_on_scan_tab();
    app->sig_draft.tab = fs::SigTab::Image;
    const std::vector<std::uint8_t> rgba = {255, 255, 255, 255, 10, 20, 30, 255};
    app->use_signature_image(fs::SignatureImage::from_bytes(quorvant_create::picture::encode_rgba_png(rgba, 2, 1).value()).value());
    ASSERT_TRUE(app->sig_draft.image);
    EXPECT_EQ((*app->sig_draft.image->pixels())[3], 0);
    EXPECT_EQ((*app->sig_draft.image->pixels())[7], 255);
    EXPECT_FALSE(app->toast);
    app->use_signature_image(std::unexpected(std::string("Choose a PNG or JPEG image.")));
    EXPECT_EQ(app->toast, "Couldn't import the signature image: Choose a PNG or JPEG image.");
    EXPECT_TRUE(app->sig_draft.image);  // the pad keeps its picture
}

TEST(SignaturePictures, AReadIsUsedOnlyWhileTheSameDialogKindAndTabShow) {
    const quorvant_testkit::TempDir dir;
    const std::string path = dir.file("ink.png");
    {
        const std::vector<std::uint8_t> rgba = {0, 0, 0, 255, 255, 255, 255, 255};
        const auto png = quorvant_create::picture::encode_rgba_png(rgba, 2, 1).value();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
    struct Row {
        const char* what;
        std::function<void(QuorvantApp&)> meanwhile;
        bool used;
    };
    const Row rows[] = {
        {"nothing changed", [](QuorvantApp&) {}, true},
        {"switched to the Scan tab", [](QuorvantApp& a) { a.sig_draft.tab = fs::SigTab::Photo; }, false},
        {"now for the initials", [](QuorvantApp& a) { a.sig_draft.initials = true; }, false},
        {"a newer dialog", [](QuorvantApp& a) { ++a.dialog_generation; }, false},
        {"the dialog closed", [](QuorvantApp& a) { a.dialog.reset(); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto app = app_on_scan_tab();
        app->sig_draft.tab = fs::SigTab::Image;
        app->read_signature_file(path);
        row.meanwhile(*app);
        app->take_signature_reads();
        EXPECT_EQ(app->sig_draft.image.has_value(), row.used);
    }
    // An unreadable file is the read failure's text in the toast.
    auto app = app_on_scan_tab();
    app->sig_draft.tab = fs::SigTab::Image;
    app->read_signature_file(dir.file("missing.png"));
    app->take_signature_reads();
    ASSERT_TRUE(app->toast);
    EXPECT_TRUE(app->toast->starts_with("Couldn't import the signature image: Couldn't read the signature image: "))
        << *app->toast;
}

}  // namespace

}  // namespace signature_pictures_test
