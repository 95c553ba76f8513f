/*
 * Owns objects and hands out positive integer handles for them, each packing a slot's index plus
 * one with its generation. Removal changes the generation, so old handles stop resolving, and puts
 * the slot on free_ for add to reuse. Lookups go through slotOf, which treats a bad or stale
 * handle as absent.
 */
#include "rgn/platform/gdi/handles.h"

namespace platform {

HandleTable::HandleTable() = default;
HandleTable::~HandleTable() = default;

HANDLE HandleTable::add(ObjectKind kind, std::unique_ptr<Object> object) {
  if (!object || kind == ObjectKind::Count) return 0;
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    // Index plus one must fit in the bits that kMaxSlots masks, hence the limit.
    if (slots_.size() >= kMaxSlots) return 0;
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& slot = slots_[index];
  slot.object = std::move(object);
  slot.kind = kind;
  ++live_[static_cast<int>(kind)];
  return static_cast<HANDLE>((static_cast<std::uint32_t>(slot.generation) << kIndexBits) | (index + 1));
}

const HandleTable::Slot* HandleTable::slotOf(HANDLE handle) const {
  if (handle <= 0) return nullptr;
  const auto bits = static_cast<std::uint32_t>(handle);
  // Zero index bits wrap round to a huge index here; the test below rejects them.
  const std::uint32_t index = (bits & kMaxSlots) - 1;
  const std::uint32_t generation = bits >> kIndexBits;
  if ((bits & kMaxSlots) == 0 || index >= slots_.size()) return nullptr;
  const Slot& slot = slots_[index];
  if (!slot.object || slot.generation != generation) return nullptr;
  return &slot;
}

bool HandleTable::remove(HANDLE handle, ObjectKind kind) {
  const Slot* found = slotOf(handle);
  if (!found || found->kind != kind) return false;
  const auto index = static_cast<std::uint32_t>(found - slots_.data());
  Slot& slot = slots_[index];
  // Move the object out first: its destructor may free further handles.
  std::unique_ptr<Object> dying = std::move(slot.object);
  slot.kind = ObjectKind::Count;
  // Generations stay within 15 bits so that handles stay positive.
  slot.generation = static_cast<std::uint16_t>(slot.generation % 0x7fff + 1);
  // A generation of 32767 goes back to 1, so a handle could match again only after its slot had
  // been freed 32767 times.
  free_.push_back(index);
  --live_[static_cast<int>(kind)];
  // The slot is already free and the counts are right, so the destructor may call back into the
  // table.
  dying.reset();
  return true;
}

Object* HandleTable::find(HANDLE handle, ObjectKind kind) const {
  const Slot* slot = slotOf(handle);
  return slot && slot->kind == kind ? slot->object.get() : nullptr;
}

bool HandleTable::alive(HANDLE handle) const { return slotOf(handle) != nullptr; }

ObjectKind HandleTable::kindOf(HANDLE handle) const {
  const Slot* slot = slotOf(handle);
  return slot ? slot->kind : ObjectKind::Count;
}

}  // namespace platform
