// What the conversation list tests share: the signed-in account "5" and a
// container signed in as it.
#pragma once

#include "features/auth/providers/current_user_notifier.h"
#include "support/session_fixture.h"
#include "support/rows.h"

namespace listtest {

inline const QString kMe = QStringLiteral("5");

inline ProviderContainer &signedIn(SessionFixture &f)
{
    ProviderContainer &c = f.makeContainer(QStringLiteral("tok"), rows::user(kMe));
    c.authTokenProvider.setValue(QStringLiteral("tok"));
    currentUserProvider(c).setState(rows::user(kMe));
    return c;
}

inline void store(SessionFixture &f, const QList<SessionEntity> &rows)
{
    for (const SessionEntity &s : rows)
        await(f.db.saveSession(s));
}

} // namespace listtest
