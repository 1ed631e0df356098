#pragma once

#include <QByteArray>
#include <QString>

class QJsonObject;
#include <QStringList>

// Applies the rule's state keys (see fake_adb_state.cpp) to this call; what the
// call prints is appended to `out`. False when a copy the rule asks for failed.
bool fakeAdbState(const QJsonObject &rule, const QStringList &arguments, const QString &scenarioPath, QByteArray &out);
