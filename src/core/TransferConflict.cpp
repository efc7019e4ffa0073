/*
 * Builds the German texts of a conflict question from the two paths and the count of open
 * conflicts. The size, date and kind are read from the disk at each call, not stored in the
 * question. informativeText puts one info line for each item above the sentence on replacing.
 */
#include "core/TransferConflict.h"

#include "platform/ByteCount.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QLocale>

#include <sys/stat.h>

namespace {

// The item's own facts, a link as the link itself: that is what a copy takes along and
// what "Ersetzen" puts in the Trash. Nothing when it cannot be read.
std::optional<struct stat> facts(const QString& path)
{
    struct stat info {};
    if (::lstat(Paths::encode(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

} // namespace

QString ConflictQuestion::message() const
{
    return QStringLiteral("„") + Paths::fileName(existing) + QStringLiteral("“ ist im Ziel schon vorhanden");
}

QString ConflictQuestion::informativeText() const
{
    const std::optional<struct stat> existingFacts = facts(existing);
    // A link to a folder, or an item that cannot be read, is worded as a file.
    const bool folder = existingFacts && S_ISDIR(existingFacts->st_mode);
    return QStringLiteral("Im Ziel: ") + info(existing) + QStringLiteral("\nNeu: ") + info(source)
        + QStringLiteral("\n\n„Ersetzen“ legt ")
        + (folder ? QStringLiteral("den vorhandenen Ordner") : QStringLiteral("die vorhandene Datei"))
        + QStringLiteral(" in den Papierkorb.");
}

QString ConflictQuestion::applyToAllTitle() const
{
    // The count includes this conflict, so at 1 there is no other to apply the answer to.
    if (remaining < 2)
        return {};
    return QStringLiteral("Für alle ") + QString::number(remaining) + QStringLiteral(" Konflikte übernehmen");
}

QString ConflictQuestion::info(const QString& path)
{
    const std::optional<struct stat> itemFacts = facts(path);
    QString date = QStringLiteral("?");
    if (itemFacts) {
        const QDateTime modified = QDateTime::fromSecsSinceEpoch(itemFacts->st_mtim.tv_sec);
        date = QLocale().toString(modified, QStringLiteral("dd.MM.yyyy, HH:mm"));
    }
    // A folder gets no size, since st_size would cover only its directory entry and not its
    // contents.
    if (itemFacts && S_ISDIR(itemFacts->st_mode))
        return QStringLiteral("Ordner, ") + date;
    // An unreadable item shows a size of 0 beside the "?"; a link shows its own size, not its
    // target's.
    return ByteCount::format(itemFacts ? qint64(itemFacts->st_size) : 0) + QStringLiteral(", ") + date;
}
