#pragma once
// Maps component type names used in layout files to factories and typed property setters.
//
//   ComponentRegistry::Define<Image>("Image")
//       .Field("color", &Graphic::color)                   // float, int, bool, string, Vec2, Vec3, Color
//       .Enum("fillMethod", &Image::fillMethod, {{"Horizontal", FillMethod::Horizontal}, ...})
//       .Ref("targetGraphic", &Button::targetGraphic)      // a path relative to the component's object
//       .Setter<std::string>("text", [](Text& t, std::string v) { t.SetText(std::move(v)); });
//
// Every setter checks the JSON type and reports a wrong one as an error message; references are
// resolved after the whole layout is built, and a path that names no element (or an element without
// the referenced component) is an error too. Higher layers register their own components the same way
// (before loading the layouts that use them). Colours are "#RRGGBB", "#RRGGBBAA", [r, g, b(, a)] in
// 0..1, or "@key" looked up through the colour resolver (configuration colours).

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"

namespace Orvanta::Engine {

using LayoutJson = nlohmann::ordered_json;

// Reading of plain values from layout JSON; false when the JSON has the wrong type.
bool ReadLayoutValue(const LayoutJson& j, float& out);
bool ReadLayoutValue(const LayoutJson& j, double& out);
bool ReadLayoutValue(const LayoutJson& j, int& out);
bool ReadLayoutValue(const LayoutJson& j, uint32_t& out);
bool ReadLayoutValue(const LayoutJson& j, bool& out);
bool ReadLayoutValue(const LayoutJson& j, std::string& out);
bool ReadLayoutValue(const LayoutJson& j, Vec2& out);
bool ReadLayoutValue(const LayoutJson& j, Vec3& out);
bool ReadLayoutValue(const LayoutJson& j, Color& out);
const char* LayoutTypeName(const float&);
const char* LayoutTypeName(const double&);
const char* LayoutTypeName(const int&);
const char* LayoutTypeName(const uint32_t&);
const char* LayoutTypeName(const bool&);
const char* LayoutTypeName(const std::string&);
const char* LayoutTypeName(const Vec2&);
const char* LayoutTypeName(const Vec3&);
const char* LayoutTypeName(const Color&);

// Named colours ("@ui-color"); the app installs the configuration's.
using ColorResolver = std::function<std::optional<Color>(const std::string& key)>;
void SetColorResolver(ColorResolver resolver);

// A reference waiting for the tree: resolves `path` from `from` and stores the result.
struct PendingReference {
    SceneObject* from = nullptr;
    std::string path;
    std::string property;
    std::string component;
    // Stores the reference; returns an error message or empty.
    std::function<std::string(SceneObject* target)> bind;
};

struct PropertyContext {
    std::vector<PendingReference>* references = nullptr;
    SceneObject* object = nullptr;
    std::string component;
    std::string property;
};

using PropertySetter = std::function<std::string(Component&, const LayoutJson&, PropertyContext&)>;

struct ComponentType {
    std::string name;
    std::function<Component*(SceneObject&)> add;  // adds the component (or returns the existing one)
    std::map<std::string, PropertySetter> properties;
};

template <class E>
std::string EnumNames(const std::vector<std::pair<std::string, E>>& values) {
    std::string names;
    for (const auto& [n, v] : values) {
        names += (names.empty() ? "" : ", ") + n;
    }
    return names;
}

template <class T>
class ComponentDefinition {
public:
    explicit ComponentDefinition(ComponentType* type) : type_(type) {}

    template <class V, class B>
    ComponentDefinition& Field(const std::string& name, V B::*member) {
        static_assert(std::is_base_of_v<B, T>);
        return Setter<V>(name, [member](T& c, V value) { c.*member = std::move(value); });
    }
    template <class V>
    ComponentDefinition& Setter(const std::string& name, std::function<void(T&, V)> set) {
        type_->properties[name] = [set](Component& c, const LayoutJson& j, PropertyContext&) -> std::string {
            V value{};
            if (!ReadLayoutValue(j, value)) {
                return std::string("expects ") + LayoutTypeName(value);
            }
            set(static_cast<T&>(c), value);
            return {};
        };
        return *this;
    }
    template <class E, class B>
    ComponentDefinition& Enum(const std::string& name, E B::*member,
                              std::vector<std::pair<std::string, E>> values) {
        return Enum<E>(
            name, [member](T& c, E value) { c.*member = value; }, std::move(values));
    }
    // The same through a setter.
    template <class E>
    ComponentDefinition& Enum(const std::string& name, std::function<void(T&, E)> set,
                              std::vector<std::pair<std::string, E>> values) {
        type_->properties[name] = [set, values](Component& c, const LayoutJson& j,
                                                PropertyContext&) -> std::string {
            std::string text;
            if (ReadLayoutValue(j, text)) {
                for (const auto& [n, v] : values) {
                    if (n == text) {
                        set(static_cast<T&>(c), v);
                        return {};
                    }
                }
            }
            return "expects one of " + EnumNames(values);
        };
        return *this;
    }
    // A Handle<SceneObject> or Handle<SomeComponent> field set from a relative path.
    template <class H, class B>
    ComponentDefinition& Ref(const std::string& name, Handle<H> B::*member) {
        type_->properties[name] = [member](Component& c, const LayoutJson& j,
                                           PropertyContext& ctx) -> std::string {
            std::string path;
            if (!ReadLayoutValue(j, path)) {
                return "expects a path (text)";
            }
            Handle<T> self(&static_cast<T&>(c));
            ctx.references->push_back(PendingReference{ctx.object, path, ctx.property, ctx.component,
                                                       [self, member](SceneObject* target) -> std::string {
                                                           T* component = self.Get();
                                                           if (!component) {
                                                               return "the component is gone";
                                                           }
                                                           if constexpr (std::is_same_v<H, SceneObject>) {
                                                               component->*member = target;
                                                           } else {
                                                               H* h = target->GetComponent<H>();
                                                               if (!h) {
                                                                   return "names an element without " +
                                                                          ShortTypeName(typeid(H));
                                                               }
                                                               component->*member = h;
                                                           }
                                                           return {};
                                                       }});
            return {};
        };
        return *this;
    }
    ComponentDefinition& Custom(const std::string& name, PropertySetter setter) {
        type_->properties[name] = std::move(setter);
        return *this;
    }

private:
    ComponentType* type_;
};

class ComponentRegistry {
public:
    template <class T>
    static ComponentDefinition<T> Define(const std::string& name) {
        ComponentType& type = Types()[name];
        type.name = name;
        type.properties.clear();
        type.add = [](SceneObject& o) -> Component* {
            if (T* existing = o.GetComponent<T>()) {
                return existing;
            }
            return o.AddComponent<T>();
        };
        return ComponentDefinition<T>(&type);
    }
    static const ComponentType* Find(const std::string& name);
    static std::vector<std::string> Names();
    // Registers the engine's own components (idempotent; the loader calls it).
    static void RegisterEngineComponents();

private:
    static std::map<std::string, ComponentType>& Types();
};

}  // namespace Orvanta::Engine
