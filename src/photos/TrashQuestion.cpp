/*
 * Keeps one open question with its callback and text; asking stores them, answering clears them
 * and passes the answer on.
 */
#include "photos/TrashQuestion.h"

#include "photos/PhotosModel.h"

#include <utility>

TrashQuestion::TrashQuestion(QObject* owner, std::function<void()> changed)
    : m_owner(owner)
    , m_changed(std::move(changed))
{
}

void TrashQuestion::answer(bool accepted)
{
    if (!m_pending)
        return;
    // Callback and text are taken out before the call, so a new question asked from inside it is
    // not wiped afterwards.
    std::function<void(bool)> pending = std::exchange(m_pending, nullptr);
    m_text.reset();
    m_changed();
    pending(accepted);
}

PhotoLibrary::Confirmation TrashQuestion::confirmation()
{
    // The question lives inside its owner: while the owner lives, so does this.
    return [owner = m_owner, self = this](int count, std::function<void(bool)> answer) {
        if (!owner) {
            answer(false);
            return;
        }
        self->answer(false);
        self->m_pending = std::move(answer);
        self->m_text = PhotosModel::trashQuestion(count);
        self->m_changed();
    };
}
