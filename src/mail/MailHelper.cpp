// orvalis-mail: answers the receipt scanner's requests from the user's local mail
// stores (MailStores), one request per run, every value a separate argument, or with
// "serve" a stream of requests on standard input (see serve() below), so one process
// answers a whole scan and reads each mailbox once:
//
//   mailboxes                                   account⇥mailbox
//   list --days N LOOP                          id⇥subject⇥sender⇥received⇥mailbox⇥account
//   attachments --days N --id ID… LOOP          id⇥name/name/…/
//   save --id ID --to FOLDER --name NAME… LOOP  ok | nicht gefunden
//   saves (--id ID --to FOLDER --name NAME…)… LOOP   one save's line per mail,
//                                               ok⇥NAME⇥… (the files written) | …
//   move --id ID --archive NAME LOOP            ok⇥from⇥to | nicht gefunden
//                                               (the folders the mail left and entered)
//
// The answers of list and move end with a line "Hinweis⇥TEXT" for each stopped move
// into an mbox archive that could not be settled safely (its record set aside), so
// the receipt screen says it once.
//
// LOOP names the mailboxes visited: "--inbox NAME" and "--folder NAME" (the default
// choice: in every account the mailboxes of exactly an inbox name, or of a receipt
// folder's name with letter case ignored), or "--box ACCOUNT MAILBOX" pairs (an
// explicit choice, visited in the order given); with neither, nothing is visited.
// A mailbox that cannot be read is passed over. Answers are UTF-8 lines ended by a
// line feed (names of mailboxes and folders with their exact bytes, which need not be
// UTF-8); a failure exits non-zero with one German line on standard error.

#include "mail/MailArchiver.h"
#include "mail/MailHelperInput.h"
#include "mail/MailBoxFiles.h"
#include "mail/MailMessage.h"
#include "mail/MailParts.h"
#include "mail/MailStores.h"
#include "mail/MailText.h"
#include "platform/FileTree.h"
#include "platform/FileWrite.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/UniqueFd.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <variant>

namespace {

// The helper's threads beside the one that asks (see main()).
constexpr int kWorkers = 3;

struct Failure {
    int exitCode = 1;
    QString text;
};

struct Request {
    QString kind;
    std::optional<qint64> days;
    QStringList ids;
    QString folder;
    QStringList names;
    std::optional<QString> archive;
    QStringList inboxes;
    QStringList folders;
    QList<std::pair<QString, QString>> boxes;
};

Failure usage(const QString& text)
{
    return Failure{2, text};
}

std::variant<Request, Failure> parse(const QStringList& arguments)
{
    Request request;
    if (arguments.isEmpty())
        return usage(QStringLiteral("Keine Anfrage angegeben."));
    request.kind = arguments.first();
    static const QStringList kinds{QStringLiteral("mailboxes"), QStringLiteral("list"),
                                   QStringLiteral("attachments"), QStringLiteral("save"), QStringLiteral("move")};
    if (!kinds.contains(request.kind))
        return usage(QStringLiteral("Unbekannte Anfrage „%1“.").arg(request.kind));
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& option = arguments.at(i);
        const int values = option == u"--box" ? 2 : 1;
        if (i + values >= arguments.size())
            return usage(QStringLiteral("Zu „%1“ fehlt ein Wert.").arg(option));
        const QString value = arguments.at(i + 1);
        if (option == u"--days") {
            bool ok = false;
            const qint64 days = value.toLongLong(&ok);
            if (!ok || days < 0 || days > 100000)
                return usage(QStringLiteral("„%1“ ist keine Anzahl Tage.").arg(value));
            request.days = days;
        } else if (option == u"--id") {
            request.ids.append(value);
        } else if (option == u"--to") {
            request.folder = value;
        } else if (option == u"--name") {
            request.names.append(value);
        } else if (option == u"--archive") {
            request.archive = value;
        } else if (option == u"--inbox") {
            request.inboxes.append(value);
        } else if (option == u"--folder") {
            request.folders.append(value);
        } else if (option == u"--box") {
            request.boxes.append({value, arguments.at(i + 2)});
        } else {
            return usage(QStringLiteral("Unbekannte Angabe „%1“.").arg(option));
        }
        i += values;
    }
    const bool needsDays = request.kind == u"list" || request.kind == u"attachments";
    if (needsDays && !request.days)
        return usage(QStringLiteral("Es fehlt die Anzahl Tage (--days)."));
    if ((request.kind == u"save" || request.kind == u"move") && request.ids.size() != 1)
        return usage(QStringLiteral("Es fehlt die Kennung der Mail (--id)."));
    if (request.kind == u"save" && request.folder.isEmpty())
        return usage(QStringLiteral("Es fehlt der Zielordner (--to)."));
    if (request.kind == u"move") {
        if (!request.archive)
            return usage(QStringLiteral("Es fehlt der Archiv-Ordner (--archive)."));
        if (!MailStores::isArchiveName(*request.archive))
            return usage(QStringLiteral("„%1“ ist kein gültiger Name für einen Archiv-Ordner.")
                             .arg(MailText::field(*request.archive)));
    }
    return request;
}

