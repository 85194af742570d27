// What the conversation list tests share: the signed-in account "5" and a
// container signed in as it.
#pragma once

#include "features/auth/providers/current_user_notifier.h"
#include "features/message/pages/message_list_page.h"
#include "support/session_fixture.h"
#include "support/rows.h"

#include <QSize>

#include <memory>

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

// The conversation list as a window of its own.
inline std::unique_ptr<MessageListPage> showPage(ProviderContainer &c, QSize size = {400, 700})
{
    auto page = std::make_unique<MessageListPage>(c, nullptr);
    page->resize(size);
    page->show();
    return page;
}

} // namespace listtest
