/*
 * Turns the agent's proposals into a Markdown report and hands it to an assistant application.
 * handOver runs the whole path: it narrows the proposals to the folder, names and writes the
 * report, puts the request on the clipboard, and then opens the assistant or shows the file. The
 * report has to be on disk before the clipboard is touched, because the request refers to it by
 * path. Names, paths and reasons pass through one shared test for line-breaking characters on
 * their way into the report. No state is kept between calls.
 */
#include "agent/CheckReport.h"

#include "core/Edition.h"
#include "core/KnownFolders.h"
#include "platform/Expected.h"
#include "platform/Opener.h"
#include "platform/Paths.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

#include <cerrno>

#include <algorithm>

namespace CheckReport {

namespace {

// Covers the control characters below the blank, DEL with the C1 range (which includes the line
// break U+0085), and the two Unicode separators for lines and paragraphs. Callers pass single
// UTF-16 units; that is enough, since none of these values lies in the surrogate range and half of
// an emoji can never match.
bool breaksText(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Control characters and line separators as visible escapes.
QString withVisibleControls(const QString& text)
{
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return breaksText(c.unicode()); }))
        return text;
    QString out;
    for (const QChar c : text) {
        if (breaksText(c.unicode()))
            out += u"\\u{" + QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper() + u'}';
        else
            out += c;
    }
    return out;
}

QString actionText(const AgentProposal& proposal)
{
    // A proposal without a destination gives an empty string here; the trash case does not use it.
    const QString destination = proposal.destination().value_or(QString());
    switch (proposal.kind()) {
    case AgentProposal::Kind::move:
        return u"verschieben → " + codeSpan(destination);
    case AgentProposal::Kind::copy:
        return u"kopieren → " + codeSpan(destination);
    case AgentProposal::Kind::rename:
        return u"umbenennen → " + codeSpan(Paths::fileName(destination));
    case AgentProposal::Kind::trash:
        return QStringLiteral("Papierkorb");
    }
    // Reached only by a kind outside the four cases above.
    return {};
}

// Writes the text in one piece: the file appears whole or not at all.
Expected<void> writeAtomically(const QString& path, const QString& text)
{
    // A failure that left errno at 0 is reported as a general I/O error, so that it never carries
    // the number for success.
    const auto failed = [] { return Error::system(errno ? errno : EIO); };
    // Successful calls do not reset errno; without this, a failure could be reported with the
    // number of some earlier, unrelated one.
    errno = 0;
    // QSaveFile writes to a temporary file and renames it to the path on commit. Leaving this
    // function without a commit discards the temporary file, and a report already at the path
    // stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        // The error is taken before cancelWriting, whose own work may change errno.
        const Error error = failed();
        file.cancelWriting();
        return error;
    }
    errno = 0;
    if (!file.commit())
        return failed();
    return {};
}

} // namespace

QString folderName()
{
    return QStringLiteral("Orvalis-Prüfungen");
}

QString reportsFolder()
{
    return Paths::appending(KnownFolders::userDocuments(), folderName());
}

QList<AgentProposal> select(const QList<AgentProposal>& proposals, const std::optional<QString>& folder)
{
    if (!folder)
        return proposals;
    // The folder and what lies below it; a sibling that merely shares the name's
    // beginning ("Projekte-alt" beside "Projekte") is another folder.
    QList<AgentProposal> selected;
    for (const AgentProposal& proposal : proposals) {
        if (Paths::isInside(Paths::standardized(proposal.source()), Paths::standardized(*folder), true))
            selected.append(proposal);
    }
    return selected;
}

QString fileName(const std::optional<QString>& folder, const QDateTime& now)
{
    // The name is made of three parts, of which only the middle one, the folder's name, varies in
    // length.
    QString name = folder ? Paths::fileName(Paths::standardized(*folder)) : QStringLiteral("Vorschlaege");
    // Here a breaking character becomes a single underscore instead of the longer escape used in
    // the report's text.
    for (QChar& c : name) {
        if (breaksText(c.unicode()))
            c = u'_';
    }
    // The time goes down to the minute, so a second report for the same folder within that minute
    // gets the same name and replaces the first.
    const QString rest = u'-' + now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmm")) + u".md";
    const QString prefix = QStringLiteral("Pruefung-");
    // File names hold at most 255 bytes; the folder's name gives way, the date stays.
    const auto bytes = [](const QString& text) { return Paths::encode(text).size(); };
    // Prefix and date take 9 + 19 = 28 bytes, which leaves 227 for the folder's name. The limit
    // counts encoded bytes, not characters, so the length is measured again after each cut. A
    // surrogate pair is removed as a whole, as half of one is not valid text.
    while (!name.isEmpty() && bytes(prefix + name + rest) > 255)
        name.chop(name.size() >= 2 && name.back().isLowSurrogate() ? 2 : 1);
    return prefix + name + rest;
}

