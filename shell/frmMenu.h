// The never-shown form that owns the game's pop-up menu and its commands.
#pragma once

#include <array>
#include <memory>

#include "rgn/platform/forms/forms.h"

class frmMenu : public platform::Form {
 public:
  frmMenu();

  platform::MenuItem mpop{*this, "mpop", "mpop"};
  platform::MenuItem miro{mpop, "miro", "色"};
  std::array<platform::MenuItem, 2> mc{platform::MenuItem{miro, "mc", "黒", 0},
                                       platform::MenuItem{miro, "mc", "赤", 1}};
  platform::MenuItem m_nen{mpop, "m_nen", "面"};
  std::array<std::unique_ptr<platform::MenuItem>, 10> mM;
  platform::MenuItem sep002{mpop, "sep002", "-"};
  platform::MenuItem mver{mpop, "mver", "バージョン情報"};
  platform::MenuItem sep001{mpop, "sep001", "-"};
  platform::MenuItem mend{mpop, "mend", "終了"};

  // Called by the run time when the form is asked to close.
  void Form_QueryUnload(int& cancel, int unloadMode) override;

  // Click handlers of the menu items, called once the pop-up has closed.
  void mc_Click(int index);
  void mM_Click(int index);
  void mver_Click();
  void mend_Click();
};
