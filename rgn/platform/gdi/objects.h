// The payloads of the handle table's objects.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

#include "rgn/platform/gdi/handles.h"
#include "rgn/platform/gdi/region.h"
#include "rgn/platform/gdi/surface.h"

namespace platform {

struct RegionObject : Object {
  explicit RegionObject(Region r) : region(std::move(r)) {}
  // Builds the region in place: a region holds its small boxes inline.
  explicit RegionObject(std::span<const std::byte> packedRects) : region(packedRects) {}
  Region region;
  // Once a window owns the region, nobody else may free it.
  bool ownedByWindow = false;

  // A frame makes and frees a region per sprite: their blocks are recycled.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;
};

struct BrushObject : Object {
  explicit BrushObject(COLORREF c) : colour(c) {}
  COLORREF colour;
};

// A device context: drawing onto a surface, with an optional clip.
struct DeviceContext : Object {
  explicit DeviceContext(Surface* s) : surface(s) {}
  Surface* surface;
  std::optional<Region> clip;
  const Region* clipOrNull() const { return clip ? &*clip : nullptr; }
};

}  // namespace platform
