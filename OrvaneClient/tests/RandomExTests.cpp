// The seedable random source, against a second implementation run as an outside peer.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "OrvaneClient/Components/RandomEx.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

namespace {

using BattleSystem::RandomEx;

// Prints the bit pattern, so a match means the same float to the last bit and not merely the same
// rounded digits: 1.0f gives 3f800000.
std::string Hex32(float v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08x", std::bit_cast<uint32_t>(v));
    return b;
}
std::string Hex64(double v) {
    char b[24];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(std::bit_cast<uint64_t>(v)));
    return b;
}

// One call: the peer's command line and the same call on a generator, printed as the peer does.
struct Call {
    std::string command;
    std::function<std::string(RandomEx&)> run;
};

std::vector<Call> EveryOperation() {
    std::vector<Call> calls = {
        {"NextInt", [](RandomEx& r) { return std::to_string(r.NextInt()); }},
        {"InternalSample", [](RandomEx& r) { return std::to_string(r.InternalSample()); }},
        {"NextFloat", [](RandomEx& r) { return Hex32(r.NextFloat()); }},
        {"NextDouble", [](RandomEx& r) { return Hex64(r.NextDouble()); }},
        {"GetSampleForLargeRange", [](RandomEx& r) { return Hex64(r.GetSampleForLargeRange()); }},
    };
    // The spans matter as much as the ends: from -1000000000 to 2000000000 is 3000000000, more
    // than an int32_t holds. Equal and reversed bounds are drawn from too.
    const std::pair<int32_t, int32_t> ranges[] = {
        {0, 1}, {5, 5}, {-10, 10}, {0, 2147483647}, {-2147483648, 2147483647}, {-1000000000, 2000000000},
        {100, -100}, {2147483647, -2147483648}, {-2147483648, -2147483648},
    };
    for (auto [lo, hi] : ranges)
        calls.push_back({"NextIntRange " + std::to_string(lo) + " " + std::to_string(hi),
                         [lo, hi](RandomEx& r) { return std::to_string(r.NextInt(lo, hi)); }});
    // Bounds go to the peer as bit patterns, because 0.1f written in decimal could be read back as
    // another value.
    const std::pair<float, float> floats[] = {{2, 3}, {-1.5f, 0.1f}, {1e30f, -3e38f}};
    for (auto [lo, hi] : floats)
        calls.push_back({"NextFloatRange " + Hex32(lo) + " " + Hex32(hi),
                         [lo, hi](RandomEx& r) { return Hex32(r.NextFloat(lo, hi)); }});
    const std::pair<double, double> doubles[] = {{2, 3}, {-1e10, 1e-3}, {0.1, 0.7}};
    for (auto [lo, hi] : doubles)
        calls.push_back({"NextDoubleRange " + Hex64(lo) + " " + Hex64(hi),
                         [lo, hi](RandomEx& r) { return Hex64(r.NextDouble(lo, hi)); }});
    return calls;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(RandomEx, EveryDrawMatchesThePeer) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    // -2147483648 has no positive counterpart in int32_t, so its absolute value cannot be formed
    // like that of -5.
    const int32_t seeds[] = {0, 1, 5, -5, 2147483647, -2147483648, 123456789};
    const auto calls = EveryOperation();
    // The calls rotate so each operation meets every read position; 60 rounds pass the 55-entry
    // state several times.
    std::string script;
    std::vector<std::string> ours;
    for (int32_t seed : seeds) {
        // Restarts the peer's generator without a line of output, since the counts compared below
        // are of draws alone.
        script += "seed " + std::to_string(seed) + "\n";
        RandomEx r(seed);
        for (size_t round = 0; round < 60; ++round)
            for (size_t k = 0; k < calls.size(); ++k) {
                // With 20 calls, round 0 starts at call 0, round 1 at call 1, and round 20 repeats
                // the order of round 0. Our draws are made in the script's order, as a draw moves
                // the state that the next one reads.
                const Call& c = calls[(k + round) % calls.size()];
                script += c.command + "\n";
                ours.push_back(c.run(r));
            }
    }
    auto dir = OrvaneTest::ScratchDir("randomex");
    OrvaneTest::WriteFile(dir / "calls.txt", std::vector<uint8_t>(script.begin(), script.end()));
    int status = -1;
    const std::string peer = std::string(ORVANE_SOURCE_DIR) + "/tests/peers/randomex.py";
    auto theirs = Lines(OrvaneTest::Run(OrvaneTest::Quote(python) + " " + OrvaneTest::Quote(peer) + " < " +
                                        OrvaneTest::Quote((dir / "calls.txt").string()), &status));
    // Cleaned up before the assertions, because a failing ASSERT leaves the test at once.
    std::filesystem::remove_all(dir);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(theirs.size(), ours.size());
    // Once the two states part, later draws go on differing, so the report stops after ten.
    size_t mismatches = 0;
    for (size_t i = 0; i < ours.size() && mismatches < 10; ++i)
        if (ours[i] != theirs[i]) {
            ++mismatches;
            // The index runs on across the seeds, at 1200 draws a seed: draw 2500 belongs to the
            // third seed, 5, in round 5, and is call 5, the integer range from 0 to 1.
            ADD_FAILURE() << "draw " << i << ": ours " << ours[i] << ", peer " << theirs[i];
        }
}

