// What the conversation list tests share: the signed-in account "5", a page host
// signed in as it, and the page as a window of its own (its width picks the layout).
#pragma once

#include "features/message/pages/message_list_page.h"
#include "support/page_host.h"
#include "support/rows.h"

#include <QSize>

#include <memory>

namespace listtest {

inline const QString kMe = QStringLiteral("5");

// The host of a test, as kMe with the nickname rows::user gives.
inline std::unique_ptr<PageHost> host()
{
    return std::make_unique<PageHost>(QSize(400, 700), kMe, QString());
}

inline void store(PageHost &h, const QList<SessionEntity> &rows)
{
    for (const SessionEntity &s : rows)
        await(h.session.db.saveSession(s));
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
