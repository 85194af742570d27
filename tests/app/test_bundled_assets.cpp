// Every picture path and every ready-made icon name written in the client's
// sources is read out of the sources themselves and checked against what the
// build bundles, so a misspelt path or name fails here, not as a blank spot.
#include "core/theme/app_icon.h"
#include "features/auth/widgets/sign_in_kit.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>
#include <QTest>

namespace {

// One match from the sources: the captured text, and its place as "src/dir/file.cpp:12", so a
// failure message points straight at the line.
struct Literal {
    QString text;
    QString where;
};

// The pattern runs over each file as one string, so a match may span several lines. The group
// picks what is kept: 1, the default, is the pattern's first captured part, and 0 is the whole
// match.
QList<Literal> sourceLiterals(const QRegularExpression &pattern, int group = 1)
{
    QList<Literal> found;
    // ORVANE_SOURCE_DIR has to be a string literal, since it is joined to "/src" at compile time
    // and its length is measured below.
    QDirIterator it(QStringLiteral(ORVANE_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        auto matches = pattern.globalMatch(text);
        while (matches.hasNext()) {
            const auto m = matches.next();
            const int line = int(text.left(m.capturedStart()).count(QLatin1Char('\n'))) + 1;
            // Cuts off the source root and the slash after it. With the nine-character root
            // "/w/orvane", mid(10) turns "/w/orvane/src/a.cpp" into "src/a.cpp". The root is taken
            // to have no trailing slash.
            found.append({m.captured(group), path.mid(int(qstrlen(ORVANE_SOURCE_DIR)) + 1) + QLatin1Char(':') +
                                                 QString::number(line)});
        }
    }
    return found;
}

// Paths the code builds from a pattern, with every value the code fills in.
QHash<QString, QStringList> patternExpansions()
{
    // Sixteen paths: four digits, each single and doubled, each with and without "_Light", from
    // "1.png" to "44_Light.png".
    QStringList tabs;
    for (const QString &digit : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")})
        for (const QString &name : {digit, digit + digit})
            for (const QString &variant : {QString(), QStringLiteral("_Light")})
                tabs << QStringLiteral(":/assets/icons/tab/%1%2.png").arg(name, variant);
    QStringList tags;
    for (const QString &type : {QStringLiteral("vip"), QStringLiteral("svip"), QStringLiteral("zhizunvip")})
        tags << QStringLiteral(":/assets/images/default/%1.gif").arg(type);
    QStringList addMenu;
    for (const QString &name : {QStringLiteral("add_friend"), QStringLiteral("create_graop"), QStringLiteral("scan")})
        for (const QString &variant : {QString(), QStringLiteral("_Light")})
            addMenu << QStringLiteral(":/assets/icons/common/%1%2.png").arg(name, variant);
    QStringList attachments;
    for (const QString &name : {QStringLiteral("xiangce"), QStringLiteral("xiangji"), QStringLiteral("shipin"),
                                QStringLiteral("yuyin_tonghua"), QStringLiteral("mingpian"), QStringLiteral("shoucang"),
                                QStringLiteral("hongbao"), QStringLiteral("zhuanzhang")})
        for (const QString &variant : {QString(), QStringLiteral("_Light")})
            attachments << QStringLiteral(":/assets/icons/chat/%1%2.png").arg(name, variant);
    // These two are listed without a "_Light" twin, so they stay out of the loop. The whole list
    // is filed under the pattern with a single placeholder, so a name and its "_Light" together
    // stand for that one %1.
    QStringList menuIcons{QStringLiteral(":/assets/icons/chat/delete.png"), QStringLiteral(":/assets/icons/chat/xiazai.png")};
    for (const QString &name : {QStringLiteral("chehui"), QStringLiteral("duoxuan"), QStringLiteral("fuzhi"),
                                QStringLiteral("shoucang"), QStringLiteral("shoucang_icon"), QStringLiteral("yinyong"),
                                QStringLiteral("zhiding"), QStringLiteral("zhuanfa")})
        for (const QString &variant : {QString(), QStringLiteral("_Light")})
            menuIcons << QStringLiteral(":/assets/icons/chat/%1%2.png").arg(name, variant);
    QStringList levelIcons;
    for (const QString &name : {QStringLiteral("crown"), QStringLiteral("sun"), QStringLiteral("moon"), QStringLiteral("satr")})
        levelIcons << QStringLiteral(":/assets/icons/common/%1.png").arg(name);
    // The keys are looked up by exact text, so each must be spelt just as the literal stands in
    // the client's sources, prefix included. The values must follow the code too: a value missing
    // here is a picture that goes unchecked.
    return {
        {QStringLiteral(":/assets/icons/chat/%1%2.png"), attachments},
        {QStringLiteral(":/assets/icons/chat/%1.png"), menuIcons},
        {QStringLiteral(":/assets/icons/common/%1%2.png"), addMenu},
        {QStringLiteral(":/assets/icons/common/%1.png"), levelIcons},
        {QStringLiteral(":/assets/icons/tab/%1%2.png"), tabs},
        {QStringLiteral(":/assets/images/default/%1.gif"), tags},
    };
}

// "assets/x.png", "/assets/x.png" and ":/assets/x.png" all name the bundled ":/assets/x.png".
QString resourcePath(QString path)
{
    // A loop, because a resource path has two characters to lose: ":/assets/x.png" drops the
    // colon, then the slash, and gets both back in front.
    while (path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return QStringLiteral(":/") + path;
}

} // namespace

// The first two slots start from the source text, the third from an enum and the last from the
// bundled resources. Those that scan also require a minimum number of finds, so an empty scan
// cannot pass.
class TestBundledAssets final : public QObject {
    Q_OBJECT

private slots:
    void everyPicturePathResolvesToABundledPicture()
    {
        // A quoted path under assets/, or any resource path, that ends in a picture's extension.
        static const QRegularExpression picture(
            QStringLiteral(R"re("((?::/|/)?assets/[^"\s]*|:/[^"\s]*)\.(?:png|gif|jpe?g|webp|svg)")re"));
        // Group 0, because the pattern's own group stops before the extension. The price is that
        // the surrounding quotes come along.
        const QList<Literal> literals = sourceLiterals(picture, 0);
        QVERIFY2(literals.size() > 10, "the scan found almost nothing; is ORVANE_SOURCE_DIR right?");
        const auto expansions = patternExpansions();
        QStringList failures;
        for (const Literal &literal : literals) {
            // Takes off the two quotes: a nine-character match such as ":/a.png" with its quotes
            // gives mid(1, 7).
            const QString text = literal.text.mid(1, literal.text.size() - 2);
            QStringList paths{text};
            // A percent sign marks a path with placeholders, which names no file itself. It is
            // swapped for its listed expansions, or reported once if it has none.
            if (text.contains(QLatin1Char('%'))) {
                if (!expansions.contains(text)) {
                    failures << literal.where + QStringLiteral(": ") + text +
                                    QStringLiteral(" is built from values; list them in patternExpansions()");
                    continue;
                }
                paths = expansions.value(text);
            }
            for (const QString &path : paths) {
                QImageReader reader(resourcePath(path));
                // canRead() only looks at the start of the data, while read() decodes a picture,
                // so a damaged file fails as well as a missing one. The Qt image plugin for the
                // format must also be available to the test.
                if (!reader.canRead() || reader.read().isNull())
                    failures << literal.where + QStringLiteral(": ") + path;
            }
        }
        // Failures are gathered first and checked once, so a single run names every bad path.
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    void everyIconNameIsInTheFont()
    {
        // The names handed to the icon helper or to a camera button, in the same statement.
        static const QRegularExpression call(QStringLiteral(R"re((?:AppIcon::\w+|cameraRoundButton)\(([^;]*);)re"));
        // Picks the name-like literals out of a captured call: lower-case letters, digits and
        // underscores inside QStringLiteral. A name held in a variable is not seen by this scan.
        static const QRegularExpression name(QStringLiteral(R"re(QStringLiteral\("([a-z0-9_]+)"\))re"));
        static const QRegularExpression objectName(QStringLiteral(R"re(^[a-z]+[A-Z])re"));
        // Keeps group 1, the text from the opening bracket to the next semicolon, line breaks
        // included. The place reported is therefore where the call starts, which may be a line or
        // more above the name.
        const QList<Literal> calls = sourceLiterals(call);
        QVERIFY(calls.size() > 5);
        QStringList failures;
        int names = 0;
        for (const Literal &c : calls) {
            auto it = name.globalMatch(c.text);
            while (it.hasNext()) {
                const QString n = it.next().captured(1);
                // Camera buttons carry an object name ("scanTorch") before the icon's.
                if (objectName.match(n).hasMatch())
                    continue;
                ++names;
                if (!AppIcon::has(n))
                    failures << c.where + QStringLiteral(": ") + n;
            }
        }
        // Counts uses, not distinct names; it fails if the calls are still found but the names
        // inside them no longer match.
        QVERIFY(names > 10);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // The sign-in pages choose icons by enum value, so those names are checked through
    // symbolIconName() instead of by scanning calls.
    void everySignInSymbolIsInTheFont()
    {
        // Relies on the enum's values being consecutive, with phone the lowest and help the
        // highest. A symbol added outside that range is not visited until these bounds are
        // changed.
        for (int s = int(signin::Symbol::phone); s <= int(signin::Symbol::help); ++s) {
            const QString n = signin::symbolIconName(signin::Symbol(s));
            QVERIFY2(AppIcon::has(n), qPrintable(QStringLiteral("symbol %1: \"%2\"").arg(s).arg(n)));
        }
    }

    void everyIconPictureHasBothThemesOrReadsOnBoth()
    {
        // A dark-theme icon without a light one must be one the pages use in both themes.
        const QStringList sharedAcrossThemes{
            QStringLiteral(":/assets/icons/chat/audio.png"),  QStringLiteral(":/assets/icons/chat/delete.png"),
            QStringLiteral(":/assets/icons/chat/xiazai.png"), QStringLiteral(":/assets/icons/common/search.png"),
            QStringLiteral(":/assets/icons/common/crown.png"), QStringLiteral(":/assets/icons/common/sun.png"),
            QStringLiteral(":/assets/icons/common/moon.png"), QStringLiteral(":/assets/icons/common/satr.png"),
            QStringLiteral(":/assets/icons/common/checkbox_tick.png"),
        };
        // Walks the resources compiled into the test, so a new icon is checked even before any
        // source mentions it.
        QDirIterator it(QStringLiteral(":/assets/icons"), {QStringLiteral("*.png")}, QDir::Files,
                        QDirIterator::Subdirectories);
        QStringList failures;
        int seen = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            ++seen;
            if (path.endsWith(QStringLiteral("_Light.png")))
                continue;
            // chopped(4) removes ".png", so "tab/1.png" leads to "tab/1_Light.png".
            const QString light = path.chopped(4) + QStringLiteral("_Light.png");
            if (!QFile::exists(light) && !sharedAcrossThemes.contains(path))
                failures << path;
        }
        // Light pictures count here too, since the counter goes up before they are skipped.
        QVERIFY(seen > 40);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }
};

int main(int argc, char *argv[])
{
    // qExec() returns the number of failed tests, which becomes the exit code: zero only when all
    // pass.
    QApplication app(argc, argv);
    TestBundledAssets test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_bundled_assets.moc"
