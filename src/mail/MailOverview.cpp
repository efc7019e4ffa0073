#include "mail/MailOverview.h"

#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace MailOverview {

namespace {

enum class Guard { plain, againstFormulas };

QString quoted(QString text, Guard guard)
{
    text.replace(u'"', u'\'');
    if (guard == Guard::againstFormulas && !text.isEmpty()
        && (text.front() == u'=' || text.front() == u'+' || text.front() == u'-' || text.front() == u'@'))
        text.prepend(u'\'');
    return u'"' + text + u'"';
}

Error failed(const QString& path, int errnum)
{
    return Error{errnum, QStringLiteral("„%1“: %2").arg(Paths::display(Paths::fileName(path)),
                                                      SystemError::text(errnum))};
}

// Something other than a regular file holds the overview's name: a link, a FIFO, a
// folder or a device. It stays as it is.
Error notAFile(const QString& path)
{
    return Error::message(QStringLiteral("„%1“ ist keine gewöhnliche Datei – die Übersicht bleibt unverändert.")
                              .arg(Paths::display(Paths::fileName(path))));
}

} // namespace

QByteArray header()
{
    return QByteArrayLiteral("\xEF\xBB\xBF") + QByteArrayLiteral("Datum;Art;Firma;Betrag;Datei;Betreff;Absender\n");
}

QString row(const QDate& day, MailDocKind kind, const QString& company, const QString& amount,
            const QString& fileField, const QString& subject, const QString& sender)
{
    const QString art = kind == MailDocKind::rechnung ? QStringLiteral("Rechnung") : QStringLiteral("Zahlungsbeleg");
    return QStringList{quoted(day.toString(QStringLiteral("yyyy-MM-dd")), Guard::plain),
                       quoted(art, Guard::plain),
                       quoted(company, Guard::againstFormulas),
                       quoted(amount, Guard::againstFormulas),
                       quoted(fileField, Guard::againstFormulas),
                       quoted(subject, Guard::againstFormulas),
                       quoted(sender, Guard::againstFormulas)}
        .join(u';');
}

QString fileField(const QString& filedPath, const QString& base)
{
    QString field = filedPath;
    field.remove(base + u'/');
    return field;
}

Mention mention(const QString& path, const QString& fileField, const QString& line)
{
    const UniqueFd file(FileRead::openRegular(Paths::encode(path), FileRead::Links::refuse));
    if (!file)
        return Mention::none;
    const Expected<QByteArray> content = FileRead::all(file);
    if (!content)
        return Mention::none;
    const QByteArray wanted = line.toUtf8();
    // A field holds no double quote, so the fields of a line are parted by '";"'.
    const QByteArray field = quoted(fileField, Guard::againstFormulas).toUtf8();
    Mention found = Mention::none;
    for (QByteArrayView rest(*content); !rest.isEmpty();) {
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView current = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (current.endsWith('\r'))
            current.chop(1);
        if (current == wanted)
            return Mention::line;
        // Fields may hold ";": the field Datei is the one that starts after the
        // fourth '";"' and ends before the next.
        qsizetype at = 0;
        for (int parted = 0; parted < 4 && at >= 0; ++parted) {
            at = current.indexOf(QByteArrayView("\";\""), at);
            if (at >= 0)
                at += 2;
        }
        if (at < 0)
            continue;
        const qsizetype next = current.indexOf(QByteArrayView("\";\""), at);
        if (next >= 0 && current.sliced(at, next + 1 - at) == field)
            found = Mention::other;
    }
    return found;
}

Expected<void> append(const QString& path, const QStringList& lines)
{
    const QByteArray native = Paths::encode(path);
    QByteArray content;
    mode_t mode = 0644;
    // Never through a link, and never waiting on a FIFO: only a regular file of that
    // name is an overview to add to.
    if (UniqueFd existing(FileRead::openRegular(native, FileRead::Links::refuse)); existing) {
        struct stat facts {};
        if (::fstat(existing.get(), &facts) != 0)
            return failed(path, errno);
        mode = facts.st_mode & 07777;
        const Expected<QByteArray> read = FileRead::all(existing);
        if (!read)
            return failed(path, read.errorCode());
        content = *read;
        if (!content.isEmpty() && !content.endsWith('\n'))
            content += '\n';
    } else if (errno == ELOOP || errno == EISDIR || errno == FileRead::kNotRegular) {
        return notAFile(path);
    } else if (errno == ENOENT) {
        content = header();
    } else {
        return failed(path, errno);
    }
    content += lines.join(u'\n').toUtf8() + '\n';

    // Written beside the overview, then renamed over it: a reader sees the old file
    // or the whole new one.
    const UniqueFd folder(::open(Paths::encode(Paths::parent(path)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return failed(path, errno);
    if (const Expected<void> written = FileWrite::replace(folder.get(), Paths::encode(Paths::fileName(path)), content,
                                                          mode, FileWrite::ModeIs::lessUmask);
        !written)
        return failed(path, written.errorCode());
    return {};
}

} // namespace MailOverview
