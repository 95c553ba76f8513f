// Runs the game on the headless desktop, plays a short script of presses and
// clock steps, and writes the screen as PNG files.
//
//   kakemato-snapshot [--width N] [--height N] [--work-area N] [--caption N]
//                     [--twips T] SCRIPT
//
// SCRIPT is a list of steps separated by ';' or new lines:
//   wait MS             move the clock on
//   press X Y [BUTTON]  press at a screen point (left, right or middle)
//   queue X Y [BUTTON]  a press that lands at the next dispatch of events
//   answer yes|no       the answer to the next question
//   menu A[/B]          the next pop-up menu's choice, by captions
//   dismiss             the next pop-up menu is closed without a choice
//   png FILE [X Y W H [SCALE]]
//                       write the screen, or a part of it enlarged SCALE times
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "game/Form1.h"
#include "rgn/platform/forms/system.h"
#include "rgn/platform/headless/desktop.h"

namespace {

int buttonOf(const std::string& name) {
  if (name == "right") return platform::vbRightButton;
  if (name == "middle") return platform::vbMiddleButton;
  return platform::vbLeftButton;
}

std::vector<std::string> split(const std::string& text, const std::string& separators) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (separators.find(c) != std::string::npos) {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// A part of the screen, each pixel enlarged to a square of scale x scale.
platform::headless::ScreenImage crop(const platform::headless::ScreenImage& from, int x, int y, int w, int h,
                                     int scale) {
  scale = std::clamp(scale, 1, 16);
  w = std::clamp(w, 1, 4096);
  h = std::clamp(h, 1, 4096);
  platform::headless::ScreenImage out;
  out.width = w * scale;
  out.height = h * scale;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  for (int oy = 0; oy < out.height; ++oy) {
    for (int ox = 0; ox < out.width; ++ox) {
      const int sx = x + ox / scale, sy = y + oy / scale;
      const bool inside = sx >= 0 && sy >= 0 && sx < from.width && sy < from.height;
      out.pixels[static_cast<std::size_t>(oy) * out.width + ox] = inside ? from.at(sx, sy) : 0;
    }
  }
  return out;
}

int usage() {
  std::cerr << "usage: kakemato-snapshot [--width N] [--height N] [--work-area N] [--caption N] [--twips T] SCRIPT\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  platform::headless::Settings settings;
  std::string script;
  bool workAreaGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto number = [&](auto& out) {
      if (i + 1 >= argc) return false;
      std::istringstream in(argv[++i]);
      return static_cast<bool>(in >> out);
    };
    bool ok = true;
    if (arg == "--width")
      ok = number(settings.width);
    else if (arg == "--height")
      ok = number(settings.height);
    else if (arg == "--work-area")
      ok = number(settings.workAreaHeight), workAreaGiven = true;
    else if (arg == "--caption")
      ok = number(settings.captionHeight);
    else if (arg == "--twips")
      ok = number(settings.twipsPerPixel);
    else if (!arg.empty() && arg[0] != '-')
      script += arg + ";";
    else
      ok = false;
    if (!ok) return usage();
  }
  if (settings.width < 64 || settings.height < 64 || settings.width > 8192 || settings.height > 8192 ||
      settings.twipsPerPixel < 1 || settings.twipsPerPixel > 60) {
    std::cerr << "kakemato-snapshot: the screen must be 64 to 8192 pixels a side, 1 to 60 twips a pixel\n";
    return 2;
  }
  // A taskbar of 30 pixels at the bottom unless told otherwise.
  if (!workAreaGiven) settings.workAreaHeight = settings.height - 30;

  platform::headless::Desktop desktop(settings);
  platform::System system(desktop);
  system.start<Form1>();
  for (const std::string& step : split(script, ";\n")) {
    const std::vector<std::string> words = split(step, " \t");
    if (words.empty()) continue;
    const std::string& verb = words[0];
    auto arg = [&](std::size_t k) { return k < words.size() ? words[k] : std::string(); };
    if (verb == "wait") {
      desktop.advance(std::atoll(arg(1).c_str()));
    } else if (verb == "press" || verb == "queue") {
      const int x = std::atoi(arg(1).c_str()), y = std::atoi(arg(2).c_str());
      if (verb == "press")
        desktop.press(x, y, buttonOf(arg(3)));
      else
        desktop.queuePress(x, y, buttonOf(arg(3)));
    } else if (verb == "answer") {
      desktop.answerMessageBox(arg(1) == "no" ? platform::vbNo : platform::vbYes);
    } else if (verb == "menu") {
      desktop.chooseMenu(split(arg(1), "/"));
    } else if (verb == "dismiss") {
      desktop.dismissMenu();
    } else if (verb == "png") {
      platform::headless::ScreenImage image = desktop.compose();
      if (words.size() >= 6) {
        image = crop(image, std::atoi(arg(2).c_str()), std::atoi(arg(3).c_str()), std::atoi(arg(4).c_str()),
                     std::atoi(arg(5).c_str()), words.size() >= 7 ? std::atoi(arg(6).c_str()) : 1);
      }
      if (!platform::headless::writePng(image, arg(1))) {
        std::cerr << "kakemato-snapshot: cannot write " << arg(1) << "\n";
        return 1;
      }
    } else {
      std::cerr << "kakemato-snapshot: unknown step '" << verb << "'\n";
      return 2;
    }
    if (system.ended()) break;
  }
  for (const auto& box : desktop.messageBoxes()) std::cout << "message: " << box.text << "\n";
  if (system.ended()) std::cout << "the program ended\n";
  return 0;
}
