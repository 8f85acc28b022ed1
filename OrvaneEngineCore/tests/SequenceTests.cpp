#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Math/OVQuaternion.h"
#include "OrvaneEngineCore/Math/OVVector3.h"
#include "OrvaneEngineCore/Sequence/OVSequence.h"

using namespace OrvaneEngineCore;

namespace {
float At(OVSequence<float>& s, float t) {
    s.Time(t);
    return s.Value();
}
}  // namespace

TEST(CoreSequence, EvaluatesClampsAndLoops) {
    OVSequence<float> empty;
    EXPECT_EQ(At(empty, 3), 0);

    OVSequence<float> one;
    one.AddNode(5, 7, false);
    for (float t : {-10.0f, 5.0f, 100.0f}) EXPECT_EQ(At(one, t), 7) << t;

    OVSequence<float> s;
    s.AddNode(6, 60, false);
    s.AddNode(18, 180, false);
    struct Row {
        bool loop;
        float t;
        float value;
    };
    for (const Row& r : {Row{false, 0, 60}, Row{false, 12, 120}, Row{false, 30, 180}, Row{false, 9, 90},
                         Row{true, 30, 120},   // 30 mod 18 = 12
                         Row{true, 20, 60},    // 2, clamped to the first node
                         Row{true, -14, 60},   // -14 stays negative, clamped
                         Row{true, 18, 60}}) { // 18 mod 18 = 0
        s.IsLoop = r.loop;
        EXPECT_FLOAT_EQ(At(s, r.t), r.value) << r.loop << " " << r.t;
    }

    // A looping track whose last node is at 0 has no period: it is not wrapped (no NaN).
    OVSequence<float> zero;
    zero.IsLoop = true;
    zero.AddNode(0, 4, false);
    EXPECT_EQ(At(zero, 3), 4);
    zero.AddNode(-2, 2, false);
    EXPECT_FLOAT_EQ(At(zero, -1), 3);
    EXPECT_FALSE(std::isnan(At(zero, 5)));
}

TEST(CoreSequence, NodesReplaceSortAndSurviveClear) {
    OVSequence<float> s;
    s.AddNode(10, 1, false);
    s.AddNode(0, 0, false);
    s.AddNode(5, 9, false);
    // Before evaluation the nodes keep their insertion order.
    auto data = s.GetData();
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[0].Time, 10);
    EXPECT_FLOAT_EQ(At(s, 7.5f), 5);
    EXPECT_EQ(s.GetData()[0].Time, 0);

    s.AddNode(5, 3, false);  // same time: replaced in place
    EXPECT_EQ(s.GetNodeCount(), 3);
    EXPECT_FLOAT_EQ(At(s, 5), 3);

    // Nodes with equal times (written through the live list) give weight 0 for their segment.
    EXPECT_FLOAT_EQ(At(s, 7), 2.2f);  // the search now starts at the node at 5
    s.Elements.insert(s.Elements.begin() + 2, {5, 7});
    EXPECT_FLOAT_EQ(At(s, 5), 3);

    // The search index left at 9 is halved back into a shorter list.
    OVSequence<float> long_;
    for (int i = 0; i < 10; ++i) long_.AddNode(static_cast<float>(i), static_cast<float>(i * 10), true);
    EXPECT_EQ(At(long_, 9), 90);
    long_.ClearNode();
    EXPECT_EQ(long_.Value(), 0);
    EXPECT_EQ(long_.GetNodeCount(), 0);
    long_.AddNode(0, 1, false);
    long_.AddNode(1, 2, false);
    long_.AddNode(2, 4, false);
    for (float t : {2.0f, 0.5f, 1.5f, 0.0f}) EXPECT_FLOAT_EQ(At(long_, t), t <= 1 ? 1 + t : 2 + (t - 1) * 2) << t;

    // forceSort sorts at once; NaN times sort first.
    OVSequence<float> n;
    n.AddNode(3, 3, false);
    n.AddNode(std::numeric_limits<float>::quiet_NaN(), 0, false);
    n.AddNode(1, 1, true);
    EXPECT_TRUE(std::isnan(n.GetData()[0].Time));
    EXPECT_EQ(n.GetData()[1].Time, 1);
}

TEST(CoreSequence, ValueTypesAndInterpolators) {
    OVSequence<OVVector3d> v;
    v.AddNode(0, {0, 0, 0}, false);
    v.AddNode(2, {2, 4, -6}, false);
    v.Time(0.5f);
    EXPECT_TRUE(v.Value() == OVVector3d(0.5, 1, -1.5));

    OVSequence<OVQuaternion> q;
    OVQuaternion end = OVQuaternion::FromAngleAxis({0, 1, 0}, 2.0);
    q.AddNode(0, OVQuaternion::Identity, false);
    q.AddNode(1, end, false);
    q.Time(0.5f);
    EXPECT_TRUE(q.Value() == OVQuaternion::FromAngleAxis({0, 1, 0}, 1.0));
    // The far end is not flipped: the blend runs the long way.
    OVSequence<OVQuaternion> far;
    far.AddNode(0, OVQuaternion::Identity, false);
    far.AddNode(1, -end, false);
    far.Time(0.5f);
    EXPECT_TRUE(far.Value() == OVQuaternion::Slerp(OVQuaternion::Identity, -end, 0.5, false));
    EXPECT_FALSE(far.Value() == q.Value());

    EXPECT_EQ(InterpolatorFactory::Create<int>(), nullptr);
    try {
        OVSequence<int> bad;
        FAIL();
    } catch (const NotSupportedException& e) {
        EXPECT_EQ(std::string(e.what()), "Supported Type int!");
    }
    // A given interpolator serves any type; a derived generator can add one.
    struct IntLerp : ISequenceInterpolator<int> {
        int Lerp(const int& a, const int& b, float w) override { return a + static_cast<int>((b - a) * w); }
    };
    OVSequence<int> ints(std::make_shared<IntLerp>());
    ints.AddNode(0, 0, false);
    ints.AddNode(10, 100, false);
    ints.Time(5);
    EXPECT_EQ(ints.Value(), 50);
    struct WithInt : InterpolatorGenerator {
        SequenceDetail::ErasedInterpolator CreateFor(const std::type_info& t) override {
            if (t == typeid(int)) return SequenceDetail::Erase<ISequenceInterpolator<int>, IntLerp>();
            return InterpolatorGenerator::CreateFor(t);
        }
    };
    auto saved = InterpolatorFactory::Generator;
    InterpolatorFactory::Generator = std::make_shared<WithInt>();
    EXPECT_NO_THROW(OVSequence<int>());
    EXPECT_NE(InterpolatorFactory::Create<float>(), nullptr);
    InterpolatorFactory::Generator = saved;
}

TEST(CoreSequence, ReadsReflectEditsAtOnce) {
    // The core form recomputes on every read while it has nodes.
    OVSequence<float> s;
    s.AddNode(0, 0, false);
    s.AddNode(10, 10, false);
    s.Time(25);
    EXPECT_EQ(s.Value(), 10);
    s.IsLoop = true;
    EXPECT_EQ(s.Value(), 5);
    s.Elements[1].Value = 20;
    EXPECT_EQ(s.Value(), 10);
}
