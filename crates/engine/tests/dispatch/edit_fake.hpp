#pragma once

#include "quorvant_edit/service.hpp"
#include "recorder.hpp"

namespace dispatch_test {

class EditFake : public quorvant_edit::Service, public Recorder {
public:
    using Doc = quorvant_edit::Doc;
    using Pages = quorvant_edit::Pages;
    template <class T = void>
    using R = quorvant_edit::Result<T>;
    std::uint64_t removed = 1;
    std::vector<quorvant_edit::PageImage> images;
    std::vector<quorvant_edit::added::Added> items;
    std::vector<quorvant_edit::added::Content> contents;  // what add/update_content received

    R<> done() {
        if (!fail.empty()) return std::unexpected(quorvant_edit::EditError::message_of(fail));
        return {};
    }
    R<std::vector<quorvant_edit::TextBlock>> text_blocks(const Doc&, std::uint64_t) override { return {}; }
    R<> clear_block(Doc&, std::uint64_t, std::uint64_t) override { return {}; }
    R<> register_text_font(Doc&, std::uint64_t page, const quorvant_edit::SharedBytes& f) override {
        note("register_text_font", page, f->size());
        return done();
    }
    R<> replace_line(Doc&, std::uint64_t page, std::uint64_t line, const std::string& t) override {
        note("replace_line", page, line, t);
        return done();
    }
    R<> rewrite_block(Doc&, std::uint64_t page, std::uint64_t block, const std::string& t, const quorvant_edit::BlockStyle&) override {
        note("rewrite_block", page, block, t);
        return done();
    }
    R<std::uint64_t> add_content(Doc&, std::uint64_t page, const quorvant_edit::added::Content& c) override {
        note("add_content", page, int(c.value.index()), c.rect());
        contents.push_back(c);
        if (auto r = done(); !r) return std::unexpected(r.error());
        return 0;
    }
    R<> update_content(Doc&, std::uint64_t page, std::uint64_t item, const quorvant_edit::added::Content& c) override {
        note("update_content", page, item);
        contents.push_back(c);
        return done();
    }
    R<> delete_content(Doc&, std::uint64_t page, std::uint64_t item) override {
        note("delete_content", page, item);
        return done();
    }
    R<> isolate_content(Doc&, std::uint64_t, std::uint64_t) override { return {}; }
    R<> add_header_footer(Doc&, const Pages& p, const quorvant_edit::marks::HeaderFooter&, bool update, quorvant_edit::Day today) override {
        note("add_header_footer", p, update, today.year);
        return done();
    }
    R<> add_watermark(Doc&, const Pages& p, const quorvant_edit::marks::Watermark& spec, bool update) override {
        note("add_watermark", p, spec.picture ? spec.picture->xobject.first : 0u, update);
        return done();
    }
    R<> add_background(Doc&, const Pages& p, const quorvant_edit::marks::Background& spec, bool update) override {
        note("add_background", p, spec.picture.has_value(), update);
        return done();
    }
    R<std::uint64_t> remove_marks(Doc&, const Pages& p, std::uint8_t kind) override {
        note("remove_marks", p, kind);
        if (auto r = done(); !r) return std::unexpected(r.error());
        return removed;
    }
    R<> place_stamp(Doc&, std::uint64_t page, const std::string& name, const std::vector<std::uint8_t>& c) override {
        note("place_stamp", page, name, c.size());
        return done();
    }
    // Notes the change as "transform [a, b, c, d, e, f]", "crop [x0, y0, x1, y1]",
    // "replace [num, gen]" or "delete []".
    R<> change_image(Doc&, std::uint64_t page, std::uint64_t image, const quorvant_edit::images::ImageChange& c) override {
        namespace images = quorvant_edit::images;
        std::string what = "delete";
        std::vector<double> n;
        if (const auto* t = std::get_if<images::Transform>(&c)) {
            what = "transform";
            n = {t->m.a, t->m.b, t->m.c, t->m.d, t->m.e, t->m.f};
        } else if (const auto* r = std::get_if<images::Crop>(&c)) {
            what = "crop";
            n = {r->rect.x0, r->rect.y0, r->rect.x1, r->rect.y1};
        } else if (const auto* p = std::get_if<images::Replace>(&c)) {
            what = "replace";
            n = {double(p->image.num), double(p->image.generation)};
        }
        note("change_image", page, image, what, n);
        return done();
    }
    R<> move_objects(Doc&, std::uint64_t page, const std::vector<quorvant_edit::ObjectTarget>& t, std::pair<double, double> o) override {
        note("move_objects", page, t.size(), o.first, o.second);
        return done();
    }
    R<std::uint64_t> flatten_which(Doc&, const Pages& p, quorvant_edit::flatten::FlattenWhich which, bool fields) override {
        note("flatten_which", p, static_cast<int>(which), fields);
        if (auto r = done(); !r) return std::unexpected(r.error());
        return 0;
    }
    R<std::vector<quorvant_edit::added::Added>> list_added(const Doc&) override { return items; }
    R<std::vector<quorvant_edit::PageImage>> page_images(const Doc&, std::uint64_t page) override {
        note("page_images", page);
        return images;
    }
};

}  // namespace dispatch_test
