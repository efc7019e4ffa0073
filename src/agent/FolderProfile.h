#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One protected location of a folder profile: a path relative to the profile's root
// ("src/main.c": components joined by "/", no leading or trailing slash) and the
// reason shown to the user.
struct ProtectedEntry {
    QUuid id = QUuid::createUuid();
    QString path;
    QString reason;

    // All three keys are written and required.
    QJsonObject toJson() const;
    static std::optional<ProtectedEntry> fromJson(const QJsonObject& object);

    friend bool operator==(const ProtectedEntry&, const ProtectedEntry&) = default;
};

// What the user decided about one analysed folder: which of its items are protected,
// whether the rest may be tidied into group folders, and after how many days unused
// files are archived and never-opened videos proposed for the Trash. A value.
struct FolderProfile {
    QUuid id;
    QString rootPath;
    QString name;
    // Stored under "protected", which is a keyword here.
    QList<ProtectedEntry> protectedEntries;
    bool tidyAllowed = true;
    QStringList groups;
    qint64 archiveAfterDays = 30;
    qint64 suggestDeleteUnusedVideosDays = 30;

    // A new profile: a new id, four groups and 30 days in both day fields.
    FolderProfile(QString rootPath, QString name, QList<ProtectedEntry> protectedEntries = {}, bool tidyAllowed = true,
                  QStringList groups = newProfileGroups());

    // "Unterlagen", "Medien", "Social Media", "Archiv".
    static QStringList newProfileGroups();
    // The groups of a stored profile that names none: "Unterlagen", "Medien", "Archiv".
    static QStringList storedProfileGroups();

    // The location of a path relative to the root: "" for the root itself, the rest
    // after "root/" for a path inside it, nothing outside. Both sides are standardized
    // first ("." and ".." resolved, no trailing slash); links are not resolved.
    std::optional<QString> relative(const QString& path) const;
    // True for the root itself and for paths at or under a protected entry. A folder
    // that merely contains a protected entry is not protected.
    bool isProtected(const QString& path) const;

    // All eight keys are written. Decoding needs "rootPath" and "name"; any other key
    // that is absent or null takes its default, one present with a wrong JSON type
    // fails the profile.
    QJsonObject toJson() const;
    static std::optional<FolderProfile> fromJson(const QJsonObject& object);

    friend bool operator==(const FolderProfile&, const FolderProfile&) = default;
};

size_t qHash(const ProtectedEntry& entry, size_t seed = 0);
size_t qHash(const FolderProfile& profile, size_t seed = 0);
