#include "engine/Object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/WorldState.h"

namespace Orvanta::Engine {

namespace {

struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
};

struct Registry {
    std::vector<Slot> slots;
    std::vector<uint32_t> freeSlots;
};

Registry& Slots() {
    static Registry registry;
    return registry;
}

ObjectId Register(Object* object) {
    Registry& r = Slots();
    uint32_t index;
    if (!r.freeSlots.empty()) {
        index = r.freeSlots.back();
        r.freeSlots.pop_back();
    } else {
        index = static_cast<uint32_t>(r.slots.size());
        r.slots.emplace_back();
    }
    r.slots[index].object = object;
    return {index, r.slots[index].generation};
}

void Unregister(ObjectId id) {
    Registry& r = Slots();
    if (id.index >= r.slots.size() || r.slots[id.index].generation != id.generation) {
        return;
    }
    Slot& slot = r.slots[id.index];
    slot.object = nullptr;
    // Generation 0 means "no object"; skip it on wrap-around.
    slot.generation = slot.generation == UINT32_MAX ? 1 : slot.generation + 1;
    r.freeSlots.push_back(id.index);
}

}  // namespace

Object::Object() : id_(Register(this)) {}

Object::Object(const Object& /*other*/) : id_(Register(this)) {}

Object::~Object() {
    // Every way of freeing flags the object first, which already ended its work; this covers the rest.
    if (ownsAsyncWork_ && !pendingDestroy_) {
        WorldState::EndOwnedWork({id_});
    }
    Unregister(id_);
}

Object* Object::Resolve(ObjectId id) {
    const Registry& r = Slots();
    if (id.generation == 0 || id.index >= r.slots.size()) {
        return nullptr;
    }
    const Slot& slot = r.slots[id.index];
    return slot.generation == id.generation ? slot.object : nullptr;
}

bool Object::IsAliveId(ObjectId id) {
    const Object* o = Resolve(id);
    return o && !o->pendingDestroy_;
}

std::string ShortTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    if (auto angle = name.find('<'); angle != std::string::npos) {
        name.erase(angle);
    }
    if (auto colon = name.rfind("::"); colon != std::string::npos) {
        name.erase(0, colon + 2);
    }
    return name;
}

}  // namespace Orvanta::Engine
