// The fake service as a process of its own, for runs of the real client:
// a signed-in account with an empty history that, once the client has
// signed in on the socket, pushes one private text message to it.
// Prints "READY <http port> <ws port>", then one line per milestone.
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
