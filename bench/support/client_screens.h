#pragma once

#include "core/database/app_database.h"
#include "features/chat/widgets/chat_bubble_row_kind.h"
#include "features/chat/widgets/chat_message_list_model.h"
#include "features/message/widgets/conversation_list_model.h"
#include "features/message/widgets/session_list_item_delegate.h"
#include "shared/widgets/windowed_list_view.h"
#include "support/list_on_screen.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace screens {

// The conversation list as its page shows it: the model, the real delegate and a view.
struct ConversationList : ListOnScreen<ConversationListModel, SessionListItemDelegate> {
    explicit ConversationList(const QString &me)
    {
        model.setOwnId(me);
        view.setUniformItemSizes(true);
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        show(QSize(400, 700));
    }
};

// The open chat's list: the model, the windowed view and the bubble rows.
struct Chat {
    ChatMessageListModel model;
    WindowedListView view;
    QImage frame;

    Chat()
    {
        view.setAlignTop(true);
        view.setRowKind(ChatMessageListModel::kRowKind, std::make_unique<ChatBubbleRowKind>(view.font(), [] {
                            return ChatBubbleRules::kDesktopMaxWidth;
                        }));
        view.setModel(&model);
        view.resize(700, 640);
        view.show();
        frame = QImage(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }

    void paint()
    {
        QPainter p(&frame);
        view.viewport()->render(&p);
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
};

// What a signed-in user sees of a store: the conversation list's first page and one
// open chat, each watched, every delivery applied to its model as a keyed diff, laid
// out and painted, as the client does after each commit. The client's providers
// throttle both watches; a single message into a quiet chat passes at once.
struct Client {
    ConversationList list;
    Chat chat;
    QObject watchers; // ends before the views its watches paint
    PagedWatch listPage;
    WatchHandle chatPage;
    int deliveries = 0;

    Client(AppDatabase &db, const QString &me, const QString &openChat, WatchOptions listOptions = {},
           WatchOptions chatOptions = {})
        : list(me)
    {
        listPage = db.watchSessionsPage(&watchers, me, 50, [this](const QList<SessionWithDetail> &rows) {
            list.model.setSource(rows);
            list.paint();
            ++deliveries;
        }, listOptions);
        chatPage = db.watchMessagePage(&watchers, me, openChat, 50, [this](const QList<MessageEntity> &rows) {
            chat.model.setSource(rows);
            chat.paint();
            ++deliveries;
        }, chatOptions);
    }
};

} // namespace screens
