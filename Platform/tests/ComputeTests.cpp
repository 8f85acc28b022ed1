/*
 * Checks compute work from end to end: buffers are filled, a kernel program reads and writes them,
 * and the results are read back. The kernel programs are plain C++ callbacks, registered under a
 * shader name and a kernel name. Dispatch looks the callback up, runs it before returning and adds
 * an entry to the current frame record, which the tests then inspect. The last test carries a
 * kernel's output on into a pass program through a material. The fixture resets the player,
 * application and device around each test, because the registries, the live buffer count and the
 * record are shared static state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/Graphics/Compute.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Graphics.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/TestClock.h"

using namespace Platform;

namespace {

// Kernel 0 is AddCS and kernel 1 is Unbound. The tests register a program for AddCS alone, so
// kernel 1 serves as the case of a valid index with nothing to run.
struct ComputeTest : ::testing::Test {
    TestClock clock;
    std::shared_ptr<ComputeShader> cs;
    void SetUp() override {
        Player::Reset();
        Application::Reset();
        GraphicsDevice::Reset();
        GraphicsDevice::SetRecordMode(RecordMode::Full);
        Player::Step(0.02);  // a record of its own
        cs = std::make_shared<ComputeShader>();
        cs->name = "Test/Add";
        cs->kernels = {"AddCS", "Unbound"};
    }
    void TearDown() override {
        // Registered callbacks capture locals of the test body by reference, so they have to be
        // dropped before another test dispatches the same shader and kernel names.
        ComputePrograms::Clear();
        ShaderPrograms::Clear();
        GraphicsDevice::Reset();
        Player::Reset();
        Application::Reset();
    }
};

}  // namespace

TEST_F(ComputeTest, BuffersCopyWholeDataRefuseOverrunsAndCountWhatIsLive) {
    // The count covers the whole process, so each check is relative to this starting value.
    const int before = ComputeBuffer::liveCount();
    {
        // Four elements of 8 bytes make 32 bytes, which is 8 floats.
        auto b = std::make_shared<ComputeBuffer>(4, 8);
        EXPECT_EQ(ComputeBuffer::liveCount(), before + 1);
        std::vector<float> got;
        b->GetData(got);
        EXPECT_EQ(got, std::vector<float>(8, 0.f));  // zero when made
        b->SetData(std::vector<float>{1, 2, 3});
        b->GetData(got);
        EXPECT_EQ(got, (std::vector<float>{1, 2, 3, 0, 0, 0, 0, 0}));
        LogCapture log;
        // Nine floats need 36 bytes and the buffer has 32. The write is refused as a whole, not
        // cut to fit, so element 0 stays 1.
        b->SetData(std::vector<float>(9, 5.f));
        EXPECT_EQ(log.Count(LogType::Error), 1u);
        b->GetData(got);
        EXPECT_EQ(got[0], 1.f);  // an overrun writes nothing
        b->Release();
        EXPECT_EQ(ComputeBuffer::liveCount(), before);
        b->Release();  // twice: counted once
        EXPECT_EQ(ComputeBuffer::liveCount(), before);
        b->GetData(got);
        EXPECT_TRUE(got.empty());
        // Two buffers reach the end of the scope, one released by hand and one still live. Only
        // the live one may lower the count, or the final check would see one too few.
        auto kept = std::make_shared<ComputeBuffer>(1, 4);
        EXPECT_EQ(ComputeBuffer::liveCount(), before + 1);
    }
    EXPECT_EQ(ComputeBuffer::liveCount(), before);  // destruction releases
}

TEST_F(ComputeTest, DispatchRunsTheProgramAtOnceInCallOrderThreadsXFastest) {
    std::vector<std::vector<uint32_t>> order;
    // Groups of 2 by 2 threads, dispatched as 2 by 2 groups, cover x and y from 0 to 3: one thread
    // for each of the 16 floats.
    ComputePrograms::Register("Test/Add", "AddCS", 2, 2, 1, [&](KernelArgs& a, const int groups[3]) {
        ComputeBuffer* in = a.Buffer("src");
        ComputeBuffer* out = a.Buffer("dst");
        const int width = a.Int("width");
        const float add = a.Float("add");
        a.ForEachThread(groups, [&](uint32_t x, uint32_t y, uint32_t z) {
            // Six entries are enough to show the order: x runs across the full dispatch width of
            // 4, crossing the group border, before y moves on. The second dispatch finds the list
            // full and adds nothing.
            if (order.size() < 6) order.push_back({x, y, z});
            const size_t i = y * static_cast<uint32_t>(width) + x;
            if (in && out && i < out->floatCount()) out->floats()[i] = in->floats()[i] + add;
        });
    });
    uint32_t gx = 0, gy = 0, gz = 0;
    cs->GetKernelThreadGroupSizes(0, gx, gy, gz);
    EXPECT_EQ(std::vector<uint32_t>({gx, gy, gz}), std::vector<uint32_t>({2, 2, 1}));
    cs->GetKernelThreadGroupSizes(1, gx, gy, gz);
    EXPECT_EQ(std::vector<uint32_t>({gx, gy, gz}), std::vector<uint32_t>({1, 1, 1}));  // no program

    auto a = std::make_shared<ComputeBuffer>(16, 4);
    auto b = std::make_shared<ComputeBuffer>(16, 4);
    a->name = "a";
    b->name = "b";
    std::vector<float> start(16);
    for (int i = 0; i < 16; ++i) start[static_cast<size_t>(i)] = static_cast<float>(i);
    a->SetData(start);
    cs->SetInt("width", 4);
    cs->SetFloat("add", 10.f);
    cs->SetBuffer(0, "src", a);
    cs->SetBuffer(0, "dst", b);
    cs->Dispatch(0, 2, 2, 1);
    // The second dispatch reads what the first wrote.
    cs->SetBuffer(0, "src", b);
    cs->SetBuffer(0, "dst", a);
    // Changed between the dispatches on purpose: the first record entry must still show 10 and the
    // second 0.5.
    cs->SetFloat("add", 0.5f);
    cs->Dispatch(0, 2, 2, 1);
    cs->Dispatch(1, 3, 1, 1);  // no program: recorded only

    EXPECT_EQ(order, (std::vector<std::vector<uint32_t>>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
    std::vector<float> got;
    a->GetData(got);
    // Element 7 goes from 7 to 17 in b, then back to a as 17.5. A dispatch that was put off would
    // have seen the swapped buffers and the later value of add.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], static_cast<float>(i) + 10.5f) << i;

    const auto d = GraphicsDevice::record().Dispatches();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_TRUE(d[0]->ran);
    EXPECT_FALSE(d[2]->ran);
    EXPECT_EQ(d[2]->kernel, 1);
    EXPECT_EQ(std::vector<int>(d[2]->groups, d[2]->groups + 3), std::vector<int>({3, 1, 1}));
    EXPECT_EQ(GraphicsDevice::record().NameOf(d[0]->source), "Test/Add");
    ASSERT_NE(d[0]->FindBound("add"), nullptr);
    EXPECT_EQ(d[0]->FindBound("add")->f[0], 10.f);  // as bound at that dispatch
    EXPECT_EQ(d[1]->FindBound("add")->f[0], 0.5f);
    EXPECT_EQ(d[0]->FindBound("width")->i, 4);
    EXPECT_EQ(GraphicsDevice::record().NameOf(d[0]->FindBound("src")->object), "a");
    EXPECT_EQ(GraphicsDevice::record().NameOf(d[1]->FindBound("src")->object), "b");
    EXPECT_EQ(d[2]->FindBound("src"), nullptr);  // buffers are per kernel
    EXPECT_EQ(GraphicsDevice::record().counts().dispatches, 3);
    EXPECT_NE(GraphicsDevice::record().Canonical().find("Dispatch Test/Add#1 kernel 0 groups 2 2 1"), std::string::npos)
        << GraphicsDevice::record().Canonical();
}

TEST_F(ComputeTest, BadKernelsAndGroupCountsAreRefusedWithOneError) {
    int runs = 0;
    ComputePrograms::Register("Test/Add", "AddCS", 8, 8, 1, [&](KernelArgs&, const int*) { ++runs; });
    // Columns are kernel, then groups in x, y and z. Kernels -1 and 2 lie outside the two that
    // exist; the other rows have a zero or negative group count.
    const int rows[][4] = {{-1, 1, 1, 1}, {2, 1, 1, 1}, {0, 0, 1, 1}, {0, 1, -3, 1}, {0, 1, 1, 0}};
    for (const auto& r : rows) {
        LogCapture log;
        cs->Dispatch(r[0], r[1], r[2], r[3]);
        EXPECT_EQ(log.Count(LogType::Error), 1u) << r[0] << r[1] << r[2] << r[3];
    }
    EXPECT_EQ(runs, 0);
    // A refused dispatch leaves no entry, unlike a valid kernel without a program, which is
    // recorded with ran set to false.
    EXPECT_TRUE(GraphicsDevice::record().Dispatches().empty());
    LogCapture log;
    cs->SetBuffer(-1, "src", std::make_shared<ComputeBuffer>(1, 4));
    cs->SetTexture(5, "tex", nullptr);
    EXPECT_EQ(log.Count(LogType::Error), 2u);
}

TEST_F(ComputeTest, KernelsWriteTexelsThatPassProgramsReadWithMaterialBuffers) {
    auto rt = std::make_shared<RenderTexture>(4, 4, 0, RenderTextureFormat::ARGBFloat);
    rt->filterMode = FilterMode::Point;
    rt->wrapMode = TextureWrapMode::Repeat;
    ASSERT_TRUE(rt->Create());
    // One group of 4 by 4 threads covers the whole target, and each texel stores its own
    // coordinates, so a misplaced write shows up as a wrong value.
    ComputePrograms::Register("Test/Add", "AddCS", 4, 4, 1, [](KernelArgs& a, const int groups[3]) {
        RenderTexture* t = a.Texture("tex");
        a.ForEachThread(groups, [&](uint32_t x, uint32_t y, uint32_t) {
            t->SetTexel(0, static_cast<int>(x), static_cast<int>(y), Vec4(static_cast<float>(x), static_cast<float>(y), 0, 1));
        });
    });
    cs->SetTexture(0, "tex", rt);
    cs->Dispatch(0, 1, 1, 1);
    // Texels are stored row by row: x 3, y 2 is index 11.
    EXPECT_EQ(rt->Texels()[static_cast<size_t>(2 * 4 + 3)].x, 3.f);
    EXPECT_EQ(rt->Texels()[static_cast<size_t>(2 * 4 + 3)].y, 2.f);

    auto shader = std::make_shared<Shader>();
    shader->name = "Test/Scale";
    auto mat = std::make_shared<Material>(shader);
    auto factors = std::make_shared<ComputeBuffer>(16, 4);
    factors->SetData(std::vector<float>(16, 3.f));
    mat->SetBuffer("_Factors", factors);
    mat->SetTexture("_Src", rt);
    EXPECT_EQ(mat->GetBuffer("_Factors"), factors.get());
    EXPECT_EQ(mat->GetBuffer("_Other"), nullptr);
    // The program runs once per output texel and finds both inputs through the material, which is
    // why the blit below can pass no source.
    ShaderPrograms::RegisterPass("Test/Scale", 0, [](const PassTexel& t) {
        auto* src = dynamic_cast<RenderTexture*>(t.material->GetTexture("_Src").get());
        const float f = t.material->GetBuffer("_Factors")->floats()[t.y * 4 + t.x];
        const Vec4 v = src->Texels()[static_cast<size_t>(t.y * 4 + t.x)];
        return Vec4(v.x * f, v.y * f, 0, 1);
    });
    auto out = std::make_shared<RenderTexture>(4, 4, 0, RenderTextureFormat::ARGBFloat);
    Graphics::Blit(nullptr, out, mat, 0);
    // Whatever row order the device uses, the pass read the kernel's texel at its own position.
    const Vec4 v = out->Texels()[static_cast<size_t>(1 * 4 + 2)];
    // Index 6 is x 2, y 1, so the kernel wrote (2, 1) and the pass has to give (6, 3).
    const Vec4 s = rt->Texels()[static_cast<size_t>(1 * 4 + 2)];
    EXPECT_EQ(v.x, s.x * 3.f);
    EXPECT_EQ(v.y, s.y * 3.f);
}
