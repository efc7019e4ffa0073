#pragma once

#include <QWidget>

#include <functional>

class BrowserModel;
class QMessageBox;
class QPushButton;

// The strip above the listing of the Trash: the place's name and the button that
// empties the Trash for good after a confirmation. The confirmation counts everything
// that emptying deletes: the entries of every Trash folder the empty reaches (the
// home Trash and those of the other volumes), hidden ones included, not only what the
// pane lists. The button is offered while there is something to delete and no
// emptying runs.
class TrashBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrashBar)

public:
    // How many items emptying would delete; the freedesktop Trash's count unless a
    // test gives another.
    using Counter = std::function<int()>;

    explicit TrashBar(BrowserModel& model, QWidget* parent = nullptr, Counter counter = {});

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
    Counter m_counter;
    QPushButton* m_button = nullptr;
    QMessageBox* m_confirmation = nullptr;
};
