/*
 * Builds a tree of scene objects from layout JSON. Text is parsed into a document, a Builder walks
 * its root element depth first, creating objects and applying properties through the component
 * registry, and references collected on the way are bound once that file's tree stands. An
 * included file gets a nested Builder that shares the set of files being included and the list of
 * objects to deactivate. Layout errors travel as a LoadError to LoadText, which destroys the
 * partial tree and returns the message. The tree is built inside an activation batch, so
 * deactivation has to follow the closing of that batch.
 */
#include "engine/layout/LayoutLoader.h"

#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "engine/World.h"
#include "engine/layout/ComponentRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "json/Json.h"

namespace Orvanta::Engine {
namespace {

// A function-local static, built on first use and returned by reference so that SetAssetsRoot can
// assign to it. The default is a relative path, so it depends on the working directory.
std::filesystem::path& Root() {
    static std::filesystem::path root = "assets";
    return root;
}

// The message is complete when thrown, file name included, because LoadText copies it into the
// result unchanged.
struct LoadError {
    std::string message;
};

// Anchors and pivot are fractions with y growing upwards, so "top" has y = 1. The edge and corner
// presets put the pivot on the anchored edge or corner. An axis whose min and max differ is a
// stretched one, and Rect treats its size differently.
struct Preset {
    const char* name;
    Vec2 min;
    Vec2 max;
    Vec2 pivot;
};
constexpr Preset PRESETS[] = {
    {"center", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}},
    {"top", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}},
    {"bottom", {0.5f, 0}, {0.5f, 0}, {0.5f, 0}},
    {"left", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}},
    {"right", {1, 0.5f}, {1, 0.5f}, {1, 0.5f}},
    {"top-left", {0, 1}, {0, 1}, {0, 1}},
    {"top-right", {1, 1}, {1, 1}, {1, 1}},
    {"bottom-left", {0, 0}, {0, 0}, {0, 0}},
    {"bottom-right", {1, 0}, {1, 0}, {1, 0}},
    {"stretch", {0, 0}, {1, 1}, {0.5f, 0.5f}},
    {"top-stretch", {0, 1}, {1, 1}, {0.5f, 1}},
    {"bottom-stretch", {0, 0}, {1, 0}, {0.5f, 0}},
    {"left-stretch", {0, 0}, {0, 1}, {0, 0.5f}},
    {"right-stretch", {1, 0}, {1, 1}, {1, 0.5f}},
    {"middle-stretch", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}},
    {"center-stretch", {0.5f, 0}, {0.5f, 1}, {0.5f, 0.5f}},
};

// Builds one layout file. Templates and pending references belong to this file alone: an included
// layout does not see its includer's templates, and its references are resolved when its own tree
// is done, before later elements of the includer exist. The two pointers are shared with nested
// builders and must outlive them.
class Builder {
public:
    Builder(std::filesystem::path file, std::set<std::filesystem::path>* including,
            std::vector<Handle<SceneObject>>* inactive)
        : file_(std::move(file)), including_(including), inactive_(inactive) {}

    // Returns the root object, or throws LoadError. Templates have to be stored before Element
    // runs because Expand looks them up, and references wait until after it because a path may
    // name an element written further down.
    SceneObject* Build(const LayoutJson& document, SceneObject* parent) {
        if (!document.is_object()) {
            Fail("the layout is not a JSON object");
        }
        if (auto it = document.find("templates"); it != document.end()) {
            if (!it->is_object()) {
                Fail("\"templates\" must be an object of elements");
            }
            templates_ = *it;
        }
        auto root = document.find("root");
        if (root == document.end()) {
            Fail("no \"root\" element");
        }
        // The parent's path goes into error messages; it takes no part in finding objects.
        SceneObject* built = Element(*root, parent, parent ? Path(*parent) : "");
        for (const PendingReference& ref : references_) {
            const bool fromRoot = ref.path.starts_with('/');
            // A path with a leading '/' is searched in the whole world, any other from the object
            // that carries the property.
            SceneObject* target = fromRoot ? World::Find(ref.path) : ref.from->Find(ref.path);
            std::string where =
                "element '" + Path(*ref.from) + "': " + ref.component + "." + ref.property + ": ";
            // With "/Hud/Bar", a world without "Hud" leaves the field as it was, while a world
            // that has "Hud" but no "Bar" under it is an error. A relative path that finds nothing
            // is always an error.
            if (!target && fromRoot && !RootOf(ref.path)) {
                continue;  // the other layout is not loaded (this one is loaded on its own)
            }
            if (!target) {
                Fail(where + "references missing element '" + ref.path + "'");
            }
            if (std::string error = ref.bind(target); !error.empty()) {
                Fail(where.append("'").append(ref.path).append("' ").append(error));
            }
        }
        return built;
    }

