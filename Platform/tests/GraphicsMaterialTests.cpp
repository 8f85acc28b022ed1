// Shaders' declared facts, the shader list and registry, compute kernels and the material's
// value block.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/NameTable.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/IO/Resources.h"
#include "Platform/Threads/Log.h"

using namespace Platform;

namespace {

// Builds from JSON text the shader that the fact and material tests read. Its numbers are repeated
// in the expectations below: queue 2450 as the fallback of Material::renderQueue, a colour default
// with only three numbers, a texture default given as a name. Change one here and the tests that
// read it must change too.
std::shared_ptr<Shader> TestShader() {
    return Shader::FromJson(Json::parse(R"({"name": "Test/Lit", "queue": 2450, "passCount": 2,
        "tags": {"RenderType": "Opaque", "ShadowType": "Cast"}, "clipSpaceKeyword": "DISABLE_MVP",
        "properties": [{"name": "_Color", "type": "Color", "default": [1, 0.5, 0]},
                       {"name": "_Gloss", "type": "Float", "default": 0.25},
                       {"name": "_MainTex", "type": "Texture", "default": "white"}]})"));
}

// The registry is static, so a shader registered by one test would still be found by the next.
// TearDown also runs after a failed ASSERT, which leaves the test body early.
class ShaderRegistryTest : public ::testing::Test {
protected:
    void TearDown() override { ShaderRegistry::Clear(); }
};

}  // namespace

TEST(NameTable, InternsDenseIdsOnce) {
    NameTable t;
    EXPECT_EQ(t.Find("_A"), -1);
    // Ids count up from 0 in order of first sight, so "_A" gets 0, "_B" gets 1, and asking for
    // "_A" again gives 0 without adding an entry.
    EXPECT_EQ(t.ToID("_A"), 0);
    EXPECT_EQ(t.ToID("_B"), 1);
    EXPECT_EQ(t.ToID("_A"), 0);
    EXPECT_EQ(t.NameOf(1), "_B");
    EXPECT_EQ(t.NameOf(7), "");
    EXPECT_EQ(t.size(), 2);
    // The second name is put together at run time and lies at another address, so equal ids show
    // that names are matched by text, not by pointer.
    EXPECT_EQ(Shader::PropertyToID("_Color"), Shader::PropertyToID(std::string("_Col") + "or"));
}

TEST(ShaderFacts, DeclaredPropertiesTagsAndQueue) {
    auto s = TestShader();
    EXPECT_EQ(s->name, "Test/Lit");
    EXPECT_EQ(s->passCount, 2);
    EXPECT_EQ(s->renderQueue, 2450);
    EXPECT_EQ(s->GetTag("RenderType"), "Opaque");
    EXPECT_EQ(s->GetTag("ShadowType"), "Cast");
    // The queue is a member of the JSON, not a tag; a tag that was not declared reads as empty
    // text.
    EXPECT_EQ(s->GetTag("Queue"), "");
    EXPECT_EQ(s->clipSpaceKeyword, "DISABLE_MVP");
    const ShaderProperty* color = s->FindProperty(Shader::PropertyToID("_Color"));
    ASSERT_TRUE(color);
    EXPECT_EQ(color->type, ShaderPropertyType::Color);
    // The default lists only 1, 0.5 and 0; the missing alpha is filled in as 1.
    EXPECT_EQ(color->defaultValue[3], 1.f);
    EXPECT_EQ(s->FindProperty(Shader::PropertyToID("_MainTex"))->defaultTexture, "white");
    // Each row pairs a faulty description with the start of the message it must raise, which names
    // the path of the bad member.
    struct Row {
        const char* json;
        const char* error;
    } rows[] = {
        {R"({"name": ""})", "name: a non-empty text is needed"},
        {R"({"name": "A", "queue": 9000})", "queue: a whole number from 0 to 5000 is needed"},
        {R"({"name": "A", "properties": [{"name": "_X", "type": "Blob"}]})", "properties[0].type: Float, Int"},
        {R"({"name": "A", "properties": [{"name": "_X", "type": "Float"}, {"name": "_X", "type": "Int"}]})",
         "properties[1].name: '_X' is declared twice"},
        {R"({"name": "A", "colour": 1})", "colour: not a member of a shader"},
    };
    for (const auto& r : rows) {
        // ADD_FAILURE records a row that was wrongly accepted and the loop goes on. An exception
        // of another type is not caught here and fails the whole test.
        try {
            Shader::FromJson(Json::parse(r.json));
            ADD_FAILURE() << r.json;
        } catch (const ShaderError& e) {
            // rfind with position 0 can match only at the start: 0 means the message begins with
            // the expected text, whatever follows it.
            EXPECT_EQ(std::string(e.what()).rfind(r.error, 0), 0u) << e.what();
        }
    }
    auto k = ComputeShader::FromJson(Json::parse(R"({"name": "K", "kernels": ["A", "B"]})"));
    // A kernel's index is its place in the declared list, and -1 stands for an unknown name.
    EXPECT_EQ(k->FindKernel("B"), 1);
    EXPECT_EQ(k->FindKernel("C"), -1);
    EXPECT_TRUE(k->HasKernel("A"));
    EXPECT_FALSE(k->HasKernel("C"));
}

