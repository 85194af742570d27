#include "shared/navigation/back_gesture.h"
#include "shared/navigation/desktop_nested_navigator.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/overlay_layer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

// Standing in for the router: a stack whose pages lie on top of one another.
class PageStack final : public QWidget, public PageNavigator {
public:
    explicit PageStack(QWidget *parent)
        : QWidget(parent)
    {
    }
    [[nodiscard]] bool canPop() const override { return pages.size() > 1; }
    void pop(const QVariant &) override
    {
        // Like the router's: gone once the events on their way to it are delivered.
        QWidget *top = pages.takeLast();
        top->hide();
        top->deleteLater();
    }
    void push(QWidget *page)
    {
        page->setParent(this);
        page->setGeometry(rect());
        page->show();
        pages.append(page);
    }
    QList<QWidget *> pages;
};

// A page with a field and a drawer, as the pages of the client are built.
QWidget *scaffoldPage(QLineEdit **field)
{
    auto *body = new QWidget;
    *field = new QLineEdit(body);
    auto *scaffold = new AppScaffold(body);
    scaffold->setEndDrawer(new QLabel(QStringLiteral("drawer")));
    return scaffold;
}

// A desktop window: the stack on the left, a pane on the right, each with a page
// of its own, plus a field that belongs to neither.
struct Window {
    Window(int rootDepth, int paneDepth)
    {
        window.resize(1000, 700);
        new BackGesture(window);
        root = new PageStack(&window);
        root->setGeometry(0, 0, 400, 700);
        for (int i = 0; i < rootDepth; ++i)
            root->push(scaffoldPage(&rootField));
        pane = new DesktopNestedNavigator(QStringLiteral("/about_us"), &window);
        pane->setGeometry(400, 0, 600, 600);
        for (int i = 1; i < paneDepth; ++i) {
            paneField = new QLineEdit;
            pushes.push_back(pane->pushPage(paneField));
        }
        loose = new QLineEdit(&window);
        loose->setGeometry(400, 650, 200, 30);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    [[nodiscard]] AppScaffold *topScaffold() const { return static_cast<AppScaffold *>(root->pages.last()); }

    // Outlives the window: the pane answers them as it goes.
    std::vector<QCoro::Task<QVariant>> pushes;
    QWidget window;
    PageStack *root = nullptr;
    DesktopNestedNavigator *pane = nullptr;
    QLineEdit *rootField = nullptr;
    QLineEdit *paneField = nullptr;
    QLineEdit *loose = nullptr;
};

} // namespace

