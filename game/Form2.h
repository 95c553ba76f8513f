// The shot line: a plain light-grey window, one pixel wide, that the shot
// moves into view for one tick. It has no code of its own.
#pragma once

#include "rgn/platform/forms/forms.h"

class Form2 : public platform::Form {
 public:
  Form2() : Form("Form2") {
    setBackColor(RGB(224, 224, 224));
    setBorderStyle(0);
    setShowInTaskbar(false);
    setCaption("Form2");
  }
};
