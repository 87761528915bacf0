#pragma once

#include <QString>

#include <exception>

// What `operation` threw; empty when it went through.
template <typename Operation> QString failureOf(Operation operation) {
    try {
        operation();
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}
