// The sprite pictures and the program icon, compiled into the program from the
// files in assets/sprites and assets/icon.
#pragma once

#include <cstdint>
#include <span>

// The bytes of sprite n's BMP file, n from 0 to 16; empty for any other number.
std::span<const std::uint8_t> SpritePictureBytes(int sprite);

// The bytes of the 32 x 32 program icon as a PNG file with transparency.
std::span<const std::uint8_t> ProgramIconPng();
