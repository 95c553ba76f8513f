// Font names the forms ask for, resolved to a face that is installed.
//
// Windows 10 and 11 install the Japanese faces of older Windows (ＭＳ Ｐ明朝,
// MS UI Gothic) only with the optional "Japanese Supplemental Fonts"; Yu
// Gothic and Yu Gothic UI are always there. A face that is missing falls back
// along its list, to the nearest look that is installed: a Mincho to another
// Mincho, then to Yu Gothic, which every Windows 10 and 11 has. Liberation's
// faces, which share Microsoft's metrics, stand in where Microsoft's are
// missing (as under Wine).
#include <windows.h>

#include <map>
#include <vector>

#include "rgn/platform/win32/native_state.h"

namespace platform::win32 {
namespace {

struct Fallback {
  const char* name;
  std::vector<const char*> faces;  // tried in order after the name itself
};

const std::vector<Fallback>& fallbacks() {
  static const std::vector<Fallback> table = {
      {"ＭＳ Ｐ明朝", {"MS PMincho", "Yu Mincho", "ＭＳ 明朝", "MS Mincho", "Yu Gothic", "Meiryo"}},
      {"ＭＳ 明朝", {"MS Mincho", "Yu Mincho", "ＭＳ Ｐ明朝", "MS PMincho", "Yu Gothic"}},
      {"MS UI Gothic", {"Yu Gothic UI", "Meiryo UI", "Yu Gothic", "Segoe UI"}},
      {"ＭＳ Ｐゴシック", {"MS PGothic", "Yu Gothic", "Meiryo", "Segoe UI"}},
      {"Times New Roman", {"Liberation Serif"}},
      {"Arial", {"Liberation Sans"}},
  };
  return table;
}

int CALLBACK found(const LOGFONTW* /*font*/, const TEXTMETRICW* /*metric*/, DWORD /*type*/, LPARAM seen) {
  *reinterpret_cast<bool*>(seen) = true;
  return 0;  // one is enough
}

bool installed(const std::wstring& face) {
  if (face.empty() || face.size() >= LF_FACESIZE) return false;
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  face.copy(wanted.lfFaceName, face.size());
  bool seen = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &wanted, found, reinterpret_cast<LPARAM>(&seen), 0);
  ReleaseDC(nullptr, screen);
  return seen;
}

}  // namespace

std::string NativeProgram::faceFor(const std::string& name) {
  static std::map<std::string, std::string> resolved;
  auto known = resolved.find(name);
  if (known != resolved.end()) return known->second;
  std::string face = name;
  if (!installed(wide(name))) {
    for (const Fallback& f : fallbacks()) {
      if (name != f.name) continue;
      for (const char* other : f.faces) {
        if (installed(wide(other))) {
          face = other;
          break;
        }
      }
    }
  }
  // A face found nowhere is left to Windows' font mapper, which picks the nearest it has.
  resolved.emplace(name, face);
  return face;
}

}  // namespace platform::win32
