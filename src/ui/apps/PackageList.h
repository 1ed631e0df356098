#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QIcon>
#include <QListView>
#include <QMap>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <functional>

class AppModel;

// The installed packages of the package pages: a list model over the model's
// `packages`, a filter by type and search, and a list that paints its rows (no
// widget per row) with their buttons. Every row action is also in the context
// menu and on a key, so the list works from the keyboard and with assistive
// technology (a row's accessible text is its app name and package ID).
namespace PackageList {

enum class Action { Pick, Copy, Freeze, Extract, Uninstall };

enum Role {
    IdRole = Qt::UserRole + 1,
    NameRole,
    SystemRole,
    FrozenRole,
    PickedRole,
};

// The type filters, stored in English.
QStringList filters();

}

class PackageListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit PackageListModel(AppModel *model, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QString &id(int row) const { return m_ids.at(row); }
    QString name(int row) const { return m_names.value(m_ids.at(row)); }
    bool isSystem(int row) const;
    bool isFrozen(int row) const;

    const QSet<QString> &picked() const { return m_picked; }
    void setPicked(const QSet<QString> &picked);
    // By value: `id` may be one of the picked set's own, which unpicking lets go of.
    void togglePicked(QString id);

private:
    void reload();
    void namesChanged();
    void allRowsChanged();
    void rowChanged(const QString &id);

    AppModel *m_model;
    QStringList m_ids;
    QHash<QString, int> m_rows;
    QMap<QString, QString> m_names;
    QSet<QString> m_picked;
};

class PackageFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit PackageFilterModel(PackageListModel *source, QObject *parent = nullptr);

    const QString &type() const { return m_type; }
    void setType(const QString &type);
    const QString &search() const { return m_search; }
    void setSearch(const QString &search);

    // The IDs shown, in order.
    QStringList shown() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    PackageListModel *m_source;
    QString m_type = QStringLiteral("All");
    QString m_search;
};

// Paints a row: pick circle, symbol, name, package ID, type line, and the
// buttons of the page's mode. Clicks on the circle or a button are reported.
class PackageRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    struct Buttons {
        bool extract = false;
        bool uninstall = false;
    };
    // Whether an action's button is enabled now.
    using Enabled = std::function<bool(PackageList::Action)>;

    PackageRowDelegate(Buttons buttons, Enabled enabled, QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The buttons of a row, right to left as laid out: action and rectangle.
    QList<std::pair<PackageList::Action, QRect>> buttonRects(const QStyleOptionViewItem &option,
                                                             const QModelIndex &index) const;
    QRect pickRect(const QRect &row) const;
    static QString buttonText(PackageList::Action action, bool frozen);
    bool isEnabled(PackageList::Action action) const { return m_enabled(action); }
    int rowHeight(const QFont &font) const;

Q_SIGNALS:
    void triggered(const QString &id, PackageList::Action action);

private:
    QPixmap buttonPixmap(PackageList::Action action, bool frozen, const QSize &size,
                         const QStyleOptionViewItem &option, QStyle *style) const;

    Buttons m_buttons;
    Enabled m_enabled;
    QIcon m_pickedIcon;
    QIcon m_unpickedIcon;
    QIcon m_appIcon;
    QIcon m_disabledIcon;
};

class PackageListView : public QListView
{
    Q_OBJECT
public:
    explicit PackageListView(QWidget *parent = nullptr);

    // Runs an action on the current row (keys and the context menu).
    void actOnCurrent(PackageList::Action action);
    // The context menu of a row; also used by tests.
    QMenu *menuFor(const QModelIndex &index, QWidget *parent);

    PackageRowDelegate *rowDelegate() const;

Q_SIGNALS:
    void triggered(const QString &id, PackageList::Action action);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};
