/*
 * Turns a picture in memory into an 8-bit RGBA PNG: it opens the file, unpacks the pixels into a
 * byte buffer, then has libpng write that buffer row by row.
 */
#include "tools/png/png_writer.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace {

struct FileCloser {
  // unique_ptr skips its deleter for null, so a failed fopen never gets here.
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool writePng(const std::string& path, const RgbaImage& image, std::string* error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    if (error) *error = path + ": cannot be opened for writing";
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    // png may be live when only info failed; libpng accepts a null png here too.
    png_destroy_write_struct(&png, nullptr);
    if (error) *error = "libpng could not start";
    return false;
  }

  std::vector<png_byte> rows(static_cast<std::size_t>(image.width) * image.height * 4);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const std::uint32_t p = image.pixels[i];
    // Shifts give PNG's R, G, B, A order on any host: 0xFF9CB4F0 becomes 9C B4 F0 FF.
    rows[i * 4 + 0] = static_cast<png_byte>(p >> 16);
    rows[i * 4 + 1] = static_cast<png_byte>(p >> 8);
    rows[i * 4 + 2] = static_cast<png_byte>(p);
    rows[i * 4 + 3] = static_cast<png_byte>(p >> 24);
  }
  std::vector<png_bytep> rowPointers(static_cast<std::size_t>(image.height));
  // These point into rows, which must not be resized before png_write_image returns.
  for (int y = 0; y < image.height; ++y) rowPointers[y] = &rows[static_cast<std::size_t>(y) * image.width * 4];

  // libpng reports failures by jumping back here; nothing with a destructor is created below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (error) *error = path + ": libpng failed while writing";
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rowPointers.data());
  png_write_end(png, nullptr);
  // Frees libpng's structs only; file closes itself on return.
  png_destroy_write_struct(&png, &info);
  return true;
}
