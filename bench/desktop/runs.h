// The bench's runs: each starts a program on a desktop, waits for its first
// window (Kakemato: its opening scene), and measures it over the same time.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/desktop/arrow_run.h"
#include "bench/desktop/desktop.h"
#include "bench/desktop/figures.h"
#include "bench/desktop/options.h"
#include "bench/desktop/processes.h"

namespace deskbench {

// Runs measured over one window of time, each on an X server of its own: each waits, reading
// its events, until all have come, since this machine's speed drifts over minutes.
class Together {
 public:
  explicit Together(int parties) : parties_(parties) {}
  void arrive(Observer& x);

 private:
  const int parties_;
  std::atomic<int> arrived_{0};
};

// Kakemato left alone at its opening: its threads' wake-ups, when they came
// (seconds after the opening showed), and the X server's CPU meanwhile.
struct Idle {
  int seconds = 0;
  long wakeups = 0;
  std::vector<int> at;
  double serverMs = 0;
};

// A floor: its name in the table and its command.
using FloorKind = std::pair<std::string, std::vector<std::string>>;

class Runs {
 public:
  // runtime: the XDG_RUNTIME_DIR the programs get.
  Runs(const Options& options, std::string runtime) : o_(options), runtime_(std::move(runtime)) {}

  // Kakemato's gallop: a run started by the red button, its boxes answered, for the
  // options' seconds. startups: the launches whose start-up is kept, the last of them measured on.
  Result kakemato(Desktop& d, const std::string& screen, int startups, Together* together = nullptr);
  // Any other program: started, its first window waited for, then measured.
  Result other(Desktop& d, const std::string& name, const std::vector<std::string>& argv, bool movePointer,
               bool onRoot = false, int startups = 1, Together* together = nullptr);
  // Kakemato's opening and the bare Qt window's first map, launched in turn, so that both see the
  // machine as it is: into their results' start-ups.
  void startupsInTurn(Desktop& d, Result& kakematoResult, Result& bareResult);
  // The X server's CPU while only our pointer moves, over the same time: taken off oneko's.
  double pointerAlone(Desktop& d);
  // The same beside other runs: the X server's and the desktop's CPU.
  Result pointerAlone(Desktop& d, Together* together);
  Idle idleAtOpening(Desktop& d, int forSeconds);

  // Floors of the gallop at 1024 x 768, each on a desktop of its own, a result for each of `kinds`,
  // over the same time as the runs `alongside` starts, which wait on the same Together, made for
  // the floors and `runs` more.
  std::vector<Result> floorsAlongside(const std::vector<FloorKind>& kinds, int runs,
                                      const std::function<void(Together&)>& alongside);
  // The floor again beside the floor under the targets as a run begins and that from a Qt event
  // loop, the least a Qt program showing the scene could cost.
  std::vector<Result> qtFloors();
  // The floor on the arrow run's screen, alone and under a window that shows the targets with 100
  // arrows hanging: how much the same gallop costs the server more with only those arrows above it.
  std::pair<Result, Result> floorUnderArrows(Desktop& d);

  // The 100-arrow run, repeated on one Kakemato (arrow_run.cpp); marks, when given, hear where each
  // run's gallop under the arrows begins and ends.
  ArrowRuns arrows(Desktop& d, int runsWanted, GallopMarks* marks = nullptr);
  // The floor under 100 arrows on a server of its own, from now until marks end: its X server's CPU
  // per frame over each run's gallop under the arrows that marks tell of, by run.
  std::map<int, double> floorAlongsideArrows(Desktop& d, GallopMarks& marks);
  // The 100-arrow runs on d, with the floor under the same arrows beside each on a server of its own.
  ArrowRuns arrowsBesideTheFloor(Desktop& d, int runsWanted);

 private:
  // Starts Kakemato and waits for its opening scene; its start-up and first map go into r when given.
  Child openKakemato(Desktop& d, const std::string& log, Result* r = nullptr);
  // Starts a program and waits for its first window; its start-up goes into r.
  Child openOther(Desktop& d, const std::vector<std::string>& argv, const std::string& name, bool onRoot, Result& r);
  // Ends it and waits until its windows have gone.
  void endProgram(Observer& x, Child& c);
  // The client's and the server's CPU over the options' seconds from now, and the client's peak
  // RSS, into r; begin runs as the time starts, idle every 50 ms after.
  void measure(Desktop& d, const Child& c, Result& r, const std::function<void()>& begin,
               const std::function<void()>& idle);

  const Options& o_;
  const std::string runtime_;
};

// The red start button at the bottom left: the middle of its red pixels, once it shows.
std::pair<int, int> startButton(Observer& x);

}  // namespace deskbench
