// The target window: a canvas whose sprites are painted from their pictures.
// It has no code of its own.
#pragma once

#include "rgn/platform/forms/forms.h"

class Form3 : public platform::Form {
 public:
  Form3() : Form("Form3") {
    // Black like its WorkPicture, so that copying a frame's box touches only what the sprites cover.
    setBackColor(RGB(0, 0, 0));
    setBorderStyle(0);
    setShowInTaskbar(false);
    setCaption("Form3");
  }
};
