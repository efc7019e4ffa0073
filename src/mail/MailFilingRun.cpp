#include "mail/MailFilingRun.h"

#include "agent/AgentFiles.h"
#include "core/FolderSizes.h"
#include "core/KnownFolders.h"
#include "core/Volumes.h"
#include "mail/MailNaming.h"
#include "mail/MailOverview.h"
#include "mail/MailScanner.h"
#include "mail/MailWorkFolders.h"
#include "platform/Background.h"
#include "platform/FileRead.h"
#include "platform/FileTree.h"
#include "platform/FutureWatch.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"
#include "platform/UniqueFd.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace {

struct HitWork {
    MailHit hit;
    QStringList previews;
    QString folder;
    QStringList fetchRequest;
    QString areaFolder;
    bool aiNaming = true;
    QString workFailure;
};

QString overviewOf(const QString& areaFolder)
{
    return Paths::appending(areaFolder, QStringLiteral("Belege-Übersicht.csv"));
}

QString notAFullPath(const QString& folder)
{
    return QStringLiteral("Ablageordner „%1“ ist kein vollständiger Pfad").arg(Paths::display(folder));
}

bool isFullPath(const QString& folder)
{
    return folder.startsWith(u'/');
}

// The entries of the hit's work folder in listing order, hidden ones too.
QStringList workFiles(const QString& folder)
{
    const UniqueFd dir(::open(Paths::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return {};
    QStringList files;
    for (const QByteArray& name : FileTree::names(dir.get()).valueOr(QByteArrayList()))
        files.append(Paths::appending(folder, Paths::decode(name)));
    return files;
}

// Moves the file to the first free name of the collision rule at target, never
// replacing anything; across file systems it is copied, then removed.
Expected<QString> moveFile(const QString& file, const QString& target)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const Expected<QString> free = AgentFiles::unique(target);
        if (!free)
            return free.error();
        Expected<void> moved = FileTree::renameNoReplace(file, *free);
        if (moved)
            return *free;
        if (moved.errorCode() == EEXIST)
            continue; // taken meanwhile: the next free name
        if (moved.errorCode() != EXDEV)
            return moved.error();
        if (!QFile::copy(file, *free))
            return Error::message(QStringLiteral("Die Kopie ließ sich nicht schreiben."));
        (void)FileTree::remove(file);
        return *free;
    }
    return Error::system(EEXIST);
}

// The files that a killed run may have placed already for this one: in the folder,
// named as this file would be (the name itself, or the name with " (n)" before the
// extension by the collision rule), regular files with the same bytes, in name order.
QStringList placedBefore(const QString& file, const QString& folder, const QString& name)
{
    const UniqueFd dir(::open(Paths::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return {};
    const QString extension = Paths::extension(name);
    const QString stem = extension.isEmpty() ? name : name.chopped(extension.size() + 1);
    const QString ending = extension.isEmpty() ? QString() : u'.' + extension;
    QStringList found;
    for (const QByteArray& native : FileTree::names(dir.get()).valueOr(QByteArrayList())) {
        const QString candidate = Paths::decode(native);
        if (candidate != name) {
            if (!candidate.startsWith(stem + QStringLiteral(" (")) || !candidate.endsWith(u')' + ending))
                continue;
            const QStringView number = QStringView(candidate).sliced(stem.size() + 2).chopped(ending.size() + 1);
            if (number.isEmpty() || !std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); }))
                continue;
        }
        struct stat facts {};
        if (::fstatat(dir.get(), native.constData(), &facts, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(facts.st_mode))
            continue;
        const QString path = Paths::appending(folder, candidate);
        if (FileRead::sameBytes(file, path).valueOr(false))
            found.append(path);
    }
    found.sort();
    return found;
}

void tellHook(MailFilingRun::FilingStep step, const QString& filed)
{
    if (const MailFilingRun::FilingHook& hook = MailFilingRun::filingHook())
        hook(step, filed);
}

