/*
 * Sets up a window-modal dialog that stores the model and state pointers it is given.
 */
#include "WirelessSheet.h"

#include "AppModel.h"
#include "ContentState.h"

WirelessSheet::WirelessSheet(AppModel *model, ContentState *state, QWidget *parent)
    : QDialog(parent), m_model(model), m_state(state)
{
    setObjectName(QStringLiteral("wirelessSheet"));
    setWindowModality(Qt::WindowModal);
}
