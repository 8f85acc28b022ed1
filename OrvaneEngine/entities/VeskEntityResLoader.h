#pragma once
// The entity loader of a world: reads block files (on the scan thread), requests and counts the
// templates of entities through the engine I/O, and keeps the instancing group buffers of
// instanced templates until 5 s after their last entity has gone. Main thread unless noted.
//
// Template counts: a record's Count is one per entity that holds or awaits the template. A load
// is matched to its record by a load number, so a completion for a record that was dropped (or
// replaced) only gives its reference back. Every reference taken is given back exactly once.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "OrvaneEngine/entities/InstancingGroupBuffer.h"
#include "OrvaneEngine/scene/Config/OVSceneConfig.h"
#include "OrvaneEngine/scene/IO/IEngineIO.h"
#include "OrvaneScene/EntityResLoader.h"
#include "Platform/IO/BinaryReader.h"
#include "Platform/IO/BinaryWriter.h"

namespace OrvaneEngine {

using CreateEntityByTypeHandler = std::function<std::shared_ptr<OVEntity>(uint8_t nType)>;

// Blocks in the older field-by-name form. Until their reader is installed each such block logs one
// warning and yields no entities.
class SceneResourcesManagerUtils {
public:
    static std::function<std::shared_ptr<EntityList>(const MapBlockData&)> legacyReader;
    static std::shared_ptr<EntityList> LoadBlockEntityData(const MapBlockData& blockData);
};

class VeskEntityResLoader : public EntityResLoader {
public:
    static constexpr const char* kVer20191031 = "Ver20191031";
    static constexpr const char* kVer20190911 = "Ver20190911";
    static constexpr int kRecordBytes20191031 = 46;
    static constexpr int kRecordBytes20190911 = 49;

    struct ObjectCount {
        std::shared_ptr<Platform::Object> obj;
        bool Loaded = false;
        int32_t Count = 0;
        // The load that made the record; its completion is matched by it.
        uint64_t loadId = 0;
    };

    static CreateEntityByTypeHandler hCreateEntityByType;
    // Writes a block file under the project's resource folder; installed by the authoring library
    // in the editor. False when refused or failed (it logs why).
    static std::function<bool(const std::string& path, const std::vector<uint8_t>& bytes)> editorBlockWriter;

    // Without GPU instancing every kind becomes a plain object.
    VeskEntityResLoader();
    VeskEntityResLoader(std::string blockPath, float impostorDistance, Platform::Ref<Platform::SceneObject> root,
                        std::shared_ptr<EntityConfig> config);
    ~VeskEntityResLoader() override;

    std::string m_strBlockPath;
    Platform::Ref<Platform::SceneObject> m_Root;
    float m_fImpostorDistance = 600;
    std::shared_ptr<IEngineIO> m_pEngineIO;
    std::map<std::string, ObjectCount> ResObjectDictionary;
    // Answers owed per template on its way, in request order (an entity asked twice is listed
    // twice, counted once).
    std::map<std::string, std::vector<std::shared_ptr<OVEntity>>> LoadingObjectDictionary;
    std::map<std::string, std::shared_ptr<InstancingGroupBuffer>> dictInstancingGroup;
    std::deque<std::shared_ptr<InstancingGroupBuffer>> listInstancingGroupUnload;
    std::shared_ptr<EntityConfig> entityConfig;

    void SetImpostorDistance(float fDis) { m_fImpostorDistance = fDis; }
    void SetFilePath(const std::string& path) { m_strBlockPath = path; }
    const std::string& GetFilePath() const { return m_strBlockPath; }
    void SetRoot(const Platform::Ref<Platform::SceneObject>& root) { m_Root = root; }
    void SetEntityConfig(std::shared_ptr<EntityConfig> config) { entityConfig = std::move(config); }

    // Main thread: the block's file through the engine I/O; the callback gets the bytes, copied
    // out before the asset is given back (none when the file is missing or empty).
    void LoadBlock(const std::shared_ptr<MapBlock>& block, const BlockDataCallBack& callback) override;
    // At most one block requested and one released per frame, then the waiting buffers.
    void Update(float deltaTime) override;

    // An entity without a path settles at once without a template. A template already loaded
    // answers inside the call.
    void LoadEntityAsync(const std::shared_ptr<OVEntity>& entity, const std::string& resPath) override;
    // An entity released while its template is on its way: gives its count back; it is answered
    // on arrival but not given the template.
    void CancelEntityLoad(const OVEntity* entity, const std::string& resPath);
    // An entity that received its template (or the failed load's null) lets it go: the count is
    // given back once, and only by an entity that holds it (so nothing after ClearAll).
    void ReleaseEntityAsset(const OVEntity* entity, const std::string& resPath);
    void UnLoadEntityAsset(const std::string& resPath) override;
    std::shared_ptr<InstancingGroupBuffer> GetInstancingGroup(const std::string& resPath);
    const std::map<std::string, std::shared_ptr<InstancingGroupBuffer>>& GetAllInstancingGroup() const {
        return dictInstancingGroup;
    }
    void UpdateInstancingGroupUnload(float deltaTime);
    void ClearAll() override;
    int32_t GetLayerByConfig(uint8_t GroupID, int32_t layer) const;
    float GetImpostorDistance(uint8_t GroupID) const;
    static void ChangeInstancing(const Platform::Ref<Platform::SceneObject>& go);

    // Block files. Scan thread.
    std::shared_ptr<EntityList> DealBlockData(const MapBlockData& blockData) override;
    std::shared_ptr<EntityList> LoadBlock_Ver20191031(const MapBlockData& blockData, Platform::BinaryReader& reader);
    std::shared_ptr<EntityList> LoadBlock_Ver20190911(const MapBlockData& blockData, Platform::BinaryReader& reader);
    // Nothing without bytes; empty for another version or no entities.
    static std::optional<std::vector<std::string>> GetResPath(const MapBlockData& blockData);
    // Editor only, through the authoring library's writer.
    void SaveBlock(const std::shared_ptr<MapBlock>& block) override;
    static void SaveBlock_Ver20191031(const MapBlock& block, Platform::BinaryWriter& writer);
    static void SaveBlock_Ver20190911(const MapBlock& block, Platform::BinaryWriter& writer);
    // The file SaveBlock writes, relative to the project's resource folder.
    static std::string BlockFileName(const std::string& folder, int32_t u, int32_t v);

private:
    std::shared_ptr<EntityList> ReadBlock(const MapBlockData& blockData, Platform::BinaryReader& reader, bool v20191031);
    static void SaveRecords(const MapBlock& block, Platform::BinaryWriter& writer, bool v20191031);
    void OnTemplateLoaded(const std::string& path, uint64_t loadId, const std::shared_ptr<Platform::Object>& asset,
                          const std::string& assetName);

    // Per template on its way: the entities counted for it, and the load whose answers
    // LoadingObjectDictionary holds. Per loaded template: the entities holding it.
    std::map<std::string, std::unordered_set<const OVEntity*>> m_Awaiting;
    std::map<std::string, uint64_t> m_LoadUnderWay;
    std::map<std::string, std::unordered_set<const OVEntity*>> m_Holders;
    // Answers of loads started before ClearAll whose path was requested again since.
    std::map<uint64_t, std::vector<std::shared_ptr<OVEntity>>> m_StaleAnswers;
    uint64_t m_nextLoadId = 1;
    // Shared with completions, which may outlive the loader.
    std::shared_ptr<VeskEntityResLoader*> m_self = std::make_shared<VeskEntityResLoader*>(this);
};

}  // namespace OrvaneEngine
