#pragma once

#include <QAccessible>
#include <QMultiMap>
#include <QObject>
#include <QStringList>

// What assistive technology finds under `root`: every group with a name (a
// details row, a group box) and the names of what it holds, in order. For GUI
// tests only (header only: the test support library links Qt Core alone).
inline void collectAccessibleGroups(QAccessibleInterface *node, QMultiMap<QString, QStringList> &groups)
{
    if (!node)
        return;
    QStringList children;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface *child = node->child(i);
        children << (child ? child->text(QAccessible::Name) : QString());
        collectAccessibleGroups(child, groups);
    }
    const QString name = node->text(QAccessible::Name);
    if (node->role() == QAccessible::Grouping && !name.isEmpty())
        groups.insert(name, children);
}

inline QMultiMap<QString, QStringList> accessibleGroups(QObject *root)
{
    QMultiMap<QString, QStringList> groups;
    collectAccessibleGroups(QAccessible::queryAccessibleInterface(root), groups);
    return groups;
}