QString text(const std::optional<QString>& folder, const std::optional<FolderProfile>& profile,
             const QList<AgentProposal>& proposals)
{
    QString report = QStringLiteral("# Aufräum-Prüfung\n\n");
    if (folder)
        report += u"**Ordner:** " + codeSpan(*folder) + u"\n\n";
    // A profile passed without a folder is left out.
    if (folder && profile) {
        report += u"## Geschützt (Profil „" + plainText(profile->name) + u"“)\n\n";
        QStringList lines;
        for (const ProtectedEntry& entry : profile->protectedEntries)
            lines.append(u"- " + codeSpan(entry.path) + u" – " + plainText(entry.reason));
        report += lines.join(u'\n') + u"\n\n";
    }
    report += u"## Vorschläge des Agenten (" + QString::number(proposals.size()) + u")\n\n";
    // std::min needs both arguments to be of one type, so maxProposalLines has to stay a
    // qsizetype.
    for (qsizetype i = 0; i < std::min(proposals.size(), maxProposalLines); ++i) {
        const AgentProposal& proposal = proposals.at(i);
        report += u"- " + (proposal.needsReview ? QStringLiteral("⚠️ ") : QString()) + codeSpan(proposal.source())
            + u" – " + actionText(proposal) + u" – " + plainText(proposal.reason()) + u'\n';
    }
    return report;
}

QString request(const QString& reportPath, const std::optional<QString>& folder)
{
    // The paths stand between German quotation marks in running text, not in code spans, so only
    // control characters and separators are rewritten. Without a folder the second pair of marks
    // stays empty.
    return u"Bitte prüfe die Aufräum-Vorschläge meines " + Edition::appName() + u"-Agenten in „"
        + withVisibleControls(reportPath)
        + u"“. Lies dazu die betroffenen Ordner und vor allem alle Skripte (.py, .sh) im Ordner „"
        + withVisibleControls(folder.value_or(QString()))
        + u"“: Würde eines der Verschiebungen oder Löschungen etwas kaputt machen (Deploy, Skripte, Skills, "
          u"Pfade)? Sag mir pro Vorschlag: OK oder NICHT – mit Grund. Noch nichts verändern.";
}

QString handOver(const std::optional<QString>& folder, const std::optional<FolderProfile>& profile,
                 const QList<AgentProposal>& proposals)
{
    const QList<AgentProposal> selected = select(proposals, folder);
    const QString reports = reportsFolder();
    const QString documents = Paths::parent(reports);
    // The result is not looked at: if the folder cannot be made, opening the report below fails
    // and the user gets that error.
    QDir().mkpath(reports);
    const QString path = Paths::appending(reports, fileName(folder, QDateTime::currentDateTime()));
    if (const Expected<void> written = writeAtomically(path, text(folder, profile, selected)); !written) {
        // A request that names a missing report would only mislead the assistant.
        return u"Prüfbericht ließ sich nicht schreiben: " + written.errorText();
    }

    // The clipboard belongs to the GUI application; under a plain QCoreApplication, or with no
    // application object, this step is skipped.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(request(path, folder));
    }

    // The return value decides the outcome: true means the user only has to paste, false leads to
    // showing the report in its folder instead.
    if (Opener::launchApplication(assistantId))
        return QStringLiteral("Prüfbericht gespeichert. Claude ist geöffnet – Anfrage mit Strg+V einfügen und senden.");
    Opener::reveal(path);
    return u"Prüfbericht gespeichert (" + KnownFolders::title(documents) + u" › " + folderName()
        + u"). Anfrage liegt in der Zwischenablage.";
}

QString codeSpan(const QString& text)
{
    // Escaping comes first, so that the runs are counted in the text that is really written. The
    // escapes contain no backticks and cannot change the count.
    const QString visible = withVisibleControls(text);
    qsizetype longestRun = 0;
    qsizetype run = 0;
    for (const QChar c : visible) {
        // Any other character sets the run back to 0. For "a``b`c" the longest run is 2, so the
        // fence gets three backticks.
        run = c == u'`' ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
    }
    if (longestRun == 0)
        return u'`' + visible + u'`';
    // A fence one backtick longer than any run inside; the blanks keep a backtick at
    // either end from joining the fence and are dropped by Markdown.
    const QString fence(longestRun + 1, u'`');
    return fence + u' ' + visible + u' ' + fence;
}

QString plainText(const QString& text)
{
    QString visible = withVisibleControls(text);
    visible.replace(u'`', QStringLiteral("\\`"));
    return visible;
}

} // namespace CheckReport
