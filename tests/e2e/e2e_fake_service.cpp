// The fake service as a process of its own, for runs of the real client:
// a signed-in account with an empty history that, once the client has
// signed in on the socket, pushes one private text message to it.
// With the argument "qr" nobody is signed in yet: the service hands out a
// sign-in code and answers its status polls with WAITING, SCANNED and then
// CONFIRMED, so the client signs in by code without input.
// Prints "READY <http port> <ws port>", then one line per milestone.
#include "support/code_picture.h"
#include "support/fake_service.h"
#include "support/test_key.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebSocket>

#include <cstdio>

namespace {

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QJsonObject pushedMessage()
{
    QJsonObject data;
    data.insert(QStringLiteral("messageId"), QStringLiteral("e2e-m1"));
    data.insert(QStringLiteral("sendId"), 12);
    data.insert(QStringLiteral("recvId"), 5);
    data.insert(QStringLiteral("type"), 0);
    data.insert(QStringLiteral("content"), QStringLiteral("来自服务的问候"));
    data.insert(QStringLiteral("sendTime"), QDateTime::currentMSecsSinceEpoch());
    QJsonObject frame;
    frame.insert(QStringLiteral("cmd"), 3);
    frame.insert(QStringLiteral("data"), data);
    return frame;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    testkey::install();
    FakeService service;
    if (!service.isListening())
        return 1;
    const bool qrMode = app.arguments().contains(QStringLiteral("qr"));

    // Three polls waiting (about six seconds for a picture of the card), two scanned, then confirmed.
    int polls = 0;
    if (qrMode) {
        service.on("POST", QStringLiteral("/qrLogin/generate"), [](const FakeRequest &) {
            QJsonObject data;
            data.insert(QStringLiteral("qrCode"), QStringLiteral("e2e-qr"));
            data.insert(QStringLiteral("pollToken"), QStringLiteral("e2e-poll"));
            data.insert(QStringLiteral("qrImage"), QString::fromLatin1(testing::codePictureDataUrl()));
            say("QR_GENERATED");
            return FakeResponse::envelope(200, data);
        });
        service.onPrefix("GET", QStringLiteral("/qrLogin/status/"), [&polls](const FakeRequest &request) {
            const int n = ++polls;
            const char *status = n <= 3 ? "WAITING" : n <= 5 ? "SCANNED" : "CONFIRMED";
            QJsonObject data;
            data.insert(QStringLiteral("status"), QString::fromLatin1(status));
            if (n > 5)
                data.insert(QStringLiteral("authCode"), QStringLiteral("e2e-auth"));
            if (request.queryValue(QStringLiteral("pollToken")) != QLatin1String("e2e-poll"))
                say("POLL_WITHOUT_TOKEN");
            say(QByteArray("QR_STATUS ") + status);
            return FakeResponse::envelope(200, data);
        });
        service.on("POST", QStringLiteral("/qrLogin/exchange"), [](const FakeRequest &request) {
            const QJsonObject body = request.json().toObject();
            if (body.value(QStringLiteral("authCode")).toString() != QLatin1String("e2e-auth"))
                say("EXCHANGE_WITHOUT_AUTH_CODE");
            QJsonObject result;
            result.insert(QStringLiteral("accessToken"), QStringLiteral("e2e-token"));
            result.insert(QStringLiteral("refreshToken"), QStringLiteral("e2e-refresh"));
            say("QR_EXCHANGED");
            return FakeResponse::envelope(200, result);
        });
    }

    service.on("GET", QStringLiteral("/user/self"), [](const FakeRequest &request) {
        if (request.header("accesstoken") != "e2e-token")
            say("PROFILE_WITHOUT_TOKEN");
        QJsonObject profile;
        profile.insert(QStringLiteral("id"), 5);
        profile.insert(QStringLiteral("nickname"), QStringLiteral("端到端"));
        profile.insert(QStringLiteral("userName"), QStringLiteral("e2e"));
        return FakeResponse::envelope(200, profile);
    });
    service.onPrefix("GET", QStringLiteral("/home/"), [](const FakeRequest &request) {
        say("SYNC " + request.path.toUtf8());
        return FakeResponse::envelope(200, QJsonObject());
    });

    bool pushed = false;
    service.setFrameHandler([&](QWebSocket *client, const QString &text) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        if (frame.value(QStringLiteral("cmd")) != QJsonValue(0))
            return;
        client->sendTextMessage(QStringLiteral(R"({"cmd":0,"code":200})"));
        say("SIGNED_IN");
        if (pushed)
            return;
        pushed = true;
        QTimer::singleShot(500, &service, [&service]() {
            service.pushFrame(pushedMessage());
            say("PUSHED");
        });
    });
    QObject::connect(&service, &FakeService::clientDisconnected, &app, []() { say("WS_CLOSED"); });

    say("READY " + QByteArray::number(service.httpUrl().port()) + ' ' + QByteArray::number(service.wsUrl().port()));
    return app.exec();
}
