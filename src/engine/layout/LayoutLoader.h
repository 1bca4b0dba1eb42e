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
// the component's object ("..": its parent), resolved once the whole tree exists.
//
// Errors (bad JSON, unknown component type or property, wrong property type, missing referenced element,
// unknown template, unreadable included file) fail the load: nothing of the layout stays in the world,
// and the error names the file and the element path ("layouts/main.json: element 'Canvas/List': ...").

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
