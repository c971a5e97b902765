// The cameras a producer offers: interfaces and devices with their identity, sensor and
// tools, built in or read from the configuration file beside the .cti.
#pragma once

#include "toolfeatures.h"

#include <gentl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace simcam {

struct InterfaceConfig {
    std::string id;
    std::string displayName;
    // GigE Vision: the host adapter's address.
    uint32_t ip = 0;
    uint32_t subnetMask = 0xFFFFFF00u;
    uint32_t gateway = 0;
    uint64_t mac = 0;
};

struct DeviceConfig {
    std::string id;
    std::string interfaceId;
    std::string vendor = "Korvane";
    std::string model;
    std::string serial;
    std::string version = "2.4.1";
    std::string manufacturerInfo;
    std::string userName;
    int32_t accessStatus = gentl::DEVICE_ACCESS_STATUS_READWRITE;
    // Listed as free, yet every open fails (a camera that answers discovery only).
    bool openFails = false;
    bool colour = false;
    // The standard file-access features (FileSelector ... FilesystemFreeSize).
    bool fileAccess = true;
    uint32_t sensorWidth = 640;
    uint32_t sensorHeight = 480;
    // Highest AcquisitionFrameRate, in Hz.
    uint32_t frameRateMax = 1000;
    // Without it the file-access features lack FileSelector: the file list reads the
    // first slot, yet no file can be addressed.
    bool fileSelector = true;
    // The tools' features (LUT, corrections, I/O, strobes, sequencer); its colour,
    // sensor size and byte order are the camera's own.
    ToolProfile tools;
    uint32_t ip = 0;
    uint32_t subnetMask = 0xFFFFFF00u;
    uint32_t gateway = 0;
    uint64_t mac = 0;
};

struct Config {
    std::vector<InterfaceConfig> interfaces;
    std::vector<DeviceConfig> devices;
};

// Built-in cameras of a transport-layer type.
Config defaultConfig(const std::string &tlType);
// Reads the configuration file format (see README); false with a message on error.
bool parseConfig(const std::string &text, const std::string &tlType, Config &config,
                 std::string &error);

} // namespace simcam
