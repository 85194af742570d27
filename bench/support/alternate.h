#pragma once

#include "support/samples.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace samples {

// One side of a comparison: its samples' name and what one sample times.
struct Side {
    std::string name;
    std::function<void(int iteration)> run;
    // Untimed work before and after each sample (setting up or undoing a write, say); the
    // benchmark's clock is paused for them.
    std::function<void(int iteration)> before = {};
    std::function<void(int iteration)> after = {};
};

// Each iteration times every side once, in turn (small, big, small, big ...), so a change
// of the machine's load meets all sides alike. The iteration's time is the sum; each
// side's median goes to a counter of its name, in microseconds.
inline void alternate(benchmark::State &state, const std::vector<Side> &sides)
{
    int i = 0;
    for (auto _ : state) {
        for (const Side &side : sides) {
            if (side.before) {
                state.PauseTiming();
                side.before(i);
                state.ResumeTiming();
            }
            timed(side.name, [&]() { side.run(i); });
            if (side.after) {
                state.PauseTiming();
                side.after(i);
                state.ResumeTiming();
            }
        }
        ++i;
    }
    for (const Side &side : sides)
        state.counters[side.name + " median us"] = median(of(side.name));
}

} // namespace samples
