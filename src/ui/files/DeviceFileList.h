#pragma once

#include "DeviceFile.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

// Rows of device entries for the file browser and the search results: one
// painted row per entry, no widget per row. Each row is an accessible item whose
// text is the entry's name as listed; its actions are on keys (Enter opens,
// Delete asks to delete), in a context menu and on the painted controls.
class DeviceFileListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        PathRole = Qt::UserRole + 1,  // the full device path
        SizeTextRole,                 // "—" for a folder, else the byte count
        ModifiedTextRole,             // numeric date and short time, user's locale
        KindRole,                     // "folder", "link" or "file"
    };

    using QAbstractListModel::QAbstractListModel;

    // Shows the first `limit` entries (all when negative).
    void setFiles(const QList<DeviceFile> &files, qsizetype limit = -1);
    const DeviceFile &file(int row) const { return m_files.at(row); }
    // Whether the row actions may be used now (a ready device, nothing busy).
    void setActionsEnabled(bool enabled);
    bool actionsEnabled() const { return m_actionsEnabled; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    static QString sizeText(const DeviceFile &file);
    static QString modifiedText(const DeviceFile &file);

private:
    QList<DeviceFile> m_files;
    bool m_actionsEnabled = true;
};

// The list itself: keys, mouse and the context menu turn into requests; the
// owner decides what each does.
class DeviceFileListView : public QListView
{
    Q_OBJECT
public:
    // The painted controls of a row.
    enum class Zone { None, Name, Menu, Button };
    enum class Layout { Browser, Results };

    DeviceFileListView(Layout layout, DeviceFileListModel *model, QWidget *parent = nullptr);

    DeviceFileListModel *fileModel() const { return m_model; }
    Layout layout() const { return m_layout; }
    // Where in a row of `rowRect` the point lies.
    Zone zoneAt(const QRect &rowRect, const QPoint &point, const QModelIndex &index) const;
    // The rectangles of the painted controls (Results: Button; Browser: Menu, Name).
    QRect zoneRect(const QRect &rowRect, Zone zone) const;
    int rowHeight() const;

Q_SIGNALS:
    void openRequested(int row);
    void deleteRequested(int row);
    void menuRequested(int row, const QPoint &globalPosition);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    DeviceFileListModel *m_model;
    Layout m_layout;
};
