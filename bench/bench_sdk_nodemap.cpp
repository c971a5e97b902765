// Listing an enumeration's entries as the viewer does, one index at a time until the end,
// through the SDK's GenICam adapter over registers in memory: entries each gated by a
// register that is read afresh at every check (ListGatedEntries) against the same number
// of entries without gates (ListUngatedEntries, the reference). The counter gate_reads is
// the number of gate reads one listing costs.
//
//   build/bin/bench_sdk_nodemap

#include "gatedenumeration.h"
#include "nodemap.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstring>

using namespace trelvik;

namespace {

// Registers in memory, every gate open; counts the reads of the gates.
class GatePort : public Port
{
public:
    GatePort()
    {
        const uint32_t open = 1;
        std::memcpy(&bytes[kGateEven], &open, 4);
        std::memcpy(&bytes[kGateOdd], &open, 4);
    }
    ZR_RESULT read(uint64_t address, void *buffer, size_t size) override
    {
        if (address + size > bytes.size())
            return ZR_ERR_INVALID_ADDRESS;
        gateReads += address == kGateEven || address == kGateOdd;
        std::memcpy(buffer, &bytes[address], size);
        return ZR_ERR_SUCCESS;
    }
    ZR_RESULT write(uint64_t address, const void *buffer, size_t size) override
    {
        if (address + size > bytes.size())
            return ZR_ERR_INVALID_ADDRESS;
        std::memcpy(&bytes[address], buffer, size);
        return ZR_ERR_SUCCESS;
    }

    std::array<unsigned char, 0x1000> bytes{};
    std::atomic<long> gateReads{0};
};

void listEntries(benchmark::State &state, bool gated)
{
    const int entries = int(state.range(0));
    auto port = std::make_shared<GatePort>();
    std::unique_ptr<NodeMap> map;
    std::string why;
    if (NodeMap::create(port, gatedEnumeration(entries, gated), &map, &why) != ZR_ERR_SUCCESS) {
        state.SkipWithError(why.c_str());
        return;
    }
    long listings = 0;
    for (auto _ : state) {
        std::string name;
        long long value = 0;
        uint32_t index = 0;
        while (map->entry("Gated", index, &name, &value) == ZR_ERR_SUCCESS)
            ++index;
        if (int(index) != entries) {
            state.SkipWithError("the listing came out short");
            return;
        }
        ++listings;
    }
    state.counters["gate_reads"] = double(port->gateReads) / double(listings);
}

void ListGatedEntries(benchmark::State &state) { listEntries(state, true); }
void ListUngatedEntries(benchmark::State &state) { listEntries(state, false); }

} // namespace

BENCHMARK(ListGatedEntries)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListUngatedEntries)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
