/*
 * Reduces a run's samples to mean, spread, maximum and median, with zeros for an empty set.
 */
#include "bench/desktop/figures.h"

#include <algorithm>

namespace deskbench {

Stats stats(const std::vector<double>& v) {
  Stats s;
  s.n = v.size();
  if (v.empty()) return s;
  for (double x : v) s.mean += x;
  s.mean /= static_cast<double>(v.size());
  for (double x : v) s.sd += (x - s.mean) * (x - s.mean);
  // Sample deviation, over n - 1: 2, 4, 6 give sqrt(8 / 2) = 2.
  s.sd = v.size() > 1 ? std::sqrt(s.sd / static_cast<double>(v.size() - 1)) : 0;
  s.max = *std::max_element(v.begin(), v.end());
  return s;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

}  // namespace deskbench
