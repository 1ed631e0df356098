#pragma once

#include "PackageList.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

class AppModel;
class AppNameOptions;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

// The four package pages of App Management ("Inspect Packages", "Uninstall Apps",
// "Disable Apps", "Extract Apps"): the installed apps of the selected device with
// filter and search, row and batch actions, app names, the exported package list
// and, on "Inspect Packages", a local APK's details. Files and folders are
// chosen through FileChoosers; what an answer acts on is taken when the
// question is asked and checked again when the answer comes.
class PackageManagerView : public QWidget
{
    Q_OBJECT
public:
    PackageManagerView(AppModel *model, const QString &mode, QWidget *parent = nullptr);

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

    QMessageBox *uninstallConfirmation() const;
    QPushButton *confirmUninstallButton() const;

    PackageListView *list() const { return m_list; }
    PackageFilterModel *filterModel() const { return m_filter; }
    AppNameOptions *nameOptions() const { return m_names; }

    static QString subtitle(const QString &mode);
    static QString deviceChangedMessage();
    // An export folder chosen after the device changed.
    static QString extractDeviceChangedMessage();

private:
    // The build steps, top to bottom.
    void buildAPKInspection(QVBoxLayout *layout);
    void buildSelectionBar(QVBoxLayout *layout);
    void buildBatchReport(QVBoxLayout *layout);
    void buildLoadRow(QVBoxLayout *layout);
    void buildSearchAndCounts(QVBoxLayout *layout);
    void buildList(QVBoxLayout *layout);
    void followModel();

    // Asks for the export folder of `ids` (one app, or a batch).
    void askExportFolder(const QStringList &ids, bool batch);
    void retranslate();
    void updateState();
    void updateCounts();
    void updateDetails();
    void askUninstall(const QString &id);
    bool enabled(PackageList::Action action) const;
    QStringList sortedPicked() const;

    AppModel *m_model;
    QString m_mode;
    QPointer<QMessageBox> m_confirmation;

    AppNameOptions *m_names;
    QLabel *m_subtitle;
    QPushButton *m_inspect = nullptr;
    QLabel *m_apkName = nullptr;
    QGroupBox *m_details = nullptr;
    QVBoxLayout *m_detailsForm = nullptr;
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
