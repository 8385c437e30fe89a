// The actions on page images as tables over a host that records what it was asked.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/canvas/image_actions.hpp"

namespace actions_test {

namespace {

namespace ia = quorvant_ui::canvas::image_actions;
namespace cv = quorvant_ui::canvas;
namespace ed = quorvant_engine::edit;
using Calls = std::vector<std::string>;

// Each override first appends a line of text to `calls`, apart from `preset_path`, so a test
// compares the whole conversation as one ordered list. The other fields are the answers given
// back. A fresh Recorder allows copying, copies pixels and applies edits, but has no preset, no
// image file and no box, so a row sets just what differs from that.
class Recorder final : public ia::Host {
public:
    Calls calls;
    std::optional<std::string> preset;
    bool copy_allowed = true;
    bool pixels_copied = true;
    bool edits_apply = true;
    // An empty value makes `image_file` answer that there is nothing to save. A filled value with
    // a text in its first member is a refusal with its reason, as the form artwork row uses it.
    std::optional<ia::ImageFileResult> file;
    std::optional<ia::Box> box;
    bool marks = true;
    std::optional<ia::Quad> quad;
    std::shared_ptr<const ed::Edit> applied;
    // Keeps the pointer that `redaction_mark` handed out, so that `apply_edit` can tell by
    // identity whether it got that very edit or another one.
    std::shared_ptr<const ed::Edit> mark_made;

