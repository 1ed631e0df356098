#pragma once

#include "SavedWirelessDevice.h"

#include <QDialog>
#include <QGroupBox>
#include <QPointer>

class AppModel;
class ElidedLabel;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class RowActionList;
class WirelessBookmarks;

// Renames one saved wireless device: a window-modal sheet built for the entry it
// was opened with. "Save Alias" (the default button) hands the draft to the model
// and closes the sheet whether or not the alias was accepted.
class WirelessRenameSheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr int sheetWidth = 460;

    WirelessRenameSheet(AppModel *model, SavedWirelessDevice device, QWidget *parent = nullptr);

    const SavedWirelessDevice &device() const { return m_device; }
    QLineEdit *aliasField() const { return m_alias; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    ElidedLabel *addressLabel() const { return m_address; }

private:
    void retranslate();
    void save();

    AppModel *m_model;
    SavedWirelessDevice m_device;
    QLabel *m_title;
    ElidedLabel *m_address;
    QLineEdit *m_alias;
    QLabel *m_caption;
    QPushButton *m_cancel;
    QPushButton *m_save;
};

// The saved wireless devices and the discovery of wireless debugging services:
// discover, connect to or save a result, save an address by hand, and connect,
// rename or remove a saved device. Acts only through the model's members; any
// number of panels may show the same store and stay in step.
class WirelessBookmarksPanel : public QGroupBox
{
    Q_OBJECT
public:
    WirelessBookmarksPanel(AppModel *model, WirelessBookmarks *wireless, QWidget *parent = nullptr);

    QPushButton *discoverButton() const { return m_discover; }
    QProgressBar *spinner() const { return m_spinner; }
    QLabel *countLabel() const { return m_count; }
    RowActionList *resultList() const { return m_results; }
    QLineEdit *addressField() const { return m_address; }
    QLineEdit *aliasField() const { return m_alias; }
    QPushButton *saveDeviceButton() const { return m_saveDevice; }
    RowActionList *savedList() const { return m_saved; }
    QLabel *emptyCaption() const { return m_empty; }
    // The open rename sheet, if any.
    WirelessRenameSheet *renameSheet() const { return m_renameSheet; }

private:
    void retranslate();
    void updateDiscovery();
    void updateResults();
    void updateSaved();
    void updateSaveDevice();
    void saveManual();
    void resultAction(const QString &id, int row);
    void savedAction(const QString &id, int row);
    void openRename(const SavedWirelessDevice &device);

    AppModel *m_model;
    WirelessBookmarks *m_wireless;
    QPushButton *m_discover;
    QProgressBar *m_spinner;
    QLabel *m_count;
    RowActionList *m_results;
    QFrame *m_resultsLine;
    QLineEdit *m_address;
    QLineEdit *m_alias;
    QPushButton *m_saveDevice;
    RowActionList *m_saved;
    QLabel *m_empty;
    QPointer<WirelessRenameSheet> m_renameSheet;
};
