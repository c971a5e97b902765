#pragma once
// Producers that cannot be used: files on the search path that the SDK could not load,
// and enabled producers whose system could not be opened, each with its reason.

#include <QList>
#include <QString>

struct ZrCProducerFailure {
    QString fileName;
    QString path; // as the SDK names it: search-path folder, "/" and file name
    QString reason;
};
using ZrCProducerFailureList = QList<ZrCProducerFailure>;

// The producer files that the SDK's current initialisation could not load, in search-path
// order; empty when the SDK is not initialised.
ZrCProducerFailureList ZrCGetProducerLoadFailures();

// The failure of the producer at path (uniform paths, letter case ignored), or null.
const ZrCProducerFailure *ZrCFindProducerFailure(const ZrCProducerFailureList &failures,
                                                 const QString &path);
