#pragma once
// Wall-clock timing of one piece of work, for the benchmarks.
#include <chrono>
#include <functional>

inline double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