class TestBackGesture final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { OverlayLayer::setAnimationsEnabled(false); }

    void oneStepBack_data()
    {
        QTest::addColumn<QString>("overlay"); // what is open over the window
        QTest::addColumn<bool>("drawer");
        QTest::addColumn<int>("rootDepth");
        QTest::addColumn<int>("paneDepth");
        QTest::addColumn<QString>("focus"); // root, pane, loose, nowhere
        QTest::addColumn<QString>("input"); // esc, back key, mouse (over the focus, else over `loose`)
        QTest::addColumn<bool>("overlayLeft");
        QTest::addColumn<bool>("drawerLeft");
        QTest::addColumn<int>("rootAfter");
        QTest::addColumn<int>("paneAfter");
        // What is on top goes first.
        QTest::newRow("Esc closes the dialog") << "dialog" << true << 2 << 2 << "pane" << "esc" << false << true << 2 << 2;
        QTest::newRow("the mouse closes a popover") << "popover" << false << 2 << 2 << "pane" << "mouse" << false << false << 2 << 2;
        QTest::newRow("the back key closes a sheet") << "sheet" << false << 2 << 1 << "root" << "back key" << false << false << 2 << 1;
        // Whatever lies beneath waits for the answer.
        QTest::newRow("a dialog asking for an answer stays") << "answer" << false << 2 << 2 << "pane" << "esc" << true << false << 2 << 2;
        QTest::newRow("the loading cover stays") << "cover" << false << 2 << 2 << "root" << "mouse" << true << false << 2 << 2;
        QTest::newRow("the drawer before its page") << "" << true << 2 << 2 << "root" << "esc" << false << false << 2 << 2;
        QTest::newRow("a drawer with the focus elsewhere") << "" << true << 1 << 2 << "pane" << "mouse" << false << false << 1 << 2;
        // Then the stack the user is in.
        QTest::newRow("Esc in the pane") << "" << false << 2 << 2 << "pane" << "esc" << false << false << 2 << 1;
        QTest::newRow("Esc in the stack") << "" << false << 2 << 2 << "root" << "esc" << false << false << 1 << 2;
        QTest::newRow("the mouse over the pane") << "" << false << 2 << 2 << "root" << "mouse pane" << false << false << 2 << 1;
        QTest::newRow("the back key in the stack") << "" << false << 2 << 2 << "root" << "back key" << false << false << 1 << 2;
        QTest::newRow("outside both, the pane's page") << "" << false << 1 << 2 << "loose" << "esc" << false << false << 1 << 1;
        QTest::newRow("no focus, the stack's page") << "" << false << 2 << 1 << "nowhere" << "esc" << false << false << 1 << 1;
        QTest::newRow("a stack's first page stays") << "" << false << 2 << 1 << "pane" << "mouse" << false << false << 1 << 1;
        QTest::newRow("nothing to close") << "" << false << 1 << 1 << "root" << "esc" << false << false << 1 << 1;
    }
    void oneStepBack()
    {
        QFETCH(QString, overlay);
        QFETCH(bool, drawer);
        QFETCH(int, rootDepth);
        QFETCH(int, paneDepth);
        QFETCH(QString, focus);
        QFETCH(QString, input);
        QFETCH(bool, overlayLeft);
        QFETCH(bool, drawerLeft);
        QFETCH(int, rootAfter);
        QFETCH(int, paneAfter);

        Window w(rootDepth, paneDepth);
        if (drawer)
            w.topScaffold()->openEndDrawer();
        QWidget *target = focus == QLatin1String("root") ? static_cast<QWidget *>(w.rootField)
            : focus == QLatin1String("pane")             ? (w.paneField ? w.paneField : w.pane->currentPage())
            : focus == QLatin1String("loose")            ? w.loose
                                                         : nullptr;
        if (target)
            target->setFocus();
        else if (QWidget *f = QApplication::focusWidget())
            f->clearFocus();

        OverlayEntry *entry = nullptr;
        if (!overlay.isEmpty()) {
            OverlayLayer *layer = OverlayLayer::of(&w.window);
            OverlayLayer::Options options;
            options.barrierDismissible = overlay != QLatin1String("answer");
            if (overlay == QLatin1String("popover"))
                entry = layer->showPopover(new QLabel(QStringLiteral("card")), QRect(50, 50, 200, 200), options);
            else if (overlay == QLatin1String("sheet"))
                entry = layer->showSheet(new QLabel(QStringLiteral("sheet")), 200, options);
            else if (overlay == QLatin1String("cover"))
                entry = layer->showCover(new QLabel(QStringLiteral("loading")), options);
            else
                entry = layer->showDialog(new QLabel(QStringLiteral("dialog")), QSize(300, 200), options);
            // The focus stays where the test put it, so the way up starts there.
            if (target)
                target->setFocus();
        }
        QPointer<OverlayEntry> shown(entry);

        QWidget *receiver = target ? target : &w.window;
        if (input == QLatin1String("esc"))
            QTest::keyClick(receiver, Qt::Key_Escape);
        else if (input == QLatin1String("back key"))
            QTest::keyClick(receiver, Qt::Key_Back);
        else if (input == QLatin1String("mouse pane"))
            QTest::mouseClick(w.pane->currentPage(), Qt::BackButton);
        else
            QTest::mouseClick(target ? target : w.loose, Qt::BackButton);

        QCOMPARE(!shown.isNull() && !shown->isClosed(), overlayLeft);
        QCOMPARE(w.topScaffold()->isEndDrawerOpen(), drawerLeft);
        QCOMPARE(int(w.root->pages.size()), rootAfter);
        QCOMPARE(w.pane->depth(), paneAfter);
        if (shown)
            shown->close();
    }

    // One step per press: neither the release nor the double-click event a second press brings adds one.
    void onePressOneStep()
    {
        Window w(4, 1);
        w.loose->setFocus();
        QTest::mouseClick(w.loose, Qt::BackButton);
        QCOMPARE(int(w.root->pages.size()), 3);
        QTest::mousePress(w.loose, Qt::BackButton);
        QTest::mouseDClick(w.loose, Qt::BackButton);
        QTest::mouseRelease(w.loose, Qt::BackButton);
        QCOMPARE(int(w.root->pages.size()), 2);
    }

    // The gesture belongs to its window: another window's back button moves nothing there.
    void otherWindowsAreLeftAlone()
    {
        Window w(2, 2);
        QLineEdit other;
        other.show();
        other.setFocus();
        QTest::mouseClick(&other, Qt::BackButton);
        QTest::keyClick(&other, Qt::Key_Escape);
        QCOMPARE(int(w.root->pages.size()), 2);
        QCOMPARE(w.pane->depth(), 2);
    }

    // Esc with a modifier is some other command.
    void modifiedEscIsNoBack()
    {
        Window w(2, 1);
        w.rootField->setFocus();
        QTest::keyClick(w.rootField, Qt::Key_Escape, Qt::ShiftModifier);
        QCOMPARE(int(w.root->pages.size()), 2);
    }
};

QTEST_MAIN(TestBackGesture)
#include "test_back_gesture.moc"
