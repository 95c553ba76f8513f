/*
 * Lays out a small dialog and closes it when its button is clicked. The constructor sets up the
 * form and its controls; Form_Load needs the window handle and so comes later. One decoded icon
 * serves both as the form's icon and as the picture inside it.
 */
#include "shell/frm_Version.h"

#include "assets/sprite_pictures.h"
#include "rgn/platform/forms/system.h"
#include "rgn/platform/gdi/gdi.h"

std::shared_ptr<const platform::Picture> ProgramIcon() { return platform::LoadPicture(ProgramIconPng()); }

frm_Version::frm_Version() : Form("frm_Version") {
  setCaption("バージョン情報");
  setBorderStyle(3);
  setMaxButton(false);
  setMinButton(false);
  setShowInTaskbar(false);
  setStartUpPosition(2);
  const auto icon = ProgramIcon();
  setIcon(icon);
  Move(705, 9885, 3945, 1125);

  Command1.Move(3075, 120, 795, 345);
  Command1.setCaption("OK");
  Command1.setDefault(true);
  Command1.onClick = [this] { Command1_Click(); };

  Label3.Move(840, 180, 2175, 285);
  Label3.setCaption("Kakemato");
  Label3.setFont({"ＭＳ Ｐ明朝", 11.25F, true, 128});

  Label2_1.Move(1515, 525, 1515, 285);
  Label2_1.setCaption("Version 1.0.0");
  Label2_1.setFont({"Times New Roman", 9.75F, true, 0});

  // A white line lies over the dark one wherever they touch, drawing a raised rule.
  Line1_2.setBorderColor(RGB(255, 255, 255));
  // The lines start left of 0 and end at 10330, well past the form's width of 3945, so they cross
  // it from edge to edge.
  Line1_2.set(-135, 870, 10330, 870);
  Line1_3.setBorderWidth(2);
  Line1_3.set(-45, 885, 10330, 885);
  Line1_4.setBorderColor(RGB(255, 255, 255));
  Line1_4.set(-60, 870, 10330, 870);

  Label1.Move(780, 930, 2775, 225);
  Label1.setCaption("By the Kakemato developers.");

  Image1.Move(180, 210, 480, 480);
  Image1.setPicture(icon);
}

// SWP_NOMOVE and SWP_NOSIZE make the four zeros ignored: only the stacking changes.
void frm_Version::Form_Load() { SetWindowPos(hWnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

void frm_Version::Command1_Click() { platform::Unload(*this); }
