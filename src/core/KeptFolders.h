#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

// The folders that the desktop and the program need where they are: the home folder,
// the user's standard folders (every one user-dirs.dirs names, whatever its language,
// and those the program shows), the Photos library, and the folders the program's
// parts keep their things in, which each part names here while it lives. A cleanup
// never proposes, removes or moves one of them whole, nor a folder that holds one.
// A set is a value made at once and asked later on any thread.
class KeptFolders final {
public:
    // While it lives, the folders that `name` gives are kept too. `name` is asked on
    // the main thread whenever a set is made, under the registry's lock: it answers
    // from its owner's state and asks nothing of this class.
    class Registration final {
    public:
        explicit Registration(std::function<QStringList()> name);
        ~Registration();
        Q_DISABLE_COPY_MOVE(Registration)
    };

    // The folders kept now. On the main thread, where the parts that name their
    // folders answer.
    static KeptFolders now();
    // Exactly these folders (absolute paths; others are passed over).
    explicit KeptFolders(const QStringList& folders = {});

    // The kept folders as written, standardized, each once.
    QStringList folders() const;

    // The kept folder that the item at path is or holds, named as it lies below path
    // (path itself when it is one); nothing when it may go. It is judged by the path as
    // written and, where the item is a folder or a link, also by where its folder
    // really lies, so a kept folder reached another way counts too (a link elsewhere
    // that leads to a kept folder may go: the folder stays). The first question of a
    // set looks up where its folders really lie, except those on volumes that may
    // hang, which are judged as written. Reads the disk: off the window's thread.
    std::optional<QString> keptWithin(const QString& path) const;

private:
    struct Data;
    std::shared_ptr<Data> m_data;
};
