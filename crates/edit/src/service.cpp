#include "quorvant_edit/service.hpp"
#include "quorvant_edit/available.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_edit/added/store.hpp"
#include "quorvant_edit/apply.hpp"
#include "quorvant_edit/background.hpp"
#include "quorvant_edit/flatten.hpp"
#include "quorvant_edit/images.hpp"
#include "quorvant_edit/objects/select.hpp"
#include "quorvant_edit/place.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/editor.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_edit/text/session.hpp"

namespace quorvant_edit {

// Only the field that belongs to the kind is read: cos for Cos, page for NoPage, text for Message.
// The switch has no default, so the last return serves a kind that matches none of the cases.
std::string EditError::message() const {
    switch (kind) {
    case Kind::Unavailable: return "editing isn't available yet";
    case Kind::Cos: return cos.message();
    case Kind::NoPage:
        // Page indexes count from 0 but are shown from 1, so page 0 reads as "page 1 does not
        // exist". UINT64_MAX is shown unchanged, because adding 1 would wrap it to 0.
        return "page " + std::to_string(page == UINT64_MAX ? page : page + 1) + " does not exist";
    case Kind::Message: return text;
    }
    return text;
}

namespace {

constexpr const char* kTarget = "quorvant_edit";

// Each override returns the unavailable error without looking at its arguments, so the document
// stays as it was whatever page or item is named. Service methods that are not overridden here,
// such as page_images, run the body Service gives them; default_service could not create this
// class if one of them were pure.
class Unbuilt : public Service {
public:
    Result<std::vector<TextBlock>> text_blocks(const Doc&, std::uint64_t) override {
        return std::unexpected(EditError::unavailable());
    }

    Result<void> clear_block(Doc&, std::uint64_t, std::uint64_t) override {
        return std::unexpected(EditError::unavailable());
    }

    Result<void> register_text_font(Doc&, std::uint64_t, const SharedBytes&) override {
        return std::unexpected(EditError::unavailable());
    }

    Result<void> replace_line(Doc&, std::uint64_t, std::uint64_t, const std::string&) override {
        return std::unexpected(EditError::unavailable());
    }

    Result<void> rewrite_block(Doc&, std::uint64_t, std::uint64_t, const std::string&, const BlockStyle&) override {
        return std::unexpected(EditError::unavailable());
    }

    // Returning a number, even 0, would count as success. The error branch of Result is what tells
    // the caller that nothing was added.
    Result<std::uint64_t> add_content(Doc&, std::uint64_t, const added::Content&) override {
        return std::unexpected(EditError::unavailable());
    }

    Result<void> update_content(Doc&, std::uint64_t, std::uint64_t, const added::Content&) override {
        return std::unexpected(EditError::unavailable());
    }

    Result<void> delete_content(Doc&, std::uint64_t, std::uint64_t) override {
        return std::unexpected(EditError::unavailable());
    }

    Result<void> isolate_content(Doc&, std::uint64_t, std::uint64_t) override {
        return std::unexpected(EditError::unavailable());
    }

    Result<void> add_header_footer(Doc&, const Pages&, const marks::HeaderFooter&, bool, Day) override {
        return std::unexpected(EditError::unavailable());
    }

    Result<void> add_watermark(Doc&, const Pages&, const marks::Watermark&, bool) override {
        return std::unexpected(EditError::unavailable());
    }

    Result<void> add_background(Doc&, const Pages&, const marks::Background&, bool) override {
        return std::unexpected(EditError::unavailable());
    }

    Result<std::uint64_t> remove_marks(Doc&, const Pages&, std::uint8_t) override {
        return std::unexpected(EditError::unavailable());
    }

    Result<void> place_stamp(Doc&, std::uint64_t, const std::string&, const std::vector<std::uint8_t>&) override {
        return std::unexpected(EditError::unavailable());
    }

    Result<void> change_image(Doc&, std::uint64_t, std::uint64_t, const images::ImageChange&) override {
        return std::unexpected(EditError::unavailable());
    }

    Result<void> move_objects(Doc&, std::uint64_t, const std::vector<ObjectTarget>&, std::pair<double, double>) override {
        return std::unexpected(EditError::unavailable());
    }

