#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Device features and devices without shell_v2, for the stand-in adb
// (fake_adb_legacy.cpp).

// Answers `adb [-s S] features` unless a rule names "features" itself: the
// device's feature list (with shell_v2 unless the scenario is "legacy"), or
// adb's "device not found" once the device is gone. The call is not logged with
// the others; its serial is appended to "<scenario>.features". None when the
// call is not such a read.
std::optional<int> fakeAdbFeatures(const QJsonObject &scenario, const QStringList &arguments,
                                   const QString &scenarioPath);

// A `shell` call as a device without shell_v2 gets it.
struct FakeAdbLegacyLine {
    bool shell = false;       // a `shell` call with a line
    QStringList prefix;       // the arguments up to and including "shell"
    QString line;             // the line inside the status trailer, or the words joined
    QString token;            // the trailer's token; empty when sent without one
    // The argument lists a rule may be written for: the line as one word, and
    // as its blank-separated words.
    QList<QStringList> alternatives() const;
    // The line run in a subshell, then its status after the token, as the
    // device's shell runs the trailer.
    QString emulated() const;
};
FakeAdbLegacyLine fakeAdbLegacyLine(const QStringList &arguments);
