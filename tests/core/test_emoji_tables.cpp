/*
 * Checks the emoji table, the maps built from it and the bundled animation that belongs to each
 * code. Names lead to codes, codes to characters and to asset paths, and the slots follow these
 * routes forwards and back, with unknown names giving an empty path. The last two slots feed the
 * paths to a LottieService and look at the rendered pixels, the render counter and the answer to
 * bad paths. They use local services, so neither depends on what was rendered before.
 */
#include "core/common/emoji_tables.h"
#include "core/common/lottie_service.h"

#include <QTest>

// The emoji table, its derived maps and every bundled animation.
class TestEmojiTables final : public QObject {
    Q_OBJECT
private slots:
    void tableHoldsTheFiftyInPickerOrder()
    {
        const QStringList names = EmojiPickerTables::_emoTextList();
        QCOMPARE(names.size(), 50);
        QCOMPARE(names.mid(0, 3), (QStringList{u"憨笑"_qs, u"媚眼"_qs, u"开心"_qs}));
        // Taking everything from index 46 yields exactly four names, which pins the end of the
        // list as well as its order.
        QCOMPARE(names.mid(46), (QStringList{u"咖啡"_qs, u"心碎"_qs, u"满分"_qs, u"睡觉"_qs}));
        QCOMPARE(names.at(29), u"踩"_qs);
        QCOMPARE(emojiNameToCodeMap().entries().at(31), qMakePair(u"胜利"_qs, u"270c_fe0f"_qs));
        // The keys come back in picker order, so this map has to keep the order of insertion; a
        // sorted map would fail.
        QCOMPARE(emojiNameToCharMap().keys(), names);
        // Two names sharing a character would collapse into one key, so a size of 50 also shows
        // that the characters are distinct.
        QCOMPARE(emojiCharToCodeMap().size(), 50);
        // A fresh list each time: changing one leaves the table alone.
        QStringList copy = EmojiPickerTables::_emoTextList();
        copy.clear();
        QCOMPARE(EmojiPickerTables::_emoTextList().size(), 50);
    }

    void codeToChar_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("utf16Length");
        // A code point above U+FFFF takes a surrogate pair in UTF-16, hence length 2 for a single
        // character.
        QTest::newRow("astral") << u"1f600"_qs << u"\U0001F600"_qs << 2;
        QTest::newRow("bmp with selector") << u"270c_fe0f"_qs << u"\u270C\uFE0F"_qs << 2;
        // The pair takes two units and the selector one more, 3 in total; the underscore in the
        // code separates the code points.
        QTest::newRow("astral with selector") << u"1f590_fe0f"_qs << u"\U0001F590\uFE0F"_qs << 3;
        QTest::newRow("bmp") << u"2615"_qs << u"\u2615"_qs << 1;
    }
    void codeToChar()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QFETCH(int, utf16Length);
        // The leading colons reach the free function, which this slot hides by having the same
        // name.
        const QString character = ::codeToChar(code);
        QCOMPARE(character, expected);
        QCOMPARE(character.size(), utf16Length);
    }

    void everyCharacterLeadsBackToItsCode()
    {
        for (const auto &[name, code] : emojiNameToCodeMap().entries()) {
            const QString character = emojiNameToCharMap().value(name);
            QCOMPARE(character, ::codeToChar(code));
            // The lookup uses the full character with its selector, so a code such as 270c_fe0f
            // survives the round trip whole.
            QCOMPARE(emojiCharToCodeMap().value(character), code);
        }
        QCOMPARE(emojiNameToCharMap().value(u"手掌"_qs), u"\U0001F590\uFE0F"_qs);
        // The bare characters without the selector are not emoji of the table.
        QVERIFY(!emojiCharToCodeMap().contains(u"\u270C"_qs));
        QVERIFY(!emojiCharToCodeMap().contains(u"\U0001F590"_qs));
    }

    void lottiePathOfAName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("two code points") << u"胜利"_qs << u"assets/emojis/270c_fe0f.json"_qs;
        QTest::newRow("bmp") << u"咖啡"_qs << u"assets/emojis/2615.json"_qs;
        QTest::newRow("one character name") << u"踩"_qs << u"assets/emojis/1f44e.json"_qs;
        QTest::newRow("unknown name") << u"不存在"_qs << QString();
        // The lookup takes names alone; passing the emoji itself gives no path, although the table
        // knows the character.
        QTest::newRow("a character, not a name") << u"\U0001F600"_qs << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void lottiePathOfAName()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QCOMPARE(EmojiPickerTables::_getEmojiLottiePath(name), path);
    }

    void everyAnimationLoadsAndRestsOnAVisibleFrame()
    {
        LottieService service;
        for (const auto &entry : emojiNameToCodeMap().entries()) {
            const QString path = emojiLottiePathForCode(entry.second);
            const auto info = service.info(path);
            QVERIFY2(info.has_value(), qPrintable(path));
            QVERIFY(info->frameCount > 1);
            QVERIFY(info->duration.count() > 0);
            // The size is in logical pixels and the ratio scales it: 24 * 2.0 gives 48 real pixels
            // a side.
            const QImage last = service.finalFrame(path, QSize(24, 24), 2.0);
            QCOMPARE(last.size(), QSize(48, 48));
            // Of 48 * 48 = 2304 pixels, more than 288 and fewer than all 2304 must have some
            // coverage.
            int painted = 0;
            for (int y = 0; y < last.height(); ++y)
                for (int x = 0; x < last.width(); ++x)
                    painted += qAlpha(last.pixel(x, y)) > 0 ? 1 : 0;
            // Shapes, not a stray pixel, and not a filled square either.
            QVERIFY2(painted > last.width() * last.height() / 8, qPrintable(path));
            QVERIFY2(painted < last.width() * last.height(), qPrintable(path));
        }
    }

    void framesAreRenderedOnceAndFailuresRemembered()
    {
        LottieService service;
        const QString path = emojiLottiePathForCode(u"1f600"_qs);
        (void)service.finalFrame(path, QSize(24, 24), 1.0);
        (void)service.frame(path, 3, QSize(24, 24), 1.0);
        const qint64 renders = service.renderCount();
        // The counter starts at 0 with the fresh service, so the two requests above cost one
        // render each. Repeating them must leave it unchanged.
        QCOMPARE(renders, 2);
        (void)service.finalFrame(path, QSize(24, 24), 1.0);
        (void)service.frame(path, 3, QSize(24, 24), 1.0);
        QCOMPARE(service.renderCount(), renders);
        // Another ratio is another picture.
        QCOMPARE(service.frame(path, 3, QSize(24, 24), 2.0).size(), QSize(48, 48));
        // The ratio is part of what identifies a cached frame. Ignoring it would return the 24 px
        // picture where 48 px is wanted.
        QCOMPARE(service.renderCount(), renders + 1);

        // A file that does not exist, a path climbing out with two dots and an absolute path are
        // answered alike: no info and a null image.
        for (const QString &bad : {u"assets/emojis/nope.json"_qs, u"assets/../secret.json"_qs, u"/etc/passwd"_qs}) {
            QVERIFY(!service.info(bad).has_value());
            QVERIFY(service.frame(bad, 0, QSize(24, 24), 1.0).isNull());
        }
    }
};

QTEST_GUILESS_MAIN(TestEmojiTables)
#include "test_emoji_tables.moc"