TEST(RandomEx, SeedsAndSampleCounts) {
    // One seed, one sequence of mixed calls; a seed and its negation are the same generator.
    for (auto [a, b] : {std::pair<int32_t, int32_t>{42, 42}, {5, -5}, {2147483647, -2147483647}}) {
        RandomEx x(a), y(b);
        for (const auto& c : EveryOperation()) EXPECT_EQ(c.run(x), c.run(y)) << a << " / " << b << ": " << c.command;
        // The seed is kept with its sign, even though the sequence ignores it.
        EXPECT_EQ(x.InitSeed, a);
    }
    EXPECT_NE(RandomEx(5).NextInt(), RandomEx(6).NextInt());

    // Calls that draw two samples: the next raw sample is the third of a twin generator.
    const std::vector<std::function<void(RandomEx&)>> twoSamples = {
        [](RandomEx& r) { r.GetSampleForLargeRange(); },
        [](RandomEx& r) { r.NextInt(-2147483648, 2147483647); },
        [](RandomEx& r) { r.NextInt(-1, 2147483647); },  // one past the largest small range
    };
    for (const auto& call : twoSamples) {
        RandomEx r(9), twin(9);
        call(r);
        // The twin throws two samples away, so both generators agree on the next one if the call
        // used exactly two; after one or three they would be compared at different places of the
        // sequence.
        twin.InternalSample();
        twin.InternalSample();
        EXPECT_EQ(r.InternalSample(), twin.InternalSample());
    }
    RandomEx r(9), twin(9);
    // The span here is 2147483647, which an int32_t still holds; starting from -1 it is
    // 2147483648, and two samples are drawn.
    r.NextInt(0, 2147483647);  // the largest small range: one sample
    twin.InternalSample();
    EXPECT_EQ(r.InternalSample(), twin.InternalSample());
}

TEST(RandomEx, BoundsOfTheDerivedValues) {
    RandomEx r(2024);
    bool belowTwo = false;
    for (int i = 0; i < 10000; ++i) {
        float f = r.NextFloat(2, 3);  // q * 3: below 3, and below 2 for q < 2/3
        EXPECT_LT(f, 3.0f);
        EXPECT_GE(f, 0.0f);
        belowTwo |= f < 2.0f;
        // The upper bound is excluded, so 0 is the one possible value between 0 and 1; equal
        // bounds give back that bound.
        EXPECT_EQ(r.NextInt(0, 1), 0);
        EXPECT_EQ(r.NextInt(5, 5), 5);
        int32_t raw = r.NextInt();
        EXPECT_GE(raw, 0);
        EXPECT_LT(raw, RandomEx::MBIG);
        double d = r.NextDouble();
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 1.0);
    }
    EXPECT_TRUE(belowTwo);
}

}  // namespace