    Result<std::uint64_t> flatten_which(Doc&, const Pages&, flatten::FlattenWhich, bool) override {
        return std::unexpected(EditError::unavailable());
    }
};

// The library's own service. The methods it does not answer yet keep the stand-in's answer.
class Library final : public Unbuilt {
public:
    // The override keyword matters on these methods: if a signature drifted from the one in
    // Service, the method would otherwise become a separate overload, and calls through Service
    // would still reach the inherited refusal.
    Result<std::uint64_t> flatten_which(Doc& doc, const Pages& pages, flatten::FlattenWhich which,
                                        bool fields) override {
        // The namespace is needed here and in the other forwarding calls of the same name: a bare
        // flatten_which would find this member first and call itself without end.
        return flatten::flatten_which(doc, pages, which, fields);
    }
    Result<std::vector<PageImage>> page_images(const Doc& doc, std::uint64_t page) override {
        return images::page_images(doc, page);
    }
    Result<std::vector<PageImage>> reading_images(const Doc& doc, std::uint64_t page) override {
        return images::reading_images(doc, page);
    }
    // Goes to the same function name as reading_images; the extra argument picks the overload that
    // is given the going object.
    Result<std::vector<PageImage>> reading_images_within(const Doc& doc, std::uint64_t page,
                                                         const ReadGoing& going) override {
        return images::reading_images(doc, page, going);
    }
    Result<void> change_image(Doc& doc, std::uint64_t page, std::uint64_t image,
                              const images::ImageChange& change) override {
        return images::change_image(doc, page, image, change);
    }
    Result<std::vector<objects::EditableObject>> editable_objects(const Doc& doc,
                                                                  std::uint64_t page) override {
        return objects::editable_objects(doc, page);
    }
    // Page, targets and offset go through unchecked. This layer adds no range test, so an error
    // about them can only come from the function called.
    Result<void> move_objects(Doc& doc, std::uint64_t page,
                              const std::vector<ObjectTarget>& targets,
                              std::pair<double, double> offset) override {
        return objects::move_objects(doc, page, targets, offset);
    }
    Result<std::vector<TextBlock>> text_blocks(const Doc& doc, std::uint64_t page) override {
        return text::blocks::text_blocks(doc, page);
    }

    // The substitute font's label is not handed on.
    Result<void> rewrite_block(Doc& doc, std::uint64_t page, std::uint64_t block,
                               const std::string& text, const BlockStyle& style) override {
        // The success value has no place in this interface and is dropped: an error leaves the
        // method here, and success goes on to the empty result.
        QV_TRY(text::rewrite::rewrite_block(doc, page, block, text, style));
        return {};
    }

    // Takes the document as const, unlike rewrite_block, so a layout can be asked for without
    // write access. The session is opened for this one call and ends with it, so asking again for
    // the same paragraph opens it anew.
    Result<text::session::SessionLayout> layout_block(const Doc& doc, std::uint64_t page,
                                                      std::uint64_t paragraph,
                                                      const std::string& text,
                                                      const BlockStyle& style) override {
        auto session = text::session::TextSession::open(doc, page, paragraph);
        // This test must come before layout, since reaching through a failed Result is undefined
        // behaviour. The error can be moved out because the session is not used afterwards.
        if (!session) return std::unexpected(std::move(session).error());
        return session->layout(text, style);
    }

    Result<void> clear_block(Doc& doc, std::uint64_t page, std::uint64_t paragraph) override {
        return text::blocks::clear_block(doc, page, paragraph);
    }

    Result<text::blocks::ReadingBlocks> reading_blocks_checked(const Doc& doc,
                                                               std::uint64_t page) override {
        return text::blocks::reading_blocks_checked(doc, page);
    }
    Result<text::blocks::ReadingBlocks> reading_blocks_within(const Doc& doc, std::uint64_t page,
                                                              const ReadGoing& going) override {
        return text::blocks::reading_blocks_checked(doc, page, going);
    }

    Result<std::vector<text::editor::TextEditorFont>> text_editor_fonts(
        const Doc& doc, std::uint64_t page) override {
        return text::editor::text_editor_fonts(doc, page);
    }

    // The resource name is not handed on: the editor finds the new font through
    // text_editor_fonts.
    Result<void> register_text_font(Doc& doc, std::uint64_t page,
                                    const SharedBytes& font) override {
        // A null font is handed on as zero bytes, so the pointer is not dereferenced and the
        // editor's function decides how to answer empty font data.
        static const std::vector<std::uint8_t> kNone;
        QV_TRY(text::editor::register_text_font(doc, page, font ? *font : kNone));
        return {};
    }