MailFilingRun::Outcome fileHit(const HitWork& work)
{
    if (!work.workFailure.isEmpty()) {
        // Nothing can be fetched: the hit stays in the list, not done.
        MailFilingRun::Outcome outcome;
        outcome.files = int(std::max<qsizetype>(1, work.hit.attachments.size()));
        outcome.failure = work.workFailure;
        return outcome;
    }
    (void)FileTree::makePath(work.folder);
    if (!work.previews.isEmpty()) {
        for (const QString& preview : work.previews)
            QFile::copy(preview, Paths::appending(work.folder, Paths::fileName(preview)));
    } else {
        (void)MailScanner::runMail(work.fetchRequest, MailScanner::requestLimit);
    }
    MailFilingRun::Outcome outcome;
    const QStringList files = workFiles(work.folder);
    outcome.files = int(files.size());
    const auto fail = [&outcome](const QString& text) {
        if (outcome.failure.isEmpty())
            outcome.failure = text;
    };
    // The files this hit placed or found placed: two of its own with the same bytes
    // stay two files.
    QStringList taken;
    for (const QString& file : files) {
        const MailNaming::Description description = MailNaming::describe(file, work.hit, work.aiNaming);
        const QDate day = MailNaming::receiptDay(description.date, work.hit.date);
        const Expected<QString> folder = MailFilingRun::targetFolder(work.hit, work.areaFolder, day);
        if (!folder) {
            fail(folder.errorText());
            continue;
        }
        if (const Expected<void> made = FileTree::makePath(*folder); !made) {
            fail(QStringLiteral("Ordner „%1“ lässt sich nicht anlegen: %2")
                     .arg(Paths::display(*folder), made.errorText()));
            continue;
        }
        // The folder was looked at, perhaps after a long wait on its volume: once the
        // program quits, nothing more is filed (the mail stays, to be filed later).
        if (Shutdown::requested())
            break;
        const QString extension = Paths::extension(Paths::fileName(file)).toLower();
        const QString name = extension.isEmpty() ? description.fileName : description.fileName + u'.' + extension;
        const QString base = work.hit.customFolder ? *work.hit.customFolder : work.areaFolder;
        const auto rowOf = [&](const QString& filed) {
            return MailOverview::row(day, work.hit.rule.kind, description.company, description.amount,
                                     MailOverview::fileField(filed, base), work.hit.subject, work.hit.sender);
        };
        // A run killed after placing this very file and before its hit was done left
        // it there, with its row or without any: it is not filed again, and gets its
        // row when it has none. A file of that name and those bytes whose row is
        // another mail's is not this one.
        std::optional<QString> placed;
        bool hasRow = false;
        if (isFullPath(work.areaFolder)) {
            for (const QString& candidate : placedBefore(file, *folder, name)) {
                if (taken.contains(candidate))
                    continue;
                const MailOverview::Mention said = MailOverview::mention(overviewOf(work.areaFolder), rowOf(candidate));
                if (said == MailOverview::Mention::other)
                    continue;
                if (!placed || said == MailOverview::Mention::line) {
                    placed = candidate;
                    hasRow = said == MailOverview::Mention::line;
                }
                if (hasRow)
                    break;
            }
        }
        if (placed && hasRow) {
            taken.append(*placed);
            ++outcome.filed;
            continue;
        }
        Expected<QString> filed = placed ? Expected<QString>(*placed) : moveFile(file, Paths::appending(*folder, name));
        if (!filed) {
            fail(QStringLiteral("„%1“ lässt sich nicht ablegen: %2").arg(Paths::display(name), filed.errorText()));
            continue;
        }
        taken.append(*filed);
        ++outcome.filed;
        if (!outcome.changed.contains(*folder))
            outcome.changed.append(*folder);
        tellHook(MailFilingRun::FilingStep::placed, *filed);
        // The row goes into the overview as soon as its file lies in place, so a run
        // that ends here (killed, the machine off) leaves no filed receipt without it.
        const QString row = rowOf(*filed);
        if (!isFullPath(work.areaFolder)) {
            if (outcome.overviewFailure.isEmpty())
                outcome.overviewFailure = notAFullPath(work.areaFolder);
        } else if (const Expected<void> written = MailOverview::append(overviewOf(work.areaFolder), {row});
                   !written) {
            if (outcome.overviewFailure.isEmpty())
                outcome.overviewFailure = written.errorText();
        } else {
            if (!outcome.changed.contains(work.areaFolder))
                outcome.changed.append(work.areaFolder);
            tellHook(MailFilingRun::FilingStep::rowWritten, *filed);
        }
    }
    return outcome;
}

} // namespace

