#include "mail/MailPreviews.h"

#include "mail/MailScanner.h"
#include "mail/MailSession.h"
#include "mail/MailWorkFolders.h"
#include "platform/Background.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"
#include "platform/UniqueFd.h"
#include "recipes/RecipeBook.h"

#include <QPromise>

#include <fcntl.h>

#include <algorithm>
#include <memory>

namespace MailPreviews {

namespace {

// The names in a folder, hidden ones included; nothing when it cannot be listed.
std::optional<QByteArrayList> folderNames(const QString& folder)
{
    const UniqueFd dir(::open(Paths::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return std::nullopt;
    Expected<QByteArrayList> names = FileTree::names(dir.get());
    if (!names)
        return std::nullopt;
    return *names;
}

// The visible files of a preview folder, sorted by code points (the byte order of
// UTF-8 is that order).
QStringList previewFiles(const QString& folder, QByteArrayList names)
{
    names.removeIf([](const QByteArray& name) { return name.startsWith('.'); });
    std::sort(names.begin(), names.end());
    QStringList files;
    for (const QByteArray& name : names)
        files.append(Paths::appending(folder, Paths::decode(name)));
    return files;
}

// The files a "saves" answer names, one line per save asked ("ok⇥NAME⇥…"), as the
// names of the jobs' folders, which the helper made and filled; a save answered
// otherwise keeps its folder to be listed.
template<typename Job>
void takeWritten(QList<Job>& jobs, const QList<qsizetype>& asked, const QString& answer)
{
    const QStringList lines = answer.split(u'\n');
    for (qsizetype k = 0; k < asked.size() && k < lines.size(); ++k) {
        if (!lines.at(k).startsWith(QStringLiteral("ok\t")))
            continue;
        const QStringList fields = lines.at(k).split(u'\t');
        QByteArrayList& names = jobs[asked.at(k)].names;
        for (qsizetype f = 1; f < fields.size(); ++f)
            names.append(Paths::encode(fields.at(f)));
    }
}

// A mail's own folder in the preview folder given.
QString folderIn(const QString& root, const QString& messageID)
{
    return Paths::appending(root, RecipeBook::shortHash(messageID));
}

} // namespace

QStringList saveArguments(const MailHit& hit, const QString& into)
{
    QStringList arguments{QStringLiteral("--id"), MailText::withoutQuotes(hit.messageID), QStringLiteral("--to"), into};
    for (const QString& name : hit.attachments)
        arguments << QStringLiteral("--name") << MailText::withoutQuotes(name);
    return arguments;
}

QString root()
{
    return MailWorkFolders::previewRoot();
}

QString folder(const QString& messageID)
{
    return folderIn(root(), messageID);
}

void drop(MailScanner& scanner, const QString& messageID)
{
    MailScanner::Previews previews = scanner.previews();
    const auto entry = previews.constFind(messageID);
    if (entry == previews.cend())
        return;
    // Only the mail's own folder below the preview folder goes: files recorded from
    // anywhere else (the demo's samples) are left alone.
    if (!entry->isEmpty() && Paths::parent(entry->first()) == folder(messageID))
        (void)FileTree::remove(folder(messageID));
    previews.remove(messageID);
    scanner.setPreviews(previews);
}

QFuture<void> load(MailScanner& scanner, std::shared_ptr<MailSession> session)
{
    // One save per mail: "--id ID --to FOLDER --name …"; the mailboxes to visit
    // follow once at the end of each request.
    struct Job {
        QString messageID;
        QString folder;
        QByteArray name; // the folder's name in the preview folder
        QStringList save;
        QByteArrayList names; // the files in the folder, hidden ones included
    };
    QList<Job> jobs;
    QSet<QString> seen;
    const MailScanner::Previews known = scanner.previews();
    // The preview folder is looked up once for all the hits.
    const QString rootPath = root();
    for (const MailHit& hit : scanner.hits()) {
        if (known.contains(hit.messageID) || seen.contains(hit.messageID))
            continue;
        seen.insert(hit.messageID);
        const QString folder = folderIn(rootPath, hit.messageID);
        jobs.append(Job{hit.messageID, folder, Paths::encode(Paths::fileName(folder)), saveArguments(hit, folder), {}});
    }
    if (jobs.isEmpty())
        return QtFuture::makeReadyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // The preview folder is private to the user; a link or file in its place is
    // refused, and nothing is saved then.
    const bool usable = bool(MailWorkFolders::ensurePreviewRoot());
    Background::stream(&scanner, [&scanner, jobs, rootPath, loop = scanner.boxLoop(), usable, promise, session,
                                  program = MailScanner::mailProgram()](Background::Handback& back) mutable {
        // Handed back in small batches: the window takes a few at a time between its
        // other work.
        MailScanner::Previews batch;
        const auto handBack = [&scanner, &back, &batch] {
            if (batch.isEmpty())
                return;
            back.post([&scanner, batch] {
                MailScanner::Previews all = scanner.previews();
                for (auto entry = batch.cbegin(); entry != batch.cend(); ++entry)
                    all.insert(entry.key(), entry.value());
                scanner.setPreviews(all);
            });
            batch.clear();
        };
        // The preview folder is opened and listed once; the mails' folders are found,
        // made and listed in it by name, one after the other on this worker, which
        // waits on no other thread: a walk of each folder's whole path, or many
        // threads making folders in one parent, cost more.
        const UniqueFd root(::open(Paths::encode(rootPath).constData(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        QSet<QByteArray> present;
        if (root) {
            if (const Expected<QByteArrayList> names = FileTree::names(root.get()))
                present = QSet<QByteArray>(names->cbegin(), names->cend());
        }
        const auto list = [&root](Job& job) {
            if (!root) {
                job.names = folderNames(job.folder).value_or(QByteArrayList());
                return;
            }
            const UniqueFd dir(::openat(root.get(), job.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!dir)
                return;
            job.names = FileTree::names(dir.get()).valueOr({});
        };
        // Folders that hold files from before cost no request; the others are made
        // and saved by the helper in parts, each part one request, the first small
        // so that thumbnails show soon. The folders of the next part are made while
        // the helper saves the part before.
        const auto wanted = [usable, &root](const Job& job) {
            return job.names.isEmpty() && usable && root && !Shutdown::requested();
        };
        const auto prepare = [&jobs, &present, &root, &list, &wanted](qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i) {
                Job& job = jobs[i];
                if (present.contains(job.name))
                    list(job);
                if (wanted(job))
                    (void)::mkdirat(root.get(), job.name.constData(), 0777);
            }
        };
        // A part's folders are listed and handed back while the helper saves the
        // next part; only the last part's wait for the end.
        const auto collect = [&jobs, &list, &batch, &handBack](qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i) {
                Job& job = jobs[i];
                if (job.names.isEmpty())
                    list(job);
                batch.insert(job.messageID, previewFiles(job.folder, job.names));
            }
            handBack();
        };
        QList<std::pair<qsizetype, qsizetype>> parts;
        for (qsizetype from = 0, part = 32; from < jobs.size(); from += part, part *= 2)
            parts.append({from, std::min(jobs.size(), from + part)});
        prepare(parts.first().first, parts.first().second);
        for (qsizetype k = 0; k < parts.size(); ++k) {
            const auto [from, to] = parts.at(k);
            const auto prepareNext = [&prepare, &collect, &parts, k] {
                if (k + 1 < parts.size())
                    prepare(parts.at(k + 1).first, parts.at(k + 1).second);
                if (k > 0)
                    collect(parts.at(k - 1).first, parts.at(k - 1).second);
            };
            QStringList request{QStringLiteral("saves")};
            QList<qsizetype> asked;
            for (qsizetype i = from; i < to; ++i) {
                if (wanted(jobs.at(i))) {
                    request += jobs.at(i).save;
                    asked.append(i);
                }
            }
            bool prepared = false;
            if (request.size() > 1) {
                if (!session) {
                    Expected<std::shared_ptr<MailSession>> started = MailSession::start(program);
                    if (started)
                        session = *started;
                }
                if (session) {
                    const Expected<QString> answer = session->request(request + loop, MailScanner::requestLimit,
                                                                      prepareNext);
                    prepared = true;
                    if (answer)
                        takeWritten(jobs, asked, *answer);
                }
            }
            if (!prepared)
                prepareNext();
        }
        collect(parts.last().first, parts.last().second);
        back.post([promise] { promise->finish(); });
        // The helper ends when its input closes: here, on the worker.
        session.reset();
    });
    return future;
}

QFuture<void> fetch(MailScanner& scanner, const MailHit& hit, const QString& into)
{
    // The preview folder is private to the user; a link or file in its place is refused.
    if (!into.startsWith(root() + u'/') || MailWorkFolders::ensurePreviewRoot())
        (void)FileTree::makePath(into);
    const QStringList arguments = scanner.fetchRequest(hit, into);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    Background::run(
        &scanner, [arguments] { (void)MailScanner::runMail(arguments, MailScanner::requestLimit); },
        [promise] { promise->finish(); });
    return future;
}

void hide(MailScanner& scanner, const QSet<QUuid>& ids)
{
    QSet<QString> done = scanner.done();
    for (const MailHit& hit : scanner.hits()) {
        if (!ids.contains(hit.id))
            continue;
        done.insert(hit.messageID);
        drop(scanner, hit.messageID);
    }
    scanner.setDone(done);
    QList<MailHit> kept = scanner.hits();
    kept.removeIf([&ids](const MailHit& hit) { return ids.contains(hit.id); });
    scanner.setHits(kept);
    scanner.setChosen(scanner.chosen() - ids);
    scanner.setStatus(QString::number(ids.size()) + QStringLiteral(" ausgeblendet – werden nicht mehr angezeigt."));
}

} // namespace MailPreviews
