#pragma once

#include "support/session_fixture.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QTimer>

// Two users of one call in one process, on its one link and its one sign-in: a request about
// uid came from the other of the two, and the event goes out as sent by that other one. Each
// call screen reads only what its peer sent, so the one stream serves both.
class MirrorCallRelay final {
public:
    MirrorCallRelay(SessionFixture &f, QString a, QString b)
        : _f(f)
        , _a(std::move(a))
        , _b(std::move(b))
    {
        f.rest.service.onPrefix("POST", QStringLiteral("/webrtc/private/"), [this](const FakeRequest &r) {
            const QString uid = r.queryValue(QStringLiteral("uid"));
            const QString from = uid == _a ? _b : _a;
            const QString action = r.path.mid(QStringLiteral("/webrtc/private/").size());
            static const QHash<QString, int> types{{QStringLiteral("setup"), 101},  {QStringLiteral("accept"), 102},
                                                   {QStringLiteral("reject"), 103}, {QStringLiteral("cancel"), 104},
                                                   {QStringLiteral("handup"), 106}, {QStringLiteral("offer"), 107},
                                                   {QStringLiteral("answer"), 108}, {QStringLiteral("candidate"), 109}};
            if (types.contains(action)) {
                QJsonObject data{{QStringLiteral("type"), types.value(action)},
                                 {QStringLiteral("sendId"), from},
                                 {QStringLiteral("recvId"), uid}};
                if (!r.body.isEmpty())
                    data.insert(QStringLiteral("content"), QString::fromUtf8(r.body));
                const QJsonObject frame{{QStringLiteral("cmd"), 3}, {QStringLiteral("data"), data}};
                // After the answer goes out, as a service would.
                QTimer::singleShot(0, &_f.link, [this, frame]() { emit _f.link.messageStream(frame); });
            }
            return FakeResponse::envelope(200);
        });
        f.rest.service.on("GET", QStringLiteral("/webrtc/config/iceServers"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("iceServers"), QJsonArray()}});
        });
    }

private:
    SessionFixture &_f;
    QString _a;
    QString _b;
};
