// Typing into the chat screen's field: one key press delivered and the window
// brought up to date, in a chat with 500 messages loaded and in an empty one
// (goal: at most 1.2 times the empty chat). A key press touches the field
// alone; the message list beside it must neither lay out nor repaint for it.
#include "core/database/table_access.h"
#include "features/chat/pages/chat_page.h"
#include "features/chat/widgets/chat_message_list.h"
#include "features/message/providers/message_providers.h"
#include "shared/widgets/windowed_list_view.h"
#include "support/samples.h"
#include "support/session_fixture.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextEdit>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

const QString kMe = QStringLiteral("5");
const QString kChat = QStringLiteral("p2p_5_9");
// Keys typed before the field starts over, so every run types into a field of the same lengths.
constexpr int kKeysPerLine = 40;

void storeMessages(AppDatabase &db, int count)
{
    QList<MessageEntity> rows;
    for (int i = 0; i < count; ++i) {
        MessageEntity m;
        m.id = i + 1;
        m.userId = kMe;
        m.messageId = QStringLiteral("m%1").arg(i);
        m.sessionId = kChat;
        m.isSelf = i % 3 == 0;
        m.sendId = m.isSelf ? kMe : QStringLiteral("9");
        m.recvId = m.isSelf ? QStringLiteral("9") : kMe;
        m.type = QStringLiteral("0");
        m.messageType = 0;
        m.content = QStringLiteral("消息 %1 %2").arg(i).arg(QString(i % 5 * 12, u'字'));
        m.timestamp = 1700000000000LL + i * 45000LL;
        m.sendTime = m.timestamp;
        m.status = 1;
        m.isRead = true;
        rows.append(m);
    }
    testing::waitFor(db.worker().run([rows](SqlConnection &c) {
        c.transaction([&](SqlConnection &tx) {
            for (const MessageEntity &m : rows)
                insertRow<MessagesTable>(tx, m);
        });
    }));
}

// Counts the paint events of the widgets it watches.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Argument: messages in the chat.
void BM_ChatTyping(benchmark::State &state)
{
    const int messages = int(state.range(0));
    SessionFixture f;
    f.rest.service.on("GET", QStringLiteral("/message/history"),
                      [](const FakeRequest &) { return FakeResponse::envelope(200, QJsonArray()); });
    ProviderContainer &ref = f.makeContainer(QStringLiteral("tok"));
    UserEntity me;
    me.userId = kMe;
    me.nickname = QStringLiteral("me");
    currentUserProvider(ref).setState(me);
    storeMessages(f.db, messages);
    // The whole chat loaded, not just its first page.
    messageLimitProvider(ref, kChat).setValue(std::max(messages, 1));

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new ChatPage(ref, kChat, &window);
    layout->addWidget(page);
    window.resize(1000, 700);
    window.show();
    const bool loaded = testing::turnUntil([&]() {
        return page->messageList()->model().rowCount() == messages && page->inputField();
    });
    if (!loaded) {
        state.SkipWithError("the chat did not load");
        return;
    }
    // Whatever the start-up still has on its way lands before the first key.
    (void)testing::turnUntil([&]() { return f.rest.transport.inFlight() == 0; });
    QCoreApplication::processEvents();
    QTextEdit *field = page->inputField();
    field->setFocus();
    QCoreApplication::processEvents();

    // Told apart in the counters: what the keys repainted of the field, and of the list.
    PaintCounter fieldPaints;
    PaintCounter listPaints;
    field->viewport()->installEventFilter(&fieldPaints);
    page->messageList()->view().viewport()->installEventFilter(&listPaints);

    const std::string name = "typing/" + std::to_string(messages);
    int typed = 0;
    for (auto _ : state) {
        if (typed++ % kKeysPerLine == 0) {
            state.PauseTiming();
            field->clear();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        samples::timed(name, [&]() {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(field, &press);
            QApplication::sendEvent(field, &release);
            // Paints what the key invalidated.
            QCoreApplication::processEvents();
        });
    }
    state.counters["rows"] = page->messageList()->model().rowCount();
    state.counters["fieldPaints"] = fieldPaints.paints;
    state.counters["listPaints"] = listPaints.paints;
}
BENCHMARK(BM_ChatTyping)->Arg(0)->Arg(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

const samples::Comparison kTyping("a key typed, 500-message chat vs empty chat", "typing/500", "typing/0", "at most 1.2");

} // namespace
