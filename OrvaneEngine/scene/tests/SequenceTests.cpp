/*
 * Checks how a keyframe track turns a time into a value: nodes are added, the time is set, and
 * Value blends between the neighbouring nodes. The first test covers the blend for several value
 * types, the second the cached result, and the third node order and removal. Value sorts the nodes
 * and recomputes when the time moves or a node changes, so the order of these calls decides what
 * the checks see.
 */
#include <gtest/gtest.h>

#include <string>

#include "OrvaneEngine/scene/Sequence/OVSequence.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Quat.h"
#include "Platform/Math/Vector.h"

using namespace OrvaneEngine;
using Platform::Color;
using Platform::Quat;
using Platform::Vec3;

TEST(WorldSequence, EvaluatesTheEngineTypes) {
    OVSequence<Color> ramp;
    EXPECT_TRUE(ramp.Value().ExactEquals(Color(0, 0, 0, 0)));  // transparent black
    // The later node goes in first, so the blend is right only if evaluation sorts by time.
    ramp.AddNode(18, Color(0, 0, 1, 1), false);
    ramp.AddNode(6, Color(1, 0, 0, 1), false);
    ramp.IsLoop = true;
    ramp.Time(30);  // 30 mod 18 = 12, half way
    EXPECT_TRUE(ramp.Value() == Color(0.5f, 0, 0.5f, 1));

    OVSequence<Vec3> v;
    v.AddNode(0, {0, 0, 0}, false);
    v.AddNode(4, {4, 8, 12}, false);
    v.Time(1);
    EXPECT_TRUE(v.Value() == Vec3(1, 2, 3));
    // A time before the first node holds the first value instead of extrapolating.
    v.Time(-3);
    EXPECT_TRUE(v.Value() == Vec3(0, 0, 0));

    // The engine's blend takes the short way round.
    OVSequence<Quat> q;
    Quat end = Quat::AngleAxis(90, Vec3::up);
    q.AddNode(0, Quat::identity, false);
    // The negated quaternion is the same rotation, but blending its raw components from identity
    // would swing the long way.
    q.AddNode(1, Quat{-end.x, -end.y, -end.z, -end.w}, false);
    q.Time(0.5f);
    EXPECT_TRUE(q.Value() == Quat::AngleAxis(45, Vec3::up));

    OVSequence<float> zero;
    zero.IsLoop = true;
    // A lone node at time 0 gives the loop zero length, which must not become a divisor.
    zero.AddNode(0, 4, false);
    zero.Time(3);
    EXPECT_EQ(zero.Value(), 4);

    try {
        OVSequence<double> bad;
        FAIL();
    } catch (const OrvaneEngineCore::NotSupportedException& e) {
        EXPECT_EQ(std::string(e.what()), "Supported Type double!");
    }
}

TEST(WorldSequence, CachesUntilTimeOrNodesChange) {
    OVSequence<float> s;
    s.AddNode(0, 0, false);
    s.AddNode(10, 10, false);
    s.Time(25);
    EXPECT_EQ(s.Value(), 10);
    // Loop flag and live edits are not seen until the time moves or a node changes.
    s.IsLoop = true;
    s.GetNodeList()[1].Value = 20;
    EXPECT_EQ(s.Value(), 10);
    s.Time(25);  // same time: still cached
    EXPECT_EQ(s.Value(), 10);
    // 24 wraps to 4, and 4/10 of the edited 20 is 8.
    s.Time(24);
    EXPECT_EQ(s.Value(), 8);
    s.GetNodeList()[1].Value = 10;
    s.AddNode(0, 0, false);  // replacing marks the track too
    EXPECT_EQ(s.Value(), 4);
}

TEST(WorldSequence, NodeAccessAndRemoval) {
    OVSequence<float> s;
    s.AddNode(10, 1, false);
    s.AddNode(0, 0, false);
    s.AddNode(5, 5, false);
    // GetNode sees the insertion order until the next evaluation sorts.
    EXPECT_EQ(s.GetNode(0).Time, 10);
    s.Time(1);
    s.Value();
    EXPECT_EQ(s.GetNode(0).Time, 0);
    EXPECT_THROW(s.GetNode(3), OrvaneEngineCore::IndexOutOfRangeException);
    EXPECT_THROW(s.GetNode(-1), OrvaneEngineCore::IndexOutOfRangeException);

    s.RemoveNode(7);
    s.RemoveNode(-1);
    EXPECT_EQ(s.GetNodeCount(), 3);
    s.RemoveNode(1);  // the node at 5
    EXPECT_EQ(s.GetNodeCount(), 2);
    // With the node at 5 gone, time 1 lies a tenth of the way from 0 to 1.
    EXPECT_FLOAT_EQ(s.Value(), 0.1f);

    s.ClearNode();
    EXPECT_EQ(s.Value(), 0);
    // The time is still 1, before this node, so its value is held.
    s.AddNode(2, 3, false);
    EXPECT_EQ(s.Value(), 3);
}
