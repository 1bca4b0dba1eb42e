#pragma once
// Builds scene-object trees from JSON layout files.
//
//   {
//     "templates": { "Bubble": { element }, ... },      // optional: elements reused by "template"
//     "root": { element }
//   }
//   element = {
//     "name": "List", "active": true, "tag": "...",
//     "rect": { "anchor": "top-stretch", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
//               "position": [0, -100], "size": [0, 400], "offsets": [left, bottom, right, top],
//               "scale": [1, 1, 1] },
//     "transform": { "position": [x, y, z], "scale": [x, y, z] },   // 2D scene objects
//     "components": { "Image": { "color": "#FFFFFF", ... }, "Button": {}, ... },
//     "children": [ element, ... ],
//     "template": "Bubble",          // this element is a copy of the template, with its own keys on top
//     "layout": "other.json"         // this element is the root of another layout file (relative path),
//                                    // with its own keys laid on top as on a template (children by name;
//                                    // templates named in them are the other file's)
//   }
// Every element below an element with a rect gets a RectTransform (a UI element), as does every element
// with a "rect" or a Canvas. Component references ("content": "Viewport/Content") are paths relative to
// the component's object ("..": its parent), resolved once the whole tree exists. A path with a leading
// "/" ("/Main/Canvas") names an element of another layout from its root: it must exist when that root is
// in the world; while the root is not (the layout is loaded on its own) the reference stays unset.
//
// The tree is built inside one World::ActivationBatch: no component wakes (Awake, OnEnable) until every
// element, property and reference of the layout is in place, so a component's Awake sees the complete tree.
// Every component of the layout wakes, also below elements marked "active": false (a screen registers
// itself as it wakes); those elements are switched off right after (OnDisable).
//
// Errors (bad JSON, unknown component type or property, wrong property type, missing referenced element,
// unknown template, unreadable included file) fail the load: nothing of the layout stays in the world,
// and the error names the file and the element path ("layouts/main.json: element 'Canvas/List': ...").
// A layout whose root destroys itself as it wakes (a second copy of a single-instance screen), or one
// loaded under a parent that is being destroyed, gives no root and says so.

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/SceneObject.h"

namespace Orvanta::Engine {

struct LayoutLoadResult {
    SceneObject* root = nullptr;
    std::string error;
    explicit operator bool() const { return root != nullptr; }
};

class LayoutLoader {
public:
    // Loads `file` (absolute, or relative to the assets folder) and places its root under `parent`
    // (nullptr: a new root object).
    static LayoutLoadResult LoadFile(const std::filesystem::path& file, SceneObject* parent = nullptr);
    // `name` is what errors call the text and the folder "layout" includes are relative to.
    static LayoutLoadResult LoadText(std::string_view json, const std::filesystem::path& name,
                                     SceneObject* parent = nullptr);

    static void SetAssetsRoot(std::filesystem::path root);
    static const std::filesystem::path& AssetsRoot();
};

}  // namespace Orvanta::Engine
