#include "app/ScaffoldWindow.h"

#include "app/Edition.h"
#include "core/FileItem.h"
#include "core/KnownFolders.h"

#include <QCollator>
#include <QHeaderView>
#include <QLocale>
#include <QTableWidget>

#include <algorithm>

ScaffoldWindow::ScaffoldWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(Edition::appName());
    resize(1400, 860);
    setMinimumSize(900, 520);

    QList<FileItem> items = FileItem::list(KnownFolders::home());
    items.removeIf([](const FileItem& item) { return item.isHidden; });
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(items.begin(), items.end(), [&](const FileItem& a, const FileItem& b) {
        if (a.isFolder != b.isFolder)
            return a.isFolder;
        return collator.compare(a.name, b.name) < 0;
    });

    auto* table = new QTableWidget(static_cast<int>(items.size()), 4, this);
    table->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Änderungsdatum"),
                                      QStringLiteral("Größe"), QStringLiteral("Art")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    const QLocale locale;
    for (int row = 0; row < items.size(); ++row) {
        const FileItem& item = items.at(row);
        table->setItem(row, 0, new QTableWidgetItem(item.name));
        table->setItem(row, 1, new QTableWidgetItem(locale.toString(item.modified.toLocalTime(), QStringLiteral("dd.MM.yyyy, HH:mm"))));
        table->setItem(row, 2, new QTableWidgetItem(item.sizeText()));
        table->setItem(row, 3, new QTableWidgetItem(item.kind));
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    setCentralWidget(table);
}
