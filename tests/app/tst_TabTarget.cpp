/*
 * Pins down identity and JSON form of TabTarget, a folder path paired with a UUID. Targets made
 * from a path alone get their own id, so two tabs on one folder stay distinct, while path and id
 * together rebuild an equal value. Decoding is strict about both fields and yields no value when
 * either is absent or of the wrong kind.
 */
#include "app/TabTarget.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QSet>

class tst_TabTarget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newValuesForOneFolderDiffer()
    {
        const TabTarget a(QStringLiteral("/home/a"));
        const TabTarget b(QStringLiteral("/home/a"));
        QVERIFY(a != b);
        // Three entries go in but a is there twice, so two remain; this also needs equal targets
        // to hash alike.
        QCOMPARE(QSet<TabTarget>({a, b, a}).size(), 2);
        QCOMPARE(a, TabTarget(a.path, a.id));
    }

    void encodesIdThenPath()
    {
        const TabTarget target(QStringLiteral("/home/a b"), QUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}")));
        // QJsonObject keeps its keys sorted, so id precedes path however they were inserted. The
        // id is written without the braces it was parsed with.
        QCOMPARE(QJsonDocument(target.toJson()).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","path":"/home/a b"})"));
        QCOMPARE(TabTarget::fromJson(target.toJson()), target);
    }

    void decodes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::newRow("id und Pfad") << QByteArray(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","path":"/x"})") << true;
        QTest::newRow("weitere Schlüssel") << QByteArray(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","path":"/x","a":1})") << true;
        QTest::newRow("ohne Pfad") << QByteArray(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e"})") << false;
        QTest::newRow("ohne id") << QByteArray(R"({"path":"/x"})") << false;
        QTest::newRow("id keine UUID") << QByteArray(R"({"id":"Fenster 1","path":"/x"})") << false;
        // A number is not turned into a string; the whole target is refused.
        QTest::newRow("Pfad keine Zeichenkette") << QByteArray(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","path":3})") << false;
    }

    void decodes()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        const std::optional<TabTarget> target = TabTarget::fromJson(QJsonDocument::fromJson(json).object());
        // A failing QCOMPARE returns from the test, so the dereferences below are reached only
        // with a value present.
        QCOMPARE(target.has_value(), valid);
        if (valid) {
            QCOMPARE(target->id, QUuid(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")));
            QCOMPARE(target->path, QStringLiteral("/x"));
        }
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_TabTarget)
#include "tst_TabTarget.moc"
