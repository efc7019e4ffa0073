#pragma once

#include <QString>

#include <optional>

// How the user settles one name that already exists in the target of a copy or move.
enum class ConflictChoice { replace, keepBoth, skip };

// The answer to one conflict question; applyToAll settles every later conflict of the
// same request the same way.
struct ConflictAnswer {
    ConflictChoice choice = ConflictChoice::skip;
    bool applyToAll = false;

    friend bool operator==(const ConflictAnswer&, const ConflictAnswer&) = default;
};

// One conflict question as the alert asks it: the item to be copied or moved, the item
// of the same name in the target, and how many conflicts of the request are still
// unanswered (this one included). The texts are made here so that the alert itself
// only lays them out.
struct ConflictQuestion {
    QString source;
    QString existing;
    int remaining = 1;

    friend bool operator==(const ConflictQuestion&, const ConflictQuestion&) = default;

    // "„Bericht.pdf“ ist im Ziel schon vorhanden".
    QString message() const;
    // "Im Ziel: 12 KB, 03.02.2024, 10:15\nNeu: …\n\n„Ersetzen“ legt die vorhandene
    // Datei in den Papierkorb." (or "den vorhandenen Ordner").
    QString informativeText() const;
    // "Für alle 3 Konflikte übernehmen"; empty when this is the last conflict, and
    // then the alert shows no check box.
    QString applyToAllTitle() const;

    // One line describing an item: "Ordner, <date>" or "<size>, <date>", "?" for a
    // date that cannot be read.
    static QString info(const QString& path);
};
