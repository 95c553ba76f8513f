/*
 * Turns the command line into an Options, whose defaults stand for whatever is not given.
 * parseOptions deals with the two options that have no value itself and passes the others, with
 * their value, to take. A wrong option ends in fail; a missing path prints the usage and returns
 * nothing instead.
 */
#include "bench/desktop/options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench/desktop/deskbench.h"

namespace deskbench {
namespace {

// An option with a value: false when k is none of them.
bool take(Options& o, const std::string& k, const std::string& v) {
  // A value that --only does not know matches no branch, so it is refused like an unknown option.
  if (k == "--kakemato")
    o.kakemato = v;
  else if (k == "--bare")
    o.bare = v;
  else if (k == "--floor")
    o.floor = v;
  else if (k == "--oneko")
    o.oneko = v;
  else if (k == "--xpenguins")
    o.xpenguins = v;
  else if (k == "--out")
    o.out = v;
  else if (k == "--seconds")
    o.seconds = std::atoi(v.c_str());
  else if (k == "--idle-seconds")
    o.idleSeconds = std::max(0, std::atoi(v.c_str()));
  else if (k == "--repetitions")
    o.repetitions = std::max(1, std::atoi(v.c_str()));
  else if (k == "--only" && (v == "gallop" || v == "arrows" || v == "desktops"))
    o.only = v;
  else if (k == "--desktops") {
    o.desktops.clear();
    // Empty items are skipped: "a,,b" gives a and b. The last item has no comma, so min makes the
    // end of the text its end, and from = 5 then ends the loop.
    for (std::size_t from = 0; from <= v.size();) {
      const std::size_t comma = std::min(v.find(',', from), v.size());
      if (comma > from) o.desktops.push_back(v.substr(from, comma - from));
      from = comma + 1;
    }
  } else if (k == "--session")
    o.session = v;
  else if (k == "--xtool")
    o.xtool = v;
  else
    return false;
  return true;
}

}  // namespace

std::optional<Options> parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    if (k == "--fail-on-miss") {
      o.failOnMiss = true;
      continue;
    }
    if (k == "--raw-damage") {
      o.rawDamage = true;
      continue;
    }
    if (i + 1 >= argc) fail("option " + k + " wants a value");
    if (!take(o, k, argv[++i])) fail("unknown option " + k);
  }
  // Only a desktop other than "none" needs the session script and its tool; an empty list does
  // without them too.
  const bool managed =
      std::any_of(o.desktops.begin(), o.desktops.end(), [](const std::string& d) { return d != "none"; });
  if (o.kakemato.empty() || o.bare.empty() || o.floor.empty() || o.out.empty() ||
      (managed && (o.session.empty() || o.xtool.empty()))) {
    std::fprintf(stderr,
                 "usage: kakemato-deskbench --kakemato PATH --bare PATH --floor PATH --out DIR [--oneko PATH]"
                 " [--xpenguins PATH] [--seconds N] [--repetitions N] [--idle-seconds N]"
                 " [--only gallop|arrows|desktops] [--desktops LIST --session PATH --xtool PATH] [--raw-damage]"
                 " [--fail-on-miss]\n");
    return std::nullopt;
  }
  return o;
}

}  // namespace deskbench