    // Names this builder's own file, so an error inside an included layout points at that layout.
    // Since it does not return, code after a failed check may rely on what was checked.
    [[noreturn]] void Fail(const std::string& message) const {
        throw LoadError{file_.generic_string() + ": " + message};
    }

private:
    static std::string Path(const SceneObject& o) { return o.Path(); }
    // The root that a "/Root/..." path starts from, when it is in the world.
    static SceneObject* RootOf(std::string_view path) {
        // The caller has already seen the leading '/'. "/Hud/Bar" gives "Hud"; with "/Hud" no
        // second slash is found and substr keeps the rest.
        path.remove_prefix(1);
        return World::Find(path.substr(0, path.find('/')));
    }

    // Resolves a chain of templates from the innermost out: if the element uses A and A uses B, A
    // is laid on B and the element on the result, so the element's own keys win.
    LayoutJson Expand(const LayoutJson& element, const std::string& where, int depth = 0) {
        auto t = element.find("template");
        if (t == element.end()) {
            return element;
        }
        if (!t->is_string()) {
            Fail("element '" + where + "': \"template\" must be a template name");
        }
        auto found = templates_.find(t->get<std::string>());
        if (found == templates_.end()) {
            Fail("element '" + where + "': unknown template '" + t->get<std::string>() + "'");
        }
        // Stops templates that name each other in a circle. The element is depth 0, so a chain of
        // 17 templates still works and an 18th link fails.
        if (depth > 16) {
            Fail("element '" + where + "': templates nest too deep");
        }
        LayoutJson over = element;
        over.erase("template");
        // Children are merged unexpanded: a child keeps its own "template" key until Element
        // reaches it.
        return Merge(Expand(*found, where, depth + 1), over);
    }

    // The element `over` laid on `base`: components merge property by property, the rect key by key,
    // children by name (unnamed or new ones are added at the end); any other key replaces.
    static LayoutJson Merge(LayoutJson base, const LayoutJson& over) {
        for (auto it = over.begin(); it != over.end(); ++it) {
            const std::string& key = it.key();
            if (key == "components" && base.contains(key) && base[key].is_object() && it->is_object()) {
                for (auto c = it->begin(); c != it->end(); ++c) {
                    if (base[key].contains(c.key()) && base[key][c.key()].is_object() && c->is_object()) {
                        // The update is shallow. A base Image with a color and a fillMethod,
                        // overlaid with just a color, keeps its fillMethod, but an array value is
                        // replaced whole.
                        base[key][c.key()].update(*c);
                    } else {
                        // Also taken when one side is not an object. Overlaying null therefore
                        // does not remove a component: the null replaces it and Properties then
                        // rejects it.
                        base[key][c.key()] = *c;
                    }
                }
            } else if (key == "rect" && base.contains(key) && base[key].is_object() && it->is_object()) {
                base[key].update(*it);
            } else if (key == "children" && base.contains(key) && base[key].is_array() && it->is_array()) {
                for (const auto& child : *it) {
                    bool merged = false;
                    // Names are compared as written, before templates are expanded, so a base
                    // child that gets its name from its template is not matched and the overlay
                    // child is added beside it. A matched child keeps its position, and of several
                    // with the same name the first takes the overlay.
                    if (child.is_object() && child.contains("name")) {
                        for (auto& existing : base[key]) {
                            if (existing.is_object() &&
                                existing.value("name", LayoutJson()) == child["name"]) {
                                existing = Merge(existing, child);
                                merged = true;
                                break;
                            }
                        }
                    }
                    if (!merged) {
                        base[key].push_back(child);
                    }
                }
            } else {
                base[key] = *it;
            }
        }
        return base;
    }