// What the requests read of the stores: the accounts, found once, and the listing of
// each mailbox, kept for the requests that follow in a session (a one-request run
// reads each mailbox once anyway). A mail that moved drops the listings of its
// account's mailboxes.
class Store {
public:
    const QList<MailStores::Account>& accounts()
    {
        if (!m_accounts) {
            m_accounts = MailStores::accounts(Paths::home());
            // A move into an mbox archive that a stopped run left half done is settled
            // before anything is read: no half mail is listed, no mail twice. A record
            // that cannot serve is set aside only by a request whose answer says so
            // (noteLines); the others leave it to such a request.
            const MailArchiver::Unsettled unsettled =
                m_reporting ? MailArchiver::Unsettled::setAside : MailArchiver::Unsettled::leave;
            for (const MailStores::Account& account : std::as_const(*m_accounts))
                MailArchiver::settle(account, unsettled);
        }
        return *m_accounts;
    }

    // Whether the answers of the requests that follow carry the helper's notes.
    void setReporting(bool on) { m_reporting = on; }

    // The start of the window of that many days, fixed at its first use, so that the
    // requests of one session see the same mails.
    qint64 windowStart(qint64 days)
    {
        const auto known = m_windows.constFind(days);
        if (known != m_windows.cend())
            return *known;
        const qint64 start = QDateTime::currentSecsSinceEpoch() - days * 86400;
        m_windows.insert(days, start);
        return start;
    }

    const Expected<MailBoxFiles::Listing>& listing(const MailStores::Box& box, qint64 after)
    {
        const QString key = box.path + u'\n' + QString::number(after);
        auto known = m_listings.find(key);
        if (known == m_listings.end()) {
            m_ids.remove(key);
            known = m_listings.insert(key, MailBoxFiles::read(box, after));
        }
        return *known;
    }

    // Any listing of the box read so far that holds the mail of that id.
    const MailBoxFiles::Mail* cached(const MailStores::Box& box, const QString& id, const MailBoxFiles::Listing** in)
    {
        for (auto entry = m_listings.cbegin(); entry != m_listings.cend(); ++entry) {
            if (!entry.key().startsWith(box.path + u'\n') || !*entry)
                continue;
            // Where each id stands first, made at the first look into a listing, so
            // the saves of a scan's previews find their mails at once.
            auto ids = m_ids.find(entry.key());
            if (ids == m_ids.end()) {
                ids = m_ids.insert(entry.key(), {});
                const QList<MailBoxFiles::Mail>& mails = (*entry)->mails;
                ids->reserve(mails.size());
                for (qsizetype i = 0; i < mails.size(); ++i) {
                    if (!ids->contains(mails.at(i).summary.id))
                        ids->insert(mails.at(i).summary.id, i);
                }
            }
            const auto at = ids->constFind(id);
            if (at == ids->cend())
                continue;
            *in = &**entry;
            return &(*entry)->mails.at(*at);
        }
        return nullptr;
    }

    // The mail as it stands now, when the mailbox read before may have changed
    // since (another program renamed a Maildir file to change its flags, or wrote
    // the mbox): a Maildir mail found again by its unique name, an mbox mail while
    // the file is as it was read. Nothing when the listing no longer serves.
    static std::optional<MailBoxFiles::Mail> current(const MailStores::Box& box, const MailBoxFiles::Mail& mail,
                                                     const MailBoxFiles::Listing& listing)
    {
        if (box.format == MailStores::Format::maildir) {
            const std::optional<QString> path = MailBoxFiles::findAgain(mail.path);
            if (!path)
                return std::nullopt;
            MailBoxFiles::Mail moved = mail;
            moved.path = *path;
            return moved;
        }
        struct stat st {};
        if (::stat(Paths::encode(box.path).constData(), &st) != 0 || st.st_size != listing.size
            || qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec != listing.modifiedNs)
            return std::nullopt;
        return mail;
    }

