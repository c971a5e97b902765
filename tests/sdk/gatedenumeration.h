// An enumeration whose entries are each available only while a gate register is not 0, as
// a camera's pixel formats and modes often are. Shared by the GenICam adapter's tests and
// the benchmark of entry listing.
#pragma once

#include <cstdint>
#include <string>

// The gates: registers read afresh at every check.
constexpr uint64_t kGateEven = 0x400, kGateOdd = 0x404;

// An enumeration "Gated" of n entries E0 .. E(n-1), valued 0 .. n-1. When gated, each is
// available only while its gate is not 0: GateEven for the even ones, GateOdd for the odd
// ones; otherwise every entry is available.
inline std::string gatedEnumeration(int n, bool gated = true)
{
    std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="GateCam" VendorName="Fixture Optics" StandardNameSpace="None"
    SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0"
    MajorVersion="1" MinorVersion="0" SubMinorVersion="0"
    ProductGuid="3A1C6F2E-1D4B-4C55-9F6A-0B7E2D8C4A12" VersionGuid="7D2E9B40-5A3C-4E8F-A1B2-C3D4E5F60719"
    xmlns="http://www.genicam.org/GenApi/Version_1_1">
<Category Name="Root"><pFeature>Gated</pFeature><pFeature>GateEven</pFeature><pFeature>GateOdd</pFeature></Category>
<Enumeration Name="Gated">
)";
    for (int i = 0; i < n; ++i) {
        const std::string gate = i % 2 ? "GateOdd" : "GateEven";
        xml += "<EnumEntry Name=\"E" + std::to_string(i) + "\">"
            + (gated ? "<pIsAvailable>" + gate + "</pIsAvailable>" : std::string()) + "<Value>"
            + std::to_string(i) + "</Value></EnumEntry>\n";
    }
    auto reg = [](const char *name, uint64_t address) {
        return std::string("<IntReg Name=\"") + name + "\"><Address>" + std::to_string(address)
            + "</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>"
              "<Cachable>NoCache</Cachable><Sign>Unsigned</Sign>"
              "<Endianess>LittleEndian</Endianess></IntReg>\n";
    };
    return xml + "<pValue>GatedReg</pValue></Enumeration>\n" + reg("GatedReg", 0x408)
        + reg("GateEven", kGateEven) + reg("GateOdd", kGateOdd)
        + "<Port Name=\"Device\"/>\n</RegisterDescription>\n";
}
