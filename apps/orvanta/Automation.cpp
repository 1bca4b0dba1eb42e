#include "Automation.h"

#include <cmath>
#include <sstream>

#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"

namespace Orvanta::Desktop {
using namespace Orvanta::Engine;

namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) {
        return {};
    }
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// A quoted argument may hold leading or trailing spaces: type "  hello ".
std::string Unquote(const std::string& s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        return s.substr(1, s.size() - 2);
    }
    return s;
}

bool ParseNumber(const std::string& s, double& out) {
    std::istringstream in(s);
    in >> out;
    return in && in.eof() && std::isfinite(out);
}

void Frame() {
    World::Tick();
}

bool VisibleText(const std::string& wanted) {
    for (size_t i = 0; i < World::RootCount(); ++i) {
        for (Text* t : World::Root(i)->GetComponentsInChildren<Text>()) {
            if (!t->IsActiveAndEnabled() || t->color.a <= 0.01f ||
                CanvasGroup::CombinedAlpha(t->GetSceneObject()) <= 0.01f) {
                continue;
            }
            if (t->PlainText().find(wanted) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool ParseAutomation(const std::string& text, const std::string& file, AutomationScript& script,
                     std::string& error) {
    script.file = file;
    script.commands.clear();
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        std::string l = Trim(raw);
        if (l.empty() || l[0] == '#') {
            continue;
        }
        AutomationCommand c;
        c.line = line;
        size_t space = l.find_first_of(" \t");
        c.name = l.substr(0, space);
        c.argument = space == std::string::npos ? "" : Unquote(Trim(l.substr(space)));
        auto fail = [&](const std::string& why) {
            error = file;
            error.append(":").append(std::to_string(line)).append(": ").append(why);
            return false;
        };
        if (c.name == "wait") {
            if (!ParseNumber(c.argument, c.number) || c.number < 0) {
                return fail("wait expects seconds (a number of at least 0), got \"" + c.argument + "\"");
            }
        } else if (c.name == "tap-at") {
            std::istringstream xy(c.argument);
            double x = 0, y = 0;
            std::string rest;
            if (!(xy >> x >> y) || (xy >> rest)) {
                return fail("tap-at expects X Y in reference units, got \"" + c.argument + "\"");
            }
            c.x = static_cast<float>(x);
            c.y = static_cast<float>(y);
        } else if (c.name == "tap" || c.name == "expect-element" || c.name == "screenshot" ||
                   c.name == "expect-text" || c.name == "type") {
            if (c.argument.empty()) {
                return fail(c.name + " expects an argument");
            }
        } else if (c.name == "back" || c.name == "quit") {
            if (!c.argument.empty()) {
                return fail(c.name + " takes no argument");
            }
        } else {
            return fail("unknown command \"" + c.name + "\"");
        }
        script.commands.push_back(std::move(c));
    }
    return true;
}

int RunAutomation(const AutomationScript& script, const AutomationHooks& hooks, std::string& error) {
    for (const AutomationCommand& c : script.commands) {
        auto fail = [&](const std::string& why) {
            error = script.file + ":" + std::to_string(c.line) + ": " + c.name +
                    (c.argument.empty() ? "" : " " + c.argument) + ": " + why;
            return 1;
        };
        if (c.name == "wait") {
            World::RunFor(c.number);
        } else if (c.name == "tap") {
            SceneObject* target = World::Find(c.argument);
            if (!target) {
                return fail("no element at this path");
            }
            if (!target->ActiveInHierarchy()) {
                return fail("the element is not active");
            }
            auto* rt = target->GetComponent<RectTransform>();
            if (!rt) {
                return fail("the element is not a UI element");
            }
            LayoutRebuilder::Rebuild();
            Vec2 centre = rt->CanvasRect().Center();
            Vec2 pixel = Canvas::CanvasToScreen(centre);
            Graphic* hit = EventSystem::Raycast(pixel);
            if (hit && !hit->GetSceneObject().IsChildOf(target)) {
                return fail("the element is covered by '" + hit->GetSceneObject().Path() + "'");
            }
            EventSystem::Tap(pixel);
            Frame();
        } else if (c.name == "tap-at") {
            LayoutRebuilder::Rebuild();
            float scale = Canvas::ScaleFactorFor(Screen::Width(), Screen::Height());
            EventSystem::Tap({c.x * scale, c.y * scale});
            Frame();
        } else if (c.name == "type") {
            if (!dynamic_cast<InputField*>(EventSystem::Selected())) {
                return fail("no input field has the keyboard focus (tap one first)");
            }
            EventSystem::TextInput(c.argument);
            Frame();
        } else if (c.name == "back") {
            EventSystem::QueueBack();
            Frame();
        } else if (c.name == "expect-text") {
            LayoutRebuilder::Rebuild();
            if (!VisibleText(c.argument)) {
                return fail("no visible text contains it");
            }
        } else if (c.name == "expect-element") {
            SceneObject* target = World::Find(c.argument);
            if (!target) {
                return fail("no element at this path");
            }
            if (!target->ActiveInHierarchy()) {
                return fail("the element exists but is not active");
            }
        } else if (c.name == "screenshot") {
            std::string why;
            if (!hooks.screenshot) {
                return fail("screenshots need a renderer");
            }
            if (!hooks.screenshot(c.argument, why)) {
                return fail(why);
            }
        } else if (c.name == "quit") {
            return 0;
        }
    }
    return 0;
}

}  // namespace Orvanta::Desktop
