// Defect-pixel correction: the factory map (the sensor's own hot and dead pixels) and a
// custom map the assistant uploads as words in the camera's layout (revision 4 packs x, y
// and a class code; other revisions x and y in 16 bits each).
#include "toolfeatures_p.h"

namespace simcam {

using namespace features;

// The defect-pixel correction's registers, and the colour filter of the current pixel format
// that its assistant reads.
void ToolFeatures::Tools::defectMapRegisters(ToolFeatures &t)
{
    // The map registers exist only when the profile has a defect revision, while
    // PixelColorFilterReg is added for every profile. A change of enable bit, map choice or map
    // contents bumps defectVersion.
    State &s = *t.m_state;
    const ToolProfile &p = t.m_profile;
    if (p.defectRevision > 0) {
        add(
            t, "DefectPixelCorrectionEnable_ControlReg", reg::DefectControl,
            [&s] { return uint64_t(s.defectControl); },
            [&s](uint64_t v) {
                // Only a change of bit 0 bumps the version, and other bits are stored without it.
                if ((s.defectControl ^ uint32_t(v)) & 1u)
                    ++s.defectVersion;
                s.defectControl = uint32_t(v);
                return true;
            });
        add(
            t, "DefectPixelCorrection_MapSelectReg", reg::DefectSelect,
            [&s] { return uint64_t(s.defectSelect); },
            [&s](uint64_t v) {
                // 0 selects the factory map and 1 the custom one.
                if (v > 1)
                    return false;
                s.defectSelect = uint32_t(v);
                ++s.defectVersion;
                return true;
            });
        add(
            t, "DefectPixelCorrection_MapClear", reg::DefectClear, [] { return uint64_t(0); },
            [&t, &s, p](uint64_t v) {
                // Anything but 1, or any clear on a profile set to fail clears, is refused. A
                // clear empties the custom map whatever the selection.
                if (p.defectClearFails || v != 1) // the factory map is protected
                    return false;
                s.customDefects.clear();
                ++s.defectVersion;
                t.saveLocked(true, false);
                return true;
            });
        add(
            t, "DefectPixelCorrection_MapSizeReg", reg::DefectSize,
            [&t, &s] {
                return uint64_t(s.defectSelect == 0 ? t.factoryDefectWords().size()
                                                    : s.customDefects.size());
            },
            nullptr);
        const size_t max = add(
            t, "DefectPixelCorrection_MapMaxSizeReg", reg::DefectMax,
            [p] { return uint64_t(p.defectMapMax); }, nullptr);
        // The register is kept but its readability test is swapped, so the maximum can be made
        // unreadable per profile.
        if (p.defectMaxUnreadable)
            t.m_regs[max].readable = [] { return false; };
        add(
            t, "DefectPixelCorrection_Interface", reg::DefectInterface, [] { return uint64_t(3); },
            nullptr);
        add(
            t, "DefectPixelCorrection_RevisionReg", reg::DefectRevision,
            [p] { return uint64_t(p.defectRevision); }, nullptr);
    }
    add(
        t, "PixelColorFilterReg", reg::PixelColorFilter,
        [&s] {
            // None, BayerRG, BayerGB, BayerGR, BayerBG, from the Bayer formats' order code.
            const uint32_t f = s.geometry.pixelFormat;
            const PixelFormatInfo *info = pixelFormatInfo(f);
            if (!info || !info->bayer)
                return uint64_t(0);
            // cfa[0] is the first pixel's colour: red gives BayerRG and blue gives BayerBG. A
            // first pixel of any other colour is told apart by the second, where blue gives
            // BayerGB and anything else BayerGR.
            if (info->cfa[0] == Channel::Red)
                return uint64_t(1);
            if (info->cfa[0] == Channel::Blue)
                return uint64_t(4);
            return uint64_t(info->cfa[1] == Channel::Blue ? 2 : 3);
        },
        nullptr);
}

void ToolFeatures::Tools::defectMapNodes(Xml &x, const ToolProfile &p)
{
    if (p.defectRevision > 0) {
        x.category("DefectPixelCorrection",
                   {"DefectPixelCorrection_Revision", "DefectPixelCorrection_MapSelect",
                    "DefectPixelCorrection_MapSize", "DefectPixelCorrection_MapMaxSize",
                    "DefectPixelCorrectionEnable_Control", "PixelColorFilter"});
        x.integer("DefectPixelCorrection_Revision", "DefectPixelCorrection_RevisionReg", 0, 15);
        x.intReg("DefectPixelCorrection_RevisionReg", reg::DefectRevision, "RO");
        x.enumeration("DefectPixelCorrection_MapSelect", "DefectPixelCorrection_MapSelectReg",
                      {{"Factory", 0, ""}, {"Custom", 1, ""}},
                      selected({"DefectPixelCorrection_MapSize"}) + kStreamable);
        x.intReg("DefectPixelCorrection_MapSelectReg", reg::DefectSelect, "RW");
        x.integer("DefectPixelCorrection_MapSize", "DefectPixelCorrection_MapSizeReg", 0,
                  defectMapWords(p));
        x.intReg("DefectPixelCorrection_MapSizeReg", reg::DefectSize, "RO");
        x.integer("DefectPixelCorrection_MapMaxSize", "DefectPixelCorrection_MapMaxSizeReg", 0,
                  0xFFFFFFFFll);
        x.intReg("DefectPixelCorrection_MapMaxSizeReg", reg::DefectMax, "RO");
        x.integer("DefectPixelCorrectionEnable_Control", "DefectPixelCorrectionEnable_ControlReg",
                  0, 1, 1, kStreamable);
        x.intReg("DefectPixelCorrectionEnable_ControlReg", reg::DefectControl, "RW");
    }
    // This is declared outside the revision check, like its register, so the filter node exists on
    // every profile.
    x.enumeration("PixelColorFilter", "PixelColorFilterReg",
                  {{"None", 0, ""},
                   {"BayerRG", 1, ""},
                   {"BayerGB", 2, ""},
                   {"BayerGR", 3, ""},
                   {"BayerBG", 4, ""}});
    x.intReg("PixelColorFilterReg", reg::PixelColorFilter, "RO");
}

bool ToolFeatures::Tools::inDefectMap(const ToolProfile &p, uint64_t address)
{
    // The window is the map capacity plus one word of room for the end mark. With 100 words it
    // spans 404 bytes from reg::DefectWords.
    return p.defectRevision > 0 && address >= reg::DefectWords
        && address < reg::DefectWords + 4 * (uint64_t(defectMapWords(p)) + 1);
}

RegStatus ToolFeatures::Tools::readDefectMap(ToolFeatures &t, uint64_t address, uint8_t *out,
                                             size_t size)
{
    const ToolProfile &p = t.m_profile;
    State &s = *t.m_state;
    const uint64_t end = 4 * (uint64_t(defectMapWords(p)) + 1);
    const uint64_t offset = address - reg::DefectWords;
    // Given an address that passed inDefectMap, a read may start at any byte but must end within
    // the window.
    if (size > end - offset)
        return RegStatus::InvalidAddress;
    // The selected map is copied, since the factory words are built fresh on each call.
    const std::vector<uint32_t> words =
        s.defectSelect == 0 ? t.factoryDefectWords() : s.customDefects;
    for (size_t i = 0; i < size; ++i) {
        const uint64_t at = offset + i;
        // Bytes past the map read as kEndOfMap, so a reader meets the mark right after the last
        // word. Each byte is picked from its word laid out in the camera's byte order.
        const uint32_t word = at / 4 < words.size() ? words[at / 4] : kEndOfMap;
        uint8_t bytes[4];
        encodeBytes(word, bytes, 4, p.bigEndian);
        out[i] = bytes[at % 4];
    }
    return RegStatus::Ok;
}

RegStatus ToolFeatures::Tools::writeDefectMap(ToolFeatures &t, uint64_t address, const uint8_t *in,
                                              size_t size)
{
    const ToolProfile &p = t.m_profile;
    State &s = *t.m_state;
    // Whole words of the custom map; the factory map is protected.
    const uint64_t offset = address - reg::DefectWords;
    if (s.defectSelect == 0)
        return RegStatus::AccessDenied;
    if (offset % 4 != 0 || size % 4 != 0)
        return RegStatus::InvalidValue;
    // Writes must end within the capacity, so the window's extra end-mark word cannot be written.
    // The min keeps room minus offset from wrapping when offset lies past room.
    const uint64_t room = 4 * uint64_t(defectMapWords(p));
    if (size > room - std::min<uint64_t>(offset, room))
        return RegStatus::InvalidAddress;
    const size_t first = size_t(offset / 4), count = size / 4;
    // Growing pads the map with end marks. Writing word 5 into a two-word map fills words 2 to 4
    // with marks, and the truncation below cuts it back to two words, so a map grows only from its
    // end.
    if (s.customDefects.size() < first + count)
        s.customDefects.resize(first + count, kEndOfMap);
    for (size_t i = 0; i < count; ++i)
        s.customDefects[first + i] = uint32_t(decodeBytes(in + 4 * i, 4, p.bigEndian));
    // A map ends at its first end mark.
    auto end = std::find(s.customDefects.begin(), s.customDefects.end(), kEndOfMap);
    // After truncation, customDefects.size() is the length DefectPixelCorrection_MapSizeReg
    // reports for the custom map.
    s.customDefects.erase(end, s.customDefects.end());
    ++s.defectVersion;
    t.saveLocked(true, false);
    return RegStatus::Ok;
}

uint32_t ToolFeatures::encodeDefect(uint32_t x, uint32_t y, uint32_t code) const
{
    // Revision 4 puts code minus 100 in the top four bits and y and x in 14 bits each: x 5, y 3,
    // code 100 give 3 << 14 | 5 = 49157. Other revisions give y << 16 | x, which is 196613 for the
    // same pixel.
    if (m_profile.defectRevision == 4)
        return ((code - 100u) << 28) | ((y & 0x3FFFu) << 14) | (x & 0x3FFFu);
    return (y << 16) | (x & 0xFFFFu);
}

std::vector<uint32_t> ToolFeatures::factoryDefectWords() const
{
    std::vector<uint32_t> words;
    // Factory defects follow the current width and height with class code 100, and are cut to the
    // profile's capacity.
    for (const DefectPixel &d : defectPixelsFor(m_state->geometry.width, m_state->geometry.height))
        words.push_back(encodeDefect(d.x, d.y, 100));
    if (words.size() > defectMapWords(m_profile))
        words.resize(defectMapWords(m_profile));
    return words;
}

} // namespace simcam
