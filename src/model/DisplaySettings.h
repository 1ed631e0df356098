#pragma once

#include "AppModel.h"

// Display size and density of the selected device: read them, change or reset
// them, and read them back to check that the device did what was asked.
class DisplaySettings
{
public:
    explicit DisplaySettings(AppModel &model);

    // "Read Display Settings".
    void load();
    // "Change Display Settings": the typed values (validated first, outside the
    // operation) and the resets; a value with its own reset is dropped.
    void update(std::optional<QString> dpi, std::optional<QString> width, std::optional<QString> height,
                bool resetDPI, bool resetSize);

    QCoro::Task<ScreenParameters> read(QString serial);

    static QString invalidMessage();
    static QString mismatchMessage();

private:
    struct Request {
        std::optional<QString> dpi;         // validated
        std::optional<QString> resolution;  // validated
        bool resetDPI = false;
        bool resetSize = false;
    };
    QCoro::Task<void> loadOperation(QString serial);
    QCoro::Task<void> updateOperation(QString serial, Request request);

    AppModel &m_model;
};
