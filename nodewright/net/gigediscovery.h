#pragma once
// Raw-Ethernet discovery of GigE Vision cameras on one adapter.

#include "net/adaptor.h"
#include "net/rawsocket.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

// One camera as found by discovery.
struct GigE_Camera_Info {
    GigE_Camera_Info() : adaptor(0u) {}

    unsigned specVersion = 0; // host order
    unsigned deviceMode = 0;  // host order
    std::string macText;      // "%02X:%02X:..."
    unsigned char macBytes[6] = {0, 0, 0, 0, 0, 0};
    unsigned ipConfigOptions = 0; // host order
    unsigned ipConfigCurrent = 0; // host order
    unsigned ipAddress = 0;       // network order
    unsigned subnetMask = 0;      // network order
    unsigned defaultGateway = 0;  // network order
    std::string manufacturerName;
    std::string modelName;
    std::string deviceVersion;
    std::string manufacturerInfo;
    std::string serialNumber;
    std::string userDefinedName;
    std::string senderIp;
    Adaptor adaptor;
};

class gige_discovery
{
public:
    static constexpr int OpenFailed = -2;

    gige_discovery() = default;
    ~gige_discovery();
    gige_discovery(const gige_discovery &) = delete;
    gige_discovery &operator=(const gige_discovery &) = delete;

    // Opens the raw socket on the adapter, sends DISCOVERY, waits one second and
    // collects the answers into cameraList. 0; -1 when waiting or reading failed;
    // OpenFailed when the adapter cannot be opened (see permissionDenied()).
    int processing(Adaptor &adaptor);

    // The steps of processing, each 0 or negative.
    int configure_discovery(Adaptor &adaptor);
    int send_command(Adaptor &adaptor);
    int receive_acknowledge(Adaptor &adaptor, int timeoutSeconds);

    // Picks the DISCOVERY_ACK out of one frame received on the adapter; false for any
    // other frame. ourPort is the UDP port the DISCOVERY was sent from.
    static bool parseAcknowledge(const uint8_t *frame, size_t len, uint16_t ourPort,
                                 const Adaptor &adaptor, GigE_Camera_Info &info,
                                 bool udpChecksumPending = false);

    // Answers kept from one adapter at most; anything can answer a broadcast.
    static constexpr size_t MaxAnswers = 1024;
    // Appends the answer unless one from the same MAC and sender is listed or the list
    // is full; true when appended. Answers refused for a full list are counted.
    bool addCamera(const GigE_Camera_Info &info);
    size_t droppedAnswers() const { return m_dropped; }

    std::vector<GigE_Camera_Info> cameraList;

    std::string errorText() const { return m_error; }
    bool permissionDenied() const { return m_permissionDenied; }

private:
    std::set<std::pair<std::string, std::string>> m_listed; // MAC text, sender
    size_t m_dropped = 0;
    RawSocket m_socket;
    HeldUdpPort m_port;
    std::string m_error;
    bool m_permissionDenied = false;
};