TEST_F(ShaderRegistryTest, ListRegistersFirstAndRemoveFallsBackToTheStore) {
    const auto content = std::filesystem::path(ORVANE_SOURCE_DIR) / "content";
    std::ifstream listFile(content / "shaders.json");
    const auto list = Json::parse(listFile);
    // The expected count comes from parsing the same list separately, so adding a shader to it
    // needs no change here.
    EXPECT_EQ(ShaderRegistry::LoadList((content / "shaders.json").string()), int(list["shaders"].size()));
    EXPECT_TRUE(Shader::Find("OrvaneEngine/Terrain/TerrainSplatLodMap"));
    auto prez = Shader::Find("OrvaneEngine/Plant/OrvanePlantsPreZ");
    ASSERT_TRUE(prez);
    EXPECT_EQ(prez->renderQueue, 1900);
    // Remove tells whether there was an entry to take out, so the second call for the same name
    // gives false.
    EXPECT_TRUE(ShaderRegistry::Remove("OrvaneEngine/Plant/OrvanePlantsPreZ"));
    EXPECT_FALSE(ShaderRegistry::Remove("OrvaneEngine/Plant/OrvanePlantsPreZ"));
    Resources::SetRoot(content / "Resources");
    // Neither the registry nor the resource root set above yields the removed shader.
    EXPECT_FALSE(Shader::Find("OrvaneEngine/Plant/OrvanePlantsPreZ"));
    // The root is static too and the fixture clears only the registry, so it is put back by hand.
    Resources::SetRoot({});
    LogCapture log;
    EXPECT_EQ(ShaderRegistry::LoadList((content / "missing.json").string()), 0);
    EXPECT_TRUE(log.Contains("missing.json: no such file"));
}

