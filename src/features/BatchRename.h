#pragma once

#include "platform/Expected.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What batch renaming does, without a window: the four naming rules and their fields,
// the plan of old and new names, the check of the new names, and the renames and
// their undo. Every item keeps its folder and no move ever replaces an item. Items
// whose new names form a chain (each takes the name of the next, the last a free one,
// as every renumbering makes) move from the free end, each once its new name has been
// given up, so a batch stopped at any point (killed, a power cut) leaves each of them
// under its old or its new name. Items that trade names in a ring exchange them
// (renameat2 with RENAME_EXCHANGE), so no name of the ring is ever free for another
// program to take; a ring of more than two items is named in a journal beside them
// first (BatchRenameJournal), so that one stopped half-way is finished by the next
// batch in the folder, the rename sheet or the next start. Only where the file system
// cannot exchange names, or takes names that differ in letter case for one, does one
// item of each ring step aside to a passing name that a user sees ("Urlaub 1
// (umbenennen 3F2A91C0).jpg"), under a journal that settles the ring later: nothing is
// ever hidden. A batch or an undo that fails half-way puts the items back and names
// every item it could not. The plan and the check of the names themselves are pure
// text work; the check that no new name is taken, rename, undo and the dates touch
// the disk and are meant for a worker where the folder may not answer.
class BatchRename final {
public:
    enum class Mode { number, replace, add, date };

    // The text of the mode's segment ("Name + Nummer" …), its raw value.
    static QString text(Mode mode);
    static std::optional<Mode> modeFromText(const QString& text);
    // In declaration order.
    static QList<Mode> allModes();

    // What the user typed, each rule's fields kept while another rule is chosen.
    struct Fields {
        Mode mode = Mode::number;
        QString base; // empty: each item's own stem
        int startNumber = 1;
        int digits = 2; // at least this many digits, zeros in front
        QString separator = QStringLiteral(" – ");
        QString find; // case-sensitive, in the stem only
        QString replaceWith;
        QString prefix;
        QString suffix; // before the extension
    };

    // One item of the plan: its path and the name it is to get.
    struct Planned {
        QString url;
        QString newName;
        friend bool operator==(const Planned&, const Planned&) = default;
    };

    // One rename carried out, the unit of undo.
    struct Renamed {
        QString from;
        QString to;
        friend bool operator==(const Renamed&, const Renamed&) = default;
    };

    // urls: distinct items, in the order that fixes the running numbers.
    explicit BatchRename(QStringList urls);

    const QStringList& urls() const { return m_urls; }
    Fields fields;
    // The date of each item for the date rule; today stands in for a missing one.
    QHash<QString, QDateTime> dates;

    // The new name of the item at position index of urls.
    QString newName(const QString& url, int index) const;
    // Each item with its new name, in the order of urls.
    QList<Planned> plan() const;
    // The first fault of the plan in German, none when every name may be given:
    // nameProblem(), else takenName().
    std::optional<QString> problem() const;
    // A fault of the new names themselves (empty, "/" or ":", two alike): text work only.
    std::optional<QString> nameProblem() const;
    // The first new name that an item outside the batch holds in its folder: asks the
    // disk, once per new name.
    std::optional<QString> takenName() const;

    // Renames the items of the plan whose name changes (a change of letter case
    // included). On success the renames in plan order; on failure the items return to
    // their old names and the error reads "Umbenennen abgebrochen: " with the reason and
    // a line for every item that could not return. stop is asked before each step (a
    // move, or a ring of names traded): once it says so, or the program quits, the batch
    // ends there, each item under the name it has then, its old or its new one, and the
    // error says it was stopped, with a line for every item that has its new name.
    static Expected<QList<Renamed>> rename(const QList<Planned>& plan, const std::function<bool()>& stop = {});
    // Gives every item of a batch its old name back, the last first. On failure the
    // items return to their new names and the error reads "Rückgängig abgebrochen: "
    // with the reason and a line for every item that could not return. stop ends it as
    // it ends rename().
    static Expected<void> undo(const QList<Renamed>& done, const std::function<bool()>& stop = {});

    // The date the date rule puts in front: the photo's EXIF capture date, else the
    // item's creation (the earlier of its birth and modification times), else now.
    // Never fails.
    static QDateTime date(const QString& url);
    // date() of each item, in order, until stop says so.
    static QHash<QString, QDateTime> readDates(const QStringList& urls, const std::function<bool()>& stop = {});

    // The hidden names that earlier versions passed items through start with this.
    static QString temporaryPrefix();

    // Settles the batches left unfinished in the folders of urls, and gives urls back
    // with every item that this moved under the name it has now: for a view that is
    // about to plan a batch of those items. On the calling thread.
    static QStringList settled(const QStringList& urls);

    // Settles, on a worker, the batches an earlier run of the program left unfinished
    // (killed, a power cut): for the program's start.
    static void settleAbandoned();

    // For tests: called on the working thread once a batch has written a journal (with
    // 0) and after each of its moves and exchanges (with the count so far).
    static void setMoveObserver(std::function<void(int moves)> observer);

private:
    QStringList m_urls;
};
