#pragma once
// Firmware update of a camera: the image goes into the camera's configuration flash
// over a small UDP protocol (port 2200), then the camera is rebooted over GVCP.

#include <netinet/in.h>

#include <map>
#include <string>

// Folder that getFiles lists and doFwUpdate takes firmware files from.
extern std::string firmwarePath;

namespace Flash {

constexpr unsigned short Port = 2200;
constexpr int BlockSize = 512;
constexpr int MaxReply = 528;
constexpr int TryTimeoutMs = 100;
// Pause between two status polls of a loader that is flashing.
constexpr int PollPauseMs = 50;
// No configuration flash holds more: a larger file is not a firmware image.
constexpr long long MaxImageSize = 64LL * 1024 * 1024;

enum Command : unsigned { Start = 1, DataBlock = 2, Program = 3 };
// Status-poll result that says the programming has finished.
constexpr int ProgramFinished = 3;

// The value every request carries and the camera's flash loader accepts.
constexpr unsigned DefaultKey = 0x4B56464CU;
// Command value of the reboot register.
constexpr unsigned RebootCommand = 0xB007U;

// Results of epcs_program.
enum Result {
    Ok = 0,
    StartRefused = -1,
    BlockRefused = -2,
    ProgramRefused = -3,
    ProgramTimedOut = -4,
    FileUnreadable = -10,
};

struct Options {
    unsigned key = DefaultKey;
    int programDeadlineMs = 300000; // flash programming after the last block
    int rebootDeadlineMs = 120000;  // the camera answering again after the reboot
};

// The key from the environment variable NODEWRIGHT_FLASH_KEY (decimal, or hex with
// 0x), DefaultKey when it is not set. False when it is set but not a 32-bit number.
bool keyFromEnvironment(unsigned *key);

} // namespace Flash

// One request-reply exchange with the flash loader at `target`. Each try waits up to
// 100 ms for a datagram from the target itself; others are ignored. Returns the
// reply's result word (copied whole into `reply` when 0 and it fits), -1 when every
// try ran out, -217 when waiting failed (the socket is then closed and set to -1).
int epcs_transport(int &socket, const sockaddr_in &target, unsigned key, unsigned command,
                   unsigned length, const unsigned char *payload, unsigned replySize = 0,
                   unsigned char *reply = nullptr, int tries = 3);

// Flashes the image file into the camera at `ip` (network order). A Flash::Result; a
// path that is no regular file, or an empty or oversized one, is refused before
// anything is sent (FileUnreadable).
int epcs_program(unsigned ip, const std::string &path, const Flash::Options &options);

// Updates the camera at the dotted address with the file in firmwarePath and reboots
// it. 0 on success, -1 on any failure; a failed flash does not reboot the camera.
int doFwUpdate(const std::string &ip, const std::string &file, const Flash::Options &options);

// The model part of a firmware file name: the text before its second-to-last "_",
// before its only "_", or the whole name.
std::string firmwareModelPart(const std::string &file);

// Lists the regular files of firmwarePath whose name contains `pattern` under keys 1, 2, ...
bool getFiles(std::map<int, std::string> &files, const std::string &pattern);
