/*
 * Tests the profile card by itself, without the page around it, feeding it JSON profiles through
 * setProfile(). show() places a header in a host window and returns it; the tests then read its
 * labels and badges by accessor or object name, or click its parts. Clicks are judged by the
 * header's own signals and by their effects: the level dialog on the overlay layer, the clipboard
 * and the toast. The header is updated in place by later setProfile() calls, which some tests rely
 * on.
 */
#include "features/profile/widgets/level_dialog.h"
#include "features/profile/widgets/me_profile_header.h"
#include "shared/widgets/overlay_layer.h"
#include "shared/widgets/vip_name_text.h"
#include "support/page_host.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Malformed text does not fail here: fromJson() gives a null document and object() an empty
// object, so a typing error in a test reads as an empty profile.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

QString labelText(QWidget *root, const char *name)
{
    auto *label = root->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<none>");
}

} // namespace

class TestMeProfileHeader final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;

    // The header is a child of the window, which owns it, so the reference is valid as long as
    // that window. The size is set before the profile, from the size hint of a header without
    // data.
    MeProfileHeader &show(const std::optional<QJsonObject> &profile)
    {
        (void)h->signIn();
        QWidget *window = h->newWindow(QSize(360, 300));
        auto *header = new MeProfileHeader(window);
        header->setGeometry(20, 40, 320, header->sizeHint().height());
        header->setProfile(profile);
        window->show();
        testing::settleEvents();
        return *header;
    }

    // Null when there is no layer, no entry or an entry with other content, so the same call
    // serves to check that the dialog opened and that it closed.
    static LevelDialog *openDialog(QWidget *window)
    {
        OverlayLayer *layer = OverlayLayer::find(window);
        OverlayEntry *top = layer ? layer->topEntry() : nullptr;
        return top ? qobject_cast<LevelDialog *>(top->content()) : nullptr;
    }