    // Drops what was read of the box: it is read anew when asked for.
    void forget(const MailStores::Box& box)
    {
        const QString listed = box.path + u'\n';
        for (auto entry = m_listings.begin(); entry != m_listings.end();) {
            if (entry.key().startsWith(listed)) {
                m_ids.remove(entry.key());
                entry = m_listings.erase(entry);
            } else {
                ++entry;
            }
        }
        for (auto entry = m_attachments.begin(); entry != m_attachments.end();) {
            if (entry.key().startsWith(listed) || entry.key().startsWith(box.path + u'/')) {
                for (const MailParts::Attachment& attachment : std::as_const(*entry))
                    m_keptBytes -= attachment.content.size();
                entry = m_attachments.erase(entry);
            } else {
                ++entry;
            }
        }
    }

    // A session keeps what it read for the requests that follow.
    bool session() const { return m_session; }
    void setSession(bool on) { m_session = on; }

    // The attachments of a mail read with their contents, kept for its previews up
    // to a limit on the bytes kept.
    void keep(const MailBoxFiles::Mail& mail, const QList<MailParts::Attachment>& attachments)
    {
        qint64 bytes = 0;
        for (const MailParts::Attachment& attachment : attachments)
            bytes += attachment.content.size();
        if (m_keptBytes + bytes > kKeepLimit)
            return;
        m_keptBytes += bytes;
        m_attachments.insert(mailKey(mail), attachments);
    }
    std::optional<QList<MailParts::Attachment>> kept(const MailBoxFiles::Mail& mail) const
    {
        const auto found = m_attachments.constFind(mailKey(mail));
        return found == m_attachments.cend() ? std::nullopt : std::optional(*found);
    }

    void changed(const MailStores::Account& account)
    {
        m_attachments.clear();
        m_keptBytes = 0;
        for (auto entry = m_listings.begin(); entry != m_listings.end();) {
            if (entry.key().startsWith(account.path + u'/') || entry.key().startsWith(account.path + u'\n')) {
                m_ids.remove(entry.key());
                entry = m_listings.erase(entry);
            } else {
                ++entry;
            }
        }
        m_accounts.reset();
    }

private:
    static constexpr qint64 kKeepLimit = qint64(256) << 20;
    static QString mailKey(const MailBoxFiles::Mail& mail)
    {
        return mail.path + u'\n' + QString::number(mail.start);
    }

    bool m_session = false;
    bool m_reporting = false;
    QHash<QString, QList<MailParts::Attachment>> m_attachments;
    qint64 m_keptBytes = 0;
    std::optional<QList<MailStores::Account>> m_accounts;
    QHash<qint64, qint64> m_windows;
    QHash<QString, Expected<MailBoxFiles::Listing>> m_listings;
    QHash<QString, QHash<QString, qsizetype>> m_ids;
};

// Calls visit for every mailbox the request's loop names, in loop order, until it
// answers false.
void visitBoxes(const QList<MailStores::Account>& accounts, const Request& request,
                const std::function<bool(const MailStores::Account&, const MailStores::Box&)>& visit)
{
    if (!request.boxes.isEmpty()) {
        for (const auto& [accountName, boxName] : request.boxes) {
            // Names as the "mailboxes" answer gave them.
            for (const MailStores::Account& account : accounts) {
                if (MailText::field(account.name) != accountName)
                    continue;
                for (const MailStores::Box& box : account.boxes) {
                    if (MailText::field(box.name) == boxName) {
                        if (!visit(account, box))
                            return;
                        break;
                    }
                }
                break;
            }
        }
        return;
    }
    if (request.inboxes.isEmpty() && request.folders.isEmpty())
        return;
    for (const MailStores::Account& account : accounts) {
        for (const MailStores::Box& box : account.boxes) {
            const bool wanted = request.inboxes.contains(box.name)
                || std::any_of(request.folders.cbegin(), request.folders.cend(), [&box](const QString& folder) {
                       return folder.compare(box.name, Qt::CaseInsensitive) == 0;
                   });
            if (wanted && !visit(account, box))
                return;
        }
    }
}

