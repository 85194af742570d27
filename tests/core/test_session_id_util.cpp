/*
 * Runs tables of session ids through SessionIdUtil and compares the text that comes back. Each
 * `_data` slot fills a table, and Qt Test calls the slot of the same name once per row, where
 * QFETCH picks the cells by column name, so names and types must agree between the two. The rows
 * share no state, so their order does not matter.
 */
#include "core/common/session_id_util.h"

#include <QTest>

class TestSessionIdUtil final : public QObject {
    Q_OBJECT

private slots:
    // Ids go into locations: nothing but the ASCII digits passes.
    void decimalDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("digits");
        QTest::newRow("id") << "10008" << true;
        QTest::newRow("zero and leading zeros") << "007" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank around") << " 7" << false;
        QTest::newRow("sign") << "-7" << false;
        QTest::newRow("a key after it") << "7&isSelf=true" << false;
        // U+FF17 is a digit by Unicode, so a check built on QChar::isDigit would let it through.
        QTest::newRow("full-width digits") << QStringLiteral("\uFF17") << false;
    }
    void decimalDigits()
    {
        QFETCH(QString, text);
        QFETCH(bool, digits);
        QCOMPARE(SessionIdUtil::isDecimalDigits(text), digits);
    }

    void resolveSessionId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("expected");
        QTest::newRow("peer id") << "12" << "7" << "p2p_7_12";
        // The smaller number goes first whichever side asks: 7 seen by 12 and 12 seen by 7 both
        // give p2p_7_12, so both ends of a chat reach the same id.
        QTest::newRow("peer id larger me") << "7" << "12" << "p2p_7_12";
        QTest::newRow("self chat") << "7" << "7" << "p2p_7_7";
        // A complete pair carries both numbers, so it can be put in order without the user's own
        // id.
        QTest::newRow("swapped private id") << "p2p_12_7" << "" << "p2p_7_12";
        QTest::newRow("ordered private id") << "p2p_7_12" << "99" << "p2p_7_12";
        // The order is numeric but the text is kept: 012 counts as 12 and goes after 7, with its
        // zero. Compared as text, "012" would come first.
        QTest::newRow("keeps the parts' own texts") << "p2p_012_7" << "" << "p2p_7_012";
        QTest::newRow("non-numeric part") << "p2p_x_7" << "1" << "p2p_x_7";
        QTest::newRow("too many parts") << "p2p_1_2_3" << "" << "p2p_1_2_3";
        // A peer that is no number cannot be ordered against 7, so it gets the prefix and no
        // partner. A missing user id and a zero peer, below, end the same way.
        QTest::newRow("non-numeric peer") << "abc" << "7" << "p2p_abc";
        QTest::newRow("no user id") << "12" << "" << "p2p_12";
        QTest::newRow("zero peer") << "0" << "7" << "p2p_0";
        QTest::newRow("group") << "group_5" << "7" << "group_5";
        QTest::newRow("system") << "system_notification" << "7" << "system_notification";
        QTest::newRow("notice") << "dynamic_notice" << "7" << "dynamic_notice";
        // Empty input stays empty and does not become a bare "p2p_".
        QTest::newRow("empty") << "" << "7" << "";
    }
    void resolveSessionId()
    {
        QFETCH(QString, id);
        QFETCH(QString, me);
        QFETCH(QString, expected);
        QCOMPARE(SessionIdUtil::resolve(id, me), expected);
    }

    void storedForms_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("forms");
        // The forms are the id as given, its resolved form and the bare peer or group id, in that
        // order. Equal entries are kept, so a canonical id stands twice.
        QTest::newRow("private canonical") << "p2p_7_12" << QStringList{"p2p_7_12", "p2p_7_12", "12"};
        QTest::newRow("private reversed") << "p2p_12_7" << QStringList{"p2p_12_7", "p2p_7_12", "12"};
        QTest::newRow("bare peer") << "12" << QStringList{"12", "p2p_7_12", "12"};
        QTest::newRow("group") << "group_5" << QStringList{"group_5", "group_5", "5"};
        // A system id has no bare form, so its list ends after two entries.
        QTest::newRow("system") << "system_notification" << QStringList{"system_notification", "system_notification"};
    }
    void storedForms()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, forms);
        QCOMPARE(SessionIdUtil::storedForms(id, QStringLiteral("7")), forms);
        // These two checks do not depend on the row: three parts make no private pair, and a group
        // id has no peer even when one of its parts is the user's own id.
        QCOMPARE(SessionIdUtil::peerOf(QStringLiteral("p2p_1_2_3"), QStringLiteral("1")), std::nullopt);
        QCOMPARE(SessionIdUtil::peerOf(QStringLiteral("group_1_2"), QStringLiteral("1")), std::nullopt);
    }

    // What the routes read back from a session id: a group's bare id, or that the id needs no resolving.
    void parsedForms_data()
    {
        QTest::addColumn<QString>("id");
        // The optional tells "not a group" (no value) from "a group with an empty id", which the
        // bare prefix row expects.
        QTest::addColumn<std::optional<QString>>("groupId");
        QTest::addColumn<bool>("privateOrGroup");
        QTest::newRow("group") << "group_5" << std::optional<QString>("5") << true;
        // One leading prefix is taken off, so the rest may itself begin with "group_".
        QTest::newRow("group id holding the prefix") << "group_group_5" << std::optional<QString>("group_5") << true;
        QTest::newRow("bare group prefix") << "group_" << std::optional<QString>("") << true;
        QTest::newRow("private") << "p2p_7_12" << std::optional<QString>() << true;
        QTest::newRow("peer form") << "p2p_12" << std::optional<QString>() << true;
        QTest::newRow("bare peer") << "12" << std::optional<QString>() << false;
        QTest::newRow("prefix inside") << "x_group_5" << std::optional<QString>() << false;
        QTest::newRow("system") << "system_notification" << std::optional<QString>() << false;
    }
    void parsedForms()
    {
        QFETCH(QString, id);
        QFETCH(std::optional<QString>, groupId);
        QFETCH(bool, privateOrGroup);
        QCOMPARE(SessionIdUtil::groupIdOf(id), groupId);
        QCOMPARE(SessionIdUtil::isPrivateOrGroupSessionId(id), privateOrGroup);
        // Where a group id was found, putting the prefix back must give the input again: "group_5"
        // gives "5", which gives "group_5".
        if (groupId)
            QCOMPARE(SessionIdUtil::groupSessionId(*groupId), id);
    }

    void withoutPrefixes_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("bare");
        QTest::newRow("group") << "group_5" << "5";
        QTest::newRow("peer form") << "p2p_12" << "12";
        QTest::newRow("bare") << "12" << "12";
        QTest::newRow("private pair") << "p2p_7_12" << "7_12";
        QTest::newRow("every prefix, wherever it stands") << "p2p_group_5" << "5";
        // Unlike groupIdOf, which finds no group here, the removal also reaches a prefix in the
        // middle.
        QTest::newRow("inside") << "x_group_5" << "x_5";
    }
    void withoutPrefixes()
    {
        QFETCH(QString, id);
        QFETCH(QString, bare);
        QCOMPARE(SessionIdUtil::withoutPrefixes(id), bare);
    }
};

QTEST_GUILESS_MAIN(TestSessionIdUtil)
#include "test_session_id_util.moc"
