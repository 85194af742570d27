/*
 * Collects timings by name in one process-wide map and prints declared pairs of names as ratios of
 * their medians. Comparison objects store nothing themselves: their constructors append to a
 * shared list, which printComparisons() walks in order after the samples are in. Nothing here is
 * locked, so calls must not overlap between threads.
 */
#include "samples.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include <unistd.h>

namespace samples {

namespace {

std::map<std::string, std::vector<double>> &all()
{
    // Built on first use, so the namespace-scope Comparison objects of other source files can rely
    // on the list below, made the same way, before main() starts.
    static std::map<std::string, std::vector<double>> byName;
    return byName;
}

struct Declared {
    std::string what;
    std::string a;
    std::string b;
    std::string goal;
    bool onRamDisk = false;
};

std::vector<Declared> &declared()
{
    static std::vector<Declared> list;
    return list;
}

std::string shown(double microseconds)
{
    char text[32];
    if (microseconds >= 1000)
        std::snprintf(text, sizeof text, "%.2f ms", microseconds / 1000);
    else
        std::snprintf(text, sizeof text, "%.1f us", microseconds);
    return text;
}

} // namespace

void add(const std::string &name, double microseconds)
{
    all()[name].push_back(microseconds);
}

std::vector<double> of(const std::string &name)
{
    const auto it = all().find(name);
    return it == all().end() ? std::vector<double>{} : it->second;
}

// Works on its own copy, as nth_element reorders it. For {4, 1, 3, 2} mid is 2 and holds 3; the
// largest value before it is 2, so the result is 2.5.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(mid), values.end());
    if (values.size() % 2 == 1)
        return values[mid];
    return (values[mid] + *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(mid))) / 2;
}

Comparison::Comparison(std::string what, std::string a, std::string b, std::string goal)
{
    declared().push_back({std::move(what), std::move(a), std::move(b), std::move(goal)});
}

MediaComparison::MediaComparison(const std::string &what, const std::string &a, const std::string &b,
                                 const std::string &goal)
{
    // Comparing the pointers is enough here: the loop variable holds the very pointer kRamSuffix
    // does.
    for (const char *suffix : {kDiskSuffix, kRamSuffix})
        declared().push_back({what + suffix, a + suffix, b + suffix, goal, suffix == kRamSuffix});
}

bool hasRamDisk()
{
    return ::access(kRamDisk, W_OK) == 0;
}

void printComparisons()
{
    bool heading = false;
    for (const Declared &d : declared()) {
        const std::vector<double> a = of(d.a);
        const std::vector<double> b = of(d.b);
        const bool noRamDisk = d.onRamDisk && !hasRamDisk();
        // A pair lacking samples is passed over silently, unless the RAM disk is missing: then a
        // line says why.
        if ((a.empty() || b.empty()) && !noRamDisk)
            continue;
        if (!heading) {
            std::printf("\nRatios of wall-clock medians:\n");
            heading = true;
        }
        if (noRamDisk) {
            std::printf("%s: skipped, no RAM disk at %s%s%s\n", d.what.c_str(), kRamDisk,
                        d.goal.empty() ? "" : ", goal ", d.goal.c_str());
            continue;
        }
        const double x = median(a);
        const double y = median(b);
        std::printf("%s: %s %s vs %s %s, ratio of medians %.2f (%zu and %zu samples)%s%s\n", d.what.c_str(),
                    d.a.c_str(), shown(x).c_str(), d.b.c_str(), shown(y).c_str(), y > 0 ? x / y : 0.0, a.size(),
                    b.size(), ", goal ", d.goal.empty() ? "none stated" : d.goal.c_str());
    }
    std::fflush(stdout);
}

} // namespace samples
