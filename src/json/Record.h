#pragma once
// Plain records for JSON shapes, declared once:
//
//     struct Reward { int amount = 0; std::optional<std::string> title; std::vector<Item> items; };
//     ORVANTA_RECORD(Reward, amount, title, items)   // in the namespace of Reward
//
// gives Json::Read<Reward>(json) (lenient: numbers from numeric text and back, absent or ill-shaped members
// keep the member's default) and Json::Write(reward) (every declared field in declared order; absent
// optionals as null). Field names equal the JSON keys. Supported member types: integers, enums (as their
// number), bool, float/double, std::string, std::optional<T>, std::vector<T>, std::map<std::string, T>,
// nlohmann json values (carried as received), nested records, and Json::Unread (see below).

#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/Json.h"

// --- field iteration (C++20 __VA_OPT__ recursion, up to 256 fields) ---
#define ORVANTA_JSON_PARENS ()
#define ORVANTA_JSON_EXPAND(...) \
    ORVANTA_JSON_EXPAND4(ORVANTA_JSON_EXPAND4(ORVANTA_JSON_EXPAND4(ORVANTA_JSON_EXPAND4(__VA_ARGS__))))
#define ORVANTA_JSON_EXPAND4(...) \
    ORVANTA_JSON_EXPAND3(ORVANTA_JSON_EXPAND3(ORVANTA_JSON_EXPAND3(ORVANTA_JSON_EXPAND3(__VA_ARGS__))))
#define ORVANTA_JSON_EXPAND3(...) \
    ORVANTA_JSON_EXPAND2(ORVANTA_JSON_EXPAND2(ORVANTA_JSON_EXPAND2(ORVANTA_JSON_EXPAND2(__VA_ARGS__))))
#define ORVANTA_JSON_EXPAND2(...) \
    ORVANTA_JSON_EXPAND1(ORVANTA_JSON_EXPAND1(ORVANTA_JSON_EXPAND1(ORVANTA_JSON_EXPAND1(__VA_ARGS__))))
#define ORVANTA_JSON_EXPAND1(...) __VA_ARGS__
#define ORVANTA_JSON_FOR_EACH(macro, ...) \
    __VA_OPT__(ORVANTA_JSON_EXPAND(ORVANTA_JSON_FOR_EACH_HELPER(macro, __VA_ARGS__)))
#define ORVANTA_JSON_FOR_EACH_HELPER(macro, a1, ...) \
    macro(a1) __VA_OPT__(ORVANTA_JSON_FOR_EACH_AGAIN ORVANTA_JSON_PARENS(macro, __VA_ARGS__))
#define ORVANTA_JSON_FOR_EACH_AGAIN() ORVANTA_JSON_FOR_EACH_HELPER
#define ORVANTA_JSON_VISIT_FIELD(f) visit(#f, self.f);

// Declares the fields of record `Type`, in order. Use in the namespace that declares `Type`.
#define ORVANTA_RECORD(Type, ...)                                            \
    template <class OrvantaVisitor>                                          \
    inline void OrvantaVisitFields(Type& self, OrvantaVisitor&& visit) {     \
        ORVANTA_JSON_FOR_EACH(ORVANTA_JSON_VISIT_FIELD, __VA_ARGS__)         \
    }                                                                        \
    template <class OrvantaVisitor>                                          \
    inline void OrvantaVisitFields(const Type& self, OrvantaVisitor&& visit) { \
        ORVANTA_JSON_FOR_EACH(ORVANTA_JSON_VISIT_FIELD, __VA_ARGS__)         \
    }

namespace Orvanta::Json {

// A member of type Unread collects every member of the JSON object that the record does not declare, so a
// record can be read, changed and written back without losing what the client does not know about.
struct Unread {
    Ordered members = Ordered::object();
    bool operator==(const Unread&) const = default;
};

template <class T>
concept Record = requires(T& t) { OrvantaVisitFields(t, [](const char*, auto&) {}); };

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T, class C, class A>
struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type {};

// Reads `v` into `out`; a value of an unusable shape leaves `out` as it was. Never throws.
template <class T, JsonValue J>
void ReadInto(const J& v, T& out);

namespace Detail {
template <class T, JsonValue J>
void ReadRecord(const J& v, T& out) {
    if (!v.is_object()) {
        return;
    }
    Unread* unread = nullptr;
    OrvantaVisitFields(out, [&](const char* name, auto& field) {
        using F = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<F, Unread>) {
            unread = &field;
        } else if (const J* member = Find(v, name)) {
            ReadInto(*member, field);
        }
    });
    if (unread != nullptr) {
        unread->members = Ordered::object();
        for (auto it = v.begin(); it != v.end(); ++it) {
            bool declared = false;
            // The Unread field's own name is not a member the record reads, so a member of that name is kept.
            OrvantaVisitFields(out, [&](const char* name, auto& field) {
                if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(field)>, Unread>) {
                    declared = declared || it.key() == name;
                }
            });
            if (!declared) {
                unread->members[it.key()] = Ordered(it.value());
            }
        }
    }
}
}  // namespace Detail

