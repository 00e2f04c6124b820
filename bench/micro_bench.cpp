// Micro-benchmarks of the steps an update run repeats: the checksum of the
// data area (twice a run, by either path), finding an item by name and
// applying a parameter with its echo (once for every parameter).  The
// whole-process figures, which carry the targets, come from bench/run_bench.py.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "items/item_table.h"
#include "items/item_values.h"
#include "memory_platform.h"
#include "params/apply_parameter.h"
#include "setup/setup_crc.h"
#include "setup/setup_image.h"
#include "setup_builder.h"

namespace tw {
namespace {

// The checksum of the data area by each path this processor has.
void setupCrcOfDataArea(benchmark::State& state, CrcPath path) {
    if (!crcPathAvailable(path)) {
        state.SkipWithError("not on this processor");
        return;
    }
    const SetupImage image = demoSetup();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            continueCrcBy(path, kCrcPreset, image.bytes + kDataOffset, kDataSize));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<benchmark::IterationCount>(kDataSize));
}
BENCHMARK_CAPTURE(setupCrcOfDataArea, table, CrcPath::Table);
BENCHMARK_CAPTURE(setupCrcOfDataArea, carrylessMultiply, CrcPath::CarrylessMultiply);
BENCHMARK_CAPTURE(setupCrcOfDataArea, crcInstructions, CrcPath::CrcInstructions);

// Every name of the table in listing order, and some that are not there.
std::vector<const char*> namesToFind() {
    std::vector<const char*> names;
    for (const ItemDef& item : kItemTable) names.push_back(item.name);
    for (const char* missing : {"", "A", "LOGFILES", "ZZZ", "REQ", "NODELISTPATH2"}) {
        names.push_back(missing);
    }
    return names;
}

void findItemByName(benchmark::State& state) {
    const std::vector<const char*> names = namesToFind();
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(findItem(names[next]));
        if (++next == names.size()) next = 0;
    }
}
BENCHMARK(findItemByName);

// Parameters of every kind and prefix, as a response file gives them (upper
// case already), each applied and echoed as an update run does.
constexpr const char* kParameters[] = {
    "=LOGFATAL",
    "+CLOCK",
    "-REQSUNDAY",
    "=RETRYDELAY:30",
    "+MODEMBAUD:2400",
    "-REQMAXTIME:5",
    "=LOGFILE:C:\\TW\\TW.LOG",
    "+INIT1:S0=1",
    "-INIT1:S0=1",
    "=SLAVEPWD:SECRET",
    "=NODELISTPATH:C:\\TW\\NODELIST\\",
    "+MAILONLY",
};

void applyParameterWithEcho(benchmark::State& state) {
    MemoryPlatform platform;
    SetupImage image = demoSetup();
    char text[96];
    ParameterOutcome outcome;
    std::size_t next = 0;
    for (auto _ : state) {
        std::strcpy(text, kParameters[next]);
        applyParameter(image, text, outcome);
        printItem(platform, image, *outcome.item);
        for (std::size_t index = 0; index < outcome.warnings.count; ++index) {
            platform.writeErr(outcome.warnings.lines[index].text());
        }
        platform.out.clear();
        platform.err.clear();
        platform.console.clear();
        if (++next == std::size(kParameters)) next = 0;
    }
}
BENCHMARK(applyParameterWithEcho);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
