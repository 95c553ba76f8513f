// Runs inside a program under test: reports every Qt menu, message box and
// window as it opens, one tab-separated line per thing on standard output,
// so that a test can read what the real widgets show and where to press.
//
//   menu    X Y W H                      then one line per item, then "end"
//   item    KIND CHECKED ENABLED X Y W H TEXT   (KIND: action, separator, submenu)
//   msgbox  TITLE ICON TEXT              then its buttons, then "end"
//   window  TITLE MODAL                  then its labels and buttons, then "end"
//   label   TEXT FAMILY POINTS BOLD
//   button  TEXT DEFAULT X Y W H
//
// Menu places are on the screen; a button's are in its window. All are in
// device pixels. Newlines and tabs in texts are written as \n and \t.
#pragma once

#include <string>
#include <vector>

namespace xtest {

// Prints one line of fields at once.
void say(const std::vector<std::string>& fields);

// Starts reporting; needs the QApplication to exist.
void installQtProbe();

}  // namespace xtest