    Result<std::uint64_t> add_content(Doc& doc, std::uint64_t page,
                                      const added::Content& content) override {
        return added::store::add_content(doc, page, content);
    }

    Result<void> update_content(Doc& doc, std::uint64_t page, std::uint64_t item,
                                const added::Content& content) override {
        return added::store::update_content(doc, page, item, content);
    }

    Result<void> delete_content(Doc& doc, std::uint64_t page, std::uint64_t item) override {
        return added::store::delete_content(doc, page, item);
    }

    Result<void> isolate_content(Doc& doc, std::uint64_t page, std::uint64_t item) override {
        return added::store::isolate_content(doc, page, item);
    }

    // The day comes from the caller and no clock is read here, so a fixed day can be passed in.
    Result<void> add_header_footer(Doc& doc, const Pages& pages, const marks::HeaderFooter& spec,
                                   bool update, Day today) override {
        return apply::add_header_footer(doc, pages, spec, update, today);
    }

    Result<void> add_watermark(Doc& doc, const Pages& pages, const marks::Watermark& spec,
                               bool update) override {
        return apply::add_watermark(doc, pages, spec, update);
    }

    Result<void> add_background(Doc& doc, const Pages& pages, const marks::Background& spec,
                                bool update) override {
        return apply::add_background(doc, pages, spec, update);
    }

    Result<std::uint64_t> remove_marks(Doc& doc, const Pages& pages, std::uint8_t kind) override {
        // The byte is tested before the cast, and a refused kind leaves the document untouched.
        // Background itself passes, and it must stay the highest MarkKind value: a kind added
        // after it would be refused until this bound is raised. The byte is unsigned, so only the
        // upper end needs a test.
        if (kind > static_cast<std::uint8_t>(added::MarkKind::Background))
            return std::unexpected(EditError::message_of("unknown page mark kind"));
        return apply::remove_marks(doc, pages, static_cast<added::MarkKind>(kind));
    }

    // The outer Result carries a failure, while an empty optional is a successful answer that
    // holds no colour.
    Result<std::optional<Rgb>> page_background(const Doc& doc, std::uint64_t page) override {
        return background::page_background(doc, page);
    }

    // The engine has no use for the substitute font's label yet, so it is not passed on.
    Result<void> replace_line(Doc& doc, std::uint64_t page, std::uint64_t line,
                              const std::string& text) override {
        QV_TRY(text::rewrite::replace_line(doc, page, line, text));
        return {};
    }

    // Returns a plain MarkerScan and not a Result, so there is no error branch: anything a caller
    // must learn about the scan has to be in the returned value.
    added::MarkerScan scan_markers(const Doc& doc) override { return added::scan_markers(doc); }

    Result<std::vector<added::Added>> list_added(const Doc& doc) override {
        return added::store::list_added(doc);
    }

    Result<void> place_stamp(Doc& doc, std::uint64_t page, const std::string& name,
                             const std::vector<std::uint8_t>& content) override {
        QV_TRY(place::stamp(doc, page, name, content));
        return {};
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Unbuilt>(); }

// Library sits in the unnamed namespace, so other source files can get one only through this
// function and cannot name its type.
std::shared_ptr<Service> library_service() { return std::make_shared<Library>(); }

// The library's own service answers every call now, though it is built on the stand-in so that
// a call added to the interface answers "not available" until the library implements it.
bool available(const Service& service) {
    // Library derives from Unbuilt, so the second cast succeeds for both and would on its own
    // report a Library as unavailable. An Unbuilt gives false || false, a Library is true at once,
    // and a class derived straight from Service gives false || true.
    return dynamic_cast<const Library*>(&service) != nullptr || dynamic_cast<const Unbuilt*>(&service) == nullptr;
}

// Any service that is not the stand-in counts: the library's own, and the test services built on
// the interface directly.
bool page_marks_available(const Service& service) {
    // For an Unbuilt both sides are false, so page marks are reported as missing.
    return dynamic_cast<const Library*>(&service) != nullptr || available(service);
}

// Judges by the object's type and does not try a flatten: a service built directly on Service
// counts as able even if its own flatten_which returns an error.
bool flatten_available(const Service& service) {
    return dynamic_cast<const Library*>(&service) != nullptr || available(service);
}

}  // namespace quorvant_edit
