/*
 * Decides which entities should be loaded by comparing each group's circle query with its previous
 * one. Scan raises a step counter, ScanGroup stamps every hit with it, and an entity in the older
 * list without the current stamp is released. nLoaded records whether an entity is wanted, so it
 * is queued to the assembler only when that changes.
 */
#include "OrvaneScene/EntityScanner.h"

#include <algorithm>

namespace OrvaneEngine {

namespace {
std::shared_ptr<OVEntity> EntityOf(OrvaneEngineCore::QuadTreeObject* item) {
    // The pointer form of any_cast yields null for another stored type instead of throwing. The
    // raw pointer is then turned into an owning one, so the group's lists can keep the entity
    // alive.
    auto* const* entity = std::any_cast<OVEntity*>(&item->UserData);
    return entity && *entity ? (*entity)->shared_from_this() : nullptr;
}

void Release(EntityAssembler* assembler, const std::shared_ptr<OVEntity>& entity) {
    // A separate read and write (the main thread moves the state too; the scanner only decides).
    if (entity->nLoaded.load() > 0) {
        entity->nLoaded.store(0);
        if (assembler) assembler->UnLoadEntity(entity);
    }
}
}  // namespace

EntityScanner::EntityScannerGroup::EntityScannerGroup() {
    m_Buffer1.reserve(InitialCapacity);
    m_Buffer2.reserve(InitialCapacity);
}

void EntityScanner::EntityScannerGroup::Clear(EntityAssembler* assembler) {
    for (auto* list : {&m_Buffer1, &m_Buffer2}) {
        // An entity present in both lists is queued once, because the first Release sets nLoaded
        // to 0.
        for (const auto& e : *list) Release(assembler, e);
        list->clear();
    }
}

EntityScanner::EntityScanner(OrvaneEngineCore::QuadTree* quadtree, EntityAssembler* assembler)
    : m_pQuadtree(quadtree), m_pAssembler(assembler) {
    m_Hits.reserve(EntityScannerGroup::InitialCapacity);
}

void EntityScanner::SetGroupInfo(const GroupInfo* info) {
    for (auto& g : m_ScannerGroup) g.Clear(m_pAssembler);
    m_ScannerGroup.clear();
    if (info && !info->empty()) {
        for (const auto& group : *info) {
            if (!group) continue;
            EntityScannerGroup& g = m_ScannerGroup.emplace_back();
            // Built like the node masks: ID 33 gives bit 1, value 2.
            g.mask = 1u << (group->ID % 32);
            g.scanRadius = static_cast<float>(group->scanRadius);
            g.visible = group->visible;
            g.groupData = group;
        }
        // Lower scanPriority is scanned first; equal priorities keep their configured order.
        std::stable_sort(m_ScannerGroup.begin(), m_ScannerGroup.end(), [](const auto& a, const auto& b) {
            return a.groupData->scanPriority < b.groupData->scanPriority;
        });
    } else {
        EntityScannerGroup& g = m_ScannerGroup.emplace_back();
        g.mask = 0xFFFFFFFFu;
        g.scanRadius = 1000;
    }
}

void EntityScanner::Scan(float x, float z, float fShowRadius) {
    ++m_iCounter;
    m_Circle.Circle.Center = {static_cast<double>(x), static_cast<double>(z)};
    // A sole group uses the caller's radius, whether it was configured or is the catch-all one.
    if (m_ScannerGroup.size() == 1) m_ScannerGroup[0].scanRadius = fShowRadius;
    for (auto& g : m_ScannerGroup) ScanGroup(g);
}

void EntityScanner::ScanGroup(EntityScannerGroup& group) {
    if (group.groupData) {
        if (group.groupData->entityInTreeCount == 0) return;
        if (group.visible != group.groupData->visible) {
            group.visible = group.groupData->visible;
            // Runs on a change in either direction; when a group is hidden, this releases what it
            // held before the scan is skipped.
            group.Clear(m_pAssembler);
        }
        if (!group.visible) return;
    }
    if (!m_pQuadtree) return;
    m_Circle.Circle.Radius = static_cast<double>(group.scanRadius * m_fScanRadiusScale);
    m_Hits.clear();
    group.m_Buffer1.clear();
    m_pQuadtree->Query(m_Circle, m_Hits, static_cast<int64_t>(group.mask));
    m_pQuadtree->Refresh();
    for (auto* hit : m_Hits) {
        auto entity = EntityOf(hit);
        if (!entity) continue;
        entity->LoadCount = m_iCounter;
        if (entity->nLoaded.load() == 0) {
            entity->nLoaded.store(1);
            if (m_pAssembler) m_pAssembler->AssembleEntity(entity);
        }
        group.m_Buffer1.push_back(std::move(entity));
    }
    for (const auto& e : group.m_Buffer2)
        if (e->LoadCount != m_iCounter) Release(m_pAssembler, e);
    group.m_Buffer2.clear();
    // This step's hits become the list the next scan compares against.
    std::swap(group.m_Buffer1, group.m_Buffer2);
}

}  // namespace OrvaneEngine
