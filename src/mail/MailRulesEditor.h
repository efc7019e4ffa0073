#pragma once

#include "mail/MailRecords.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <functional>

class MailBoxPicker;
class MailRuleRow;
class MailScanner;
class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;
class QLineEdit;
class QVBoxLayout;

// The receipt rules and settings: the switches, the two filing folders and what makes
// a receipt business, the ordered rule list (drag a row by its handle to reorder), the
// archive mailbox, the receipt mail folders, the mailbox choice and the actions. It
// keeps no draft: every keystroke is stored by the scanner. Rows keep their widgets,
// and so the keyboard focus, while the list is stored again and again. Outside a sheet
// it ends with the button "Fertig – zurück zu den Belegen", which calls close; inside
// a sheet (inSheet) the sheet's own button closes it and that button is left out.
class MailRulesEditor final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailRulesEditor)

public:
    MailRulesEditor(std::function<void()> close, bool inSheet, QWidget* parent = nullptr);
    MailRulesEditor(MailScanner& scanner, std::function<void()> close, bool inSheet, QWidget* parent = nullptr);

    // Moves the rules at these places as a block before the rule at destination (a
    // place in the list before the move, the end included) and stores the list.
    void moveRules(const QList<int>& offsets, int destination);

    QList<MailRuleRow*> rows() const;
    MailRuleRow* row(const QUuid& id) const { return m_rows.value(id); }
    MailBoxPicker* boxPicker() const { return m_picker; }
    // The symbol a folder row shows for a path: "folder" or "server.rack".
    static QString folderSymbol(const QString& path);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* folderRow(const QString& label, const QString& (MailScanner::*read)() const,
                       void (MailScanner::*write)(const QString&), void (MailScanner::*changed)());
    void syncRows();
    void syncSettings();
    void addRule();
    int dropPlace(const QPoint& at) const;

    MailScanner& m_scanner;
    std::function<void()> m_close;
    QCheckBox* m_enabled = nullptr;
    QCheckBox* m_daily = nullptr;
    QCheckBox* m_ai = nullptr;
    QLabel* m_aiNote = nullptr;
    QLineEdit* m_accounts = nullptr;
    QLineEdit* m_senders = nullptr;
    QCheckBox* m_move = nullptr;
    QLineEdit* m_archive = nullptr;
    QLineEdit* m_extra = nullptr;
    QWidget* m_ruleBox = nullptr;
    QVBoxLayout* m_ruleList = nullptr;
    QHash<QUuid, MailRuleRow*> m_rows;
    MailBoxPicker* m_picker = nullptr;
};

// One rule of the editor: five lines bound to the rule with this id in the scanner.
class MailRuleRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailRuleRow)

public:
    MailRuleRow(MailScanner& scanner, const QUuid& id, QWidget* parent = nullptr);

    const QUuid& id() const { return m_id; }
    // Shows the rule as stored; fields that already show it are left alone.
    void showRule(const MailRule& rule);
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* excludeField() const { return m_exclude; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Changes the stored rule with this id through change.
    void edit(const std::function<void(MailRule&)>& change);

    MailScanner& m_scanner;
    QUuid m_id;
    QPoint m_pressed;
    QCheckBox* m_enabled = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_kind = nullptr;
    QCheckBox* m_automatic = nullptr;
    QLineEdit* m_keywords = nullptr;
    QLineEdit* m_senders = nullptr;
    QLineEdit* m_exclude = nullptr;
    QToolButton* m_privat = nullptr;
    QToolButton* m_business = nullptr;
    QLabel* m_hint = nullptr;
};
