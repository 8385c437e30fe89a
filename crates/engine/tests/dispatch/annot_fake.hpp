/*
 * Answers annotation calls without touching the document, so dispatch tests can see what reached
 * the service. Apart from three plain stubs, an override first writes its log line through
 * Recorder's note, then stores the name if it was given a Meta, and last asks done whether to
 * fail. Because of that order a failing call leaves the same log and names as a successful one.
 * Tests set fail and links before running an edit and read calls, added and names afterwards.
 */
#pragma once

#include "quorvant_annot/service.hpp"
#include "recorder.hpp"

namespace dispatch_test {

// Records each call with its page, index, the fields under test and the annotation name drawn.
class AnnotFake : public quorvant_annot::Service, public Recorder {
public:
    using Doc = quorvant_annot::Doc;
    template <class T = void>
    using R = quorvant_annot::Result<T>;
    using P = std::uint64_t;
    // Count reported by both add_links and remove_all_links. Setting it to 0 gives a call that
    // succeeds but changed nothing, which the dispatcher reports as its own error.
    std::uint64_t links = 1;
    // Whole copies, since the log line keeps only the shape's variant index and the page; a copy
    // is stored even when the call then fails.
    std::vector<quorvant_annot::NewAnnotation> added;
    std::vector<std::string> names;

    // An empty fail means success; otherwise its text becomes the error message, which the tests
    // expect to get back unchanged.
    R<> done() {
        if (!fail.empty()) return std::unexpected(quorvant_annot::AnnotError::invalid(fail));
        return {};
    }
    R<> named(const quorvant_annot::Meta& m) {
        names.push_back(m.name);
        return done();
    }

    R<std::uint64_t> add_annotation(Doc&, const quorvant_annot::NewAnnotation& a, const quorvant_annot::Meta& m) override {
        // A default annotation logs "add_annotation 0 0": first variant alternative, page 0.
        note("add_annotation", a.shape.index(), a.page);
        added.push_back(a);
        if (auto r = named(m); !r) return std::unexpected(r.error());
        // A fixed index that tests can follow into the next call, as in "orient_image_stamp 0 7
        // 90".
        return 7;
    }
    R<> add_text_replacement(Doc&, const std::array<quorvant_annot::Meta, 2>& m, const quorvant_annot::TextReplacement&) override {
        note("add_text_replacement");
        // Stored directly so that done runs once, after both names are in.
        names.push_back(m[0].name);
        return named(m[1]);
    }
    R<> set_info(Doc&, P p, P i, const std::optional<std::string>& a, const std::optional<std::string>& s, std::optional<quorvant_annot::NoteIcon>, const quorvant_annot::Meta& m) override {
        note("set_info", p, i, a.value_or("-"), s.value_or("-"));
        return named(m);
    }
    R<> delete_annotation(Doc&, P p, P i) override {
        note("delete_annotation", p, i);
        return done();
    }
    R<bool> erase_ink(Doc&, P p, P i, const std::vector<quorvant_annot::Point>& path, double r, const quorvant_annot::Meta& m) override {
        note("erase_ink", p, i, path.size(), r);
        if (auto n = named(m); !n) return std::unexpected(n.error());
        return true;
    }
    R<> move_annotation(Doc&, P p, P i, const quorvant_annot::Meta& m, double dx, double dy) override {
        note("move_annotation", p, i, dx, dy);
        return named(m);
    }
    R<> reply(Doc&, P p, P i, const std::string& t, const std::string& a, const quorvant_annot::Meta& m, std::optional<quorvant_annot::ReviewState> state) override {
        // 255 marks a reply without a state; the cast to int makes a state print as a number, so
        // Rejected logs as 2.
        note("reply", p, i, t, a, state ? static_cast<int>(std::to_underlying(*state)) : 255);
        return named(m);
    }
    R<> set_contents(Doc&, P p, P i, const std::string& t, const quorvant_annot::Meta& m) override {
        note("set_contents", p, i, t);
        return named(m);
    }
    R<> set_fill(Doc&, P p, P i, const std::optional<quorvant_annot::Rgb>& f, const quorvant_annot::Meta& m) override {
        // Only the middle component is logged, so {0, 0.5, 0} gives 0.5; -1 means no fill.
        note("set_fill", p, i, f ? (*f)[1] : -1.0);
        return named(m);
    }
    R<> set_font_size(Doc&, P p, P i, const quorvant_annot::Meta& m, double size) override {
        note("set_font_size", p, i, size);
        return named(m);
    }
    R<> set_locked(Doc&, P p, P i, bool locked) override {
        note("set_locked", p, i, locked);
        return done();
    }
    R<> set_marked(Doc&, P p, P i, bool c, const std::string& a, const quorvant_annot::Meta& m) override {
        note("set_marked", p, i, c, a);
        return named(m);
    }
    R<> set_points(Doc&, P p, P i, const std::vector<quorvant_annot::Point>& pts, const quorvant_annot::Meta& m) override {
        note("set_points", p, i, pts.size());
        return named(m);
    }
    R<> set_rect(Doc&, P p, P i, const quorvant_annot::Rect& r, const quorvant_annot::Meta& m) override {
        note("set_rect", p, i, r[2]);
        return named(m);
    }
    R<> set_review_state(Doc&, P p, P i, quorvant_annot::ReviewState s, const std::string& a, const quorvant_annot::Meta& m) override {
        note("set_review_state", p, i, static_cast<int>(std::to_underlying(s)), a);
        return named(m);
    }
    R<> set_style(Doc&, P p, P i, const quorvant_annot::StyleChange&, const quorvant_annot::Meta& m) override {
        note("set_style", p, i);
        return named(m);
    }
    R<> orient_image_stamp(Doc&, P p, P i, int rotation) override {
        note("orient_image_stamp", p, i, rotation);
        return done();
    }
    // Not logged, so a test that compares calls doesn't notice it.
    R<bool> isolate_annotation(Doc&, P, P) override { return false; }
    bool has_visible_fill_sign(const Doc&) override { return false; }
    R<> add_link(Doc&, P p, const quorvant_annot::Rect& r, const quorvant_annot::LinkAction&, const quorvant_annot::LinkStyle&) override {
        note("add_link", p, r[0]);
        return done();
    }
    R<std::uint64_t> add_links(Doc&, const std::vector<quorvant_annot::NewLink>& l, const quorvant_annot::LinkStyle&) override {
        note("add_links", l.size());
        if (auto r = done(); !r) return std::unexpected(r.error());
        return links;
    }
    R<> delete_link(Doc&, P p, P i) override {
        note("delete_link", p, i);
        return done();
    }
    std::vector<quorvant_annot::LinkItem> list_links(const Doc&) override { return {}; }
    R<std::uint64_t> remove_all_links(Doc&, const std::optional<std::vector<std::uint64_t>>& pages) override {
        // 999 means no page list was given, which keeps it apart from an empty list, logged as 0.
        note("remove_all_links", pages ? pages->size() : 999);
        if (auto r = done(); !r) return std::unexpected(r.error());
        return links;
    }
    R<> set_link(Doc&, P p, P i, const std::optional<quorvant_annot::LinkAction>&, const std::optional<quorvant_annot::Rect>& r, const std::optional<quorvant_annot::LinkStyle>& s) override {
        // Logs only whether a rectangle and a style were given; the action leaves no trace.
        note("set_link", p, i, r.has_value(), s.has_value());
        return done();
    }
};

}  // namespace dispatch_test
