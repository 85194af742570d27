// Memory cost of sending a 50 MB video through the chat's send road: the pending row,
// the upload with its progress on the bubble, the message send and the confirmation.
// The file must stream from disk, so the peak resident size grows far less than the
// file; the service is a loopback server that discards what it reads.
#include "core/network/api_client.h"
#include "core/network/http_transport.h"
#include "features/chat/pages/chat_page_send_mixin.h"
#include "features/chat/providers/chat_page_data_mixin.h"
#include "features/message/providers/upload_progress_notifier.h"
#include "support/discarding_server.h"
#include "support/session_fixture.h"
#include "support/wait_for.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString kMe = QStringLiteral("5");
const QString kChat = QStringLiteral("p2p_5_42");

void BM_SendVideo50MB(benchmark::State &state)
{
    const qint64 size = 50LL * 1024 * 1024;
    SessionFixture session;
    const QString path = session.dir.filePath(QStringLiteral("clip.mp4"));
    if (!benchsupport::writeLargeFile(path, size)) {
        state.SkipWithError("cannot write the video file");
        return;
    }
    // Both the upload and the send are answered with what each reads from it.
    benchsupport::DiscardingServer server(
        R"({"code":0,"data":{"videoUrl":"https://cdn.test/v.mp4","coverUrl":"https://cdn.test/c.jpg","id":"9001"}})");
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    HttpTransport transport(HttpTransportConfig{base});
    ApiClient client(transport, session.rest.refresher);
    ApiClient::installInstance(&client);

    ProviderContainer &ref = session.makeSignedInContainer(rows::user(kMe));
    ChatPageDataMixin data(ref, kChat);
    ChatPageSendMixin send(ref, data);
    int publications = 0;
    QObject::connect(&uploadProgressProvider(ref), &ProviderBase::changed, &data, [&publications]() { ++publications; });

    const qint64 before = benchsupport::peakRss();
    for (auto _ : state)
        testing::waitFor(send.sendVideoMessage(path));
    const qint64 growth = benchsupport::peakRss() - before;
    settle(session.db.worker());
    const std::optional<MessageEntity> sent = testing::waitFor(session.db.getMessageByMessageId(kMe, QStringLiteral("9001")));
    if (!sent || sent->status != 1)
        state.SkipWithError("the video was not confirmed");
    state.counters["file_MiB"] = double(size) / (1 << 20);
    state.counters["peak_rss_growth_MiB"] = double(growth) / (1 << 20);
    state.counters["progress_updates_per_send"] = double(publications) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    ApiClient::installInstance(&session.rest.client);
}
BENCHMARK(BM_SendVideo50MB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
