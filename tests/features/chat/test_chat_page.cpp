/*
 * Puts the whole chat screen under test: a ChatPage is opened in a real window over a ChatFixture,
 * whose canned service answers, message store and hand-moved clock decide what the page gets to
 * see. The tests then act through clicks, signals, stored rows or notifiers and check widgets,
 * provider values, toasts and the requests the service recorded. Answers and stored rows that
 * matter for the opening have to be in place before the page is made, because loading starts with
 * it; after that a test pumps the fixture until the expected state shows. The toast key, call
 * hooks, running calls and theme are shared by the whole process, so they are put back after use.
 */
#include "chat_fixture.h"

#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/call/providers/call_pip_manager.h"
#include "features/call/providers/chat_private_video_page.h"
#include "features/call/providers/meeting_pip_manager.h"
#include "features/chat/pages/chat_page.h"
#include "features/chat/widgets/chat_bubble.h"
#include "features/chat/widgets/chat_drawer_navigator.h"
#include "features/chat/widgets/chat_emoji_picker.h"
#include "features/chat/widgets/chat_end_drawer.h"
#include "features/chat/widgets/chat_group_notice_bar.h"
#include "features/chat/widgets/chat_input_bar.h"
#include "features/chat/widgets/chat_media_views.h"
#include "features/chat/widgets/chat_message_list.h"
#include "features/chat/widgets/chat_multi_select_bar.h"
#include "features/chat/widgets/chat_muted_bar.h"
#include "features/chat/widgets/chat_quote_preview.h"
#include "features/chat/widgets/chat_title_bar.h"
#include "features/chat/widgets/chat_top_message_bar.h"
#include "features/group/services/group_notice_notifier.h"
#include "features/message/providers/group_top_message_notifier.h"
#include "features/message/providers/message_providers.h"
#include "features/message/providers/upload_progress_notifier.h"
#include "shared/navigation/desktop_nested_navigator.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/responsive_push.h"
#include "shared/services/image_picker_util.h"
#include "shared/widgets/app_menu.h"
#include "shared/widgets/overlay_layer.h"
#include "shared/widgets/vip_name_text.h"
#include "shared/widgets/windowed_list_view.h"
#include "support/held_meeting.h"
#include "support/call_fixture.h"
#include "support/pictures.h"
#include "support/rows.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QPointer>
#include <QTextEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// The private chat most tests open. Its peer is 42: a send from it carries recvId 42 and its
// settings open with friendId=42.
const QString kPrivate = QStringLiteral("p2p_7_42");
const QString kGroup = QStringLiteral("group_300");
// The same group under its bare id, as the service's paths and the notifiers take it; the page
// itself is opened with the longer session id above.
const QString kGroupId = QStringLiteral("300");
// The two sizes fall on either side of the page's layout switch. At 1100 settings open in the end
// drawer and there is no back button; at 420 the back button shows and settings are pushed as
// pages.
const QSize kDesktop(1100, 760);
const QSize kNarrow(420, 760);

// What the gallery hands out, without a dialog.
struct Gallery final : ImagePickerBackend {
    // Filled by the test before the pick. A video pick gives the one path in video as a list of
    // one, any other kind gives these.
    QStringList pictures;
    QString video;
    QCoro::Task<QStringList> pick(Kind kind) override { co_return kind == Kind::video ? QStringList{video} : pictures; }
    // Three seconds for whatever path is asked, without opening the file, so a file of filler
    // bytes can serve as the clip.
    QCoro::Task<std::optional<qint64>> videoDurationMs(QString) override { co_return 3000; }
};

} // namespace

// Qt Test runs the private slots as tests, and a slot with the _data suffix feeds rows to its
// namesake. init() and cleanup() run around every row too, so each row of a table starts with a
// fixture of its own.
class TestChatPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> f;
    // Declared after the fixture and therefore destroyed before it, the order the pages need since
    // they hold a reference into it. Earlier windows stay alive when a test opens a second chat.
    std::vector<std::unique_ptr<QWidget>> windows;

    // Gives the page a window without margins, so that page and window have the same width. The
    // window owns the page, and the pointer is good until cleanup() clears the windows. Null means
    // the window was never exposed; the local owner has then already destroyed it, which is why
    // callers check the result before anything else.
    ChatPage *open(const QString &sessionId, QSize size = kDesktop)
    {
        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new ChatPage(f->ref(), sessionId, window.get());
        layout->addWidget(page);
        window->resize(size);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        // The key is static and outlives this window, so it has to be detached again before the
        // window goes.
        ToastUtil::navigatorKey().attach(window.get());
        windows.push_back(std::move(window));
        return page;
    }
    // The start-up's loads land before a test stores the group's flags: a late answer would
    // put its own values over them.
    void settle(ChatPage *page)
    {
        // The pin listener is there once the group's info has arrived, which makes it the sign to
        // wait for. The result is dropped on purpose: a timeout shows up in the checks that
        // follow. A private chat has no such sign and gets only the fixed turns below.
        if (page->data().chatType() == ChatType::group)
            (void)f->pumpUntil([&] { return bool(page->data().topMessageListener()); });
        for (int i = 0; i < 5; ++i)
            f->pump();
    }
    // Empty when no toast is up; tests that expect silence compare with that, and the search-hit
    // test polls until it changes.
    static QString toast()
    {
        ToastWidget *t = ToastUtil::currentToast();
        return t ? t->message() : QString();
    }
    // Empty for any bar that is not a muted bar, so one comparison with a reason checks both the
    // kind of bar and its text.
    static QString reasonOf(ChatPage *page)
    {
        auto *bar = qobject_cast<ChatMutedBar *>(page->bottomBar());
        return bar ? bar->reasonText() : QString();
    }
    // The owner is named: the store takes a group info without one as the user's own group.
    void answerGroup(const char *info = R"({"id":300,"ownerId":99})")
    {
        // To be called before open(). The empty notice list keeps the notice banner hidden; a test
        // that wants notices answers the same path again afterwards, and the later answer is the
        // one served.
        f->answer("GET", QStringLiteral("/group/find/300"), ChatFixture::obj(info));
        f->answer("GET", QStringLiteral("/group/members/300"), QJsonArray());
        f->answer("GET", QStringLiteral("/group/notice/list/300"), QJsonArray());
    }

