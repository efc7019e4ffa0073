/*
 * Checks how a folder name is asked from a language model and how the answer is turned into a
 * usable name. Each test that needs a model installs a scripted one as the current model, queues
 * an answer or a script, calls AgentAI with a file path and then looks at both the returned name
 * and the prompt the model received. Installing has to come before reading the requests, since the
 * helper reads them from the model installed last. The last two tests cover the asynchronous call:
 * which thread does what, and what happens when the receiver is gone.
 */
#include "agent/AgentAI.h"
#include "platform/Background.h"
#include "support/ScriptedLanguageModel.h"
#include "support/TestMain.h"

#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>

#include <memory>

using Availability = LanguageModel::Availability;

namespace {

// A small PDF with one line of text on each of two pages, written by hand so that the
// test needs no PDF writer. The cross-reference offsets are computed as it is built.
QByteArray twoPagePdf(const QByteArray& first, const QByteArray& second)
{
    // An object's number is its position in this list plus one, so the references in the strings
    // fix the order: catalog 1, page tree 2, pages 3 and 4, their contents 5 and 6, font 7.
    // Inserting an object anywhere but at the end means renumbering them.
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> >>";
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>";
    for (const QByteArray& text : {first, second}) {
        // The text goes into a PDF string literal unescaped, so a backslash or an unbalanced
        // parenthesis in it would break the page.
        const QByteArray stream = "BT /F1 12 Tf 20 100 Td (" + text + ") Tj ET";
        objects << "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream";
    }
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, because the table needs the position of its first
        // byte; object 1 starts at 9, right after the header line.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count is one above the number of objects, 8 for 7, because entry 0 heads the list of
    // free objects. The format wants entries of exactly 20 bytes: ten digits, then the ten
    // characters of " 00000 n \n", whose space before the line feed must stay.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// one it is named after.
class tst_AgentAI : public QObject {
    Q_OBJECT

    std::shared_ptr<ScriptedLanguageModel> m_model;

    std::shared_ptr<ScriptedLanguageModel> install(Availability availability = Availability::available)
    {
        // A new model for each call keeps answers and requests of an earlier test or data row out
        // of this one. The member keeps it reachable for checking requests after the call.
        m_model = std::make_shared<ScriptedLanguageModel>(availability);
        LanguageModel::setCurrent(m_model);
        return m_model;
    }

    QString onlyPrompt() const
    {
        // Empty also when the model was asked more than once, so comparing the result with a
        // prompt checks the number of requests as well.
        const auto requests = m_model->requests();
        return requests.size() == 1 ? requests.first().prompt : QString();
    }

private Q_SLOTS:
    // Qt Test calls this after each test and each data row, also after a failed one, so no
    // scripted model stays current for the next.
    void cleanup() { LanguageModel::setCurrent(nullptr); }

    void thisSystemHasNoModel()
    {
        QVERIFY(!AgentAI::isAvailable());
        QCOMPARE(AgentAI::statusText(),
                 QStringLiteral("Auf diesem System gibt es kein KI-Modell – Regeln und Doppelte funktionieren trotzdem."));
        // The file is readable text that could give an excerpt, so the missing name comes from the
        // missing model and not from the file.
        const QString file = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/a.txt"), "Rechnung");
        QCOMPARE(AgentAI::folderName(file, {}), std::nullopt);
    }

    void statusTexts_data()
    {
        QTest::addColumn<Availability>("availability");
        QTest::addColumn<QString>("text");
        QTest::newRow("bereit") << Availability::available
                                << QStringLiteral("Die KI ist bereit (läuft auf diesem Rechner, ohne Internet).");
        QTest::newRow("Rechner ungeeignet")
            << Availability::deviceNotEligible
            << QStringLiteral("Dieser Rechner unterstützt die KI nicht – Regeln und Doppelte funktionieren trotzdem.");
        QTest::newRow("ausgeschaltet") << Availability::switchedOff
                                       << QStringLiteral("Die KI ist ausgeschaltet – Regeln und Doppelte funktionieren trotzdem.");
        QTest::newRow("noch nicht bereit") << Availability::notReady
                                           << QStringLiteral("Das KI-Modell wird noch geladen – bitte später erneut versuchen.");
        QTest::newRow("sonst") << Availability::unavailable << QStringLiteral("KI nicht verfügbar.");
    }
    void statusTexts()
    {
        QFETCH(Availability, availability);
        QFETCH(QString, text);
        install(availability);
        // Only one of the five states counts as available; a model still being loaded does not.
        QCOMPARE(AgentAI::isAvailable(), availability == Availability::available);
        QCOMPARE(AgentAI::statusText(), text);
    }

    void unavailableModelIsNeverAsked()
    {
        // An answer is queued on purpose: if the model were asked, it would have a name to give,
        // and the empty request list would no longer hold.
        install(Availability::notReady)->enqueue(QStringLiteral("Belege"));
        QCOMPARE(AgentAI::folderName(QStringLiteral("/x/a.pdf"), {}), std::nullopt);
        QVERIFY(m_model->requests().isEmpty());
    }

    void promptOfATextFile()
    {
        install()->enqueue(QStringLiteral("Belege"));
        const QString file = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/Notiz.txt"),
                                                    "Rechnung\n\n  Nr.\t42 ");
        QCOMPARE(AgentAI::folderName(file, {QStringLiteral("Briefe"), QStringLiteral("Belege")}),
                 std::optional<QString>(QStringLiteral("Belege")));
        QCOMPARE(m_model->requests().first().instructions, AgentAI::instructions);
        // Each run of white space shrinks to a single space, including the one at the end, which
        // is not trimmed: "Rechnung\n\n  Nr.\t42 " becomes "Rechnung Nr. 42 ".
        QCOMPARE(onlyPrompt(), QStringLiteral("Dateiname: Notiz.txt\nVorhandene Ordner: Briefe, Belege\n"
                                              "Inhalt (Auszug): Rechnung Nr. 42 \n")
                     + AgentAI::question);
    }

    void promptWithoutExcerptOrFolders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Bild") << "Foto.jpg";
        QTest::newRow("Textverarbeitung") << "Brief.docx";
        QTest::newRow("ohne Endung") << "LIESMICH";
        QTest::newRow("leere Textdatei") << "leer.txt";
    }
    void promptWithoutExcerptOrFolders()
    {
        QFETCH(QString, name);
        install()->enqueue(QStringLiteral("Fotos"));
        // The first three files do have content, so their missing excerpt is due to the kind of
        // file; the text file gets none because it is empty. In both cases the whole line is left
        // out, as is the folder line for an empty list.
        const QString file = TestSupport::writeFile(TestSupport::makeFolder() + u'/' + name,
                                                    name == u"leer.txt" ? QByteArray() : QByteArray("Inhalt"));
        QVERIFY(AgentAI::folderName(file, {}));
        QCOMPARE(onlyPrompt(), u"Dateiname: " + name + u'\n' + AgentAI::question);
    }

