// The remote device of a simulated camera: its register space and what the registers
// do, its image settings and its file system.
#pragma once

#include "config.h"
#include "framesource.h"
#include "registers.h"
#include "usersets.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace simcam {

using Clock = std::chrono::steady_clock;

// Writes the identity features that the device module and the camera share
// (DeviceID, DeviceVendorName, ...) into a register map.
void setIdentity(RegisterMap &regs, const DeviceConfig &config);

// A file slot of a camera's file system: file name -> bytes.
using FileSlot = std::map<std::string, std::vector<uint8_t>>;

// The remote device: register space, image settings, file system, acquisition
// state. Lives as long as the camera is plugged in, across opens.
class Camera
{
public:
    Camera(const DeviceConfig &config, const std::string &tlType);

    DeviceConfig config;
    RegisterMap regs;
    // Registers of the tools' features; they take their own lock (after the producer's).
    std::shared_ptr<ToolFeatures> tools;
    std::unique_ptr<UserSets> userSets;
    std::string url;

    // The remote device's port: the register map and the tools' registers.
    gentl::GC_ERROR read(uint64_t address, void *buffer, size_t *size);
    gentl::GC_ERROR write(uint64_t address, const void *buffer, size_t *size);
    std::string nameAt(uint64_t address) const;
    std::atomic<bool> acquiring{false};
    // AcquisitionStart commands so far (producer mutex): a SingleFrame frame ends only
    // the acquisition it was taken in, not one started again meanwhile.
    uint64_t acquisitionStarts = 0;
    std::atomic<bool> lost{false};

    ImageSettings imageSettings() const;
    uint64_t payloadSize() const;

    // Stream knobs (producer mutex).
    uint32_t skipIds = 0;
    uint32_t incompleteFrames = 0;
    uint32_t zeroHeightFrames = 0;
    uint32_t misreportedFrames = 0;
    uint32_t misreportFactor = 1;
    int32_t misreportShift = 0;
    Clock::time_point stallUntil{};
    // Stalls ended early (by clearing the faults). A stall under way, which waits on its
    // own copy of stallUntil with the stream's mutex held, ends when this changes.
    std::atomic<uint64_t> stallsEnded{0};
    // A begun frame waits out a stall (set and cleared by the stream thread).
    std::atomic<bool> stalling{false};

    // Wakes the open stream's acquisition thread: AcquisitionStart or AcquisitionStop
    // ran, or a stall was ended (producer mutex held).
    std::function<void()> wakeStream;
    // Called when DeviceReset runs (producer mutex held).
    std::function<void()> resetRequested;

    static constexpr uint64_t kFilesystemSize = 1 << 20;

private:
    void bindBehaviour();
    void bindFileAccess();
    gentl::GC_ERROR fileOperation();
    uint64_t filesystemUsed() const;

    std::vector<FileSlot> m_slots;
    std::string m_openFile;
    int m_openSlot = -1;
    bool m_openForWrite = false;
    std::map<std::string, Clock::time_point> m_commandDone;
};

} // namespace simcam
