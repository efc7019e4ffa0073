#pragma once

#include "core/FileItem.h"
#include "core/PaneDisplay.h"
#include "core/SortOrder.h"

#include <QAbstractTableModel>
#include <QList>

#include <array>

class BrowserModel;
class IconStore;

// The rows of the details table: a pane's entries in the pane's display order, with
// one column per entry of the column table. It shows the pane's display rows as they
// are, never sorts by itself and keeps no copy of the entries; a cell's text is made
// when the cell is drawn. Rows are dragged out as local file URLs.
class FileTableModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileTableModel)

public:
    enum Column { NameColumn, ModifiedColumn, KindColumn, SizeColumn, ColumnCount };

    // One column of the table: header, the sort key a header click asks for, widths.
    struct ColumnSpec {
        QString title;
        SortComparator::Key key;
        int minimumWidth;
        int idealWidth;
    };
    static const std::array<ColumnSpec, ColumnCount>& columns();
    // The column that sorts by a key.
    static Column columnOf(SortComparator::Key key);

    enum Role {
        UrlRole = Qt::UserRole + 1,
        IsFolderRole,
        IsHiddenRole,
        TagsRole,
        // The entry's folder with the home folder as "~" while names show it, else empty.
        FolderLineRole,
    };

    explicit FileTableModel(BrowserModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

    const FileItem& item(int row) const { return m_rows->at(row); }
    // The row of an entry, or -1.
    int rowOf(const QString& url) const { return m_rows->rowOf(url); }
    // The rows shown, as the pane handed them over.
    const DisplayRows& rows() const { return *m_rows; }
    // True while names show their folder (a search text, or the tag view).
    bool showsFolderLines() const;

    // "15.03.2024, 14:05"; "–" where no date is known.
    static QString dateText(const QDateTime& when);

private:
    void refresh();
    void refreshColumn(Column column);
    QString sizeText(const FileItem& item) const;

    BrowserModel& m_model;
    IconStore& m_icons;
    std::shared_ptr<const DisplayRows> m_rows;
};