    // Creates the object for one element, then its components, then its children, and returns it.
    // The order matters: children check whether their parent has a RectTransform.
    SceneObject* Element(const LayoutJson& raw, SceneObject* parent, const std::string& parentPath) {
        if (!raw.is_object()) {
            Fail("element under '" + parentPath + "' is not an object");
        }
        // A provisional name, so that errors in Expand can say where they occurred; the template
        // may yet supply the real one.
        std::string name =
            raw.contains("name") && raw["name"].is_string() ? raw["name"].get<std::string>() : "Element";
        std::string where = parentPath.empty() ? name : parentPath + "/" + name;
        LayoutJson e = Expand(raw, where);
        if (e.contains("name")) {
            if (!e["name"].is_string()) {
                Fail("element '" + where + "': \"name\" must be a text");
            }
            name = e["name"].get<std::string>();
            where = parentPath.empty() ? name : parentPath + "/" + name;
        }
        static const std::set<std::string> KEYS = {"name",       "active",   "tag",      "rect",  "transform",
                                                   "components", "children", "template", "layout"};
        // Runs on the expanded element, so a misspelt key inside a template is reported too.
        for (auto it = e.begin(); it != e.end(); ++it) {
            if (!KEYS.contains(it.key())) {
                Fail("element '" + where + "': unknown key \"" + it.key() + "\"");
            }
        }

        if (auto inc = e.find("layout"); inc != e.end()) {
            if (!inc->is_string()) {
                Fail("element '" + where + "': \"layout\" must be a file path");
            }
            // The rest of the element is laid over the included root as a template's user is: components
            // property by property, the rect key by key, children by name.
            LayoutJson over = e;
            // If the key stayed, the merged root would carry it as well and try to include the
            // file again.
            over.erase("layout");
            // The path is relative to the folder of this file, not to the assets root. The
            // element's remaining keys are built by the nested builder, so children laid over the
            // included root find their templates in the included file.
            SceneObject* included =
                Include(file_.parent_path() / inc->get<std::string>(), parent, where, over);
            // Set once, by the first object made, which is this layout's root; it is what a failed
            // load has to destroy.
            if (!created_) {
                created_ = included;
            }
            return included;
        }
        SceneObject* object = World::CreateObject(name, parent);
        if (!created_) {
            created_ = object;
        }
        if (auto tag = e.find("tag"); tag != e.end()) {
            if (!tag->is_string()) {
                Fail("element '" + where + "': \"tag\" must be a text");
            }
            object->SetTag(tag->get<std::string>());
        }

        const LayoutJson* components = nullptr;
        if (auto c = e.find("components"); c != e.end()) {
            if (!c->is_object()) {
                Fail("element '" + where + "': \"components\" must be an object of component types");
            }
            components = &*c;
        }
        // An element without "rect" still counts as UI when its parent has a RectTransform or when
        // it carries a Canvas itself. The transform is added before any listed component is
        // applied, so those find it in place.
        bool ui = e.contains("rect") || (parent && parent->GetComponent<RectTransform>()) ||
                  (components && components->contains("Canvas"));
        if (ui && !object->GetComponent<RectTransform>()) {
            object->AddComponent<RectTransform>();
        }
        if (auto r = e.find("rect"); r != e.end()) {
            RectTransform* rt = object->GetComponent<RectTransform>();
            if (!rt) {
                // Only an object already being destroyed has no usable rect transform here.
                Fail("element '" + where + "': the element was destroyed while the layout was loading");
            }
            Rect(*rt, *r, where);
        }
        // Goes through the registry like any component, with the same property checks and error
        // messages.
        if (auto t = e.find("transform"); t != e.end()) {
            Properties(*object, "Transform", *t, where);
        }
        if (components) {
            // The ordered JSON keeps the written order, so components are added in that order,
            // those from a template before the ones the element adds.
            for (auto c = components->begin(); c != components->end(); ++c) {
                Properties(*object, c.key(), *c, where);
            }
        }
        if (auto children = e.find("children"); children != e.end()) {
            if (!children->is_array()) {
                Fail("element '" + where + "': \"children\" must be an array of elements");
            }
            for (const auto& child : *children) {
                Element(child, object, where);
            }
        }
        if (auto active = e.find("active"); active != e.end()) {
            if (!active->is_boolean()) {
                Fail("element '" + where + "': \"active\" must be true or false");
            }
            if (!active->get<bool>()) {
                // Kept as a handle because the object may destroy itself on waking, before
                // LoadText gets to it.
                inactive_->emplace_back(object);  // deactivated once the whole layout has woken
            }
        }
        return object;
    }

