#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

// Wall-clock samples kept by name for the whole run, and comparisons of two names
// by the ratio of their medians, printed once every benchmark has run. One sample
// per iteration: a median of them is what a slow iteration on a busy machine
// cannot move, where a mean or the last run's rate can.
namespace samples {

// Adds one sample, in microseconds, to `name`.
void add(const std::string &name, double microseconds);
// The samples of `name` so far, in the order taken.
[[nodiscard]] std::vector<double> of(const std::string &name);
[[nodiscard]] double median(std::vector<double> values);

// Runs fn and adds its wall-clock time to `name`.
template<typename Fn>
void timed(const std::string &name, Fn &&fn)
{
    const auto start = std::chrono::steady_clock::now();
    std::forward<Fn>(fn)();
    add(name, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
}

// Declared at namespace scope, one per figure: printComparisons() prints
// "<what>: <a> vs <b>, ratio of medians <a / b>".
class Comparison final {
public:
    Comparison(std::string what, std::string a, std::string b, std::string goal = {});
};

// The same figure for a store bench's two media: "<what> (disk)" of "<a> (disk)" vs
// "<b> (disk)", and "<what> (RAM)" likewise (see support/store_media.h).
class MediaComparison final {
public:
    MediaComparison(const std::string &what, const std::string &a, const std::string &b, const std::string &goal = {});
};

inline constexpr const char *kDiskSuffix = " (disk)";
inline constexpr const char *kRamSuffix = " (RAM)";
// Where the RAM halves put their files: a tmpfs on Linux.
inline constexpr const char *kRamDisk = "/dev/shm";
[[nodiscard]] bool hasRamDisk();

// Every declared comparison whose two sides have samples (a filtered run skips the rest).
void printComparisons();

} // namespace samples
