#pragma once

#include "core/QuickEntry.h"

#include <QList>
#include <QObject>
#include <QStringList>

class Defaults;

// The user's quick-access list: pinned folders and the Photos-library entry, in the
// user's order. Every change is written at once, as JSON, under "quickAccess". On the
// first start, or when the stored list cannot be read, the list is built from the
// default entries plus the folders of the older "pinnedFolders" list. Main thread only.
class Pins final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Pins)
    Q_PROPERTY(QList<QuickEntry> entries READ entries WRITE setEntries NOTIFY entriesChanged)

public:
    static Pins& shared();

    explicit Pins(Defaults& defaults, QObject* parent = nullptr);

    const QList<QuickEntry>& entries() const { return m_entries; }
    // Stores and writes the list (also when unchanged) and announces it.
    void setEntries(const QList<QuickEntry>& entries);

    // A fresh list of the five default entries, each with a new id.
    static QList<QuickEntry> defaultEntries();

    // The standardised paths of all entries with a path, except the programs folder.
    QStringList folders() const;
    // True when the Photos-library entry is in the list.
    bool hasPhotos() const;
    bool contains(const QString& url) const;
    // Pins the folder at the end under its title, or unpins it when it is pinned.
    void toggle(const QString& url);
    // Removes every entry of that folder; writes the list even when none matched.
    void remove(const QString& url);
    // Removes every entry with the entry's id; writes the list even when none matched.
    void remove(const QuickEntry& entry);
    // Swaps the entry (equal in all fields) with the one offset places further.
    void move(const QuickEntry& entry, int offset);
    // Replaces the entry with the same id.
    void update(const QuickEntry& entry);
    // Puts the Photos-library entry back at the end when it is missing.
    void addPhotos();
    // Replaces the whole list by the default entries.
    void reset();

Q_SIGNALS:
    void entriesChanged();

private:
    void load();
    void write();

    Defaults& m_defaults;
    QList<QuickEntry> m_entries;
};
