/*
 * Checks how cleanup proposals are worded for a list and how the list model follows a
 * CleanupAgent. The wording is tested on single proposals with a fixed home folder. The model
 * tests change the agent's proposals or ticks and then read the model as a view would, through
 * roles and signals; ticks set in the model are looked for in the agent. The model works on the
 * agent given to it, so each test creates settings, agent and model in this order and they are
 * destroyed in reverse.
 */
#include "agent/AgentTestSupport.h"
#include "agentui/ProposalListModel.h"
#include "agentui/ProposalRow.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QSignalSpy>

namespace {

using Kind = AgentProposal::Kind;
using OptionalPath = std::optional<QString>;

// Passed to ProposalRow::target(), which keeps the expected texts independent of the machine. The
// model takes no home folder, so its tests build their paths from TestSupport::home() instead.
const QString kHome = QStringLiteral("/home/al");

// Without the optional arguments this is a plain file with no destination that needs no review.
// The last two flags show in the title, isFolder also in the text for the trash.
AgentProposal proposal(Kind kind, const QString& source, const OptionalPath& destination = std::nullopt,
                       bool isFolder = false, bool needsReview = false)
{
    return AgentProposal(kind, source, destination, QStringLiteral("Grund"), false, true, isFolder, needsReview);
}

// The proposals differ only in their source, the path that the common folder is worked out from.
QList<AgentProposal> sources(const QStringList& paths)
{
    QList<AgentProposal> made;
    for (const QString& path : paths)
        made.append(proposal(Kind::trash, path));
    return made;
}

QList<QUuid> ids(const QList<AgentProposal>& proposals)
{
    QList<QUuid> made;
    for (const AgentProposal& proposal : proposals)
        made.append(proposal.id());
    return made;
}

// Goes through data() and not through the agent, so it shows the order that a view would get.
QList<QUuid> rowIds(const ProposalListModel& model)
{
    QList<QUuid> made;
    for (int row = 0; row < model.rowCount(); ++row)
        made.append(model.index(row).data(ProposalListModel::IdRole).toUuid());
    return made;
}

} // namespace

