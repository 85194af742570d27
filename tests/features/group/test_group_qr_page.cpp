/*
 * Runs the group QR page in a real window against a fake service and reads back what a person or a
 * scanner would get from it. A test signs in, prepares the service's answers, shows the page and
 * waits for its load, then looks at the card, the clipboard, the toast or the files written. The
 * save dialog, the gallery and the router are replaced through static hooks, so those paths can be
 * followed without a real dialog or device. As the hooks and the temporary folder are shared
 * between tests, they are reset after each run.
 */
#include "core/common/app_env.h"
#include "core/theme/app_themes.h"
#include "features/group/models/group_qr_rules.h"
#include "features/group/pages/group_qr_page.h"
#include "features/group/widgets/group_qr_card.h"
#include "features/group/widgets/qr_code_view.h"
#include "features/message/pages/forward_selector_page.h"
#include "shared/dialogs/save_path_dialog.h"
#include "shared/dialog_test_support.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/responsive_push.h"
#include "shared/services/qr_image_decoder.h"
#include "shared/services/qr_payload_parser.h"
#include "shared/widgets/overlay_layer.h"
#include "support/manual_clock.h"
#include "support/page_host.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The signed-in user's id; the shared card must carry it both as its user and as its sender.
const QString kMe = QStringLiteral("100");

// Text that is not a JSON object gives an empty object and no error, so a typo in a literal shows
// up as fallback values on the page.
QJsonObject obj(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Only joins strings: the id has to be percent-encoded by the caller, so the expected encoding
// stands written out in the test data and is not computed by the code under test.
QString link(const QString &encodedId)
{
    return AppEnv::joinLinkBaseUrl() + QStringLiteral("/?scan=true&groupId=") + encodedId;
}

// Returns each code found in the picture, so a comparison with a one-element list checks both the
// content and that there is exactly one code. No readable code gives an empty list.
QStringList codesIn(const QImage &image)
{
    QStringList texts;
    for (const QVariant &v : QrImageDecoder::decode(image))
        texts << v.toString();
    return texts;
}

} // namespace

class TestGroupQrPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;
    // One folder serves the whole run; cleanup() empties it, so a test may count the files in it
    // from zero.
    QTemporaryDir folder;

    ProviderContainer &signedIn()
    {
        return h->signIn();
    }

    // 400 wide is the narrow layout, 800 the desktop one.
    GroupQrPage &show(ProviderContainer &c, const QString &groupId, bool allowInvite = true, QSize size = {400, 760})
    {
        // Toasts are shown in the attached window, so the window is attached before the page
        // exists and could raise one. cleanup() detaches it again.
        QWidget *window = h->newWindow(size);
        ToastUtil::navigatorKey().attach(window);
        // The wait for the load is bounded to five seconds and its result is dropped; a page still
        // loading by then fails in the test's own comparisons.
        auto *page = &h->show(new GroupQrPage(c, groupId, allowInvite, {}, window));
        (void)testing::turnUntil([page] { return !page->isLoading(); }, 5s);
        return *page;
    }

    // Every call answers; the group lookup with the given reply, or a refusal when code is not 0.
    void serve(const QJsonObject &group, int code = 0)
    {
        // The catch-all gives a harmless empty answer to calls a test does not care about. The
        // group lookup is registered after it and has to win for its own path.
        FakeService &s = h->session.rest.service;
        for (const char *method : {"GET", "POST", "PUT", "DELETE"})
            s.onPrefix(method, QStringLiteral("/"),
                       [](const FakeRequest &) { return FakeResponse::envelope(0, QJsonValue::Null); });
        // The reply and code are captured by value because the handler is called long after
        // serve() has returned.
        s.onPrefix("GET", QStringLiteral("/group/find/"), [group, code](const FakeRequest &) {
            return FakeResponse::envelope(code, group, code ? QStringLiteral("群不存在") : QString());
        });
    }

