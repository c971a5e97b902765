#pragma once
// The vendor features behind the viewer's tools and assistants: look-up table, colour
// transformation, defect-pixel and shading correction with their maps, digital I/O lines,
// strobes, sequencer and the test pattern. Each camera gets the GenICam nodes (as XML
// text for its remote-device document) and the register space that backs them; what the
// registers hold drives the camera's image processing (ProcessingSettings).
//
// Thread safety: every member may be called from any thread; one internal mutex guards
// the state. Register hooks of the port and the frame source's syncProcessing() only ever
// take this lock, never another one while holding it.

#include "processing.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace simcam {

struct ToolProfile {
    bool bigEndian = true; // camera byte order: big-endian except on USB3 Vision
    bool colour = false;
    uint32_t sensorWidth = 1280;
    uint32_t sensorHeight = 1024;

    int lutIndexIncrement = 1;

    // Defect-pixel correction: 0 = none. Revision 4 packs x, y and a class code into a word;
    // other revisions use x in the low and y in the high 16 bits.
    int defectRevision = 3;
    uint32_t defectMapMax = 1024; // reported; the map's memory may hold fewer words
    bool defectMaxUnreadable = false;
    bool defectClearFails = false;

    // Shading correction: 0 = none, 4 = per-pixel non-uniformity, otherwise 16 x 16 cells
    // (revision 5 with a shifted grid).
    int shadingRevision = 3;
    bool shadingMapBuffer = true; // the memory also as the register feature "Shading_MapBuffer"
    uint32_t shadingGridRegisterX = 12; // camera values of the grid-offset registers
    uint32_t shadingGridRegisterY = 0;

    int strobeCount = 2;
    bool shuffledEntryValues =
        false;                  // LineSelector and StrobeSelector values differ from their indexes
    bool sequencerGaps = false; // one sequencer value unreadable, one missing
    int sequencerFirstSet = 0;  // SeqSelector's value of the first of the 16 sets

    // A setting of a camera configuration file: "defect-revision", "defect-map-max"
    // (a number or "unreadable"), "defect-clear" ("fails"), "shading-revision",
    // "shading-map-buffer", "strobes", "entry-values" ("shuffled"), "lut-index-increment",
    // "sequencer-gaps", "sequencer-first-set"; yes/no values take yes, no, true, false, 1, 0.
    enum class Setting { Unknown, Invalid, Applied };
    Setting set(const std::string &key, const std::string &value);
};

enum class RegStatus { Ok, InvalidAddress, AccessDenied, InvalidValue };

// Current image geometry of the camera (its Width, Height and PixelFormat).
struct FrameGeometry {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixelFormat = 0;
};

class ToolFeatures
{
public:
    explicit ToolFeatures(const ToolProfile &profile);
    ~ToolFeatures();
    ToolFeatures(const ToolFeatures &) = delete;
    ToolFeatures &operator=(const ToolFeatures &) = delete;

    const ToolProfile &profile() const { return m_profile; }

    // GenICam XML: <pFeature> lines for the root category, and the nodes themselves
    // (categories, features and registers on the port "Device").
    // With testCategory false, the test pattern belongs to no category of these nodes.
    std::string rootFeatures(bool testCategory = true) const;
    std::string nodes(bool testCategory = true) const;
    // A remote-device document with these features added: their categories at the end
    // of the root category, their nodes at the end of the document, the test pattern in
    // the document's own category "TestControl" when it has one. A document without a
    // root category comes back unchanged.
    std::string addTo(const std::string &document) const;

    // Register access through the remote device's port, in the camera's byte order.
    bool owns(uint64_t address) const;
    // Name of the register holding the address (its node name in the document), or empty.
    std::string nameAt(uint64_t address) const;
    RegStatus read(uint64_t address, void *buffer, size_t size);
    RegStatus write(uint64_t address, const void *buffer, size_t size);

    // The camera's current geometry, told by the producer whenever its image-format
    // registers change (the full sensor in Mono8 / BayerRG8 until then).
    void setGeometry(const FrameGeometry &geometry);

    // Copies what the registers decide about the image into `settings`; cheap when
    // nothing changed (the LUT and maps are copied only after a change).
    void syncProcessing(ProcessingSettings &settings);

    // Line levels of the inputs "Input 1" (bit 0) and "Input 2" (bit 1); without it the
    // inputs toggle on their own.
    void forceInputLevels(bool forced, uint32_t levels);

    // The settings a user set holds (tables, matrices, line, strobe and sequencer
    // settings, correction switches and map choices), as text; loading refuses text it
    // cannot read whole and then changes nothing.
    std::string saveSettings() const;
    bool loadSettings(const std::string &text);

    // Keeps the correction maps (custom defect map, shading maps) in this folder across
    // producer runs, as a camera keeps them across power cycles: loads what is there now
    // and writes them back after an upload completes and on flush().
    void setStorageFolder(const std::string &folder);
    void flush();

    // The sequencer's software start (SeqTrigger) count, for tests.
    uint64_t sequencerStarts() const;

private:
    struct State;
    struct Reg;
    struct Tools; // the tools' registers and nodes, one file each (toolfeatures_p.h)
    void buildRegisters();
    std::vector<uint32_t> factoryDefectWords() const;
    uint32_t encodeDefect(uint32_t x, uint32_t y, uint32_t code) const;
    uint64_t lineStatusAll() const;
    void saveLocked(bool defects, bool shading);
    bool lineLevel(size_t line) const;

    ToolProfile m_profile;
    mutable std::mutex m_mutex;
    std::unique_ptr<State> m_state;
    std::vector<Reg> m_regs; // sorted by address
    std::chrono::steady_clock::time_point m_start;
    std::string m_storage;
};

} // namespace simcam