    // Starts from the current placement, so keys that are absent keep their values. Order decides
    // what wins: the preset comes first, single keys override it, and "offsets" overrides both
    // position and size.
    void Rect(RectTransform& rt, const LayoutJson& r, const std::string& where) {
        if (!r.is_object()) {
            Fail("element '" + where + "': \"rect\" must be an object");
        }
        // A missing key leaves the output untouched; a key with the wrong type fails the load.
        auto vec = [&](const char* key, Vec2& out) {
            if (auto it = r.find(key); it != r.end() && !ReadLayoutValue(*it, out)) {
                Fail("element '" + where + "': rect." + key + " expects [x, y]");
            }
        };
        RectPlacement placement = rt.Placement();
        Vec3 scale = rt.Scale();
        if (auto a = r.find("anchor"); a != r.end()) {
            const Preset* preset = nullptr;
            for (const Preset& p : PRESETS) {
                if (a->is_string() && *a == p.name) {
                    preset = &p;
                }
            }
            if (!preset) {
                Fail("element '" + where +
                     "': rect.anchor expects a preset such as \"stretch\" or \"top-left\"");
            }
            placement.anchorMin = preset->min;
            placement.anchorMax = preset->max;
            placement.pivot = preset->pivot;
            // On a stretched axis the size is a difference from the anchor span, so zero fills it
            // exactly. "top-stretch" clears x but keeps the height; a "size" key can still change
            // either.
            if (preset->min.x != preset->max.x) {
                placement.sizeDelta.x = 0;
            }
            if (preset->min.y != preset->max.y) {
                placement.sizeDelta.y = 0;
            }
        }
        vec("anchorMin", placement.anchorMin);
        vec("anchorMax", placement.anchorMax);
        vec("pivot", placement.pivot);
        vec("position", placement.anchoredPosition);
        vec("size", placement.sizeDelta);
        if (auto o = r.find("offsets"); o != r.end()) {
            // Insets from the anchor rectangle: [left, bottom, right, top].
            if (!o->is_array() || o->size() != 4 || !(*o)[0].is_number() || !(*o)[1].is_number() ||
                !(*o)[2].is_number() || !(*o)[3].is_number()) {
                Fail("element '" + where + "': rect.offsets expects [left, bottom, right, top]");
            }
            Vec2 offsetMin{(*o)[0].get<float>(), (*o)[1].get<float>()};
            // Right and top are insets too, hence the sign change. With [10, 20, 30, 40] and a
            // centred pivot, offsetMin is (10, 20), offsetMax (-30, -40), the size (-40, -60) and
            // the position (-10, -10). The pivot must be final by this point.
            Vec2 offsetMax{-(*o)[2].get<float>(), -(*o)[3].get<float>()};
            Vec2 size = offsetMax - offsetMin;
            placement.sizeDelta = size;
            placement.anchoredPosition = {offsetMin.x + size.x * placement.pivot.x,
                                          offsetMin.y + size.y * placement.pivot.y};
        }
        if (auto s = r.find("scale"); s != r.end() && !ReadLayoutValue(*s, scale)) {
            Fail("element '" + where + "': rect.scale expects [x, y, z]");
        }
        rt.SetPlacement(placement);
        rt.SetScale(scale);
        static const std::set<std::string> KEYS = {"anchor",   "anchorMin", "anchorMax", "pivot",
                                                   "position", "size",      "offsets",   "scale"};
        for (auto it = r.begin(); it != r.end(); ++it) {
            if (!KEYS.contains(it.key())) {
                Fail("element '" + where + "': unknown rect key \"" + it.key() + "\"");
            }
        }
    }