private slots:
    void init()
    {
        h = std::make_unique<PageHost>(QSize(400, 760), kMe);
        QVERIFY(folder.isValid());
    }
    // The navigator key is detached while its window still exists, then the host goes. The hooks
    // are cleared because the tests' lambdas hold references to local variables that are gone by
    // now.
    void cleanup()
    {
        ToastUtil::navigatorKey().detach();
        h.reset();
        SavePathDialog::setAsk({});
        GroupQrPage::setGallerySaver({});
        for (const QString &name : QDir(folder.path()).entryList(QDir::Files))
            QFile::remove(folder.filePath(name));
    }

    // What a scanner reads off the card on screen and off the saved picture is the join link, the id
    // encoded as one query value; the app's own scanner finds the group in it.
    void codeCarriesTheJoinLink_data()
    {
        QTest::addColumn<QString>("groupId");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("scannedGroup");
        QTest::newRow("plain id") << "123456" << link(QStringLiteral("123456")) << "123456";
        QTest::newRow("prefixed id") << "group_77" << link(QStringLiteral("77")) << "77";
        // Here the separators inside the id must not split the query: & becomes %26, = becomes
        // %3D, the space %20 and # %23. The app's own parser accepts no such id, so the scanned
        // group is empty.
        QTest::newRow("id that needs encoding")
            << "12&x=3 #群" << link(QStringLiteral("12%26x%3D3%20%23%E7%BE%A4")) << "";
    }
    void codeCarriesTheJoinLink()
    {
        QFETCH(QString, groupId);
        QFETCH(QString, payload);
        QFETCH(QString, scannedGroup);
        ProviderContainer &c = signedIn();
        // A premium number is shown but never encoded.
        serve(obj(QStringLiteral(R"({"name":"书友会","beautifulMark":"888","isBfType":1})")));
        // The code is read twice, once from the card as painted on screen and once from the
        // picture made for saving, since the two are drawn at different sizes and either could
        // become unreadable alone.
        GroupQrPage &page = show(c, groupId);
        QCOMPARE(page.joinLink(), payload);
        QCOMPARE(codesIn(page.card()->grab().toImage()), QStringList{payload});
        QCOMPARE(codesIn(page.renderPicture()), QStringList{payload});
        const QrScanTarget scanned = QrPayloadParser::parse(payload);
        QCOMPARE(scanned.groupId, scannedGroup);
    }

    // Whole device pixels per module, at any size the box may be drawn in.
    void modulesAreWholePixels_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("modules");
        QTest::addColumn<int>("module");
        // 198 / 33 would be exactly 6, yet 5 is expected: part of the box is not given to the
        // modules. Five pixels times 33 modules take 165 of the 198.
        QTest::newRow("on screen") << 198 << 33 << 5;
        // Not simply three times the 5 from the screen: the size is worked out anew from the
        // larger box, and 16 pixels times 33 modules take 528 of 594.
        QTest::newRow("three times") << 594 << 33 << 16;
        // With fewer pixels than modules the result is 0, not a module rounded up to one pixel
        // that would make the code wider than its box.
        QTest::newRow("too small") << 20 << 33 << 0;
    }
    void modulesAreWholePixels()
    {
        QFETCH(int, pixels);
        QFETCH(int, modules);
        QFETCH(int, module);
        QCOMPARE(QrCodeView::moduleSize(pixels, modules), module);
    }

    // The name, number and badge from the reply, with their fallbacks; the number line copies what it shows.
    void shownValuesAndCopy_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("badge");
        QTest::newRow("plain") << R"({"name":"书友会","isBfType":0})" << 0 << "书友会" << "5" << false;
        QTest::newRow("group name") << R"({"groupName":"g"})" << 0 << "g" << "5" << false;
        QTest::newRow("premium") << R"({"name":"n","beautifulMark":"888","isBfType":1})" << 0 << "n" << "888"
                                 << true;
        QTest::newRow("premium as text") << R"({"name":"n","beautifulMark":"888","isBfType":"TRUE"})" << 0 << "n"
                                         << "888" << true;
        // Badge and number are decided apart: the flag alone brings the badge, while an empty mark
        // falls back to the group's id.
        QTest::newRow("empty mark") << R"({"name":"n","beautifulMark":"","isBfType":"1"})" << 0 << "n" << "5"
                                    << true;
        // A refused lookup leaves the page usable with the generic name and the id taken from the
        // page's own argument.
        QTest::newRow("failed load") << "{}" << 500 << "群聊" << "5" << false;
    }
    void shownValuesAndCopy()
    {
        QFETCH(QString, reply);
        QFETCH(int, code);
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(bool, badge);
        ProviderContainer &c = signedIn();
        serve(obj(reply), code);
        GroupQrPage &page = show(c, QStringLiteral("group_5"));
        // The page is opened with the conversation's id, but the service is asked for the bare
        // one. Looking at the first request also shows that nothing is sent before the lookup.
        QCOMPARE(h->session.rest.service.requests().first().path, QStringLiteral("/group/find/5"));
        auto *shownName = page.card()->findChild<QLabel *>(QStringLiteral("groupQrName"));
        QVERIFY(shownName);
        QCOMPARE(shownName->text(), name);
        QCOMPARE(page.card()->findChild<QLabel *>(QStringLiteral("groupQrPremium")) != nullptr, badge);
        auto *line = qobject_cast<QPushButton *>(page.card()->numberLine());
        QVERIFY(line);
        QCOMPARE(line->text(), QStringLiteral("ID:  ") + number);
        // Several rows expect the same "5", so the clipboard is emptied first; otherwise the value
        // from the row before could pass for a copy.
        QApplication::clipboard()->clear();
        QTest::mouseClick(line, Qt::LeftButton);
        // The label shows "ID:  " in front, but only the number itself is copied.
        QCOMPARE(QApplication::clipboard()->text(), number);
        QCOMPARE(PageHost::toastText(), QStringLiteral("群号已复制"));
    }

    // Without the right to invite the code is covered and neither saving nor sharing is offered;
    // the number still copies.
    void inviteOffCoversTheCode_data()
    {
        QTest::addColumn<bool>("allowInvite");
        QTest::newRow("invite on") << true;
        QTest::newRow("invite off") << false;
    }
    void inviteOffCoversTheCode()
    {
        QFETCH(bool, allowInvite);
        ProviderContainer &c = signedIn();
        serve(obj(QStringLiteral(R"({"name":"g"})")));
        GroupQrPage &page = show(c, QStringLiteral("5"), allowInvite);
        GroupQrCard *card = page.card();
        // The cover may not exist at all when inviting is allowed, hence the null check before
        // asking whether it is visible.
        QCOMPARE(card->cover() && card->cover()->isVisible(), !allowInvite);
        // It is not enough that a cover is there: the grabbed picture must hold no readable code
        // beneath it.
        QCOMPARE(codesIn(card->grab().toImage()).size(), allowInvite ? 1 : 0);
        QCOMPARE(card->caption() != nullptr, allowInvite);
        // The buttons are not created without the right to invite, so their absence shows as a
        // null pointer and not as a hidden widget.
        QCOMPARE(card->saveButton() != nullptr, allowInvite);
        QCOMPARE(card->shareButton() != nullptr, allowInvite);
        auto *line = qobject_cast<QPushButton *>(card->numberLine());
        QVERIFY(line);
        QTest::mouseClick(line, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("5"));
    }

    // On the desktop the picture goes through the save dialog, at three times the layout's size;
    // two quick taps make one save, and a cancelled dialog writes nothing and says nothing.
    void saveThroughTheDialog_data()
    {
        QTest::addColumn<bool>("choose");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void saveThroughTheDialog()
    {
        QFETCH(bool, choose);
        // The save waits on this clock, so it cannot go further until the test advances it. That
        // gives time for a second tap while the first is pending, and a known timestamp for the
        // file name.
        ManualClock clock;
        ProviderContainer &c = signedIn();
        serve(obj(QStringLiteral(R"({"name":"书友会"})")));
        const QString target = folder.filePath(QStringLiteral("card.png"));
        int asked = 0;
        QString title;
        QString proposed;
        // The hook writes into the test's locals by reference, so the save has to end before this
        // method returns; the wait for isSaving() below sees to that. An empty path is how a
        // cancelled dialog answers.
        SavePathDialog::setAsk([&](QWidget *, QString shownTitle, QString name) -> QCoro::Task<QString> {
            ++asked;
            title = shownTitle;
            proposed = name;
            co_return choose ? target : QString();
        });
        GroupQrPage &page = show(c, QStringLiteral("5"), true, {800, 760});
        QVERIFY(page.card()->saveButton());
        QTest::mouseClick(page.card()->saveButton(), Qt::LeftButton);
        // The saving flag must be up as soon as the click returns, because it is what turns the
        // second call below away.
        QVERIFY(page.isSaving());
        page.saveQrCode();
        clock.advance(100ms);
        TURN_VERIFY(!page.isSaving());
        QCOMPARE(asked, 1);
        QCOMPARE(title, QStringLiteral("选择保存位置"));
        // The clock is read after the advance, so the proposed name must be stamped once the wait
        // is over and not at the moment of the click.
        QCOMPARE(proposed, QStringLiteral("orvane_group_qrcode_%1.png").arg(clock.nowMs()));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), choose ? 1 : 0);
        QCOMPARE(PageHost::toastText(), choose ? QStringLiteral("二维码已成功保存") : QString());
        if (choose) {
            const QImage saved(target, "PNG");
            QVERIFY(!saved.isNull());
            // Worked out for the 800 by 760 window: 800 * 3 = 2400 wide and (760 - 150) * 3 = 1830
            // high. The next line checks the same size against the page's own figure.
            QCOMPARE(saved.size(), QSize(800 * 3, (760 - 150) * 3));
            QCOMPARE(saved.size(), page.pictureSize() * 3);
            QCOMPARE(codesIn(saved), QStringList{page.joinLink()});
        }
        // The button works again.
        QVERIFY(page.card()->saveButton()->isVisible());
    }

    void unwritablePathToastsTheFailure()
    {
        ManualClock clock;
        ProviderContainer &c = signedIn();
        serve(obj(QStringLiteral(R"({"name":"g"})")));
        // The folder "missing" is never created, so opening the file for writing fails even though
        // the path itself is well formed.
        const QString target = folder.filePath(QStringLiteral("missing/card.png"));
        SavePathDialog::setAsk([target](QWidget *, QString, QString) -> QCoro::Task<QString> {
            co_return target;
        });
        GroupQrPage &page = show(c, QStringLiteral("5"), true, {800, 760});
        page.saveQrCode();
        clock.advance(100ms);
        TURN_VERIFY(!page.isSaving());
        QCOMPARE(PageHost::toastText(), QStringLiteral("保存失败: 无法写入文件"));
        QVERIFY(!QFile::exists(target));
    }

    // A narrow window hands the picture to the gallery under a name without extension.
    void narrowSavesToTheGallery_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("saved") << true << R"({"isSuccess":true})" << "二维码已保存至相册";
        QTest::newRow("refused") << true << R"({"isSuccess":false,"errorMessage":"空间不足"})" << "保存失败: 空间不足";
        QTest::newRow("refused without reason") << true << R"({"isSuccess":false})" << "保存失败: 未知错误";
        QTest::newRow("no gallery") << false << "" << "保存失败: 当前设备不支持保存到相册";
    }
    void narrowSavesToTheGallery()
    {
        QFETCH(bool, installed);
        QFETCH(QString, reply);
        QFETCH(QString, toast);
        ManualClock clock;
        ProviderContainer &c = signedIn();
        serve(obj(QStringLiteral(R"({"name":"g"})")));
        QString name;
        int quality = 0;
        QImage handed;
        // Without an installed saver the hook stays empty, which is the "no gallery" row. The
        // reply is captured by value, the results by reference so they can be checked below.
        if (installed)
            GroupQrPage::setGallerySaver([&, reply](QByteArray png, QString n, int q) -> QCoro::Task<QJsonObject> {
                // The bytes are decoded strictly as PNG, so any other format gives a null image
                // and fails the size check.
                handed = QImage::fromData(png, "PNG");
                name = n;
                quality = q;
                co_return obj(reply);
            });
        bool dialog = false;
        // The dialog hook is set only to notice a wrong turn: in a narrow window it must never be
        // asked.
        SavePathDialog::setAsk([&](QWidget *, QString, QString) -> QCoro::Task<QString> {
            dialog = true;
            co_return QString();
        });
        GroupQrPage &page = show(c, QStringLiteral("5"));
        page.saveQrCode();
        clock.advance(100ms);
        TURN_VERIFY(!page.isSaving());
        QVERIFY(!dialog);
        QCOMPARE(PageHost::toastText(), toast);
        if (installed) {
            QCOMPARE(name, QStringLiteral("orvane_group_qrcode_%1").arg(clock.nowMs()));
            QCOMPARE(quality, 100);
            QCOMPARE(handed.size(), page.pictureSize() * 3);
        }
    }

    // Sharing hands the forward picker one unsent group card; after a failed load it still goes, with the fallbacks.
    void shareHandsOneGroupCard_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("content");
        QTest::newRow("loaded") << 0 << "{\"groupId\":5,\"groupName\":\"书友会\",\"headImage\":\"http://127.0.0.1:1/t.png\"}";
        QTest::newRow("failed load") << 500 << R"({"groupId":5,"groupName":"群聊","headImage":""})";
    }
    void shareHandsOneGroupCard()
    {
        QFETCH(int, code);
        QFETCH(QString, content);
        ManualClock clock;
        ProviderContainer &c = signedIn();
        // Both a full picture and a thumbnail are offered; the expected card shows that the
        // thumbnail is preferred.
        serve(obj(QStringLiteral("{\"name\":\"书友会\",\"headImage\":\"http://127.0.0.1:1/i.png\",\"headImageThumb\":\"http://127.0.0.1:1/t.png\"}")),
              code);
        QStringList locations;
        QList<QVariant> extras;
        // Stands in for the router: it notes the place and its argument and returns a finished
        // task with an empty result, so the share does not wait for a picker that never opens.
        ResponsiveNavigation::setRouterPush([&](QString location, QVariant extra) -> QCoro::Task<QVariant> {
            locations << location;
            extras << extra;
            return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
        });
        GroupQrPage &page = show(c, QStringLiteral("group_5"));
        QVERIFY(page.card()->shareButton());
        QTest::mouseClick(page.card()->shareButton(), Qt::LeftButton);
        TURN_COMPARE(locations, QStringList{QStringLiteral("/forward_selector")});
        const QVariantMap extra = extras.constFirst().toMap();
        QCOMPARE(extra.value(QStringLiteral("sourceSessionId")).toString(), QStringLiteral("group_5"));
        QCOMPARE(extra.value(QStringLiteral("isGroupSource")).toBool(), true);
        QCOMPARE(extra.value(QStringLiteral("forwardType")).toString(), QStringLiteral("single"));
        const QVariantList messages = extra.value(QStringLiteral("messages")).toList();
        QCOMPARE(messages.size(), 1);
        const QVariantMap m = messages.constFirst().toMap();
        // The clock has not been advanced since the tap, so its time now is the very time the
        // message was stamped with; id and both times derive from it.
        const qint64 now = clock.nowMs();
        QCOMPARE(m.value(QStringLiteral("id")).toInt(), 0);
        QCOMPARE(m.value(QStringLiteral("userId")).toString(), kMe);
        QCOMPARE(m.value(QStringLiteral("sendId")).toString(), kMe);
        QCOMPARE(m.value(QStringLiteral("recvId")).toString(), QString());
        QCOMPARE(m.value(QStringLiteral("sessionId")).toString(), QStringLiteral("group_5"));
        QCOMPARE(m.value(QStringLiteral("type")).toString(), QStringLiteral("GROUP_CARD"));
        QCOMPARE(m.value(QStringLiteral("messageType")).toInt(), 6);
        QCOMPARE(m.value(QStringLiteral("status")).toInt(), 1);
        QCOMPARE(m.value(QStringLiteral("isRead")).toBool(), true);
        QCOMPARE(m.value(QStringLiteral("isSelf")).toBool(), true);
        QCOMPARE(m.value(QStringLiteral("messageId")).toString(), QString::number(now));
        QCOMPARE(m.value(QStringLiteral("timestamp")).toLongLong(), now);
        QCOMPARE(m.value(QStringLiteral("sendTime")).toLongLong(), now);
        // These keys must be missing altogether, not present with a null value.
        QVERIFY(!m.contains(QStringLiteral("extraJson")));
        QVERIFY(!m.contains(QStringLiteral("seqNo")));
        // The content is compared as parsed objects, so key order does not matter, but the type
        // does: a groupId of "5" as text would not equal the number 5.
        QCOMPARE(obj(m.value(QStringLiteral("content")).toString()), obj(content));
    }

    // On the desktop the share's picker stands in a dialog of its own size, with the card to send.
    void shareOpensThePickerInItsDialog()
    {
        ProviderContainer &c = signedIn();
        serve(obj(QStringLiteral("{\"name\":\"书友会\"}")), 0);
        PageRegistry::instance().clearPageFactories();
        registerForwardSelectorRoute(PageRegistry::instance(), c);
        // The registry is shared by the whole process and its factory was registered with this
        // test's container. The guard also clears it when a failed check returns early.
        const auto unregister = qScopeGuard([] { PageRegistry::instance().clearPageFactories(); });
        GroupQrPage &page = show(c, QStringLiteral("group_5"), true, {1100, 760});
        QTest::mouseClick(page.card()->shareButton(), Qt::LeftButton);
        OverlayEntry *entry = nullptr;
        // The dialog arrives on a later turn, so the entry is looked up again on each one and kept
        // as soon as it is there.
        QVERIFY(testing::turnUntil([&] { return (entry = dialogtest::topEntry(h->window.get())) != nullptr; }));
        auto *picker = entry->findChild<ForwardSelectorPage *>();
        QVERIFY(picker);
        QCOMPARE(picker->size(), GroupQrRules::kShareDialogSize);
        QCOMPARE(picker->titleText(), QStringLiteral("选择聊天"));
    }

    void screenshots()
    {
        ProviderContainer &c = signedIn();
        serve(obj(QStringLiteral(R"({"name":"周末书友会","beautifulMark":"8888","isBfType":1})")));
        for (const bool dark : {false, true}) {
            // The theme belongs to the application, so it is set before the page is built and put
            // back to light after the loop.
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            GroupQrPage &page = show(c, QStringLiteral("5"));
            // The loaded card's layout settles on the next turn, as it would before a person sees it.
            QCoreApplication::processEvents();
            QVERIFY(testing::saveScreenshot(*h->window, QStringLiteral("group_qr_") + theme));
            const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
            // The rendered picture is written only when a target folder is named in the
            // environment; an ordinary run just takes the two window shots.
            if (!dir.isEmpty())
                QVERIFY(page.renderPicture().save(dir + QStringLiteral("/group_qr_picture_") + theme + ".png"));
            show(c, QStringLiteral("5"), false);
            QCoreApplication::processEvents();
            QVERIFY(testing::saveScreenshot(*h->window, QStringLiteral("group_qr_invite_off_") + theme));
        }
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }
};

// The macro creates the application object before the test object, which widgets and the clipboard
// rely on. The moc code is included after it because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestGroupQrPage)
#include "test_group_qr_page.moc"
