#pragma once

#include "workflow/OperationObserver.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Keeps what an operation reports; asks it to stop once `cancelAtFetch`
// fetches have been made (0: at the first question), never without it.
class RecordingObserver : public OperationObserver {
public:
    explicit RecordingObserver(std::optional<int> cancelAtFetch = {}) : cancelAt(cancelAtFetch) {}

    void logLine(const std::string& line) override { lines << QString::fromStdString(line); }
    void fetched(int fetchNumber) override {
        // Numbered from 1, one after the other, in each run of the server (a
        // restore over a database first backs that database up).
        inOrder = inOrder && (fetchNumber == fetches + 1 || fetchNumber == 1);
        fetches = fetchNumber;
    }
    void waiting() override { ++waits; }
    void progressed(const OperationProgress& shown) override { progress.push_back(shown); }
    bool confirm(const std::string& question) override {
        questionsAsked << QString::fromStdString(question);
        return answer;
    }
    bool cancelRequested() override {
        ++questions;
        return cancelAt && fetches >= *cancelAt;
    }

    QStringList lines;
    int fetches = 0;
    bool inOrder = true;
    int questions = 0;
    // Calls while the server had not answered the connection yet.
    int waits = 0;
    // What confirm() answers, and what it was asked.
    bool answer = false;
    QStringList questionsAsked;
    // Every progress told, in order.
    std::vector<OperationProgress> progress;

private:
    std::optional<int> cancelAt;
};
