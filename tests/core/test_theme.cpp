/*
 * Checks the two themes, the settings kept in the secure store, and how both reach the running
 * application. A ProviderContainer loads the settings from an in-memory store that each test gets
 * anew, a change is written back to it, and ThemeController carries the theme mode and font scale
 * on to QApplication. Loads and writes are answered through the event loop, so tests turn it
 * before they look at the store. The application's palette, font and style sheet are shared by all
 * tests in the process.
 */
#include "core/common/feedback_util.h"
#include "core/common/provider_container.h"
#include "core/network/secure_storage_helper.h"
#include "core/network/secure_store.h"
#include "core/theme/app_settings_providers.h"
#include "core/theme/app_themes.h"
#include "core/theme/theme_controller.h"
#include "l10n/app_localizations.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QCheckBox>
#include <QStyleOptionButton>
#include <QLabel>
#include <QToolButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

// Colours a child from its own palette whenever that changes, as pages do.
class ColouringPage final : public QWidget {
public:
    using QWidget::QWidget;
    QToolButton *link = new QToolButton(this);

protected:
    // Setting the link's palette sends a change event to the link and not to this page, so the
    // handler does not call itself again.
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() != QEvent::PaletteChange)
            return;
        // Starts from the link's own palette and replaces a single role. Once set, that role no
        // longer follows the parent, so it has to be written again at each palette change or it
        // would keep the old theme's colour.
        QPalette p = link->palette();
        p.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
        link->setPalette(p);
    }
};

class TestTheme final : public QObject {
    Q_OBJECT

    MemorySecureStore *_store = nullptr;

    // Until every read and write the store was asked for has answered and its caller has gone on.
    [[nodiscard]] bool waitForStore()
    {
        // An operation counts as pending for as long as it is a child of the store. With none
        // started yet this is true at once, so callers first make sure that the reads have begun.
        // False means that five seconds were not enough.
        const bool answered = testing::turnUntil([this]() { return _store->findChildren<SecureStoreOp *>().isEmpty(); },
                                                 std::chrono::seconds(5));
        // An answered operation may go before the wait on it resumes; that resumption is queued.
        QCoreApplication::sendPostedEvents();
        return answered;
    }

private slots:
    void init()
    {
        // Keeps an instance id set in the surrounding shell out of the tests.
        qunsetenv("ORVANE_INSTANCE_ID");
        // Qt Test calls this before each row as well as each plain test, so no stored value or
        // operation count carries over.
        _store = new MemorySecureStore(this);
        SecureStorageHelper::setStore(_store);
        // These flags are static and would otherwise keep what an earlier test set.
        FeedbackUtil::resetState();
    }
    void cleanup()
    {
        // The helper has to let go of the store before it is deleted, or it would be left with a
        // dangling pointer.
        SecureStorageHelper::setStore(nullptr);
        delete _store;
        _store = nullptr;
    }