    // Leaves no line in `calls`, so the rows with a preset expect the replace call alone.
    std::optional<std::string> preset_path() override { return preset; }
    void ask_replace(ia::OpenRequest r, std::uint64_t page, std::uint64_t image) override {
        std::string filters;
        // Writes each filter as its label, a colon and the extensions joined by commas, with
        // nothing between two filters. One filter therefore reads like `kFilters`, and a second
        // one would show up as extra text.
        for (const auto& [label, exts] : r.filters) filters += label + ":" + fmt::format("{}", fmt::join(exts, ","));
        calls.push_back(fmt::format("ask_replace {} [{}] {} {} ctx={}", r.title, filters, page, image,
                                    r.context ? fmt::format("{}/{}", r.context->first, r.context->second)
                                              : std::string("none")));
    }
    void replace_image(std::uint64_t page, std::uint64_t image, const std::string& path) override {
        calls.push_back(fmt::format("replace {} {} {}", page, image, path));
    }
    bool may_copy() override {
        calls.push_back("may_copy");
        return copy_allowed;
    }
    std::optional<ia::ImageFileResult> image_file(std::uint64_t page, std::uint64_t image) override {
        calls.push_back(fmt::format("image_file {} {}", page, image));
        return file;
    }
    void write_file(std::string name, std::vector<std::uint8_t> bytes, std::string_view title) override {
        calls.push_back(fmt::format("write_file {} {} {}", name, bytes.size(), title));
    }
    void copy_image(std::uint64_t page, std::uint64_t image) override {
        calls.push_back(fmt::format("copy_file {} {}", page, image));
    }
    // The application applies `then` once the pixels reached the clipboard.
    bool copy_image_pixels(std::uint64_t page, std::uint64_t image,
                           std::shared_ptr<const ed::Edit> then) override {
        calls.push_back(fmt::format("copy_pixels {} {}", page, image));
        // The follow-up edit runs inside the copy call, so a cut logs "copy_pixels 1 2" first and
        // "apply Delete image" after it. With `pixels_copied` false the edit is dropped and no
        // apply line appears.
        if (pixels_copied && then) apply_edit(std::move(then));
        return pixels_copied;
    }
    void clear_pick() override { calls.push_back("clear_pick"); }
    bool apply_edit(std::shared_ptr<const ed::Edit> edit) override {
        // The leading null test matters: before a mark is made `mark_made` is null too, and a null
        // edit would otherwise compare equal to it and be logged as the mark instead of "null".
        calls.push_back("apply " + (edit && edit == mark_made ? std::string("the mark")
                                                              : edit ? edit->label().text : "null"));
        applied = edit;
        return edits_apply;
    }
    std::optional<ia::Box> image_box(std::uint64_t page, std::uint64_t image) override {
        calls.push_back(fmt::format("image_box {} {}", page, image));
        return box;
    }
    std::shared_ptr<const ed::Edit> redaction_mark(std::uint64_t page, const ia::Quad& q) override {
        calls.push_back(fmt::format("mark {} {}", page, fmt::join(q, ",")));
        quad = q;
        // The call and its quad are recorded before this exit, so a row with `marks` false still
        // sees the mark line and then expects no apply line after it.
        if (!marks) return nullptr;
        // The content of this edit does not matter here, since `apply_edit` recognises it by its
        // pointer and not by its label.
        mark_made = std::make_shared<const ed::Edit>(ed::Flatten{});
        return mark_made;
    }
    void open_link_props(std::uint64_t page, const ia::Box& b) override {
        calls.push_back(fmt::format("link {} {}", page, fmt::join(b, ",")));
    }
    void recognize_pages(std::uint64_t first, std::uint64_t last) override {
        calls.push_back(fmt::format("ocr {}-{}", first, last));
    }
    void notice(std::string_view english, std::vector<std::pair<std::string_view, std::string>> args) override {
        std::string t(english);
        // The template text stays unfilled and the arguments follow in brackets. That is why the
        // form artwork row expects "{e}" in the sentence and "[e=...]" behind it.
        for (const auto& [k, v] : args) t += fmt::format(" [{}={}]", k, v);
        calls.push_back("notice " + t);
    }
};

// Must list the extensions in the order the dialog request carries them, because the rows compare
// the joined text.
const std::string kFilters = "Images:png,jpg,jpeg,tif,tiff,gif,bmp,jp2,j2k,jpx";

TEST(ImageActions, EachActionAsksTheHostForWhatItNeeds) {
    struct Row {
        const char* name;
        cv::ImageAction action;
        std::uint64_t page, image;
        std::function<void(Recorder&)> setup;
        Calls want;
    };
    // The empty first member means no refusal. The three bytes are what the save row sees as the 3
    // in "write_file Image page 1 #2.png 3 Save image". The row's setup captures this object by
    // reference, so it has to outlive the loop.
    const ia::ImageFileResult png{std::nullopt, "png", {1, 2, 3}};
    // Page and image count from 0 in the request and from 1 in what the user reads: page 0, image
    // 1 gives "page 1 #2", and recognising page 2 asks for 3-3. The redact row has its box corners
    // swapped in x: 50,10,20,40 becomes the quad 20,40, 50,40, 20,10, 50,10, which is the corners
    // at the larger y from left to right, then those at the smaller y.
    const Row rows[] = {
        {"replace without a preset opens the dialog with the document's revision",
         cv::ImageAction::Replace, 0, 1, nullptr,
         {"ask_replace Replace image [" + kFilters + "] 0 1 ctx=7/42"}},
        {"a preset .png path replaces at once", cv::ImageAction::Replace, 2, 0,
         [](Recorder& r) { r.preset = "/tmp/new.png"; }, {"replace 2 0 /tmp/new.png"}},
        {"a preset .jpg path replaces at once", cv::ImageAction::Replace, 2, 0,
         [](Recorder& r) { r.preset = "/tmp/new.jpg"; }, {"replace 2 0 /tmp/new.jpg"}},
        {"a preset .jpeg path still opens the dialog", cv::ImageAction::Replace, 2, 0,
         [](Recorder& r) { r.preset = "/tmp/new.jpeg"; },
         {"ask_replace Replace image [" + kFilters + "] 2 0 ctx=7/42"}},
        {"a preset .PNG path still opens the dialog", cv::ImageAction::Replace, 2, 0,
         [](Recorder& r) { r.preset = "/tmp/new.PNG"; },
         {"ask_replace Replace image [" + kFilters + "] 2 0 ctx=7/42"}},
        {"save names the second image of page 1", cv::ImageAction::Save, 0, 1,
         [&](Recorder& r) { r.file = png; },
         {"may_copy", "image_file 0 1", "write_file Image page 1 #2.png 3 Save image"}},
        {"save refused by the permission asks nothing more", cv::ImageAction::Save, 0, 1,
         [](Recorder& r) { r.copy_allowed = false; }, {"may_copy"}},
        {"save of form artwork tells why", cv::ImageAction::Save, 0, 0,
         [](Recorder& r) { r.file = ia::ImageFileResult{"grouped Form artwork is not a bitmap", "", {}}; },
         {"may_copy", "image_file 0 0",
          "notice Couldn't save the image: {e} [e=grouped Form artwork is not a bitmap]"}},
        {"save of nothing does nothing", cv::ImageAction::Save, 0, 3, nullptr,
         {"may_copy", "image_file 0 3"}},
        {"copy as pixels", cv::ImageAction::Copy, 4, 5, nullptr, {"copy_pixels 4 5"}},
        {"copy as a file", cv::ImageAction::CopyOriginal, 4, 5, nullptr, {"copy_file 4 5"}},
        {"cut deletes after the copy", cv::ImageAction::Cut, 1, 2, nullptr,
         {"clear_pick", "copy_pixels 1 2", "apply Delete image"}},
        {"a refused copy leaves the image", cv::ImageAction::Cut, 1, 2,
         [](Recorder& r) { r.pixels_copied = false; }, {"clear_pick", "copy_pixels 1 2"}},
        {"redact marks the box and says so", cv::ImageAction::Redact, 0, 0,
         [](Recorder& r) { r.box = ia::Box{50, 10, 20, 40}; },
         {"image_box 0 0", "mark 0 20,40,50,40,20,10,50,10", "apply the mark",
          "notice The image is marked for redaction. Apply it with Redact a PDF"}},
        {"a refused mark says nothing", cv::ImageAction::Redact, 0, 0,
         [](Recorder& r) { r.box = ia::Box{0, 0, 1, 1}; r.edits_apply = false; },
         {"image_box 0 0", "mark 0 0,1,1,1,0,0,1,0", "apply the mark"}},
        {"no marks yet: nothing", cv::ImageAction::Redact, 0, 0,
         [](Recorder& r) { r.box = ia::Box{0, 0, 1, 1}; r.marks = false; },
         {"image_box 0 0", "mark 0 0,1,1,1,0,0,1,0"}},
        {"a stale index: no redaction", cv::ImageAction::Redact, 0, 9, nullptr, {"image_box 0 9"}},
        {"link over the box", cv::ImageAction::Link, 3, 0,
         [](Recorder& r) { r.box = ia::Box{1, 2, 3, 4}; }, {"image_box 3 0", "link 3 1,2,3,4"}},
        {"a stale index: no link", cv::ImageAction::Link, 3, 9, nullptr, {"image_box 3 9"}},
        {"recognise the third page", cv::ImageAction::RecognizeText, 2, 0, nullptr, {"ocr 3-3"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new host for each row keeps the calls and answers of one row out of the next.
        Recorder host;
        // A row with nullptr as setup holds an empty std::function, and calling that would throw.
        if (r.setup) r.setup(host);
        // The pair 7 and 42 is the same for all rows and shows up as "ctx=7/42" where the replace
        // dialog is asked for.
        ia::run(host, cv::ImageRequest{r.action, r.page, r.image}, std::pair{std::uint64_t{7}, std::uint64_t{42}});
        // Comparing the full list checks the order and also that nothing more was asked, for
        // instance that a save without permission stops after "may_copy".
        EXPECT_EQ(host.calls, r.want);
    }
}

// With no pair to pass on, the request must arrive with an empty context, which the recorder
// writes as "ctx=none", and the dialog is still opened.
TEST(ImageActions, ReplaceWithoutAnInspectedDocumentCarriesNoContext) {
    Recorder host;
    ia::run(host, cv::ImageRequest{cv::ImageAction::Replace, 0, 0}, std::nullopt);
    EXPECT_EQ(host.calls, Calls{"ask_replace Replace image [" + kFilters + "] 0 0 ctx=none"});
}

TEST(ImageActions, TheCutEditDeletesThatImage) {
    // Page and image differ on purpose, so that swapping the two arguments would fail the checks
    // below.
    const auto e = ia::delete_image_edit(3, 4);
    const auto* image = std::get_if<ed::EditImage>(&e->value);
    // `get_if` gives null when the edit holds another alternative, so the test has to stop here
    // before the pointer is read.
    ASSERT_TRUE(image);
    EXPECT_EQ(image->page, 3u);
    EXPECT_EQ(image->image, 4u);
    EXPECT_EQ(e->label().text, "Delete image");
}

}  // namespace

}  // namespace actions_test
