#pragma once

#include "features/ItemCount.h"

#include <QDialog>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QGridLayout;
class QLabel;

// The properties sheet of one or more items: icon and name, type, place, total size
// with the exact byte count, the files and folders inside, and the dates of one item.
// Sizes and counts are added up on worker threads each time the sheet is made; the
// walk stops when the sheet goes or the program quits. onClose is the sheet's way to
// end itself ("OK"). urls is never empty. The first item is read on a worker where it
// may lie on a volume that may not answer; the sheet says that it waits meanwhile.
class PropertiesView final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PropertiesView)

public:
    PropertiesView(const QStringList& urls, std::function<void()> onClose, QWidget* parent = nullptr);
    ~PropertiesView() override;

    const QStringList& urls() const { return m_urls; }
    // The result of the walk, nothing while it runs.
    const std::optional<ItemCount>& count() const { return m_count; }

    // "1,2 MB (1.234.567 Bytes)".
    static QString sizeText(qint64 bytes);

Q_SIGNALS:
    // The walk ended and its figures are shown.
    void counted();

protected:
    void done(int result) override;

private:
    void setupViews();
    void computeSize();
    void showCount();
    QLabel* row(const QString& label, const QString& value);

    QStringList m_urls;
    std::function<void()> m_onClose;
    ItemDetails m_facts;
    std::optional<ItemCount> m_count;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    QGridLayout* m_grid = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_content = nullptr;
};
