// The table behind every handle: small non-zero integers that know the kind of
// object they name, so that a dead or wrong-kind handle fails instead of
// touching freed memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "rgn/platform/gdi/wintypes.h"

namespace platform {

enum class ObjectKind : std::uint8_t { Region, Brush, DeviceContext, Window, Count };

// Each live object owns its payload through this base.
class Object {
 public:
  virtual ~Object() = default;
};

class HandleTable {
 public:
  HandleTable();
  ~HandleTable();
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // Returns 0 when the table is full.
  HANDLE add(ObjectKind kind, std::unique_ptr<Object> object);
  // Returns false for a dead, unknown or wrong-kind handle.
  bool remove(HANDLE handle, ObjectKind kind);
  Object* find(HANDLE handle, ObjectKind kind) const;
  bool alive(HANDLE handle) const;
  ObjectKind kindOf(HANDLE handle) const;  // Count when dead

  template <class T>
  T* get(HANDLE handle, ObjectKind kind) const {
    return static_cast<T*>(find(handle, kind));
  }

  int liveCount(ObjectKind kind) const { return live_[static_cast<int>(kind)]; }

 private:
  struct Slot {
    std::unique_ptr<Object> object;
    ObjectKind kind = ObjectKind::Count;
    std::uint16_t generation = 1;
  };
  // Handle = generation in the high bits, slot index + 1 in the low 16.
  static constexpr int kIndexBits = 16;
  static constexpr std::uint32_t kMaxSlots = (1u << kIndexBits) - 1;

  const Slot* slotOf(HANDLE handle) const;

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::array<int, static_cast<int>(ObjectKind::Count)> live_{};
};

}  // namespace platform
