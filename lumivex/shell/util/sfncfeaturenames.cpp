/*
 * Builds one flat QStringList of camera feature names from twenty fixed groups. Each group is a
 * function in the anonymous namespace that hands its literals to fromLiterals, which turns them
 * into QStrings. buildSfncFeatureNames calls the twenty groups in a fixed order and appends each
 * result, so a name's position depends on the size of every group before it. Besides the feature
 * names themselves, the lists hold group entries such as "AcquisitionControl". No state is shared,
 * and the list is rebuilt on every call.
 */
#include "sfncfeaturenames.h"

#include <initializer_list>

namespace {

// Converts each literal as UTF-8, keeping its case and characters as written. Reserving the known
// count first means the appends need not grow the list. An empty initializer list gives an empty
// QStringList.
QStringList fromLiterals(std::initializer_list<const char *> names)
{
    QStringList list;
    list.reserve(int(names.size()));
    for (const char *name : names)
        list.append(QString::fromUtf8(name));
    return list;
}

// Acquisition control (35)
QStringList acquisitionControlNames()
{
    // Fills indices 0 to 34 of the combined list, so "AcquisitionControl" is always its first
    // entry. The trigger, exposure and multi-slope names belong to this group as well.
    return fromLiterals({
        "AcquisitionControl",
        "AcquisitionMode",
        "AcquisitionStart",
        "AcquisitionStop",
        "AcquisitionAbort",
        "AcquisitionArm",
        "AcquisitionFrameCount",
        "AcquisitionBurstFrameCount",
        "AcquisitionFrameRate",
        "AcquisitionFrameRateEnable",
        "AcquisitionLineRate",
        "AcquisitionLineRateEnable",
        "AcquisitionStatusSelector",
        "AcquisitionStatus",
        "TriggerSelector",
        "TriggerMode",
        "TriggerSoftware",
        "TriggerSource",
        "TriggerActivation",
        "TriggerOverlap",
        "TriggerDelay",
        "TriggerDivider",
        "TriggerMultiplier",
        "ExposureMode",
        "ExposureTimeMode",
        "ExposureTimeSelector",
        "ExposureTime",
        "ExposureAuto",
        "MultiSlopeMode",
        "MultiSlopeKneePointCount",
        "MultiSlopeKneePointSelector",
        "MultiSlopeExposureLimit",
        "MultiSlopeSaturationThreshold",
        "MultiSlopeIntensityLimit",
        "MultiSlopeExposureGradient",
    });
}

// Software signal and action control (10)
QStringList softwareSignalAndActionControlNames()
{
    // Fills indices 35 to 44. Two group entries share this list: "SoftwareSignalControl" at 35 and
    // "ActionControl" at 38.
    return fromLiterals({
        "SoftwareSignalControl",
        "SoftwareSignalSelector",
        "SoftwareSignalPulse",
        "ActionControl",
        "ActionUnconditionalMode",
        "ActionDeviceKey",
        "ActionQueueSize",
        "ActionSelector",
        "ActionGroupMask",
        "ActionGroupKey",
    });
}

// Analog control (15)
QStringList analogControlNames()
{
    // Fills indices 45 to 59, from "AnalogControl" to "Gamma". The order is kept as written, e.g.
    // "GainSelector" at 46 comes before "Gain" at 47.
    return fromLiterals({
        "AnalogControl",
        "GainSelector",
        "Gain",
        "GainAuto",
        "GainAutoBalance",
        "BlackLevelSelector",
        "BlackLevel",
        "BlackLevelAuto",
        "BlackLevelAutoBalance",
        "WhiteClipSelector",
        "WhiteClip",
        "BalanceRatioSelector",
        "BalanceRatio",
        "BalanceWhiteAuto",
        "Gamma",
    });
}

// Chunk data and test control (65)
QStringList chunkDataAndTestControlNames()
{
    // Fills indices 60 to 124. Chunk names are separate strings from their unprefixed twins, e.g.
    // "ChunkGain" at 91 versus "Gain" at 47. The three test names close the list, from
    // "TestControl" at 122 to "TestEventGenerate" at 124.
    return fromLiterals({
        "ChunkDataControl",
        "ChunkModeActive",
        "ChunkSelector",
        "ChunkEnable",
        "ChunkComponentSelector",
        "ChunkComponentID",
        "ChunkComponentIDValue",
        "ChunkImageComponent",
        "ChunkPartSelector",
        "ChunkImage",
        "ChunkOffsetX",
        "ChunkOffsetY",
        "ChunkWidth",
        "ChunkHeight",
        "ChunkPixelFormat",
        "ChunkPixelDynamicRangeMin",
        "ChunkPixelDynamicRangeMax",
        "ChunkTimestamp",
        "ChunkTimestampLatchValue",
        "ChunkLineStatusAll",
        "ChunkCounterSelector",
        "ChunkCounterValue",
        "ChunkTimerSelector",
        "ChunkTimerValue",
        "ChunkScanLineSelector",
        "ChunkEncoderSelector",
        "ChunkEncoderValue",
        "ChunkEncoderStatus",
        "ChunkExposureTimeSelector",
        "ChunkExposureTime",
        "ChunkGainSelector",
        "ChunkGain",
        "ChunkBlackLevelSelector",
        "ChunkBlackLevel",
        "ChunkLinePitch",
        "ChunkFrameID",
        "ChunkSourceSelector",
        "ChunkSourceID",
        "ChunkSourceIDValue",
        "ChunkRegionSelector",
        "ChunkRegionID",
        "ChunkRegionIDValue",
        "ChunkTransferBlockID",
        "ChunkTransferStreamID",
        "ChunkTransferQueueCurrentBlockCount",
        "ChunkStreamChannelID",
        "ChunkSequencerSetActive",
        "ChunkScan3dDistanceUnit",
        "ChunkScan3dOutputMode",
        "ChunkScan3dCoordinateSystem",
        "ChunkScan3dCoordinateSystemReference",
        "ChunkScan3dCoordinateSelector",
        "ChunkScan3dCoordinateScale",
        "ChunkScan3dCoordinateOffset",
        "ChunkScan3dInvalidDataFlag",
        "ChunkScan3dInvalidDataValue",
        "ChunkScan3dAxisMin",
        "ChunkScan3dAxisMax",
        "ChunkScan3dCoordinateTransformSelector",
        "ChunkScan3dTransformValue",
        "ChunkScan3dCoordinateReferenceSelector",
        "ChunkScan3dCoordinateReferenceValue",
        "TestControl",
        "TestPendingAck",
        "TestEventGenerate",
    });
}

// Colour transformation control (5)
QStringList colorTransformationControlNames()
{
    // Fills indices 125 to 129; at five entries this is the shortest group.
    return fromLiterals({
        "ColorTransformationControl",
        "ColorTransformationSelector",
        "ColorTransformationEnable",
        "ColorTransformationValueSelector",
        "ColorTransformationValue",
    });
}

// Counter and timer control (21)
QStringList counterAndTimerControlNames()
{
    // Fills indices 130 to 150. Counter names start at 130, and timer names run from
    // "TimerSelector" at 143 to the end.
    return fromLiterals({
        "CounterAndTimerControl",
        "CounterSelector",
        "CounterEventSource",
        "CounterEventActivation",
        "CounterResetSource",
        "CounterResetActivation",
        "CounterReset",
        "CounterValue",
        "CounterValueAtReset",
        "CounterDuration",
        "CounterStatus",
        "CounterTriggerSource",
        "CounterTriggerActivation",
        "TimerSelector",
        "TimerDuration",
        "TimerDelay",
        "TimerReset",
        "TimerValue",
        "TimerStatus",
        "TimerTriggerSource",
        "TimerTriggerActivation",
    });
}

// Device control (69)
QStringList deviceControlNames()
{
    // Fills indices 151 to 219. Version, manifest, link, stream-channel and register names come
    // first. The four timestamp names at 216 to 219 carry no Device prefix.
    return fromLiterals({
        "DeviceControl",
        "DeviceType",
        "DeviceScanType",
        "DeviceVendorName",
        "DeviceModelName",
        "DeviceFamilyName",
        "DeviceManufacturerInfo",
        "DeviceVersion",
        "DeviceFirmwareVersion",
        "DeviceSerialNumber",
        "DeviceID",
        "DeviceUserID",
        "DeviceSFNCVersionMajor",
        "DeviceSFNCVersionMinor",
        "DeviceSFNCVersionSubMinor",
        "DeviceManifestEntrySelector",
        "DeviceManifestXMLMajorVersion",
        "DeviceManifestXMLMinorVersion",
        "DeviceManifestXMLSubMinorVersion",
        "DeviceManifestSchemaMajorVersion",
        "DeviceManifestSchemaMinorVersion",
        "DeviceManifestPrimaryURL",
        "DeviceManifestSecondaryURL",
        "DeviceTLType",
        "DeviceTLVersionMajor",
        "DeviceTLVersionMinor",
        "DeviceTLVersionSubMinor",
        "DeviceGenCPVersionMajor",
        "DeviceGenCPVersionMinor",
        "DeviceMaxThroughput",
        "DeviceConnectionSelector",
        "DeviceConnectionSpeed",
        "DeviceConnectionStatus",
        "DeviceLinkSelector",
        "DeviceLinkSpeed",
        "DeviceLinkThroughputLimitMode",
        "DeviceLinkThroughputLimit",
        "DeviceLinkConnectionCount",
        "DeviceLinkHeartbeatMode",
        "DeviceLinkHeartbeatTimeout",
        "DeviceLinkCommandTimeout",
        "DeviceStreamChannelCount",
        "DeviceStreamChannelSelector",
        "DeviceStreamChannelType",
        "DeviceStreamChannelLink",
        "DeviceStreamChannelEndianness",
        "DeviceStreamChannelPacketSize",
        "DeviceEventChannelCount",
        "DeviceMessageChannelCount",
        "DeviceCharacterSet",
        "DeviceReset",
        "DeviceIndicatorMode",
        "DeviceFeaturePersistenceStart",
        "DeviceFeaturePersistenceEnd",
        "DeviceRegistersStreamingStart",
        "DeviceRegistersStreamingEnd",
        "DeviceRegistersCheck",
        "DeviceRegistersValid",
        "DeviceRegistersEndianness",
        "DeviceTemperatureSelector",
        "DeviceTemperature",
        "DeviceClockSelector",
        "DeviceClockFrequency",
        "DeviceSerialPortSelector",
        "DeviceSerialPortBaudRate",
        "Timestamp",
        "TimestampReset",
        "TimestampLatch",
        "TimestampLatchValue",
    });
}

// Digital I/O control (12)
QStringList digitalIOControlNames()
{
    // Fills indices 220 to 231. "LineStatusAll" here is a different string from
    // "ChunkLineStatusAll" at 79.
    return fromLiterals({
        "DigitalIOControl",
        "LineSelector",
        "LineMode",
        "LineInverter",
        "LineStatus",
        "LineStatusAll",
        "LineSource",
        "LineFormat",
        "UserOutputSelector",
        "UserOutputValue",
        "UserOutputValueAll",
        "UserOutputValueAllMask",
    });
}

// Encoder control (14)
QStringList encoderControlNames()
{
    // Fills indices 232 to 245, from "EncoderControl" to "EncoderValueAtReset".
    return fromLiterals({
        "EncoderControl",
        "EncoderSelector",
        "EncoderSourceA",
        "EncoderSourceB",
        "EncoderMode",
        "EncoderDivider",
        "EncoderOutputMode",
        "EncoderStatus",
        "EncoderTimeout",
        "EncoderResetSource",
        "EncoderResetActivation",
        "EncoderReset",
        "EncoderValue",
        "EncoderValueAtReset",
    });
}

// Event control (19)
QStringList eventControlNames()
{
    // Fills indices 246 to 264. Frame trigger, exposure end and error each get data, event,
    // timestamp and frame-ID names, and error adds "EventErrorCode". The test event has no
    // frame-ID entry, so the list ends at "EventTestTimestamp".
    return fromLiterals({
        "EventControl",
        "EventSelector",
        "EventNotification",
        "EventFrameTriggerData",
        "EventFrameTrigger",
        "EventFrameTriggerTimestamp",
        "EventFrameTriggerFrameID",
        "EventExposureEndData",
        "EventExposureEnd",
        "EventExposureEndTimestamp",
        "EventExposureEndFrameID",
        "EventErrorData",
        "EventError",
        "EventErrorTimestamp",
        "EventErrorFrameID",
        "EventErrorCode",
        "EventTestData",
        "EventTest",
        "EventTestTimestamp",
    });
}

// File access control (11)
QStringList fileAccessControlNames()
{
    // Fills indices 265 to 275, the last group before the transport layer.
    return fromLiterals({
        "FileAccessControl",
        "FileSelector",
        "FileOperationSelector",
        "FileOperationExecute",
        "FileOpenMode",
        "FileAccessBuffer",
        "FileAccessOffset",
        "FileAccessLength",
        "FileOperationStatus",
        "FileOperationResult",
        "FileSize",
    });
}

// Transport layer (98)
QStringList transportLayerNames()
{
    // Fills indices 276 to 373; at 98 entries this is the largest group. It opens with "Root" and
    // "Device". It holds "GigEVision" names from 282, "CameraLink" names from 359 and "CoaXPress"
    // names from 362. Lower-case names such as "oMACControlFunctionEntity" keep their case.
    return fromLiterals({
        "Root",
        "Device",
        "TLParamsLocked",
        "TransportLayerControl",
        "PayloadSize",
        "DeviceTapGeometry",
        "GigEVision",
        "GevVersionMajor",
        "GevVersionMinor",
        "GevDeviceModeIsBigEndian",
        "GevDeviceClass",
        "GevDeviceModeCharacterSet",
        "GevPhysicalLinkConfiguration",
        "GevCurrentPhysicalLinkConfiguration",
        "GevActiveLinkCount",
        "GevSupportedOptionSelector",
        "GevSupportedOption",
        "GevInterfaceSelector",
        "GevLinkSpeed",
        "GevMACAddress",
        "GevPAUSEFrameReception",
        "GevPAUSEFrameTransmission",
        "GevCurrentIPConfigurationLLA",
        "GevCurrentIPConfigurationDHCP",
        "GevCurrentIPConfigurationPersistentIP",
        "GevCurrentIPAddress",
        "GevCurrentSubnetMask",
        "GevCurrentDefaultGateway",
        "GevIPConfigurationStatus",
        "GevFirstURL",
        "GevSecondURL",
        "GevNumberOfInterfaces",
        "GevPersistentIPAddress",
        "GevPersistentSubnetMask",
        "GevPersistentDefaultGateway",
        "GevMessageChannelCount",
        "GevStreamChannelCount",
        "GevHeartbeatTimeout",
        "GevTimestampTickFrequency",
        "GevTimestampControlLatch",
        "GevTimestampControlReset",
        "GevTimestampValue",
        "GevDiscoveryAckDelay",
        "GevIEEE1588",
        "GevIEEE1588ClockAccuracy",
        "GevIEEE1588Status",
        "GevGVCPExtendedStatusCodesSelector",
        "GevGVCPExtendedStatusCodes",
        "GevGVCPPendingAck",
        "GevGVCPHeartbeatDisable",
        "GevGVCPPendingTimeout",
        "GevPrimaryApplicationSwitchoverKey",
        "GevGVSPExtendedIDMode",
        "GevCCP",
        "GevPrimaryApplicationSocket",
        "GevPrimaryApplicationIPAddress",
        "GevMCPHostPort",
        "GevMCDA",
        "GevMCTT",
        "GevMCRC",
        "GevMCSP",
        "GevStreamChannelSelector",
        "GevSCCFGPacketResendDestination",
        "GevSCCFGAllInTransmission",
        "GevSCCFGUnconditionalStreaming",
        "GevSCCFGExtendedChunkData",
        "GevSCPDirection",
        "GevSCPInterfaceIndex",
        "GevSCPHostPort",
        "GevSCPSFireTestPacket",
        "GevSCPSDoNotFragment",
        "GevSCPSBigEndian",
        "GevSCPSPacketSize",
        "GevSCPD",
        "GevSCDA",
        "GevSCSP",
        "GevSCZoneCount",
        "GevSCZoneDirectionAll",
        "GevSCZoneConfigurationLock",
        "NetworkStatistics",
        "oMACControlFunctionEntity",
        "aPAUSEMACCtrlFramesTransmitted",
        "aPAUSEMACCtrlFramesReceived",
        "CameraLink",
        "ClConfiguration",
        "ClTimeSlotsCount",
        "CoaXPress",
        "CxpLinkConfigurationStatus",
        "CxpLinkConfigurationPreferred",
        "CxpLinkConfiguration",
        "CxpConnectionSelector",
        "CxpConnectionTestMode",
        "CxpConnectionTestErrorCount",
        "CxpConnectionTestPacketCount",
        "CxpPoCxpAuto",
        "CxpPoCxpTurnOff",
        "CxpPoCxpTripReset",
        "CxpPoCxpStatus",
    });
}

// Image format control (51)
QStringList imageFormatControlNames()
{
    // Fills indices 374 to 424. These come after the transport layer, so adding one transport name
    // would move "ImageFormatControl" to 375 and shift every later name by one.
    return fromLiterals({
        "ImageFormatControl",
        "SensorWidth",
        "SensorHeight",
        "SensorShutterMode",
        "SensorTaps",
        "SensorDigitizationTaps",
        "WidthMax",
        "HeightMax",
        "RegionSelector",
        "RegionMode",
        "RegionDestination",
        "RegionIDValue",
        "ComponentSelector",
        "ComponentEnable",
        "ComponentIDValue",
        "ImageComponentSelector",
        "ImageComponentEnable",
        "Width",
        "Height",
        "OffsetX",
        "OffsetY",
        "LinePitchEnable",
        "LinePitch",
        "BinningSelector",
        "BinningHorizontalMode",
        "BinningHorizontal",
        "BinningVerticalMode",
        "BinningVertical",
        "DecimationHorizontalMode",
        "DecimationHorizontal",
        "DecimationVerticalMode",
        "DecimationVertical",
        "ReverseX",
        "ReverseY",
        "PixelFormat",
        "PixelFormatInfoSelector",
        "PixelFormatInfoID",
        "PixelCoding",
        "PixelSize",
        "PixelColorFilter",
        "PixelDynamicRangeMin",
        "PixelDynamicRangeMax",
        "TestPatternGeneratorSelector",
        "TestPattern",
        "TestImageSelector",
        "Deinterlacing",
        "ImageCompressionMode",
        "ImageCompressionRateOption",
        "ImageCompressionQuality",
        "ImageCompressionBitrate",
        "ImageCompressionJPEGFormatOption",
    });
}

// Logic block control (11)
QStringList logicBlockControlNames()
{
    // Fills indices 425 to 435. Its LUT names carry the LogicBlock prefix and stay distinct from
    // the LUT group that follows at 436.
    return fromLiterals({
        "LogicBlockControl",
        "LogicBlockSelector",
        "LogicBlockFunction",
        "LogicBlockInputNumber",
        "LogicBlockInputSelector",
        "LogicBlockInputSource",
        "LogicBlockInputInverter",
        "LogicBlockLUTIndex",
        "LogicBlockLUTValue",
        "LogicBlockLUTValueAll",
        "LogicBlockLUTSelector",
    });
}

// LUT control (6)
QStringList lutControlNames()
{
    // Fills indices 436 to 441: the unprefixed LUT names, placed right after the LogicBlock ones.
    return fromLiterals({
        "LUTControl",
        "LUTSelector",
        "LUTEnable",
        "LUTIndex",
        "LUTValue",
        "LUTValueAll",
    });
}

// 3D scan control (19)
QStringList scan3dControlNames()
{
    // Fills indices 442 to 460. All but the first four names appear again with a Chunk prefix at
    // 107 to 121, as separate strings in a slightly different order.
    return fromLiterals({
        "Scan3dControl",
        "Scan3dExtractionSelector",
        "Scan3dExtractionSource",
        "Scan3dExtractionMethod",
        "Scan3dDistanceUnit",
        "Scan3dCoordinateSystem",
        "Scan3dOutputMode",
        "Scan3dCoordinateSystemReference",
        "Scan3dCoordinateSelector",
        "Scan3dCoordinateScale",
        "Scan3dCoordinateOffset",
        "Scan3dInvalidDataFlag",
        "Scan3dInvalidDataValue",
        "Scan3dAxisMin",
        "Scan3dAxisMax",
        "Scan3dCoordinateTransformSelector",
        "Scan3dTransformValue",
        "Scan3dCoordinateReferenceSelector",
        "Scan3dCoordinateReferenceValue",
    });
}

// Sequencer control (14)
QStringList sequencerControlNames()
{
    // Fills indices 461 to 474. "SequencerSetActive" also exists as "ChunkSequencerSetActive" at
    // 106.
    return fromLiterals({
        "SequencerControl",
        "SequencerMode",
        "SequencerConfigurationMode",
        "SequencerFeatureSelector",
        "SequencerFeatureEnable",
        "SequencerSetSelector",
        "SequencerSetSave",
        "SequencerSetLoad",
        "SequencerSetActive",
        "SequencerSetStart",
        "SequencerPathSelector",
        "SequencerSetNext",
        "SequencerTriggerSource",
        "SequencerTriggerActivation",
    });
}

// Source and transfer control (26)
QStringList sourceAndTransferControlNames()
{
    // Fills indices 475 to 500. Source names sit at 475 to 478, and transfer names start with
    // "TransferControl" at 479.
    return fromLiterals({
        "SourceControl",
        "SourceCount",
        "SourceSelector",
        "SourceIDValue",
        "TransferControl",
        "TransferSelector",
        "TransferControlMode",
        "TransferOperationMode",
        "TransferBlockCount",
        "TransferBurstCount",
        "TransferQueueMaxBlockCount",
        "TransferQueueCurrentBlockCount",
        "TransferQueueMode",
        "TransferStart",
        "TransferStop",
        "TransferAbort",
        "TransferPause",
        "TransferResume",
        "TransferTriggerSelector",
        "TransferTriggerMode",
        "TransferTriggerSource",
        "TransferTriggerActivation",
        "TransferStatusSelector",
        "TransferStatus",
        "TransferComponentSelector",
        "TransferStreamChannel",
    });
}

// User set control (8)
QStringList userSetControlNames()
{
    // Fills indices 501 to 508, the second-to-last group.
    return fromLiterals({
        "UserSetControl",
        "UserSetSelector",
        "UserSetLoad",
        "UserSetSave",
        "UserSetDefault",
        "UserSetDefaultSelector",
        "UserSetFeatureSelector",
        "UserSetFeatureEnable",
    });
}

// Lens control (15)
QStringList lensControlNames()
{
    // Fills indices 509 to 523 and closes the combined list with "LensControlLensInit" at 523.
    // Names such as "MFTFocus_Current" keep their underscore as written.
    return fromLiterals({
        "MFTLensAvailable",
        "MFTLensState",
        "MFTLensReset",
        "MFTLensUpdate",
        "MFTLensName",
        "MFTFocalLength_Current",
        "MFTFocus",
        "MFTFocus_Current",
        "MFTFocusUnit",
        "MFTAperture",
        "MFTAperture_Current",
        "LensControlType",
        "LensControlFocus",
        "LensControlIris",
        "LensControlLensInit",
    });
}

} // namespace

// Each call rebuilds all twenty lists and their 524 strings. The result is their plain
// concatenation in the loop's order, with no sorting and no removal of duplicates, so a name
// listed in two groups would appear twice.
QStringList buildSfncFeatureNames()
{
    QStringList names;
    // The order of this list fixes every index. Reordering these entries, or resizing any group,
    // shifts the position of every name in the groups after it.
    for (QStringList (*category)() : {acquisitionControlNames,
                                      softwareSignalAndActionControlNames,
                                      analogControlNames,
                                      chunkDataAndTestControlNames,
                                      colorTransformationControlNames,
                                      counterAndTimerControlNames,
                                      deviceControlNames,
                                      digitalIOControlNames,
                                      encoderControlNames,
                                      eventControlNames,
                                      fileAccessControlNames,
                                      transportLayerNames,
                                      imageFormatControlNames,
                                      logicBlockControlNames,
                                      lutControlNames,
                                      scan3dControlNames,
                                      sequencerControlNames,
                                      sourceAndTransferControlNames,
                                      userSetControlNames,
                                      lensControlNames}) {
        // Appending a whole QStringList adds its items one by one rather than nesting it, so the
        // result stays flat.
        names.append(category());
    }
    return names;
}
