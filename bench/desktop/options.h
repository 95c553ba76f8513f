// The desktop bench's command line:
//
//   kakemato-deskbench --kakemato PATH --bare PATH --floor PATH --out DIR
//                      [--oneko PATH] [--xpenguins PATH] [--seconds N]
//                      [--repetitions N] [--idle-seconds N] [--only gallop|arrows|desktops]
//                      [--desktops LIST --session PATH --xtool PATH] [--raw-damage] [--fail-on-miss]
//
// LIST: desktops of scripts/desktops, comma-separated ("none" for no window manager); PATH of
// --session: scripts/desktop-session, which starts one; --xtool: the tool it waits with.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace deskbench {

struct Options {
  std::string kakemato, bare, floor, oneko = "/usr/games/oneko", xpenguins = "/usr/bin/xpenguins";
  std::string out;
  int seconds = 20;
  int startupRuns = 5;                // launches of Kakemato and the bare Qt window, for their start-up
  int repetitions = 2;                // of the 100-arrow run
  int idleSeconds = 130;              // Kakemato left alone at its opening
  std::string only;                   // "gallop", "arrows" or "desktops": that part alone, printed
  std::vector<std::string> desktops;  // measured each in turn, Kakemato, oneko and the floor together
  std::string session, xtool;
  bool rawDamage = false;   // watch drawing with an event for every rectangle, as the bench did at first
  bool failOnMiss = false;  // a target missed makes the exit status 3

  std::string log(const std::string& name) const { return out + "/" + name + ".log"; }
};

// The options given; an unknown one ends the bench. nullopt, with the usage
// printed, when a path it needs is missing.
std::optional<Options> parseOptions(int argc, char** argv);

}  // namespace deskbench
