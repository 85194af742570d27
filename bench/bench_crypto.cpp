// Cost of the payload cipher on bodies of the sizes the client really sends,
// and of decrypting an envelope's data the way every encrypted answer is.
#include "core/network/crypto_interceptor.h"
#include "core/network/crypto_util.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

const AesKeyMaterial kKey{QByteArrayLiteral("B3nchK3y-0rvane1"), QByteArrayLiteral("B3nch1v-0rvane-1")};

QString messageBody(int contentChars)
{
    QJsonObject body{{QStringLiteral("receiverId"), 10002},
                     {QStringLiteral("type"), 0},
                     {QStringLiteral("content"), QString(contentChars, QChar(u'消'))}};
    return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void BM_Encrypt(benchmark::State &state)
{
    const QString body = messageBody(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CryptoUtil::encryptWith(kKey, body));
    state.SetBytesProcessed(int64_t(state.iterations()) * body.toUtf8().size());
}
BENCHMARK(BM_Encrypt)->Arg(16)->Arg(512)->Arg(16384);

void BM_Decrypt(benchmark::State &state)
{
    const QString cipher = *CryptoUtil::encryptWith(kKey, messageBody(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(CryptoUtil::decryptWith(kKey, cipher));
    state.SetBytesProcessed(int64_t(state.iterations()) * cipher.size());
}
BENCHMARK(BM_Decrypt)->Arg(16)->Arg(512)->Arg(16384);

// The interceptor's response path: decrypt, then decode the JSON.
void BM_DecryptResponseData(benchmark::State &state)
{
    qputenv("ORVANE_AES_KEY", kKey.key);
    qputenv("ORVANE_AES_IV", kKey.iv);
    const QJsonValue data(*CryptoUtil::encryptWith(kKey, messageBody(int(state.range(0)))));
    for (auto _ : state)
        benchmark::DoNotOptimize(CryptoInterceptor::decryptResponse(data));
}
BENCHMARK(BM_DecryptResponseData)->Arg(512);

} // namespace

BENCHMARK_MAIN();
