/*
 * Sets the shared flag before emitting, so a re-entrant cancel() returns early.
 */
#include "CancelToken.h"

CancelToken::CancelToken() : m_state(std::make_shared<CancelNotifier>()) {}

void CancelToken::cancel() const
{
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    Q_EMIT m_state->cancelRequested();
}
