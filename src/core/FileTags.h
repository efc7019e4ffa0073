#pragma once

#include "platform/Expected.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

// The colour tags of files and folders. Tags live in the extended attribute
// "user.xdg.tags" as names separated by commas (the Linux desktops' convention); this
// type keeps no copy of them. It knows the seven standard tags with their German
// names and colours, reads and changes the tags of items, and finds the items of the
// home folder that carry a tag.
struct FileTags final {
    FileTags() = delete;

    struct Tag {
        QString name;
        QColor color;
    };

    // The seven standard tags, from "Rot" to "Grau", in the order they are shown.
    static const QList<Tag>& all();

    // The colour of any tag name: the standard tags by their German or English name
    // (exact spelling), every other name the neutral secondary colour.
    static QColor color(const QString& name);

    // The tag names of one item in stored order; empty when it has none or they
    // cannot be read.
    static QStringList tags(const QString& url);

    // True when every item carries the tag (case-sensitive; names in different Unicode
    // normal forms, such as a composed and a decomposed "ü", are the same); never for
    // no items.
    static bool carries(const QString& tag, const QStringList& urls);

    // Removes the tag from every item when all of them carry it, else adds it at the
    // end to those that lack it. The other tags keep their stored bytes. An item whose
    // tags cannot be read is left as it is;
    // write errors are dropped. A name with a comma cannot be stored: nothing changes
    // and the German message is the error.
    static Expected<void> toggle(const QString& tag, const QStringList& urls);

    // Removes every tag, the user's own included, from each item; errors are dropped.
    static void removeAll(const QStringList& urls);

    // The items below the user's home folder (the real one, in every edition) that
    // carry the tag, sorted by path. Hidden items and folders, links and file systems
    // of other machines mounted inside the home folder are not searched. Blocks until
    // the walk ends: call it on a worker thread. It ends early, with what it found so
    // far, when the program quits.
    static QStringList find(const QString& tag);
    // The same below any folder.
    static QStringList find(const QString& tag, const QString& root);

    // The message for a name that cannot be stored as the error.
    static Expected<void> checkName(const QString& tag);
};
