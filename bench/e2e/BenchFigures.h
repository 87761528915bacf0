#pragma once

#include "DatabaseBench.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// The figures the reports take from the samples of their contenders.

double median(std::vector<double> values);

// Medians of one contender, and its highest peak of memory.
struct Figures {
    double seconds = 0, low = 0, high = 0, peak = 0;
    std::map<std::string, double> parts;
};

Figures figuresOf(const Contender& contender);
std::map<std::string, Figures> figuresOf(const std::vector<Contender>& contenders);

const Contender& named(const std::vector<Contender>& contenders, const std::string& name);

// What a ratio takes of a sample: its seconds unless told.
using SampleValue = std::function<double(const Sample&)>;
double secondsOf(const Sample& sample);

// The median of `ofOurs(ours)` / `ofPair(pair)` within each round, where both
// ran a few minutes apart at most: the server's slow and fast spells then
// weigh on both alike.
double medianOfRoundRatios(const Contender& ours, const Contender& pair,
                           const SampleValue& ofPair = secondsOf,
                           const SampleValue& ofOurs = secondsOf);

// The median over the rounds of `of(sample)`.
double medianOf(const Contender& contender, const SampleValue& of);

// One table: median, [min - max], peak memory and the parts of each contender.
void printContenders(const char* title, const std::vector<Contender>& contenders,
                     const std::map<std::string, Figures>& figures);

const char* verdict(double ratio, double target);

// A target of ours against a pair, with both ratios; `target` 0 when the
// ratio is only shown.
struct Target {
    std::string what;
    double target;
    double ratio;   // of the medians
    double byRound; // median of the ratios within each round
};

// The targets of one part of the bench on one database.
struct Targets {
    std::string database;
    std::string title;
    std::vector<Target> targets;
};

// Ours against a pair: the ratio of the medians and the median of the
// ratios within each round.
Target targetOf(std::string what, double target, const Contender& ours, const Contender& pair,
                const SampleValue& ofPair = secondsOf, const SampleValue& ofOurs = secondsOf);

void printTargets(const Targets& targets);
// Every target, met or missed, in the summary at the end.
void summarizeTargets(const std::vector<Targets>& all);