    // Adds or finds the component and applies its properties in written order. An unknown type, an
    // unknown property or a refused value ends the load.
    void Properties(SceneObject& object, const std::string& typeName, const LayoutJson& props,
                    const std::string& where) {
        const ComponentType* type = ComponentRegistry::Find(typeName);
        if (!type) {
            Fail("element '" + where + "': unknown component type '" + typeName + "'");
        }
        if (!props.is_object()) {
            Fail("element '" + where + "': " + typeName + " expects an object of properties");
        }
        // An existing component is returned rather than doubled, so a RectTransform added earlier
        // by Element can also be listed under "components".
        Component* component = type->add(object);
        PropertyContext context{&references_, &object, typeName, {}};
        for (auto p = props.begin(); p != props.end(); ++p) {
            auto setter = type->properties.find(p.key());
            if (setter == type->properties.end()) {
                std::string message = "element '";
                message.append(where).append("': ").append(typeName).append(" has no property '");
                Fail(message.append(p.key()).append("'"));
            }
            // Set before the setter runs, because a reference setter copies it into the pending
            // reference for a later error message.
            context.property = p.key();
            if (std::string error = setter->second(*component, *p, context); !error.empty()) {
                std::string message = "element '";
                message.append(where).append("': ").append(typeName).append(".").append(p.key());
                Fail(message.append(" ").append(error).append(", got ").append(p->dump()));
            }
        }
    }

    SceneObject* Include(const std::filesystem::path& path, SceneObject* parent, const std::string& where,
                         const LayoutJson& over) {
        // Canonical form makes different spellings of one path, such as "a/../b.json" and
        // "b.json", compare equal. The weak variant accepts a file that does not exist, which is
        // then reported when opening fails.
        std::filesystem::path canonical = std::filesystem::weakly_canonical(path);
        // The set holds the files on the current include chain, not all those seen, so one layout
        // may be included twice side by side.
        if (including_->contains(canonical)) {
            Fail("element '" + where + "': layout '" + path.generic_string() + "' includes itself");
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            Fail("element '" + where + "': cannot read layout '" + path.generic_string() + "'");
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string why;
        std::optional<LayoutJson> parsed = Json::ParseOrdered(text.str(), &why);
        if (!parsed) {
            // Thrown directly because Fail would name the including file, while the broken one is
            // the included file.
            throw LoadError{path.generic_string() + ": not valid JSON (" + why + ")"};
        }
        LayoutJson document = std::move(*parsed);
        if (document.is_object() && document.contains("root") && document["root"].is_object()) {
            // A root that is missing or not an object is left alone so that the nested builder
            // reports it.
            document["root"] = Merge(document["root"], over);
        }
        including_->insert(canonical);
        Builder inner(path, including_, inactive_);
        SceneObject* root = nullptr;
        try {
            root = inner.Build(document, parent);
        } catch (...) {
            including_->erase(canonical);
            // Freed here because the outer builder may not know this tree yet: when the include is
            // its own root, its created_ is still null.
            if (inner.created_) {
                World::DestroyImmediate(inner.created_);
            }
            throw;
        }
        including_->erase(canonical);
        return root;
    }

public:
    // Public so that LoadText can destroy the partial tree. Null when the build failed before any
    // object was made, for example for want of a "root".
    SceneObject* created_ = nullptr;

private:
    std::filesystem::path file_;
    std::set<std::filesystem::path>* including_;
    std::vector<Handle<SceneObject>>* inactive_;
    // An empty object from the start, so a file without "templates" gets the ordinary
    // unknown-template error.
    LayoutJson templates_ = LayoutJson::object();
    // Filled by the reference setters while Element runs and read once at the end of Build.
    std::vector<PendingReference> references_;
};

}  // namespace