// One line of an answer, through the path codec: account and mailbox names (folder
// and file names) keep their exact bytes, also where they are no UTF-8, so a name
// asked for again finds its mailbox.
QByteArray line(const QStringList& fields)
{
    return Paths::encode(fields.join(u'\t')) + '\n';
}

QByteArray mailboxes(const QList<MailStores::Account>& accounts)
{
    QByteArray out;
    for (const MailStores::Account& account : accounts) {
        for (const MailStores::Box& box : account.boxes)
            out += line({MailText::field(account.name), MailText::field(box.name)});
    }
    return out;
}

// The notes of this run (a stopped move into an mbox archive that could not be
// settled), each a line of two fields, "Hinweis" and the German text: no line of
// mails has so few fields, so a reader of mails passes over it.
QByteArray noteLines()
{
    QByteArray out;
    for (const QString& note : MailArchiver::takeNotes())
        out += line({QStringLiteral("Hinweis"), note});
    return out;
}

QByteArray list(Store& store, const Request& request)
{
    QByteArray out;
    const qint64 after = store.windowStart(*request.days);
    visitBoxes(store.accounts(), request, [&](const MailStores::Account& account, const MailStores::Box& box) {
        const Expected<MailBoxFiles::Listing>& listing = store.listing(box, after);
        if (!listing)
            return true;
        const QByteArray tail =
            '\t' + Paths::encode(MailText::field(box.name)) + '\t' + Paths::encode(MailText::field(account.name)) + '\n';
        // The lines are made on the helper's workers, a run of mails into one piece each, and
        // the pieces joined in order.
        const QList<MailBoxFiles::Mail>& mails = listing->mails;
        constexpr qsizetype run = 512;
        QList<qsizetype> starts;
        for (qsizetype from = 0; from < mails.size(); from += run)
            starts.append(from);
        const QList<QByteArray> pieces =
            QtConcurrent::blockingMapped(starts, [&mails, &tail](qsizetype from) -> QByteArray {
                QByteArray piece;
                piece.reserve(run * 160);
                const qsizetype to = std::min(mails.size(), from + run);
                for (qsizetype i = from; i < to; ++i) {
                    const MailBoxFiles::Mail& mail = mails.at(i);
                    piece += QString(mail.summary.id + u'\t' + mail.summary.subject + u'\t' + mail.summary.sender
                                     + u'\t' + MailBoxFiles::localText(mail.received))
                                 .toUtf8();
                    piece += tail;
                }
                return piece;
            });
        qsizetype size = out.size();
        for (const QByteArray& piece : pieces)
            size += piece.size();
        out.reserve(size);
        for (const QByteArray& piece : pieces)
            out += piece;
        return true;
    });
    return out + noteLines();
}

QByteArray attachments(Store& store, const Request& request)
{
    QByteArray out;
    const QSet<QString> wanted(request.ids.cbegin(), request.ids.cend());
    const qint64 after = store.windowStart(*request.days);
    visitBoxes(store.accounts(), request, [&](const MailStores::Account&, const MailStores::Box& box) {
        const Expected<MailBoxFiles::Listing>& listing = store.listing(box, after);
        if (!listing)
            return true;
        QList<const MailBoxFiles::Mail*> found;
        for (const MailBoxFiles::Mail& mail : listing->mails) {
            if (wanted.contains(mail.summary.id))
                found.append(&mail);
        }
        // The mails are read on the helper's workers; in a session their attachments are kept
        // for the previews that are asked for next.
        const bool keep = store.session();
        const QList<std::optional<QList<MailParts::Attachment>>> parts = QtConcurrent::blockingMapped(
            found, [keep](const MailBoxFiles::Mail* mail) -> std::optional<QList<MailParts::Attachment>> {
                const Expected<QByteArray> message = MailBoxFiles::message(*mail);
                if (!message)
                    return std::nullopt;
                return MailParts::attachments(*message, keep);
            });
        for (qsizetype i = 0; i < found.size(); ++i) {
            if (!parts.at(i))
                continue;
            QString names;
            for (const MailParts::Attachment& attachment : *parts.at(i))
                names += attachment.name + u'/';
            out += line({found.at(i)->summary.id, names});
            if (keep)
                store.keep(*found.at(i), *parts.at(i));
        }
        return true;
    });
    return out;
}

