/*
 * Fills in a pop-up menu and carries out its commands. Each click handler is a lambda that
 * captures the form and forwards to a method, with the item's index where several items share one.
 * The end command and a request to close the form both finish in platform::End().
 */
#include "shell/frmMenu.h"

#include <string>

#include "game/Form1.h"
#include "rgn/mod_RGN_UserFunction.h"
#include "rgn/platform/forms/system.h"
#include "shell/frm_Version.h"

frmMenu::frmMenu() : Form("frmMenu") {
  setCaption("Form1");
  setVisible(false);
  setClientSize(1725, 75);
  m_nen.Visible = false;
  // The index counts from 0 and the caption from 1: k = 0 gives "1面".
  for (int k = 0; k < 10; ++k) {
    mM[static_cast<std::size_t>(k)] =
        std::make_unique<platform::MenuItem>(m_nen, "mM", std::to_string(k + 1) + "面", k);
    mM[static_cast<std::size_t>(k)]->onClick = [this](int index) { mM_Click(index); };
  }
  mM[0]->Checked = true;
  for (auto& item : mc) item.onClick = [this](int index) { mc_Click(index); };
  mver.onClick = [this](int) { mver_Click(); };
  mend.onClick = [this](int) { mend_Click(); };
}

void frmMenu::mc_Click(int index) { platform::form<Form1>().setBackColor(index == 0 ? RGB(0, 0, 0) : RGB(128, 0, 0)); }

// Clears every mark before setting one, so at most one item is checked; an index outside 0 to 9
// leaves none.
void frmMenu::mM_Click(int index) {
  for (auto& item : mM) item->Checked = false;
  if (index >= 0 && index < static_cast<int>(mM.size())) mM[static_cast<std::size_t>(index)]->Checked = true;
}

void frmMenu::mver_Click() { platform::form<frm_Version>().Show(true); }

void frmMenu::mend_Click() {
  platform::Unload(*this);
  platform::End();
}

void frmMenu::Form_QueryUnload(int& /*cancel*/, int /*unloadMode*/) {
  UnloadOtherForms(Name());
  platform::End();
}