private slots:
    void init() { h = std::make_unique<PageHost>(); }
    void cleanup() { h.reset(); }

    void defaultsWithoutAProfile()
    {
        MeProfileHeader &header = show(std::nullopt);
        QCOMPARE(header.nameText()->name(), QStringLiteral("未设置昵称"));
        QCOMPARE(labelText(&header, "meIdText"), QStringLiteral("ID:"));
        QCOMPARE(labelText(&header, "meLevelPill"), QStringLiteral("LV.1"));
        QVERIFY(!header.premiumMark()->isVisible());
        QVERIFY(!header.tierBadge());
        // Without any counts the row still shows one star; it is never empty.
        QCOMPARE(header.levelIcons()->icons(), QList<OwnProfileRules::LevelIcon>{OwnProfileRules::LevelIcon::star});
    }

    // A new profile updates the card in place: the badges follow the flags.
    void badgesFollowTheProfile()
    {
        // The flag and the tier come as text here, and the next profile gives its tier as a
        // number; both forms must work.
        MeProfileHeader &header = show(json(R"({"nickName":"小明","isBfType":"1","memberLevel":"3","beautifulMark":"888"})"));
        QVERIFY(header.premiumMark()->isVisible());
        QVERIFY(header.tierBadge());
        QCOMPARE(header.tierBadge()->type(), QStringLiteral("zhizunvip"));
        QCOMPARE(labelText(&header, "meIdText"), QStringLiteral("ID:888"));
        QWidget *levelRow = header.levelRow();
        header.setProfile(json(R"({"nickName":"小红","memberLevel":2})"));
        // The same pointer as before: the row was updated, not built anew.
        QCOMPARE(header.levelRow(), levelRow);
        QCOMPARE(header.nameText()->name(), QStringLiteral("小红"));
        QCOMPARE(header.tierBadge()->type(), QStringLiteral("svip"));
        // The second profile has no isBfType, and the mark goes. A profile replaces the former one
        // and is not merged into it.
        QVERIFY(!header.premiumMark()->isVisible());
        header.setProfile(json(R"({"nickName":"小红"})"));
        QVERIFY(!header.tierBadge());
    }

    // The level row opens the dialog, the ID row copies: neither is a tap on the card.
    void rowsAnswerForThemselves()
    {
        MeProfileHeader &header = show(json(R"({"nickName":"小明","userId":"100","userLevel":4,"memberLevel":1,
            "levelCrownCount":1,"levelStarCount":2})"));
        // The spies are connected before the first click and never cleared, so each size below is
        // the total up to that point.
        QSignalSpy taps(&header, &MeProfileHeader::tapped);
        QSignalSpy edits(&header, &MeProfileHeader::editTapped);

        QTest::mouseClick(header.levelRow(), Qt::LeftButton, {}, QPoint(10, 10));
        LevelDialog *dialog = openDialog(header.window());
        QVERIFY(dialog);
        QCOMPARE(taps.size(), 0);
        QCOMPARE(labelText(dialog, "levelTitle"), QStringLiteral("我的等级"));
        QCOMPARE(labelText(dialog, "levelId"), QStringLiteral("ID:  100"));
        QCOMPARE(labelText(dialog, "levelCurrent"), QStringLiteral("当前等级：Lv.4"));
        // Member level 1 is already a tier and gets the VIP text; the days follow from user level
        // 4.
        QCOMPARE(labelText(dialog, "levelAcceleration"), QStringLiteral("\u26A1\uFE0F VIP用户3倍加速中"));
        QCOMPARE(labelText(dialog, "levelDays"), QStringLiteral("距离下次升级还有4天"));
        dialog->doneButton()->click();
        // The dialog leaves over the event loop, so its end is waited for before the next click.
        TURN_VERIFY(!openDialog(header.window()));

        QTest::mouseClick(header.idRow(), Qt::LeftButton, {}, QPoint(5, 5));
        // The bare id is copied, without the "ID:" shown in front of it.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("100"));
        QCOMPARE(PageHost::toastText(), QStringLiteral("ID已复制"));
        QCOMPARE(taps.size(), 0);

        QTest::mouseClick(header.editButton(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(edits.size(), 1);
        QCOMPARE(taps.size(), 0);

        // Four pixels above the card's lower edge, away from the rows that answer for themselves.
        // The avatar does not keep its click, so together they make two taps.
        QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(header.width() / 2, header.cardRect().bottom() - 4));
        QTest::mouseClick(header.avatar(), Qt::LeftButton, {}, QPoint(48, 48));
        QCOMPARE(taps.size(), 2);
    }

    void plainDialogForNoTier()
    {
        MeProfileHeader &header = show(json(R"({"nickName":"小明"})"));
        QTest::mouseClick(header.levelRow(), Qt::LeftButton, {}, QPoint(10, 10));
        LevelDialog *dialog = openDialog(header.window());
        QVERIFY(dialog);
        // No memberLevel means no tier and the plain text; a missing userLevel counts as 1, which
        // gives 2 days.
        QCOMPARE(labelText(dialog, "levelAcceleration"), QStringLiteral("\u26A1\uFE0F 升级加速中"));
        QCOMPARE(labelText(dialog, "levelCurrent"), QStringLiteral("当前等级：Lv.1"));
        QCOMPARE(labelText(dialog, "levelDays"), QStringLiteral("距离下次升级还有2天"));
    }

    // A frame that is no web address is drawn only when it is a bundled asset.
    void frameNeverReadsALocalFile()
    {
        MeProfileHeader &header = show(json(R"({"nickName":"a","avatarAccessory":"/etc/passwd"})"));
        QVERIFY(!header.avatar()->hasFrame());
        header.setProfile(json(R"({"nickName":"a","avatarAccessory":"assets/icons/common/crown.png"})"));
        QVERIFY(header.avatar()->hasFrame());
        // Begins with assets/ but climbs out of it through "..", so checking the prefix alone
        // would not be enough.
        header.setProfile(json(R"({"nickName":"a","avatarAccessory":"assets/../../etc/x.png"})"));
        QVERIFY(!header.avatar()->hasFrame());
    }
};

QTEST_MAIN(TestMeProfileHeader)
#include "test_me_profile_header.moc"
