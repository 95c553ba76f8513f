/*
 * Decodes the sprite pictures once, at construction, into one image control each, then hands the
 * controls out by number.
 */
#include "assets/frm_RGN_Picture.h"

#include "assets/bmp/bmp.h"
#include "assets/sprite_pictures.h"

frm_RGN_Picture::frm_RGN_Picture() : Form("frm_RGN_Picture") {
  setCaption("frm_RGN_Picture");
  for (int n = 0; n < Count; ++n) {
    auto image = std::make_unique<platform::Image>(*this, "pPicture", n);
    // The pictures were checked when the program was built; a bad one stays empty.
    if (auto bitmap = decodeBmp(SpritePictureBytes(n), nullptr)) {
      // Sizes count 15 units to a pixel, so a picture 28 pixels wide becomes 420.
      image->Move(300.0F * static_cast<float>(n), 0, 15.0F * static_cast<float>(bitmap->width),
                  15.0F * static_cast<float>(bitmap->height));
      image->setPicture(platform::MakePicture(bitmap->width, bitmap->height, std::move(bitmap->pixels)));
    }
    // Stored even when decoding failed, so pPicture has a control to dereference.
    pictures_[static_cast<std::size_t>(n)] = std::move(image);
  }
}

platform::Image& frm_RGN_Picture::pPicture(int n) {
  if (n < 0 || n >= Count) return none_;
  return *pictures_[static_cast<std::size_t>(n)];
}
