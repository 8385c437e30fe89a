#include "quorvant_organize/view.hpp"

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/outline.hpp"
#include "quorvant_organize/pages.hpp"
#include "node.hpp"

namespace quorvant_organize::view {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::ObjectPtr;

namespace {

struct NavigationName {
    std::string_view name;
    Navigation value;
};
constexpr NavigationName kNavigation[] = {
    {"UseOutlines", Navigation::Bookmarks},
    {"UseThumbs", Navigation::Pages},
    {"UseAttachments", Navigation::Attachments},
    {"UseOC", Navigation::Layers},
};

struct LayoutName {
    std::string_view name;
    InitialLayout value;
};
constexpr LayoutName kLayouts[] = {
    {"SinglePage", InitialLayout::SinglePage},     {"OneColumn", InitialLayout::OneColumn},
    {"TwoPageLeft", InitialLayout::TwoPageLeft},   {"TwoColumnLeft", InitialLayout::TwoColumnLeft},
    {"TwoPageRight", InitialLayout::TwoPageRight}, {"TwoColumnRight", InitialLayout::TwoColumnRight},
};

// The viewer-preference flags and the fields they fill, in the order they are written.
struct Flag {
    const char* key;
    bool InitialView::*field;
};
constexpr Flag kFlags[] = {
    {"FitWindow", &InitialView::fit_window},
    {"CenterWindow", &InitialView::center_window},
    {"DisplayDocTitle", &InitialView::display_doc_title},
    {"HideMenubar", &InitialView::hide_menubar},
    {"HideToolbar", &InitialView::hide_toolbar},
    {"HideWindowUI", &InitialView::hide_window_ui},
};

// The smallest and largest zoom an open destination is given.
constexpr double kMinZoom = 0.01;
constexpr double kMaxZoom = 64.0;

// A catalog entry after resolving one level of reference; null when absent.
ObjectPtr entry(const Doc& doc, const Dict& dict, std::string_view key) {
    const Object* value = dict.get(key);
    return value ? doc.resolve(*value) : nullptr;
}

// A copy: the value is often a temporary resolved object.
std::optional<std::string> name_of(const ObjectPtr& value) {
    auto name = value ? value->as_name() : std::nullopt;
    return name ? std::optional<std::string>(*name) : std::nullopt;
}

// Borrowed from `value`, which the caller keeps.
const Dict* dict_or_stream(const ObjectPtr& value) {
    return value ? node::dict_of(*value) : nullptr;
}

// The destination the open action names before names are looked up: a destination written
// in place, or a GoTo action's /D. Other actions and streams name none.
const Object* open_destination(const Doc& doc, const ObjectPtr& action) {
    if (!action) return nullptr;
    if (action->as_string() || action->as_name() || action->as_array()) return action.get();
    const Dict* d = action->as_dict();
    if (!d || name_of(entry(doc, *d, "S")) != "GoTo") return nullptr;
    return d->get("D");
}

// Whether a view without a destination may take the open action away: only a destination
// or a GoTo action, never an action of another kind.
bool may_drop(const Doc& doc, const ObjectPtr& action) {
    if (!action) return true;
    if (action->as_string() || action->as_name() || action->as_array()) return true;
    const Dict* d = node::dict_of(*action);
    return d && name_of(entry(doc, *d, "S")) == "GoTo";
}

Magnification magnification_of(const Doc& doc, const Array& dest) {
    using K = Magnification::Kind;
    if (dest.size() < 2) return {};
    const auto fit = name_of(doc.resolve(dest[1]));
    if (!fit) return {};
    if (*fit == "XYZ") {
        if (dest.size() < 5) return {};
        const ObjectPtr zoom = doc.resolve(dest[4]);
        const bool number = std::holds_alternative<std::int64_t>(zoom->value) ||
                            std::holds_alternative<double>(zoom->value);
        const double z = number ? *zoom->as_f64() : 0.0;
        if (!(z > 0.0) || !std::isfinite(z)) return {};
        if (std::abs(z - 1.0) < 0.000001) return Magnification::of(K::ActualSize);
        return Magnification::zoom_percent(z * 100.0);
    }
    if (*fit == "Fit") return Magnification::of(K::FitPage);
    if (*fit == "FitH") return Magnification::of(K::FitWidth);
    if (*fit == "FitV") return Magnification::of(K::FitHeight);
    if (*fit == "FitB" || *fit == "FitBH" || *fit == "FitBV")
        return Magnification::of(K::FitVisible);
    return {};
}

// The page of an open destination: a page object's index in the page list (0 when it is not
// a page of the list), or a page number taken as written (negative counts as 0).
std::uint64_t page_of(const Doc& doc, const Array& dest) {
    if (dest.empty()) return 0;
    if (auto ref = dest[0].as_ref()) {
        // Opening a long document reads this: the walk stops at the page (usually the first).
        auto index = pages::index_of(doc, *ref);
        return index && *index ? **index : 0;
    }
    if (const auto* n = std::get_if<std::int64_t>(&dest[0].value))
        return *n < 0 ? 0 : static_cast<std::uint64_t>(*n);
    return 0;
}

const char* navigation_name(Navigation n) {
    for (const auto& row : kNavigation)
        if (row.value == n) return row.name.data();
    return nullptr;
}

const char* layout_name(InitialLayout l) {
    for (const auto& row : kLayouts)
        if (row.value == l) return row.name.data();
    return nullptr;
}

// The open destination a view asks for, P being its open page; none for the default zoom on
// the first page.
std::optional<Object> destination_for(const InitialView& view, ObjRef page) {
    using K = Magnification::Kind;
    const auto dest = [&](std::initializer_list<Object> rest) {
        Array a;
        a.push_back(Object(page));
        for (const auto& o : rest) a.push_back(o);
        return Object(std::move(a));
    };
    const Object null = Object::null();
    switch (view.magnification.kind) {
    case K::Default:
        if (view.open_page == 0) return std::nullopt;
        return dest({Object::name("XYZ"), null, null, null});
    case K::ActualSize: return dest({Object::name("XYZ"), null, null, Object::real(1.0)});
    case K::FitPage: return dest({Object::name("Fit")});
    case K::FitWidth: return dest({Object::name("FitH"), null});
    case K::FitHeight: return dest({Object::name("FitV"), null});
    case K::FitVisible: return dest({Object::name("FitB")});
    case K::Percent: {
        // Written so that a NaN percent lands on the smallest zoom rather than in the file.
        double z = view.magnification.percent / 100.0;
        if (!(z >= kMinZoom)) z = kMinZoom;
        if (z > kMaxZoom) z = kMaxZoom;
        return dest({Object::name("XYZ"), null, null, Object::real(z)});
    }
    }
    return std::nullopt;
}

bool same_open_destination(const InitialView& a, const InitialView& b) {
    if (a.open_page != b.open_page || a.magnification.kind != b.magnification.kind) return false;
    return a.magnification.kind != Magnification::Kind::Percent ||
           a.magnification.percent == b.magnification.percent;
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto from = text.find_first_not_of(kSpace);
    if (from == std::string_view::npos) return {};
    return text.substr(from, text.find_last_not_of(kSpace) - from + 1);
}

}  // namespace

Result<std::pair<ObjRef, Dict>> catalog(const Doc& doc) {
    const Object* root = doc.trailer().get("Root");
    const auto ref = root ? root->as_ref() : std::nullopt;
    if (!ref) return std::unexpected(OrganizeError::no_page_tree());
    const ObjectPtr object = doc.get(ref->num);
    const Dict* d = node::dict_of(*object);
    if (!d) return std::unexpected(OrganizeError::no_page_tree());
    return std::pair{*ref, *d};
}

InitialView initial_view(const Doc& doc) {
    InitialView view;
    auto found = catalog(doc);
    if (!found) return view;
    const Dict& cat = found->second;

    if (auto mode = name_of(entry(doc, cat, "PageMode"))) {
        for (const auto& row : kNavigation)
            if (row.name == *mode) view.navigation = row.value;
        view.full_screen = *mode == "FullScreen";
    }
    if (auto layout = name_of(entry(doc, cat, "PageLayout")))
        for (const auto& row : kLayouts)
            if (row.name == *layout) view.page_layout = row.value;
    if (const ObjectPtr lang = entry(doc, cat, "Lang"); lang && lang->as_string()) {
        std::string text = lang->as_string()->to_text();
        if (!text.empty()) view.lang = std::move(text);
    }
    const ObjectPtr prefs_object = entry(doc, cat, "ViewerPreferences");
    if (const Dict* prefs = dict_or_stream(prefs_object)) {
        for (const auto& flag : kFlags) {
            const ObjectPtr value = entry(doc, *prefs, flag.key);
            view.*flag.field = value && value->as_bool() == true;
        }
        view.right_to_left = name_of(entry(doc, *prefs, "Direction")) == "R2L";
        if (view.full_screen) {
            // Attachments are no choice outside full screen.
            const auto mode = name_of(entry(doc, *prefs, "NonFullScreenPageMode"));
            if (mode == "UseOutlines") view.non_full_screen_navigation = Navigation::Bookmarks;
            if (mode == "UseThumbs") view.non_full_screen_navigation = Navigation::Pages;
            if (mode == "UseOC") view.non_full_screen_navigation = Navigation::Layers;
        }
    }

    const ObjectPtr action = entry(doc, cat, "OpenAction");
    const Object* named = open_destination(doc, action);
    if (!named) return view;
    outline::Targets targets;
    const auto dest = outline::explicit_dest(doc, targets, *named, 0);
    if (!dest) return view;
    view.open_page = page_of(doc, *dest);
    view.magnification = magnification_of(doc, *dest);
    return view;
}

Result<void> set_initial_view(Doc& doc, const InitialView& view) {
    const bool destination_changed = !same_open_destination(view, initial_view(doc));
    auto found = catalog(doc);
    if (!found) return std::unexpected(found.error());
    auto& [ref, cat] = *found;
    auto list = pages::walk(doc);
    if (!list) return std::unexpected(list.error());
    // A page past the end matters only when it is about to be written: a file whose open
    // action names a page it lacks can still take every other change.
    if (destination_changed && view.open_page >= list->size())
        return std::unexpected(OrganizeError::no_such_page(view.open_page));

    Dict prefs;
    const ObjectPtr prefs_object = entry(doc, cat, "ViewerPreferences");
    if (const Dict* now = dict_or_stream(prefs_object)) prefs = *now;
    for (const auto& flag : kFlags) {
        if (view.*flag.field)
            prefs.set(flag.key, Object::boolean(true));
        else
            prefs.remove(flag.key);
    }
    if (view.right_to_left)
        prefs.set("Direction", Object::name("R2L"));
    else
        prefs.remove("Direction");

    const bool droppable = may_drop(doc, entry(doc, cat, "OpenAction"));

    if (view.full_screen)
        cat.set("PageMode", Object::name("FullScreen"));
    else if (const char* mode = navigation_name(view.navigation))
        cat.set("PageMode", Object::name(mode));
    else
        cat.remove("PageMode");
    if (const char* layout = layout_name(view.page_layout))
        cat.set("PageLayout", Object::name(layout));
    else
        cat.remove("PageLayout");
    if (prefs.empty())
        cat.remove("ViewerPreferences");
    else
        cat.set("ViewerPreferences", Object(std::move(prefs)));
    const std::string_view lang = view.lang ? trimmed(*view.lang) : std::string_view();
    if (!lang.empty())
        cat.set("Lang", Object(quorvant_cos::PdfString::text(lang)));
    else
        cat.remove("Lang");
    if (destination_changed) {
        if (auto dest = destination_for(view, (*list)[view.open_page].page))
            cat.set("OpenAction", std::move(*dest));
        else if (droppable)
            cat.remove("OpenAction");
    }

    Object stored = *doc.get(ref.num);
    *node::dict_of(stored) = std::move(cat);
    doc.set(ref.num, ref.generation, std::move(stored));
    return {};
}

bool displays_doc_title(const Doc& doc) {
    auto found = catalog(doc);
    if (!found) return false;
    const ObjectPtr prefs_object = entry(doc, found->second, "ViewerPreferences");
    const Dict* prefs = dict_or_stream(prefs_object);
    if (!prefs) return false;
    const ObjectPtr flag = entry(doc, *prefs, "DisplayDocTitle");
    return flag && flag->as_bool() == true;
}

}  // namespace quorvant_organize::view
