#pragma once

#include "DeviceFile.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <optional>

class AppModel;
class DeviceFileListModel;
class DeviceFileListView;
class DeviceSearchPanel;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class TransferProgressView;

// The sheet that asks for a name (New Folder, Rename).
class NameSheet : public QDialog
{
    Q_OBJECT
public:
    NameSheet(const QString &title, const QString &name, QWidget *parent);

    QLineEdit *field() const { return m_field; }
    QPushButton *okButton() const { return m_ok; }
    // OK may be used: a name is typed and nothing is busy.
    void setBusy(bool busy);

Q_SIGNALS:
    void confirmed(const QString &name);

private:
    void updateOk();

    QLineEdit *m_field;
    QPushButton *m_ok;
    bool m_busy = false;
};

// The File Manager page: one folder of the selected device with its address
// bar, the entries as painted rows with a menu each, the name sheet, the
// delete and overwrite questions, the transfer strip, the search panel and
// the output. It runs nothing itself: it calls the model, and every answer of a
// sheet, question or chooser checks again that the device it began on is still
// there (and, where the action needs it, still selected) and nothing is busy.
class DeviceFilesView : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceFilesView(AppModel *model, QWidget *parent = nullptr);

    // The choosers go through FileChoosers, which tests replace.
    void upload();
    void download(const DeviceFile &file);
    // The row actions, also reachable from the keyboard and the row menu.
    void open(const DeviceFile &file);
    void askNewFolder();
    void askRename(const DeviceFile &file);
    // One name sheet at a time: "New Folder", or "Rename" of `target`.
    void openNameSheet(const QString &action, const std::optional<DeviceFile> &target);
    void askDelete(const DeviceFile &file);
    // The menu of one row (not shown).
    QMenu *rowMenu(const DeviceFile &file);

    QToolButton *upButton() const { return m_up; }
    QLineEdit *addressField() const { return m_address; }
    QPushButton *goButton() const { return m_go; }
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *uploadButton() const { return m_upload; }
    QPushButton *newFolderButton() const { return m_newFolder; }
    QLabel *countLabel() const { return m_count; }
    QLabel *emptyLabel() const { return m_empty; }
    DeviceFileListView *listView() const { return m_view; }
    DeviceFileListModel *listModel() const { return m_list; }
    TransferProgressView *transferStrip() const { return m_strip; }
    DeviceSearchPanel *searchPanel() const { return m_search; }
    NameSheet *nameSheet() const { return m_sheet; }
    QMessageBox *deleteConfirmation() const { return m_deleteConfirmation; }
    QMessageBox *overwriteConfirmation() const { return m_overwriteConfirmation; }
    // A ready device is selected and nothing is busy.
    bool ready() const;

private:
    // The build steps of the page.
    void setUpControls();
    void layOut();
    void connectControls();
    void followModel();

    void retranslate();
    void updateEnabled();
    void showFiles();
    void goUp();
    void confirmName(const QString &action, const std::optional<DeviceFile> &target,
                     const std::optional<QString> &device, const QString &name);
    // The chosen local file clashes with a listed entry: upload only once the user agrees.
    void askOverwrite(const QString &path, const std::optional<QString> &device);

    QPointer<AppModel> m_model;
    QLabel *m_intro;
    QToolButton *m_up;
    QLineEdit *m_address;
    QPushButton *m_go;
    QPushButton *m_refresh;
    QPushButton *m_upload;
    QPushButton *m_newFolder;
    QLabel *m_count;
    QLabel *m_nameHeader;
    QLabel *m_sizeHeader;
    QLabel *m_modifiedHeader;
    DeviceFileListModel *m_list;
    DeviceFileListView *m_view;
    QLabel *m_empty;
    QLabel *m_note;
    TransferProgressView *m_strip;
    DeviceSearchPanel *m_search;

    // One of each at a time.
    QPointer<NameSheet> m_sheet;
    QPointer<QMessageBox> m_deleteConfirmation;
    QPointer<QMessageBox> m_overwriteConfirmation;
};
