// SPDX-License-Identifier: MIT
// The library's open of the first chip, in normal and in FIFO mode (the FIFO defaults: 8 URBs,
// 256 buffers of 32 KiB each way), with the close outside the clock: BM_OpenNormal and
// BM_OpenFifo, each measured as process CPU time and as real time.  Included by one bench
// program each.
#pragma once

#include <benchmark/benchmark.h>

#include "zq312.h"

namespace library_open {

template <bool fifo>
void BM_Open(benchmark::State &state) {
    ZQ_TRANSFER_PARAMS params{};
    params.wStructSize = sizeof params;
    params.fifo_mode = 1;
    for (auto _ : state) {
        if (fifo)
            ZQ_SetTransferParams(&params, 0);
        ZQ_HANDLE h = nullptr;
        const ZQ_STATUS status = ZQ_Create(nullptr, ZQ_MATCH_INDEX, &h);
        state.PauseTiming();
        if (status != ZQ_SUCCESS) {
            state.SkipWithError("the library's open failed");
            break;
        }
        ZQ_Close(h);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK_TEMPLATE(BM_Open, false)
    ->Name("BM_OpenNormal")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_TEMPLATE(BM_Open, true)
    ->Name("BM_OpenFifo")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_TEMPLATE(BM_Open, false)->Name("BM_OpenNormal")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Open, true)->Name("BM_OpenFifo")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace library_open
