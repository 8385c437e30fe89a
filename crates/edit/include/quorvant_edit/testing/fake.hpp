#pragma once
// A GoogleMock stand-in for the service, for tests that install their own behaviour.

#include <gmock/gmock.h>

#include "quorvant_edit/service.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_edit::testing {

class FakeService : public Service {
public:
    FakeService();
    ~FakeService() override;

    MOCK_METHOD(Result<std::vector<objects::EditableObject>>, editable_objects, (const Doc&, std::uint64_t), (override));
    MOCK_METHOD(Result<std::vector<TextBlock>>, text_blocks, (const Doc&, std::uint64_t), (override));
    MOCK_METHOD(Result<void>, clear_block, (Doc&, std::uint64_t, std::uint64_t), (override));
    MOCK_METHOD(Result<void>, register_text_font, (Doc&, std::uint64_t, const SharedBytes&), (override));
    MOCK_METHOD(Result<std::vector<text::editor::TextEditorFont>>, text_editor_fonts, (const Doc&, std::uint64_t), (override));
    MOCK_METHOD(Result<text::blocks::ReadingBlocks>, reading_blocks_checked, (const Doc&, std::uint64_t), (override));
    MOCK_METHOD(Result<void>, replace_line, (Doc&, std::uint64_t, std::uint64_t, const std::string&), (override));
    MOCK_METHOD(Result<void>, rewrite_block, (Doc&, std::uint64_t, std::uint64_t, const std::string&, const BlockStyle&), (override));
    MOCK_METHOD(Result<std::uint64_t>, add_content, (Doc&, std::uint64_t, const added::Content&), (override));
    MOCK_METHOD(Result<void>, update_content, (Doc&, std::uint64_t, std::uint64_t, const added::Content&), (override));
    MOCK_METHOD(Result<void>, delete_content, (Doc&, std::uint64_t, std::uint64_t), (override));
    MOCK_METHOD(Result<text::session::SessionLayout>, layout_block, (const Doc&, std::uint64_t, std::uint64_t, const std::string&, const BlockStyle&), (override));
    MOCK_METHOD(Result<void>, isolate_content, (Doc&, std::uint64_t, std::uint64_t), (override));
    MOCK_METHOD(Result<void>, add_header_footer, (Doc&, const Pages&, const marks::HeaderFooter&, bool, Day), (override));
    MOCK_METHOD(Result<void>, add_watermark, (Doc&, const Pages&, const marks::Watermark&, bool), (override));
    MOCK_METHOD(Result<void>, add_background, (Doc&, const Pages&, const marks::Background&, bool), (override));
    MOCK_METHOD(Result<std::optional<Rgb>>, page_background, (const Doc&, std::uint64_t), (override));
    MOCK_METHOD(Result<std::uint64_t>, remove_marks, (Doc&, const Pages&, std::uint8_t), (override));
    MOCK_METHOD(Result<void>, place_stamp, (Doc&, std::uint64_t, const std::string&, const std::vector<std::uint8_t>&), (override));
    MOCK_METHOD(Result<void>, change_image, (Doc&, std::uint64_t, std::uint64_t, const images::ImageChange&), (override));
    MOCK_METHOD(Result<void>, move_objects, (Doc&, std::uint64_t, const std::vector<ObjectTarget>&, (std::pair<double, double>)), (override));
    MOCK_METHOD(Result<std::uint64_t>, flatten_which, (Doc&, const Pages&, flatten::FlattenWhich, bool), (override));
};

}  // namespace quorvant_edit::testing

// A test that makes a fake would otherwise compile every mock method again: the class and its
// nice and strict forms are compiled once, in the fake's own source.
extern template class ::testing::NiceMock<quorvant_edit::testing::FakeService>;
extern template class ::testing::StrictMock<quorvant_edit::testing::FakeService>;
