// A stand-in for the game in the installer's test, until the test packages the
// game itself: started through the Start-menu entry, it writes which program
// runs and from which folder to the file KAKEMATO_STARTED names.
#include <cstdlib>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  const char* report = std::getenv("KAKEMATO_STARTED");
  if (report == nullptr || argc < 1) return 2;
  std::ofstream(report) << "program " << argv[0] << "\nfolder " << std::filesystem::current_path().string() << "\n";
  return 0;
}
