/*
 * Keeps one process-wide table of tool-window makers indexed by kind. setMaker fills or clears a
 * slot, and make calls the slot's maker and logs a trace whenever no window results.
 */
#include "zrctoolmakers.h"

#include "logtrace.h"

#include <array>

namespace {

// This count holds only while FileAccess stays the last enumerator.
constexpr int KindCount = int(ZrCToolKind::FileAccess) + 1;

std::array<ZrCToolMaker, KindCount> &makers()
{
    // Value-initialised, so unregistered kinds hold null makers.
    static std::array<ZrCToolMaker, KindCount> registered{};
    return registered;
}

} // namespace

void ZrCToolMakers::setMaker(ZrCToolKind kind, ZrCToolMaker maker)
{
    makers()[size_t(kind)] = maker;
}

QWidget *ZrCToolMakers::make(ZrCToolKind kind, ZrCFeatureManager *deviceModule,
                             ZrCFeatureManager *remoteDevice, const QString &name, QWidget *parent)
{
    const ZrCToolMaker maker = makers()[size_t(kind)];
    QWidget *tool = maker ? maker(deviceModule, remoteDevice, name, parent) : nullptr;
    if (!tool)
        logTrace(0x2, "ZrCToolMakers::make Failed! no tool window of kind %d", int(kind));
    return tool;
}