class tst_ProposalListModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Trash ignores a destination. Renaming names only the new file name. Copying and moving name
    // the destination's folder, with the home folder shortened to "~", and add the file name if it
    // differs from the source's.
    void actionLine_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<OptionalPath>("destination");
        QTest::addColumn<QString>("line");
        const OptionalPath none;
        QTest::newRow("Datei in den Papierkorb") << Kind::trash << false << none << "In den Papierkorb";
        QTest::newRow("Ordner in den Papierkorb") << Kind::trash << true << none << "Ganzer Ordner in den Papierkorb";
        QTest::newRow("Papierkorb mit Ziel")
            << Kind::trash << false << OptionalPath("/home/al/Ziel/a.txt") << "In den Papierkorb";
        QTest::newRow("Umbenennen") << Kind::rename << false << OptionalPath("/home/al/Downloads/2024 Bericht.pdf")
                                    << "Neuer Name: 2024 Bericht.pdf";
        // Without a destination the fixed words stay and nothing follows them; a plain move has no
        // such words, so its text is empty.
        QTest::newRow("Umbenennen ohne Ziel") << Kind::rename << false << none << "Neuer Name: ";
        QTest::newRow("Kopie im Home") << Kind::copy << false << OptionalPath("/home/al/Dokumente/Archiv/a.pdf")
                                       << "Kopie nach ~/Dokumente/Archiv";
        QTest::newRow("Kopie außerhalb")
            << Kind::copy << false << OptionalPath("/media/stick/Backup/a.pdf") << "Kopie nach /media/stick/Backup";
        QTest::newRow("Kopie ohne Ziel") << Kind::copy << false << none << "Kopie nach ";
        QTest::newRow("Verschieben im Home") << Kind::move << false << OptionalPath("/home/al/Bilder/a.pdf")
                                             << "~/Bilder";
        // The destination's folder is the home folder itself, which gives "~" without a slash.
        QTest::newRow("Verschieben ins Home selbst") << Kind::move << false << OptionalPath("/home/al/a.pdf") << "~";
        QTest::newRow("Ordner verschieben") << Kind::move << true << OptionalPath("/home/al/Archiv/a.pdf")
                                            << "~/Archiv";
        QTest::newRow("Verschieben außerhalb") << Kind::move << false << OptionalPath("/srv/ablage/a.pdf")
                                               << "/srv/ablage";
        // "/home/alice" begins with the characters of "/home/al". Replacing the bare prefix would
        // give "~ice", so the home folder may only match up to a whole path component.
        QTest::newRow("Home mit ähnlichem Namen") << Kind::move << false << OptionalPath("/home/alice/a.pdf")
                                                  << "/home/alice";
        QTest::newRow("Verschieben ohne Ziel") << Kind::move << false << none << "";
        // A move that also cleans up the name says the new one.
        QTest::newRow("Verschieben mit bereinigtem Namen")
            << Kind::move << false << OptionalPath("/home/al/Downloads/Dokumente/Scan 03.pdf")
            << "~/Downloads/Dokumente · Neuer Name: Scan 03.pdf";
        QTest::newRow("Kopie mit neuem Namen") << Kind::copy << false << OptionalPath("/srv/ablage/a (2).pdf")
                                               << "Kopie nach /srv/ablage · Neuer Name: a (2).pdf";
    }

    void actionLine()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, isFolder);
        QFETCH(OptionalPath, destination);
        QFETCH(QString, line);
        // The source is called a.pdf in all rows, which decides about the added name:
        // "/home/al/Bilder/a.pdf" keeps it and gets "~/Bilder" alone, while "a (2).pdf" differs
        // and is named.
        QCOMPARE(ProposalRow::target(proposal(kind, QStringLiteral("/home/al/Downloads/a.pdf"), destination, isFolder),
                                     kHome),
                 line);
    }

    // A folder is marked behind its name, after two spaces, and a proposal that needs review in
    // front of it. Moving and copying share a symbol, so only the text tells them apart.
    void titleAndSymbol()
    {
        QCOMPARE(ProposalRow::title(proposal(Kind::move, "/home/al/a.pdf")), QStringLiteral("a.pdf"));
        QCOMPARE(ProposalRow::title(proposal(Kind::trash, "/home/al/Alt", std::nullopt, true)),
                 QStringLiteral("Alt  (Ordner)"));
        QCOMPARE(ProposalRow::title(proposal(Kind::move, "/home/al/run.sh", std::nullopt, false, true)),
                 QStringLiteral("⚠️ run.sh"));
        QCOMPARE(ProposalRow::symbol(Kind::trash), QStringLiteral("trash"));
        QCOMPARE(ProposalRow::symbol(Kind::rename), QStringLiteral("pencil"));
        QCOMPARE(ProposalRow::symbol(Kind::move), QStringLiteral("arrow.right"));
        QCOMPARE(ProposalRow::symbol(Kind::copy), QStringLiteral("arrow.right"));
    }

    // The result is the deepest folder that contains all the sources, compared by whole components
    // and by case. A shared "/" says nothing useful to the reader and counts as no common folder,
    // just like an empty list.
    void commonFolder_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<OptionalPath>("folder");
        QTest::newRow("keine") << QStringList() << OptionalPath();
        // A single file gives the folder it lies in, not its own path.
        QTest::newRow("eine Datei") << QStringList{"/home/al/Downloads/a.pdf"} << OptionalPath("/home/al/Downloads");
        QTest::newRow("Downloads und ein Unterordner")
            << QStringList{"/home/al/Downloads/a.pdf", "/home/al/Downloads/Alt/b.pdf"}
            << OptionalPath("/home/al/Downloads");
        QTest::newRow("zwei Laufwerke") << QStringList{"/media/al/Stick/a", "/mnt/platte/b"} << OptionalPath();
        QTest::newRow("Datei in /") << QStringList{"/a.txt"} << OptionalPath();
        QTest::newRow("nur / gemeinsam") << QStringList{"/home/al/a", "/srv/b"} << OptionalPath();
        QTest::newRow("Groß und klein zählt")
            << QStringList{"/home/al/Bilder/a", "/home/al/bilder/b"} << OptionalPath("/home/al");
        // The paths agree up to "/home/al/Bild", but Bild and Bilder are different folders, so the
        // result is one level higher.
        QTest::newRow("gleicher Namensanfang")
            << QStringList{"/home/al/Bild/a", "/home/al/Bilder/b"} << OptionalPath("/home/al");
    }

    void commonFolder()
    {
        QFETCH(QStringList, paths);
        QFETCH(OptionalPath, folder);
        QCOMPARE(ProposalRow::commonFolder(sources(paths)), folder);
    }

    void rowsFollowTheAgent()
    {
        auto settings = AgentTestSupport::quietDefaults();
        CleanupAgent agent(*settings);
        ProposalListModel model(agent);
        // Watches the model during all the changes below and reports broken row signals as
        // failures of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spies are in place before the first proposals arrive, so that filling the empty
        // model is counted as well.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

        const QList<AgentProposal> first = sources({"/home/al/A/1", "/home/al/A/2", "/home/al/A/3", "/home/al/A/4"});
        agent.setProposals(first);
        QCOMPARE(rowIds(model), ids(first));
        QCOMPARE(model.commonFolder(), OptionalPath("/home/al/A"));

        // Appended at the end: inserted rows.
        const QList<AgentProposal> more = sources({"/home/al/B/5"});
        // The new source lies in B, so the common folder moves up from "/home/al/A" to "/home/al".
        agent.editProposals([&](QList<AgentProposal>& list) { list.append(more); });
        QCOMPARE(rowIds(model), ids(first + more));
        QCOMPARE(model.commonFolder(), OptionalPath("/home/al"));

        // Two apart taken out: removed rows, the others keep their order.
        agent.discard({first.at(0).id(), first.at(2).id()});
        QCOMPARE(rowIds(model), (QList<QUuid>{first.at(1).id(), first.at(3).id(), more.at(0).id()}));
        // No reset up to here, because a reset would make a view lose its selection and current
        // row. The two insertions are the first filling and the appended row. The two removals are
        // rows 0 and 2: they are not adjacent, and one signal can only cover a continuous range.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(removed.size(), 2);

        // Another order is a new list.
        agent.setProposals({first.at(3), first.at(1)});
        QCOMPARE(rowIds(model), (QList<QUuid>{first.at(3).id(), first.at(1).id()}));
        QCOMPARE(resets.size(), 1);
        QCOMPARE(model.commonFolder(), OptionalPath("/home/al/A"));

        agent.setProposals({});
        QCOMPARE(model.rowCount(), 0);
        // An emptied list must not keep the folder of the last one.
        QCOMPARE(model.commonFolder(), std::nullopt);
    }

    // The set of chosen ids in the agent decides about the ticks: setData() changes that set, and
    // the check state is read from it. That keeps the list right whichever side makes the change.
    void ticksAreTheAgentsChosen()
    {
        auto settings = AgentTestSupport::quietDefaults();
        CleanupAgent agent(*settings);
        ProposalListModel model(agent);
        const QList<AgentProposal> listed = sources({"/home/al/a", "/home/al/b"});
        agent.setProposals(listed);
        QCOMPARE(model.index(0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
        QVERIFY(model.flags(model.index(0)).testFlag(Qt::ItemIsUserCheckable));

        // Created after the proposals are set, so only changes from ticking are counted.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(model.setData(model.index(1), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(agent.chosen(), QSet<QUuid>{listed.at(1).id()});
        QCOMPARE(model.index(1).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
        // One tick gives one signal, even though both setData() and the agent's own change could
        // give rise to one.
        QCOMPARE(changed.size(), 1);

        // Ticks set elsewhere show as well.
        agent.setChosen({listed.at(0).id()});
        // Setting the chosen ids replaces the earlier set, so row 1 loses the tick it was given
        // above.
        QCOMPARE(model.index(0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
        QCOMPARE(model.index(1).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);

        QVERIFY(model.setData(model.index(0), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(agent.chosen().isEmpty());
        // Roles other than the check state are refused with false.
        QVERIFY(!model.setData(model.index(0), QStringLiteral("x"), Qt::EditRole));
    }

    void rowTexts()
    {
        auto settings = AgentTestSupport::quietDefaults();
        CleanupAgent agent(*settings);
        ProposalListModel model(agent);
        const QString home = TestSupport::home();
        // Source and destination have the same file name, so the target is the folder alone,
        // without a new name.
        agent.setProposals({AgentProposal(Kind::move, home + QStringLiteral("/Downloads/Foto.jpg"),
                                          home + QStringLiteral("/Bilder/Foto.jpg"), QStringLiteral("Regel „Bilder“"),
                                          false)});
        const QModelIndex row = model.index(0);
        QCOMPARE(row.data().toString(), QStringLiteral("Foto.jpg"));
        QCOMPARE(row.data(ProposalListModel::TargetRole).toString(), QStringLiteral("~/Bilder"));
        QCOMPARE(row.data(ProposalListModel::ReasonRole).toString(), QStringLiteral("Regel „Bilder“"));
        // The kind travels as a plain int, so a reader of this role has to convert it back.
        QCOMPARE(row.data(ProposalListModel::KindRole).toInt(), int(Kind::move));
        QVERIFY(!row.data(Qt::DecorationRole).value<QIcon>().isNull());
        // No other row is called Foto.jpg, so there is no hint.
        QCOMPARE(row.data(ProposalListModel::FolderHintRole).toString(), QString());
    }

    // Rows of the same name name their folders, as long as another row has that name.
    void sameNamesShowTheirFolders()
    {
        auto settings = AgentTestSupport::quietDefaults();
        CleanupAgent agent(*settings);
        ProposalListModel model(agent);
        QAbstractItemModelTester tester(&model);
        const QString home = TestSupport::home();
        const AgentProposal downloads = proposal(Kind::trash, home + QStringLiteral("/Downloads/IMG_2041.jpg"));
        const AgentProposal holiday = proposal(Kind::trash, home + QStringLiteral("/Bilder/Urlaub/IMG_2041.jpg"));
        // Differs from the other two names by one digit, which is enough to get no hint.
        const AgentProposal other = proposal(Kind::trash, QStringLiteral("/srv/ablage/IMG_2042.jpg"));
        agent.setProposals({downloads, other});
        // Reads all rows anew on each call, so it can be used before and after each change.
        const auto hints = [&model] {
            QStringList made;
            for (int row = 0; row < model.rowCount(); ++row)
                made.append(model.index(row).data(ProposalListModel::FolderHintRole).toString());
            return made;
        };
        QCOMPARE(hints(), (QStringList{QString(), QString()}));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        agent.editProposals([&](QList<AgentProposal>& proposals) { proposals.append(holiday); });
        QCOMPARE(hints(), (QStringList{QStringLiteral("~/Downloads"), QString(), QStringLiteral("~/Bilder/Urlaub")}));
        // The appended row arrives by insertion, but the first row gains a hint without being
        // touched itself. It needs this signal, or a view would go on showing it without its
        // folder.
        QCOMPARE(changed.size(), 1);
        // Leaves a single IMG_2041.jpg, so the remaining row has to lose its hint although only
        // the other one was removed.
        agent.discard({downloads.id()});
        QCOMPARE(hints(), (QStringList{QString(), QString()}));
    }
};

ORVALIS_TEST_GUI_MAIN(tst_ProposalListModel)
#include "tst_ProposalListModel.moc"
