// The version dialog: the program's icon, title, version and maker.
#pragma once

#include <array>
#include <memory>

#include "rgn/platform/forms/forms.h"

class frm_Version : public platform::Form {
 public:
  frm_Version();

  platform::CommandButton Command1{*this, "Command1"};
  platform::Label Label3{*this, "Label3"};
  platform::Label Label2_1{*this, "Label2", 1};
  platform::Line Line1_2{*this, "Line1", 2};
  platform::Line Line1_3{*this, "Line1", 3};
  platform::Line Line1_4{*this, "Line1", 4};
  platform::Label Label1{*this, "Label1"};
  platform::Image Image1{*this, "Image1"};

  // Called by the run time once the window exists, before it is shown.
  void Form_Load() override;
  void Command1_Click();
};

// The program icon, decoded once per call from the copy built into the program.
std::shared_ptr<const platform::Picture> ProgramIcon();
