#pragma once

#include <QObject>
#include <memory>

// Shared cancellation flag for coroutine work. Copies share one state; the
// notifier emits once when cancel() is first called, so a waiting run can kill
// its child at once instead of noticing at its next step.
class CancelNotifier : public QObject
{
    Q_OBJECT
public:
    bool cancelled = false;
Q_SIGNALS:
    void cancelRequested();
};

class CancelToken
{
public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const { return m_state->cancelled; }
    CancelNotifier *notifier() const { return m_state.get(); }

private:
    std::shared_ptr<CancelNotifier> m_state;
};
