/*
 * Finds the simulated producer files and drives them through functions looked up in the loaded
 * file itself. folder() and path() build a producer's file name from LUMIVEX_CTI_DIR or the
 * build's folder; keepLoaded() and control() both dlopen that file, and nothing here closes a
 * handle, so each load only adds a reference and the producer's state stays in the process.
 * Control binds each simcam_ function by name, leaving null where one is missing, and ok()
 * requires every one. Copy puts one producer and a configuration of the caller's into a temporary
 * folder.
 */
#include "simproducers.h"

#include <QFile>

#include <dlfcn.h>

#include <type_traits>

namespace SimProducers {

namespace {

// RTLD_NOW resolves every symbol at load, so a file that cannot link yields null here rather than
// failing at a later call; RTLD_LOCAL keeps its symbols out of the global scope, so they are
// reached only through dlsym on this handle.
void *load(const QByteArray &file) { return dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL); }

} // namespace

QByteArray folder()
{
    const QByteArray dir = qgetenv("LUMIVEX_CTI_DIR");
    return dir.isEmpty() ? QByteArray(SIMCAM_CTI_DIR) : dir;
}

QByteArray path(const char *tlType, const QByteArray &dir)
{
    // For example "GEV" in "/x" gives "/x/zr_gev_tl.cti"; lowercasing lets callers pass the type
    // in any case.
    return dir + "/zr_" + QByteArray(tlType).toLower() + "_tl.cti";
}

bool built(const char *tlType) { return QFile::exists(QFile::decodeName(path(tlType))); }

void keepLoaded(const QByteArray &dir)
{
    for (const char *tlType : {"gev", "u3v", "cl"})
        load(path(tlType, dir)); // never closed
}

Control::Control(void *library) : library(library)
{
    if (!library)
        return;
    // The target pointer's type comes from decltype of the member itself, so one lambda serves
    // every signature; a symbol the file lacks leaves that member null.
    auto bind = [library](auto &function, const char *name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
    };
    bind(reset, "simcam_reset");
    bind(addDevice, "simcam_add_device");
    bind(removeDevice, "simcam_remove_device");
    bind(setAccessStatus, "simcam_set_access_status");
    bind(setReachable, "simcam_set_reachable");
    bind(failCall, "simcam_fail_call");
    bind(setLatency, "simcam_set_latency");
    bind(clearFaults, "simcam_clear_faults");
    bind(skipFrameIds, "simcam_skip_frame_ids");
    bind(deliverIncomplete, "simcam_deliver_incomplete");
    bind(deliverZeroHeight, "simcam_deliver_zero_height");
    bind(misreportBuffers, "simcam_misreport_buffers");
    bind(stallStream, "simcam_stall_stream");
    bind(streamStalling, "simcam_stream_stalling");
    bind(setImageFormat, "simcam_set_image_format");
    bind(fireDeviceEvent, "simcam_fire_device_event");
    bind(invalidateFeature, "simcam_invalidate_feature");
    bind(journal, "simcam_journal");
    bind(journalClear, "simcam_journal_clear");
}

bool Control::ok() const
{
    return reset && addDevice && removeDevice && setAccessStatus && setReachable && failCall
        && setLatency && clearFaults && skipFrameIds && deliverIncomplete && deliverZeroHeight
        && misreportBuffers && stallStream && streamStalling && setImageFormat && fireDeviceEvent
        && invalidateFeature && journal && journalClear;
}

QByteArray Control::journalText() const
{
    // The first call, with no buffer, is taken as the length including the end zero; the second
    // fills the buffer, and chop drops that zero.
    QByteArray text(qsizetype(journal(nullptr, 0)), '\0');
    journal(text.data(), size_t(text.size()));
    text.chop(1);
    return text;
}

Control control(const char *tlType, const QByteArray &dir)
{
    return Control(load(path(tlType, dir)));
}

void resetAll()
{
    // A producer whose file did not load has a null reset and is skipped, so a build missing one
    // type still resets the others.
    for (const char *tlType : {"GEV", "U3V", "CL"})
        if (const Control producer = control(tlType); producer.reset)
            producer.reset();
}

Copy::Copy(const char *tlType, const QByteArray &configuration)
{
    // "U3V" gives "zr_u3v_tl", so the copy is zr_u3v_tl.cti with zr_u3v_tl.conf beside it.
    const QString name = QStringLiteral("zr_%1_tl").arg(QLatin1String(tlType).toString().toLower());
    QFile conf(m_dir.filePath(name + QStringLiteral(".conf")));
    // Evaluation stops at the first failing step: no temporary folder, the copy, opening the
    // configuration, or a short write.
    m_ok = m_dir.isValid()
        && QFile::copy(QFile::decodeName(path(tlType)),
                       m_dir.filePath(name + QStringLiteral(".cti")))
        && conf.open(QIODevice::WriteOnly) && conf.write(configuration) == configuration.size();
}

QByteArray Copy::dir() const
{
    // When any step failed, a fixed path is returned instead of the temporary folder, whose copy
    // may be incomplete.
    return m_ok ? QFile::encodeName(m_dir.path()) : QByteArray("/nonexistent");
}

} // namespace SimProducers
