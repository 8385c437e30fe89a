#pragma once
// The read-only view of a document's objects that inspection reads through (`Structure`), the
// value model it hands out (`InspObject`) and its errors. Two implementations exist: the lazy
// one over the program's own document store, which converts an object the first time it is
// asked for, and the fallback over the rasteriser's parser (see fallback.hpp).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_render/inspect.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_render::inspect {

struct InspObject;

struct InspError {
    enum class Kind : std::uint8_t {
        ObjectNotFound,
        ObjectType,
        DictKey,
        ReferenceLimit,
        ReferenceCycle,
        RecursionLimit,
        Decompress,
        Parse,
        Other,
    };
    Kind kind = Kind::Other;
    std::string text;

    static InspError not_found(ObjId id);
    static InspError wrong_type(std::string_view expected, std::string_view found);
    static InspError missing_key(std::string_view key);
    static InspError reference_limit();
    static InspError reference_cycle(ObjId id);
    static InspError recursion_limit();
    static InspError decompress();
    static InspError other(std::string text);
    friend bool operator==(const InspError&, const InspError&) = default;
};

template <class T>
using InspResult = quorvant_core::Result<T, InspError>;

// An insertion-ordered map from name bytes to values; each key once. Lookups past a dozen
// entries go through a hashed index built on first use.
class InspDict {
public:
    using Entry = std::pair<std::string, InspObject>;

    InspDict();
    InspDict(const InspDict&);
    InspDict(InspDict&&) noexcept;
    InspDict& operator=(const InspDict&);
    InspDict& operator=(InspDict&&) noexcept;
    ~InspDict();

    const InspObject* get(std::string_view key) const;
    bool contains(std::string_view key) const { return get(key) != nullptr; }
    // A key met again keeps its first position and takes the new value.
    void set(std::string key, InspObject value);
    // Entries whose keys are known to differ, a parsed dictionary's, taken as they are: no
    // key is looked up while they are added.
    static InspDict from_unique(std::vector<Entry> entries);
    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const;
    bool empty() const;

private:
    std::vector<Entry> entries_;
    // Built once the dictionary is past a dozen entries, and kept up to date from then on.
    mutable std::unique_ptr<std::unordered_map<std::string, std::size_t>> index_;
};

struct InspString {
    std::string bytes;
    bool hex = false;  // written in hexadecimal form
    friend bool operator==(const InspString&, const InspString&) = default;
};

struct InspName {
    std::string bytes;  // without the slash
    friend bool operator==(const InspName&, const InspName&) = default;
};

// A stream's dictionary and its data as stored (still encoded); "Length" counts that data.
struct InspStream {
    InspDict dict;
    std::vector<std::uint8_t> data;
};

struct InspNull {
    friend bool operator==(InspNull, InspNull) { return true; }
};

struct InspObject {
    using Value = std::variant<InspNull, bool, std::int64_t, float, InspName, InspString,
                               std::vector<InspObject>, InspDict, InspStream, ObjId>;
    Value value;

    InspObject() = default;
    template <class T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, InspObject> &&
                 std::is_constructible_v<Value, T &&>)
    InspObject(T&& v) : value(std::forward<T>(v)) {}

    bool is_null() const { return std::holds_alternative<InspNull>(value); }
    const bool* as_bool() const { return std::get_if<bool>(&value); }
    const std::int64_t* as_int() const { return std::get_if<std::int64_t>(&value); }
    const float* as_real() const { return std::get_if<float>(&value); }
    const InspName* as_name() const { return std::get_if<InspName>(&value); }
    const InspString* as_string() const { return std::get_if<InspString>(&value); }
    const std::vector<InspObject>* as_array() const {
        return std::get_if<std::vector<InspObject>>(&value);
    }
    const InspDict* as_dict() const { return std::get_if<InspDict>(&value); }
    const InspStream* as_stream() const { return std::get_if<InspStream>(&value); }
    const ObjId* as_ref() const { return std::get_if<ObjId>(&value); }
    // The dictionary itself, or a stream's dictionary.
    const InspDict* dict_or_stream() const;
    // An integer or a real as a 32-bit float.
    std::optional<float> number() const;
    // "Null", "Boolean", … "Reference".
    std::string_view type_name() const;
};

