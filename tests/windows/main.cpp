// The tests of the Windows layers of utils/, run under wine here.
#include "TestSupport.h"

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    if (const auto exitCode = RunChildMode(argc, argv))
        return *exitCode;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
