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
//
// Mail stores are kept whole, with everything in them: those the program's parts name
// (the stores the receipt scan reads), and those met on the disk, told by their content
// and layout (MailLayout): a Maildir (a folder holding "cur" beside "new" or "tmp",
// which mail programs keep even when empty, and the files and folders its IMAP server
// keeps beside them), an MH folder (one holding ".mh_sequences"), the MH store that
// ~/.mh_profile names, a folder of mbox mailboxes (Thunderbird's, Dovecot's ~/mail,
// mutt's ~/Mail), and a store of Dovecot's dbox formats. Their folders, and everything
// in them, are the mail program's; a folder that holds one stays too. A mailbox of its
// own (an mbox file such as mutt's ~/mbox) is kept as the file it is, wherever it lies.
// Every pass of a cleanup asks here, the walks before they enter a folder or take a
// file.
//
// A set is a value made at once and asked later on any thread.
class KeptFolders final {
public:
    // What a part keeps of the folders it names.
    enum class Extent {
        // The folder at its place: what lies in it is the user's and may go.
        folder,
        // A mail store: the folder and everything in it belong to its mail program.
        mailStore,
    };

    // While it lives, the folders that `name` gives are kept too. `name` is asked on
    // the main thread whenever a set is made, under the registry's lock: it answers
    // from its owner's state and asks nothing of this class.
    class Registration final {
    public:
        explicit Registration(std::function<QStringList()> name, Extent extent = Extent::folder);
        ~Registration();
        Q_DISABLE_COPY_MOVE(Registration)
    };

    // Why an item stays.
    struct Kept {
        enum class Reason {
            // It is, or holds, a folder the desktop or the program needs.
            needed,
            // It is, or lies in, or holds, a mail store.
            mailStore,
        };
        Reason reason = Reason::needed;
        // The kept folder, named as it lies below the item asked: the item itself when
        // it is one, or lies in a mail store; else the kept folder it holds.
        QString folder;

        // True when the item asked at path is itself (a part of) a mail store, not a
        // folder that holds one.
        bool isMailStore(const QString& path) const { return reason == Reason::mailStore && folder == path; }
    };

    // How far a question looks on the disk for mail stores.
    enum class Look {
        // The item, the folders above it, and for a folder everything below it.
        whole,
        // The item and the folders above it: whether it is, or lies in, a mail store.
        notBelow,
        // The item and the folder it lies in, as a walk meets it: the walk never enters
        // what is kept as part of a mail store, so the folders further up were looked
        // at already. Whether it holds one below is left to a whole question before it
        // is proposed.
        met,
    };

    // The folders kept now. On the main thread, where the parts that name their
    // folders answer.
    static KeptFolders now();
    // Exactly these folders and mail stores (absolute paths; others are passed over).
    explicit KeptFolders(const QStringList& folders = {}, const QStringList& mailStores = {});

    // The kept folders and the named mail stores as written, standardized, each once.
    QStringList folders() const;
    QStringList mailStores() const;

    // Why the item at path stays; nothing when it may go. It is judged by the path as
    // written and, where the item is a folder or a link, also by where its folder
    // really lies, so a kept folder reached another way counts too (a link elsewhere
    // that leads to a kept folder may go: the folder stays). The first question of a
    // set looks up where its folders really lie, except those on volumes that may
    // hang, which are judged as written; and the MH store of ~/.mh_profile. What a
    // question reads of a folder above the item (whether it is a store, where it really
    // lies) the set keeps for its later questions: a set serves one pass or one run.
    // Reads the disk: off the window's thread.
    std::optional<Kept> keeps(const QString& path, Look look = Look::whole) const;
    // The folder of keeps(), or nothing.
    std::optional<QString> keptWithin(const QString& path) const;
    // True when the item at path is, or lies in, a mail store, whose mails are its mail
    // program's to sort and remove; a folder that merely holds one is not. The path is
    // compared as written. Reads the disk, as keeps() with Look::notBelow, or with
    // Look::met for a walk that asks before it enters a folder (Look::whole asks as
    // Look::notBelow).
    bool isMailStore(const QString& path, Look look = Look::notBelow) const;
    // True for a file a walk met (its size known) that is a mailbox of its own, which
    // stays as it is. Reads its first bytes only when its name and size could make it
    // one.
    static bool isMailbox(const QString& path, qint64 size);

    // Tells the set that the run it serves has put an item at path (moved, copied,
    // restored or made it there), so that its later questions see the disk as the run
    // changed it: what it learnt of that place and below is forgotten, and the folder
    // the item came into is looked at anew when the item may make it a mail store. What
    // a run takes away needs no word: a folder is a store by what it holds, and nothing
    // of a store is taken out. Reads the item; any thread.
    void entered(const QString& path) const;

private:
    struct Data;
    std::shared_ptr<Data> m_data;
};
