/*
 * Gives tests a gMock implementation of the annotation service: code that works through a Service
 * reference runs against it unchanged, and a test decides the answers with ON_CALL and
 * EXPECT_CALL. The editing operations receive the document by reference, so an installed action
 * can change it as a real edit would. Where no action is set, gMock returns a default-constructed
 * value if the return type has one and otherwise fails at run time.
 */
#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_annot/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_annot::testing {

// The override in each mock makes the compiler check it against Service, so a signature changed
// there stops the build here instead of leaving a mock that is never called.
class FakeService : public Service {
public:
    // Constructor and destructor are only declared: defined inline, they would make the including
    // tests compile the set-up and tear-down of all the mock members.
    FakeService();
    ~FakeService() override;

    MOCK_METHOD(Result<std::uint64_t>, add_annotation, (Doc&, const NewAnnotation&, const Meta&), (override));
    // The array type stands in its own parentheses because the comma in its template arguments
    // would otherwise split the macro's parameter list.
    MOCK_METHOD(Result<void>, add_text_replacement, (Doc&, (const std::array<Meta, 2>&), const TextReplacement&), (override));
    MOCK_METHOD(Result<void>, set_info, (Doc&, std::uint64_t, std::uint64_t, const std::optional<std::string>&, const std::optional<std::string>&, std::optional<NoteIcon>, const Meta&), (override));
    MOCK_METHOD(Result<void>, delete_annotation, (Doc&, std::uint64_t, std::uint64_t), (override));
    MOCK_METHOD(Result<bool>, erase_ink, (Doc&, std::uint64_t, std::uint64_t, const std::vector<Point>&, double, const Meta&), (override));
    // Meta comes before the two doubles here and before the size in set_font_size, but last in
    // set_rect and set_points; matchers are positional and must follow each order.
    MOCK_METHOD(Result<void>, move_annotation, (Doc&, std::uint64_t, std::uint64_t, const Meta&, double, double), (override));
    MOCK_METHOD(Result<void>, reply, (Doc&, std::uint64_t, std::uint64_t, const std::string&, const std::string&, const Meta&, std::optional<ReviewState>), (override));
    MOCK_METHOD(Result<void>, set_contents, (Doc&, std::uint64_t, std::uint64_t, const std::string&, const Meta&), (override));
    MOCK_METHOD(Result<void>, set_fill, (Doc&, std::uint64_t, std::uint64_t, const std::optional<Rgb>&, const Meta&), (override));
    MOCK_METHOD(Result<void>, set_font_size, (Doc&, std::uint64_t, std::uint64_t, const Meta&, double), (override));
    MOCK_METHOD(Result<void>, set_locked, (Doc&, std::uint64_t, std::uint64_t, bool), (override));
    MOCK_METHOD(Result<void>, set_marked, (Doc&, std::uint64_t, std::uint64_t, bool, const std::string&, const Meta&), (override));
    MOCK_METHOD(Result<void>, set_points, (Doc&, std::uint64_t, std::uint64_t, const std::vector<Point>&, const Meta&), (override));
    MOCK_METHOD(Result<void>, set_rect, (Doc&, std::uint64_t, std::uint64_t, const Rect&, const Meta&), (override));
    MOCK_METHOD(Result<void>, set_review_state, (Doc&, std::uint64_t, std::uint64_t, ReviewState, const std::string&, const Meta&), (override));
    MOCK_METHOD(Result<void>, set_style, (Doc&, std::uint64_t, std::uint64_t, const StyleChange&, const Meta&), (override));
    MOCK_METHOD(Result<void>, orient_image_stamp, (Doc&, std::uint64_t, std::uint64_t, int), (override));
    MOCK_METHOD(Result<bool>, isolate_annotation, (Doc&, std::uint64_t, std::uint64_t), (override));
    MOCK_METHOD(bool, has_visible_fill_sign, (const Doc&), (override));
    MOCK_METHOD(Result<void>, add_link, (Doc&, std::uint64_t, const Rect&, const LinkAction&, const LinkStyle&), (override));
    MOCK_METHOD(Result<std::uint64_t>, add_links, (Doc&, const std::vector<NewLink>&, const LinkStyle&), (override));
    MOCK_METHOD(Result<void>, delete_link, (Doc&, std::uint64_t, std::uint64_t), (override));
    MOCK_METHOD(Result<bool>, with_missing_appearances, (Doc&), (override));
    // The document is const here, so an action hands back a changed document through the optional.
    // With no action set the result is empty.
    MOCK_METHOD(std::optional<Doc>, with_missing_appearances_cached, (const Doc&, draw::AppearanceCache&), (override));
    MOCK_METHOD(std::vector<UrlMatch>, find_urls, (std::u32string_view), (override));
    MOCK_METHOD(std::vector<LinkItem>, list_links, (const Doc&), (override));
    MOCK_METHOD(Result<std::uint64_t>, remove_all_links, (Doc&, const std::optional<std::vector<std::uint64_t>>&), (override));
    MOCK_METHOD(Result<void>, set_link, (Doc&, std::uint64_t, std::uint64_t, const std::optional<LinkAction>&, const std::optional<Rect>&, const std::optional<LinkStyle>&), (override));
};

}  // namespace quorvant_annot::testing

// A test that makes a fake would otherwise compile every mock method again: the class and its
// nice and strict forms are compiled once, in the fake's own source.
extern template class ::testing::NiceMock<quorvant_annot::testing::FakeService>;
// A test that uses either wrapper must link the source holding the matching instantiations, or the
// symbols stay undefined. NiceMock keeps quiet about calls without an expectation, while
// StrictMock fails the test on them.
extern template class ::testing::StrictMock<quorvant_annot::testing::FakeService>;