private slots:
    // With animations off, a drawer can be checked right after the call that opens or closes it.
    // The empty history leaves the message list with just the rows a test stores itself.
    void init()
    {
        OverlayLayer::setAnimationsEnabled(false);
        f = std::make_unique<ChatFixture>();
        f->answer("GET", QStringLiteral("/message/history"), QJsonArray());
        f->answer("PUT", QStringLiteral("/session/read"), QJsonValue::Null);
    }
    // The order counts: the toast key lets go of its window first, then the windows take their
    // pages down, and only then does the fixture those pages refer to go.
    void cleanup()
    {
        ToastUtil::navigatorKey().detach();
        windows.clear();
        f.reset();
        // These live as long as the process. A failed check returns from the test at once and
        // skips any tidying at its end, so a held call, a hook or a dark theme would otherwise
        // carry over into the next test.
        ChatPrivateVideoPage::setStartCallHook({});
        CallPipManager::instance().close();
        MeetingPipManager::instance().close();
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

    // Adds one reason for silence after another to find out which bar wins: being removed beats
    // the user's own mute, and that beats the mute of all, from which owner and managers are
    // exempt. Multi-select covers them all.
    void groupBottomBarWalksThePrecedence()
    {
        answerGroup();
        ChatPage *page = open(kGroup);
        QVERIFY(page);
        settle(page);
        ChatPageDataMixin &d = page->data();
        // The starting point is the plain input, so every later bar is the doing of the flags.
        QCOMPARE(page->bottomBarState().kind, ChatPageRules::BottomBar::Kind::input);
        QVERIFY(page->inputField());

        // Each call gives the complete set of flags, not a change to the last one: a field left
        // out goes back to its default.
        QVERIFY(f->groupSays(d, kGroupId, {.allMuted = true}));
        QCOMPARE(reasonOf(page), QStringLiteral("全员禁言中，只有群主和管理员发言"));
        QVERIFY(!page->inputField());

        // The owner and the managers keep the input, told why the others are silent.
        for (const ChatFixture::GroupFlags &role : {ChatFixture::GroupFlags{.owner = true, .allMuted = true},
                                                    ChatFixture::GroupFlags{.manager = true, .allMuted = true}}) {
            QVERIFY(f->groupSays(d, kGroupId, role));
            QVERIFY(page->inputField());
            QCOMPARE(page->inputField()->placeholderText(), QStringLiteral("全员禁言中，您可发言..."));
        }
        // The managers' exemption covers the mute of all and nothing more; a mute of their own
        // still takes the input away.
        QVERIFY(f->groupSays(d, kGroupId, {.manager = true, .allMuted = true, .selfMuted = true}));
        QCOMPARE(reasonOf(page), QStringLiteral("您已被群管理员禁言"));
        // All the reasons are set at once here, and the removal is the one shown.
        QVERIFY(f->groupSays(d, kGroupId, {.manager = true, .allMuted = true, .selfMuted = true, .quit = true}));
        QCOMPARE(reasonOf(page), QStringLiteral("你已被移除当前群聊"));

        // Started while the user counts as removed, to show that multi-select replaces even that
        // bar.
        page->setMultiSelectMode(true);
        ChatMultiSelectBar *multi = page->multiSelectBar();
        QVERIFY(multi);
        QCOMPARE(multi->countText(), QStringLiteral("已选择 0/50 项"));
        // A change of the flags meanwhile leaves the multi-select bar where it is.
        QVERIFY(f->groupSays(d, kGroupId, {.manager = true, .allMuted = true, .selfMuted = true}));
        QCOMPARE(page->multiSelectBar(), multi);
        // At most fifty picked; a second tap on a picked message lets it go.
        for (int i = 0; i < 51; ++i)
            page->toggleSelect(f->messageRow(kGroup, QStringLiteral("pick%1").arg(i), 1000 + i));
        // pick0 to pick49 fill the fifty places and the 51st, pick50, is turned away without
        // pushing another out.
        QCOMPARE(page->selectedMessageIds().size(), 50);
        QCOMPARE(multi->countText(), QStringLiteral("已选择 50/50 项"));
        // The row is built afresh with the id of one already picked, and that is enough for it to
        // count as the same message: 50 - 1 leaves 49.
        page->toggleSelect(f->messageRow(kGroup, QStringLiteral("pick7"), 1007));
        QCOMPARE(multi->countText(), QStringLiteral("已选择 49/50 项"));
        QVERIFY(!page->selectedMessageIds().contains(QStringLiteral("pick7")));
        QTest::mouseClick(multi->cancelButton(), Qt::LeftButton);
        QVERIFY(!page->isMultiSelectMode());
        QVERIFY(page->selectedMessageIds().isEmpty());
        // The bar that comes back is worked out from the present flags, not from those at the
        // start of multi-select. The removal was withdrawn in between, so the user's own mute is
        // shown.
        QCOMPARE(reasonOf(page), QStringLiteral("您已被群管理员禁言"));
    }

    // Takes the status line through the peer's presence first, then the bottom bar through the
    // states of the peer's account.
    void privateBottomBarAndStatusLine()
    {
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        settle(page);
        ChatPageDataMixin &d = page->data();
        // Fetched once and read in every round below, so the title bar has to update this label in
        // place.
        QLabel *status = page->titleBar()->statusLabel();
        QVERIFY(status->isVisible());
        struct Presence {
            bool busy;
            bool online;
            std::optional<QString> offline;
            QString text;
        };
        // Busy beats online, and online beats the last-seen time; the first two rows carry an
        // offline time as well to show that it gives way. Offline with no time known leaves a
        // single space, not an empty text.
        const Presence table[] = {
            {true, true, QStringLiteral("10分钟前"), QStringLiteral("忙碌")},
            {false, true, QStringLiteral("10分钟前"), QStringLiteral("在线")},
            {false, false, QStringLiteral("10分钟前"), QStringLiteral("最后离线时间：10分钟前")},
            {false, false, std::nullopt, QStringLiteral(" ")},
        };
        for (const Presence &p : table) {
            QJsonObject profile{{QStringLiteral("id"), 42}, {QStringLiteral("online"), p.online},
                                {QStringLiteral("isBusy"), p.busy}};
            // The clock will have passed the cached profile's lifetime, kUserInfoTtlMs, by one
            // millisecond when the profile is fetched again. The time is therefore reckoned from
            // that later moment, and 600000 ms before it reads as ten minutes.
            if (p.offline)
                profile.insert(QStringLiteral("lastOfflineTime"), // ten minutes before the fetch
                               f->clock.nowMs() + ChatPageDataMixin::kUserInfoTtlMs + 1 - 600000);
            f->peerSays(d, QStringLiteral("42"), profile);
            QCOMPARE(status->text(), p.text);
        }

        f->peerSays(d, QStringLiteral("42"), QJsonObject{{QStringLiteral("id"), 42}, {QStringLiteral("status"), 1}});
        QCOMPARE(reasonOf(page), QStringLiteral("该用户已注销"));
        // Status stays 1 and the ban comes on top: the ban's wording wins over that of the closed
        // account.
        f->peerSays(d, QStringLiteral("42"),
                    QJsonObject{{QStringLiteral("id"), 42}, {QStringLiteral("status"), 1}, {QStringLiteral("isBanned"), 1}});
        QCOMPARE(reasonOf(page), QStringLiteral("该用户已被封禁"));
        // As in the group, multi-select takes the bar's place even when the chat cannot be written
        // to.
        page->setMultiSelectMode(true);
        QVERIFY(page->multiSelectBar());
    }

    // An empty title means the name is not checked in that row. The call button needs both a wide
    // window and a chat that is not a group. The service account goes without the more button in
    // either layout, while the team account keeps it.
    void titleBarByLayout_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("call");
        QTest::addColumn<bool>("more");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("official");
        QTest::newRow("desktop private") << kPrivate << kDesktop << false << true << true << QString() << false;
        QTest::newRow("narrow private") << kPrivate << kNarrow << true << false << true << QString() << false;
        QTest::newRow("desktop group") << kGroup << kDesktop << false << false << true << QString() << false;
        QTest::newRow("service keeps the call") << QStringLiteral("1") << kDesktop << false << true << false
                                                << QStringLiteral("官方客服") << true;
        // The service account is known under a bare id and under a full session id; the row above
        // uses the first form, this one the second.
        QTest::newRow("service, narrow") << QStringLiteral("p2p_1_7") << kNarrow << true << false << false
                                         << QString() << true;
        QTest::newRow("team") << QStringLiteral("2") << kDesktop << false << true << true << QStringLiteral("Orvane团队")
                              << true;
    }
    // There is no settle() and no pump here, so the buttons, the fixed names and the mark have to
    // come from the session id and the width alone.
    void titleBarByLayout()
    {
        QFETCH(QString, sessionId);
        QFETCH(QSize, size);
        QFETCH(bool, back);
        QFETCH(bool, call);
        QFETCH(bool, more);
        QFETCH(QString, title);
        QFETCH(bool, official);
        ChatPage *page = open(sessionId, size);
        QVERIFY(page);
        // Before anything has loaded.
        ChatTitleBar *bar = page->titleBar();
        if (!title.isEmpty())
            QCOMPARE(bar->title()->name(), title);
        QCOMPARE(bar->backButton()->isVisible(), back);
        QCOMPARE(bar->callButton()->isVisible(), call);
        QCOMPARE(bar->moreButton()->isVisible(), more);
        QCOMPARE(bar->title()->badgeTypes().contains(QStringLiteral("official")), official);
    }

    // A name anybody can pick never earns the official mark.
    void officialMarkIgnoresTheTitle()
    {
        // The title is stored before the page opens, so it reaches the page the way a
        // conversation's ordinary name does.
        SessionEntity s = f->sessionRow(kPrivate);
        s.title = QStringLiteral("官方客服");
        f->insert(s);
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        // The look at the mark has to wait for the title: before it is in, the missing mark would
        // prove nothing.
        QVERIFY(f->pumpUntil([&] { return page->data().chatTitle() == QStringLiteral("官方客服"); }));
        QCOMPARE(page->titleBar()->title()->name(), QStringLiteral("官方客服"));
        QVERIFY(!page->titleBar()->title()->badgeTypes().contains(QStringLiteral("official")));
    }

    // First the way that works, from the button through the menu to the hook, then four attempts
    // that have to be refused with a toast each and must not reach the hook.
    void callMenuRefusesOrStarts()
    {
        QStringList started;
        // The hook writes into a local list by reference and must not be called after the test has
        // returned; cleanup() takes it out again.
        ChatPrivateVideoPage::setStartCallHook(
            [&](QWidget *, bool host, const QString &mode, const QString &sessionId, const QString &target) {
                started << (host ? QStringLiteral("host ") : QStringLiteral("guest ")) + mode + QLatin1Char(' ')
                               + sessionId + QLatin1Char(' ') + target;
            });
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        settle(page);
        QToolButton *call = page->titleBar()->callButton();
        QTest::mouseClick(call, Qt::LeftButton);
        // The whole expression is tried again each time, so a menu that does not exist yet fails
        // the first half and is never dereferenced.
        QTRY_VERIFY(page->titleBar()->callMenu() && page->titleBar()->callMenu()->isVisible());
        AppMenu *menu = page->titleBar()->callMenu();
        QStringList entries;
        // The data behind each label is the mode: it is what the hook receives and what
        // onCallChosen() is given further down.
        for (QAction *a : menu->actions())
            entries << a->text() + QLatin1Char('=') + a->data().toString();
        QCOMPARE(entries, QStringList({QStringLiteral("语音通话=voice"), QStringLiteral("视频通话=video")}));
        // A lower bound only: the menu must start at least the offset below the button's top edge,
        // with one pixel of slack.
        QVERIFY(menu->pos().y() >= call->mapToGlobal(QPoint(0, 0)).y() + ChatPageRules::kCallMenuOffset - 1);
        menu->actions().at(1)->trigger();
        // The user who calls is the host, and the target is the peer's own id, not the session id.
        QCOMPARE(started, QStringList({QStringLiteral("host video p2p_7_42 42")}));
        menu->close();

        ChatPageDataMixin &d = page->data();
        f->peerSays(d, QStringLiteral("42"),
                    QJsonObject{{QStringLiteral("id"), 42}, {QStringLiteral("status"), 1}, {QStringLiteral("isBanned"), 1}});
        // The refusals skip the menu and begin where a mode has been chosen, since that is where
        // the peer and any running call are looked at.
        page->onCallChosen(QStringLiteral("voice"));
        QCOMPARE(toast(), QStringLiteral("该用户已被封禁，无法通话"));
        f->peerSays(d, QStringLiteral("42"), QJsonObject{{QStringLiteral("id"), 42}, {QStringLiteral("status"), 1}});
        page->onCallChosen(QStringLiteral("voice"));
        QCOMPARE(toast(), QStringLiteral("该用户已注销，无法通话"));
        // A profile without status or ban lifts the two refusals before, so that only the held
        // call can stop the next attempt.
        f->peerSays(d, QStringLiteral("42"), QJsonObject{{QStringLiteral("id"), 42}});
        testing::startCall(QStringLiteral("9"));
        page->onCallChosen(QStringLiteral("voice"));
        QCOMPARE(toast(), QStringLiteral("正在语音/视频通话，无法再次发起"));
        // Closed before the meeting is held, so the second refusal rests on the meeting alone.
        CallPipManager::instance().close();
        testing::holdMeeting(QStringLiteral("room"));
        page->onCallChosen(QStringLiteral("voice"));
        MeetingPipManager::instance().close();
        QCOMPARE(toast(), QStringLiteral("正在语音/视频通话，无法再次发起"));
        // Still the one video call from the menu; none of the four refused attempts added an
        // entry.
        QCOMPARE(started.size(), 1);
    }

    // The text has to outlive the field it was typed into. A change of the flags in the bar's key
    // makes a new bar, and the draft kept by the page is what fills the new field.
    void flagChangeRecreatesTheBarAndKeepsTheText()
    {
        answerGroup();
        ChatPage *page = open(kGroup);
        QVERIFY(page);
        settle(page);
        ChatPageDataMixin &d = page->data();
        // As the owner the user keeps an input during a mute of all, which the last part of the
        // test needs.
        QVERIFY(f->groupSays(d, kGroupId, {.owner = true}));
        QTextEdit *field = page->inputField();
        QVERIFY(field);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("typed so far"));
        QCOMPARE(page->draftText(), QStringLiteral("typed so far"));
        // The pointer tells whether the bar was rebuilt, the key whether it stands for the same
        // flags.
        QWidget *bar = page->bottomBar();
        const QString key = page->inputBarKey();

        // Something that is not one of the three flags keeps the bar.
        QVERIFY(f->groupSays(d, kGroupId, {.owner = true, .forbidSave = true}));
        // The saving ban is not part of the key, so the very same widget has to be there
        // afterwards.
        QCOMPARE(page->bottomBar(), bar);

        // Each of the three flags goes up and comes down again. The field is fetched anew in each
        // round because the one typed into may have gone with its bar, and the key has to return
        // to its first value.
        const ChatFixture::GroupFlags flags[] = {{.owner = true, .allMuted = true, .forbidSave = true},
                                                 {.owner = true, .selfMuted = true, .forbidSave = true},
                                                 {.owner = true, .quit = true, .forbidSave = true}};
        for (const ChatFixture::GroupFlags &flag : flags) {
            QVERIFY(f->groupSays(d, kGroupId, flag));
            QVERIFY(f->groupSays(d, kGroupId, {.owner = true, .forbidSave = true}));
            QVERIFY(page->inputField());
            QCOMPARE(page->inputField()->toPlainText(), QStringLiteral("typed so far"));
            QCOMPARE(page->inputBarKey(), key);
        }
        // While all are muted the owner's bar is a new one, with the text.
        QVERIFY(f->groupSays(d, kGroupId, {.owner = true, .allMuted = true, .forbidSave = true}));
        QVERIFY(page->bottomBar() != bar);
        // The first of the key's three parts is the mute of all, the only one of the three flags
        // that is up here.
        QCOMPARE(page->inputBarKey(), QStringLiteral("input_bar_true_false_false"));
        QCOMPARE(page->inputField()->toPlainText(), QStringLiteral("typed so far"));
    }

    // The bar reports its panels and the quote's close; the screen decides and hands the result back.
    void inputBarFollowsTheScreen()
    {
        answerGroup();
        ChatPage *page = open(kGroup);
        QVERIFY(page);
        settle(page);
        ChatInputBar *bar = page->inputBar();
        QVERIFY(bar);
        // The bar's signals are emitted by hand, without its buttons, since it is the page's
        // answer to them that counts here.
        emit bar->emojiToggled(true);
        QVERIFY(page->panels().showEmojiPanel);
        QVERIFY(page->emojiPanel()->isVisible());
        emit bar->attachmentToggled(true);
        // The entries stand for voice, attachment and emoji in that order. Opening one panel
        // closes whichever was open, so at most one is up.
        QCOMPARE(page->panels(), (ChatPageRules::Panels{false, true, false}));
        QVERIFY(!page->emojiPanel()->isVisible());
        emit bar->voiceToggled(true);
        QCOMPARE(page->panels(), (ChatPageRules::Panels{true, false, false}));

        ChatPageDataMixin &d = page->data();
        // The quote shows the sender under the nickname from the group's member row, so the member
        // has to be stored before the message is quoted.
        GroupMemberEntity member = f->memberRow(QStringLiteral("300"), QStringLiteral("42"));
        member.showNickName = QStringLiteral("群里的小王");
        f->storeMembers(d, kGroupId, {member});
        MessageEntity quoted = f->messageRow(kGroup, QStringLiteral("q1"), 1000);
        quoted.content = QStringLiteral("被引用的话");
        page->onQuote(quoted);
        // The strip stays in the bar when a quote is withdrawn and just carries one that is not
        // shown, so this pointer serves for the video below as well.
        ChatQuotePreview *strip = bar->findChild<ChatQuotePreview *>();
        QVERIFY(strip);
        QCOMPARE(strip->quote().senderName, QStringLiteral("群里的小王"));
        QCOMPARE(strip->quote().text, QStringLiteral("被引用的话"));
        emit bar->cancelQuoteRequested();
        QVERIFY(!d.quotedMessage());
        QVERIFY(!strip->quote().isShown());

        // A quoted video on a signed address: its still keeps the address's own query.
        MessageEntity video = f->messageRow(kGroup, QStringLiteral("q2"), 2000);
        video.type = QStringLiteral("video");
        // The address already has a query, ?Expires=9, so the snapshot's parameters have to be
        // joined on with & and not with a second question mark. The escaped slashes of the JSON
        // come out as plain ones.
        video.content = QStringLiteral(R"({"videoUrl":"https:\/\/cdn.test/v.mp4?Expires=9"})");
        page->onQuote(video);
        QCOMPARE(strip->quote().mediaUrl,
                 QStringLiteral("https://cdn.test/v.mp4?Expires=9&x-oss-process=video/snapshot,t_10,f_jpg"));
    }

    // Enter sends the draft through the send side; the desktop panel's picks reach the draft
    // and the send side too.
    void composerSendsAndPicksReachTheDraft()
    {
        f->answer("POST", QStringLiteral("/message/send"),
                  ChatFixture::obj(R"({"id":"srv-1","sendTime":1708387200500,"seqNo":1})"));
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        settle(page);
        QTextEdit *field = page->inputField();
        QVERIFY(field);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("hi"));
        QTest::keyClick(field, Qt::Key_Return);
        // The field is emptied on Enter itself; nothing has been pumped yet, so the service cannot
        // have answered.
        QCOMPARE(page->draftText(), QString());
        QVERIFY(f->pumpUntil([&] { return f->service().requestCount(QStringLiteral("/message/send")) == 1; }));
        // The recorded body has to be decrypted to be read. If that fails, the fallback is an
        // empty object, and the comparisons below fail instead of an empty optional being read.
        const QJsonObject body =
            f->service().requestsTo(QStringLiteral("/message/send")).first().decryptedJson().value_or(QJsonValue()).toObject();
        QCOMPARE(body.value(QLatin1String("content")).toString(), QStringLiteral("hi"));
        // Going through QVariant accepts the id as a number or as a string; QJsonValue::toString()
        // alone would give an empty text for a number.
        QCOMPARE(body.value(QLatin1String("recvId")).toVariant().toString(), QStringLiteral("42"));
        // Finding the message under the service's id shows that the answer was written back to the
        // store and not just received.
        QVERIFY(f->pumpUntil([&] { return await(f->db().getMessageByMessageId(f->me, QStringLiteral("srv-1"))).has_value(); }));

        emit page->inputBar()->emojiToggled(true);
        auto *picker = page->emojiPanel()->findChild<ChatEmojiPicker *>();
        QVERIFY(picker);
        QTest::keyClicks(field, QStringLiteral("ab"));
        // With the cursor between the two letters, an emoji added at the end would be noticed: ab
        // has to become a😀b and not ab😀.
        field->moveCursor(QTextCursor::Left);
        emit picker->emojiSelected(QStringLiteral("😀"));
        QCOMPARE(page->draftText(), QStringLiteral("a😀b"));
        // Closing the panel drops its picker; the next opening starts a fresh one.
        const QPointer<ChatEmojiPicker> first(picker);
        emit page->inputBar()->emojiToggled(false);
        // A deferred delete waits for the event loop, so it is delivered by hand here; the
        // QPointer then shows whether the picker is really gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        emit page->inputBar()->emojiToggled(true);

        // A second id keeps the sticker's message apart from the text already stored as srv-1.
        f->answer("POST", QStringLiteral("/message/send"), ChatFixture::obj(R"({"id":"srv-2"})"));
        emit page->emojiPanel()->findChild<ChatEmojiPicker *>()->stickerSelected(QJsonObject{
            {QStringLiteral("id"), 5}, {QStringLiteral("imageUrl"), QStringLiteral("http://127.0.0.1:1/s.png")}});
        QVERIFY(f->pumpUntil([&] { return f->service().requestCount(QStringLiteral("/message/send")) == 2; }));
        QCOMPARE(f->service().requestsTo(QStringLiteral("/message/send")).last().decryptedJson().value_or(QJsonValue())
                     .toObject().value(QLatin1String("type")).toInt(),
                 7);
        // A sticker sent from the panel closes it.
        QVERIFY(!page->panels().showEmojiPanel);
    }

    // Pictures from the gallery and the composer's waiting ones become pending rows at once, whose
    // bubbles show the upload; a video from the picker goes the same way; a failed row's resend
    // reaches the service.
    void picturesAndVideoFromTheComposer()
    {
        QTemporaryDir dir;
        // Writes a picture that can really be decoded, because the bubbles have to show it later.
        // An empty path means the file could not be written.
        const auto picture = [&dir](const QString &name, QColor colour) {
            const QString path = dir.filePath(name);
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(testing::solidPng(QSize(320, 240), colour)) > 0
                ? path
                : QString();
        };
        const QString a = picture(QStringLiteral("a.png"), QColor(0x4F, 0x8C, 0xFF));
        const QString b = picture(QStringLiteral("b.png"), QColor(0xFF, 0x9F, 0x43));
        const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
        {
            QFile file(clip);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The content is never decoded here: the gallery supplies the duration, and the
            // service's answer ignores what was uploaded.
            file.write(QByteArray(4096, 'v'));
        }
        auto gallery = std::make_shared<Gallery>();
        gallery->pictures = {a, b};
        gallery->video = clip;
        ImagePickerUtil::setBackend(gallery);
        // The shared pointer owns the gallery; this one deletes nothing and exists for its
        // deleter, which takes the backend out on every way out of the test, an early return by a
        // failed check included.
        const std::unique_ptr<Gallery, void (*)(Gallery *)> restore(gallery.get(),
                                                                    [](Gallery *) { ImagePickerUtil::setBackend(nullptr); });
        // Uploads are held on the test's clock: the bubbles are looked at while they run.
        auto uploaded = std::make_shared<int>(0);
        // Counts the uploads as they arrive, so the two pictures get different addresses. The
        // counter is shared with the handler because the handler stays with the service until
        // cleanup(), when this function's locals are gone.
        f->service().onPrefix("POST", QStringLiteral("/image/upload"), [uploaded](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject{{"url", QStringLiteral("http://127.0.0.1:1/p%1.png").arg(++*uploaded)}})
                .withDelay(60000);
        });
        f->service().on("POST", QStringLiteral("/video/upload"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject{{"videoUrl", "http://127.0.0.1:1/v.mp4"}}).withDelay(60000);
        });
        auto sends = std::make_shared<int>(0);
        // Sends are answered without delay, so it is the uploads alone that keep the three rows
        // pending.
        f->service().on("POST", QStringLiteral("/message/send"), [sends](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject{{"id", QStringLiteral("srv-%1").arg(++*sends)}});
        });
        const auto sent = [sends] { return *sends; };
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        settle(page);

        // One tap brings both pictures and the next one the clip: three rows in all, though the
        // gallery was opened twice.
        emit page->inputBar()->attachmentActionTriggered(QStringLiteral("image"));
        emit page->inputBar()->attachmentActionTriggered(QStringLiteral("video"));
        // Status 0 is the pending state. A page of ten is ample for the three rows this chat will
        // have.
        const auto pending = [&]() {
            QList<MessageEntity> out;
            for (const MessageEntity &m : await(f->db().getMessagePage(f->me, kPrivate, 10)))
                if (m.status == 0)
                    out << m;
            return out;
        };
        // The held uploads keep requests in flight: the clock moves on, nobody waits for them.
        const auto turn = [&](auto pred) {
            // One call moves the clock by at most 150 * 120 ms = 18 s, less than the 60 s for
            // which an upload's answer is held. The 20 ms of real time in each round let work on
            // other threads finish, which the test's clock cannot hurry.
            for (int i = 0; i < 150; ++i) {
                if (pred())
                    return true;
                f->clock.advance(120ms);
                (void)testing::turnUntil([] { return false; }, 20ms);
            }
            return pred();
        };
        QVERIFY(turn([&] { return pending().size() == 3; }));
        // Progress reaches 1.0 when an upload's bytes are out, while its answer is still held. The
        // entry stays until the message is through, so three full entries mean that all three are
        // waiting for the service.
        const auto allSent = [&] {
            const QHash<QString, double> progress = uploadProgressProvider(f->ref()).value();
            return progress.size() == 3
                && std::all_of(progress.cbegin(), progress.cend(), [](double p) { return p == 1.0; });
        };
        QVERIFY(turn(allSent));
        ChatMessageList *list = page->messageList();
        for (const MessageEntity &m : pending()) {
            // The list follows the store a moment later: a picture prepared off the GUI thread may
            // land just before the look.
            ChatBubble *bubble = nullptr;
            // The row may be missing from the model or have no widget yet, so the lookup is
            // repeated until it gives one. The pointer is kept and tested in the same expression,
            // so the bubble used below is the one that passed.
            QVERIFY(turn([&] {
                return (bubble = static_cast<ChatBubble *>(list->view().rowWidget(list->model().rowOf(m.messageId)))) != nullptr;
            }));
            const QString overlay =
                m.type == QLatin1String("video") ? bubble->videoView()->overlayText() : bubble->imageView()->overlayText();
            QCOMPARE(overlay, QStringLiteral("100%"));
            // The waiting picture shows the file itself under the overlay.
            if (m.type == QLatin1String("image"))
                QVERIFY(turn([&] { return bubble->imageView()->hasPicture(); }));
        }
        QVERIFY(testing::saveScreenshot(*windows.back(), QStringLiteral("chat_page_uploading")));

        // Every held answer is let go once the service has all three uploads.
        QVERIFY(turn([&] {
            return f->service().requestCount(QStringLiteral("/image/upload")) == 2
                && f->service().requestCount(QStringLiteral("/video/upload")) == 1;
        }));
        // The answers were delayed by 60 s from requests that have all been made by now, so a
        // further 60 s takes each of them past its time.
        f->clock.advance(60s);
        QVERIFY(f->pumpUntil([&] { return sent() == 3 && pending().isEmpty(); }));
        // Finished uploads leave no progress behind, or their bubbles would go on showing an
        // overlay.
        QVERIFY(uploadProgressProvider(f->ref()).value().isEmpty());

        // A failed picture resent from its bubble.
        MessageEntity failed = f->messageRow(kPrivate, QStringLiteral("tmp_1_2"), f->clock.nowMs() - 1000);
        failed.id = 1000; // past the rows the sends stored
        failed.sendId = f->me;
        failed.isSelf = true;
        failed.type = QStringLiteral("image");
        failed.messageType = 1;
        failed.content = QStringLiteral(R"({"url":"http:\/\/127.0.0.1:1/old.png"})");
        // Status 2 is the failed state, in contrast to the 0 of the pending rows above.
        failed.status = 2;
        f->insert(failed);
        emit list->resendRequested(failed);
        // Three sends came from the composer, so the fourth can only be the resend.
        QVERIFY(f->pumpUntil([&] { return sent() == 4; }));
        QVERIFY(f->pumpUntil([&] { return toast() == QStringLiteral("发送成功"); }));
    }

    // A read report needs a stored conversation and at least one message to show. The test goes
    // through the cases that lack one of them, no row, an empty list and a list still loading,
    // before the one that has both.
    void readReportsFollowNonEmptyEmissions()
    {
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        f->pump();
        // No conversation row at first: the first-frame report sends nothing.
        QCOMPARE(f->service().requestCount(QStringLiteral("/session/read")), 0);
        // From here on the conversation exists with three unread, so the silence that follows is
        // owed to the values of the stream and not to a missing row.
        f->insert(rows::session(f->me, kPrivate, {.unreadCount = 3}));
        StateProvider<MessagesValue> &stream = messagesStreamProvider(f->ref(), kPrivate);
        // The provider is set by hand, so an empty list and a loading state can be given one at a
        // time without the store taking part.
        stream.setValue(MessagesValue::ofData({}));
        f->pump();
        QCOMPARE(f->service().requestCount(QStringLiteral("/session/read")), 0);
        stream.setValue(MessagesValue::loading());
        f->pump();
        QCOMPARE(f->service().requestCount(QStringLiteral("/session/read")), 0);
        stream.setValue(MessagesValue::ofData({rows::message(f->me, QStringLiteral("m1"), kPrivate)}));
        QVERIFY(f->pumpUntil([&] { return f->service().requestCount(QStringLiteral("/session/read")) == 1; }));
        QCOMPARE(page->data().loadedMessages().size(), 1);
    }

    // Removed from the group while its chat is open: the chat says so at once, instead of its
    // last state (here a mute).
    void removalReachesTheOpenChat()
    {
        answerGroup();
        ChatPage *page = open(kGroup);
        QVERIFY(page);
        settle(page);
        QVERIFY(f->groupSays(page->data(), kGroupId, {.selfMuted = true}));
        QCOMPARE(reasonOf(page), QStringLiteral("您已被群管理员禁言"));
        // The frame below is handled on behalf of the active user, a static value that the fixture
        // does not set for this test.
        CurrentUserNotifier::setActiveUserId(f->me);
        // The change is JSON packed as text into the frame's content, and the page's own user is
        // the one it names as removed.
        const QString change = QStringLiteral(R"({"changeType":"KICK","groupId":300,"userIds":[%1]})").arg(f->me);
        const QJsonObject frame{{QStringLiteral("cmd"), 4},
                                {QStringLiteral("data"), QJsonObject{{QStringLiteral("type"), 99},
                                                                     {QStringLiteral("groupId"), 300},
                                                                     {QStringLiteral("sendId"), 99},
                                                                     {QStringLiteral("content"), change}}}};
        // The frame goes straight to the handler, so no connection to a server is needed.
        await(CurrentUserNotifier::_processMessage(frame));
        const bool told = f->pumpUntil([&] { return reasonOf(page) == QStringLiteral("你已被移除当前群聊"); });
        // Reset before the check: a failing QVERIFY2 returns at once and would leave the id set
        // for the tests after this one.
        CurrentUserNotifier::setActiveUserId(std::nullopt);
        QVERIFY2(told, qPrintable(reasonOf(page)));
    }

    // A chat left open while the user is elsewhere tells the peer nothing; once it is seen
    // again it reports what came meanwhile, once.
    void readIsReportedOnlyWhileTheChatIsSeen_data()
    {
        // Three ways of leaving a chat open but out of sight. In the last one the window may still
        // be visible; it is just not the active one.
        QTest::addColumn<QString>("away");
        QTest::newRow("another tab") << "tab";
        QTest::newRow("window minimised") << "minimised";
        QTest::newRow("another window active") << "inactive";
    }
    void readIsReportedOnlyWhileTheChatIsSeen()
    {
        QFETCH(QString, away);
        // Built by hand instead of through open(), because the page has to sit in a stack beside
        // another tab. The local owner destroys window and page at the end of the test, before
        // cleanup() drops the fixture.
        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *tabs = new QStackedWidget(window.get());
        layout->addWidget(tabs);
        auto *page = new ChatPage(f->ref(), kPrivate, tabs);
        tabs->addWidget(page);
        auto *otherTab = new QWidget(tabs);
        tabs->addWidget(otherTab);
        window->resize(kDesktop);
        window->show();
        // An inactive window counts as being away, so the first part needs this one to be active
        // and not merely shown.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        settle(page);
        const auto reports = [&] { return f->service().requestCount(QStringLiteral("/session/read")); };
        const auto arrive = [&](const QString &id, qint64 at) {
            // The message enters through the store like any that arrives, which also raises the
            // session's unread count checked below.
            await(f->db().saveMessageAndUpdateSession(f->messageRow(kPrivate, id, at), QString(), true));
        };
        // Seen: a new message is read at once.
        arrive(QStringLiteral("901"), 1000);
        QVERIFY(f->pumpUntil([&] { return reports() == 1; }));

        QWidget other;
        if (away == QLatin1String("tab")) {
            tabs->setCurrentWidget(otherTab);
        } else if (away == QLatin1String("minimised")) {
            window->showMinimized();
        } else {
            other.resize(300, 200);
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }
        arrive(QStringLiteral("902"), 2000);
        arrive(QStringLiteral("903"), 3000);
        // A report that must not come gives nothing to wait for, so a fixed number of turns stands
        // in for the wait.
        for (int i = 0; i < 10; ++i)
            f->pump();
        QCOMPARE(reports(), 1);
        // The two that came meanwhile, 902 and 903; 901 was read on arrival.
        QCOMPARE(await(f->db().getSession(f->me, kPrivate))->unreadCount, qint64(2));

        if (away == QLatin1String("tab")) {
            tabs->setCurrentWidget(page);
        } else {
            // Serves both window cases: where the other window was never shown, hiding it changes
            // nothing.
            other.hide();
            window->showNormal();
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
        }
        QVERIFY(f->pumpUntil([&] { return reports() == 2; }));
        // One report does for both messages, since it names the newest of them.
        QCOMPARE(f->service().requestsTo(QStringLiteral("/session/read")).last().queryValue(QStringLiteral("messageId")),
                 QStringLiteral("903"));
        QCOMPARE(await(f->db().getSession(f->me, kPrivate))->unreadCount, qint64(0));
        // A second report for the same messages would turn up during these turns.
        for (int i = 0; i < 5; ++i)
            f->pump();
        QCOMPARE(reports(), 2);
    }

    void bannersShowTheNoticeAndThePinnedMessage()
    {
        // m0 is the newest and each next one a minute older. The pinned m3 is among them, so a tap
        // on the banner has a message to go to.
        for (int i = 0; i < 5; ++i)
            f->insert(f->messageRow(kGroup, QStringLiteral("m%1").arg(i), 1709286000000 - i * 60000));
        answerGroup(R"({"id":300,"topMessage":{"id":"m3","type":"0","content":"置顶\n内容","sendNickName":"小王"}})");
        f->answer("GET", QStringLiteral("/group/notice/list/300"),
                  ChatFixture::arr(R"([{"id":5,"content":"周五开会","publisherNickName":"群主"}])"));
        ChatPage *page = open(kGroup);
        QVERIFY(page);
        QVERIFY(f->pumpUntil([&] { return page->topMessageBar()->isVisible() && page->noticeBar()->isVisible(); }));
        QCOMPARE(page->noticeBar()->line(), QStringLiteral("群主: 周五开会"));
        // The line break in the pinned text comes out as a space, which keeps the banner on one
        // line.
        QCOMPARE(page->topMessageBar()->line(), QStringLiteral("小王: 置顶 内容"));
        QVERIFY(f->pumpUntil([&] { return page->messageList()->model().rowOf(QStringLiteral("m3")) >= 0; }));

        QTest::mouseClick(page->topMessageBar(), Qt::LeftButton);
        QCOMPARE(toast(), QStringLiteral("已定位到置顶消息"));

        // A second chat of the same group; another group's pin changes neither.
        ChatPage *second = open(kGroup);
        QVERIFY(second);
        // Shown from the first chat's cache at once; it follows the pin once its own group info is in.
        QVERIFY(second->topMessageBar()->isVisible());
        QVERIFY(f->pumpUntil([&] { return bool(second->data().topMessageListener()); }));
        // The notifier is one for the whole program and reaches every open chat; the group id is
        // what tells a chat whether a change concerns it.
        GroupTopMessageNotifier::instance().notifyTopMessageChanged(
            QStringLiteral("301"), ChatFixture::obj(R"({"id":"x","content":"other group"})"));
        f->pump();
        QCOMPARE(page->topMessageBar()->line(), QStringLiteral("小王: 置顶 内容"));
        QCOMPARE(second->topMessageBar()->line(), QStringLiteral("小王: 置顶 内容"));
        // The pin removed: gone from every open chat of the group.
        GroupTopMessageNotifier::instance().notifyTopMessageChanged(QStringLiteral("300"), std::nullopt);
        f->pump();
        QVERIFY(!page->topMessageBar()->isVisible());
        QVERIFY(!second->topMessageBar()->isVisible());
        // The two banners are independent: losing the pin leaves the notice alone.
        QVERIFY(page->noticeBar()->isVisible());
    }

    // A notice published, pinned or deleted elsewhere in the program reaches the banner; another group's does not.
    void noticeBannerFollowsNoticeChanges()
    {
        answerGroup();
        ChatPage *page = open(kGroup);
        QVERIFY(page);
        // The opening's own load has to be counted first, or it could be taken for an answer to
        // the notifications below.
        QVERIFY(f->pumpUntil([&] { return f->service().requestCount(QStringLiteral("/group/notice/list/300")) == 1; }));
        f->pump();
        QVERIFY(!page->noticeBar()->isVisible());

        f->answer("GET", QStringLiteral("/group/notice/list/300"),
                  ChatFixture::arr(R"([{"id":8,"content":"旧的"},{"id":9,"content":"新公告","isTop":true,
                      "publisherNickName":"群主"}])"));
        GroupNoticeNotifier::instance().notifyNoticesChanged(QStringLiteral("301"));
        f->pump();
        // The new list was ready to be served, so an unchanged count shows that the other group's
        // change caused no reading at all.
        QCOMPARE(f->service().requestCount(QStringLiteral("/group/notice/list/300")), 1);
        GroupNoticeNotifier::instance().notifyNoticesChanged(QStringLiteral("300"));
        QVERIFY(f->pumpUntil([&] { return page->noticeBar()->isVisible(); }));
        // The pinned notice is shown although it comes second in the list. The first has no
        // publisher and would have given a different line.
        QCOMPARE(page->noticeBar()->line(), QStringLiteral("群主: 新公告"));

        // The notification carries no notices, only the group's id. The page reads the list again,
        // and an empty one takes the banner down.
        f->answer("GET", QStringLiteral("/group/notice/list/300"), QJsonArray());
        GroupNoticeNotifier::instance().notifyNoticesChanged(QStringLiteral("300"));
        QVERIFY(f->pumpUntil([&] { return !page->noticeBar()->isVisible(); }));
    }

    // A pin without an id can be shown but not looked up, so the tap has to stay silent, with
    // neither the toast for a found message nor the one for a missing one.
    void pinnedTapWithoutAnIdDoesNothing()
    {
        answerGroup(R"({"id":300,"topMessage":{"content":"no id"}})");
        ChatPage *page = open(kGroup);
        QVERIFY(page);
        QVERIFY(f->pumpUntil([&] { return page->topMessageBar()->isVisible(); }));
        QTest::mouseClick(page->topMessageBar(), Qt::LeftButton);
        f->pump();
        QCOMPARE(toast(), QString());
    }

    void drawerOpensOnSettingsOrTheNoticeList()
    {
        answerGroup();
        f->answer("GET", QStringLiteral("/group/notice/list/300"),
                  ChatFixture::arr(R"([{"id":5,"content":"周五开会"}])"));
        ChatPage *page = open(kGroup);
        QVERIFY(page);
        QVERIFY(f->pumpUntil([&] { return page->noticeBar()->isVisible(); }));
        QVERIFY(!page->isEndDrawerOpen());

        QTest::mouseClick(page->titleBar()->moreButton(), Qt::LeftButton);
        QVERIFY(page->isEndDrawerOpen());
        ChatDrawerNavigator *settings = page->endDrawer()->navigator();
        QVERIFY(settings);
        // The drawer's settings route carries the session id whole, while the page pushed in a
        // narrow window gets the bare 300.
        QCOMPARE(settings->rootLocation(), QStringLiteral("/group_settings?groupId=group_300"));
        // The panel is flush with the page's right edge. QRect::right() is the last column inside
        // the rectangle, so a page 1100 wide gives 1099.
        const QRect panel = page->endDrawer()->panelRect();
        QCOMPARE(panel.width(), ChatPageRules::drawerWidth(windows.back()->width()));
        QCOMPARE(panel.right(), page->width() - 1);

        // Closing it reloads what the settings may have changed.
        f->service().clearRequests();
        page->closeEndDrawer();
        QVERIFY(!page->isEndDrawerOpen());
        // The record was emptied before the drawer closed, so the one request counted here comes
        // from the closing.
        QVERIFY(f->pumpUntil([&] { return f->service().requestCount(QStringLiteral("/group/find/300")) == 1; }));

        // The notice banner opens it on the notice list, in a stack of its own.
        QTest::mouseClick(page->noticeBar(), Qt::LeftButton);
        QVERIFY(page->isEndDrawerOpen());
        // The banner leaves its route in this provider and the drawer opens on it. It must be
        // empty again by the time the more button is used, as the last check of the test shows.
        QCOMPARE(desktopDrawerRouteProvider(f->ref()).value(), OptionalText(QStringLiteral("/group_notice_list?groupId=300")));
        QCOMPARE(page->endDrawer()->navigator()->rootLocation(), QStringLiteral("/group_notice_list?groupId=300"));
        // A depth of one means the list is the root: there is no settings page beneath it to go
        // back to.
        QCOMPARE(page->endDrawer()->navigator()->navigator()->depth(), 1);
        // A tap on the scrim closes it; the more button then shows the settings again.
        QTest::mouseClick(page->endDrawer(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!page->isEndDrawerOpen());
        QTest::mouseClick(page->titleBar()->moreButton(), Qt::LeftButton);
        QCOMPARE(page->endDrawer()->navigator()->rootLocation(), QStringLiteral("/group_settings?groupId=group_300"));
        QCOMPARE(desktopDrawerRouteProvider(f->ref()).value(), OptionalText());
    }

    // The drawer lies over the chat without being a window of its own, so the Tab order has to be
    // kept from running on into the input beneath it.
    void privateDrawerAndKeyboardStayInside()
    {
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        f->pump();
        QVERIFY(page->inputField());
        page->onMore();
        QVERIFY(page->isEndDrawerOpen());
        QCOMPARE(page->endDrawer()->navigator()->rootLocation(), QStringLiteral("/chat_settings?friendId=42"));
        // A page with fields of its own in the drawer.
        auto *form = new QWidget;
        auto *column = new QVBoxLayout(form);
        auto *a = new QLineEdit(form);
        auto *b = new QLineEdit(form);
        column->addWidget(a);
        column->addWidget(b);
        // Kept in a variable and not awaited: the checks below need the page while it is still
        // open.
        QCoro::Task<QVariant> pushed = page->endDrawer()->navigator()->navigator()->pushPage(form);
        QCoreApplication::processEvents();
        a->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), a);
        // Five steps are more than the two fields can take, so the focus has to go round within
        // the drawer at least once.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(page->endDrawer()->isAncestorOf(QApplication::focusWidget()));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(page->endDrawer()->isAncestorOf(QApplication::focusWidget()));
        // From the drawer's frame itself, Tab goes into the page, never to the input beneath.
        page->endDrawer()->navigator()->setFocus();
        QTest::keyClick(page->endDrawer()->navigator(), Qt::Key_Tab);
        QVERIFY(page->endDrawer()->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(QApplication::focusWidget() != page->inputField());
    }

    // Narrow, the more button and the notice open pages of their own; back from the group's
    // settings only the notice is read again, back from a friend's the whole session.
    void narrowWindowPushesSettingsAndNotices()
    {
        QStringList pushed;
        // Records the route and finishes at once, which to the page looks like coming straight
        // back from what it pushed. Only the inner lambda, which captures nothing, is a coroutine,
        // so no reference has to survive a suspension.
        ResponsiveNavigation::setRouterPush([&pushed](QString location, QVariant) -> QCoro::Task<QVariant> {
            pushed << location;
            return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
        });
        answerGroup();
        f->answer("GET", QStringLiteral("/group/notice/list/300"), ChatFixture::arr(R"([{"id":5,"content":"周五开会"}])"));
        ChatPage *group = open(kGroup, kNarrow);
        QVERIFY(group);
        QVERIFY(f->pumpUntil([&] { return group->noticeBar()->isVisible(); }));
        // Requests still under way from the opening are finished before the record is emptied; a
        // late one would otherwise pass for a reload.
        f->drain();
        f->service().clearRequests();
        QTest::mouseClick(group->titleBar()->moreButton(), Qt::LeftButton);
        QVERIFY(f->pumpUntil([&] { return f->service().requestCount(QStringLiteral("/group/notice/list/300")) == 1; }));
        for (int i = 0; i < 5; ++i)
            f->pump();
        // The extra turns above give an unwanted reload of the group time to appear.
        QCOMPARE(f->service().requestCount(QStringLiteral("/group/find/300")), 0);
        QTest::mouseClick(group->noticeBar(), Qt::LeftButton);
        QVERIFY(!group->isEndDrawerOpen());

        ChatPage *single = open(kPrivate, kNarrow);
        QVERIFY(single);
        f->pump();
        QTest::mouseClick(single->titleBar()->moreButton(), Qt::LeftButton);
        f->pump();
        // Taken out before the comparison, because the hook refers to the local list and a failed
        // check would return with it still in place.
        ResponsiveNavigation::setRouterPush({});
        QCOMPARE(pushed, (QStringList{QStringLiteral("/group_settings?groupId=300"),
                                      QStringLiteral("/group_notice_list?groupId=300"),
                                      QStringLiteral("/chat_settings?friendId=42")}));
        // None of the pushed pages may leave a route behind that a drawer would later open on.
        QCOMPARE(desktopDrawerRouteProvider(f->ref()).value(), OptionalText());
    }

    // Only an http(s) address or a bundled picture becomes the background; a file of this machine never does.
    void backgroundFromTheProfile()
    {
        QTemporaryDir dir;
        // A real picture that can be read, so that the refusal below is due to the kind of address
        // and not to a failed load.
        const QString local = dir.filePath(QStringLiteral("bg.png"));
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(testing::solidPng({64, 64}, Qt::red));
        file.close();
        f->service().on("GET", QStringLiteral("/bg.png"), [](const FakeRequest &) {
            return FakeResponse::text(testing::solidPng({64, 64}, Qt::blue), QByteArrayLiteral("image/png"));
        });
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        QVERIFY(!page->hasBackgroundPicture());
        StateProvider<std::optional<QJsonObject>> &profile = sessionProviders(f->ref()).rawUserProfileProvider;
        const auto choose = [&](const QString &value) {
            profile.setValue(QJsonObject{{QStringLiteral("chatBackground"), value}});
        };
        // A bundled picture is there without any pumping, unlike the one from the service further
        // down, which has to be waited for.
        choose(QStringLiteral("assets/images/default/start_bg.png"));
        QVERIFY(page->hasBackgroundPicture());
        for (const QString &refused : {local, QStringLiteral("file://") + local}) {
            choose(refused);
            f->pump();
            // The refusal lies in the rule that reads the address: the kind is already none, and
            // it does not take a failed load to keep the picture away.
            QCOMPARE(page->background().kind, ChatPageRules::Background::Kind::none);
            QVERIFY(!page->hasBackgroundPicture());
        }
        choose(f->service().httpUrl().toString() + QStringLiteral("/bg.png"));
        QVERIFY(f->pumpUntil([&] { return page->hasBackgroundPicture(); }));
        // A failed load leaves the area without a picture.
        choose(f->service().httpUrl().toString() + QStringLiteral("/missing.png"));
        for (int i = 0; i < 5; ++i)
            f->pump();
        QVERIFY(!page->hasBackgroundPicture());
    }

    // Both are asked for directly, without a button, since the page itself has to refuse them: the
    // drawer and the floating emoji panel belong to the wide layout.
    void narrowWindowHasNoDrawer()
    {
        ChatPage *page = open(kPrivate, kNarrow);
        QVERIFY(page);
        page->openDrawer();
        QVERIFY(!page->isEndDrawerOpen());
        page->changePanel(ChatPageRules::Panel::emoji, true);
        QVERIFY(!page->emojiPanel()->isVisible());
    }

    void desktopEmojiPanelFloatsAndAPressClosesIt()
    {
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        f->pump();
        page->changePanel(ChatPageRules::Panel::emoji, true);
        QWidget *panel = page->emojiPanel();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->size(), QSize(ChatPageRules::kEmojiPanelWidth, ChatPageRules::kEmojiPanelHeight));
        QCOMPARE(panel->x(), 10);
        // Ten pixels clear of the left and lower edges. bottom() is the last row inside the panel,
        // hence the further -1: in a parent 700 high it is 689.
        QCOMPARE(panel->geometry().bottom(), panel->parentWidget()->height() - 10 - 1);
        // Another panel taking over hides the emoji panel, but the widget remains and is shown
        // again below.
        page->changePanel(ChatPageRules::Panel::voice, true);
        QVERIFY(!panel->isVisible());
        page->changePanel(ChatPageRules::Panel::emoji, true);
        QVERIFY(panel->isVisible());
        WindowedListView &view = page->messageList()->view();
        // A scrolled view gets its mouse events through the viewport, so the press is sent there
        // and not to the view.
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(200, 100));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(200, 100));
        QVERIFY(!page->panels().showEmojiPanel);
        QVERIFY(!panel->isVisible());
    }

    // How the hit reaches the chat: the route a narrow window pushes, or the pane's target on
    // a desktop window, set before the pane makes the chat or while it already shows it.
    void opensAtASearchHit_data()
    {
        // Three ways in, each with three kinds of hit, give nine rows. The limit is the page size
        // the chat has to end up with, and an empty toast marks the rows in which the hit is to be
        // found.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("hit");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("toast");
        // The first page holds 50 rows, h0 to h49, so h10 needs no growth, whereas h120 raises the
        // limit to 121 + 25 = 146. A hit that is gone must leave it at 50.
        for (const char *path : {"route", "pane before", "pane while open"}) {
            const QString p = QString::fromLatin1(path);
            QTest::newRow(qPrintable(p + QStringLiteral(", in the first page"))) << p << "h10" << 50 << "";
            // 121 rows from it to the newest: the page grows to hold them and a margin.
            QTest::newRow(qPrintable(p + QStringLiteral(", older than the first page"))) << p << "h120" << 121 + 25
                                                                                          << "";
            QTest::newRow(qPrintable(p + QStringLiteral(", no longer stored"))) << p << "gone" << 50 << "未找到该消息";
        }
    }
    void opensAtASearchHit()
    {
        QFETCH(QString, path);
        QFETCH(QString, hit);
        QFETCH(int, limit);
        // This local name hides the class's toast(), hence the qualified calls below.
        QFETCH(QString, toast);
        // Newest first, a minute apart; more history may still be on the service.
        QList<MessageEntity> rows;
        for (int i = 0; i < 200; ++i)
            rows.append(f->messageRow(kPrivate, QStringLiteral("h%1").arg(i), 1709286000000 - qint64(i) * 60000));
        // The rows go in as one transaction on the store's worker instead of 200 separate inserts.
        // The closure has its own copy of the list because it is the worker that runs it.
        await(f->db().worker().run([rows](SqlConnection &c) {
            c.transaction([&](SqlConnection &tx) {
                for (const MessageEntity &m : rows)
                    insertRow<MessagesTable>(tx, m);
            });
        }));
        ChatPage *page = nullptr;
        if (path == QLatin1String("route")) {
            // The page has to come from the registered route's factory, so that the message id
            // really travels through the address. open() would bypass that, and its window set-up
            // is therefore repeated here.
            PageRegistry registry;
            registerChatRoutes(registry, f->ref());
            const PageEntry *entry = registry.find(QStringLiteral("/chat"));
            QVERIFY(entry && entry->factory);
            const RouteState state = RouteState::parse(QStringLiteral("/chat?sessionId=") + kPrivate
                                                       + QStringLiteral("&messageId=") + hit);
            page = qobject_cast<ChatPage *>(entry->factory(entry->arguments(state, {f->me}), {}));
            QVERIFY(page);
            auto window = std::make_unique<QWidget>();
            (new QVBoxLayout(window.get()))->addWidget(page);
            window->layout()->setContentsMargins(0, 0, 0, 0);
            window->resize(kNarrow);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            ToastUtil::navigatorKey().attach(window.get());
            windows.push_back(std::move(window));
        } else {
            const bool before = path == QLatin1String("pane before");
            // Set while no chat exists yet: the page has to pick the target up as it is created.
            if (before)
                chatLocateTargetProvider(f->ref()).setValue(ChatLocateTarget{kPrivate, hit});
            page = open(kPrivate);
            QVERIFY(page);
            if (!before) {
                settle(page);
                // The first page has to be complete before the target is set, so that the hit is
                // reached from a list that is already up.
                QVERIFY(f->pumpUntil([&] { return page->messageList()->model().rowCount() == 50; }));
                chatLocateTargetProvider(f->ref()).setValue(ChatLocateTarget{kPrivate, hit});
            }
        }
        ChatMessageList *list = page->messageList();
        const bool found = toast.isEmpty();
        // Looking a message up ends in a highlight or in a toast, and the wait is for the one this
        // row expects.
        QVERIFY(f->pumpUntil([&] { return found ? list->model().highlighted() == hit : !TestChatPage::toast().isEmpty(); }));
        // Taken once: another chat of the session opens at its newest end.
        QVERIFY(!chatLocateTargetProvider(f->ref()).value());
        QCOMPARE(TestChatPage::toast(), toast);
        QCOMPARE(messageLimitProvider(f->ref(), kPrivate).value(), limit);
        WindowedListView &view = list->view();
        // A message that is gone leaves the chat as it would have opened anyway: nothing marked,
        // and the list at its newest end.
        if (!found) {
            QCOMPARE(list->model().highlighted(), QString());
            QCOMPARE(view.distanceFromBottom(), 0);
            return;
        }
        // The scroll to the row runs on the test's clock, so its full time has to be passed, with
        // a little over for the last step, before any position is measured.
        f->clock.advance(ChatMessageList::kToRowMs + 20ms);
        QCoreApplication::processEvents();
        const int row = list->model().rowOf(hit);
        const QRect rect = view.visualRect(row);
        const int screen = view.viewport()->height();
        // Both the centre of a rectangle and the halved height are rounded to whole pixels, which
        // accounts for the tolerance of one.
        QVERIFY2(qAbs(rect.center().y() - screen / 2) <= 1,
                 qPrintable(QStringLiteral("row centre %1, screen %2").arg(rect.center().y()).arg(screen)));
        auto *bubble = static_cast<ChatBubble *>(view.rowWidget(row));
        QVERIFY(bubble);
        // The mark is painted behind the row, then goes.
        const QImage marked = bubble->grab().toImage();
        // The row's name becomes a file name: route, in the first page turns into
        // route_in_the_first_page.
        if (path != QLatin1String("pane while open"))
            QVERIFY(testing::saveScreenshot(*windows.back(), QStringLiteral("chat_page_hit_")
                                                                 + QString::fromLatin1(QTest::currentDataTag())
                                                                       .replace(QLatin1Char(' '), QLatin1Char('_'))
                                                                       .remove(QLatin1Char(','))));
        f->clock.advance(ChatMessageList::kHighlightFor);
        QCoreApplication::processEvents();
        QCOMPARE(list->model().highlighted(), QString());
        QVERIFY(bubble->grab().toImage() != marked);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("drawer");
        // Four scenes in two themes give eight pictures, each named after its row.
        for (bool dark : {false, true}) {
            const QString theme = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
            QTest::newRow(qPrintable(QStringLiteral("private") + theme)) << kPrivate << kDesktop << dark << false;
            QTest::newRow(qPrintable(QStringLiteral("group_banners") + theme)) << kGroup << kDesktop << dark << false;
            QTest::newRow(qPrintable(QStringLiteral("group_drawer") + theme)) << kGroup << kDesktop << dark << true;
            QTest::newRow(qPrintable(QStringLiteral("narrow") + theme)) << kPrivate << kNarrow << dark << false;
        }
    }
    // Fills a chat with presentable content and saves a picture of it. Nothing is compared with an
    // earlier picture; a row fails when the content does not appear or the file cannot be saved.
    void screenshots()
    {
        QFETCH(QString, sessionId);
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QFETCH(bool, drawer);
        // Applied before the page is created, so its widgets are built under the theme. cleanup()
        // goes back to the light one.
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        const bool group = sessionId == kGroup;
        const QStringList texts = {QStringLiteral("周末一起去爬山吗？"), QStringLiteral("好啊，几点出发"),
                                   QStringLiteral("早上八点，地铁站见，记得带水和防晒"), QStringLiteral("收到 👍")};
        for (int i = 0; i < texts.size(); ++i) {
            // The texts read from old to new: the last one, with i = 3, has the base time and the
            // first is three minutes older. Odd rows are the user's own, so the two sides
            // alternate.
            MessageEntity m = f->messageRow(sessionId, QStringLiteral("s%1").arg(i), 1709286000000 - (3 - i) * 60000);
            m.content = texts.at(i);
            m.isSelf = i % 2 == 1;
            m.sendId = m.isSelf ? f->me : QStringLiteral("42");
            f->insert(m);
        }
        if (group) {
            answerGroup(R"({"id":300,"topMessage":{"id":"s0","type":"0","content":"周末一起去爬山吗？","sendNickName":"小王"}})");
            f->answer("GET", QStringLiteral("/group/notice/list/300"),
                      ChatFixture::arr(R"([{"id":5,"content":"本周六早上八点集合，请准时到达","publisherNickName":"群主"}])"));
            // The group info answered above has no name in it, so the title is supplied through
            // the header cache, before the page opens and looks for it.
            ChatCacheStore::of(f->ref()).updateSessionHeaderCache(kGroup, QStringLiteral("周末登山群"), QString());
        } else {
            FriendEntity peer = rows::friendRow(f->me, QStringLiteral("42"), {.nickname = QStringLiteral("小王")});
            peer.online = true;
            f->insert(peer);
        }
        ChatPage *page = open(sessionId, size);
        QVERIFY(page);
        // All the texts have to be in the list, and after that the banners or the name, or the
        // picture would catch a half-loaded page.
        QVERIFY(f->pumpUntil([&] { return page->messageList()->model().rowCount() == texts.size(); }));
        if (group)
            QVERIFY(f->pumpUntil([&] { return page->topMessageBar()->isVisible() && page->noticeBar()->isVisible(); }));
        else
            QVERIFY(f->pumpUntil([&] { return !page->titleBar()->title()->name().isEmpty(); }));
        if (drawer)
            page->onMore();
        // Turns for what nothing here waits on, such as the drawer's own content.
        for (int i = 0; i < 10; ++i)
            f->pump();
        QVERIFY(testing::saveScreenshot(*windows.back(), QStringLiteral("chat_page_") + QString::fromLatin1(QTest::currentDataTag())));
    }
};

// Supplies main() with a QApplication, which widgets and qApp need. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestChatPage)
#include "test_chat_page.moc"
