// What the intake's tests share: the signed-in account "5" with a temp store,
// the sync and a fake service, on a hand-driven clock.
#pragma once

#include "app/session_wiring.h"
#include "core/common/async.h"
#include "core/database/app_database.h"
#include "database/db_test_support.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/message/services/message_intake.h"
#include "features/sync/services/sync_service.h"
#include "support/manual_clock.h"
#include "support/rest_fixture.h"
#include "support/wait_for.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace intaketest {
inline const QString kMe = QStringLiteral("5");
} // namespace intaketest

class IntakeTestBase : public QObject {
protected:
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<RestFixture> rest;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<SyncService> sync;

    void openStore(qint64 nowMs)
    {
        wireSession();
        clock = std::make_unique<ManualClock>(QDateTime::fromMSecsSinceEpoch(nowMs));
        rest = std::make_unique<RestFixture>();
        dir = std::make_unique<QTemporaryDir>();
        db = std::make_unique<AppDatabase>(optionsFor(*dir));
        sync = std::make_unique<SyncService>(*db);
        AppDatabase::installInstance(db.get());
        SyncService::installInstance(sync.get());
        CurrentUserNotifier::setActiveUserId(intaketest::kMe);
    }
    // Waits for every conversation's chain before anything goes away.
    void finishIntake()
    {
        QTRY_VERIFY(!sync->isSyncing());
        QTRY_COMPARE_WITH_TIMEOUT(MessageIntake::activeChainCount(), 0, 15000);
        drain();
        MessageIntake::dropChains();
    }
    void closeStore()
    {
        CurrentUserNotifier::setActiveUserId(std::nullopt);
        SyncService::installInstance(nullptr);
        AppDatabase::installInstance(nullptr);
        sync.reset();
        db.reset();
        dir.reset();
        rest.reset();
        clock.reset();
    }
    // The same store reopened with a short busy wait, so another process's lock shows within a test.
    void reopenWithBusyWait(int busyTimeoutMs)
    {
        AppDatabase::installInstance(nullptr);
        SyncService::installInstance(nullptr);
        sync.reset();
        db.reset();
        db = std::make_unique<AppDatabase>(optionsFor(*dir, busyTimeoutMs));
        sync = std::make_unique<SyncService>(*db);
        AppDatabase::installInstance(db.get());
        SyncService::installInstance(sync.get());
    }

    void process(const QJsonObject &frame)
    {
        await(CurrentUserNotifier::_processMessage(frame));
        drain();
    }
    // Lets the detached save sequences and their database jobs finish.
    void drain()
    {
        for (int i = 0; i < 4; ++i) {
            settle(db->worker());
            QVERIFY(testing::turnUntil([this]() { return !sync->isSyncing() && rest->transport.inFlight() == 0; }));
        }
    }
    QList<MessageEntity> page(const QString &session, int limit = 100)
    {
        return await(db->getMessagePage(intaketest::kMe, session, limit));
    }
};
