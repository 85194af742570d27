/*
 * Checks the cipher helpers and the request and response hooks built on them. `CryptoUtil` turns
 * text into Base64 cipher text and back, using a key that the tests install and remove;
 * `CryptoInterceptor` decides by path which bodies to encrypt and finds the encrypted parts of a
 * reply. The two treat a missing key differently: the helper hands the text back, the interceptor
 * throws. `init` puts the key back before each test, so tests that remove it do not affect the
 * next.
 */
#include "core/network/api_exception.h"
#include "core/network/crypto_interceptor.h"
#include "core/network/crypto_util.h"
#include "support/test_key.h"

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

QJsonObject objectOf(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Takes an object or an array; another kind of value would be encrypted as an empty array.
QString encryptedJson(const QJsonValue &value)
{
    const QByteArray text = value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // The key is passed in rather than taken from the installed one. Qt Test calls a _data
    // function before `init`, so the response rows are built right after a test that removed the
    // key.
    return *CryptoUtil::encryptWith(testkey::material(), QString::fromUtf8(text));
}

} // namespace

class TestCrypto final : public QObject {
    Q_OBJECT

private slots:
    // Runs before each data row as well as each plain test.
    void init() { testkey::install(); }
    void cleanupTestCase() { testkey::uninstall(); }

