#pragma once

#include "core/KeptFolders.h"
#include "mail/MailRecords.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class Defaults;

// The receipt scanner's stored settings and rules: every value read back at the start
// (a value of another type counts as absent and gives the default), stored under its
// key on every assignment, also of an equal value; the built-in rules brought up to
// date once per installation; the choice of mailboxes with the helper arguments that
// name them; and the areas' folders. MailScanner publishes these as its properties
// and announces each change; this part only keeps and stores them.
class MailSettings final {
public:
    // The keys of the stored settings.
    static inline const QString rulesKey = QStringLiteral("mailRules");
    static inline const QString rulesVersionKey = QStringLiteral("mailRulesVersion");
    static inline const QString daysKey = QStringLiteral("mailDays");
    static inline const QString aiNamingKey = QStringLiteral("mailAINaming");
    static inline const QString extraFoldersKey = QStringLiteral("mailExtraFolders");
    static inline const QString enabledKey = QStringLiteral("mailEnabled");
    static inline const QString privatePathKey = QStringLiteral("mailPrivatePath");
    static inline const QString businessPathKey = QStringLiteral("mailBusinessPath");
    static inline const QString businessAccountsKey = QStringLiteral("mailBusinessAccounts");
    static inline const QString businessSendersKey = QStringLiteral("mailBusinessSenders");
    static inline const QString moveAfterSaveKey = QStringLiteral("mailMoveAfterSave");
    static inline const QString archiveMailboxKey = QStringLiteral("mailArchiveBox");
    static inline const QString autoDailyKey = QStringLiteral("mailAutoDaily");
    static inline const QString selectedBoxesKey = QStringLiteral("mailSelectedBoxes");
    static inline const QString doneKey = QStringLiteral("mailDoneIDs");
    static inline const QString pendingMovesKey = QStringLiteral("mailPendingMoveIDs");
    // The state of the built-in rules that stored rules are brought to once.
    static constexpr qint64 currentRulesVersion = 2;

    // Reads every setting back, stores the rules again and brings them up to date once.
    explicit MailSettings(Defaults& defaults);
    MailSettings(const MailSettings&) = delete;
    MailSettings& operator=(const MailSettings&) = delete;

    const QList<MailRule>& rules() const { return m_rules; }
    void setRules(const QList<MailRule>& rules);
    // False, and nothing changes, without a rule of that id.
    bool replaceRule(const MailRule& rule);

    int days() const { return m_days; }
    void setDays(int days);
    bool aiNaming() const { return m_aiNaming; }
    void setAiNaming(bool on);
    const QString& extraFolders() const { return m_extraFolders; }
    void setExtraFolders(const QString& text);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    const QString& privatePath() const { return m_privatePath; }
    void setPrivatePath(const QString& path);
    const QString& businessPath() const { return m_businessPath; }
    void setBusinessPath(const QString& path);
    const QString& businessAccounts() const { return m_businessAccounts; }
    void setBusinessAccounts(const QString& text);
    const QString& businessSenders() const { return m_businessSenders; }
    void setBusinessSenders(const QString& text);
    bool moveAfterSave() const { return m_moveAfterSave; }
    void setMoveAfterSave(bool on);
    const QString& archiveMailbox() const { return m_archiveMailbox; }
    void setArchiveMailbox(const QString& name);
    bool autoDaily() const { return m_autoDaily; }
    void setAutoDaily(bool on);

    // The mailboxes: the explicit choice (stored as an array of texts, its absence
    // removing the key), the test of one mailbox and the helper arguments
    // (MailScanner::isSelected, isDefaultSelected, setSelected, boxLoop).
    const std::optional<QSet<QString>>& selectedBoxes() const { return m_selectedBoxes; }
    void setSelectedBoxes(const std::optional<QSet<QString>>& ids);
    bool isSelected(const MailBoxRef& box) const;
    bool isDefaultSelected(const MailBoxRef& box) const;
    // The explicit choice after switching one mailbox on or off; without one so far,
    // it starts from the listed mailboxes the default choice selects.
    QSet<QString> selectionWith(const QList<MailBoxRef>& listed, const MailBoxRef& box, bool on) const;
    QStringList boxLoop() const;
    // MailScanner::mailboxList.
    static QList<MailBoxRef> mailboxList(const QString& answer);

    // The handled mails; stored and written to disk at once on every assignment.
    const QSet<QString>& done() const { return m_done; }
    void setDone(const QSet<QString>& messageIDs);
    void forgetDone();
    // The mails whose receipts are filed and whose move into the archive mailbox is
    // still to come; stored and written to disk at once on every change.
    const QSet<QString>& pendingMoves() const { return m_pendingMoves; }
    void addPendingMove(const QString& messageID);
    // The mail is handled and its move no longer to come, both in one write to disk.
    void setFilingDone(const QString& messageID);

    // MailScanner::suggestArea, folder and overview.
    MailArea suggestArea(const QString& account, const QString& sender, const MailRule& rule) const;
    QString folder(MailArea area) const;
    QString overview(MailArea area) const;

private:
    void load();
    void loadRules();
    void storeRules();
    template <typename T>
    void assign(T& field, const T& value, const QString& key);

    Defaults& m_defaults;
    QList<MailRule> m_rules;
    int m_days = 90;
    bool m_aiNaming = true;
    QString m_extraFolders;
    bool m_enabled = true;
    QString m_privatePath;
    QString m_businessPath;
    QString m_businessAccounts;
    QString m_businessSenders;
    bool m_moveAfterSave = true;
    QString m_archiveMailbox;
    bool m_autoDaily = false;
    std::optional<QSet<QString>> m_selectedBoxes;
    QSet<QString> m_done;
    QSet<QString> m_pendingMoves;
    // The receipt folders are the scanner's: no cleanup takes them away. Nor anything
    // of the mail stores the receipt scan reads: they are their mail programs'.
    KeptFolders::Registration m_kept{[this] { return QStringList{m_privatePath, m_businessPath}; }};
    KeptFolders::Registration m_keptStores{storePlaces, KeptFolders::Extent::mailStore};
    static QStringList storePlaces();
    // Stores the pending moves; the key goes when none is left.
    void storePendingMoves();
};
