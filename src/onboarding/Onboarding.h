#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;

// The first-run sheet: three pages (welcome, setup, tips) and the only exit, "Los
// geht’s" on the last page, which calls done. It stores nothing itself.
//
// Stand-in in part: the setup page does not offer the home town and the receipt
// settings yet, since the photo sorter and the receipt scanner do not exist; the real
// page replaces it, keeping the constructor.
class Onboarding final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Onboarding)

public:
    explicit Onboarding(std::function<void()> done, QWidget* parent = nullptr);

    // The page shown: 0 welcome, 1 setup, 2 tips.
    int step() const { return m_step; }
    QPushButton* mainButton() const { return m_main; }
    QPushButton* backButton() const { return m_back; }

private:
    QWidget* welcomePage();
    QWidget* setupPage();
    QWidget* readyPage();
    void setStep(int step);
    void handleMain();

    std::function<void()> m_done;
    int m_step = 0;
    QStackedWidget* m_pages = nullptr;
    QList<QLabel*> m_dots;
    QPushButton* m_back = nullptr;
    QPushButton* m_main = nullptr;
};
