// Memory cost of uploading a large file: the body must stream from disk, so
// the process's peak resident size grows far less than the file's size.
#include "core/network/api_client.h"
#include "core/network/http_transport.h"
#include "core/network/secure_storage_helper.h"
#include "core/network/secure_store.h"
#include "core/network/token_refresh_manager.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Peak resident set size of this process so far, in bytes.
qint64 peakRss()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// Reads a request, throws the body away as it arrives and answers once it is complete.
class DiscardingServer final : public QTcpServer {
public:
    DiscardingServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
    }

private:
    void serve(QTcpSocket *socket)
    {
        auto header = std::make_shared<QByteArray>();
        auto remaining = std::make_shared<qint64>(-1);
        connect(socket, &QTcpSocket::readyRead, socket, [socket, header, remaining]() {
            while (socket->bytesAvailable() > 0) {
                if (*remaining < 0) {
                    header->append(socket->read(4096));
                    const qsizetype end = header->indexOf("\r\n\r\n");
                    if (end < 0)
                        continue;
                    qint64 length = 0;
                    for (const QByteArray &line : header->left(end).split('\n')) {
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    }
                    *remaining = length - (header->size() - (end + 4));
                    header->clear();
                } else {
                    *remaining -= socket->read(64 * 1024).size();
                }
                if (*remaining == 0) {
                    const QByteArray body = R"({"code":0,"data":{"url":"https://cdn/x"}})";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    *remaining = -1;
                }
            }
        });
    }
};

void BM_Upload50MB(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.bin"));
    const qint64 size = 50LL * 1024 * 1024;
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, 'z');
        for (qint64 written = 0; written < size; written += block.size())
            file.write(block);
    }
    MemorySecureStore store;
    SecureStorageHelper::setStore(&store);
    DiscardingServer server;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    HttpTransport transport(HttpTransportConfig{base});
    TokenRefreshManager refresher([base]() { return base; });
    ApiClient client(transport, refresher);

    const qint64 before = peakRss();
    for (auto _ : state)
        benchmark::DoNotOptimize(testing::waitFor(client.uploadFile(path, QStringLiteral("/file/upload"))));
    const qint64 growth = peakRss() - before;
    state.counters["file_MiB"] = double(size) / (1 << 20);
    state.counters["peak_rss_growth_MiB"] = double(growth) / (1 << 20);
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    SecureStorageHelper::setStore(nullptr);
}
BENCHMARK(BM_Upload50MB)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
