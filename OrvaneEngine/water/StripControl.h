#pragma once
// What the river and road editing aids share: one sphere per node under the control object, a
// line through the samples, and carrying sphere moves back into the owner. Owner-specific parts
// (object name, how a bare node is added, the owner's mesh list) come from the derived control.
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Graphics/LineRenderer.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class TerrainUtil;

// Derived provides, to this base only: kObjectName, StripOwner(), AddDefaultOwnerNode(pos) and
// SetOwnerMeshObj(list). Members are instantiated in the derived control's source file.
template <class Derived, class Owner, class Node>
class StripControl : public std::enable_shared_from_this<Derived> {
public:
    using SceneRef = Platform::Ref<Platform::SceneObject>;

    SceneRef m_pCtlObj;
    Platform::Ref<Platform::LineRenderer> m_lineRender;
    std::shared_ptr<Platform::Material> m_pMaterial;
    std::vector<Platform::Ref<Node>> m_listNode;
    Platform::Vec3 m_nodeOffect{0, 0.5f, 0};
    float m_fScale = 1;

    Platform::Ref<Node> CreateNode(const Platform::Vec3& position, int32_t nSegment);
    void InsertNode(int32_t index, int32_t nSegment);
    void RemoveNode(int32_t index);
    Platform::Ref<Node> GetNode(int32_t index) const;
    int32_t GetNodeIndex(const SceneRef& obj) const;
    bool CheckPick(const SceneRef& obj) const;
    void SetActive(bool b);
    void SetPointScale(float s);
    void Rebind(const SceneRef& root);
    bool UpdatePosChange();
    void ChangeOneSegment(const SceneRef& nodeObj, int32_t n);
    void ChangeAllNodeSegments(int32_t n);
    void SetRenderLine(bool on);
    void PosToTerrain(bool bCheckByRaycast);

    TerrainUtil* GetTerrainUtil() const { return m_TerrainUtil; }
    void SetTerrainUtil(TerrainUtil* value) { m_TerrainUtil = value; }

protected:
    // Makes the control object and its line; the owner is already stored by the derived control.
    void InitControl(Owner* owner, const SceneRef& parent);
    // The nodes sit `offset` + 0.5 above their positions (the river's depth, the road's raise).
    void SetHeightOffset(float& field, float offset);
    template <class SamplesPtr>
    void DrawSamples(const SamplesPtr& samples);

private:
    Owner* StripOwnerOf() const { return static_cast<const Derived*>(this)->StripOwner(); }
    Derived& Self() { return static_cast<Derived&>(*this); }

    TerrainUtil* m_TerrainUtil = nullptr;
};

// On a node sphere: the node's position and segment count as the tools see them.
template <class Control>
class StripNode : public Platform::Behaviour {
public:
    Platform::Vec3 m_vPos;
    std::weak_ptr<Control> m_pCtl;  // the control may go first
    int32_t m_nSegments = 10;

    StripNode() = default;
    StripNode(const StripNode&) = delete;
    StripNode& operator=(const StripNode&) = delete;

    void Init(const std::shared_ptr<Control>& control, int32_t nSegments, const Platform::Vec3& position);
    // Stores without telling the control.
    void InitSegments(int32_t n) { m_nSegments = n; }
    void SetSegments(int32_t n);
    int32_t GetSegments() const { return m_nSegments; }
};

}  // namespace OrvaneEngine
