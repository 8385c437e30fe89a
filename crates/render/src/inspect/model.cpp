/*
 * Turns open errors and form field kinds into fixed text, and works out the reply threads among
 * annotations. An annotation is identified by its page and its index there. link_replies first
 * drops reply links that lead nowhere, loop or run too deep, and thread_tops then follows the
 * remaining links to the annotation each thread starts from. Both stop climbing after the same
 * number of steps, so the second relies on the first for links that end within that bound.
 */
#include "quorvant_render/inspect.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace quorvant_render {

std::string OpenError::message() const {
    switch (kind) {
    case Kind::Unreadable:
        return "the file is not a readable PDF: " + text;
    case Kind::PasswordRequired:
        return "the document is protected by a password";
    case Kind::WrongPassword:
        return "the password is incorrect";
    case Kind::Decryption:
        return text;
    }
    std::unreachable();
}

}  // namespace quorvant_render

namespace quorvant_render::inspect {

DocInfo::DocInfo() noexcept = default;
DocInfo::DocInfo(const DocInfo&) = default;
DocInfo::DocInfo(DocInfo&&) noexcept = default;
DocInfo& DocInfo::operator=(const DocInfo&) = default;
DocInfo& DocInfo::operator=(DocInfo&&) noexcept = default;
DocInfo::~DocInfo() = default;

std::string_view field_kind_name(FieldKind kind) {
    switch (kind) {
    case FieldKind::Text:
        return "Text";
    case FieldKind::CheckBox:
        return "CheckBox";
    case FieldKind::Radio:
        return "Radio";
    case FieldKind::PushButton:
        return "PushButton";
    case FieldKind::Combo:
        return "Combo";
    case FieldKind::List:
        return "List";
    case FieldKind::Signature:
        return "Signature";
    case FieldKind::Unknown:
        return "Unknown";
    }
    std::unreachable();
}

namespace {

// The longest reply chain that still counts as a thread.
constexpr int kMaxThreadDepth = 64;

struct KeyHash {
    // The multiplication keeps swapped pairs apart: with a plain XOR, (1, 2) and (2, 1) would both
    // hash from 3.
    std::size_t operator()(const AnnotKey& k) const noexcept {
        return std::hash<std::uint64_t>{}(k.first * 0x9E3779B97F4A7C15ull ^ k.second);
    }
};

}  // namespace

void link_replies(std::vector<Annotation>& annotations) {
    // Popups are not entered, so a reply aimed at one finds no parent and loses its link.
    std::unordered_map<AnnotKey, std::size_t, KeyHash> position;
    for (std::size_t i = 0; i < annotations.size(); ++i) {
        if (annotations[i].subtype != "Popup")
            position[{annotations[i].page, annotations[i].index}] = i;  // the later one wins
    }
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // Parents as positions in the list. A missing target or a reply to itself leaves kNone.
    std::vector<std::size_t> parent(annotations.size(), kNone);
    for (std::size_t j = 0; j < annotations.size(); ++j) {
        const auto& irt = annotations[j].in_reply_to;
        if (!irt) continue;
        auto it = position.find(*irt);
        if (it != position.end() && it->second != j) parent[j] = it->second;
    }
    for (std::size_t j = 0; j < annotations.size(); ++j) {
        if (parent[j] == kNone) {
            annotations[j].in_reply_to.reset();
            continue;
        }
        // Climbs towards an annotation without a parent. A reply 64 links below the top keeps its
        // link, and one at 65 loses it. A loop has no top, so its members and whatever replies to
        // them are all unlinked. Clearing links here doesn't disturb later climbs, which read
        // parent.
        std::size_t at = j;
        bool top = false;
        for (int step = 0; step < kMaxThreadDepth; ++step) {
            at = parent[at];
            if (parent[at] == kNone) {
                top = true;
                break;
            }
        }
        if (!top) annotations[j].in_reply_to.reset();
    }
}

// Only replies get an entry. If C replies to B and B to A, both map to A, and A itself is absent.
std::map<AnnotKey, AnnotKey> thread_tops(std::span<const Annotation> annotations) {
    std::map<AnnotKey, AnnotKey> parent;
    for (const auto& a : annotations) {
        if (a.in_reply_to) parent[{a.page, a.index}] = *a.in_reply_to;
    }
    std::map<AnnotKey, AnnotKey> tops;
    for (const auto& [key, first] : parent) {
        AnnotKey at = first;
        for (int step = 0; step < kMaxThreadDepth; ++step) {
            auto it = parent.find(at);
            if (it == parent.end()) break;
            at = it->second;
        }
        tops.emplace(key, at);
    }
    return tops;
}

}  // namespace quorvant_render::inspect
