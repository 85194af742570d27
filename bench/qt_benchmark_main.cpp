// main() for benchmarks that need a Qt event loop (network replies, the
// database worker's deliveries).
#include "support/samples.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    samples::printComparisons();
    benchmark::Shutdown();
    return 0;
}
