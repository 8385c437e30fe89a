/*
 * Swaps two services of an otherwise default engine set, so that a test decides which images a
 * page reports. The test fills the shared page list, hands it over and later reads through its own
 * pointer which pages were queried. The list supplies placements only, while the export looks an
 * object number up in the real document, so a placement must name an object held there if its
 * bytes are wanted. The corpus table stands apart from both and pairs sample files with an object,
 * a size and a position.
 */
#pragma once
// The image libraries as the page-image tests need them until they land: a page list served
// from a table, and a file export that hands out a JPEG image's stream as stored. The corpus
// rows are where `mutool draw -F trace` draws the pictures and which objects `pdfimages -list`
// names.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/service.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_export/service.hpp"

namespace images_test {

namespace ed = quorvant_edit;

class PageList final : public ed::Service {
public:
    using Doc = ed::Doc;
    template <class T = void>
    using R = ed::Result<T>;
    std::vector<ed::PageImage> images;  // of every page
    // One entry per page_images call, in call order with repeats kept, so its size counts look-ups
    // and a caller that caches shows as a size that stops growing.
    std::vector<std::uint64_t> asked;

    // The refusal shared by the void results. Methods that return a number build the same error
    // themselves, since an R<> is not an R<std::uint64_t>.
    static R<> no() { return std::unexpected(ed::EditError::unavailable()); }
    // Unlike the edits this succeeds, with an empty list: a page without text, not a failed call.
    R<std::vector<ed::TextBlock>> text_blocks(const Doc&, std::uint64_t) override { return {}; }
    R<> clear_block(Doc&, std::uint64_t, std::uint64_t) override { return no(); }
    R<> register_text_font(Doc&, std::uint64_t, const ed::SharedBytes&) override { return no(); }
    R<> replace_line(Doc&, std::uint64_t, std::uint64_t, const std::string&) override { return no(); }
    R<> rewrite_block(Doc&, std::uint64_t, std::uint64_t, const std::string&, const ed::BlockStyle&) override { return no(); }
    R<std::uint64_t> add_content(Doc&, std::uint64_t, const ed::added::Content&) override { return std::unexpected(ed::EditError::unavailable()); }
    R<> update_content(Doc&, std::uint64_t, std::uint64_t, const ed::added::Content&) override { return no(); }
    R<> delete_content(Doc&, std::uint64_t, std::uint64_t) override { return no(); }
    R<> isolate_content(Doc&, std::uint64_t, std::uint64_t) override { return no(); }
    R<> add_header_footer(Doc&, const ed::Pages&, const ed::marks::HeaderFooter&, bool, ed::Day) override { return no(); }
    R<> add_watermark(Doc&, const ed::Pages&, const ed::marks::Watermark&, bool) override { return no(); }
    R<> add_background(Doc&, const ed::Pages&, const ed::marks::Background&, bool) override { return no(); }
    R<std::uint64_t> remove_marks(Doc&, const ed::Pages&, std::uint8_t) override { return std::unexpected(ed::EditError::unavailable()); }
    R<> place_stamp(Doc&, std::uint64_t, const std::string&, const std::vector<std::uint8_t>&) override { return no(); }
    R<> change_image(Doc&, std::uint64_t, std::uint64_t, const ed::images::ImageChange&) override { return no(); }
    R<> move_objects(Doc&, std::uint64_t, const std::vector<ed::ObjectTarget>&, std::pair<double, double>) override { return no(); }
    R<std::uint64_t> flatten_which(Doc&, const ed::Pages&, ed::flatten::FlattenWhich, bool) override { return std::unexpected(ed::EditError::unavailable()); }
    R<std::vector<ed::PageImage>> page_images(const Doc&, std::uint64_t page) override {
        asked.push_back(page);
        return images;
    }
};

class StoredJpeg final : public quorvant_export::Service {
public:
    quorvant_export::ImageExport extract_images(const quorvant_export::Doc&, const quorvant_export::Pages&,
                                               std::uint32_t) override {
        return {};
    }
    // Finds the object by number alone; the third argument is ignored.
    quorvant_export::Result<quorvant_export::ImageFile> image_file(const quorvant_export::Doc& doc,
                                                                   std::uint32_t num,
                                                                   std::uint16_t) override {
        auto obj = doc.get(num);
        // A missing object and one that is no stream both leave s null, and filter is then empty
        // too, so the single check below covers them together with an absent or different Filter.
        const auto* s = obj ? obj->as_stream() : nullptr;
        const auto filter = s ? s->dict.name("Filter") : std::nullopt;
        if (!s || !filter || *filter != "DCTDecode")
            return std::unexpected(quorvant_export::ExportError::message_of("not an image"));
        // The data of a DCTDecode stream is itself a JPEG file, so nothing is decoded. The result
        // gets its own copy of the bytes, not the view.
        const auto raw = s->data.view();
        quorvant_export::ImageFile f;
        f.kind = "jpg";
        f.bytes.assign(raw.begin(), raw.end());
        return f;
    }
};

struct CorpusImage {
    const char* file;
    std::uint32_t object;
    // The size in samples, not as drawn: the first row is 548 by 121 but covers 84 by 18.55
    // points.
    std::uint32_t width, height;
    std::array<double, 4> box;  // user space; the pages are 792 points tall
};

// Boxes are left, bottom, right, top. The offsets are measured down from the page top and flipped:
// in the first row the top is 792 - 153.22 = 638.78 and the bottom, 18.55 lower, 620.23.
inline const CorpusImage kCorpusImages[] = {
    {"pdfjs/bug854315.pdf", 4, 548, 121, {98, 792 - 153.22 - 18.55, 98 + 84, 792 - 153.22}},
    {"pdfjs/issue12706.pdf", 51, 164, 214, {495, 792 - 648 - 102.72, 495 + 78.806, 792 - 648}},
};

// The default services with these two in place.
inline quorvant_engine::Services image_services(std::shared_ptr<PageList> pages) {
    auto s = quorvant_engine::Services::defaults();
    // Ownership is shared: a caller that kept its own copy of the pointer can still change the
    // images and read asked afterwards.
    s.edit = std::move(pages);
    s.exporting = std::make_shared<StoredJpeg>();
    return s;
}

}  // namespace images_test
