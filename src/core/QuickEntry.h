#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One entry of the quick-access list: a pinned folder, or the Photos-library entry
// (no path). Its id stays the same through renaming, restyling and moving; equality
// and hashing cover all six fields.
struct QuickEntry {
    QUuid id = QUuid::createUuid();
    QString name;
    std::optional<QString> path;
    // A symbol name, or "emoji:" followed by one emoji.
    QString symbol;
    // A logo image shown instead of the symbol.
    std::optional<QString> imagePath;
    // The symbol's tint: a colour name or "multicolor".
    std::optional<QString> color;

    // The standardised path, or nothing for the Photos-library entry.
    std::optional<QString> url() const;

    // Keys "id", "name", "path", "symbol", "imagePath", "color"; absent optional
    // values are left out.
    QJsonObject toJson() const;
    // Needs "id" (a UUID), "name" and "symbol" as texts; the optional keys may be
    // missing or null but must be texts otherwise. Other keys are ignored.
    static std::optional<QuickEntry> fromJson(const QJsonObject& object);

    friend bool operator==(const QuickEntry&, const QuickEntry&) = default;
};

size_t qHash(const QuickEntry& entry, size_t seed = 0);
