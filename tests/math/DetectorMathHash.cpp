// Prints a hash of the bits of vexa::naturalLog and vexa::naturalExp over N inputs of each
// (default 10^7): the same number from every build, whatever the instruction set or processor.
//   g++ -std=c++17 -O2 -ffp-contract=off -Isource tests/math/DetectorMathHash.cpp source/DetectorMathTables.cpp
// DetectorMathAccuracyTest pins the hash of 10^6 inputs.

#include "DetectorMathTestInputs.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    const unsigned long long count = argc > 1 ? std::strtoull (argv[1], nullptr, 10) : 10000000ull;
    std::printf ("%016llx  (%llu inputs of each function)\n",
                 (unsigned long long) vexa::detector_math_test::hashOfResults (count), count);
    return 0;
}
