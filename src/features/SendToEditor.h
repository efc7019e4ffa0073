#pragma once

#include <QDialog>
#include <QUuid>

#include <functional>

class QLabel;
class QListWidget;
struct SendTarget;

// The sheet in which the user adds, names, reorders and removes the "Senden an"
// targets, picks each one's symbol and chooses between copying and moving. Every
// change is written through to SendTo at once. Rows are updated in place while the
// list keeps its targets and order, so the name field being typed into keeps its
// focus while each keystroke saves. onClose is the sheet's way to end itself
// ("Fertig").
class SendToEditor final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SendToEditor)

public:
    explicit SendToEditor(std::function<void()> onClose, QWidget* parent = nullptr);

    // The symbols a target can show, in menu order.
    static const QStringList& symbols();

private:
    void setupViews();
    void refresh();
    void rebuildRows();
    void handleRowsMoved(int start, int end, int before);
    void addTarget();

    std::function<void()> m_onClose;
    QLabel* m_empty = nullptr;
    QListWidget* m_list = nullptr;
};
