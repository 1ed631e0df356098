#pragma once

#include "DeviceSearch.h"

#include <QGroupBox>

class AppModel;
class DeviceFileListModel;
class DeviceFileListView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

// The device search form and its results: query, sort, depth, Search and
// Cancel, the first 50 results with a Download button each, Download All… and
// Clear Results. Downloads pull from the device the results came from.
class DeviceSearchPanel : public QGroupBox
{
    Q_OBJECT
public:
    static constexpr qsizetype shownLimit = 50;
    static constexpr int folderLimit = 400;

    explicit DeviceSearchPanel(AppModel *model, QWidget *parent = nullptr);

    // One result to a location the user chooses.
    void download(const DeviceFile &file);
    // Every eligible result into a folder the user chooses.
    void downloadAll();

    QLineEdit *textField() const { return m_text; }
    QComboBox *sortPicker() const { return m_sort; }
    QCheckBox *descendingSwitch() const { return m_descending; }
    QSpinBox *depthStepper() const { return m_depth; }
    QPushButton *searchButton() const { return m_search; }
    QPushButton *cancelButton() const { return m_cancel; }
    QProgressBar *searchingIndicator() const { return m_indicator; }
    QPushButton *downloadAllButton() const { return m_downloadAll; }
    QPushButton *clearButton() const { return m_clear; }
    QLabel *countCaption() const { return m_count; }
    QLabel *moreCaption() const { return m_more; }
    QLabel *noMatchesCaption() const { return m_noMatches; }
    DeviceFileListView *resultsView() const { return m_view; }
    DeviceFileListModel *resultsModel() const { return m_results; }
    // Whether downloads from the results may start now.
    bool downloadsEnabled() const;

private:
    void retranslate();
    void refresh();
    void updateEnabled();
    void startSearch();

    AppModel *m_model;
    QLabel *m_caption;
    QLineEdit *m_text;
    QLabel *m_sortLabel;
    QComboBox *m_sort;
    QCheckBox *m_descending;
    QSpinBox *m_depth;
    QPushButton *m_search;
    QPushButton *m_cancel;
    QProgressBar *m_indicator;
    QPushButton *m_downloadAll;
    QPushButton *m_clear;
    QLabel *m_count;
    DeviceFileListModel *m_results;
    DeviceFileListView *m_view;
    QLabel *m_more;
    QLabel *m_noMatches;
};
