/*
 * Presents a chosen set of a QSqlQueryModel's fields as grid columns and sizes a table view's
 * columns to fit. GridColumns keeps the source's rows one for one and maps each column to its
 * field by name through the source's current record. A field missing from the record maps to an
 * invalid source index. fitColumns reads the sizes the view computes from this model.
 */
#include "grid_columns.h"

#include <QHeaderView>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>

GridColumns::GridColumns(QSqlQueryModel* source, QList<GridColumn> columns, QObject* parent)
    : QIdentityProxyModel(parent), source_(source), columns_(std::move(columns)) {
    setSourceModel(source);
    // A change in fields the grid does not show cannot be mapped cell by cell: repaint the
    // rows it touched instead.
    disconnect(source, &QAbstractItemModel::dataChanged, this, nullptr);
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (columns_.isEmpty())
                    return;
                // Example: a change to any field of source rows 3 to 4, shown or not, announces
                // rows 3 to 4 across every column of the grid.
                Q_EMIT dataChanged(index(topLeft.row(), 0),
                                   index(bottomRight.row(), int(columns_.size()) - 1));
            });
}

int GridColumns::sourceColumn(int column) const {
    // Looks the field up on each call. A field the query lacks gives -1, and the source index for
    // it is then invalid.
    return source_->record().indexOf(columns_.at(column).field);
}

int GridColumns::columnOf(const QString& field) const {
    // The comparison ignores case, so a source field "Ad" finds a column declared as "ad"; with
    // duplicate fields the first column wins.
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int GridColumns::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QModelIndex GridColumns::index(int row, int column, const QModelIndex& parent) const {
    // Limits columns to the declared ones, where the base would accept any source column; rows
    // stay those of the source.
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columns_.size())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex GridColumns::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid())
        return QModelIndex();
    return source_->index(proxyIndex.row(), sourceColumn(proxyIndex.column()));
}

QModelIndex GridColumns::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid())
        return QModelIndex();
    const int column = columnOf(source_->record().fieldName(sourceIndex.column()));
    // A field that no column shows maps to an invalid index.
    return column < 0 ? QModelIndex() : createIndex(sourceIndex.row(), column);
}

QVariant GridColumns::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return QVariant();
    const GridColumn& c = columns_.at(index.column());
    if (role == Qt::BackgroundRole && c.background.isValid())
        return c.background;
    // The values stand in line with their title ("Port" and "Şifre" on the right).
    if (role == Qt::TextAlignmentRole && !c.checkBox)
        return QVariant::fromValue(c.titleAlignment);
    if (c.checkBox) {
        if (role == Qt::CheckStateRole)
            return QIdentityProxyModel::data(index, Qt::EditRole).toInt() != 0 ? Qt::Checked
                                                                               : Qt::Unchecked;
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return QVariant();
    }
    return QIdentityProxyModel::data(index, role);
}

QVariant GridColumns::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columns_.size())
            return QVariant();
        if (role == Qt::DisplayRole)
            return columns_[section].title;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(columns_[section].titleAlignment);
        return QVariant();
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

Qt::ItemFlags GridColumns::flags(const QModelIndex& index) const {
    if (index.isValid() && columns_.at(index.column()).checkBox)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return QIdentityProxyModel::flags(index);
}

void fitColumns(QTableView* grid, int flexibleColumn) {
    QHeaderView* header = grid->horizontalHeader();
    const QAbstractItemView* view = grid;
    const int count = header->count();
    QVector<int> widths(count);
    int total = 0;
    for (int c = 0; c < count; ++c) {
        // Each column takes the wider of its contents and its title.
        widths[c] = std::max(view->sizeHintForColumn(c), header->sectionSizeHint(c));
        total += widths[c];
    }
    const int available = grid->viewport()->width();
    if (total > available && flexibleColumn >= 0 && flexibleColumn < count) {
        const int least = header->sectionSizeHint(flexibleColumn); // its title
        // Example: total 900, available 700, flexible width 300, title 80: shrunk = max(80, 300 -
        // 200) = 100, and total becomes 700.
        const int shrunk = std::max(least, widths[flexibleColumn] - (total - available));
        total -= widths[flexibleColumn] - shrunk;
        widths[flexibleColumn] = shrunk;
    }
    // Stretching the last column would undo the widths when they do not all fit.
    header->setStretchLastSection(false);
    for (int c = 0; c < count; ++c)
        header->resizeSection(c, widths[c]);
    // Stretches only when the columns leave room, so the last column takes the spare width; when
    // they overflow, the set widths stay.
    header->setStretchLastSection(total < available);
}
