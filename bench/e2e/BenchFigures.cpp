/*
 * Turns the samples of benchmark runs into medians and ranges, compares contenders with each
 * other, and prints the results as tables. Samples are first reduced to Figures by contender name,
 * which printContenders looks up again. Targets are judged in two ways, by the ratio of the two
 * medians and by the median of the ratios taken round by round, and both appear side by side.
 */
#include "BenchFigures.h"

#include <algorithm>
#include <cstdio>
#include <utility>

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // With an even count this is the upper of the two middle values: 4, 1, 3, 2 sorts to 1, 2, 3,
    // 4, middle is 2, and the result is (2 + 3) / 2 = 2.5.
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The contender must have at least one sample, since the minimum and maximum are read straight
// from the lists.
Figures figuresOf(const Contender& contender) {
    Figures figures;
    std::vector<double> seconds, peaks;
    std::map<std::string, std::vector<double>> parts;
    for (const Sample& sample : contender.samples) {
        seconds.push_back(sample.seconds);
        peaks.push_back(sample.peakMegabytes);
        // A part missing from some samples gets its median from those that have it, not counted as
        // zero in the others.
        for (const auto& [name, value] : sample.parts)
            parts[name].push_back(value);
    }
    figures.seconds = median(seconds);
    figures.low = *std::min_element(seconds.begin(), seconds.end());
    figures.high = *std::max_element(seconds.begin(), seconds.end());
    figures.peak = *std::max_element(peaks.begin(), peaks.end()); // the highest of all runs
    for (const auto& [name, values] : parts)
        figures.parts[name] = median(values);
    return figures;
}

std::map<std::string, Figures> figuresOf(const std::vector<Contender>& contenders) {
    std::map<std::string, Figures> all;
    for (const Contender& contender : contenders)
        all[contender.name] = figuresOf(contender);
    return all;
}

// The name must be among the contenders: the result of the search is dereferenced unchecked.
const Contender& named(const std::vector<Contender>& contenders, const std::string& name) {
    return *std::find_if(contenders.begin(), contenders.end(),
                         [&](const Contender& c) { return c.name == name; });
}

double secondsOf(const Sample& sample) {
    return sample.seconds;
}

// Sample i of one is set against sample i of the other, and samples beyond the shorter list are
// left out. Ours 2 and 6 against 1 and 4 give ratios 2 and 1.5, so 1.75, while the ratio of the
// medians is 4 / 2.5 = 1.6.
double medianOfRoundRatios(const Contender& ours, const Contender& pair, const SampleValue& ofPair,
                           const SampleValue& ofOurs) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(ours.samples.size(), pair.samples.size()); ++i)
        ratios.push_back(ofOurs(ours.samples[i]) / ofPair(pair.samples[i]));
    return median(ratios);
}

double medianOf(const Contender& contender, const SampleValue& of) {
    std::vector<double> values;
    for (const Sample& sample : contender.samples)
        values.push_back(of(sample));
    return median(values);
}

void printContenders(const char* title, const std::vector<Contender>& contenders,
                     const std::map<std::string, Figures>& figures) {
    std::printf("%-36s %8s %17s %9s  %s\n", title, "median", "[min - max]", "peak RSS",
                "parts (median s)");
    for (const Contender& contender : contenders) {
        const Figures& f = figures.at(contender.name);
        std::printf("  %-34s %8.2f  [%6.2f - %6.2f] ", contender.name.c_str(), f.seconds, f.low,
                    f.high);
        // Without a peak, blanks of the same width keep the parts aligned.
        if (f.peak > 0)
            std::printf("%6.1f MB  ", f.peak);
        else
            std::printf("%9s  ", "");
        for (const auto& [name, value] : f.parts)
            if (name != "idle" && name != "startup_peak")
                std::printf("%s %.2f  ", name.c_str(), value);
        std::printf("\n");
    }
}

// The target is an upper limit, and a ratio equal to it still meets it.
const char* verdict(double ratio, double target) {
    return ratio <= target ? "met" : "MISSED";
}

Target targetOf(std::string what, double target, const Contender& ours, const Contender& pair,
                const SampleValue& ofPair, const SampleValue& ofOurs) {
    return {std::move(what), target, medianOf(ours, ofOurs) / medianOf(pair, ofPair),
            medianOfRoundRatios(ours, pair, ofPair, ofOurs)};
}

void printTargets(const Targets& targets) {
    std::printf("%-50s %10s %8s %6s %16s\n", targets.title.c_str(), "medians", "target", "",
                "round by round");
    for (const Target& t : targets.targets) {
        // A target of zero or less means no limit: the ratios are shown without a verdict, and
        // summarizeTargets leaves the row out.
        if (t.target > 0)
            std::printf("  %-48s %10.3f %8.2f %6s %9.3f %6s\n", t.what.c_str(), t.ratio, t.target,
                        verdict(t.ratio, t.target), t.byRound, verdict(t.byRound, t.target));
        else
            std::printf("  %-48s %10.3f %8s %6s %9.3f\n", t.what.c_str(), t.ratio, "-", "",
                        t.byRound);
    }
}

void summarizeTargets(const std::vector<Targets>& all) {
    for (const Targets& targets : all)
        for (const Target& t : targets.targets)
            if (t.target > 0)
                std::printf("  %-12s %-48s %.3f x (<= %.2f %s); round by round %.3f x (%s)\n",
                            targets.database.c_str(), t.what.c_str(), t.ratio, t.target,
                            verdict(t.ratio, t.target), t.byRound, verdict(t.byRound, t.target));
}
