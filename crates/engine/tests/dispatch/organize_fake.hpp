/*
 * Stands in for the page and outline library in dispatch tests: operations write their name and
 * arguments into the inherited call list and then return success or a preset error. Most mutators
 * record first and then finish through one of two helpers, which turn the shared failure text into
 * a page error or an outline error. The documents passed in are neither read nor changed, so a
 * test checks the recorded text, not an effect. Answers and failure text are plain members that a
 * test sets before it dispatches an edit.
 */
#pragma once

#include <utility>

#include "quorvant_organize/service.hpp"
#include "recorder.hpp"

namespace dispatch_test {

class OrganizeFake : public quorvant_organize::Service, public Recorder {
public:
    // Result of the page and document operations. The bookmark operations use O instead, whose
    // error type differs, and that lets the tests tell an Organize failure from an Outline one.
    template <class T = void>
    using R = quorvant_organize::Result<T>;
    template <class T = void>
    using O = quorvant_organize::OutlineResult<T>;
    using E = quorvant_organize::OrganizeError;
    using Doc = quorvant_organize::Doc;
    using Pages = quorvant_organize::Pages;
    using Path = quorvant_organize::Path;

    // Given as the page count of any document, source files included. With 2, inserting a whole
    // file is recorded with the page list [0, 1].
    std::uint64_t pages = 3;
    int rotation = 0;
    // Handed back by a successful insert_file_pages, so a test can check that the renames reach
    // the edit context.
    quorvant_organize::Renames renames;

    // Called after note(), so a failing operation still appears in the call list.
    R<void> done() {
        if (!fail.empty()) return std::unexpected(E::message_of(fail));
        return {};
    }
    // Wraps the same failure text in an OutlineError, so one preset message serves both error
    // types.
    O<void> outline() {
        if (!fail.empty()) return std::unexpected(quorvant_organize::OutlineError(E::message_of(fail)));
        return {};
    }

