#pragma once
// The instancing groups of one template (its root mesh and each mesh below it) and a
// first-in, first-out pool of the instances its released entities gave back. Owned by the
// entity loader, one per template path. Main thread only.
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "OrvaneEngine/entities/GeometryInstancingGroup.h"
#include "OrvaneEngine/entities/InstanceObject.h"
#include "Platform/Math/Matrix.h"

namespace OrvaneEngine {

class InstancingGroupBuffer {
public:
    struct ChildGroupData {
        std::shared_ptr<GeometryInstancingGroup> childGroup;
        // The mesh object's transform relative to the template's root.
        Platform::Mat4 localTransM = Platform::Mat4::identity;
    };

    explicit InstancingGroupBuffer(std::string path) : resPath(std::move(path)) {}

    std::string resPath;
    bool Inited = false;
    std::shared_ptr<GeometryInstancingGroup> baseGroup;
    // Null until the first child group.
    std::unique_ptr<std::vector<ChildGroupData>> childGroupDataList;
    // Seconds left while waiting for release.
    float unloadTime = 5.0f;
    std::deque<std::shared_ptr<InstanceObject>> m_InstanceObjectQueue;

    void addOneChildGroup(const std::shared_ptr<GeometryInstancingGroup>& group, const Platform::Mat4& m);
    // The oldest pooled instance, else a new one of the group. Callers take instances back in the
    // order they gave them, so a pooled instance returns to the group it was made for.
    std::shared_ptr<InstanceObject> CreateObject(const std::shared_ptr<GeometryInstancingGroup>& group);
    void RemoveObject(const std::shared_ptr<InstanceObject>& obj);
    void RemoveObject(std::span<const std::shared_ptr<InstanceObject>> objs);
    // Snapshot targets released, every group unregistered and forgotten.
    void RemoveAllGroup();
    void SetVisible(bool bVisible);
};

}  // namespace OrvaneEngine
