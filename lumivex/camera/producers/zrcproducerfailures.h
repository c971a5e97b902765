#pragma once
// Producers that cannot be used: files on the search path that the SDK could not load,
// enabled producers whose system could not be opened, and producers held back because
// their last open never finished, each with its reason.

#include <QList>
#include <QString>

struct ZrCProducerFailure {
    QString fileName;
    QString path; // as the SDK names it: search-path folder, "/" and file name
    QString reason;
    bool heldBack = false; // not opened until the user ticks it again
};
using ZrCProducerFailureList = QList<ZrCProducerFailure>;

// The producer files that the SDK's current initialisation could not load, in search-path
// order; empty when the SDK is not initialised.
ZrCProducerFailureList ZrCGetProducerLoadFailures();

// The failure of the producer at path (uniform paths, letter case ignored), or null.
const ZrCProducerFailure *ZrCFindProducerFailure(const ZrCProducerFailureList &failures,
                                                 const QString &path);

// A producer runs in the program's process: one that crashes or hangs while it is opened
// would end every start. For the life of this object the producer's path is noted, with
// this process, in tl_opening.txt beside tl_settings.xml, which the copies of the program
// change under a lock; a path noted by a process that no longer runs belongs to an open
// that never finished (the program died or was ended during it).
class ZrCProducerOpening
{
public:
    explicit ZrCProducerOpening(const QString &path);
    ~ZrCProducerOpening();
    ZrCProducerOpening(const ZrCProducerOpening &) = delete;
    ZrCProducerOpening &operator=(const ZrCProducerOpening &) = delete;

private:
    QString m_path;
    bool m_noted = false;
};

// The producers whose open never finished, held back until the user ticks them again.
ZrCProducerFailureList ZrCGetHeldBackProducers();
// The user ticked it again (or dropped it from the list): it is no longer held back. Its
// opens under way in other copies stay noted.
void ZrCReleaseHeldBackProducer(const QString &path);
