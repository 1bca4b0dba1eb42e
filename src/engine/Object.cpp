/*
 * Gives objects their ids and makes the ids of freed objects stop resolving. Construction takes a
 * slot from SlotTable; destruction clears it and moves its generation on, so an old id no longer
 * matches. Resolve reads the table through slotData_ and slotCount_, which must follow the vector.
 */
#include "engine/Object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/WorldState.h"

namespace Orvanta::Engine {

const Object::Slot* Object::slotData_ = nullptr;
size_t Object::slotCount_ = 0;

struct SlotTable {
    std::vector<Object::Slot> slots;
    std::vector<uint32_t> freeSlots;

    // Never destroyed: objects freed while the program exits still find their slots.
    static SlotTable& Get() {
        static SlotTable& table = *new SlotTable;
        return table;
    }

    ObjectId Register(Object* object) {
        uint32_t index;
        if (!freeSlots.empty()) {
            index = freeSlots.back();
            freeSlots.pop_back();
        } else {
            index = static_cast<uint32_t>(slots.size());
            slots.emplace_back();
            // Growing may move the vector's storage, so the pointer is published again; Resolve
            // would otherwise read freed memory.
            Object::slotData_ = slots.data();
            Object::slotCount_ = slots.size();
        }
        slots[index].object = object;
        return {index, slots[index].generation};
    }

    void Unregister(ObjectId id) {
        // A stale or unknown id changes nothing, so a slot cannot enter freeSlots twice.
        if (id.index >= slots.size() || slots[id.index].generation != id.generation) {
            return;
        }
        Object::Slot& slot = slots[id.index];
        slot.object = nullptr;
        // Generation 0 means "no object"; skip it on wrap-around.
        slot.generation = slot.generation == UINT32_MAX ? 1 : slot.generation + 1;
        // Slot 3 freed at generation 1 is handed out again as {3, 2}, and {3, 1} resolves to
        // nullptr.
        freeSlots.push_back(id.index);
    }
};

Object::Object() : id_(SlotTable::Get().Register(this)) {}

Object::Object(const Object& /*other*/) : id_(SlotTable::Get().Register(this)) {}

Object::~Object() {
    // Every way of freeing flags the object first, which already ended its work; this covers the rest.
    if (ownsAsyncWork_ && !pendingDestroy_) {
        // Runs before Unregister, while the id still resolves.
        WorldState::EndOwnedWork({id_});
    }
    SlotTable::Get().Unregister(id_);
}

std::string ShortTypeName(const std::type_info& type) {
    int status = 0;
    // The demangler returns malloc memory, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    // Template arguments go first, since a "::" inside them would mislead the search below:
    // ns::Box<ns::Item> would end as "Item>".
    if (auto angle = name.find('<'); angle != std::string::npos) {
        name.erase(angle);
    }
    if (auto colon = name.rfind("::"); colon != std::string::npos) {
        name.erase(0, colon + 2);
    }
    return name;
}

}  // namespace Orvanta::Engine
