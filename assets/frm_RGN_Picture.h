// The never-shown form that holds the seventeen sprite pictures.
#pragma once

#include <array>
#include <memory>

#include "rgn/platform/forms/forms.h"

class frm_RGN_Picture : public platform::Form {
 public:
  static constexpr int Count = 17;

  frm_RGN_Picture();

  // The image control of sprite n; any other number gets an empty control.
  platform::Image& pPicture(int n);

 private:
  std::array<std::unique_ptr<platform::Image>, Count> pictures_;
  platform::Image none_{*this, "pPictureNone"};
};
