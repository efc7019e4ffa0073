/*
 * Checks a settings store that keeps typed values in a JSON file. The usual path is that a
 * Defaults takes values, goes out of scope or is told to sync(), and a second Defaults on the same
 * path, or the raw file, shows what arrived. The inner braces matter, since the destructor writes
 * what is still pending before the file is looked at. Types count as much as values: a typed
 * getter returns nothing when the stored type does not fit.
 */
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

class tst_Defaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Stores values of eight types, closes the store and reads them with a second one, so that
    // nothing can come from memory. JSON itself has no dates or bytes and only one kind of number,
    // so the types have to be carried in the file.
    void typesSurviveAReload()
    {
        const QString path = TestSupport::makeFolder() + QStringLiteral("/settings.json");
        {
            Defaults defaults(path);
            defaults.setValue(QStringLiteral("flag"), true);
            defaults.setValue(QStringLiteral("count"), 24);
            defaults.setValue(QStringLiteral("ratio"), 2.0);
            defaults.setValue(QStringLiteral("name"), QStringLiteral("Grüße „Talvi“"));
            defaults.setValue(QStringLiteral("blob"), QByteArray("[{\"id\":1}]"));
            defaults.setValue(QStringLiteral("paths"), QStringList{QStringLiteral("/a"), QStringLiteral("/b")});
            defaults.setValue(QStringLiteral("views"), QVariantMap{{QStringLiteral("/a"), QStringLiteral("icons:80")}});
            defaults.setValue(QStringLiteral("when"), QDateTime(QDate(2024, 5, 7), QTime(14, 5, 9, 731), Qt::UTC));
        }
        Defaults reloaded(path);
        QCOMPARE(reloaded.boolValue(QStringLiteral("flag")), std::optional<bool>(true));
        QCOMPARE(reloaded.integer(QStringLiteral("count")), std::optional<qint64>(24));
        // A double that happens to be whole stays a double, and is no integer.
        QCOMPARE(reloaded.value(QStringLiteral("ratio")).typeId(), int(QMetaType::Double));
        QCOMPARE(reloaded.integer(QStringLiteral("ratio")), std::nullopt);
        // The widening goes one way: the integer 24 may be read as 24.0, but the double 2.0 above
        // is no integer.
        QCOMPARE(reloaded.number(QStringLiteral("count")), std::optional<double>(24.0));
        QCOMPARE(reloaded.string(QStringLiteral("name")), std::optional<QString>(QStringLiteral("Grüße „Talvi“")));
        QCOMPARE(reloaded.data(QStringLiteral("blob")), std::optional<QByteArray>("[{\"id\":1}]"));
        QCOMPARE(reloaded.stringList(QStringLiteral("paths")),
                 std::optional<QStringList>({QStringLiteral("/a"), QStringLiteral("/b")}));
        QCOMPARE(reloaded.map(QStringLiteral("views"))->value(QStringLiteral("/a")).toString(), QStringLiteral("icons:80"));
        QCOMPARE(reloaded.date(QStringLiteral("when")),
                 std::optional<QDateTime>(QDateTime(QDate(2024, 5, 7), QTime(14, 5, 9, 731), Qt::UTC)));
        QCOMPARE(reloaded.date(QStringLiteral("name")), std::nullopt);
        QCOMPARE(reloaded.string(QStringLiteral("when")), std::nullopt);
    }

    // A getter does not convert: the string "true" is no bool, and one number in "mixed" makes the
    // whole list unusable instead of being dropped from it.
    void wrongTypeOrAbsentYieldsNothing()
    {
        Defaults defaults(TestSupport::makeFolder() + QStringLiteral("/settings.json"));
        defaults.setValue(QStringLiteral("flag"), QStringLiteral("true"));
        defaults.setValue(QStringLiteral("mixed"), QVariantList{QStringLiteral("/a"), 3});
        QCOMPARE(defaults.boolValue(QStringLiteral("flag")), std::nullopt);
        QCOMPARE(defaults.integer(QStringLiteral("flag")), std::nullopt);
        QCOMPARE(defaults.data(QStringLiteral("flag")), std::nullopt);
        QCOMPARE(defaults.stringList(QStringLiteral("mixed")), std::nullopt);
        QCOMPARE(defaults.boolValue(QStringLiteral("missing")), std::nullopt);
        QVERIFY(!defaults.contains(QStringLiteral("missing")));
    }

    // Broken JSON must not block later writes: the store starts empty, and the next sync()
    // replaces the file.
    void unreadableFileCountsAsEmpty()
    {
        const QString path = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/settings.json"), "{ kaputt");
        Defaults defaults(path);
        QCOMPARE(defaults.boolValue(QStringLiteral("dualPane")), std::nullopt);
        defaults.setValue(QStringLiteral("dualPane"), true);
        // The store is still alive here, so without sync() the second one could read the file
        // before the change is in it.
        defaults.sync();
        QCOMPARE(Defaults(path).boolValue(QStringLiteral("dualPane")), std::optional<bool>(true));
    }

    // A change reaches the file by itself once the event loop turns (written on a
    // worker, so that the window's thread never waits for the disk), and a change still
    // pending when the store goes is written then.
    void changesAreWrittenWithoutAsking()
    {
        const QString path = TestSupport::makeFolder() + QStringLiteral("/settings.json");
        const auto written = [&path] { return QJsonDocument::fromJson(TestSupport::readFile(path)).object(); };
        {
            Defaults defaults(path);
            defaults.setValue(QStringLiteral("dualPane"), true);
            // Runs the event loop and reads the file again until the value is there or the time is
            // up; a plain comparison could come too early.
            QTRY_COMPARE(written().value(QStringLiteral("dualPane")), QJsonValue(true));
            // No event loop turns between this line and the closing brace, so it is the destructor
            // that has to bring the value to the file.
            defaults.setValue(QStringLiteral("photoLibraryDays"), 90);
        }
        QCOMPARE(written().value(QStringLiteral("photoLibraryDays")), QJsonValue(90));
        QCOMPARE(Defaults(path).integer(QStringLiteral("photoLibraryDays")), std::optional<qint64>(90));
    }

    // A null reads as absent and stays so when any other key is written; a null inside
    // a list goes back as null, not as "".
    void nullStaysAbsent()
    {
        const QString path = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/settings.json"),
                                                    R"({"leer": null, "liste": ["a", null]})");
        {
            Defaults defaults(path);
            QVERIFY(!defaults.contains(QStringLiteral("leer")));
            // A change to another key forces the file to be written, which shows what becomes of
            // the nulls.
            defaults.setValue(QStringLiteral("dualPane"), true);
            defaults.sync();
        }
        const QJsonObject written = QJsonDocument::fromJson(TestSupport::readFile(path)).object();
        QVERIFY(!written.contains(QStringLiteral("leer")));
        QCOMPARE(written.value(QStringLiteral("liste")).toArray(), (QJsonArray{QStringLiteral("a"), QJsonValue::Null}));
        QCOMPARE(written.value(QStringLiteral("dualPane")), QJsonValue(true));
    }

    // A folder whose name is no UTF-8 comes back as the same bytes, not as a look-alike.
    void undecodableNamesSurviveAReload()
    {
        const QString path = TestSupport::makeFolder() + QStringLiteral("/settings.json");
        // \xff and \xfe occur in no valid UTF-8. decode() has to keep them in a form that encode()
        // can turn back, and the JSON file must keep that form.
        const QString folder = Paths::decode("/home/al/\xff\xfe Ordner");
        {
            Defaults defaults(path);
            defaults.setValue(QStringLiteral("lastFolder"), folder);
            defaults.setValue(QStringLiteral("folders"), QStringList{folder});
        }
        Defaults reloaded(path);
        QCOMPARE(reloaded.string(QStringLiteral("lastFolder")).value_or(QString()), folder);
        // value(0) of an empty list is an empty string, so a lost list fails the comparison
        // instead of reading past the end.
        QCOMPARE(Paths::encode(reloaded.stringList(QStringLiteral("folders")).value_or(QStringList()).value(0)),
                 QByteArray("/home/al/\xff\xfe Ordner"));
    }

    // Storing a value again as it is leaves the file as it was (no write that the
    // window's thread could wait for); the same number of another type is a change.
    void unchangedValueLeavesTheFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("written");
        QTest::newRow("Wahrheitswert gleich") << QByteArray(R"({"dualPane":true})") << QStringLiteral("dualPane")
                                              << QVariant(true) << false;
        // "$data" marks bytes, so the new value has to be compared with the decoded bytes and not
        // with the text in the file.
        QTest::newRow("Daten gleich") << QByteArray(R"({"agentRules":{"$data":"W10="}})")
                                      << QStringLiteral("agentRules") << QVariant(QByteArray("[]")) << false;
        QTest::newRow("Zahl gleich") << QByteArray(R"({"agentInterval":24})") << QStringLiteral("agentInterval")
                                     << QVariant(qint64(24)) << false;
        QTest::newRow("Wahrheitswert anders") << QByteArray(R"({"dualPane":true})") << QStringLiteral("dualPane")
                                              << QVariant(false) << true;
        // Both are 24, but "$double" marks the stored one as a double, so a comparison by number
        // alone would skip the write.
        QTest::newRow("Ganzzahl statt gleicher Kommazahl") << QByteArray(R"({"agentInterval":{"$double":24}})")
                                                  << QStringLiteral("agentInterval") << QVariant(qint64(24)) << true;
        QTest::newRow("neuer Schlüssel") << QByteArray(R"({"dualPane":true})") << QStringLiteral("onboardingDone")
                                         << QVariant(true) << true;
    }

    // Compares the file's bytes with those from before, so rewriting equal content in another
    // layout would count as a write too. sync() comes first, as a pending change would otherwise
    // look like none.
    void unchangedValueLeavesTheFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, written);
        const QString path = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/settings.json"), file);
        {
            Defaults defaults(path);
            defaults.setValue(key, value);
            defaults.sync();
            QCOMPARE(TestSupport::readFile(path) != file, written);
            QCOMPARE(defaults.value(key), value);
        }
        QCOMPARE(Defaults(path).value(key), value);
    }

    // The signal comes even when the value is the same: two setValue() and one remove() make 3. It
    // is counted without running the event loop, so it has to come at once.
    void everyWriteIsAnnounced()
    {
        Defaults defaults(TestSupport::makeFolder() + QStringLiteral("/settings.json"));
        QSignalSpy spy(&defaults, &Defaults::valueChanged);
        defaults.setValue(QStringLiteral("dualPane"), true);
        defaults.setValue(QStringLiteral("dualPane"), true);
        defaults.remove(QStringLiteral("dualPane"));
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("dualPane"));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_Defaults)
#include "tst_Defaults.moc"