    void ciphertextLengths_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<int>("base64Length");
        // Padding always adds at least one byte: 2 bytes become 16, and Base64 turns 16 bytes into
        // 24 characters.
        QTest::newRow("empty object: one padding block") << "{}" << 24;
        // Already a whole block, so padding adds another: 32 bytes, or 44 characters.
        QTest::newRow("16 bytes: a full extra block") << R"({"content":"ab"})" << 44;
        QTest::newRow("15 bytes fit one block") << R"({"content":"a"})" << 24;
        // Only 11 characters but 17 bytes in UTF-8, since each of the three ideographs takes 3, so
        // it needs two blocks.
        QTest::newRow("multibyte text counts bytes") << R"({"c":"中文字"})" << 44;
    }
    void ciphertextLengths()
    {
        QFETCH(QString, plain);
        QFETCH(int, base64Length);
        const QString cipher = CryptoUtil::encryptAES(plain);
        QCOMPARE(cipher.size(), base64Length);
        QCOMPARE(CryptoUtil::decryptAES(cipher), plain);
    }

    void decryptFailuresYieldInput_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("not base64") << "abc!!";
        QTest::newRow("plain word") << "abc";
        QTest::newRow("not whole blocks") << "AAAAAAAAAAAAAAAAAAAAAAA=";
        // 32 bytes are two whole blocks, so this gets past the Base64 and length checks and fails
        // only once decrypted.
        QTest::newRow("bad padding") << QString::fromLatin1(QByteArray(32, 'x').toBase64());
        QTest::newRow("empty") << "";
    }
    void decryptFailuresYieldInput()
    {
        QFETCH(QString, input);
        // Failure is reported by returning the input itself, not an empty string or an error.
        QCOMPARE(CryptoUtil::decryptAES(input), input);
    }

    void malformedUtf8IsReplaced()
    {
        // Encrypted from raw bytes, because a QString could not carry this invalid UTF-8 into the
        // cipher.
        const QString cipher = *CryptoUtil::encryptBytesWith(testkey::material(), QByteArray("\xff\xfe ok"));
        const QString plain = CryptoUtil::decryptAES(cipher);
        // Differing from the input shows that bad UTF-8 does not count as a failed decryption: the
        // readable part survives and the rest becomes replacement characters.
        QVERIFY(plain != cipher);
        QVERIFY(plain.endsWith(QStringLiteral(" ok")));
        QVERIFY(plain.contains(QChar::ReplacementCharacter));
    }

    void missingKeyLeavesTextAlone()
    {
        testkey::uninstall();
        QVERIFY(!CryptoUtil::isConfigured());
        QCOMPARE(CryptoUtil::encryptAES(QStringLiteral("{}")), QStringLiteral("{}"));
        // A key of the wrong length counts as no key at all. The IV set beside it has 16
        // characters, so the key is what decides.
        qputenv("ORVANE_AES_KEY", "too-short");
        qputenv("ORVANE_AES_IV", "T3st1v-0rvane-16");
        QVERIFY(!CryptoUtil::isConfigured());
    }

    void encryptedPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("message send") << "/message/send" << true;
        QTest::newRow("message send with query") << "/message/send?x=1" << true;
        QTest::newRow("friend apply") << "/friend/request/apply" << true;
        QTest::newRow("group apply") << "/group/request/apply" << true;
        QTest::newRow("profile update") << "/user/update" << true;
        // The path need not start with the listed text, so a prefix such as /api does not switch
        // encryption off.
        QTest::newRow("profile update under prefix") << "/api/user/update" << true;
        // Contains "/user/update" but does not end with it, so it stays plain.
        QTest::newRow("user setting is an ending test") << "/user/updateUserSetting" << false;
        QTest::newRow("pay password") << "/user/payPassword" << true;
        // Unlike the profile path, this one still matches when more follows.
        QTest::newRow("pay password continued") << "/user/payPassword/reset" << true;
        // The slash after "join" is part of the match: the bare path stays plain and
        // "/group/join/5" is encrypted.
        QTest::newRow("join without slash") << "/group/join" << false;
        QTest::newRow("join with group") << "/group/join/5" << true;
        QTest::newRow("other") << "/user/self" << false;
    }
    void encryptedPaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, encrypted);
        QCOMPARE(CryptoInterceptor::shouldEncrypt(path), encrypted);

        // The same row goes through the real request hook, so the decision and its effect cannot
        // drift apart.
        HttpRequestOptions options;
        options.method = QStringLiteral("POST");
        options.path = path;
        options.data = QJsonObject{{QStringLiteral("a"), 1}};
        CryptoInterceptor::encryptRequest(options);
        // The cipher text goes into `encodedBody`; for other paths it stays unset.
        QCOMPARE(options.encodedBody.has_value(), encrypted);
        if (encrypted) {
            const QString plain = CryptoUtil::decryptAES(QString::fromUtf8(*options.encodedBody));
            QCOMPARE(plain, QStringLiteral(R"({"a":1})"));
        }
        // The caller's object is never replaced, so a retry encrypts it again.
        QCOMPARE(options.data->toObject().value(QStringLiteral("a")).toInt(), 1);
    }

    void bodyThatIsNotAnObjectGoesOutUnchanged_data()
    {
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<bool>("multipart");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("list") << QJsonValue(QJsonArray{1, 2}) << false;
        QTest::newRow("text") << QJsonValue(QStringLiteral("x")) << false;
        QTest::newRow("multipart") << QJsonValue(QJsonObject{{QStringLiteral("a"), 1}}) << true;
    }
    void bodyThatIsNotAnObjectGoesOutUnchanged()
    {
        QFETCH(QJsonValue, body);
        QFETCH(bool, multipart);
        HttpRequestOptions options;
        options.method = QStringLiteral("POST");
        // A path that encryptedPaths shows to be encrypted, so the body's form alone accounts for
        // the result.
        options.path = QStringLiteral("/friend/request/apply");
        if (!body.isUndefined())
            options.data = body;
        // This row also has an object that would normally be encrypted; the multipart body takes
        // precedence.
        if (multipart)
            options.multipartBody = std::make_shared<QHttpMultiPart>();
        CryptoInterceptor::encryptRequest(options);
        QVERIFY(!options.encodedBody.has_value());
    }

    void missingKeyRefusesEncryptedRequest()
    {
        testkey::uninstall();
        HttpRequestOptions options;
        options.path = QStringLiteral("/message/send");
        options.data = QJsonObject{{QStringLiteral("content"), QStringLiteral("secret")}};
        try {
            // Must throw: `encryptAES` returns its text unchanged without a key, so carrying on
            // would put readable content in the request.
            CryptoInterceptor::encryptRequest(options);
            QFAIL("a plaintext body would have gone out");
        } catch (const ApiException &e) {
            QCOMPARE(e.message(), QString::fromUtf8(CryptoInterceptor::kMissingKeyMessage));
        }
        // The refusal must come before anything is stored, so no half-prepared body is left in the
        // options.
        QVERIFY(!options.encodedBody.has_value());

        // Paths that are not encrypted still work without a key.
        options.path = QStringLiteral("/user/self");
        CryptoInterceptor::encryptRequest(options);
        QVERIFY(!options.encodedBody.has_value());
    }

    void responseDecryption_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QJsonValue>("expected");

        const QJsonObject inner = objectOf(R"({"id":7})");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("plain text stays") << QJsonValue(QStringLiteral("abc")) << QJsonValue(QStringLiteral("abc"));
        // Text that is not cipher text but parses as JSON comes back as the parsed value, here a
        // number, while "abc" above stays text.
        QTest::newRow("json text decodes") << QJsonValue(QStringLiteral("123")) << QJsonValue(123);
        QTest::newRow("blank text stays") << QJsonValue(QStringLiteral("  ")) << QJsonValue(QStringLiteral("  "));
        QTest::newRow("cipher text") << QJsonValue(encryptedJson(inner)) << QJsonValue(inner);
        QTest::newRow("cipher list") << QJsonValue(encryptedJson(QJsonArray{1, 2}))
                                     << QJsonValue(QJsonArray{1, 2});
        QTest::newRow("list untouched") << QJsonValue(QJsonArray{1}) << QJsonValue(QJsonArray{1});
        QTest::newRow("number untouched") << QJsonValue(5) << QJsonValue(5);

        // Only the `data` member is replaced; its neighbour `k` survives.
        QJsonObject withData{{QStringLiteral("data"), encryptedJson(inner)}, {QStringLiteral("k"), 1}};
        QJsonObject withDataDecrypted{{QStringLiteral("data"), inner}, {QStringLiteral("k"), 1}};
        QTest::newRow("object data member") << QJsonValue(withData) << QJsonValue(withDataDecrypted);

        // Here the decrypted value takes the place of the whole object, so `k` is dropped.
        QJsonObject withEncryptData{{QStringLiteral("encryptData"), encryptedJson(inner)}, {QStringLiteral("k"), 1}};
        QTest::newRow("encryptData replaces the whole") << QJsonValue(withEncryptData) << QJsonValue(inner);

        QJsonObject both{{QStringLiteral("data"), encryptedJson(inner)},
                         {QStringLiteral("encryptData"), encryptedJson(QJsonArray{9})}};
        // `encryptData` stays as cipher text once `data` has been used. Encrypting the array a
        // second time gives the expected text only because the same key and input produce the same
        // cipher text.
        QJsonObject bothDecrypted{{QStringLiteral("data"), inner},
                                  {QStringLiteral("encryptData"), encryptedJson(QJsonArray{9})}};
        QTest::newRow("data wins over encryptData") << QJsonValue(both) << QJsonValue(bothDecrypted);

        QJsonObject badData{{QStringLiteral("data"), QStringLiteral("not-cipher")}};
        QTest::newRow("undecodable data member stays") << QJsonValue(badData) << QJsonValue(badData);

        // When decryption fails the whole object is kept, including `k`, which a success would
        // have dropped.
        QJsonObject badEncrypt{{QStringLiteral("encryptData"), QStringLiteral("zz")}, {QStringLiteral("k"), 2}};
        QTest::newRow("undecodable encryptData stays") << QJsonValue(badEncrypt) << QJsonValue(badEncrypt);
    }
    void responseDecryption()
    {
        QFETCH(QJsonValue, data);
        QFETCH(QJsonValue, expected);
        QCOMPARE(CryptoInterceptor::decryptResponse(data), expected);
    }
};

QTEST_GUILESS_MAIN(TestCrypto)
#include "test_crypto.moc"
