#pragma once

#include "photos/PhotoLibrary.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

// The library's question before it moves assets to the Trash, held for a model that
// publishes it to its screen: the question waits until the screen answers, and a new
// one declines the one still open, so only one waits at a time.
class TrashQuestion {
public:
    // changed: how the owning model tells its screen that the question came or went.
    TrashQuestion(QObject* owner, std::function<void()> changed);

    const std::optional<QString>& text() const { return m_text; }
    void answer(bool accepted);
    // What the library calls to ask; once the owner is gone the answer is no.
    PhotoLibrary::Confirmation confirmation();

private:
    QPointer<QObject> m_owner;
    std::function<void()> m_changed;
    std::optional<QString> m_text;
    std::function<void(bool)> m_pending;
};
