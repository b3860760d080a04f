// SPDX-License-Identifier: MIT
// A console reporter that also keeps each benchmark's rate, so a bench program can print
// ratios between benchmarks measured in the same run.  With --benchmark_repetitions every
// repetition's rate is kept and the ratios use the medians; with
// --benchmark_report_aggregates_only only the median aggregates arrive and are used as they
// are.  Counters other than the rates (a CPU time per transfer, say) are kept the same way.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            const std::string name = run.run_name.str();
            for (const auto &[counter, value] : run.counters) {
                auto &kept = median ? medians_[name][counter] : samples_[name][counter];
                if (median)
                    kept = {value.value};
                else
                    kept.push_back(value.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median of a counter over the repetitions; false when the benchmark did not run.
    bool median(const std::string &name, const std::string &counter, double *out) const {
        std::vector<double> values;
        if (const auto run = samples_.find(name); run != samples_.end()) {
            if (const auto c = run->second.find(counter); c != run->second.end())
                values = c->second;
        }
        if (values.empty()) {
            if (const auto run = medians_.find(name); run != medians_.end()) {
                if (const auto c = run->second.find(counter); c != run->second.end())
                    values = c->second;
            }
        }
        if (values.empty())
            return false;
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        *out = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        return true;
    }

    // The benchmark's rate: bytes per second when it counted bytes, else items per second.
    bool rate(const std::string &name, double *out) const {
        return median(name, "bytes_per_second", out) || median(name, "items_per_second", out);
    }

    // Prints rate(name) / rate(baseline) when both ran; with a goal, also whether it is met.
    void print_ratio(const std::string &name, const std::string &baseline, double goal = 0) const {
        double a = 0, b = 0;
        if (!rate(name, &a) || !rate(baseline, &b) || b == 0) {
            std::printf("ratio %s / %s: not measured\n", name.c_str(), baseline.c_str());
            return;
        }
        print_line(("ratio " + name + " / " + baseline).c_str(), a / b, goal, true);
    }

    // Prints rate(name) over the best rate among `others`.
    void print_ratio_to_best(const std::string &name, std::initializer_list<std::string> others,
                             double goal) const {
        double a = 0, best = 0;
        std::string best_name;
        for (const std::string &other : others) {
            double r = 0;
            if (rate(other, &r) && r > best) {
                best = r;
                best_name = other;
            }
        }
        if (!rate(name, &a) || best == 0) {
            std::printf("ratio %s / best of the others: not measured\n", name.c_str());
            return;
        }
        print_line(("ratio " + name + " / best (" + best_name + ")").c_str(), a / best, goal, true);
    }

    // Prints the median of a counter; with a goal, whether it stays at or below it.
    void print_counter(const std::string &name, const std::string &counter, const char *unit,
                       double limit = 0) const {
        double v = 0;
        if (!median(name, counter, &v)) {
            std::printf("%s %s: not measured\n", name.c_str(), counter.c_str());
            return;
        }
        if (limit > 0)
            std::printf("%s %s = %.3f %s (goal <= %.3g: %s)\n", name.c_str(), counter.c_str(), v, unit, limit,
                        v <= limit ? "met" : "NOT met");
        else
            std::printf("%s %s = %.3f %s\n", name.c_str(), counter.c_str(), v, unit);
    }

    static void print_line(const char *what, double value, double goal, bool at_least) {
        if (goal <= 0) {
            std::printf("%s = %.3f\n", what, value);
            return;
        }
        const bool met = at_least ? value >= goal : value <= goal;
        std::printf("%s = %.3f (goal %s %.3g: %s)\n", what, value, at_least ? ">=" : "<=", goal,
                    met ? "met" : "NOT met");
    }

private:
    using counters = std::map<std::string, std::vector<double>>;
    std::map<std::string, counters> samples_;
    std::map<std::string, counters> medians_;
};

// The arguments a bench program runs with: the caller's, plus five repetitions in random
// interleaving unless the caller chose otherwise.  Ratios of benchmarks measured one after
// the other drift with the machine's load; interleaved repetitions and medians keep a busy
// machine from favouring whichever benchmark ran in a quiet moment.
inline std::vector<char *> bench_arguments(int argc, char **argv) {
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char *> args(argv, argv + argc);
    bool chosen = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).find("--benchmark_repetitions") == 0 ||
            std::string(argv[i]).find("--benchmark_enable_random_interleaving") == 0)
            chosen = true;
    if (!chosen) {
        args.push_back(repetitions);
        args.push_back(interleaving);
    }
    args.push_back(nullptr);
    return args;
}