MailFilingRun::FilingHook& MailFilingRun::filingHook()
{
    static FilingHook hook;
    return hook;
}

MailFilingRun::ArchivingHook& MailFilingRun::archivingHook()
{
    static ArchivingHook hook;
    return hook;
}

Expected<QString> MailFilingRun::targetFolder(const MailHit& hit, const QString& areaFolder, const QDate& day)
{
    if (hit.customFolder)
        return isFullPath(*hit.customFolder) ? Expected<QString>(*hit.customFolder)
                                             : Expected<QString>(Error::message(notAFullPath(*hit.customFolder)));
    if (!isFullPath(areaFolder))
        return Error::message(notAFullPath(areaFolder));
    const QString kind =
        hit.rule.kind == MailDocKind::rechnung ? QStringLiteral("Rechnungen") : QStringLiteral("Zahlungsbelege");
    return QString(areaFolder + u'/' + kind + u'/' + day.toString(QStringLiteral("yyyy")));
}

QFuture<void> MailFilingRun::start(MailScanner& scanner, const QSet<QUuid>& ids)
{
    QList<MailHit> hits;
    QSet<QUuid> held;
    for (const MailHit& hit : scanner.hits()) {
        if (ids.contains(hit.id) && !scanner.filing().contains(hit.id)) {
            hits.append(hit);
            held.insert(hit.id);
        }
    }
    if (hits.isEmpty())
        return QtFuture::makeReadyFuture();
    scanner.setFiling(scanner.filing() | held);
    scanner.setRunning(true);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    auto* run = new MailFilingRun(scanner, std::move(hits), std::move(held), promise);
    run->m_ticket = RunningWork::shared().begin(workTitle(), run, &MailFilingRun::cancel);
    // What killed runs left is cleared before this run makes its own folder.
    Background::run(
        run,
        [downloads = KnownFolders::downloads()] {
            MailWorkFolders::removeLeftoversNow(downloads);
            return MailWorkFolders::makeWorkFolder();
        },
        [run](const Expected<QString>& workFolder) {
            if (workFolder)
                run->m_workFolder = *workFolder;
            else
                run->m_workFailure = QStringLiteral("Kein Arbeitsordner: ") + workFolder.errorText();
            run->fileNext();
        });
    return future;
}

MailFilingRun::MailFilingRun(MailScanner& scanner, QList<MailHit> hits, QSet<QUuid> held,
                             std::shared_ptr<QPromise<void>> promise)
    : QObject(&scanner)
    , m_scanner(scanner)
    , m_hits(std::move(hits))
    , m_held(std::move(held))
    , m_promise(std::move(promise))
{
}

QString MailFilingRun::workTitle()
{
    return QStringLiteral("Belege aus Mail ablegen");
}

void MailFilingRun::cancel()
{
    m_cancelled = true;
}

void MailFilingRun::fileNext()
{
    if (m_cancelled || m_next >= m_hits.size()) {
        // The work folder goes with what it still holds.
        Background::run(
            this, [work = m_workFolder] {
                if (!work.isEmpty())
                    MailWorkFolders::release(work);
            },
            [this] { finished(); });
        return;
    }
    const qsizetype index = m_next++;
    const MailHit& hit = m_hits.at(index);
    m_scanner.setStatus(QStringLiteral("Lege ab %1 von %2: ").arg(index + 1).arg(m_hits.size()) + hit.subject);
    HitWork work{hit,
                 m_scanner.previews().value(hit.messageID),
                 m_workFolder.isEmpty() ? QString() : Paths::appending(m_workFolder, QString::number(index)),
                 {},
                 m_scanner.folder(hit.area),
                 m_scanner.aiNaming(),
                 m_workFailure};
    work.fetchRequest = m_scanner.fetchRequest(hit, work.folder);
    // An area folder on a share that stops answering holds the filing where quitting
    // leaves it.
    const bool mayHang = Volumes::mayHang(work.areaFolder) || (hit.customFolder && Volumes::mayHang(*hit.customFolder));
    Background::run(
        this, [work] { return fileHit(work); },
        [this, hit](const Outcome& outcome) { hitFiled(hit, outcome); },
        mayHang ? Background::volumePool() : Background::pool());
}

