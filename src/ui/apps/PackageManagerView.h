#pragma once

#include "PackageList.h"

#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class AppModel;
class AppNameOptions;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QFormLayout;

// The four package pages of App Management ("Inspect Packages", "Uninstall Apps",
// "Disable Apps", "Extract Apps"): the installed apps of the selected device with
// filter and search, row and batch actions, app names, the exported package list
// and, on "Inspect Packages", a local APK's details.
class PackageManagerView : public QWidget
{
    Q_OBJECT
public:
    PackageManagerView(AppModel *model, const QString &mode, QWidget *parent = nullptr);

    // The file panels, replaceable so tests never open real dialogs. Each returns
    // the chosen path, or none when cancelled.
    struct Panels {
        std::function<std::optional<QString>(const QString &title)> openAPK;
        std::function<std::optional<QString>(const QString &prompt)> chooseFolder;
        std::function<std::optional<QString>(const QString &title, const QString &proposedName)> save;
    };
    void setPanels(Panels panels) { m_panels = std::move(panels); }

    const QString &mode() const { return m_mode; }
    // The IDs shown under the present filter and search, in order.
    QStringList filtered() const;
    const QSet<QString> &picked() const;
    void setSearch(const QString &search);
    void setFilter(const QString &filter);

    void act(const QString &id, PackageList::Action action);
    void selectAllShown();
    void clearSelection();
    void freezeSelected(bool frozen);
    void extractSelected();
    void exportPackages();
    void chooseAPK();
    void installAPK();

    QMessageBox *uninstallConfirmation() const { return m_confirmation; }
    QPushButton *confirmUninstallButton() const { return m_confirmUninstall; }

    PackageListView *list() const { return m_list; }
    PackageFilterModel *filterModel() const { return m_filter; }
    AppNameOptions *nameOptions() const { return m_names; }

    static QString subtitle(const QString &mode);
    static QString deviceChangedMessage();

private:
    void retranslate();
    void updateState();
    void updateCounts();
    void updateDetails();
    void askUninstall(const QString &id);
    bool enabled(PackageList::Action action) const;
    QStringList sortedPicked() const;

    AppModel *m_model;
    QString m_mode;
    Panels m_panels;
    std::optional<QString> m_pendingDevice;
    QMessageBox *m_confirmation = nullptr;
    QPushButton *m_confirmUninstall = nullptr;

    AppNameOptions *m_names;
    QLabel *m_subtitle;
    QPushButton *m_inspect = nullptr;
    QLabel *m_apkName = nullptr;
    QGroupBox *m_details = nullptr;
    QFormLayout *m_detailsForm = nullptr;
    QPushButton *m_copyPackage = nullptr;
    QLabel *m_installed = nullptr;
    QLabel *m_unresolved = nullptr;
    QPushButton *m_selectAll;
    QPushButton *m_clearSelection;
    QLabel *m_pickedCount;
    QPushButton *m_disableSelected;
    QPushButton *m_enableSelected;
    QPushButton *m_extractSelected;
    QLabel *m_report;
    QPushButton *m_load;
    QPushButton *m_install;
    QLabel *m_typeLabel;
    QComboBox *m_type;
    QLineEdit *m_search;
    QLabel *m_counts;
    QPushButton *m_exportList;
    QLabel *m_emptyHint;
    PackageListModel *m_packages;
    PackageFilterModel *m_filter;
    PackageListView *m_list;
};
