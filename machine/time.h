// Virtual time of the machine: one integer clock in picoseconds. Devices convert it to their own
// clocks with exact integer arithmetic (no floating point, no drift): a device's count is always
// computed from the time since an anchor, never accumulated step by step.
#pragma once
#include <cstdint>

using TimePs = int64_t;  // virtual picoseconds since the machine was switched on

constexpr TimePs kPsPerSecond = 1'000'000'000'000;
constexpr TimePs kPsPerMs = 1'000'000'000;
constexpr TimePs kPsPerUs = 1'000'000;
constexpr TimePs kNever = INT64_MAX;

// floor(t * num / den) without overflow, for t >= 0 (num, den > 0); in 64 bits where the
// product fits, which is the same quotient.
inline int64_t scaleFloor(int64_t t, int64_t num, int64_t den) {
  int64_t p;
  if (!__builtin_mul_overflow(t, num, &p)) return p / den;
  return static_cast<int64_t>(static_cast<__int128>(t) * num / den);
}
// ceil(t * num / den) for t >= 0.
inline int64_t scaleCeil(int64_t t, int64_t num, int64_t den) {
  int64_t p, q;
  if (!__builtin_mul_overflow(t, num, &p) && !__builtin_add_overflow(p, den - 1, &q)) return q / den;
  __int128 w = static_cast<__int128>(t) * num;
  return static_cast<int64_t>((w + den - 1) / den);
}

// Ticks of a clock of rateHz that have started by time t (tick k starts at k / rateHz seconds);
// and the start time of tick k, rounded up to the next picosecond.
inline int64_t ticksAt(TimePs t, int64_t rateNum, int64_t rateDen = 1) {
  return scaleFloor(t, rateNum, kPsPerSecond * rateDen);
}
inline TimePs tickStart(int64_t tick, int64_t rateNum, int64_t rateDen = 1) {
  return scaleCeil(tick, kPsPerSecond * rateDen, rateNum);
}
