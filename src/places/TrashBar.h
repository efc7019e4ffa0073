#pragma once

#include <QWidget>

class BrowserModel;
class QMessageBox;
class QPushButton;

// The strip above the listing of the Trash: the place's name and the button that
// empties the Trash for good after a confirmation. Emptying deletes what the pane lists
// of the Trash and nothing else, and the confirmation counts exactly that. The button
// is offered while the pane lists something and no emptying runs.
class TrashBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrashBar)

public:
    explicit TrashBar(BrowserModel& model, QWidget* parent = nullptr);

    QPushButton* emptyButton() const { return m_button; }
    // The open confirmation, or null.
    QMessageBox* confirmation() const { return m_confirmation; }

    // The confirmation's message for a number of items.
    static QString message(int count);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateButton();
    void confirm();

    BrowserModel& m_model;
    QPushButton* m_button = nullptr;
    QMessageBox* m_confirmation = nullptr;
};