    void palettes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("card");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("divider");
        QTest::addColumn<QColor>("medium");
        // QColor built from a plain 0xRRGGBB number ignores the missing alpha byte and is opaque,
        // so these compare equal to fully opaque palette colours.
        QTest::newRow("dark") << true << QColor(0x222438) << QColor(0x3A3C54) << QColor(Qt::white) << QColor(0x2D2E40)
                              << QColor(0xADB3CC);
        QTest::newRow("light") << false << QColor(Qt::white) << QColor(0xF5F7FA) << QColor(0x222438)
                               << QColor(0xF5F5F5) << QColor(0x9092AB);
    }
    void palettes()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, window);
        QFETCH(QColor, card);
        QFETCH(QColor, text);
        QFETCH(QColor, divider);
        QFETCH(QColor, medium);
        const AppTheme &theme = dark ? AppThemes::darkTheme() : AppThemes::lightTheme();
        const QPalette p = theme.palette();
        QCOMPARE(theme.isDark, dark);
        QCOMPARE(p.color(QPalette::Window), window);
        QCOMPARE(p.color(QPalette::Base), window);
        QCOMPARE(p.color(QPalette::WindowText), text);
        QCOMPARE(p.color(QPalette::Text), text);
        QCOMPARE(p.color(QPalette::AlternateBase), card);
        QCOMPARE(p.color(QPalette::Mid), divider);
        QCOMPARE(p.color(QPalette::PlaceholderText), medium);
        // The highlight is the same in both themes, so it has no column of its own.
        QCOMPARE(p.color(QPalette::Highlight), QColor(0x4F81FF));
        QCOMPARE(theme.appBarBackground, window);
        QCOMPARE(theme.largeBodyPixelSize, 16);
        QCOMPARE(theme.mediumBodyPixelSize, 14);
        QCOMPARE(theme.fontFamilies.first(), QStringLiteral("Microsoft YaHei"));
        QCOMPARE(theme.fontFamilies.last(), QStringLiteral("sans-serif"));

        // A widget under the palette reads the matching extension.
        QWidget w;
        // The palette is set on this one widget and the application's is left alone, so the
        // lookups below have to go by the widget's own palette.
        w.setPalette(p);
        QCOMPARE(isDarkMode(&w), dark);
        QCOMPARE(themeExt(&w).isDark, dark);
        QCOMPARE(themeExt(&w).otherBubbleColor, card);
        QCOMPARE(themeExt(&w).otherTextColor, text);
        QCOMPARE(themeExt(&w).selfTextColor, QColor(Qt::white));
        QCOMPARE(themeExt(&w).surfaceColor, card);
        QCOMPARE(themeExt(&w).subTextColor, medium);

        // The generated style sheet carries the scaled text sizes.
        QVERIFY(theme.styleSheet(1.5).contains(QStringLiteral("font-size: 24px")));
        // The sizes are the base sizes times the scale: 16 * 1.5 = 24 for large body text and 14 *
        // 1.5 = 21 for medium.
        QVERIFY(theme.styleSheet(1.5).contains(QStringLiteral("font-size: 21px")));
        // The font follows the medium size: 14 * 2.0 = 28.
        QCOMPARE(theme.font(2.0).pixelSize(), 28);
    }

    void accentGradient()
    {
        // The order of the colours counts, as the lists are compared item by item. The outer
        // parentheses keep the commas in the braces from splitting the macro's arguments.
        QCOMPARE(AppThemes::accentGradient(), (QList<QColor>{QColor(0x56E37E), QColor(0x3BC6D9), QColor(0x3877FF)}));
    }

    void assetPath_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("hasLight");
        QTest::addColumn<QString>("path");
        QTest::newRow("dark with variant") << true << true << "assets/images/auth/lock.png";
        // The suffix needs both a light theme and an existing light variant; the other three
        // combinations share the plain file.
        QTest::newRow("light with variant") << false << true << "assets/images/auth/lock_Light.png";
        QTest::newRow("dark without variant") << true << false << "assets/images/auth/lock.png";
        QTest::newRow("light without variant") << false << false << "assets/images/auth/lock.png";
    }
    void assetPath()
    {
        QFETCH(bool, dark);
        QFETCH(bool, hasLight);
        QFETCH(QString, path);
        const AppThemeExtension &ext = (dark ? AppThemes::darkTheme() : AppThemes::lightTheme()).ext;
        QCOMPARE(ext.getAssetPath(QStringLiteral("lock"), hasLight), path);
    }

    void extensionLerp()
    {
        const AppThemeExtension &dark = AppThemes::darkTheme().ext;
        const AppThemeExtension &light = AppThemes::lightTheme().ext;
        // Each channel is blended on its own and halves round up: red is (58 + 245) / 2 = 151.5,
        // which gives 152 or 0x98, and blue is (84 + 250) / 2 = 167 or 0xA7.
        const AppThemeExtension half = dark.lerp(&light, 0.5);
        // A flag cannot be blended, and at exactly one half it already has the target's value.
        QCOMPARE(half.isDark, false);
        // #3A3C54 and #F5F7FA meet half-way.
        QCOMPARE(half.otherBubbleColor, QColor(0x98, 0x9A, 0xA7));
        QCOMPARE(dark.lerp(&light, 1.0), light);
        // Without a target the extension comes back unchanged, whatever the fraction.
        QCOMPARE(dark.lerp(nullptr, 0.7), dark);
    }

    // Every setting: the value read from its key, and the text written back on a change.
    void storedSettings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("readAs");
        QTest::addColumn<QString>("written");
        // In each row the text written differs from the value read before it, so the write-back
        // check cannot pass on a setter that did nothing.
        QTest::newRow("theme light") << "theme_mode" << "light" << "light" << "system";
        QTest::newRow("theme system") << "theme_mode" << "system" << "system" << "dark";
        // Mode names are matched with their case, so "Light" is unknown and the default stays.
        QTest::newRow("theme unknown keeps dark") << "theme_mode" << "Light" << "dark" << "light";
        QTest::newRow("theme empty keeps dark") << "theme_mode" << "" << "dark" << "light";
        // A null string stands for a key that was never stored, while the empty string in the row
        // above is stored as it is. The test tells them apart with isNull().
        QTest::newRow("theme absent keeps dark") << "theme_mode" << QString() << "dark" << "light";
        QTest::newRow("vibration false") << "feedback_vibration" << "false" << "false" << "true";
        // Just the exact text "true" switches a setting on; other stored text, such as "TRUE" or
        // "1", reads as off. An absent key leaves the default, which is on.
        QTest::newRow("vibration upper case is off") << "feedback_vibration" << "TRUE" << "false" << "true";
        QTest::newRow("sound digit is off") << "feedback_sound" << "1" << "false" << "true";
        QTest::newRow("sound true") << "feedback_sound" << "true" << "true" << "false";
        QTest::newRow("sound absent keeps on") << "feedback_sound" << QString() << "true" << "false";
        QTest::newRow("notification false") << "notification_sound" << "false" << "false" << "true";
        QTest::newRow("notification absent keeps on") << "notification_sound" << QString() << "true" << "false";
        QTest::newRow("font scale") << "font_size_scale" << "1.25" << "1.25" << "0.9";
        QTest::newRow("font scale unparsable") << "font_size_scale" << "abc" << "1" << "1.1";
        // A scale of zero would leave the text without a size, so it falls back to 1 just as
        // unparsable text does.
        QTest::newRow("font scale zero") << "font_size_scale" << "0" << "1" << "1.1";
    }
    void storedSettings()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, readAs);
        QFETCH(QString, written);
        if (!stored.isNull())
            _store->setValue(key, stored);
        ProviderContainer ref;
        // Turns the setting under test into text, so that one table serves modes, switches and
        // numbers. QString::number drops trailing zeros, which is why a scale of 1.0 is expected
        // as "1".
        const auto read = [&]() -> QString {
            if (key == QLatin1String("theme_mode"))
                return themeModeName(themeModeProvider(ref).value());
            if (key == QLatin1String("font_size_scale"))
                return QString::number(fontSizeScaleProvider(ref).value());
            StateProvider<bool> &p = key == QLatin1String("feedback_vibration") ? feedbackVibrationProvider(ref)
                                     : key == QLatin1String("feedback_sound")   ? feedbackSoundProvider(ref)
                                                                                : notificationSoundProvider(ref);
            return p.value() ? QStringLiteral("true") : QStringLiteral("false");
        };
        (void)read();
        // The first read() set the loading off. Without this check waitForStore() could find
        // nothing pending yet and return before the reads had started.
        QTRY_VERIFY(_store->operationCount() >= 5);
        QVERIFY(waitForStore());
        QCOMPARE(read(), readAs);

        if (key == QLatin1String("theme_mode"))
            themeModeProvider(ref).setValue(*themeModeFromName(written));
        else if (key == QLatin1String("font_size_scale"))
            fontSizeScaleProvider(ref).setValue(written.toDouble());
        else if (key == QLatin1String("feedback_vibration"))
            feedbackVibrationProvider(ref).setValue(written == QLatin1String("true"));
        else if (key == QLatin1String("feedback_sound"))
            feedbackSoundProvider(ref).setValue(written == QLatin1String("true"));
        else
            notificationSoundProvider(ref).setValue(written == QLatin1String("true"));
        // The new value shows at once, while the write reaches the store later; hence the plain
        // compare here and the retrying one below.
        QCOMPARE(read(), written);
        QTRY_COMPARE(_store->values().value(key), written);
    }

    void feedbackSettersCopyIntoFeedbackUtil()
    {
        ProviderContainer ref;
        // The flags are checked with no turn of the event loop in between, so the setters must
        // copy their value on the spot.
        feedbackVibrationProvider(ref).setValue(false);
        feedbackSoundProvider(ref).setValue(false);
        notificationSoundProvider(ref).setValue(false);
        QVERIFY(!FeedbackUtil::hapticEnabled());
        QVERIFY(!FeedbackUtil::clickSoundEnabled());
        QVERIFY(!FeedbackUtil::messageSoundEnabled());
        notificationSoundProvider(ref).setValue(true);
        QVERIFY(FeedbackUtil::messageSoundEnabled());

        // Loading a stored "false" goes through the setter, so the flag follows too.
        _store->setValue(QStringLiteral("feedback_sound"), QStringLiteral("false"));
        // Drops what the setters above left in the flags, so that the outcome below comes from the
        // load.
        FeedbackUtil::resetState();
        // A second container has loaded nothing yet, so it reads the store afresh instead of
        // reusing the values held by the first.
        ProviderContainer other;
        (void)feedbackSoundProvider(other);
        QTRY_VERIFY(!FeedbackUtil::clickSoundEnabled());
    }

    // A choice made while the stored value is still being read is not overwritten by it.
    void choiceDuringReadWins()
    {
        _store->setValue(QStringLiteral("theme_mode"), QStringLiteral("light"));
        ProviderContainer ref;
        StateProvider<ThemeMode> &mode = themeModeProvider(ref);
        // Set before the event loop turns, so the read begun by the line above has not been
        // answered yet.
        mode.setValue(ThemeMode::system);
        QVERIFY(waitForStore());
        QCOMPARE(mode.value(), ThemeMode::system);
        // The store must end with the choice too, or the old "light" would be back at the next
        // start.
        QCOMPARE(_store->values().value(QStringLiteral("theme_mode")), QStringLiteral("system"));
    }

    void controllerFollowsModeAndScale()
    {
        ProviderContainer ref;
        // Declared after the container, so it is destroyed first and does not outlive the
        // providers it follows. The check below shows that the constructor applies the theme by
        // itself, before any change.
        ThemeController controller(ref, *qApp);
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0x222438));
        themeModeProvider(ref).setValue(ThemeMode::light);
        QVERIFY(controller.isAnimating());
        // The palette passes through blended colours during the change, so the final ones are
        // compared after the animation has ended.
        QTRY_VERIFY(!controller.isAnimating());
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(controller.currentTheme().isDark, false);
        fontSizeScaleProvider(ref).setValue(1.5);
        // A new scale takes effect at once, without an animation: 14 * 1.5 = 21 for the font, and
        // 24 for large text in the style sheet.
        QCOMPARE(QApplication::font().pixelSize(), 21);
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("font-size: 24px")));
    }

    // Shown widgets, a styled label among them, follow a switch made while
    // they are on screen, and colours a page sets on its children on a
    // palette change stay those of the new theme.
    void controllerRethemesShownWidgets()
    {
        ProviderContainer ref;
        ThemeController controller(ref, *qApp);
        QWidget window;
        // Owned by the window, as the label is by the page, so neither is deleted by hand.
        auto &page = *new ColouringPage(&window);
        auto *label = new QLabel(QStringLiteral("x"), &page);
        label->setProperty("textStyle", QStringLiteral("bodyLarge"));
        window.resize(200, 100);
        window.show();
        // The switch has to meet widgets that are really on screen, so the test waits for the
        // window to be exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(isDarkMode(&page));
        themeModeProvider(ref).setValue(ThemeMode::light);
        QTRY_VERIFY(!controller.isAnimating());
        QCOMPARE(page.palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(!isDarkMode(&page));
        QVERIFY(!isDarkMode(label));
        // Compared with the page's present colour and not a fixed one: had the last palette change
        // not reached the page's handler, the link would still have a colour from before.
        QCOMPARE(page.link->palette().color(QPalette::WindowText), page.palette().color(QPalette::WindowText));
        // Going back shows that the colours set on the way to light do not stick.
        themeModeProvider(ref).setValue(ThemeMode::dark);
        QTRY_VERIFY(!controller.isAnimating());
        QVERIFY(isDarkMode(&page));
        QVERIFY(isDarkMode(label));
        QCOMPARE(page.link->palette().color(QPalette::WindowText), page.palette().color(QPalette::WindowText));
    }

    void localisation_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("supported");
        QTest::newRow("zh") << "zh" << true;
        QTest::newRow("en") << "en" << true;
        // Case is ignored, and the loaded object reports the code in lower case.
        QTest::newRow("upper case") << "ZH" << true;
        QTest::newRow("fr") << "fr" << false;
        // "iw" is the old code for Hebrew. It is mapped to "he", which is not among the supported
        // languages, so it is refused like "fr".
        QTest::newRow("deprecated iw is he") << "iw" << false;
    }
    void localisation()
    {
        QFETCH(QString, code);
        QFETCH(bool, supported);
        QCOMPARE(AppLocalizations::isSupported(code), supported);
        QVERIFY(!AppLocalizations::shouldReload());
        if (supported) {
            QCOMPARE(AppLocalizations::load(code).languageCode(), code.toLower());
            // Supported rows end here; the rest runs for codes that must be refused.
            return;
        }
        try {
            (void)AppLocalizations::load(code);
            QFAIL("an unsupported locale loaded");
        } catch (const std::invalid_argument &e) {
            // The message has to name the code as the caller gave it, so "iw" and not "he".
            QVERIFY(QString::fromUtf8(e.what()).contains(code));
        }
        QCOMPARE(AppLocalizations::canonicalLanguage(QStringLiteral("iw")), QStringLiteral("he"));
        // A locale with a region is accepted on the strength of its language.
        QVERIFY(AppLocalizations::isSupported(QLocale(QLocale::Chinese, QLocale::China)));
    }

    // An unticked check box shows its frame against the page in both themes; a ticked one
    // fills with the accent.
    void checkBoxFrameShows_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void checkBoxFrameShows()
    {
        QFETCH(bool, dark);
        const AppTheme &theme = dark ? AppThemes::darkTheme() : AppThemes::lightTheme();
        // The style sheet and palette go to the whole application, since the box takes its look
        // from there.
        AppThemes::apply(*qApp, theme);
        QWidget page;
        // Fills the page with its palette's window colour, against which the contrast below is
        // measured.
        page.setAutoFillBackground(true);
        page.resize(120, 40);
        auto *box = new QCheckBox(QStringLiteral("信任"), &page);
        box->move(10, 10);
        box->resize(box->sizeHint());
        // The page is never shown, and showing is what would normally polish a widget. Without
        // polishing, the style's rules might not be in force when the indicator is measured.
        page.ensurePolished();
        box->ensurePolished();
        QStyleOptionButton option;
        option.initFrom(box);
        // The style answers in the box's own coordinates. Adding the box's position makes them the
        // page's, which are those of the rendered image.
        const QRect indicator =
            box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).translated(box->pos());
        QVERIFY(!indicator.isEmpty());
        const auto shot = [&page]() {
            QImage image(page.size(), QImage::Format_ARGB32);
            page.render(&image);
            return image;
        };
        const QColor background = theme.palette().color(QPalette::Window);
        QImage image = shot();
        // Takes the strongest difference and not the average: the frame is thin and most of the
        // indicator has the page's colour, so an average would hide it. Lightness runs from 0 to
        // 255.
        int contrast = 0;
        for (int y = indicator.top(); y <= indicator.bottom(); ++y)
            for (int x = indicator.left(); x <= indicator.right(); ++x)
                contrast = std::max(contrast, qAbs(image.pixelColor(x, y).lightness() - background.lightness()));
        QVERIFY2(contrast > 50, qPrintable(QString::number(contrast)));
        box->setChecked(true);
        // The first image is a copy from before the tick, so the page has to be rendered again.
        image = shot();
        // Beside the tick, inside the frame.
        const QColor fill = image.pixelColor(indicator.left() + 3, indicator.top() + 3);
        // The hue may differ by less than 12 degrees, which leaves room for shading, and the
        // saturation limit keeps out greys, for which a hue says nothing.
        QVERIFY2(qAbs(fill.hue() - theme.primaryColor.hue()) < 12 && fill.saturation() > 150, qPrintable(fill.name()));
        // The theme belongs to the application and would outlast this test, so the dark one is put
        // back.
        AppThemes::apply(*qApp, AppThemes::darkTheme());
    }

    void failedReadKeepsDefaults()
    {
        // Set before the container exists, so that the very first reads already fail.
        _store->setError(QStringLiteral("locked"));
        ProviderContainer ref;
        (void)themeModeProvider(ref);
        // Failed operations count as well. Touching the theme provider alone is enough to bring
        // the count to five.
        QTRY_VERIFY(_store->operationCount() >= 5);
        QVERIFY(waitForStore());
        // A failed read must leave the same defaults as an absent key: dark theme, sounds on and a
        // scale of 1.
        QCOMPARE(themeModeProvider(ref).value(), ThemeMode::dark);
        QCOMPARE(feedbackSoundProvider(ref).value(), true);
        QCOMPARE(fontSizeScaleProvider(ref).value(), 1.0);
    }
};

// Widgets, palettes and fonts need a full QApplication, which this macro creates and the GUI-less
// one does not.
QTEST_MAIN(TestTheme)
#include "test_theme.moc"
