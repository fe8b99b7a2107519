#pragma once
// Timing helpers for the benchmark programs: running a program and timing it,
// timing work in this process, medians of repeated timings, and printing a
// figure against its goal.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vex::testing {

using Clock = std::chrono::steady_clock;

double SecondsBetween(Clock::time_point from, Clock::time_point to);

// The wall time of one call of `work`.
double SecondsOf(const std::function<void()>& work);

// The middle value (the upper of the two middle ones for an even count); NaN
// when there are none, so that a figure built on it misses its goal.
double Median(std::vector<double> values);

// The median of `runs` timings of `work`, run one after the other.
double MedianSeconds(int runs, const std::function<void()>& work);

enum class ProgramOutput { Discard, Capture };

struct ProgramRun {
  double seconds = 0;              // from the launch until the program was reaped
  double firstOutputSeconds = -1;  // from the launch until its first output, when captured; -1 without
  long peakKb = 0;                 // its peak resident memory
  double cpuSeconds = 0;           // its user and system time, every thread's
  int status = -1;                 // its exit status; -1 when a signal ended it
  std::string output;              // its standard output, when captured
};

// Runs a program (looked up on PATH) to its end, its standard output sent to
// /dev/null or captured. A program that cannot be started ends this one.
ProgramRun RunProgram(std::vector<std::string> args, ProgramOutput output = ProgramOutput::Discard);

// `value` with `decimals` places after the point.
std::string FormatFixed(double value, int decimals);

// Prints one figure line, "name: VALUE (GOAL)", then "  ** GOAL MISSED **" unless
// the goal is met, then "   [detail]" (none when empty); returns `met`.
bool ReportFigure(const std::string& name, const std::string& value, const std::string& goal, bool met,
                  const std::string& detail);

// A ratio against its baseline, met when ratio <= goal: "name: 1.23 (goal <= 3)".
bool ReportRatio(const std::string& name, double ratio, double goal, const std::string& detail);

// An amount in `unit`, met when amount <= goal: "name: 4.567 ms (goal <= 5 ms)".
bool ReportAmount(const std::string& name, double amount, int decimals, const std::string& unit, double goal,
                  const std::string& detail);

}  // namespace vex::testing
