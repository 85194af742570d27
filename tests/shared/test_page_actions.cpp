#include "shared/widgets/page_actions.h"

#include "core/common/toast_util.h"
#include "core/network/api_exception.h"
#include "support/wait_for.h"

#include <QCoroSignal>
#include <QPointer>
#include <QTest>

#include <memory>
#include <stdexcept>

Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

enum class Key { save, remove };

QString nameOf(Key key)
{
    return key == Key::save ? QStringLiteral("save") : QStringLiteral("remove");
}

// Stands for the service: a request waits on it until the test answers or refuses.
class Gate final : public QObject {
    Q_OBJECT
public:
    void open(int answer)
    {
        value = answer;
        emit opened();
    }
    void refuse(std::exception_ptr why)
    {
        failure = std::move(why);
        emit opened();
    }

    int value = 0;
    std::exception_ptr failure;
    int made = 0;
    bool resumed = false;

signals:
    void opened();
};

QCoro::Task<int> waitOn(Gate *gate)
{
    ++gate->made;
    co_await qCoro(gate, &Gate::opened);
    gate->resumed = true;
    if (gate->failure)
        std::rethrow_exception(gate->failure);
    co_return gate->value;
}

QCoro::Task<> refuseAtOnce(std::exception_ptr why)
{
    std::rethrow_exception(why);
    co_return;
}

// A page as the pages hold it: the helper a member, its busy marks reported to the page.
class Page final : public QWidget {
public:
    explicit Page(QWidget *parent)
        : QWidget(parent)
    {
        actions.onBusyChanged([this](Key key, bool busy) { busyLog << nameOf(key) + QLatin1String(busy ? "+" : "-"); });
    }

    PageActions<Key> actions{this};
    QStringList busyLog;
    QList<int> done;
    int failed = 0;
};

QString toastText()
{
    const ToastWidget *toast = ToastUtil::currentToast();
    return toast ? toast->message() : QString();
}

const ActionToasts kSave{QStringLiteral("保存成功"), QStringLiteral("保存失败: ")};

} // namespace

class TestPageActions final : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    QPointer<Page> page;

    bool runSave(Gate &gate, Key key = Key::save)
    {
        Page *p = page;
        return p->actions.run(
            key, [&gate] { return waitOn(&gate); }, kSave, [p](int v) { p->done << v; }, [p] { ++p->failed; });
    }