void MailFilingRun::hitFiled(const MailHit& hit, const Outcome& outcome)
{
    // Sizes shown for the folders the receipts went to are out of date now.
    if (!outcome.changed.isEmpty())
        m_scanner.folderSizes().contentsChanged(outcome.changed);
    m_filed += outcome.filed;
    m_notFiled += outcome.files - outcome.filed;
    if (m_firstFailure.isEmpty())
        m_firstFailure = outcome.failure;
    if (m_overviewFailure.isEmpty())
        m_overviewFailure = outcome.overviewFailure;
    // A hit whose files all stayed behind stays in the list, not done and its mail
    // where it is, so the receipt is not lost from view. A hit without files (the
    // mail store saved nothing) is handled.
    if (outcome.files > 0 && outcome.filed == 0) {
        hitDone(hit, false);
        return;
    }
    // Without a mail to move, the filing is whole once its files and rows are written.
    if (outcome.filed == 0 || !m_scanner.moveAfterSave()) {
        m_scanner.setFilingDone(hit.messageID);
        hitDone(hit, true);
        return;
    }
    // Filed, its mail still to move: recorded before the move begins, so a run that
    // ends from here on (a quit, a kill, a refusal) leaves the move to the next scan,
    // which finishes it, and the filed receipt is not offered again.
    m_scanner.addPendingMove(hit.messageID);
    if (archivingHook())
        archivingHook()(hit);
    m_scanner.setStatus(QStringLiteral("Verschiebe Mail in „") + m_scanner.archiveMailbox() + QStringLiteral("“ …"));
    FutureWatch::whenFinished(this, m_scanner.moveMail(hit), [this, hit](const QFuture<Expected<bool>>& future) {
        // Without an answer nothing is known of the move: it stays to come.
        mailMoved(hit, FutureWatch::result(future).value_or(
                           Expected<bool>(Error::message(QStringLiteral("Die Mail-Ablage gab keine Antwort.")))));
    });
}

void MailFilingRun::mailMoved(const MailHit& hit, const Expected<bool>& moved)
{
    // Moved, or not in the scanned mailboxes (any more): the filing is whole. A move
    // that was refused or cut short stays to come.
    m_moves.take(m_scanner, hit.messageID, moved);
    hitDone(hit, true);
}

void MailFilingRun::hitDone(const MailHit& hit, bool leaves)
{
    if (leaves) {
        m_leaving.insert(hit.id);
        m_scanner.dropPreviews(hit.messageID);
    }
    fileNext();
}

void MailFilingRun::finished()
{
    QList<MailHit> kept = m_scanner.hits();
    kept.removeIf([this](const MailHit& hit) { return m_leaving.contains(hit.id); });
    m_scanner.setHits(kept);
    m_scanner.setChosen(m_scanner.chosen() - m_leaving);
    m_scanner.setFiling(m_scanner.filing() - m_held);
    m_scanner.setRunning(false);

    QString summary = QString::number(m_filed) + QStringLiteral(" Beleg") + (m_filed == 1 ? QString() : QStringLiteral("e"))
        + QStringLiteral(" abgelegt");
    summary += m_moves.movedText(m_scanner.archiveMailbox());
    if (m_notFiled > 0)
        summary += QStringLiteral(" · ") + QString::number(m_notFiled) + QStringLiteral(" nicht abgelegt: ")
            + m_firstFailure;
    summary += m_moves.refusedText();
    summary += m_scanner.takeHelperNotes();
    if (!m_overviewFailure.isEmpty())
        summary += QStringLiteral(" · Übersicht nicht geschrieben: ") + m_overviewFailure;
    summary += QStringLiteral(" · Übersicht: Belege-Übersicht.csv im Privat- bzw. Geschäftlich-Ordner");
    m_scanner.setStatus(summary);
    // Everything the filing did is on disk and in its records by now.
    m_ticket.end();
    m_promise->finish();
    deleteLater();
}
