#pragma once
// The scan step: one circle query of the quadtree per entity group around the streaming centre.
// Entities entering a circle are handed to the assembler for loading, entities that no group
// found this step are handed back for release. Scan thread.
#include <memory>
#include <vector>

#include "OrvaneEngine/scene/Config/OVSceneConfig.h"
#include "OrvaneScene/EntityAssembler.h"

namespace OrvaneEngine {

using GroupInfo = std::vector<std::shared_ptr<EntityGroup>>;

class EntityScanner {
public:
    class EntityScannerGroup {
    public:
        static constexpr size_t InitialCapacity = 128;

        EntityScannerGroup();

        uint32_t mask = 0;
        float scanRadius = 0;
        bool visible = true;
        std::shared_ptr<EntityGroup> groupData;
        // The lists hold the entities themselves, so one whose block was released meanwhile
        // stays alive until this group has let it go.
        std::vector<std::shared_ptr<OVEntity>> m_Buffer1;
        std::vector<std::shared_ptr<OVEntity>> m_Buffer2;

        // Hands every entity of both lists that is still wanted back for release.
        void Clear(EntityAssembler* assembler);
    };

    EntityScanner(OrvaneEngineCore::QuadTree* quadtree, EntityAssembler* assembler);

    OrvaneEngineCore::QuadTree* m_pQuadtree;
    EntityAssembler* m_pAssembler;
    int32_t m_iCounter = 0;
    OrvaneEngineCore::CircleQueryObject m_Circle;
    float m_fScanRadiusScale = 1;
    std::vector<EntityScannerGroup> m_ScannerGroup;

    void SetGroupInfo(const GroupInfo* info);
    void SetScanRadiusScale(float fScale) { m_fScanRadiusScale = fScale; }
    void Scan(float x, float z, float fShowRadius);

private:
    void ScanGroup(EntityScannerGroup& group);
    // The query's raw hits, reused every step.
    std::vector<OrvaneEngineCore::QuadTreeObject*> m_Hits;
};

}  // namespace OrvaneEngine
