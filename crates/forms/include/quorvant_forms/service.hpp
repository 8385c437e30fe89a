#pragma once
// The form library as the engine calls it: field values and scripts, and form authoring.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/document/origin.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_crypt/secret.hpp"
#include "quorvant_forms/scripting.hpp"
#include "quorvant_forms/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_forms::read {
class NonWidgets;
}  // namespace quorvant_forms::read

namespace quorvant_forms::store {
// As field_walk.hpp declares it.
using WidgetIndex = std::unordered_map<quorvant_cos::ObjRef, bool>;
}  // namespace quorvant_forms::store

namespace quorvant_forms {

using Doc = quorvant_cos::document::Document;
using Pages = std::vector<std::uint64_t>;
template <class T>
using Result = quorvant_core::Result<T, FormError>;
// (full field name, value) of a password field; the value has no printable form.
using PasswordValues = std::vector<std::pair<std::string, quorvant_crypt::SecretBytes>>;

// The widget appearances drawn into one document's display copies, kept between them: each
// drawn stream beside the exact object handles it was drawn from, so that a widget whose
// inputs the store still hands out unchanged is not drawn again. The streams' data is shared
// with every copy that uses them; the library bounds what it holds.
class FieldAppearanceCache {
  public:
    struct Entry {
        std::vector<std::shared_ptr<const quorvant_cos::Object>> inputs;
        quorvant_cos::Stream stream;
    };
    std::unordered_map<quorvant_cos::ObjRef, Entry> entries;
    // Widgets found to need no drawing, beside where each object that verdict read came from
    // and what of the field it weighed: while all of them stand the widget is passed over
    // unread, so a form of thousands of drawn fields is not parsed again on every refresh.
    struct Passed {
        std::vector<std::pair<std::uint32_t, quorvant_cos::document::ObjectOrigin>> read;
        FieldKind kind = FieldKind::Text;
        std::string state;
        bool need = false;
    };
    std::unordered_map<quorvant_cos::ObjRef, Passed> passed;
    std::uint64_t held_bytes = 0;  // the summed data length of the entries' streams
    std::uint64_t reused = 0;      // widgets served from the cache since it was last emptied
    std::uint64_t drawn = 0;       // widgets drawn afresh since then
};

class Service {
public:
    virtual ~Service() = default;

    // Reading.
    virtual std::vector<Field> fields(const Doc& doc) = 0;
    // Every field, and how many of them the form's /Fields list omits (read from the page
    // annotations instead). Until the library counts them: `fields` and none adopted.
    virtual read::Fields fields_with_adopted(const Doc& doc) { return {fields(doc), 0}; }
    // The same read, keeping in `known` which page annotations are no widget so that the next
    // read of the same document passes over those whose objects read as they did. Until the
    // library keeps them: the plain read.
    virtual read::Fields fields_with_adopted_kept(const Doc& doc, read::NonWidgets& known) {
        (void)known;
        return fields_with_adopted(doc);
    }
    // The same read told ahead which page annotations are widgets (as `store::page_widget`
    // answers for `doc` as it is now), so that it fetches none of the others. Until the library
    // takes the index: the kept read.
    virtual read::Fields fields_with_adopted_indexed(const Doc& doc, read::NonWidgets& known,
                                                     const store::WidgetIndex& widgets) {
        (void)widgets;
        return fields_with_adopted_kept(doc, known);
    }
    // The read shared and kept for the document (read::fields_kept), whole reads going through
    // `known` when given. Until the library keeps it: the read, shared.
    virtual std::shared_ptr<const read::Fields> fields_kept(const Doc& doc,
                                                            read::NonWidgets* known) {
        return std::make_shared<const read::Fields>(known != nullptr
                                                        ? fields_with_adopted_kept(doc, *known)
                                                        : fields_with_adopted(doc));
    }
    virtual bool need_appearances(const Doc& doc) = 0;

