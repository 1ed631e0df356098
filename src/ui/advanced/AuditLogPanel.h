#pragma once

#include "AuditLog.h"

#include <QAbstractListModel>
#include <QGroupBox>

class AppModel;
class CommandAuditor;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

// The matching audit entries of the panel, newest first; the list shows only the
// first `shownLimit` of them. Filtering replaces the rows without building widgets.
class AuditListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr qsizetype shownLimit = 20;

    enum Role {
        ResultRole = Qt::UserRole + 1,  // "OK" or the exit code
        SucceededRole,                  // bool
        DetailsRole,                    // time · category · duration [· device]
    };

    using QAbstractListModel::QAbstractListModel;

    void setMatching(QList<AuditEntry> entries);
    qsizetype matchingCount() const { return m_matching.size(); }
    const AuditEntry &entry(int row) const { return m_matching.at(row); }

    // The second line of a row.
    static QString details(const AuditEntry &entry);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<AuditEntry> m_matching;
};

// Search, filter by device, export and clear the command audit log.
class AuditLogPanel : public QGroupBox
{
    Q_OBJECT
public:
    AuditLogPanel(AppModel *model, CommandAuditor *auditor, QWidget *parent = nullptr);

    QLineEdit *queryField() const { return m_query; }
    QCheckBox *selectedOnlySwitch() const { return m_selectedOnly; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *clearButton() const { return m_clear; }
    AuditListModel *listModel() const { return m_list; }
    QListView *listView() const { return m_view; }
    QString countText() const;
    // Whether the empty-log caption and the more-than-shown caption are shown.
    bool showsEmptyCaption() const;
    bool showsMoreCaption() const;

private:
    void retranslate();
    void refilter();

    AppModel *m_model;
    CommandAuditor *m_auditor;
    QLineEdit *m_query;
    QCheckBox *m_selectedOnly;
    QPushButton *m_export;
    QPushButton *m_clear;
    QLabel *m_count;
    QLabel *m_empty;
    QListView *m_view;
    QLabel *m_more;
    AuditListModel *m_list;
};
