#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// Extra modes of the stand-in adb, kept apart from its core (fake_adb.cpp).

// With "recordContext": writes "<scenario>.context.<pid>": the working folder
// and the environment the stand-in was started with.
void fakeAdbRecordContext(const QJsonObject &rule, const QString &scenarioPath);

// With "finishOnTermMs": SIGTERM is recorded as usual, then the stand-in works
// that long, leaves "<scenario>.finished.<pid>" and exits 0. Set up as soon as
// the rule is chosen, before anything else.
void fakeAdbPrepareModes(const QJsonObject &rule);

// With "streamFile": writes that file to standard output, then the rule goes on.
// With "deviceSettings": runs the arguments after "shell", joined with blanks as
// adb does, in /bin/sh -c with small wm, settings, am, getprop, cat
// /proc/meminfo, df and dumpsys functions over the state folder it names, and ends with the shell's status (returned here only
// when the shell cannot be started).
std::optional<int> fakeAdbRunModes(const QJsonObject &rule, const QStringList &arguments);

// Writes all of `bytes` to `fd`, going on after a signal handler ran.
void fakeAdbWrite(int fd, const QByteArray &bytes);

// Sleeps the whole time, also when a signal handler ran in between.
void fakeAdbSleepMs(qint64 ms);
