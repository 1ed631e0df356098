#include "TransferJob.h"
#include "PtyProcess.h"

TransferJob::TransferJob(QObject *parent) : QObject(parent) {}
TransferJob::~TransferJob() = default;
void TransferJob::start(const QString &, const QStringList &, const QString &, const QString &, Completion) {}
void TransferJob::cancel() {}
QString TransferJob::progressText() const { return {}; }
