#pragma once

#include <QString>

// A long-time user's store, written through raw inserts into a file the store's
// own migrations created, so schema and indexes are the real ones.
namespace bigstore {

struct Shape {
    int conversations = 5000;
    int messages = 200000;
    int bigChatMessages = 50000;   // all in the first conversation
    int smallChatMessages = 100;   // all in the second
    qint64 peersAskedAtMs = 0;     // above 0: every peer remembered as asked then and found nobody
};

// "p2p_<me>_<9 + n>": the peer of conversation n is user 9 + n.
QString chatOf(const QString &me, int conversation);
QString peerOf(int conversation);

// Creates the store's schema in `documentsDir` (as AppDatabase lays it out, for
// this process's instance id) and fills it. Conversations carry no avatar, as
// peers never looked up yet do; the account has synced before, so a client
// starting on it syncs instead of bootstrapping. Returns the file's path.
QString build(const QString &documentsDir, const QString &me, const Shape &shape);

} // namespace bigstore
