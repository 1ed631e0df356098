#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// The result list of an operation on several items (a multi-file install, a
// batch disable or enable, a multi-app export): one line per item and the counts.
// A plain value. The title is our own text (translated when the report is made,
// and again when the summary is composed); item names and messages are kept as
// given.
struct BatchReport {
    QString title;
    QStringList lines;
    int successes = 0;
    int failures = 0;

    BatchReport() = default;
    explicit BatchReport(QString title) : title(std::move(title)) {}
    bool operator==(const BatchReport &) const = default;

    // "[OK] name" or "[FAILED] name", then " — message" when there is one.
    void add(const QString &name, bool ok, const QString &message = QString());

    // "{0}: {1} succeeded / {2} failed" in the interface language.
    QString summary() const;

    // The summary, then every line, joined by line feeds.
    QString text() const;

    // `translatedTemplate` with "{0}", "{1}", … replaced by `values`: our template is
    // translated, the values (outside text among them) are not.
    static QString fill(QString translatedTemplate, const QStringList &values);
};
Q_DECLARE_METATYPE(BatchReport)