void LayoutLoader::SetAssetsRoot(std::filesystem::path root) {
    Root() = std::move(root);
}
// Refers to the live value, so a later SetAssetsRoot shows through it.
const std::filesystem::path& LayoutLoader::AssetsRoot() {
    return Root();
}

// The name appears in errors, gives the folder that includes are relative to and takes part in the
// check for circular includes; the file itself need not exist. On failure the root is null and the
// message is set.
LayoutLoadResult LayoutLoader::LoadText(std::string_view json, const std::filesystem::path& name,
                                        SceneObject* parent) {
    // Must come before the build, which looks up each component type by name.
    ComponentRegistry::RegisterEngineComponents();
    // The whole text must be one JSON document (nothing after it, no NUL byte), nested within bounds.
    std::string why;
    std::optional<LayoutJson> parsed = Json::ParseOrdered(json, &why);
    if (!parsed) {
        return {nullptr, name.generic_string() + ": not valid JSON (" + why + ")"};
    }
    LayoutJson document = std::move(*parsed);
    if (parent && parent->IsPendingDestroy()) {
        return {nullptr, name.generic_string() + ": the parent '" + parent->Path() + "' is being destroyed"};
    }
    // Seeded with this layout, so a file further down that includes it again is caught.
    std::set<std::filesystem::path> including{std::filesystem::weakly_canonical(name)};
    std::vector<Handle<SceneObject>> inactive;
    Builder builder(name, &including, &inactive);
    // A handle, since closing the batch wakes the tree and the root may be gone afterwards.
    Handle<SceneObject> root;
    {
        // Nothing wakes until the whole tree stands with every property and reference set: Awake and
        // OnEnable see the layout as it was written, and a failed layout is freed before any of it woke.
        // Every element wakes, those marked inactive too (a screen registers itself as it wakes and stays
        // hidden until it is shown); the inactive ones are switched off right after.
        World::ActivationBatch batch;
        try {
            root = builder.Build(document, parent);
        } catch (const LoadError& e) {
            // Runs while the batch is still open, which is what keeps a failed tree from waking.
            if (builder.created_) {
                World::DestroyImmediate(builder.created_);
            }
            return {nullptr, e.message};
        }
    }
    for (const Handle<SceneObject>& object : inactive) {
        if (SceneObject* o = object.Get()) {
            o->SetActive(false);
        }
    }
    // A root that destroyed itself as it woke (a second copy of a single-instance screen) is not handed
    // out: it is freed at the end of the frame.
    if (!root.IsAlive()) {
        return {nullptr, name.generic_string() + ": the layout's root destroyed itself as it woke"};
    }
    return {root.Get(), {}};
}

LayoutLoadResult LayoutLoader::LoadFile(const std::filesystem::path& file, SceneObject* parent) {
    // A relative path that exists from the working directory wins over the assets root. With the
    // default root, "ui/menu.json" is taken as it is if present, otherwise as
    // "assets/ui/menu.json".
    std::filesystem::path path = file.is_absolute() || std::filesystem::exists(file) ? file : Root() / file;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {nullptr, path.generic_string() + ": cannot read the layout file"};
    }
    std::stringstream text;
    text << in.rdbuf();
    // Passes the resolved path, not the one given, so that includes are looked up next to the file
    // actually read.
    return LoadText(text.str(), path, parent);
}

}  // namespace Orvanta::Engine
