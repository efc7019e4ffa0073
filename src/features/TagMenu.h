#pragma once

#include <QMenu>
#include <QStringList>

#include <functional>

// The submenu "Markierung" of the item context menu: one entry per standard tag,
// checked when every item carries it, that sets or removes the tag on all items, and
// "Alle Markierungen entfernen". After every change it calls onChange (the pane's
// reload). The marks are worked out each time the menu is shown; for items on a volume
// that may not answer they are read, and tags written, on a worker.
class TagMenu final : public QMenu {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TagMenu)

public:
    // The name of the symbol an entry shows, kept as a property of its action:
    // "checkmark.circle.fill" or "circle.fill".
    static constexpr const char* kSymbolProperty = "symbol";

    TagMenu(const QStringList& urls, std::function<void()> onChange, QWidget* parent = nullptr);

    const QStringList& urls() const { return m_urls; }

private:
    void setupActions();
    void updateMarks();
    void showMarks(const QList<bool>& carried);
    // Runs write (which changes the items' tags), then shows the marks anew and tells
    // the pane: at once, or on a worker for items on a volume that may not answer.
    void change(std::function<void()> write);
    void handleTagChosen(const QString& tag);
    void handleRemoveAll();

    QStringList m_urls;
    std::function<void()> m_onChange;
    QList<QAction*> m_tagActions;
    bool m_marksShown = false;
};
