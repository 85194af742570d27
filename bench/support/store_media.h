#pragma once

#include "support/samples.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A store bench runs twice: its files on the disk, where each commit waits for
// the disk's sync, and on a RAM disk, where that wait hides none of the store's
// own work. The medium is a bench's first argument: ->Apply(storemedia::both).
namespace storemedia {

enum class Medium : int { Disk = 0, Ram = 1 };

inline void both(benchmark::internal::Benchmark *b)
{
    b->ArgName("ram")->Arg(0)->Arg(1);
}

// For benches with more arguments: each row of `rows` on both media, the medium first;
// `names` are the other arguments' names.
inline void bothWith(benchmark::internal::Benchmark *b, const std::vector<std::vector<int64_t>> &rows,
                     std::vector<std::string> names)
{
    names.insert(names.begin(), "ram");
    b->ArgNames(names);
    for (int64_t medium : {0, 1})
        for (std::vector<int64_t> row : rows) {
            row.insert(row.begin(), medium);
            b->Args(row);
        }
}

inline Medium of(const benchmark::State &state)
{
    return state.range(0) == 1 ? Medium::Ram : Medium::Disk;
}

// " (disk)" or " (RAM)": the suffix of a sample's name, as samples::MediaComparison reads it.
inline std::string suffix(Medium m)
{
    return m == Medium::Ram ? samples::kRamSuffix : samples::kDiskSuffix;
}

// A fresh folder on the medium; null on a RAM disk this machine lacks.
inline std::unique_ptr<QTemporaryDir> tempDir(Medium m)
{
    if (m == Medium::Disk)
        return std::make_unique<QTemporaryDir>();
    if (!samples::hasRamDisk())
        return nullptr;
    auto dir = std::make_unique<QTemporaryDir>(QString::fromLatin1(samples::kRamDisk) + QStringLiteral("/orvane-bench-XXXXXX"));
    return dir->isValid() ? std::move(dir) : nullptr;
}

// Labels the run with its medium; false, with a printed note, when the RAM half cannot run.
inline bool ready(benchmark::State &state)
{
    const Medium m = of(state);
    state.SetLabel(m == Medium::Ram ? "RAM disk" : "disk");
    if (m == Medium::Ram && !samples::hasRamDisk()) {
        std::printf("no RAM disk at %s: the RAM half of this bench is skipped\n", samples::kRamDisk);
        std::fflush(stdout);
        state.SkipWithError("no RAM disk");
        return false;
    }
    return true;
}

// One T per medium, made from the medium on first use and closed before the application goes.
template<typename T>
T &perMedium(Medium medium)
{
    static std::unique_ptr<T> held[2];
    if (!held[int(medium)]) {
        held[int(medium)] = std::make_unique<T>(medium);
        qAddPostRoutine([] {
            held[0].reset();
            held[1].reset();
        });
    }
    return *held[int(medium)];
}

} // namespace storemedia
