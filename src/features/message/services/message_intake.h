#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

// The real-time intake: reads each chat and event frame (cmd 3 to 6) and
// applies it to the local store. Frames of one conversation are applied one
// after another in arrival order, each with its save, its sequence-gap repair
// and its conversation update, while other conversations go on meanwhile.
class MessageIntake final {
public:
    // Completes once the frame has been applied, or once it waits in its
    // conversation's order behind a store another process holds busy.
    static QCoro::Task<> processMessage(QJsonObject frame);
    // Hands a frame to its conversation and returns: a replay keeps arrival
    // order without one conversation's repair holding the others.
    static void enqueueMessage(QJsonObject frame);
    // After the link came back: each conversation whose row names a newer
    // sequence number than its stored messages fetches what it missed.
    static QCoro::Task<> repairAfterReconnect(QString userId);
    // Sign-out: waiting frames and the saves a busy store refused are dropped.
    static void dropChains();
    // Conversations with frames still being applied or waiting.
    [[nodiscard]] static int activeChainCount();

    static QCoro::Task<> playMessageTone(QString userId, QString sessionId);
};
