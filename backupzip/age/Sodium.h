#pragma once

// libsodium started once: its fast code paths and its random generator are
// picked then. Every entry point of the library calls start() first.
class Sodium {
public:
    // Throws AgeError when libsodium cannot start (no source of randomness).
    static void start();
};