private slots:
    void init()
    {
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        window->show();
        ToastUtil::navigatorKey().attach(window.get());
        page = new Page(window.get());
    }
    void cleanup()
    {
        ToastUtil::navigatorKey().detach();
        window.reset();
    }

    // A second start of a busy key is refused before anything is sent; other keys run beside it.
    void busyKeyRefusesASecondStart()
    {
        Gate save;
        Gate remove;
        QVERIFY(runSave(save));
        QVERIFY(page->actions.isBusy(Key::save));
        QVERIFY(!runSave(save));
        QCOMPARE(save.made, 1);
        QVERIFY(runSave(remove, Key::remove));
        QCOMPARE(page->busyLog, QStringList({"save+", "remove+"}));

        save.open(7);
        QTRY_COMPARE(page->done, QList<int>{7});
        QCOMPARE(toastText(), QStringLiteral("保存成功"));
        QVERIFY(!page->actions.isBusy(Key::save));
        QVERIFY(page->actions.isBusy(Key::remove));
        QVERIFY(page->actions.isAnyBusy());
        QCOMPARE(page->busyLog, QStringList({"save+", "remove+", "save-"}));

        Gate again;
        QVERIFY(runSave(again));
        QCOMPARE(again.made, 1);
        remove.open(1);
        again.open(2);
        QTRY_COMPARE(page->done, QList<int>({7, 1, 2}));
        QVERIFY(!page->actions.isAnyBusy());
    }

    void failureToast_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<std::exception_ptr>("why");
        QTest::addColumn<bool>("atOnce");
        QTest::addColumn<QString>("toast");
        QTest::newRow("service refusal")
            << "修改失败: " << std::make_exception_ptr(ApiException(QStringLiteral("群名称已存在"))) << false
            << "修改失败: 群名称已存在";
        QTest::newRow("local failure") << "保存失败: " << std::make_exception_ptr(std::runtime_error("无法写入文件"))
                                       << false << "保存失败: 无法写入文件";
        QTest::newRow("not a std::exception") << "操作失败: " << std::make_exception_ptr(42) << false
                                              << "操作失败: unknown error";
        QTest::newRow("refused before any wait")
            << "创建失败: " << std::make_exception_ptr(ApiException(QStringLiteral("网络不通"))) << true
            << "创建失败: 网络不通";
    }
    // The failure toast is the prefix and the error's own text; the key is free again afterwards.
    void failureToast()
    {
        QFETCH(QString, prefix);
        QFETCH(std::exception_ptr, why);
        QFETCH(bool, atOnce);
        Page *p = page;
        Gate gate;
        const ActionToasts toasts{QStringLiteral("成功"), prefix};
        const auto onDone = [p](int v) { p->done << v; };
        const auto onFailed = [p] { ++p->failed; };
        if (atOnce) {
            QVERIFY(p->actions.run(Key::save, [why] { return refuseAtOnce(why); }, toasts, [p] { p->done << 0; },
                                   onFailed));
        } else {
            QVERIFY(p->actions.run(Key::save, [&gate] { return waitOn(&gate); }, toasts, onDone, onFailed));
            QVERIFY(p->actions.isBusy(Key::save));
            gate.refuse(why);
        }
        QTRY_COMPARE(p->failed, 1);
        QFETCH(QString, toast);
        QCOMPARE(toastText(), toast);
        QVERIFY(p->done.isEmpty());
        QVERIFY(!p->actions.isBusy(Key::save));
        QCOMPARE(p->busyLog, QStringList({"save+", "save-"}));

        Gate retry;
        QVERIFY(runSave(retry));
        retry.open(3);
        QTRY_COMPARE(p->done, QList<int>{3});
    }

    void pageGoneMidRequest_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<bool>("outlives");
        QTest::addColumn<QString>("toast");
        QTest::newRow("answered") << true << false << "";
        QTest::newRow("refused") << false << false << "";
        QTest::newRow("answered, outcome outlives the page") << true << true << "保存成功";
        QTest::newRow("refused, outcome outlives the page") << false << true << "保存失败: 网络不通";
    }
    // The page is deleted while its request runs: when the answer comes nothing of it is touched
    // (the steps would write into the freed page), and no toast speaks for a page no longer there
    // unless the outcome outlives it.
    void pageGoneMidRequest()
    {
        QFETCH(bool, succeeds);
        QFETCH(bool, outlives);
        ActionToasts toasts = kSave;
        toasts.outlivesPage = outlives;
        Gate gate;
        int guardedCalls = 0;
        bool stepRan = false;
        Page *p = page;
        auto guarded = p->actions.guard([p, &guardedCalls] {
            p->busyLog << QStringLiteral("guarded");
            return ++guardedCalls;
        });
        QVERIFY(p->actions.run(
            Key::save,
            [&gate, guarded] {
                return [](Gate *gate, decltype(guarded) step) -> QCoro::Task<int> {
                    const int value = co_await waitOn(gate);
                    co_return value + step();
                }(&gate, guarded);
            },
            toasts,
            [p, &stepRan](int v) {
                stepRan = true;
                p->done << v;
            },
            [p, &stepRan] {
                stepRan = true;
                ++p->failed;
            }));
        QCOMPARE(guarded(), 1);
        delete p;
        QVERIFY(!page);
        if (succeeds)
            gate.open(5);
        else
            gate.refuse(std::make_exception_ptr(ApiException(QStringLiteral("网络不通"))));
        QTRY_VERIFY(gate.resumed);
        testing::settleEvents();
        QVERIFY(!stepRan);
        QCOMPARE(guardedCalls, 1);
        QFETCH(QString, toast);
        QCOMPARE(toastText(), toast);
    }

    // A held key covers the page's own step before the request (a dialog): busy throughout,
    // released when the hold is dropped or when the request it was handed to ends.
    void holdCoversTheStepBeforeTheRequest()
    {
        Page *p = page;
        {
            PageActions<Key>::Hold held = p->actions.hold(Key::save);
            QVERIFY(held && held.pageAlive());
            QVERIFY(!p->actions.hold(Key::save));
            Gate refused;
            QVERIFY(!runSave(refused));
            QCOMPARE(refused.made, 0);
        }
        QCOMPARE(p->busyLog, QStringList({"save+", "save-"}));

        Gate gate;
        PageActions<Key>::Hold held = p->actions.hold(Key::save);
        QVERIFY(p->actions.run(std::move(held), [&gate] { return waitOn(&gate); }, kSave,
                               [p](int v) { p->done << v; }));
        QVERIFY(!held);
        QVERIFY(p->actions.isBusy(Key::save));
        QVERIFY(!p->actions.run(PageActions<Key>::Hold(), [&gate] { return waitOn(&gate); }, kSave));
        gate.open(4);
        QTRY_COMPARE(p->done, QList<int>{4});
        QCOMPARE(p->busyLog, QStringList({"save+", "save-", "save+", "save-"}));
    }

    // A hold kept in a coroutine frame outlives the page: it says so, and dropping it is harmless.
    void holdOutlivesThePage()
    {
        Page *p = page;
        PageActions<Key>::Hold held = p->actions.hold(Key::save);
        delete p;
        QVERIFY(held);
        QVERIFY(!held.pageAlive());
        held.reset();
        QVERIFY(!held);
    }

    // The page's step may close the page or start the same key again: the key is released first,
    // and nothing after the step touches the page.
    void stepMayCloseThePageOrStartAgain()
    {
        Page *p = page;
        Gate first;
        Gate second;
        bool restarted = false;
        QVERIFY(p->actions.run(Key::save, [&first] { return waitOn(&first); }, kSave, [p, &second, &restarted](int) {
            restarted = p->actions.run(Key::save, [&second] { return waitOn(&second); }, kSave,
                                       [p](int) { delete p; });
        }));
        first.open(1);
        QTRY_VERIFY(restarted);
        second.open(2);
        QTRY_VERIFY(!page);
        testing::settleEvents();
        QCOMPARE(toastText(), QStringLiteral("保存成功"));
    }

    // start() takes no key: each call runs, however many are under way.
    void startIsNeverRefused()
    {
        Page *p = page;
        Gate a;
        Gate b;
        p->actions.start([&a] { return waitOn(&a); }, {QString(), QStringLiteral("操作失败: ")},
                         [p](int v) { p->done << v; });
        p->actions.start([&b] { return waitOn(&b); }, {QString(), QStringLiteral("操作失败: ")},
                         [p](int v) { p->done << v; });
        QCOMPARE(a.made + b.made, 2);
        QVERIFY(!p->actions.isAnyBusy());
        b.open(2);
        a.open(1);
        QTRY_COMPARE(p->done, QList<int>({2, 1}));
        QVERIFY(p->busyLog.isEmpty());
        // An empty success text shows nothing.
        QVERIFY(!ToastUtil::currentToast());
    }
};

QTEST_MAIN(TestPageActions)
#include "test_page_actions.moc"
