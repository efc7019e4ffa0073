#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

class QLabel;

// What a screen shows in place of an empty list: a large dimmed symbol, a title and a
// line of explanation, centred in the space it is given. A list view shows it while
// it has no rows and can change its content as the reason for the emptiness changes.
class EmptyStateView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmptyStateView)

public:
    // symbol is a symbol value drawn through SymbolIcons.
    EmptyStateView(const QString& symbol, const QString& title, const QString& text, QWidget* parent = nullptr);
    EmptyStateView(const QIcon& icon, const QString& title, const QString& text, QWidget* parent = nullptr);

    void setContent(const QString& symbol, const QString& title, const QString& text);

    QString title() const;
    QString text() const;

private:
    void setupViews();
    void setIcon(const QIcon& icon);

    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
};
