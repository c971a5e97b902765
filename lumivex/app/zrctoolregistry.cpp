/*
 * Registers one window-making function per tool kind. The five kinds built from the remote-device
 * manager and the camera name share one template, which ignores the device-module manager. File
 * access is the one kind that receives both managers.
 */
#include "zrctoolregistry.h"

#include "fileaccess/zrcfileaccess.h"
#include "io/zrcioconfigwidget.h"
#include "linestatus/zrclinestatuswidget.h"
#include "lut/zrclutwidget.h"
#include "sequencer/zrcsequencerwidget.h"
#include "strobe/zrcstrobecontrollerwidget.h"
#include "zrctoolmakers.h"

namespace {

// The tools made with the remote-device manager and the camera name.
template <typename Tool>
QWidget *makeTool(ZrCFeatureManager *, ZrCFeatureManager *remoteDevice, const QString &name,
                  QWidget *parent)
{
    // Each instantiation gives one widget type a function with the common maker signature, so
    // setMaker can store it.
    return new Tool(remoteDevice, name, parent);
}

QWidget *makeFileAccess(ZrCFeatureManager *deviceModule, ZrCFeatureManager *remoteDevice,
                        const QString &name, QWidget *parent)
{
    // The file-access window takes the device-module manager as well as the remote device.
    return new ZrCFileAccess(deviceModule, remoteDevice, name, parent);
}

} // namespace

void ZrCRegisterToolMakers()
{
    ZrCToolMakers::setMaker(ZrCToolKind::LUTEditor, &makeTool<ZrCLUTWidget>);
    ZrCToolMakers::setMaker(ZrCToolKind::LineStatus, &makeTool<ZrCLineStatusWidget>);
    ZrCToolMakers::setMaker(ZrCToolKind::Sequencer, &makeTool<ZrCSequencerWidget>);
    ZrCToolMakers::setMaker(ZrCToolKind::StrobeController, &makeTool<ZrCStrobeControllerWidget>);
    ZrCToolMakers::setMaker(ZrCToolKind::IOConfig, &makeTool<ZrCIOConfigWidget>);
    ZrCToolMakers::setMaker(ZrCToolKind::FileAccess, &makeFileAccess);
}