    void excerptOfALongTextFile()
    {
        install()->enqueue(QStringLiteral("Texte"));
        QByteArray content;
        // Three spaces and a line feed after each word make the raw text clearly longer than its
        // simplified form. The loop ends after Wort919 at 10,010 bytes, so Wort900 really is in
        // the file.
        for (int i = 0; content.size() < 10000; ++i)
            content += "Wort" + QByteArray::number(i) + "   \n";
        const QString file = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/lang.md"), content);
        QVERIFY(AgentAI::folderName(file, {}));
        // The cut comes before the white space is collapsed: the first 4,000 raw bytes end exactly
        // after Wort373 and shrink to 2,881 characters. Simplifying first would let later words
        // in.
        QString expected = QString::fromUtf8(content.left(4000)).simplified();
        expected = QString(expected + u' ').left(AgentAI::kMaxExcerpt);
        const QString prompt = onlyPrompt();
        // With no existing folders the excerpt directly follows the file name, as the second line.
        const QString line = prompt.section(u'\n', 1, 1);
        QCOMPARE(line, u"Inhalt (Auszug): " + expected);
        // Only the first 4,000 bytes are read.
        QVERIFY(!prompt.contains(QStringLiteral("Wort900")));
    }

    void excerptOfAPdfIsItsFirstPage()
    {
        install()->enqueue(QStringLiteral("Rechnungen"));
        const QString file = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/Scan.pdf"),
                                                    twoPagePdf("Rechnung Nr 42", "Seite zwei"));
        QVERIFY(AgentAI::folderName(file, {}));
        const QString prompt = onlyPrompt();
        QVERIFY2(prompt.contains(QStringLiteral("Inhalt (Auszug): Rechnung Nr 42")), qPrintable(prompt));
        QVERIFY(!prompt.contains(QStringLiteral("Seite zwei")));
    }

    void brokenPdfHasNoExcerpt()
    {
        install()->enqueue(QStringLiteral("Rechnungen"));
        // The ending promises a PDF but the content is none; the model is still asked, with the
        // file name alone.
        const QString file = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/kaputt.pdf"), "kein PDF");
        QVERIFY(AgentAI::folderName(file, {}));
        QCOMPARE(onlyPrompt(), QStringLiteral("Dateiname: kaputt.pdf\n") + AgentAI::question);
    }

    void atMostSixtyFoldersAreNamed()
    {
        install()->enqueue(QStringLiteral("ORDNER 70"));
        QStringList existing;
        for (int i = 1; i <= 75; ++i)
            existing << QStringLiteral("Ordner %1").arg(i);
        // An answer matching a name beyond the prompt's 60 still takes its spelling.
        QCOMPARE(AgentAI::folderName(QStringLiteral("/x/y.jpg"), existing),
                 std::optional<QString>(QStringLiteral("Ordner 70")));
        // The path need not exist: the prompt's second line is the folder list, here Ordner 1 to
        // Ordner 60 in the given order.
        const QString listed = onlyPrompt().section(u'\n', 1, 1);
        QCOMPARE(listed, u"Vorhandene Ordner: " + existing.mid(0, 60).join(QStringLiteral(", ")));
    }

    void answers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name"); // empty: no name
        const QStringList none;
        QTest::newRow("typografische Anführungszeichen und Punkt")
            << QStringLiteral("„Rechnungen“.") << none << QStringLiteral("Rechnungen");
        QTest::newRow("rechtes Anführungszeichen bleibt")
            << QStringLiteral("\u201DRechnungen\u201D") << none << QStringLiteral("\u201DRechnungen\u201D");
        QTest::newRow("Schrägstrich") << QStringLiteral("2024/Belege") << none << QStringLiteral("2024-Belege");
        QTest::newRow("Doppelpunkt innen") << QStringLiteral("Steuer:2024") << none << QStringLiteral("Steuer-2024");
        // Stars are stripped at the ends only: the leading pair goes, the inner pair stays, and
        // the colon between becomes a hyphen.
        QTest::newRow("Doppelpunkt und Stern außen") << QStringLiteral("**Ordner:** Reisen") << none
                                                    << QStringLiteral("Ordner-** Reisen");
        QTest::newRow("zwei Zeilen") << QStringLiteral("Reisen\nWeil es Urlaub ist") << none << QStringLiteral("Reisen");
        QTest::newRow("Zeilentrenner U+2028") << QStringLiteral("Reisen\u2028Mehr") << none << QStringLiteral("Reisen");
        QTest::newRow("40 Zeichen") << QString(40, u'a') << none << QString(40, u'a');
        QTest::newRow("41 Zeichen") << QString(41, u'a') << none << QString();
        // Length has two limits. This counts as one character but takes 1 + 300 × 2 = 601 bytes in
        // UTF-8 and is refused, while the next row, with 1 + 127 × 2 = 255 bytes, passes although
        // it has 128 UTF-16 units, far above 40.
        QTest::newRow("ein Zeichen mit 300 Akzenten, 601 Bytes")
            << QStringLiteral("a") + QString(300, QChar(0x0301)) << none << QString();
        QTest::newRow("ein Zeichen mit 127 Akzenten, 255 Bytes")
            << QStringLiteral("a") + QString(127, QChar(0x0301)) << none << QStringLiteral("a") + QString(127, QChar(0x0301));
        // Half of a surrogate pair has no valid UTF-8 form, so the whole answer is refused instead
        // of being repaired.
        QTest::newRow("einzelnes Ersatzzeichen") << QStringLiteral("Reise") + QChar(0xDC80) << none << QString();
        QTest::newRow("nur Punkte") << QStringLiteral("...") << none << QString();
        QTest::newRow("leer") << QString() << none << QString();
        // Control characters inside the line reject the answer, unlike slash and colon, which are
        // replaced by a hyphen.
        QTest::newRow("Tabulator innen") << QStringLiteral("Reise\tPläne") << none << QString();
        QTest::newRow("Nullzeichen") << QStringLiteral("Reise") + QChar(u'\0') + QStringLiteral("x") << none << QString();
        QTest::newRow("Escape") << QStringLiteral("Reise\u001B[31m") << none << QString();
        QTest::newRow("vorhandener Ordner in anderer Schreibung")
            << QStringLiteral("rechnungen") << QStringList{QStringLiteral("Briefe"), QStringLiteral("Rechnungen")}
            << QStringLiteral("Rechnungen");
        QTest::newRow("neuer Name neben vorhandenen")
            << QStringLiteral("Verträge") << QStringList{QStringLiteral("Rechnungen")} << QStringLiteral("Verträge");
    }
    void answers()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        install()->enqueue(answer);
        const std::optional<QString> result = AgentAI::folderName(QStringLiteral("/x/Datei.jpg"), existing);
        // An expected empty name stands for no value at all; an optional holding an empty string
        // would fail here.
        QCOMPARE(result, name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    }

    void failedRequestGivesNoName()
    {
        // A queued nullopt plays a request that fails, as opposed to an empty answer, which is a
        // row above.
        install()->enqueue(std::nullopt);
        QCOMPARE(AgentAI::folderName(QStringLiteral("/x/Datei.jpg"), {}), std::nullopt);
    }

    void asyncRequestRunsOffTheMainThread()
    {
        QThread* asked = nullptr;
        install()->setScript([&](const QString&) {
            asked = QThread::currentThread();
            return std::optional<QString>(QStringLiteral("Belege"));
        });
        // The outer optional tells whether the callback has run, the inner one is its result, so
        // an arrived answer without a name would not be mistaken for one still pending.
        std::optional<std::optional<QString>> answer;
        QThread* answered = nullptr;
        // Declared after the variables the callback writes to, so it is destroyed before them.
        QObject context;
        AgentAI::folderNameAsync(&context, QStringLiteral("/x/a.jpg"), {}, [&](const std::optional<QString>& name) {
            answer = name;
            answered = QThread::currentThread();
        });
        // Runs the event loop while waiting, which delivery to this thread depends on.
        QTRY_VERIFY(answer);
        QCOMPARE(*answer, std::optional<QString>(QStringLiteral("Belege")));
        QVERIFY(asked && asked != QThread::currentThread());
        // The answer comes back on the context's thread.
        QCOMPARE(answered, QThread::currentThread());
    }

    void asyncAnswerIsDroppedWhenTheContextIsGone()
    {
        // The first semaphore reports that the model is being asked, the second holds it there.
        // Both are declared before the guard, which thus releases the question and waits for the
        // pool while they still exist.
        QSemaphore asked;
        QSemaphore release;
        // The held question ends also when a check fails.
        const auto letGo = qScopeGuard([&release] { release.release(); Background::volumePool().waitForDone(); });
        install()->setScript([&](const QString&) {
            asked.release();
            release.acquire();
            return std::optional<QString>(QStringLiteral("Belege"));
        });
        bool answered = false;
        auto context = std::make_unique<QObject>();
        AgentAI::folderNameAsync(context.get(), QStringLiteral("/x/a.jpg"), {},
                                 [&](const std::optional<QString>&) { answered = true; });
        // Makes sure the question is under way before the context goes; otherwise the request
        // might not have begun, and a different case would be tested.
        QVERIFY(asked.tryAcquire(1, TestSupport::kPatience));
        context.reset();
        release.release();
        // The worker has to finish and posted events have to be processed before the check, or the
        // flag could be false merely because the answer was still on its way.
        Background::volumePool().waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(!answered);
    }
};

// The class is declared in a source file, so its moc output is included below; without it the
// meta-object through which Qt Test finds the slots would be undefined.
ORVALIS_TEST_GUILESS_MAIN(tst_AgentAI)
#include "tst_AgentAI.moc"
