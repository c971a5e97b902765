// A camera settings file, loaded into a camera with features of every kind: integers
// with limits and an increment, a float, a boolean, a string, enumerations, and a
// selector with the feature it selects.
#include "doccam/doccamhost.h"
#include "fuzzcheck.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const char *const Document = R"(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="SettingsCam" VendorName="Test" StandardNameSpace="None"
    SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0"
    MajorVersion="1" MinorVersion="0" SubMinorVersion="0"
    ProductGuid="6A1C6F2E-1D4B-4C55-9F6A-0B7E2D8C4A12" VersionGuid="8D2E9B40-5A3C-4E8F-A1B2-C3D4E5F60719"
    xmlns="http://www.genicam.org/GenApi/Version_1_1">
<Category Name="Root">
  <pFeature>Width</pFeature><pFeature>Gain</pFeature><pFeature>ReverseX</pFeature>
  <pFeature>DeviceUserID</pFeature><pFeature>PixelFormat</pFeature>
  <pFeature>LUTIndex</pFeature><pFeature>LUTValue</pFeature>
</Category>
<Integer Name="Width"><Streamable>Yes</Streamable><pValue>WidthReg</pValue>
  <Min>16</Min><Max>4096</Max><Inc>16</Inc></Integer>
<IntReg Name="WidthReg"><Address>0x100</Address><Length>4</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>LittleEndian</Endianess></IntReg>
<Float Name="Gain"><Streamable>Yes</Streamable><pValue>GainReg</pValue><Min>0</Min><Max>24</Max></Float>
<FloatReg Name="GainReg"><Address>0x108</Address><Length>8</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort><Endianess>LittleEndian</Endianess></FloatReg>
<Boolean Name="ReverseX"><Streamable>Yes</Streamable><pValue>ReverseXReg</pValue></Boolean>
<IntReg Name="ReverseXReg"><Address>0x110</Address><Length>4</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>LittleEndian</Endianess></IntReg>
<StringReg Name="DeviceUserID"><Streamable>Yes</Streamable><Address>0x120</Address><Length>16</Length>
  <AccessMode>RW</AccessMode><pPort>Device</pPort></StringReg>
<Enumeration Name="PixelFormat"><Streamable>Yes</Streamable>
  <EnumEntry Name="Mono8"><Value>17301505</Value></EnumEntry>
  <EnumEntry Name="Mono16"><Value>17825799</Value></EnumEntry>
  <pValue>PixelFormatReg</pValue></Enumeration>
<IntReg Name="PixelFormatReg"><Address>0x130</Address><Length>4</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>LittleEndian</Endianess></IntReg>
<Integer Name="LUTIndex"><Streamable>Yes</Streamable><pValue>LUTIndexReg</pValue>
  <Min>0</Min><Max>3</Max><pSelected>LUTValue</pSelected></Integer>
<IntReg Name="LUTIndexReg"><Address>0x140</Address><Length>4</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>LittleEndian</Endianess></IntReg>
<IntReg Name="LUTValue"><Streamable>Yes</Streamable><pAddress>LUTAddress</pAddress><Length>4</Length>
  <AccessMode>RW</AccessMode><pPort>Device</pPort><Sign>Signed</Sign><Endianess>LittleEndian</Endianess></IntReg>
<IntSwissKnife Name="LUTAddress"><pVariable Name="I">LUTIndexReg</pVariable>
  <Formula>0x200 + I * 4</Formula></IntSwissKnife>
<Port Name="Device"/>
</RegisterDescription>
)";

// A settings file of this process, in a folder of its own.
const std::string &settingsPath()
{
    // The path is built once per process, on the first call. Every later call returns the same
    // string, so the write, the load and the unlink of each run all use one file.
    static const std::string path = [] {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/fuzz_settings.XXXXXX";
        const char *folder = mkdtemp(pattern);
        // Without a folder there is nowhere to write the input, so the target aborts rather than
        // fuzz nothing.
        FUZZ_CHECK(folder);
        // This is static so that the exit handler, a lambda without captures, can still reach the
        // folder's name.
        static std::string made = folder;
        // rmdir removes only an empty folder; this holds at exit because each run unlinks its
        // file.
        std::atexit([] { rmdir(made.c_str()); });
        return made + "/settings.txt";
    }();
    return path;
}

} // namespace

// Each input is written as a settings file and loaded into one camera, which is opened on the
// first call and kept open for every later input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static DocCam *camera = nullptr;
    // The lambda runs only on the first call. A failed open aborts there, so later runs never see
    // a half-opened camera.
    static bool opened = [] {
        camera = new DocCam; // the producer stays loaded, the camera open till the end
        FUZZ_CHECK(camera->control);
        // The fixed document is served before the open, so the camera that opens describes itself
        // with it.
        camera->serve(DOCCAM_CAMERA, Document);
        FUZZ_CHECK(camera->openCamera() == ZR_ERR_SUCCESS);
        // The close is registered only after the open has succeeded.
        std::atexit([] { camera->close(); });
        return true;
    }();
    FUZZ_CHECK(opened);
    {
        // trunc keeps a shorter input from leaving bytes of the one before. The inner scope closes
        // the stream, flushing the bytes before the load reads them.
        std::ofstream file(settingsPath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    // The result is ignored, since any result code is an answer; only a crash, hang or sanitizer
    // finding fails.
    ZrDeviceLoadSettings(camera->device, settingsPath().c_str());
    // The file is removed after each run, which leaves the folder empty for the rmdir at exit.
    unlink(settingsPath().c_str());
    return 0;
}
