#pragma once
// The river manager's entry for one river: its file record, the live river while a terrain
// block holding it is loaded, and those blocks. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvaneEngine/water/River.h"
#include "OrvaneEngine/water/RiverConfig.h"

namespace OrvaneEngine {

class RiverManager;

class RiverInfo {
public:
    struct BlockState {
        int64_t nBlockID = 0;
        bool bVisible = false;
    };
    // Nodes at or past this magnitude (or not finite) are dropped: they would reach the strips
    // and the block ids.
    static constexpr float kMaxCoordinate = 1e9f;

    int32_t nID = -1;
    int32_t nVer = 2;
    std::shared_ptr<RiverConfig::RiverData> pData;
    Platform::Ref<River> pRiver;
    std::vector<BlockState> m_listBlock;

    std::string GetName() const;
    Platform::Ref<River> Create(RiverManager* manager, const Platform::Ref<Platform::SceneObject>& parent);
    void DealNodeFile();
    void SaveData(bool bSaveBit);
    static std::optional<std::vector<int32_t>> GetSpecialList(const std::u16string& chars, char16_t c);
    int32_t GetBlockIndex(int64_t id) const;
    void LoadBlock(int64_t id);
    void SetBlockVisible(int64_t id, bool visible);
    void DestroyBlock(int64_t id);
    void CopyFrom(const RiverInfo& src);
    void CopyNode(const RiverInfo& src);

private:
    // The look of pData through the river's setters in creation order (name aside).
    void ApplyLook(River& river);
};

}  // namespace OrvaneEngine
