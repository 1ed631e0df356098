#pragma once

#include <QObject>

class PtyProcess : public QObject
{
    Q_OBJECT
};
