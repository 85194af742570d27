// What the conversation list tests share: rows of the signed-in account "5"
// and a container signed in as it.
#pragma once

#include "features/auth/providers/current_user_notifier.h"
#include "session_fixture.h"

#include <QDateTime>

namespace listtest {

inline const QString kMe = QStringLiteral("5");

// Both times get the same value, so the row sorts alike by either, and the name equals the id so
// that a test can tell rows apart by what is shown.
inline SessionEntity session(const QString &id, qint64 time, qint64 type = 1)
{
    SessionEntity s;
    s.userId = kMe;
    s.sessionId = id;
    s.name = id;
    s.type = type;
    s.updateTime = time;
    s.lastMessageTime = time;
    s.lastMessage = QStringLiteral("hi");
    s.updatedAt = QDateTime::currentDateTime();
    return s;
}

inline UserEntity user(const QString &id)
{
    UserEntity u;
    u.userId = id;
    u.nickname = QStringLiteral("五");
    u.updatedAt = QDateTime::currentDateTime();
    return u;
}

// Sets the token and the current user in their providers as well as passing them to
// makeContainer().
inline ProviderContainer &signedIn(SessionFixture &f)
{
    ProviderContainer &c = f.makeContainer(QStringLiteral("tok"), user(kMe));
    c.authTokenProvider.setValue(QStringLiteral("tok"));
    currentUserProvider(c).setState(user(kMe));
    return c;
}

inline void store(SessionFixture &f, const QList<SessionEntity> &rows)
{
    // Each save is awaited before the next, so the rows go in in the given order and are stored on
    // return.
    for (const SessionEntity &s : rows)
        await(f.db.saveSession(s));
}

} // namespace listtest
