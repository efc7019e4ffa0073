#include "mail/MailOverview.h"

#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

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

QList<QStringList> records(const QByteArray& content)
{
    // Each line decoded on its own: rows the program added to a file that a
    // spreadsheet saved in Windows-1252 are UTF-8 all the same.
    QString text;
    QStringDecoder windows("windows-1252");
    for (QByteArrayView rest(content); !rest.isEmpty();) {
        const qsizetype end = rest.indexOf('\n');
        const QByteArrayView line = end < 0 ? rest : rest.first(end + 1);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8.decode(line);
        if (!utf8.hasError())
            text += decoded;
        else
            text += windows.isValid() ? windows.decode(line) : QString::fromLatin1(line);
    }
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);

    QList<QStringList> found;
    QStringList record;
    QString field;
    bool begun = false;  // the record holds a field, or a quote has opened one
    bool quoted = false; // inside a quoted field
    const auto endField = [&] {
        record.append(std::exchange(field, QString()));
    };
    const auto endRecord = [&] {
        if (begun || !field.isEmpty()) {
            endField();
            found.append(std::exchange(record, QStringList()));
        }
        begun = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c != u'"')
                field += c;
            else if (i + 1 < text.size() && text.at(i + 1) == u'"')
                field += text.at(++i);
            else
                quoted = false;
        } else if (c == u'"' && field.isEmpty()) {
            quoted = begun = true;
        } else if (c == u';') {
            endField();
            begun = true;
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            endRecord();
        } else {
            field += c;
        }
    }
    endRecord();
    return found;
}

Mention mention(const QString& path, const QString& line)
{
    const UniqueFd file(FileRead::openRegular(Paths::encode(path), FileRead::Links::refuse));
    if (!file)
        return Mention::none;
    const Expected<QByteArray> content = FileRead::all(file);
    if (!content)
        return Mention::none;
    const QStringList wanted = records(line.toUtf8()).value(0);
    constexpr qsizetype kFile = 4; // the field Datei
    if (wanted.size() <= kFile)
        return Mention::none;
    Mention found = Mention::none;
    for (const QStringList& record : records(*content)) {
        if (record == wanted)
            return Mention::line;
        if (record.size() > kFile && record.at(kFile) == wanted.at(kFile))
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
