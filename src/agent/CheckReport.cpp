#include "agent/CheckReport.h"

#include "platform/Paths.h"

#include <QFile>

#include <algorithm>

namespace CheckReport {

namespace {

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
    return {};
}

} // namespace

QString folderName()
{
    return QStringLiteral("Orvalis-Prüfungen");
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
    QString name = folder ? Paths::fileName(Paths::standardized(*folder)) : QStringLiteral("Vorschlaege");
    for (QChar& c : name) {
        if (breaksText(c.unicode()))
            c = u'_';
    }
    const QString rest = u'-' + now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmm")) + u".md";
    const QString prefix = QStringLiteral("Pruefung-");
    // File names hold at most 255 bytes; the folder's name gives way, the date stays.
    const auto bytes = [](const QString& text) { return QFile::encodeName(text).size(); };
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
    if (folder && profile) {
        report += u"## Geschützt (Profil „" + plainText(profile->name) + u"“)\n\n";
        QStringList lines;
        for (const ProtectedEntry& entry : profile->protectedEntries)
            lines.append(u"- " + codeSpan(entry.path) + u" – " + plainText(entry.reason));
        report += lines.join(u'\n') + u"\n\n";
    }
    report += u"## Vorschläge des Agenten (" + QString::number(proposals.size()) + u")\n\n";
    for (qsizetype i = 0; i < std::min(proposals.size(), maxProposalLines); ++i) {
        const AgentProposal& proposal = proposals.at(i);
        report += u"- " + (proposal.needsReview ? QStringLiteral("⚠️ ") : QString()) + codeSpan(proposal.source())
            + u" – " + actionText(proposal) + u" – " + plainText(proposal.reason()) + u'\n';
    }
    return report;
}

QString request(const QString& reportPath, const std::optional<QString>& folder)
{
    return u"Bitte prüfe die Aufräum-Vorschläge meines Orvalis-Agenten in „" + withVisibleControls(reportPath)
        + u"“. Lies dazu die betroffenen Ordner und vor allem alle Skripte (.py, .command, .sh) im Ordner „"
        + withVisibleControls(folder.value_or(QString()))
        + u"“: Würde eines der Verschiebungen oder Löschungen etwas kaputt machen (Deploy, Skripte, Skills, "
          u"Pfade)? Sag mir pro Vorschlag: OK oder NICHT – mit Grund. Noch nichts verändern.";
}

QString codeSpan(const QString& text)
{
    const QString visible = withVisibleControls(text);
    qsizetype longestRun = 0;
    qsizetype run = 0;
    for (const QChar c : visible) {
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
