// main() for benchmarks that paint widgets: a QApplication on the offscreen
// platform unless one is named, and the comparisons after the run.
#include "support/samples.h"

#include <QApplication>

#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    samples::printComparisons();
    benchmark::Shutdown();
    return 0;
}
