/*
 * Declares a page that reads a shared AppModel and reports page changes through a callback. The
 * constructor builds all sections, after which retranslate(), refresh() and rebuildTiles() update
 * the same widgets in place, apart from the tiles, which are replaced. The public accessors expose
 * the widgets and their displayed text without giving up ownership.
 */
#pragma once

#include "ShortcutEditor.h"

#include <QPointer>
#include <QWidget>
#include <functional>

// Used here only through pointers, so declarations are enough. ShortcutEditor is included in full
// because shortcutEditor() converts a QPointer to a plain pointer inline.
class AppModel;
class BatteryCard;
class CapacityCard;
class CPUCard;
class DeviceIllustration;
class DiagnosticsExportButton;
class DetailRow;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class ShortcutTile;
class UnauthorizedDeviceGuide;
class USBConnectionGuide;

// The home page: the selected device at a glance (header, details, metric cards),
// the connection guides, the user's shortcut tiles and the connection diagnostics.
class DeviceOverview : public QWidget
{
    Q_OBJECT
public:
    DeviceOverview(AppModel *model, std::function<void(const QString &)> navigate, QWidget *parent = nullptr);

    // The named symbol of the device illustration.
    static QString deviceSymbol(const AppModel &model);
    // The header title, translated.
    static QString title(const AppModel &model);

    // The detail value cells by label ("Manufacturer", "Serial", "Connection", ...).
    QString detailValue(const QString &label) const;
    QString titleText() const;
    QString connectionText() const;
    DeviceIllustration *illustration() const { return m_illustration; }
    QList<ShortcutTile *> tiles() const;
    bool showsEmptyShortcutsHint() const;
    QPushButton *refreshInfoButton() const { return m_refreshInfo; }
    QPushButton *mirroringButton() const { return m_mirroring; }
    QPushButton *customizeButton() const { return m_customize; }
    // Null while no editor is open.
    ShortcutEditor *shortcutEditor() const { return m_editor; }
    QToolButton *diagnosticsToggle() const { return m_diagnosticsToggle; }
    QPushButton *checkConnectionButton() const { return m_checkConnection; }
    QPushButton *adbSettingsButton() const { return m_adbSettings; }
    QLabel *diagnosticsLabel() const { return m_diagnostics; }
    QLabel *connectionMessageLabel() const { return m_connectionMessage; }

private:
    QWidget *buildHeader();
    QWidget *buildDetails();
    QWidget *buildCards();
    QWidget *buildShortcuts();
    QWidget *buildDiagnostics();
    // Includes refresh() and rebuildTiles(); either of those may also run alone.
    void retranslate();
    void refresh();
    void rebuildTiles();
    void openEditor();

    // Not owned; must outlive the page.
    AppModel *m_model;
    std::function<void(const QString &)> m_navigate;

    // The widgets below are created by the build functions during construction and belong to their
    // Qt parents, so nothing here deletes them.
    DeviceIllustration *m_illustration = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_connectionIcon = nullptr;
    QLabel *m_connection = nullptr;
    QLabel *m_tagline = nullptr;
    QPushButton *m_refreshInfo = nullptr;
    QPushButton *m_mirroring = nullptr;

    QGroupBox *m_details = nullptr;
    // Each detail's row, by its English title; the rows of a column line up.
    QList<std::pair<QString, DetailRow *>> m_detailRows;
    // The same rows grouped by grid column, left first, for aligning their titles.
    QList<QList<DetailRow *>> m_detailColumns;
    // The value labels by English key, which refresh() compares to decide where a value comes
    // from.
    QList<std::pair<QString, QLabel *>> m_detailValues;

    CPUCard *m_cpu = nullptr;
    CapacityCard *m_memory = nullptr;
    CapacityCard *m_storage = nullptr;
    BatteryCard *m_battery = nullptr;

    QLabel *m_shortcutsTitle = nullptr;
    QPushButton *m_customize = nullptr;
    QLabel *m_emptyShortcuts = nullptr;
    QWidget *m_tileArea = nullptr;
    QGridLayout *m_tileGrid = nullptr;
    // Becomes null by itself when the editor is deleted on closing.
    QPointer<ShortcutEditor> m_editor;

    QToolButton *m_diagnosticsToggle = nullptr;
    QWidget *m_diagnosticsContent = nullptr;
    QLabel *m_connectionMessage = nullptr;
    QPushButton *m_checkConnection = nullptr;
    QPushButton *m_adbSettings = nullptr;
    QLabel *m_diagnostics = nullptr;
};
