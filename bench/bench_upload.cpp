// Memory cost of uploading a large file: the body must stream from disk, so
// the process's peak resident size grows far less than the file's size.
#include "core/network/api_client.h"
#include "core/network/http_transport.h"
#include "core/network/secure_storage_helper.h"
#include "core/network/secure_store.h"
#include "core/network/token_refresh_manager.h"
#include "support/discarding_server.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using benchsupport::peakRss;

void BM_Upload50MB(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.bin"));
    const qint64 size = 50LL * 1024 * 1024;
    benchsupport::writeLargeFile(path, size);
    MemorySecureStore store;
    // The helper is handed the address of a local, so the store must outlive every use made of it
    // during the uploads.
    SecureStorageHelper::setStore(&store);
    benchsupport::DiscardingServer server(R"({"code":0,"data":{"url":"https://cdn/x"}})");
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    HttpTransport transport(HttpTransportConfig{base});
    TokenRefreshManager refresher([base]() { return base; });
    ApiClient client(transport, refresher);

    // Read after the file is written and the client built, so what those steps added to the peak
    // is already in the baseline and not counted as growth.
    const qint64 before = peakRss();
    // Waiting here keeps one whole upload inside each iteration.
    for (auto _ : state)
        benchmark::DoNotOptimize(testing::waitFor(client.uploadFile(path, QStringLiteral("/file/upload"))));
    const qint64 growth = peakRss() - before;
    state.counters["file_MiB"] = double(size) / (1 << 20);
    state.counters["peak_rss_growth_MiB"] = double(growth) / (1 << 20);
    // Three iterations of 52,428,800 bytes give 157,286,400, from which the library derives the
    // throughput.
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    // Detached before the local store is destroyed on return, or the helper would keep a dangling
    // pointer.
    SecureStorageHelper::setStore(nullptr);
}
BENCHMARK(BM_Upload50MB)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
