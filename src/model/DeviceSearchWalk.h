#pragma once

#include "AppModel.h"

// The device file search: a breadth-first walk below the current folder, one
// listing at a time on the device selected when it started, publishing one
// sorted, de-duplicated list of matching entries with that device's serial.
class DeviceSearchWalk
{
public:
    explicit DeviceSearchWalk(AppModel &model);
    ~DeviceSearchWalk();

    void start(const DeviceSearchQuery &query);
    void cancel();

private:
    QCoro::Task<void> walk(DeviceSearchQuery query, QString serial, QString start, CancelToken token);
    bool current(const CancelToken &token) const;

    AppModel &m_model;
    // The walk whose results may still be published; it stays after a cancel.
    std::optional<CancelToken> m_walk;
};