// Finds the first mail of that id in loop order; calls found with it. A listing read
// before in the session serves, else the whole mailbox is read.
template <typename Found>
bool findMail(Store& store, const Request& request, Found found)
{
    bool seen = false;
    visitBoxes(store.accounts(), request, [&](const MailStores::Account& account, const MailStores::Box& box) {
        const MailBoxFiles::Listing* in = nullptr;
        if (const MailBoxFiles::Mail* mail = store.cached(box, request.ids.first(), &in)) {
            if (const std::optional<MailBoxFiles::Mail> now = Store::current(box, *mail, *in)) {
                seen = true;
                found(account, box, *now, *in);
                return false;
            }
            store.forget(box);
        }
        const Expected<MailBoxFiles::Listing>& listing = store.listing(box, MailBoxFiles::kAllMails);
        if (!listing)
            return true;
        for (const MailBoxFiles::Mail& mail : listing->mails) {
            if (mail.summary.id == request.ids.first()) {
                seen = true;
                found(account, box, mail, *listing);
                return false;
            }
        }
        return true;
    });
    return seen;
}

// Writes content as name into the folder open at dir: through a hidden temporary
// file renamed to the first free name of the collision rule, never replacing
// anything and never through a link. The name it got.
Expected<QString> writeInto(int dir, const QString& name, const QByteArray& content)
{
    static std::atomic<int> counter = 0;
    static const pid_t pid = ::getpid();
    const QByteArray temporary = QStringLiteral(".orvalis-mail-%1-%2.tmp").arg(pid).arg(++counter).toUtf8();
    UniqueFd file(::openat(dir, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file)
        return Error::system(errno);
    Expected<void> written = FileWrite::all(file.get(), content);
    if (written && file.close() != 0)
        written = Error::system(errno);
    QString candidate;
    if (written) {
        const QString fitted = Paths::fitName(name, Paths::kNameMax - 8);
        for (int n = 1; n < 10000; ++n) {
            candidate = n == 1 ? fitted : Paths::numbered(fitted, n);
            written = FileTree::renameNoReplace(dir, temporary.constData(), dir, Paths::encode(candidate).constData());
            if (written || written.errorCode() != EEXIST)
                break;
        }
    }
    if (!written) {
        ::unlinkat(dir, temporary.constData(), 0);
        return written.error();
    }
    return candidate;
}

// One save, looked up in the store (which only one thread touches) and then done on
// its own: the folder opened, the mail read unless its attachments are kept, the
// wanted ones written.
struct SaveJob {
    QString folder;
    QStringList names;
    std::optional<MailBoxFiles::Mail> mail;
    std::optional<QList<MailParts::Attachment>> kept;
};

SaveJob prepareSave(Store& store, const Request& request)
{
    SaveJob job{request.folder, request.names, std::nullopt, std::nullopt};
    findMail(store, request, [&](const auto&, const auto&, const MailBoxFiles::Mail& mail, const auto&) {
        job.mail = mail;
        job.kept = store.kept(mail);
    });
    return job;
}

// "ok", and with names the files written after it, when each fits a field (the
// program then need not list the folder).
std::variant<QByteArray, Failure> runSave(const SaveJob& job, bool names)
{
    const UniqueFd dir(::open(Paths::encode(job.folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir)
        return Failure{1, QStringLiteral("Der Ordner „%1“ lässt sich nicht öffnen: %2")
                              .arg(Paths::display(job.folder), SystemError::text(errno))};
    if (!job.mail)
        return QByteArray("nicht gefunden\n");
    std::optional<QList<MailParts::Attachment>> kept = job.kept;
    if (!kept) {
        const Expected<QByteArray> message = MailBoxFiles::message(*job.mail);
        if (!message)
            return Failure{1, message.errorText()};
        kept = MailParts::attachments(*message, true);
    }
    QByteArray out("ok");
    for (const MailParts::Attachment& attachment : std::as_const(*kept)) {
        if (!job.names.contains(attachment.name))
            continue;
        const Expected<QString> written = writeInto(dir.get(), attachment.name, attachment.content);
        if (!written)
            return Failure{1, QStringLiteral("„%1“ ließ sich nicht sichern: %2").arg(attachment.name, written.errorText())};
        names = names && MailText::field(*written) == *written;
        out += '\t' + Paths::encode(*written);
    }
    return names ? out + '\n' : QByteArray("ok\n");
}

std::variant<QByteArray, Failure> save(Store& store, const Request& request)
{
    return runSave(prepareSave(store, request), false);
}

std::variant<QByteArray, Failure> move(Store& store, const Request& request)
{
    std::optional<Failure> failure;
    std::optional<MailStores::Account> touched;
    QStringList folders;
    const bool found = findMail(store, request, [&](const MailStores::Account& account,
                                                    const MailStores::Box& box, const MailBoxFiles::Mail& mail,
                                                    const MailBoxFiles::Listing& listing) {
        touched = account;
        const Expected<QString> moved = MailArchiver::move(account, box, mail, listing, *request.archive);
        if (!moved)
            failure = Failure{1, moved.errorText()};
        else
            folders = QStringList{Paths::parent(mail.path), Paths::parent(*moved)};
    });
    if (touched)
        store.changed(*touched);
    const QByteArray notes = noteLines();
    if (failure) {
        // The notes ride on the one line of the refusal.
        for (const QByteArray& note : notes.split('\n')) {
            if (!note.isEmpty())
                failure->text += QStringLiteral(" · ") + Paths::decode(note.mid(note.indexOf('\t') + 1));
        }
        return *failure;
    }
    if (!found)
        return QByteArray("nicht gefunden\n") + notes;
    // The folders whose contents changed follow, as far as they fit a field.
    QByteArray out("ok");
    if (std::all_of(folders.cbegin(), folders.cend(), [](const QString& folder) { return MailText::field(folder) == folder; }))
        for (const QString& folder : std::as_const(folders))
            out += '\t' + Paths::encode(folder);
    return out + '\n' + notes;
}

std::variant<QByteArray, Failure> answer(Store& store, const Request& request)
{
    store.setReporting(request.kind == u"list" || request.kind == u"move");
    if (request.kind == u"mailboxes")
        return mailboxes(store.accounts());
    if (request.kind == u"list")
        return list(store, request);
    if (request.kind == u"attachments")
        return attachments(store, request);
    if (request.kind == u"save")
        return save(store, request);
    return move(store, request);
}

// "saves": many saves in one request, "--id ID --to FOLDER --name NAME…" for each mail
// and the loop once; one line per mail, "ok" (with the names of the files written),
// "nicht gefunden" or why it failed. The previews of a scan go in one such request.
std::variant<QByteArray, Failure> saves(Store& store, const QStringList& arguments)
{
    QStringList loop;
    QList<QStringList> groups;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& option = arguments.at(i);
        const int values = option == u"--box" ? 2 : 1;
        if (i + values >= arguments.size())
            return usage(QStringLiteral("Zu „%1“ fehlt ein Wert.").arg(option));
        if (option == u"--id")
            groups.append(QStringList{QStringLiteral("save")});
        if (option == u"--id" || option == u"--to" || option == u"--name") {
            if (groups.isEmpty())
                return usage(QStringLiteral("Es fehlt die Kennung der Mail (--id)."));
            groups.last() << option << arguments.at(i + 1);
        } else {
            loop << arguments.mid(i, values + 1);
        }
        i += values;
    }
    store.setReporting(false);
    QList<SaveJob> jobs;
    for (const QStringList& group : std::as_const(groups)) {
        std::variant<Request, Failure> parsed = parse(group + loop);
        if (const Failure* failure = std::get_if<Failure>(&parsed))
            return *failure;
        jobs.append(prepareSave(store, std::get<Request>(parsed)));
    }
    // The saves run on the helper's workers, those into one folder one after the other, so
    // that names taken twice are numbered in request order.
    QHash<QString, QList<qsizetype>> byFolder;
    QList<QString> folders;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        auto& indices = byFolder[jobs.at(i).folder];
        if (indices.isEmpty())
            folders.append(jobs.at(i).folder);
        indices.append(i);
    }
    QList<QByteArray> lines(jobs.size());
    QByteArray* const line = lines.data();
    QtConcurrent::blockingMap(folders, [&jobs, &byFolder, line](const QString& folder) {
        for (const qsizetype i : byFolder.value(folder)) {
            const std::variant<QByteArray, Failure> saved = runSave(jobs.at(i), true);
            if (const Failure* failure = std::get_if<Failure>(&saved))
                line[i] = MailText::field(Paths::display(failure->text)).toUtf8() + '\n';
            else
                line[i] = std::get<QByteArray>(saved);
        }
    });
    QByteArray out;
    for (const QByteArray& line : std::as_const(lines))
        out += line;
    return out;
}

std::variant<QByteArray, Failure> answer(Store& store, const QStringList& arguments)
{
    if (!arguments.isEmpty() && arguments.first() == u"saves")
        return saves(store, arguments);
    std::variant<Request, Failure> parsed = parse(arguments);
    if (const Failure* failure = std::get_if<Failure>(&parsed))
        return *failure;
    return answer(store, std::get<Request>(parsed));
}

QByteArray failureLine(const Failure& failure)
{
    return MailText::field(Paths::display(failure.text)).toUtf8() + '\n';
}

// "serve": requests on standard input, answers on standard output, until the input
// ends. A request is the count of its arguments and each argument's byte count, each
// on a line of its own and followed by the argument's bytes:
//   "2\n4\nlist…". An answer is the exit code a run of its own would have ended with,
// a blank, the byte count and a line feed, then the bytes: the answer's lines on 0,
// else the German line of the failure. Arguments travel as data, never through a
// shell or a script.
int serve()
{
    // What the session read is left to the system when the input ends, as after a
    // single request (see main()).
    Store& store = *new Store;
    store.setSession(true);
    static MailHelperInput::Input input;
    for (;;) {
        const std::optional<qint64> count = input.readNumber();
        if (!count)
            return 0;
        if (*count > 1000000)
            return 2;
        QStringList arguments;
        for (qint64 i = 0; i < *count; ++i) {
            const std::optional<qint64> size = input.readNumber();
            if (!size || *size > (qint64(1) << 30))
                return 2;
            QByteArray bytes(*size, Qt::Uninitialized);
            if (!input.readExactly(bytes.data(), size_t(bytes.size())))
                return 2;
            arguments.append(Paths::decode(bytes));
        }
        const std::variant<QByteArray, Failure> result = answer(store, arguments);
        const Failure* failure = std::get_if<Failure>(&result);
        const QByteArray body = failure ? failureLine(*failure) : std::get<QByteArray>(result);
        const QByteArray head = QByteArray::number(failure ? failure->exitCode : 0) + ' '
            + QByteArray::number(body.size()) + '\n';
        if (!FileWrite::all(STDOUT_FILENO, head + body))
            return 1;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    ::tzset();
    // A few workers, not every processor: the helper's work is reading and parsing
    // small files, which more threads than this make dearer (they wait for each
    // other in the kernel and in GLib) without making it much faster, and which
    // loses most where other programs take processors. The calling thread of each
    // parallel step works as well.
    QThreadPool::globalInstance()->setMaxThreadCount(std::min(QThreadPool::globalInstance()->maxThreadCount(), kWorkers));
    // The heap grows and shrinks in large steps: a scan keeps thousands of small
    // pieces (mails' fields, attachments for the previews) and would otherwise ask
    // the system for more memory, and give it back, a page run at a time.
    ::mallopt(M_TOP_PAD, 16 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    QStringList arguments;
    // Arguments as their exact bytes: a folder name that is no UTF-8 still names
    // that folder.
    for (int i = 1; i < argc; ++i)
        arguments.append(Paths::decode(QByteArrayView(argv[i])));
    if (arguments == QStringList{QStringLiteral("serve")}) {
        const int code = serve();
        std::fflush(nullptr);
        std::_Exit(code);
    }
    // What a run read is left to the system at its end: freeing tens of thousands of
    // mails one by one and winding down the thread pool cost more than the run's
    // own answer.
    auto* const store = new Store;
    const std::variant<QByteArray, Failure> result = answer(*store, arguments);
    int code = 0;
    if (const Failure* failure = std::get_if<Failure>(&result)) {
        const QByteArray text = failureLine(*failure);
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        code = failure->exitCode;
    } else if (!FileWrite::all(STDOUT_FILENO, std::get<QByteArray>(result))) {
        code = 1;
    }
    std::fflush(nullptr);
    std::_Exit(code);
}
