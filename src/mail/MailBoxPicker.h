#pragma once

#include <QDialog>
#include <QWidget>

#include "mail/MailRecords.h"

#include <QList>

#include <utility>

class BusySpinner;
class QCheckBox;
class MailScanner;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The row of the receipt settings that sums up which mailboxes the scan reads and
// opens the mailbox sheet. When it comes on screen with no mailboxes listed it asks
// the mail helper for them once, quietly.
class MailBoxPicker final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailBoxPicker)

public:
    explicit MailBoxPicker(MailScanner& scanner, QWidget* parent = nullptr);

    // "alle Posteingänge und Beleg-Ordner", "2 Ordner gewählt" or "3 Ordner in 1 von 2 Konten".
    static QString summary(const MailScanner& scanner);
    QString summaryText() const;
    // The sheet while it is open.
    class MailBoxSheet* sheet() const { return m_sheet; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void openSheet();

    MailScanner& m_scanner;
    QLabel* m_summary = nullptr;
    class MailBoxSheet* m_sheet = nullptr;
};

// The choice of mailboxes, 620 × 560: one card per account with a box per mailbox,
// "Alle" and "Keine" per account, reloading and the way back to the default choice.
// Every click is stored at once; there is nothing to cancel.
class MailBoxSheet final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailBoxSheet)

public:
    explicit MailBoxSheet(MailScanner& scanner, QWidget* parent = nullptr);

    // Loads the list when none is there (also what opening the sheet does).
    void loadIfEmpty();
    // "Neu einlesen".
    void reload();
    bool loading() const { return m_loads > 0; }
    // The state line: the loading text, the no-accounts text or nothing.
    QString stateText() const;

Q_SIGNALS:
    void loadingChanged();

private:
    void load();
    void rebuild();
    // Ticks and counts from the choice; the boxes keep their widgets and focus.
    void refresh();
    void updateState();

    MailScanner& m_scanner;
    int m_loads = 0;
    BusySpinner* m_spinner = nullptr;
    QLabel* m_state = nullptr;
    QWidget* m_stateRow = nullptr;
    QVBoxLayout* m_cards = nullptr;
    QPushButton* m_restore = nullptr;
    QList<std::pair<MailBoxRef, QCheckBox*>> m_checks;
    QList<std::pair<QList<MailBoxRef>, QLabel*>> m_counts;
};
