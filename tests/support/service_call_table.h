#pragma once

#include "core/network/api_exception.h"
#include "support/fake_service.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QTest>

#include <functional>
#include <optional>

// A table of service calls, each checked against the one request it makes.
// What a call gave back is one comparable text: "nothing", "done", "failure"
// or the compact JSON.
namespace calltable {

using Call = std::function<QCoro::Task<QString>()>;

inline QString compact(const QJsonValue &v)
{
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

template<typename T>
Call returning(std::function<QCoro::Task<std::optional<T>>()> fn)
{
    return [fn]() -> QCoro::Task<QString> {
        const std::optional<T> r = co_await fn();
        co_return r ? compact(*r) : QStringLiteral("nothing");
    };
}

inline Call map(std::function<QCoro::Task<std::optional<QJsonObject>>()> fn)
{
    return returning<QJsonObject>(std::move(fn));
}

inline Call object(std::function<QCoro::Task<QJsonObject>()> fn)
{
    return [fn]() -> QCoro::Task<QString> { co_return compact(co_await fn()); };
}

inline Call list(std::function<QCoro::Task<QJsonArray>()> fn)
{
    return [fn]() -> QCoro::Task<QString> { co_return compact(co_await fn()); };
}

inline Call maps(std::function<QCoro::Task<QList<QJsonObject>>()> fn)
{
    return [fn]() -> QCoro::Task<QString> {
        QJsonArray a;
        for (const QJsonObject &o : co_await fn())
            a.append(o);
        co_return compact(a);
    };
}

inline Call done(std::function<QCoro::Task<>()> fn)
{
    return [fn]() -> QCoro::Task<QString> {
        co_await fn();
        co_return QStringLiteral("done");
    };
}

struct Case {
    const char *name;
    Call call;
    QByteArray method;
    QByteArray target; // path and query as on the wire
    QJsonValue body;   // Undefined: no body
    QJsonValue reply;  // the envelope's data
    QString result;
    int code = 0; // the envelope's code; anything but 0 and 200 fails the request
};

inline QJsonValue js(const char *text)
{
    const QJsonDocument d = QJsonDocument::fromJson(text);
    return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
}

inline QCoro::Task<QString> outcome(Call call)
{
    try {
        co_return co_await call();
    } catch (const ApiException &) {
        co_return QStringLiteral("failure");
    }
}

// One row per case, named after it; the test reads the case back by its index.
inline void addCaseRows(const QList<Case> &all)
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(all[i].name) << i;
}

// The call made exactly the case's request: method, path and query as on the wire, and the
// body (none, or the case's JSON as `sent` reads it off the request, plain JSON unless given).
inline void checkOneRequest(const FakeService &service, const Case &c,
                            const std::function<QJsonValue(const FakeRequest &)> &sent = {})
{
    const QList<FakeRequest> requests = service.requests();
    QCOMPARE(requests.size(), 1);
    const FakeRequest &r = requests.first();
    QCOMPARE(r.method, c.method);
    QCOMPARE(r.rawPath, c.target);
    if (c.body.isUndefined()) {
        QVERIFY2(r.body.isEmpty(), r.body.constData());
        return;
    }
    // Integers stay integers (5 is not "5" nor 5.5), texts stay texts.
    QCOMPARE(sent ? sent(r) : r.json(), c.body);
}

// Every request gets the same envelope.
inline void answerEverything(FakeService &service, const QJsonValue &reply, int code = 0,
                             const QString &message = {})
{
    for (const char *method : {"GET", "POST", "PUT", "DELETE"})
        service.onPrefix(method, QStringLiteral("/"), [reply, code, message](const FakeRequest &) {
            return FakeResponse::envelope(code, reply, message);
        });
}

} // namespace calltable