template <class T, JsonValue J>
void ReadInto(const J& v, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!v.is_null()) {
            out = AsBool(v);
        }
    } else if constexpr (std::is_enum_v<T>) {
        if (auto i = AsInt64(v)) {
            out = static_cast<T>(*i);
        }
    } else if constexpr (std::is_integral_v<T>) {
        if (auto i = AsInt64(v)) {
            if constexpr (std::is_signed_v<T>) {
                out = *i < static_cast<int64_t>(std::numeric_limits<T>::min())   ? std::numeric_limits<T>::min()
                      : *i > static_cast<int64_t>(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max()
                                                                                  : static_cast<T>(*i);
            } else {
                out = *i < 0 ? T{0} : static_cast<T>(*i);
            }
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        if (auto d = AsDouble(v)) {
            out = static_cast<T>(*d);
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (auto s = AsText(v)) {
            out = std::move(*s);
        }
    } else if constexpr (std::is_same_v<T, Value> || std::is_same_v<T, Ordered>) {
        out = T(v);
    } else if constexpr (IsOptional<T>::value) {
        if (v.is_null()) {
            out.reset();
        } else {
            typename T::value_type inner{};
            if constexpr (std::is_same_v<typename T::value_type, std::string>) {
                auto s = AsText(v);
                if (!s) {
                    return;
                }
                out = std::move(*s);
                return;
            }
            ReadInto(v, inner);
            out = std::move(inner);
        }
    } else if constexpr (IsVector<T>::value) {
        if (!v.is_array()) {
            return;
        }
        T items;
        items.reserve(v.size());
        for (const auto& element : v) {
            typename T::value_type item{};
            ReadInto(element, item);
            items.push_back(std::move(item));
        }
        out = std::move(items);
    } else if constexpr (IsStringMap<T>::value) {
        if (!v.is_object()) {
            return;
        }
        T items;
        for (auto it = v.begin(); it != v.end(); ++it) {
            typename T::mapped_type item{};
            ReadInto(it.value(), item);
            items.emplace(it.key(), std::move(item));
        }
        out = std::move(items);
    } else if constexpr (Record<T>) {
        Detail::ReadRecord(v, out);
    } else {
        static_assert(sizeof(T) == 0, "type cannot be read from JSON; declare it with ORVANTA_RECORD");
    }
}

template <class T, JsonValue J>
T Read(const J& v) {
    T out{};
    ReadInto(v, out);
    return out;
}

// Parses text and reads it as T; nullopt when the text is not JSON (a wrong shape still reads as defaults).
template <class T>
std::optional<T> ReadText(std::string_view text, std::string* error = nullptr) {
    auto parsed = Parse<Value>(text, error);
    if (!parsed) {
        return std::nullopt;
    }
    return Read<T>(*parsed);
}

template <class T>
Ordered Write(const T& value) {
    if constexpr (std::is_same_v<T, bool> || std::is_arithmetic_v<T> || std::is_same_v<T, std::string> ||
                  std::is_same_v<T, Value> || std::is_same_v<T, Ordered>) {
        return Ordered(value);
    } else if constexpr (std::is_enum_v<T>) {
        return Ordered(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (IsOptional<T>::value) {
        return value ? Write(*value) : Ordered(nullptr);
    } else if constexpr (IsVector<T>::value) {
        Ordered out = Ordered::array();
        for (const auto& item : value) {
            out.push_back(Write(item));
        }
        return out;
    } else if constexpr (IsStringMap<T>::value) {
        Ordered out = Ordered::object();
        for (const auto& [key, item] : value) {
            out[key] = Write(item);
        }
        return out;
    } else if constexpr (Record<T>) {
        // Built as a list of pairs then turned into an object once, so writing stays linear in the field count.
        Ordered out = Ordered::object();
        const Unread* unread = nullptr;
        OrvantaVisitFields(value, [&](const char* name, const auto& field) {
            using F = std::remove_cvref_t<decltype(field)>;
            if constexpr (std::is_same_v<F, Unread>) {
                unread = &field;
            } else {
                out[name] = Write(field);
            }
        });
        if (unread != nullptr && unread->members.is_object()) {
            for (auto it = unread->members.begin(); it != unread->members.end(); ++it) {
                out[it.key()] = it.value();
            }
        }
        return out;
    } else {
        static_assert(sizeof(T) == 0, "type cannot be written as JSON; declare it with ORVANTA_RECORD");
    }
}

// Compact JSON text of a record (no spaces), as request bodies are sent.
template <class T>
std::string WriteText(const T& value) {
    return Write(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace Orvanta::Json
