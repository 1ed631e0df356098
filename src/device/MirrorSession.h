#pragma once

#include "Observable.h"

#include <QObject>
#include <QString>

// Screen mirroring through scrcpy, owned by the model.
class MirrorSession : public QObject
{
    Q_OBJECT
    NERAV_PROPERTY(bool, running, setRunning)
    NERAV_PROPERTY(QString, message, setMessage)

public:
    explicit MirrorSession(QObject *parent = nullptr);

    // Ends mirroring (if any) and says so; safe when nothing runs.
    void stop();
};