    // Neither recorded nor able to fail: a row that asks for the count first still shows only its
    // own operation, and a preset failure strikes that operation, not the query.
    R<std::uint64_t> page_count(const Doc&) override { return pages; }
    R<int> page_rotation(const Doc&, std::uint64_t page) override {
        // Recorded, but the preset failure is ignored.
        note("page_rotation", page);
        return rotation;
    }
    R<void> rotate_pages(Doc&, const Pages& p, std::int64_t d) override {
        note("rotate_pages", p, d);
        return done();
    }
    R<void> delete_pages(Doc&, const Pages& p) override {
        note("delete_pages", p);
        return done();
    }
    R<void> move_pages(Doc&, const Pages& p, std::uint64_t to) override {
        note("move_pages", p, to);
        return done();
    }
    R<void> reverse_pages(Doc&, const Pages& p) override {
        note("reverse_pages", p);
        return done();
    }
    R<void> insert_blank_page(Doc&, std::uint64_t at, double w, double h) override {
        note("insert_blank_page", at, w, h);
        return done();
    }
    R<void> duplicate_pages(Doc&, const Pages& p, std::optional<std::uint64_t> at) override {
        // 999 marks an absent position, so a test should not use 999 as a real one.
        note("duplicate_pages", p, at.value_or(999));
        return done();
    }
    R<void> replace_pages(Doc&, const Pages& p, const Doc&, const Pages& sp) override {
        note("replace_pages", p, sp);
        return done();
    }
    R<quorvant_organize::Renames> insert_file_pages(Doc&, const Doc&, const std::string& title,
                                                     const std::optional<Pages>& sp,
                                                     std::uint64_t at, bool keep) override {
        // A missing page selection is recorded as an empty list and cannot be told apart from one
        // that was given empty.
        note("insert_file_pages", title, sp.value_or(Pages{}), at, keep);
        // Repeats the check from done() because success here has to carry the renames.
        if (!fail.empty()) return std::unexpected(E::message_of(fail));
        return renames;
    }
    R<std::uint64_t> recover_page_tree(Doc&) override { return 0; }
    R<quorvant_organize::FormObject> page_as_form(Doc&, const Doc&, std::uint64_t page) override {
        note("page_as_form", page);
        // A fixed answer that depends neither on the page nor on the failure text.
        return quorvant_organize::FormObject{40, 0, 300, 400};
    }
    R<void> remove_standard_id(Doc&, std::uint8_t s) override {
        note("remove_standard_id", s);
        return done();
    }
    std::optional<std::string> info(const Doc&, const std::string&) override { return {}; }
    std::vector<std::pair<std::string, std::string>> custom_info(const Doc&) override { return {}; }
    R<void> set_info(Doc&, const std::string& k, const std::string& v) override {
        note("set_info", k, v);
        return done();
    }
    R<void> set_page_box(Doc&, const Pages& p, quorvant_organize::BoxKind which,
                         const quorvant_organize::BoxChange&) override {
        // The enum is recorded as its number. The box change itself is left out, so a test sees
        // which pages and which box, but not the new size.
        note("set_page_box", p, std::to_underlying(which));
        return done();
    }
    R<void> set_transition(Doc&, const Pages& p, const quorvant_organize::TransitionSpec&) override {
        note("set_transition", p);
        return done();
    }
    R<void> number_pages(Doc&, std::uint64_t first, std::uint64_t last,
                         quorvant_organize::labels::LabelStyle style, const std::string& prefix,
                         std::uint32_t start) override {
        // Recorded in the order of the parameters: NumberPages{"A-", 0, 2, 7, 2} gives
        // "number_pages 0 2 2 A- 7", with the start number last.
        note("number_pages", first, last, std::to_underlying(style), prefix, start);
        return done();
    }
    R<void> add_attachment(Doc&, const std::string& name, const std::vector<std::uint8_t>& data,
                           const std::optional<std::string>& d, const std::optional<std::string>& m,
                           const std::optional<std::string>& date) override {
        // Only the size of the data is recorded, and absent texts become "-": three bytes with the
        // description "d" and no type give "a.txt 3 d -" before the date.
        note("add_attachment", name, data.size(), d.value_or("-"), m.value_or("-"), date.value_or("-"));
        return done();
    }
    R<void> delete_attachment(Doc&, const std::string& key) override {
        note("delete_attachment", key);
        return done();
    }
    quorvant_organize::InitialView initial_view(const Doc&) override { return {}; }
    R<void> set_initial_view(Doc&, const quorvant_organize::InitialView&) override {
        note("set_initial_view");
        return done();
    }
    O<void> add_bookmark_at(Doc&, const Path& parent, std::uint64_t pos, const std::string& title,
                            std::uint64_t page, std::optional<double> left,
                            std::optional<double> top) override {
        // -1 marks a coordinate that was not given, so left 10 without a top ends in "10 -1".
        note("add_bookmark_at", parent, pos, title, page, left.value_or(-1), top.value_or(-1));
        return outline();
    }
    O<void> add_bookmark_tree(Doc&, const std::string& title,
                              const std::vector<quorvant_organize::OutlineEntry>& entries) override {
        // Joins the entries into one string so that the whole tree is a single recorded call. An
        // entry reads title, page, element or "-", and level, as in "[Two 3 - 2]" for a heading
        // without an element.
        std::string list;
        for (const auto& e : entries)
            list += fmt::format("[{} {} {} {}]", e.title, e.page,
                                e.element ? e.element->to_string() : "-", e.level);
        note("add_bookmark_tree", title, list);
        return outline();
    }
    O<void> rename_bookmark(Doc&, const Path& p, const std::string& t) override {
        note("rename_bookmark", p, t);
        return outline();
    }
    O<void> delete_bookmark(Doc&, const Path& p) override {
        note("delete_bookmark", p);
        return outline();
    }
    O<void> move_bookmark(Doc&, const Path& p, const Path& np, std::uint64_t pos) override {
        note("move_bookmark", p, np, pos);
        return outline();
    }
    O<void> set_bookmark_page(Doc&, const Path& p, std::uint64_t page) override {
        note("set_bookmark_page", p, page);
        return outline();
    }
    O<void> set_bookmark_color(Doc&, const Path& p, const std::optional<quorvant_organize::Rgb>& c) override {
        // Only the first colour component is recorded, with -1 for no colour: {1, 0, 0} shows as
        // 1, and changes in the other two components go unseen.
        note("set_bookmark_color", p, c ? (*c)[0] : -1.0);
        return outline();
    }
    O<void> set_bookmark_style(Doc&, const Path& p, std::optional<bool> b, std::optional<bool> i) override {
        // Keeps three states apart for bold and italic: -1 leaves the setting alone, 0 is off and
        // 1 is on, so true with no second value reads "1 -1".
        note("set_bookmark_style", p, b ? int(*b) : -1, i ? int(*i) : -1);
        return outline();
    }
};

}  // namespace dispatch_test
