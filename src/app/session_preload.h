#pragma once

#include "core/database/conversation_store.h"
#include "core/database/tables.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// What the main window knows of the stored session before its first frame.
struct SessionPreload {
    // The stored access token (an empty stored text included); nothing when none is stored.
    std::optional<QString> token;
    std::optional<UserEntity> user;
    std::optional<QList<SessionWithDetail>> sessions;
};

// Reads the stored session and the signed-in user's first conversations. Never fails.
QCoro::Task<SessionPreload> preloadSession();
