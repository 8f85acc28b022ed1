/*
 * Holds the groups drawn for one template and recycles the instances made for them. Groups are
 * attached as the base or as children with a local matrix, instances go round through a queue, and
 * RemoveAllGroup takes the groups down at the end.
 */
#include "OrvaneEngine/entities/InstancingGroupBuffer.h"

#include "OrvaneEngine/entities/GeometryInstancingManager.h"
#include "OrvaneEngine/entities/ImpostorInstancingGroup.h"

namespace OrvaneEngine {

void InstancingGroupBuffer::addOneChildGroup(const std::shared_ptr<GeometryInstancingGroup>& group, const Platform::Mat4& m) {
    if (!childGroupDataList) childGroupDataList = std::make_unique<std::vector<ChildGroupData>>();
    childGroupDataList->push_back({group, m});
}

std::shared_ptr<InstanceObject> InstancingGroupBuffer::CreateObject(const std::shared_ptr<GeometryInstancingGroup>& group) {
    // Handed out as it was given back: nothing is reset here and the group argument is not looked
    // at, so the queue order alone decides which group it belongs to.
    if (!m_InstanceObjectQueue.empty()) {
        auto obj = std::move(m_InstanceObjectQueue.front());
        m_InstanceObjectQueue.pop_front();
        return obj;
    }
    return std::make_shared<InstanceObject>(group);
}

// Give an instance back once per CreateObject; queued twice, it would go to two users.
void InstancingGroupBuffer::RemoveObject(const std::shared_ptr<InstanceObject>& obj) {
    if (obj) m_InstanceObjectQueue.push_back(obj);
}

void InstancingGroupBuffer::RemoveObject(std::span<const std::shared_ptr<InstanceObject>> objs) {
    for (const auto& o : objs) RemoveObject(o);
}

void InstancingGroupBuffer::RemoveAllGroup() {
    auto remove = [](const std::shared_ptr<GeometryInstancingGroup>& group) {
        if (!group) return;
        // Targets are released even when the manager is not OK and unregistering is skipped.
        if (auto* impostor = dynamic_cast<ImpostorInstancingGroup*>(group.get())) impostor->ReleaseRT();
        if (GeometryInstancingManager::IsOK()) GeometryInstancingManager::Instance()->RemoveGroup(group);
    };
    remove(baseGroup);
    if (childGroupDataList)
        for (const auto& c : *childGroupDataList) remove(c.childGroup);
    baseGroup.reset();
    childGroupDataList.reset();
}

void InstancingGroupBuffer::SetVisible(bool bVisible) {
    if (baseGroup) baseGroup->SetVisible(bVisible);
    if (childGroupDataList)
        for (const auto& c : *childGroupDataList)
            if (c.childGroup) c.childGroup->SetVisible(bVisible);
}

}  // namespace OrvaneEngine
