#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <exception>

// The result list of an operation on several items (a multi-file install, a
// batch disable or enable, a multi-app export): one line per item and the counts.
// A plain value. The title is our own English text, translated when the summary
// is composed; item names and messages are kept as given (messages already in
// the interface language).
struct BatchReport {
    QString title;
    QStringList lines;
    int successes = 0;
    int failures = 0;

    BatchReport() = default;
    explicit BatchReport(QString englishTitle) : title(std::move(englishTitle)) {}
    bool operator==(const BatchReport &) const = default;

    // "[OK] name" or "[FAILED] name", then " — message" when there is one.
    void add(const QString &name, bool ok, const QString &message = QString());

    // "{0}: {1} succeeded / {2} failed" in the interface language.
    QString summary() const;

    // The summary, then every line, joined by line feeds.
    QString text() const;

    // A failed item's message: the error as shown (our text translated, the
    // device's words as they are), on one line: a trailing line feed goes.
    static QString failureMessage(const std::exception &error);
};
Q_DECLARE_METATYPE(BatchReport)
