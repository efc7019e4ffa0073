#pragma once

#include "mail/MailScanner.h"
#include "platform/UniqueFd.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtDebug>

#include <fcntl.h>

#include <chrono>

// Asking the mail helper on the stores of MailFixture: its answers read as tables, the
// loop of the default choice, and Thunderbird's profile lock held as Thunderbird does.
namespace MailAnswers {

// The answer's lines, each cut at its tabs.
inline QList<QStringList> rows(const QString& answer)
{
    QList<QStringList> result;
    for (const QString& line : answer.split(u'\n', Qt::SkipEmptyParts))
        result.append(line.split(u'\t'));
    return result;
}

inline QStringList column(const QList<QStringList>& table, int index)
{
    QStringList values;
    for (const QStringList& row : table)
        values.append(row.value(index));
    return values;
}

// The inboxes of every account, as the default choice visits them.
inline const QStringList defaultLoop{QStringLiteral("--inbox"), QStringLiteral("INBOX"),
                                     QStringLiteral("--inbox"), QStringLiteral("Posteingang"),
                                     QStringLiteral("--inbox"), QStringLiteral("Inbox")};

// The helper's answer to a request; "<Fehler>" (and a warning with the reason) when
// it fails.
inline QString answer(const QStringList& arguments)
{
    const Expected<QString> result = MailScanner::runMail(arguments, std::chrono::seconds(60));
    if (!result)
        qWarning() << "helper failed:" << result.errorText();
    return result.valueOr(QStringLiteral("<Fehler>"));
}

// Takes the lock Thunderbird holds on a profile while it runs (a POSIX lock on its
// ".parentlock"); held until the descriptor goes. Invalid when it cannot be taken.
inline UniqueFd holdProfileLock(const QString& profile)
{
    UniqueFd fd(::open(QFile::encodeName(profile + QStringLiteral("/.parentlock")).constData(),
                       O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd && ::fcntl(fd.get(), F_SETLK, &lock) != 0)
        fd.reset();
    return fd;
}

} // namespace MailAnswers
