#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class BrowserModel;
class QScrollBar;

// Where a pane's view stands in each folder: a folder the pane moves to starts at the
// top, unless the pane went back or forward to it, which shows it scrolled as it was
// left. A reload of the folder shown keeps the position. One per scrolling view.
class ScrollMemory final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScrollMemory)

public:
    // layoutNow brings the view's scroll range up to date with its rows before a
    // remembered position is put back.
    ScrollMemory(BrowserModel& model, QScrollBar& bar, std::function<void()> layoutNow, QObject* parent);

private:
    void handleFolderChanged();
    void handleFolderLoaded();

    BrowserModel& m_model;
    QScrollBar& m_bar;
    std::function<void()> m_layoutNow;
    QString m_folder;
    QHash<QString, int> m_positions;
    std::optional<int> m_pending;
};
