/*
 * Pins how loosely typed JSON values are turned into text, integers, truth values and lists. Each
 * row holds a piece of JSON text that is parsed first, so the readers meet the value types Qt's
 * parser really produces. Most readers answer a value of the wrong kind with a default, such as 0,
 * false or an empty list. Only recordsOf throws, and only for a wrong element inside a list.
 */
#include "core/common/json_read.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Values come from parsed JSON text, as they do on the wire.
static QJsonValue wire(const char *jsonValue)
{
    // The value is wrapped in an object because a bare one such as 2 is not accepted as a document
    // by Qt's parser. Text that does not parse gives an empty document, and so an undefined value.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("{\"v\":") + jsonValue + "}");
    return doc.object().value(QStringLiteral("v"));
}

class TestJsonRead final : public QObject {
    Q_OBJECT

private slots:
    void textOf_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << R"("abc")" << true << "abc";
        QTest::newRow("numeric text") << R"("2")" << true << "2";
        QTest::newRow("integer") << "2" << true << "2";
        // This is 2^53 + 1, the first whole number a double cannot hold. Reading it through a
        // double would end in 992.
        QTest::newRow("large id") << "9007199254740993" << true << "9007199254740993";
        QTest::newRow("negative") << "-15" << true << "-15";
        // Qt 6 keeps a whole decimal as an integer: 2.0 on the wire reads as 2.
        QTest::newRow("whole decimal") << "2.0" << true << "2";
        // Too large for a 64-bit integer, so it stays a double, and its text is written out in
        // full with a trailing .0 and no exponent.
        QTest::newRow("decimal beyond 64 bits") << "1e20" << true << "100000000000000000000.0";
        QTest::newRow("decimal") << "2.5" << true << "2.5";
        QTest::newRow("true") << "true" << true << "true";
        // Null, lists and objects have no text form: the result is absent, which is not the same
        // as an empty text.
        QTest::newRow("null") << "null" << false << "";
        QTest::newRow("list") << "[1]" << false << "";
        QTest::newRow("object") << "{}" << false << "";
    }
    void textOf()
    {
        QFETCH(QString, json);
        QFETCH(bool, present);
        QFETCH(QString, expected);
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid while wire reads it.
        const auto t = json::textOf(wire(json.toUtf8().constData()));
        QCOMPARE(t.has_value(), present);
        // An absent result must not be dereferenced, so the text is compared only where one is
        // expected.
        if (present)
            QCOMPARE(*t, expected);
    }

    void toInt_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << "42" << qint64(42);
        QTest::newRow("numeric text") << R"("42")" << qint64(42);
        // Blanks around the digits are ignored, but other characters make the whole text invalid,
        // as the garbage row shows.
        QTest::newRow("padded text") << R"(" 42 ")" << qint64(42);
        QTest::newRow("signed text") << R"("-7")" << qint64(-7);
        QTest::newRow("64-bit id keeps every digit") << "9007199254740993" << qint64(9007199254740993LL);
        QTest::newRow("whole decimal") << "2.0" << qint64(2);
        // A fraction is not cut down to 2; the value counts as no integer at all and gives 0, and
        // so does the same number as text.
        QTest::newRow("fractional decimal") << "2.5" << qint64(0);
        QTest::newRow("text decimal") << R"("2.5")" << qint64(0);
        QTest::newRow("garbage") << R"("12abc")" << qint64(0);
        QTest::newRow("empty text") << R"("")" << qint64(0);
        QTest::newRow("lone sign") << R"("-")" << qint64(0);
        // Beyond the 64-bit range the result is 0, neither wrapped round nor held at the largest
        // value.
        QTest::newRow("overflow") << R"("99999999999999999999")" << qint64(0);
        QTest::newRow("null") << "null" << qint64(0);
        // true has a text form, but it is not a number, so it reads as 0 and not as 1.
        QTest::newRow("truth value") << "true" << qint64(0);
    }
    void toInt()
    {
        QFETCH(QString, json);
        QFETCH(qint64, expected);
        QCOMPARE(json::toInt(wire(json.toUtf8().constData())), expected);
    }

    void absentUsesFallback()
    {
        // Undefined and null both count as absent and yield the caller's fallback; without one,
        // parseBool gives false.
        QCOMPARE(json::toInt(QJsonValue(QJsonValue::Undefined), 5), qint64(5));
        QCOMPARE(json::text(QJsonValue::Null, QStringLiteral("x")), QStringLiteral("x"));
        QVERIFY(json::parseBool(QJsonValue::Undefined, true));
        QVERIFY(!json::parseBool(QJsonValue::Null));
    }

    void parseBool_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("one") << "1" << true;
        QTest::newRow("zero") << "0" << false;
        // Any number other than zero is true, fractions included.
        QTest::newRow("two") << "2" << true;
        QTest::newRow("decimal") << "0.5" << true;
        // For text the blanks and the case do not matter, but only true and 1 are accepted.
        QTest::newRow("text TRUE") << R"(" TRUE ")" << true;
        QTest::newRow("text 1") << R"("1")" << true;
        // The number 2 is true while the text 2 is false: text is matched as words and not read as
        // a number first.
        QTest::newRow("text 2") << R"("2")" << false;
        QTest::newRow("text yes") << R"("yes")" << false;
        QTest::newRow("list") << "[1]" << false;
    }
    void parseBool()
    {
        QFETCH(QString, json);
        QFETCH(bool, expected);
        QCOMPARE(json::parseBool(wire(json.toUtf8().constData())), expected);
    }

    // Stricter than parseBool: only true and a text form of exactly "1".
    void isTrueOrOne_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("one") << "1" << true;
        // The parser keeps 1.0 as the integer 1, so its text form is exactly 1 and it passes.
        QTest::newRow("whole decimal one") << "1.0" << true;
        QTest::newRow("text 1") << R"("1")" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("two") << "2" << false;
        QTest::newRow("text true") << R"("true")" << false;
        // No trimming here, unlike parseBool, which ignores blanks around a text.
        QTest::newRow("padded text 1") << R"(" 1")" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("list") << "[1]" << false;
    }
    void isTrueOrOne()
    {
        QFETCH(QString, json);
        QFETCH(bool, expected);
        QCOMPARE(json::isTrueOrOne(wire(json.toUtf8().constData())), expected);
    }

    void recordsOf_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("size"); // -1: the read fails
        QTest::newRow("objects") << R"([{"a":1},{}])" << 2;
        QTest::newRow("empty list") << "[]" << 0;
        // Anything but a list reads as no records and raises no error; a text that looks like a
        // list is not parsed.
        QTest::newRow("not a list") << R"({"a":1})" << 0;
        QTest::newRow("text") << R"("[{}]")" << 0;
        QTest::newRow("null") << "null" << 0;
        // One wrong element fails the whole read, so a caller never gets a list with entries
        // silently dropped.
        QTest::newRow("a number among objects") << R"([{"a":1},2])" << -1;
        QTest::newRow("a null element") << "[null]" << -1;
        QTest::newRow("a nested list") << "[[]]" << -1;
    }
    void recordsOf()
    {
        QFETCH(QString, json);
        QFETCH(int, size);
        const QJsonValue value = wire(json.toUtf8().constData());
        if (size < 0) {
            // The exception is thrown while the call is evaluated; the cast only discards the
            // unused result.
            QVERIFY_THROWS_EXCEPTION(json::TypeError, (void)json::recordsOf(value, QStringLiteral("records")));
            return;
        }
        QCOMPARE(json::recordsOf(value, QStringLiteral("records")).size(), size);
    }

    void listOf_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("size");
        QTest::newRow("bare") << R"([1,2])" << 2;
        // A list under the key data is unwrapped, one level deep: an object found there gives an
        // empty list, and so does a list under another key.
        QTest::newRow("wrapped") << R"({"data":[1,2,3]})" << 3;
        QTest::newRow("wrapped object") << R"({"data":{"list":[1]}})" << 0;
        QTest::newRow("object without data") << R"({"list":[1]})" << 0;
        QTest::newRow("text") << R"("[1]")" << 0;
        QTest::newRow("null") << "null" << 0;
    }
    void listOf()
    {
        QFETCH(QString, json);
        QFETCH(int, size);
        QCOMPARE(json::listOf(wire(json.toUtf8().constData())).size(), size);
    }
};

QTEST_GUILESS_MAIN(TestJsonRead)
#include "test_json_read.moc"
