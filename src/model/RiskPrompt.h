#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>

// A pending risk acknowledgement, shown as a sheet that cannot be dismissed.
struct RiskPrompt {
    enum class Action { FirstLaunch };

    QUuid id = QUuid::createUuid();
    Action action = Action::FirstLaunch;

    bool operator==(const RiskPrompt &other) const { return id == other.id; }

    static QString title();
    static QString details();
    static QString buttonTitle();
    static QString notice();

    // "I understand the risks" in the interface language of this moment.
    static QString requiredPhrase();
    // Exactly the phrase: no trimming, no case folding.
    static bool accepts(const QString &typed);
};
Q_DECLARE_METATYPE(RiskPrompt)
