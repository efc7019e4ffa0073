#pragma once

#include <QDialog>

#include <functional>

class MailScanner;
class PhotoSorter;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// The first-run sheet: three pages (welcome, setup, tips) and the only exit, "Los
// geht’s" on the last page, which calls done. The setup page sets the photo sorter's
// home town and the receipt scanner's basic settings; both store what they get, so the
// sheet keeps no draft and stores nothing itself. Its own state (page, field text,
// status line) lives as long as the sheet.
class Onboarding final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Onboarding)

public:
    // Over the shared photo sorter and receipt scanner.
    explicit Onboarding(std::function<void()> done, QWidget* parent = nullptr);
    Onboarding(MailScanner& mail, PhotoSorter& photos, std::function<void()> done, QWidget* parent = nullptr);

    // The page shown: 0 welcome, 1 setup, 2 tips.
    int step() const { return m_step; }
    QPushButton* mainButton() const { return m_main; }
    QPushButton* backButton() const { return m_back; }

    // The home-town group: the field, "Übernehmen" and the status line as shown.
    QLineEdit* homeField() const { return m_home; }
    QPushButton* applyButton() const { return m_apply; }
    QString homeStatusText() const;
    // The receipt group's switch "Mails nach Belegen durchsuchen".
    QCheckBox* mailToggle() const { return m_mailEnabled; }

    // The status line while no search has run yet.
    static QString homeHint();
    // The welcome page's line on privacy: it promises the AI only where a language
    // model runs on this machine.
    static QString privacyText();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupPages();
    void setupNavigation();
    QWidget* welcomePage();
    QWidget* setupPage();
    QWidget* readyPage();
    QWidget* homeGroup(QWidget* parent);
    QWidget* mailGroup(QWidget* parent);
    QWidget* folderRow(const QString& label, const QString& (MailScanner::*read)() const,
                       void (MailScanner::*write)(const QString&), void (MailScanner::*changed)(), QWidget* parent);
    QWidget* feature(const QString& symbol, const QString& text, QWidget* parent);
    void setStep(int step);
    void handleMain();
    void saveHome();
    void setHomeStatus(const QString& status);
    void syncMail();

    MailScanner& m_mail;
    PhotoSorter& m_photos;
    std::function<void()> m_done;
    int m_step = 0;
    QString m_homeStatus;
    QStackedWidget* m_pages = nullptr;
    QList<QLabel*> m_dots;
    QPushButton* m_back = nullptr;
    QPushButton* m_main = nullptr;
    QLineEdit* m_home = nullptr;
    QPushButton* m_apply = nullptr;
    QLabel* m_homeStatusLabel = nullptr;
    QCheckBox* m_mailEnabled = nullptr;
    QWidget* m_mailRows = nullptr;
    QLineEdit* m_accounts = nullptr;
};
