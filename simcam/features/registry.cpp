// The tool features' registry: the state's defaults, the register table (each tool adds its
// registers, see toolfeatures_p.h) and access to it through the camera's port, what the
// registers decide about the image, and the GenICam nodes in the remote-device document.
#include "toolfeatures_p.h"

#include <chrono>
#include <iterator>
#include <mutex>

namespace simcam {

using namespace features;

// The LUT tables start as identity maps, so entry i holds i and an enabled LUT leaves the image
// unchanged until a table is uploaded.
ToolFeatures::ToolFeatures(const ToolProfile &profile)
    : m_profile(profile), m_state(std::make_unique<State>()),
      m_start(std::chrono::steady_clock::now())
{
    State &s = *m_state;
    for (auto &t : s.lut) {
        t.resize(kLutSize);
        for (uint32_t i = 0; i < kLutSize; ++i)
            t[i] = uint16_t(i);
    }
    // A colour camera starts on table 1, mono on table 0, matching syncProcessing, which feeds
    // colour channels from tables 1 to 3 and every mono channel from table 0.
    s.lutSelector = profile.colour ? 1 : 0;
    // Every colour-transformation set starts with the same twelve coefficients shown here.
    for (auto &m : s.ct)
        m = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // Each line gets one inverter flag and one source, so lineInverter and lineSource always have
    // as many entries as lines() has definitions, which loadSettings relies on when it indexes
    // them.
    for (const LineDef &l : lines()) {
        s.lineInverter.push_back(false);
        s.lineSource.push_back(l.defaultSource);
    }
    // std::max keeps a negative strobe count from looping. Default durations step by 1000 per
    // channel: strobe 0 gets 1000, strobe 1 gets 2000, and so on.
    for (int i = 0; i < std::max(0, profile.strobeCount); ++i) {
        s.strobeDuration.push_back(1000.0 * (i + 1));
        s.strobeDelay.push_back(0.0);
        s.strobePolarity.push_back(0);
    }
    for (auto &set : s.seq)
        std::copy(std::begin(kSeqDefaults), std::end(kSeqDefaults), set.begin());
    // The frame starts at full sensor size, Bayer RG 8-bit for colour and Mono8 otherwise;
    // setGeometry replaces it later.
    s.geometry = {profile.sensorWidth, profile.sensorHeight,
                  profile.colour ? pfnc::BayerRG8 : pfnc::Mono8};
    // This runs last because the register lambdas capture references into the State built above.
    buildRegisters();
}

// Writes any stored correction maps to the storage folder, if one was set, before the object goes.
ToolFeatures::~ToolFeatures() { flush(); }

// --- Register space -------------------------------------------------------------------

size_t ToolFeatures::Tools::add(ToolFeatures &t, std::string name, uint64_t address,
                                std::function<uint64_t()> get, std::function<bool(uint64_t)> set,
                                uint32_t length)
{
    Reg r;
    r.name = std::move(name);
    r.address = address;
    r.length = length;
    r.get = std::move(get);
    // A register is writable exactly when it was given a setter; passing nullptr makes it
    // read-only, and write answers AccessDenied.
    r.writable = bool(set);
    r.set = std::move(set);
    t.m_regs.push_back(std::move(r));
    // The index is only good until buildRegisters sorts the table, so a caller adjusts its entry
    // right away, as the sequencer does to make one register unreadable.
    return t.m_regs.size() - 1;
}

void ToolFeatures::buildRegisters()
{
    Tools::lutRegisters(*this);
    Tools::colourTransformationRegisters(*this);
    Tools::testPatternRegisters(*this);
    Tools::lineRegisters(*this);
    Tools::strobeRegisters(*this);
    Tools::sequencerRegisters(*this);
    Tools::defectMapRegisters(*this);
    Tools::shadingMapRegisters(*this);
    // read, write and nameAt find registers by binary search, so the table has to be sorted by
    // address before any access.
    std::sort(m_regs.begin(), m_regs.end(),
              [](const Reg &a, const Reg &b) { return a.address < b.address; });
}

std::string ToolFeatures::nameAt(uint64_t address) const
{
    const ToolProfile &p = m_profile;
    // The two map memories are address ranges rather than table entries, so they are tested before
    // the search.
    if (Tools::inDefectMap(p, address))
        return "DefectPixelCorrection_MapWords";
    if (Tools::inShadingMap(p, address))
        return "Shading_MapBuffer";
    // This predicate finds the first register whose end lies past the address, so any byte inside
    // a wide register maps to it. For example, an 8-byte register at 0x100 gives its name for
    // 0x104, because 0x100 + 8 > 0x104 and 0x104 >= 0x100.
    auto it = std::lower_bound(m_regs.begin(), m_regs.end(), address,
                               [](const Reg &r, uint64_t a) { return r.address + r.length <= a; });
    // An empty name means no register covers the address; owns relies on that.
    return it != m_regs.end() && address >= it->address ? it->name : std::string();
}

// This takes no lock and touches only the profile and the register table, which is fixed once
// construction ends.
bool ToolFeatures::owns(uint64_t address) const { return !nameAt(address).empty(); }

RegStatus ToolFeatures::read(uint64_t address, void *buffer, size_t size)
{
    const ToolProfile &p = m_profile;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto *out = static_cast<uint8_t *>(buffer);
    // Map accesses may start anywhere in their range and have any length that fits; the map
    // handlers check the bounds.
    if (Tools::inDefectMap(p, address))
        return Tools::readDefectMap(*this, address, out, size);
    if (Tools::inShadingMap(p, address))
        return Tools::readShadingMap(*this, address, out, size);
    // Unlike nameAt, plain registers need the exact start address and the exact length, so a
    // partial or oversized read of a register gives InvalidAddress.
    auto it = std::lower_bound(m_regs.begin(), m_regs.end(), address,
                               [](const Reg &r, uint64_t a) { return r.address < a; });
    if (it == m_regs.end() || it->address != address || it->length != size)
        return RegStatus::InvalidAddress;
    // readable is optional; only registers that set it can refuse reads, and a refusal reports
    // AccessDenied rather than a value.
    if (it->readable && !it->readable())
        return RegStatus::AccessDenied;
    // The value goes out in the profile's byte order, using size bytes.
    encodeBytes(it->get(), out, size, p.bigEndian);
    return RegStatus::Ok;
}

RegStatus ToolFeatures::write(uint64_t address, const void *buffer, size_t size)
{
    const ToolProfile &p = m_profile;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto *in = static_cast<const uint8_t *>(buffer);
    if (Tools::inDefectMap(p, address))
        return Tools::writeDefectMap(*this, address, in, size);
    if (Tools::inShadingMap(p, address))
        return Tools::writeShadingMap(*this, address, in, size);
    auto it = std::lower_bound(m_regs.begin(), m_regs.end(), address,
                               [](const Reg &r, uint64_t a) { return r.address < a; });
    // Writes follow the same exact-address and exact-length rule as reads.
    if (it == m_regs.end() || it->address != address || it->length != size)
        return RegStatus::InvalidAddress;
    if (!it->writable)
        return RegStatus::AccessDenied;
    // The setter runs while m_mutex is held, so a setter that saves to disk must use saveLocked
    // and not flush. A false return means the value was out of range.
    return it->set(decodeBytes(in, size, p.bigEndian)) ? RegStatus::Ok : RegStatus::InvalidValue;
}

// --- Camera behaviour -------------------------------------------------------------------

void ToolFeatures::setGeometry(const FrameGeometry &geometry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A change of width or height bumps defectVersion, so the next syncProcessing copies the
    // custom defect list again for the new frame size.
    if (geometry.width != m_state->geometry.width || geometry.height != m_state->geometry.height)
        ++m_state->defectVersion;
    m_state->geometry = geometry;
}

void ToolFeatures::syncProcessing(ProcessingSettings &out)
{
    const ToolProfile &p = m_profile;
    std::lock_guard<std::mutex> lock(m_mutex);
    const State &s = *m_state;
    // Test pattern 1 gives a flat field, 2 a ramp, and every other value the chart.
    out.scene = s.testPattern == 1 ? SceneMode::FlatField
        : s.testPattern == 2       ? SceneMode::Ramp
                                   : SceneMode::Chart;
    out.bigEndian = p.bigEndian;

    // Bit 0 of the defect control register switches the correction, and only on a camera that has
    // defect correction at all.
    out.defectCorrection = p.defectRevision > 0 && (s.defectControl & 1u);
    out.defectMap = s.defectSelect;
    // out keeps the version it last copied, so the defect list is decoded only when it changed;
    // callers must pass the same out each time for this to work.
    if (out.defectVersion != s.defectVersion) {
        out.customDefects.clear();
        for (uint32_t w : s.customDefects) {
            // Revision 4 packs two 14-bit fields into a word, and other revisions pack two 16-bit
            // halves. For example, word (5 << 14) | 10 gives 10 and 5 under revision 4, and
            // 0x0005000A gives 10 and 5 otherwise.
            if (p.defectRevision == 4)
                out.customDefects.push_back({w & 0x3FFFu, (w >> 14) & 0x3FFFu, false});
            else
                out.customDefects.push_back({w & 0xFFFFu, w >> 16, false});
        }
        out.defectVersion = s.defectVersion;
    }

    // Shading control must be exactly 1 for the correction; revision 4 maps are treated as
    // non-uniformity maps, and every other revision as cluster maps.
    out.shadingCorrection = p.shadingRevision > 0 && s.shadingControl == 1;
    out.shadingKind = p.shadingRevision == 4 ? ShadingKind::NonUniformity : ShadingKind::Cluster;
    // The grid registers hold the shift as a negative number modulo 16.
    out.shadingOffsetX = p.shadingRevision == 5 ? (0u - p.shadingGridRegisterX) & 15u : 0;
    // For example, a grid register of 3 gives an offset of 13, and 0 or 16 gives 0; only revision
    // 5 has grid registers, so others get no offset.
    out.shadingOffsetY = p.shadingRevision == 5 ? (0u - p.shadingGridRegisterY) & 15u : 0;
    // Only the map picked by Shading_MapSelect is copied, and a change of selection bumps
    // shadingVersion, so that switch is also picked up here.
    if (out.shadingVersion != s.shadingVersion) {
        out.shadingMap = s.shading[s.shadingSelect];
        out.shadingVersion = s.shadingVersion;
    }

    // The 12 coefficients of the selected set are copied on every call, narrowed to float.
    out.colourTransform = p.colour && s.ctEnable;
    for (int i = 0; i < 12; ++i)
        out.colourMatrix[i] = float(s.ct[s.ctSelector][i]);

    out.lutEnable = s.lutEnable;
    // The LUTs here are always treated as 12-bit.
    out.lutBits = 12;
    if (out.lutVersion != s.lutVersion) {
        // A colour camera fills its three channels from tables 1, 2 and 3, and a mono camera fills
        // all three from table 0.
        for (int c = 0; c < 3; ++c)
            out.lut[c] = s.lut[p.colour ? c + 1 : 0];
        out.lutVersion = s.lutVersion;
    }
}

// --- GenICam nodes ----------------------------------------------------------------------

std::string ToolFeatures::rootFeatures(bool testCategory) const
{
    std::string out;
    auto add = [&out](const char *name) {
        out += std::string("<pFeature>") + name + "</pFeature>\n";
    };
    // These pFeature entries go into the Root category in this order. DigitalIOControl,
    // StrobeControl and SequencerControl are always listed, which is why strobeNodes still writes
    // an empty StrobeControl category when there are no strobes.
    add("LUTControl");
    if (m_profile.colour)
        add("ColorTransformationControl");
    if (m_profile.defectRevision > 0)
        add("DefectPixelCorrection");
    if (m_profile.shadingRevision > 0)
        add("ShadingCorrection");
    add("DigitalIOControl");
    add("StrobeControl");
    add("SequencerControl");
    if (testCategory)
        add("TestControl");
    return out;
}

std::string ToolFeatures::addTo(const std::string &document) const
{
    // The new entries go before the Root category's closing tag, and the new nodes before the last
    // </RegisterDescription>.
    const size_t root = document.find("<Category Name=\"Root\"");
    const size_t rootEnd = root == std::string::npos ? root : document.find("</Category>", root);
    const size_t end = document.rfind("</RegisterDescription>");
    // If the Root category or its end is missing, or the description closes before it, the
    // document comes back untouched.
    if (rootEnd == std::string::npos || end == std::string::npos || end < rootEnd)
        return document;
    // A camera with a test category of its own gets the test pattern there, as its first
    // feature (after the category's own elements, where the schema has pFeature).
    const size_t test = document.find("<Category Name=\"TestControl\"");
    // Only a TestControl category that already holds a pFeature counts; without one, the root gets
    // a TestControl of its own.
    const size_t testFeatures =
        test == std::string::npos ? test : document.find("<pFeature>", test);
    std::string out = document.substr(0, rootEnd) + rootFeatures(testFeatures == std::string::npos);
    // The new root entries come first, then the document up to the test category's first pFeature,
    // then TestPattern. nodes(false) then leaves out a second TestControl category.
    if (testFeatures != std::string::npos && test > rootEnd && testFeatures < end) {
        out += document.substr(rootEnd, testFeatures - rootEnd)
            + "<pFeature>TestPattern</pFeature>\n  ";
        out += document.substr(testFeatures, end - testFeatures) + nodes(false);
    } else {
        // With no usable test category, the rest of the document is kept as is, and nodes(true)
        // adds TestControl with the other nodes.
        out += document.substr(rootEnd, end - rootEnd) + nodes(true);
    }
    // The tail from </RegisterDescription> on is copied unchanged.
    return out + document.substr(end);
}

std::string ToolFeatures::nodes(bool testCategory) const
{
    const ToolProfile &p = m_profile;
    // The XML writer takes the profile's byte order, so the register nodes describe the same
    // endianness read and write use.
    Xml x(p.bigEndian);

    Tools::lutNodes(x, p);
    Tools::colourTransformationNodes(x, p);
    Tools::defectMapNodes(x, p);
    Tools::shadingMapNodes(x, p);
    Tools::lineNodes(x, p);
    Tools::strobeNodes(x, p);
    Tools::sequencerNodes(x, p);
    // The order of these calls is the order of the nodes in the text.
    Tools::testPatternNodes(x, testCategory);
    return x.text;
}

} // namespace simcam