    // Password fields: text fields with flag bit 14 (ISO 32000-1 §12.7.4.3, table 228).
    virtual std::vector<Field> password_fields(const Doc& doc) = 0;
    virtual PasswordValues password_values(const Doc& doc) = 0;
    virtual Result<void> clear_password_values(Doc& doc) = 0;
    virtual Result<void> restore_password_values(Doc& doc, const PasswordValues& values) = 0;

    // Values and scripts.
    virtual Result<void> set_value_with(Doc& doc, const std::string& field,
                                        const FieldValue& value, scripting::Scripts& scripts) = 0;
    // Many values without scripts, then the recalculation once; one result per pair, in order.
    // A data import sets thousands of values, and setting them one by one reads the whole form
    // again for each value.
    virtual Result<std::vector<Result<void>>> set_values(
        Doc& doc, const std::vector<std::pair<std::string, FieldValue>>& values) {
        scripting::NoScripts none;
        std::vector<Result<void>> results;
        results.reserve(values.size());
        for (const auto& [name, value] : values) results.push_back(set_value_with(doc, name, value, none));
        return results;
    }
    // The number of fields written.
    virtual Result<std::uint64_t> reset(Doc& doc,
                                        const std::optional<std::vector<std::string>>& names) = 0;
    virtual Result<std::uint64_t> recalculate_with(Doc& doc, scripting::Scripts& scripts) = 0;
    virtual Result<void> set_calculation_order(Doc& doc, const std::vector<std::string>& names) = 0;
    virtual Result<void> set_document_script(Doc& doc, const std::string& name,
                                             const std::optional<std::string>& script) = 0;
    virtual Result<void> set_field_script(Doc& doc, const std::string& field,
                                          const std::string& trigger,
                                          const std::optional<std::string>& script) = 0;
    virtual Result<void> apply_script_changes(Doc& doc,
                                              const std::vector<scripting::FieldChange>& changes,
                                              scripting::Scripts& scripts) = 0;

    // Authoring.
    // The full name of the field the new widget belongs to.
    virtual Result<std::string> add_field(Doc& doc, std::uint64_t page, const std::array<double, 4>& rect,
                                          const NewField& field,
                                          const std::optional<std::string>& name) = 0;
    virtual Result<void> delete_field(Doc& doc, const std::string& field) = 0;
    virtual Result<std::uint64_t> duplicate_field(Doc& doc, const std::string& field,
                                                  const Pages& pages) = 0;
    // The field's full name after the change (a new one when the change set renames it).
    virtual Result<std::string> set_props(Doc& doc, const std::string& field,
                                          const FieldProps& props) = 0;
    virtual Result<void> set_button_icon(Doc& doc, const std::string& field,
                                         std::pair<std::uint32_t, std::uint16_t> image,
                                         double width, double height) = 0;
    virtual Result<void> move_in_tab_order(Doc& doc, const std::string& field, bool earlier) = 0;
    virtual Result<void> set_tab_order(Doc& doc, const Pages& pages, std::uint8_t order) = 0;

    // Display.
    // A copy of the document in which missing or outdated widget appearances are drawn,
    // through the cache; nothing when none needed drawing (no copy is made then). The default
    // service draws none.
    virtual std::optional<Doc> with_field_appearances_cached(const Doc& doc,
                                                             FieldAppearanceCache& cache);
    // The same copy for `fields`, the field read's answer for `doc` as it is now, so that the
    // fields are not read again. Until the library takes them: the call above.
    virtual std::optional<Doc> with_field_appearances_of(const Doc& doc,
                                                         const std::vector<Field>& fields,
                                                         FieldAppearanceCache& cache);
};

std::shared_ptr<Service> default_service();

// The store walks behind the password operations of the default service, public so that a
// built form library can keep using them.
namespace store {
std::vector<Field> password_fields(const Doc& doc);
PasswordValues password_values(const Doc& doc);
Result<void> clear_password_values(Doc& doc);
Result<void> restore_password_values(Doc& doc, const PasswordValues& values);
}  // namespace store

}  // namespace quorvant_forms
