#pragma once
// The edit-text tool's state in a tab's view, held behind a pointer so that the view's header
// stays free of the text model. Copies are deep: a copied view owns its own editors.

#include <memory>

namespace quorvant_ui::tools::edit_text_ui {

struct EditTextView;  // edit_text_ui.hpp

class ViewSlot {
  public:
    ViewSlot();
    ~ViewSlot();
    ViewSlot(const ViewSlot& other);
    ViewSlot& operator=(const ViewSlot& other);
    ViewSlot(ViewSlot&& other) noexcept;
    ViewSlot& operator=(ViewSlot&& other) noexcept;

    // Never null: a moved-from slot makes a fresh state on first use.
    EditTextView& operator*();
    const EditTextView& operator*() const;
    EditTextView* operator->() { return &**this; }
    const EditTextView* operator->() const { return &**this; }

  private:
    mutable std::unique_ptr<EditTextView> state_;
};

}  // namespace quorvant_ui::tools::edit_text_ui