TEST(MaterialValues, ByNameAndByIdAgree) {
    Material m(TestShader());
    const int gloss = Shader::PropertyToID("_Gloss");
    m.SetFloat("_Gloss", 0.75f);
    EXPECT_EQ(m.GetFloat(gloss), 0.75f);
    m.SetFloat(gloss, 0.5f);
    EXPECT_EQ(m.GetFloat("_Gloss"), 0.5f);
    EXPECT_EQ(m.GetInt("_Gloss"), 0);  // another type reads as zero
    m.SetInt("_Gloss", 3);             // and setting re-types it
    EXPECT_EQ(m.GetInt(gloss), 3);
    // The slot now holds an Int, so a float read gives neither 3 nor the earlier 0.5.
    EXPECT_EQ(m.GetFloat(gloss), 0.f);
    m.SetColor("_Color", {1, 0, 0, 1});
    m.SetVector("_V", {1, 2, 3, 4});
    Mat4 mat = Mat4::identity;
    // Makes the matrix differ from identity, so a getter that returned a plain identity would
    // fail.
    mat(0, 3) = 5;
    m.SetMatrix("_M", mat);
    m.SetFloatArray("_Arr", {1, 2, 3});
    m.SetVectorArray("_VArr", {{1, 2, 3, 4}, {5, 6, 7, 8}});
    m.SetFloatArray("_Arr", {9, 8});  // re-sized: the others keep their values
    m.SetTextureScale("_MainTex", {2, 3});
    m.SetTextureOffset("_MainTex", {0.5f, 0});
    EXPECT_EQ(m.GetColor(Shader::PropertyToID("_Color")).r, 1.f);
    EXPECT_EQ(m.GetVector("_V").w, 4.f);
    EXPECT_EQ(m.GetMatrix("_M"), mat);
    EXPECT_EQ(m.GetFloatArray("_Arr"), (std::vector<float>{9, 8}));
    // Set before "_Arr" shrank from three values to two, so a value lost or shifted by that change
    // would show here.
    ASSERT_EQ(m.GetVectorArray("_VArr").size(), 2u);
    EXPECT_EQ(m.GetVectorArray("_VArr")[1].x, 5.f);
    EXPECT_EQ(m.GetTextureScale("_MainTex"), Vec2(2, 3));
    EXPECT_EQ(m.GetTextureOffset("_MainTex"), Vec2(0.5f, 0));
    EXPECT_EQ(m.GetTextureScale("_Other"), Vec2(1, 1));
    // Setting scale and offset gives the material no texture, and neither does the shader's
    // default name "white".
    EXPECT_FALSE(m.GetTexture("_MainTex"));
    EXPECT_EQ(m.GetMatrix("_Missing"), Mat4{});
    // A copy is a snapshot.
    Material snapshot = m;
    m.SetFloat("_Gloss", 9.f);
    EXPECT_EQ(snapshot.GetFloat("_Gloss"), 0.f);
    EXPECT_EQ(snapshot.GetInt("_Gloss"), 3);
    Material other;
    other.CopyPropertiesFromMaterial(m);
    // The copy carries values over even though this material has no shader to declare them.
    EXPECT_EQ(other.GetFloat("_Gloss"), 9.f);
    EXPECT_EQ(other.GetMatrix("_M"), mat);
}

TEST(MaterialValues, DeclaredPropertiesKeywordsQueueAndChanges) {
    Material m(TestShader());
    EXPECT_TRUE(m.HasProperty("_Gloss"));
    EXPECT_FALSE(m.HasProperty("_V"));
    EXPECT_FALSE(Material("Test/Lit").HasProperty("_Gloss"));  // no shader, nothing declared
    m.EnableKeyword("_Z");
    m.EnableKeyword("_A");
    m.EnableKeyword("_M");
    m.EnableKeyword("_A");
    m.DisableKeyword("_M");
    // Enabled as Z, A, M, A with M then disabled: the list comes back sorted and holds "_A" once.
    EXPECT_EQ(m.shaderKeywords(), (std::vector<std::string>{"_A", "_Z"}));
    EXPECT_TRUE(m.IsKeywordEnabled("_Z"));
    EXPECT_FALSE(m.IsKeywordEnabled("_M"));
    EXPECT_EQ(m.renderQueue(), 2450);  // -1: the shader's
    m.renderQueue(3000);
    EXPECT_EQ(m.renderQueue(), 3000);
    m.renderQueue(-1);
    EXPECT_EQ(m.renderQueue(), 2450);
    // With neither a shader nor a queue of its own, a material answers 2000.
    EXPECT_EQ(Material().renderQueue(), 2000);
    // Taken as a starting point because the calls above may have counted as well; only the
    // difference of three is checked.
    const uint64_t before = m.changeCount();
    m.SetFloat("_Gloss", 1.f);
    m.SetFloat("_Gloss", 1.f);  // equal values count too
    m.SetFloat(Shader::PropertyToID("_Gloss"), 1.f);
    EXPECT_EQ(m.changeCount(), before + 3);
    m.SetFloat(-1, 2.f);  // a bad id is no property
    EXPECT_EQ(m.GetFloat(-1), 0.f);
    EXPECT_FALSE(m.enableInstancing);
}
