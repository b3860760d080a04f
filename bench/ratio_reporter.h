// A console reporter that also keeps each benchmark's rate, so a bench program can print
// ratios between benchmarks measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            const auto bytes = run.counters.find("bytes_per_second");
            const auto items = run.counters.find("items_per_second");
            if (bytes != run.counters.end())
                rates_[run.benchmark_name()] = bytes->second;
            else if (items != run.counters.end())
                rates_[run.benchmark_name()] = items->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints rate(name) / rate(baseline) when both ran.
    void print_ratio(const std::string &name, const std::string &baseline) const {
        const auto a = rates_.find(name);
        const auto b = rates_.find(baseline);
        if (a == rates_.end() || b == rates_.end() || b->second == 0) {
            std::printf("ratio %s / %s: not measured\n", name.c_str(), baseline.c_str());
            return;
        }
        std::printf("ratio %s / %s = %.3f\n", name.c_str(), baseline.c_str(), a->second / b->second);
    }

private:
    std::map<std::string, double> rates_;
};