inline std::size_t InspDict::size() const { return entries_.size(); }
inline bool InspDict::empty() const { return entries_.empty(); }

// Decodes a stream's filter chain, each stage's output held to `limit` bytes; unfiltered data
// longer than the limit is refused before it is copied. Fails with Decompress.
InspResult<std::vector<std::uint8_t>> decode_within(const InspStream& stream, std::uint64_t limit);

// A read-only view of a document's object graph. The values it hands out are borrowed from it.
class Structure {
public:
    Structure() = default;
    Structure(const Structure&) = delete;
    Structure& operator=(const Structure&) = delete;
    virtual ~Structure();

    virtual const InspDict& trailer() const = 0;
    virtual InspResult<const InspObject*> get_object(ObjId id) = 0;
    virtual bool encrypted() const = 0;

    struct Deref {
        std::optional<ObjId> reference;  // the last reference followed
        const InspObject* value = nullptr;
    };
    // Follows references to a value that is not one: at most 127.
    virtual InspResult<Deref> dereference(const InspObject& value);
    // The object's Dictionary (a Stream is the wrong type here).
    virtual InspResult<const InspDict*> get_dictionary(ObjId id);
    // The trailer's Root, which must be a reference to a dictionary.
    virtual InspResult<const InspDict*> catalog();
    // The pages in tree pre-order, each once; empty when the tree cannot be reached.
    virtual std::vector<ObjId> page_ids();
    // The fonts of the page's resources and its ancestors' (the nearest wins), by name bytes.
    virtual InspResult<std::map<std::string, const InspDict*>> get_page_fonts(ObjId page);
    // Reads the objects ahead of the walk that asks for them, where a structure can do that
    // faster in bulk; what get_object answers afterwards is unchanged. Nothing by default.
    virtual void prefetch(std::span<const ObjId> ids);
    // Reads the nodes of the trees below `roots` (page trees, name trees: nodes linked by
    // their Kids arrays) ahead of a walk over them, a level at a time; what get_object answers
    // afterwards is unchanged. Nothing by default.
    virtual void prefetch_trees(std::span<const ObjId> roots);
};

// The lazy structure over an opened document store: each object converted on first request.
class LazyStructure final : public Structure {
public:
    // Fails when the trailer does not convert.
    static InspResult<std::unique_ptr<LazyStructure>> build(quorvant_cos::document::Document doc);
    ~LazyStructure() override;

    const InspDict& trailer() const override;
    InspResult<const InspObject*> get_object(ObjId id) override;
    bool encrypted() const override;
    // Loads and converts the objects on a few threads when there are many of them. Only
    // objects that load and convert are filled; a failure is left for get_object to meet,
    // so failed() still says whether a read the walk made failed.
    void prefetch(std::span<const ObjId> ids) override;
    // Each level's nodes as prefetch reads them, the small levels on the calling thread; a
    // node that does not load is left for the walk to meet, and its children unread.
    void prefetch_trees(std::span<const ObjId> roots) override;
    // Set when an object failed to load or convert.
    bool failed() const;

    struct State;

private:
    explicit LazyStructure(std::unique_ptr<State> state);
    // Loads and converts the objects not yet read; below a few hundred only when `any_size`.
    void fill_ahead(std::span<const ObjId> ids, bool any_size);
    std::unique_ptr<State> state_;
};

// A structure over objects held in memory, for tests and for callers that already hold values.
class MemoryStructure final : public Structure {
public:
    MemoryStructure(InspDict trailer, std::map<ObjId, InspObject> objects, bool encrypted = false);
    const InspDict& trailer() const override { return trailer_; }
    InspResult<const InspObject*> get_object(ObjId id) override;
    bool encrypted() const override { return encrypted_; }

private:
    InspDict trailer_;
    std::map<ObjId, InspObject> objects_;
    bool encrypted_ = false;
};

}  // namespace quorvant_render::inspect
