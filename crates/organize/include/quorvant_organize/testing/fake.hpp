/*
 * Lets a test script and check calls that go through the Service interface without touching a real
 * document. Code under test holds a Service and reaches the mocks by virtual dispatch, while the
 * test sets actions and expectations on the same object before those calls are made. A mocked call
 * runs the action set for it and does not fall through to Service's own body by itself. The full
 * Document header is included because service.hpp only declares that class, and results such as
 * Result<Doc> hold one by value.
 */
#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_organize/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_organize::testing {

// Each pure virtual method of Service has to be overridden here, or the fake becomes abstract and
// cannot be created. page_as_form has no mock, so a call to it runs the inherited body and returns
// the unavailable error.
class FakeService : public Service {
public:
    FakeService();
    // GoogleMock verifies outstanding expectations when the mock is destroyed, so a shared pointer
    // kept alive past the test delays that check.
    ~FakeService() override;

    MOCK_METHOD(std::uint64_t, dedupe_resources,
                (Doc&, const std::vector<quorvant_cos::ObjRef>&, bool), (override));
    MOCK_METHOD(Result<std::uint64_t>, page_count, (const Doc&), (override));
    // The extra parentheses around the return type keep the comma in the pair from being read as a
    // macro argument separator.
    MOCK_METHOD((Result<std::pair<Doc, Renames>>), combine_grouped_with, (const std::vector<CombineItem>&, bool), (override));
    MOCK_METHOD(std::vector<Renames>, combine_field_conflicts, (const std::vector<const Doc*>&), (override));
    MOCK_METHOD(Result<Doc>, extract_pages, (const Doc&, const Pages&), (override));
    MOCK_METHOD(std::optional<std::vector<outline::Bookmark>>, outline_list, (const Doc&), (override));
    MOCK_METHOD(Result<int>, page_rotation, (const Doc&, std::uint64_t), (override));
    MOCK_METHOD(Result<void>, rotate_pages, (Doc&, const Pages&, std::int64_t), (override));
    MOCK_METHOD(Result<void>, delete_pages, (Doc&, const Pages&), (override));
    MOCK_METHOD(Result<void>, move_pages, (Doc&, const Pages&, std::uint64_t), (override));
    MOCK_METHOD(Result<void>, reverse_pages, (Doc&, const Pages&), (override));
    MOCK_METHOD(Result<void>, insert_blank_page, (Doc&, std::uint64_t, double, double), (override));
    MOCK_METHOD(Result<void>, duplicate_pages, (Doc&, const Pages&, std::optional<std::uint64_t>), (override));
    MOCK_METHOD(Result<void>, replace_pages, (Doc&, const Pages&, const Doc&, const Pages&), (override));
    // An absent page list and an empty one are different values here, so a matcher for
    // std::nullopt does not accept an empty vector.
    MOCK_METHOD(Result<Renames>, insert_file_pages, (Doc&, const Doc&, const std::string&, const std::optional<Pages>&, std::uint64_t, bool), (override));
    MOCK_METHOD(Result<std::uint64_t>, recover_page_tree, (Doc&), (override));
    MOCK_METHOD(Result<void>, remove_standard_id, (Doc&, std::uint8_t), (override));
    MOCK_METHOD(std::optional<std::string>, info, (const Doc&, const std::string&), (override));
    // Parenthesized for the comma between the pair's two string types.
    MOCK_METHOD((std::vector<std::pair<std::string, std::string>>), custom_info, (const Doc&), (override));
    MOCK_METHOD(Result<void>, set_info, (Doc&, const std::string&, const std::string&), (override));
    MOCK_METHOD(Result<std::vector<boxes::PageBoxes>>, page_boxes, (const Doc&), (override));
    MOCK_METHOD(Result<void>, set_page_box, (Doc&, const Pages&, BoxKind, const BoxChange&), (override));
    MOCK_METHOD(Result<void>, set_transition, (Doc&, const Pages&, const TransitionSpec&), (override));
    MOCK_METHOD(Result<void>, number_pages, (Doc&, std::uint64_t, std::uint64_t, labels::LabelStyle, const std::string&, std::uint32_t), (override));
    MOCK_METHOD(Result<void>, add_attachment, (Doc&, const std::string&, const std::vector<std::uint8_t>&, const std::optional<std::string>&, const std::optional<std::string>&, const std::optional<std::string>&), (override));
    MOCK_METHOD(Result<void>, delete_attachment, (Doc&, const std::string&), (override));
    // Returns a plain value, so an action can supply a view but not an error.
    MOCK_METHOD(InitialView, initial_view, (const Doc&), (override));
    MOCK_METHOD(Result<void>, set_initial_view, (Doc&, const InitialView&), (override));
    // Matchers go by position: the first integer is the place under the parent, the one after the
    // title is the target page.
    MOCK_METHOD(OutlineResult<void>, add_bookmark_at, (Doc&, const Path&, std::uint64_t, const std::string&, std::uint64_t, std::optional<double>, std::optional<double>), (override));
    MOCK_METHOD(OutlineResult<void>, add_bookmark_tree, (Doc&, const std::string&, const std::vector<OutlineEntry>&), (override));
    MOCK_METHOD(OutlineResult<void>, rename_bookmark, (Doc&, const Path&, const std::string&), (override));
    MOCK_METHOD(OutlineResult<void>, delete_bookmark, (Doc&, const Path&), (override));
    MOCK_METHOD(OutlineResult<void>, move_bookmark, (Doc&, const Path&, const Path&, std::uint64_t), (override));
    MOCK_METHOD(OutlineResult<void>, set_bookmark_page, (Doc&, const Path&, std::uint64_t), (override));
    MOCK_METHOD(OutlineResult<void>, set_bookmark_color, (Doc&, const Path&, const std::optional<Rgb>&), (override));
    MOCK_METHOD(OutlineResult<void>, set_bookmark_style, (Doc&, const Path&, std::optional<bool>, std::optional<bool>), (override));
};

}  // namespace quorvant_organize::testing

// A test that makes a fake would otherwise compile every mock method again: the class and its
// nice and strict forms are compiled once, in the fake's own source.
extern template class ::testing::NiceMock<quorvant_organize::testing::FakeService>;
// A test that uses either wrapper must link the source holding the matching instantiation. These
// declarations stand at global scope because an explicit instantiation must be in a namespace
// enclosing its template.
extern template class ::testing::StrictMock<quorvant_organize::testing::FakeService>;
