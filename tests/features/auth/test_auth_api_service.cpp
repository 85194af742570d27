/*
 * Checks AuthApiService against a fake HTTP service: what each operation sends, how the answers
 * become results, and what a failed call shows to the caller and in the toast. The largest part is
 * a table whose rows hold the call as a function, so that the fixture and its tokens exist before
 * the call starts; the recorded request is then compared with the row. Device values are not known
 * when the table is built, so rows carry placeholders that are replaced after the call. The other
 * tests vary the data of an answer, or the way it fails, for a single operation.
 */
#include "core/network/api_exception.h"
#include "features/auth/services/auth_api_service.h"
#include "support/rest_fixture.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <functional>

namespace {

// One operation as a row runs it; its result is checked elsewhere.
using Call = std::function<QCoro::Task<>()>;

// Turns a task with a result into one without, so that operations of different result types fit
// one column. The task is taken by value and so lives in the coroutine until the await ends; an
// exception from it still reaches whoever waits.
template<typename T>
QCoro::Task<> ignoring(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// Placeholders a row's body uses for the values secure storage hands out.
const QString kStoredCode = QStringLiteral("$storedCode");
const QString kStoredBrand = QStringLiteral("$storedBrand");

// Matches on values, not on key names, and looks at the top level only. With the code "abc",
// {"deviceCode": "$storedCode", "userName": "u1"} becomes {"deviceCode": "abc", "userName": "u1"}.
// The body is a copy, so the row's own data keeps its placeholders.
QJsonObject withStoredDevice(QJsonObject body, const QString &code, const QString &brand)
{
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (it.value() == QJsonValue(kStoredCode))
            it.value() = code;
        else if (it.value() == QJsonValue(kStoredBrand))
            it.value() = brand;
    }
    return body;
}

// The key under which the device code is stored. requests() uses it twice: its presence shows that
// a call read the device, and its value is the code that call must have sent.
QString guestKey()
{
    return SecureStorageHelper::_getKeyWithInstancePrefix(QStringLiteral("guest_uid"));
}

} // namespace

// Lets Qt Test keep a Call in a data column and fetch it again. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Call)

