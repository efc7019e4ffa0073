#include "app/pane/ScrollMemory.h"

#include "core/BrowserModel.h"

#include <QScrollBar>

namespace {

// Folders remembered at most; a long session forgets them all at once, as a new pane would.
constexpr qsizetype kMaxFolders = 500;

} // namespace

ScrollMemory::ScrollMemory(BrowserModel& model, QScrollBar& bar, std::function<void()> layoutNow, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_bar(bar)
    , m_layoutNow(std::move(layoutNow))
    , m_folder(model.current())
{
    connect(&m_model, &BrowserModel::currentChanged, this, &ScrollMemory::handleFolderChanged);
    connect(&m_model, &BrowserModel::folderLoaded, this, &ScrollMemory::handleFolderLoaded);
}

void ScrollMemory::handleFolderChanged()
{
    // The view still shows the folder that is left.
    if (m_positions.size() >= kMaxFolders)
        m_positions.clear();
    m_positions.insert(m_folder, m_bar.value());
    m_folder = m_model.current();
    m_pending = m_model.arrivedByHistory() ? m_positions.value(m_folder, 0) : 0;
    m_bar.setValue(0);
}

void ScrollMemory::handleFolderLoaded()
{
    if (!m_pending || m_model.current() != m_folder)
        return;
    if (m_layoutNow)
        m_layoutNow();
    m_bar.setValue(*m_pending);
    m_pending.reset();
}
