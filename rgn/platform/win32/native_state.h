// What the files that call Windows share: the program's native state, the
// window class, and the conversions of texts. Included only by native_*.cpp.
#pragma once

#include <windows.h>

#include <set>
#include <string>

#include "rgn/platform/win32/native.h"

namespace platform::win32 {

struct NativeProgram::State {
  State(NativeInput& in, Report r) : input(in), report(std::move(r)) {}

  NativeInput& input;
  Report report;
  HINSTANCE instance = nullptr;
  HWND owner = nullptr;  // hidden; owns the menus, the message boxes and the forms without a taskbar button
  HANDLE timer = nullptr;
  bool highResolution = false;
  bool periodRaised = false;  // timeBeginPeriod(1), where the timer is of the plain kind
  int foreignLoops = 0;       // message boxes and menus open, whose loops are Windows' own
  std::set<HWND> reported;    // the menus and boxes a harness has heard of
};

// The class of every form's window; its procedure is in native_window.cpp.
inline constexpr wchar_t kWindowClass[] = L"KakematoWindow";
LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

std::wstring wide(const std::string& utf8);
std::string narrow(const std::wstring& text);

// Messages every window of ours answers alike: changes of the screen and the end of the session.
// True when it was one of them.
bool handleCommonMessage(NativeProgram::State& program, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// What a window reports of itself to a harness: its texts and buttons.
void reportWindow(NativeProgram::State& program, HWND window, const char* kind);

}  // namespace platform::win32