class TestAuthApiService final : public QObject {
    Q_OBJECT

private slots:
    void findUserById_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("rawPath");
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<bool>("found");
        QTest::newRow("numeric id") << "42" << QByteArray("/user/find/42")
                                    << QJsonValue(QJsonObject{{"nickName", "阿明"}}) << true;
        // Slashes, the question mark and the equals sign are percent-encoded while the dots stay,
        // so the whole text remains one segment and can neither leave /user/find/ nor start a
        // query.
        QTest::newRow("id is one path segment") << "1/../admin?x=1" << QByteArray("/user/find/1%2F..%2Fadmin%3Fx%3D1")
                                                << QJsonValue(QJsonObject{{"id", 1}}) << true;
        // An empty object counts as no user, just like null in the next row; neither makes the
        // call fail.
        QTest::newRow("empty data") << "7" << QByteArray("/user/find/7") << QJsonValue(QJsonObject{}) << false;
        QTest::newRow("null data") << "7" << QByteArray("/user/find/7") << QJsonValue(QJsonValue::Null) << false;
    }
    void findUserById()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, rawPath);
        QFETCH(QJsonValue, data);
        QFETCH(bool, found);
        RestFixture f;
        // Answers with 0 in the envelope where the other tests use 200; the call has to accept it
        // as success. The prefix match lets one handler serve every id, encoded or not.
        f.service.onPrefix("GET", QStringLiteral("/user/find/"),
                           [data](const FakeRequest &) { return FakeResponse::envelope(0, data); });
        const auto user = testing::waitFor(AuthApiService::findUserById(id));
        QCOMPARE(user.has_value(), found);
        // value(0) gives an empty request if none was recorded, so the comparison fails without
        // reading past the end of the list.
        QCOMPARE(f.service.requests().value(0).rawPath, rawPath);
    }

    // What each operation puts on the wire: method, target with its query,
    // the exact set of body keys, encryption, the token header, and whether
    // it read this installation's device code and brand.
    void requests_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("rawPath");
        QTest::addColumn<QJsonValue>("body"); // Undefined: no body at all
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<bool>("token");
        QTest::addColumn<bool>("readsDevice");

        using S = AuthApiService;
        // Qt Test takes row values by position, so this order must match the columns above. A row
        // that omits the last argument expects the device code to stay unread.
        const auto row = [](const char *name, Call call, const char *method, const char *rawPath,
                            QJsonValue body, bool encrypted, bool token, bool readsDevice = false) {
            QTest::newRow(name) << call << QByteArray(method) << QByteArray(rawPath) << body << encrypted << token
                                << readsDevice;
        };
        // Undefined is a different thing from JSON null, so it can mark a request that has no body
        // at all.
        const QJsonValue none(QJsonValue::Undefined);
        // The body login() sends when no device is given. The two placeholders stand for values
        // that exist only once the call has run.
        const QJsonObject fiveKeys{{"terminal", 2},
                                   {"deviceCode", kStoredCode},
                                   {"deviceBrand", kStoredBrand},
                                   {"userName", "u1"},
                                   {"password", "pw"}};

        row("login: five fixed keys, stored device",
            [] { return ignoring(S::login("u1", "pw")); }, "POST", "/login", fiveKeys, false, false, true);
        // Device values passed as nullopt fall back to the stored ones, while empty risk values
        // drop their keys, so the body equals that of the plain login.
        row("login: empty risk values are left out",
            [] { return ignoring(S::login("u1", "pw", std::nullopt, std::nullopt, QString(), QString(), QString())); },
            "POST", "/login", fiveKeys, false, false, true);
        // With both device values given, storage must not be touched, which is why the last flag
        // is false here.
        row("login: given device and all risk values",
            [] { return ignoring(S::login("u1", "pw", "dev-9", "Brand (x)", "risk-1", "SMS_CODE", "123456")); },
            "POST", "/login",
            QJsonObject{{"terminal", 2},
                        {"deviceCode", "dev-9"},
                        {"deviceBrand", "Brand (x)"},
                        {"userName", "u1"},
                        {"password", "pw"},
                        {"riskSessionId", "risk-1"},
                        {"verifyMethod", "SMS_CODE"},
                        {"smsCode", "123456"}},
            false, false, false);
        // The text message code travels as "code" here, while login() sends its own as "smsCode".
        row("loginSms", [] { return ignoring(S::loginSms("13800000000", "4321")); }, "POST", "/loginSms",
            QJsonObject{{"terminal", 2},
                        {"userName", "13800000000"},
                        {"deviceCode", kStoredCode},
                        {"deviceBrand", kStoredBrand},
                        {"code", "4321"}},
            false, false, true);
        row("getImgCaptcha", [] { return ignoring(S::getImgCaptcha()); }, "POST", "/captcha/img/code", none, false,
            false);
        // The arguments go in the query, id before code. The raw target is compared byte by byte,
        // so a change in their order would fail the row.
        row("verifyImgCaptcha", [] { return ignoring(S::verifyImgCaptcha("c1", "ab12")); }, "GET",
            "/captcha/img/vertify?id=c1&code=ab12", none, false, false);
        // This operation already returns a task without a result, so it needs no ignoring() around
        // it.
        row("sendSmsCaptcha", [] { return S::sendSmsCaptcha("13800000000", "c1", "ab12"); }, "POST",
            "/captcha/sms/code",
            QJsonObject{{"phone", "13800000000"}, {"id", "c1"}, {"code", "ab12"}, {"terminal", 2}}, false, false);
        // One number fills both phone and userName. The two invite rows share this body: three
        // spaces leave it unchanged, and " INV7 " adds inviteCode with the value INV7.
        const QJsonObject registerBody{{"phone", "13800000000"}, {"userName", "13800000000"}, {"code", "4321"},
                                       {"password", "pw"},       {"mode", "phone"},           {"terminal", 2}};
        row("register: blank invite code left out",
            [] { return ignoring(S::registerAccount("13800000000", "4321", "pw", "   ")); }, "POST", "/register",
            registerBody, false, false);
        QJsonObject invited = registerBody;
        invited.insert("inviteCode", "INV7");
        row("register: invite code trimmed",
            [] { return ignoring(S::registerAccount("13800000000", "4321", "pw", " INV7 ")); }, "POST", "/register",
            invited, false, false);
        // The caller gives the new password once and it is sent twice, as password and as
        // confirmPassword. The email key goes out empty and is not left out.
        row("resetPassword", [] { return S::resetPassword("13800000000", "4321", "npw"); }, "PUT", "/resetPwd",
            QJsonObject{{"phone", "13800000000"},
                        {"code", "4321"},
                        {"password", "npw"},
                        {"confirmPassword", "npw"},
                        {"email", ""},
                        {"mode", "phone"}},
            false, true);
        row("trustDevice", [] { return S::trustDevice("dev-9", "Brand (x)"); }, "POST", "/user/device/trust",
            QJsonObject{{"deviceCode", "dev-9"}, {"deviceBrand", "Brand (x)"}}, false, true);
        // Takes no arguments: both device values come from storage, so this row relies on the
        // placeholders as the plain login does.
        row("generateQrCode", [] { return ignoring(S::generateQrCode()); }, "POST", "/qrLogin/generate",
            QJsonObject{{"deviceCode", kStoredCode}, {"deviceBrand", kStoredBrand}}, false, false, true);
        // The question mark inside the code becomes %3F, so the only bare one in the target is the
        // one that starts the real query with pollToken.
        row("checkQrCodeStatus: code is one path segment",
            [] { return ignoring(S::checkQrCodeStatus("q/1?x", "pt-1")); }, "GET",
            "/qrLogin/status/q%2F1%3Fx?pollToken=pt-1", none, false, false);
        row("exchangeQrCode", [] { return ignoring(S::exchangeQrCode("q1", "pt-1", "auth-1")); }, "POST",
            "/qrLogin/exchange", QJsonObject{{"qrCode", "q1"}, {"pollToken", "pt-1"}, {"authCode", "auth-1"}}, false,
            false);
        row("scanQrCode", [] { return S::scanQrCode("q1"); }, "POST", "/qrLogin/scan", QJsonObject{{"qrCode", "q1"}},
            false, true);
        row("confirmQrCode", [] { return S::confirmQrCode("q1"); }, "POST", "/qrLogin/confirm",
            QJsonObject{{"qrCode", "q1"}}, false, true);
        row("cancelQrCode", [] { return S::cancelQrCode("q1"); }, "POST", "/qrLogin/cancel",
            QJsonObject{{"qrCode", "q1"}}, false, true);
        const QJsonObject risk{{"riskSessionId", "r1"}};
        row("sendRiskCaptcha", [] { return S::sendRiskCaptcha("r1"); }, "POST", "/login/risk/sendCaptcha", risk,
            false, true);
        row("requestOldDeviceVerify", [] { return S::requestOldDeviceVerify("r1"); }, "POST",
            "/login/risk/requestOldDeviceVerify", risk, false, true);
        row("checkRiskStatus: id is one path segment", [] { return ignoring(S::checkRiskStatus("r/1")); }, "GET",
            "/login/risk/status/r%2F1", none, false, true);
        row("confirmOldDeviceLogin", [] { return S::confirmOldDeviceLogin("r1"); }, "POST", "/login/risk/confirm",
            risk, false, true);
        row("rejectOldDeviceLogin", [] { return S::rejectOldDeviceLogin("r1"); }, "POST", "/login/risk/reject", risk,
            false, true);
        row("getSelfInfo", [] { return ignoring(S::getSelfInfo()); }, "GET", "/user/self", none, false, true);
        // As with resetPassword, the confirmation is filled in from the new password; the caller
        // does not pass it.
        row("modifyPassword", [] { return S::modifyPassword("old", "new", "4321"); }, "PUT", "/modifyPwd",
            QJsonObject{{"oldPassword", "old"}, {"newPassword", "new"}, {"confirmPassword", "new"}, {"captcha", "4321"}},
            false, true);
        // The closing flags are encrypted and then token, so this body must arrive encrypted and
        // with the token header. A plain body would fail the row even if its keys were right.
        row("setPayPassword", [] { return S::setPayPassword("135790", "4321"); }, "PUT", "/user/payPassword",
            QJsonObject{{"payPassword", "135790"}, {"captcha", "4321"}}, true, true);
        // Here terminal=2 joins the query, whereas the login and register rows carry it as a body
        // key.
        row("verifyOldPhone: query, no body", [] { return S::verifyOldPhone("13800000000", "4321"); }, "POST",
            "/user/verifyOldPhone?phone=13800000000&code=4321&terminal=2", none, false, true);
        row("bindPhone: query, no body", [] { return S::bindPhone("13900000000", "8765"); }, "POST",
            "/user/bindPhone?phone=13900000000&code=8765&terminal=2", none, false, true);
        row("changePhone: with old phone", [] { return S::changePhone("13800000000", "1111", "13900000000", "2222"); },
            "PUT", "/user/changePhone",
            QJsonObject{{"oldPhone", "13800000000"}, {"oldCode", "1111"}, {"newPhone", "13900000000"}, {"newCode", "2222"}},
            false, true);
        // Only oldPhone is dropped when it is empty; oldCode is still sent.
        row("changePhone: empty old phone left out", [] { return S::changePhone(QString(), "1111", "13900000000", "2222"); },
            "PUT", "/user/changePhone",
            QJsonObject{{"oldCode", "1111"}, {"newPhone", "13900000000"}, {"newCode", "2222"}}, false, true);
        // The caller's object goes out with the same keys and values, encrypted. updateUserSetting
        // further down passes its object on in the same way, but in the clear.
        row("updateProfile", [] { return S::updateProfile(QJsonObject{{"nickName", "阿明"}, {"sex", 1}}); }, "PUT",
            "/user/update", QJsonObject{{"nickName", "阿明"}, {"sex", 1}}, true, true);
        row("unregister: DELETE with a body", [] { return S::unregister("4321"); }, "DELETE", "/unregister",
            QJsonObject{{"code", "4321"}}, false, true);
        row("getRealNameInfo", [] { return ignoring(S::getRealNameInfo()); }, "GET", "/realname/auth/info", none,
            false, true);
        row("submitRealNameAuth", [] { return S::submitRealNameAuth(QJsonObject{{"realName", "张三"}}); }, "POST",
            "/realname/auth/submit", QJsonObject{{"realName", "张三"}}, false, true);
        row("updateUserSetting: not encrypted", [] { return S::updateUserSetting(QJsonObject{{"busyReply", "忙"}}); },
            "PUT", "/user/updateUserSetting", QJsonObject{{"busyReply", "忙"}}, false, true);
        // The id is text to the caller but a number on the wire: "42" is sent as 42.
        row("applyFriend", [] { return S::applyFriend("42", "你好", 3); }, "POST", "/friend/request/apply",
            QJsonObject{{"friendId", 42}, {"remark", "你好"}, {"source", 3}}, true, true);
        row("applyFriend: id that is no number goes as 0", [] { return S::applyFriend("abc", "", 1); }, "POST",
            "/friend/request/apply", QJsonObject{{"friendId", 0}, {"remark", ""}, {"source", 1}}, true, true);
    }
    void requests()
    {
        QFETCH(Call, call);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, rawPath);
        QFETCH(QJsonValue, body);
        QFETCH(bool, encrypted);
        QFETCH(bool, token);
        QFETCH(bool, readsDevice);

        RestFixture f;
        // Tokens are stored for every row, so a missing header shows that the operation left it
        // off, not that there was no token to send.
        f.storeTokens(QStringLiteral("tok-1"), QStringLiteral("ref-1"));
        // Any path is answered for all four verbs, so a call to a wrong address still completes
        // and shows up below as a mismatch in method or path. The answer is an object because some
        // operations fail on other data.
        for (const char *verb : {"GET", "POST", "PUT", "DELETE"})
            f.service.onPrefix(verb, QStringLiteral("/"), [](const FakeRequest &) {
                return FakeResponse::envelope(200, QJsonObject{{"ok", true}});
            });

        testing::waitFor(call());

        const QList<FakeRequest> sent = f.service.requests();
        // Exactly one request: a repeat or an extra lookup fails the row.
        QCOMPARE(sent.size(), 1);
        const FakeRequest &r = sent.first();
        QCOMPARE(r.method, method);
        QCOMPARE(r.rawPath, rawPath);
        QCOMPARE(r.hasHeader("accesstoken"), token);
        if (token)
            QCOMPARE(r.header("accesstoken"), QByteArray("tok-1"));

        // Reading the device code leaves it in the store, so the key must be there for rows that
        // read it and absent for the rest. This is checked before the test's own brand lookup
        // further down.
        QCOMPARE(f.store.values().contains(guestKey()), readsDevice);
        if (body.isUndefined()) {
            QVERIFY2(r.body.isEmpty(), r.body.constData());
            return;
        }
        QJsonValue received;
        if (encrypted) {
            // Gives nothing when the body was not encrypted, so the row stops here with its own
            // message.
            const auto plain = r.decryptedJson();
            QVERIFY2(plain.has_value(), "the body did not travel encrypted");
            received = *plain;
        } else {
            received = r.json();
        }
        QJsonObject expected = body.toObject();
        // This has to wait until after the call, because the code is in the store only once the
        // call has read it.
        if (readsDevice) {
            const QString brand = testing::waitFor(SecureStorageHelper::getDeviceBrandAsync());
            expected = withStoredDevice(expected, f.store.values().value(guestKey()), brand);
        }
        // The whole object is compared, so a key too many fails as surely as one missing. A body
        // that is not an object turns into an empty one here and does not match.
        QCOMPARE(received.toObject(), expected);
    }

    // Only a real JSON true counts, either as the data itself or under a "data" key inside it.
    // Values such as 1 or "yes" are not converted, and null or plain text gives false and not an
    // exception.
    void verifyImgCaptchaResult_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("object with data true") << QJsonValue(QJsonObject{{"data", true}}) << true;
        QTest::newRow("object with data as text") << QJsonValue(QJsonObject{{"data", "yes"}}) << false;
        QTest::newRow("object with data 1") << QJsonValue(QJsonObject{{"data", 1}}) << false;
        QTest::newRow("null data") << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("object without data") << QJsonValue(QJsonObject{{"ok", 1}}) << false;
        QTest::newRow("text") << QJsonValue("yes") << false;
    }
    void verifyImgCaptchaResult()
    {
        QFETCH(QJsonValue, data);
        QFETCH(bool, expected);
        RestFixture f;
        f.service.on("GET", QStringLiteral("/captcha/img/vertify"),
                     [data](const FakeRequest &) { return FakeResponse::envelope(200, data); });
        QCOMPARE(testing::waitFor(AuthApiService::verifyImgCaptcha("c1", "x")), expected);
    }

    // An object under "data" is unwrapped and becomes the result. Otherwise the outer object is
    // returned whole, so {"data": 5} comes back as {"data": 5}. Text gives no result, and the call
    // does not fail, unlike exchangeQrCode in the next test.
    void registerResult_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QJsonValue>("expected"); // Undefined: nothing
        const QJsonObject inner{{"accessToken", "a1"}, {"refreshToken", "r1"}};
        QTest::newRow("nested data object") << QJsonValue(QJsonObject{{"data", inner}}) << QJsonValue(inner);
        QTest::newRow("plain object") << QJsonValue(inner) << QJsonValue(inner);
        QTest::newRow("data that is no object")
            << QJsonValue(QJsonObject{{"data", 5}}) << QJsonValue(QJsonObject{{"data", 5}});
        QTest::newRow("text") << QJsonValue("ok") << QJsonValue(QJsonValue::Undefined);
    }
    void registerResult()
    {
        QFETCH(QJsonValue, data);
        QFETCH(QJsonValue, expected);
        RestFixture f;
        f.service.on("POST", QStringLiteral("/register"),
                     [data](const FakeRequest &) { return FakeResponse::envelope(200, data); });
        const auto result = testing::waitFor(AuthApiService::registerAccount("1", "2", "3"));
        QCOMPARE(result.has_value(), !expected.isUndefined());
        if (result)
            QCOMPARE(*result, expected.toObject());
    }

    // Object results: an object is the result, null data is nothing, anything else fails the call.
    void objectResult_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<int>("outcome"); // 1 object, 0 nothing, -1 failure
        QTest::newRow("object") << QJsonValue(QJsonObject{{"accessToken", "a"}}) << 1;
        QTest::newRow("null data") << QJsonValue(QJsonValue::Null) << 0;
        QTest::newRow("text") << QJsonValue("ok") << -1;
        QTest::newRow("list") << QJsonValue(QJsonArray{1}) << -1;
    }
    void objectResult()
    {
        QFETCH(QJsonValue, data);
        QFETCH(int, outcome);
        RestFixture f;
        f.service.on("POST", QStringLiteral("/qrLogin/exchange"),
                     [data](const FakeRequest &) { return FakeResponse::envelope(200, data); });
        // A thrown exception skips the checks in this block and is judged in the handler. If a row
        // marked -1 returned normally instead, the comparison would see 1 or 0 and fail.
        try {
            const auto result = testing::waitFor(AuthApiService::exchangeQrCode("q", "p", "a"));
            QCOMPARE(result.has_value() ? 1 : 0, outcome);
            if (result)
                QCOMPARE(*result, data.toObject());
        } catch (const ApiException &e) {
            QCOMPARE(outcome, -1);
            // Text and list must both end in this one general message, which says nothing of the
            // data that was received.
            QCOMPARE(e.message(), QStringLiteral("网络请求失败"));
        }
    }

    // A failed call reaches the caller as ApiException with the client's text,
    // and neither it nor the toast carries the address (code and poll token are in it).
    void failuresKeepTheAddressOut_data()
    {
        QTest::addColumn<FakeResponse>("response");
        QTest::addColumn<QString>("message");
        QTest::newRow("service error") << FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("二维码不存在"))
                                       << QStringLiteral("二维码不存在");
        // The reply has no body, so this text can only come from the client.
        QTest::newRow("maintenance") << FakeResponse::empty(503) << QStringLiteral("服务器正在维护中，请稍后再试");
        // An empty message leaves the wording open; the test still asks for some text. Qt's own
        // network error strings can contain the full URL, which makes this row and the next good
        // cases for the address check.
        QTest::newRow("not found") << FakeResponse::empty(404) << QString();
        QTest::newRow("dropped link") << FakeResponse::drop() << QString();
    }
    void failuresKeepTheAddressOut()
    {
        QFETCH(FakeResponse, response);
        QFETCH(QString, message);
        RestFixture f;
        f.service.onPrefix("GET", QStringLiteral("/qrLogin/status/"),
                           [response](const FakeRequest &) { return response; });
        QString caught;
        try {
            // Both arguments contain the word "secret", so one search finds either of them in a
            // text.
            testing::waitFor(AuthApiService::checkQrCodeStatus("qr-secret", "poll-secret"));
            // Reached only if the call returns normally. QFAIL records the failure and leaves the
            // test function; it does not throw into the handler below.
            QFAIL("the call did not fail");
        } catch (const ApiException &e) {
            caught = e.message();
        }
        QVERIFY(!caught.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(caught, message);
        // The exception text and the toast are two separate ways for the address to reach the
        // user, so both are searched, for the arguments and for the host.
        for (const QString &text : {caught, RestFixture::toastText()}) {
            QVERIFY2(!text.contains(QLatin1String("secret")), qPrintable(text));
            QVERIFY2(!text.contains(QLatin1String("127.0.0.1")), qPrintable(text));
        }
    }
};

QTEST_MAIN(TestAuthApiService)
#include "test_auth_api_service.moc"
