/*
 * Streams map blocks and the templates their entities are drawn from. Update takes queued blocks,
 * LoadBlock fetches a block's bytes, and DealBlockData turns such bytes into an entity list by the
 * version string at their head. LoadEntityAsync shares one loaded template per path among the
 * entities asking for it: a record's Count is the number of entities waiting (m_Awaiting) plus
 * those holding it (m_Holders), and the reference goes back once that reaches 0, later if an
 * instancing buffer is still kept. SaveBlock writes the newer of the two layouts ReadBlock
 * understands, so reader and writer must change together.
 */
#include "OrvaneEngine/entities/VeskEntityResLoader.h"

#include <cstring>

#include "OrvaneEngine/entities/EntityKinds.h"
#include "OrvaneEngine/render/Device/GPUDeviceInfo.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/IO/MemoryStream.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/IO/SafePath.h"
#include "Platform/Scene/LayerMask.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

namespace {

// Builds the bits from single bytes, low byte first, so the result depends neither on the host's
// byte order nor on alignment (the floats of the newer layout start at offset 10). The bytes 00 00
// 80 3F give 0x3F800000, which is 1.0.
float FloatAt(const uint8_t* p) {
    uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                 static_cast<uint32_t>(p[3]) << 24;
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Bytes are widened to unsigned before the shift, since a top byte of 128 or more shifted by 24
// does not fit a signed int. FF FF FF FF gives -1.
int32_t IntAt(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

std::string BlockName(const MapBlockData& blockData) { return Platform::SafePath::Printable(blockData.strFile); }

}  // namespace

std::function<std::shared_ptr<EntityList>(const MapBlockData&)> SceneResourcesManagerUtils::legacyReader;

// Fallback of DealBlockData for data that does not start with a known version. Without a
// legacyReader installed the block yields null and a warning.
std::shared_ptr<EntityList> SceneResourcesManagerUtils::LoadBlockEntityData(const MapBlockData& blockData) {
    if (legacyReader) return legacyReader(blockData);
    Platform::Log::Warning("Entity block in the older form, not read: " + BlockName(blockData));
    return nullptr;
}

CreateEntityByTypeHandler VeskEntityResLoader::hCreateEntityByType = EntityUtils::CreateEntityByType;
std::function<bool(const std::string&, const std::vector<uint8_t>&)> VeskEntityResLoader::editorBlockWriter;

VeskEntityResLoader::VeskEntityResLoader() : m_pEngineIO(EngineIO::Instance()) {
    // The handler is static, so this changes entity creation for every loader, not just the one
    // being built.
    if (!GPUDeviceInfo::SupportsInstancing()) hCreateEntityByType = EntityUtils::CreateSceneEntityByType;
}

VeskEntityResLoader::VeskEntityResLoader(std::string blockPath, float impostorDistance,
                                         Platform::Ref<Platform::SceneObject> root, std::shared_ptr<EntityConfig> config)
    : VeskEntityResLoader() {
    m_strBlockPath = std::move(blockPath);
    m_fImpostorDistance = impostorDistance;
    m_Root = std::move(root);
    entityConfig = std::move(config);
}

// Template callbacks hold a weak reference to m_self; clearing it makes those that arrive later
// return their asset through the engine IO instead of calling into a destroyed loader.
VeskEntityResLoader::~VeskEntityResLoader() { *m_self = nullptr; }

// Blocks

void VeskEntityResLoader::LoadBlock(const std::shared_ptr<MapBlock>& block, const BlockDataCallBack& callback) {
    if (!block) return;
    const std::string name = std::to_string(block->u) + "_" + std::to_string(block->v);
    const std::string path = m_strBlockPath + "/" + "SceneBlock" + name;
    if (m_Root) block->sceneObject = Platform::SceneObject::Create(name, m_Root);
    MapBlockData data;
    data.block = block;
    data.strFile = path;
    data.bLoadOK = false;
    // A block without a file is still reported, with bLoadOK false and no data, so a caller
    // waiting for the callback is not left hanging.
    if (!m_pEngineIO->HasFile(path)) {
        if (callback) callback(std::move(data));
        return;
    }
    std::shared_ptr<IEngineIO> io = m_pEngineIO;
    m_pEngineIO->LoadAssetAsync(path, [io, callback, data = std::move(data)](std::shared_ptr<Platform::Object> asset,
                                                                            std::string assetName) mutable {
        if (auto text = std::dynamic_pointer_cast<Platform::TextAsset>(asset); text && !text->IsDestroyed() &&
                                                                               !text->bytes().empty()) {
            data.data = text->bytes();
            data.bLoadOK = true;
        }
        asset.reset();
        io->UnLoadAsset(assetName);
        if (callback) callback(std::move(data));
    });
}

// Handles at most one queued load and one queued unload per call, which spreads the cost of many
// blocks over several calls.
void VeskEntityResLoader::Update(float deltaTime) {
    SwitchBuffer();
    if (mLocalMapBlockQueue && !mLocalMapBlockQueue->empty()) {
        auto block = std::move(mLocalMapBlockQueue->front());
        mLocalMapBlockQueue->pop_front();
        LoadBlock(block, mBlockDataCallBack);
    }
    if (mLocalMapBlockQueue_Unload && !mLocalMapBlockQueue_Unload->empty()) {
        auto block = std::move(mLocalMapBlockQueue_Unload->front());
        mLocalMapBlockQueue_Unload->pop_front();
        if (block) {
            if (block->listEntity) {
                for (const auto& entity : *block->listEntity)
                    if (entity) entity->UnLoad();
                block->listEntity->clear();
            }
            if (block->sceneObject) {
                Platform::Destroy(block->sceneObject);
                block->sceneObject = nullptr;
            } else {
                Platform::Log::Error("released entity block has no object: " + std::to_string(block->u) + "_" +
                                     std::to_string(block->v));
            }
        }
    }
    UpdateInstancingGroupUnload(deltaTime);
}

// Templates

void VeskEntityResLoader::LoadEntityAsync(const std::shared_ptr<OVEntity>& entity, const std::string& resPath) {
    if (!entity) return;
    if (resPath.empty()) {
        // Nothing to request: settles as loaded without a template, so its wait is counted off.
        entity->LoadAssetEnd(nullptr);
        return;
    }
    auto rec = ResObjectDictionary.find(resPath);
    if (rec != ResObjectDictionary.end() && rec->second.Loaded) {
        // An entity that already holds it (asked again on re-entering range) is not counted twice.
        if (m_Holders[resPath].insert(entity.get()).second) ++rec->second.Count;
        entity->LoadAssetEnd(rec->second.obj);
        return;
    }
    auto waiting = LoadingObjectDictionary.find(resPath);
    if (rec == ResObjectDictionary.end()) {
        rec = ResObjectDictionary.emplace(resPath, ObjectCount{}).first;
        // The number tells this record's load from an earlier one for the same path, whose answer
        // may still arrive after ClearAll dropped the older record.
        rec->second.loadId = m_nextLoadId++;
        if (waiting != LoadingObjectDictionary.end()) {
            // Left by ClearAll: that load is still answered, but this record gets its own.
            m_StaleAnswers[m_LoadUnderWay[resPath]] = std::move(waiting->second);
            LoadingObjectDictionary.erase(waiting);
            waiting = LoadingObjectDictionary.end();
        }
    }
    // Counts entities, not requests: A asking twice and B once before the load completes give
    // Count 2, while the waiting list holds three entries.
    if (m_Awaiting[resPath].insert(entity.get()).second) ++rec->second.Count;
    if (waiting != LoadingObjectDictionary.end()) {
        waiting->second.push_back(entity);
        return;
    }
    // The entity is queued and the load number noted before the request goes out, so an answer
    // given during the request itself would already find both.
    LoadingObjectDictionary[resPath].push_back(entity);
    const uint64_t loadId = rec->second.loadId;
    m_LoadUnderWay[resPath] = loadId;
    std::weak_ptr<VeskEntityResLoader*> self = m_self;
    std::shared_ptr<IEngineIO> io = m_pEngineIO;
    m_pEngineIO->LoadAssetAsync(resPath, [self, io, resPath, loadId](std::shared_ptr<Platform::Object> asset, std::string name) {
        auto owner = self.lock();
        if (owner && *owner) {
            (*owner)->OnTemplateLoaded(resPath, loadId, asset, name);
        } else if (io) {
            io->UnLoadAsset(name);
        }
    });
}

void VeskEntityResLoader::OnTemplateLoaded(const std::string& path, uint64_t loadId,
                                           const std::shared_ptr<Platform::Object>& asset, const std::string& assetName) {
    // Answer to a load that ClearAll cut off and a later request replaced. It must touch neither
    // the record nor the waiting list of the newer load for the same path.
    if (auto stale = m_StaleAnswers.find(loadId); stale != m_StaleAnswers.end()) {
        auto answers = std::move(stale->second);
        m_StaleAnswers.erase(stale);
        m_pEngineIO->UnLoadAsset(assetName);
        for (const auto& e : answers) e->LoadAssetEnd(nullptr);
        return;
    }
    std::vector<std::shared_ptr<OVEntity>> answers;
    // The waiting list leaves the map before entities are called, so a request made from within an
    // answer meets the finished state and does not join a list that is being worked off.
    if (auto under = m_LoadUnderWay.find(path); under != m_LoadUnderWay.end() && under->second == loadId) {
        m_LoadUnderWay.erase(under);
        if (auto w = LoadingObjectDictionary.find(path); w != LoadingObjectDictionary.end()) {
            answers = std::move(w->second);
            LoadingObjectDictionary.erase(w);
        }
    }
    auto rec = ResObjectDictionary.find(path);
    // False when ClearAll has removed the record and nobody asked again; a path that was asked for
    // again has been dealt with above.
    const bool ours = rec != ResObjectDictionary.end() && rec->second.loadId == loadId && !rec->second.Loaded;
    std::unordered_set<const OVEntity*> awaiting;
    if (ours) {
        if (auto a = m_Awaiting.find(path); a != m_Awaiting.end()) {
            awaiting = std::move(a->second);
            m_Awaiting.erase(a);
        }
    }
    // A destroyed asset counts as a failed load. While entities hold the record it is kept with a
    // null obj, so later requests are answered with null at once and start no new load until the
    // count falls to 0.
    std::shared_ptr<Platform::Object> obj = asset && !asset->IsDestroyed() ? asset : nullptr;
    if (!ours || rec->second.Count <= 0) {
        // Nobody holds or awaits it any more: the reference goes back, the entities are answered
        // without it (they are no longer wanted, so nothing is placed).
        m_pEngineIO->UnLoadAsset(assetName);
        if (ours) ResObjectDictionary.erase(rec);
        for (const auto& e : answers) e->LoadAssetEnd(nullptr);
        return;
    }
    rec->second.obj = obj;
    rec->second.Loaded = true;
    if (!GPUDeviceInfo::SupportsInstancing())
        if (auto so = std::dynamic_pointer_cast<Platform::SceneObject>(obj)) ChangeInstancing(Platform::Ref<Platform::SceneObject>(so));
    // An entity released before arrival has nLoaded 0 and only has its callback run; one asked
    // twice is given the template at its first answer.
    auto& holders = m_Holders[path];
    for (const auto& e : answers) {
        // Moves the entity from waiting to holding without touching Count, which already includes
        // it. A cancelled entity is no longer in the set and gets no hold, so releasing it later
        // changes nothing.
        if (awaiting.erase(e.get())) holders.insert(e.get());
        e->LoadAssetEnd(obj);
    }
    if (!obj) Platform::Log::Error("LoadEntityAsync: " + assetName);
}

// Takes back the count of a request not yet answered. The entity stays in the waiting list and
// still gets its LoadAssetEnd; a second call, or one for an entity that is not waiting, does
// nothing.
void VeskEntityResLoader::CancelEntityLoad(const OVEntity* entity, const std::string& resPath) {
    auto awaiting = m_Awaiting.find(resPath);
    if (awaiting == m_Awaiting.end() || awaiting->second.erase(entity) == 0) return;
    if (auto rec = ResObjectDictionary.find(resPath); rec != ResObjectDictionary.end()) --rec->second.Count;
    // At 0 the record stays until its load completes, which then gives the reference back.
}

// Counterpart of CancelEntityLoad for entities that were given the template. Membership in the set
// decides whether to count down, so a repeated release cannot take away another entity's share.
void VeskEntityResLoader::ReleaseEntityAsset(const OVEntity* entity, const std::string& resPath) {
    auto holders = m_Holders.find(resPath);
    if (holders == m_Holders.end() || holders->second.erase(entity) == 0) return;
    if (holders->second.empty()) m_Holders.erase(holders);
    UnLoadEntityAsset(resPath);
}

void VeskEntityResLoader::UnLoadEntityAsset(const std::string& resPath) {
    auto rec = ResObjectDictionary.find(resPath);
    if (rec == ResObjectDictionary.end() || !rec->second.Loaded) return;
    if (--rec->second.Count > 0) return;
    if (rec->second.obj && !rec->second.obj->IsDestroyed()) {
        // The record stays as well, Loaded with Count 0, so an entity asking during the wait gets
        // the template without a new load.
        if (auto buffer = dictInstancingGroup.find(resPath); buffer != dictInstancingGroup.end()) {
            // Kept loaded while its buffer waits; released with the buffer.
            listInstancingGroupUnload.push_back(buffer->second);
            dictInstancingGroup.erase(buffer);
            return;
        }
    }
    // A failed load holds its reference too.
    m_pEngineIO->UnLoadAsset(resPath);
    ResObjectDictionary.erase(rec);
}

std::shared_ptr<InstancingGroupBuffer> VeskEntityResLoader::GetInstancingGroup(const std::string& resPath) {
    if (auto inUse = dictInstancingGroup.find(resPath); inUse != dictInstancingGroup.end()) return inUse->second;
    std::shared_ptr<InstancingGroupBuffer> buffer;
    for (auto it = listInstancingGroupUnload.begin(); it != listInstancingGroupUnload.end(); ++it) {
        if ((*it)->resPath == resPath) {
            buffer = *it;
            buffer->unloadTime = 5.0f;
            listInstancingGroupUnload.erase(it);
            break;
        }
    }
    if (!buffer) buffer = std::make_shared<InstancingGroupBuffer>(resPath);
    dictInstancingGroup[resPath] = buffer;
    return buffer;
}

void VeskEntityResLoader::UpdateInstancingGroupUnload(float deltaTime) {
    for (const auto& b : listInstancingGroupUnload) b->unloadTime -= deltaTime;
    // Buffers are queued with 5 seconds each and lose the same time together, so the front one
    // runs out first and looking at it is enough. At most one is released per call; others that
    // are due follow in later calls.
    if (listInstancingGroupUnload.empty() || listInstancingGroupUnload.front()->unloadTime > 0) return;
    auto buffer = listInstancingGroupUnload.front();
    listInstancingGroupUnload.pop_front();
    buffer->RemoveAllGroup();
    auto rec = ResObjectDictionary.find(buffer->resPath);
    // A plain copy of the same template may hold the record again: then it gives it back itself.
    if (rec != ResObjectDictionary.end() && rec->second.Count <= 0) {
        m_pEngineIO->UnLoadAsset(buffer->resPath);
        ResObjectDictionary.erase(rec);
    }
}

void VeskEntityResLoader::ClearAll() {
    dictInstancingGroup.clear();
    for (const auto& b : listInstancingGroupUnload) b->RemoveAllGroup();
    listInstancingGroupUnload.clear();
    // Loads under way keep their records' numbers out of reach: their completions find no
    // record and give their references back themselves.
    for (const auto& [path, rec] : ResObjectDictionary)
        if (rec.Loaded) m_pEngineIO->UnLoadAsset(path);
    // LoadingObjectDictionary and m_LoadUnderWay are kept, because the entities waiting there
    // still have to be answered when their loads complete.
    ResObjectDictionary.clear();
    m_Awaiting.clear();
    m_Holders.clear();
}

// The group's shadow kind picks a layer by name, SceneObject for kinds other than 1 to 3. The
// given layer comes back when the config has no entry for the group or the name has no layer.
int32_t VeskEntityResLoader::GetLayerByConfig(uint8_t GroupID, int32_t layer) const {
    if (!entityConfig || GroupID >= entityConfig->entityGroupInfo.size()) return layer;
    const auto& group = entityConfig->entityGroupInfo[GroupID];
    if (!group) return layer;
    const char* name = "SceneObject";
    switch (group->shadow) {
        case 1: name = "ObjectStaticShadow"; break;
        case 2: name = "ObjectDynamicShadow"; break;
        case 3: name = "Terrain"; break;
        default: break;
    }
    const int n = Platform::LayerMask::NameToLayer(name);
    return n < 0 ? layer : n;
}

// A group's own distance wins even when it is 0; the loader-wide one serves groups without a
// config entry.
float VeskEntityResLoader::GetImpostorDistance(uint8_t GroupID) const {
    if (entityConfig && GroupID < entityConfig->entityGroupInfo.size() && entityConfig->entityGroupInfo[GroupID])
        return entityConfig->entityGroupInfo[GroupID]->gpuBillboardDistance;
    return m_fImpostorDistance;
}

void VeskEntityResLoader::ChangeInstancing(const Platform::Ref<Platform::SceneObject>& go) {
    if (!go) return;
    // Templates are outside every scene, so inactive objects count too.
    for (const auto& r : go->GetComponentsInChildren<Platform::MeshRenderer>(true))
        if (r && r->sharedMaterial) r->sharedMaterial->enableInstancing = false;
}

// Block files

std::shared_ptr<EntityList> VeskEntityResLoader::DealBlockData(const MapBlockData& blockData) {
    if (blockData.data.empty()) return nullptr;
    Platform::MemoryStream stream(blockData.data);
    Platform::BinaryReader reader(stream);
    std::string version;
    try {
        // Reading the version moves the reader on, so the two layout readers start at the entity
        // count. The fallback is given blockData and not this advanced reader.
        version = reader.ReadString();
    } catch (const Platform::BinaryFormatError&) {
        // The older form starts with a count, not a string.
        return SceneResourcesManagerUtils::LoadBlockEntityData(blockData);
    }
    if (version == kVer20191031) return LoadBlock_Ver20191031(blockData, reader);
    if (version == kVer20190911) return LoadBlock_Ver20190911(blockData, reader);
    return SceneResourcesManagerUtils::LoadBlockEntityData(blockData);
}

std::shared_ptr<EntityList> VeskEntityResLoader::LoadBlock_Ver20191031(const MapBlockData& blockData,
                                                                        Platform::BinaryReader& reader) {
    return ReadBlock(blockData, reader, true);
}

std::shared_ptr<EntityList> VeskEntityResLoader::LoadBlock_Ver20190911(const MapBlockData& blockData,
                                                                        Platform::BinaryReader& reader) {
    return ReadBlock(blockData, reader, false);
}

std::shared_ptr<EntityList> VeskEntityResLoader::ReadBlock(const MapBlockData& blockData, Platform::BinaryReader& reader,
                                                            bool v20191031) {
    const int recordBytes = v20191031 ? kRecordBytes20191031 : kRecordBytes20190911;
    try {
        const int32_t entityCount = reader.ReadInt32();
        // A count of 0 ends the data: SaveRecords writes no path table after it, so nothing more
        // may be read.
        if (entityCount == 0) return nullptr;
        if (entityCount < 0) throw Platform::BinaryFormatError("negative entity count");
        // A damaged count has to be refused before it sizes the byte buffer and the list. The
        // check is repeated below because the path table uses up part of the bytes.
        reader.CheckCount(entityCount, recordBytes, "entity records");
        const int32_t pathCount = reader.ReadInt32();
        if (pathCount < 0) throw Platform::BinaryFormatError("negative path count");
        // An index and a one-byte length at the least.
        reader.CheckCount(pathCount, 5, "path table");
        std::map<int32_t, std::string> paths;
        for (int32_t i = 0; i < pathCount; ++i) {
            const int32_t index = reader.ReadInt32();
            if (!paths.emplace(index, reader.ReadString()).second)
                throw Platform::BinaryFormatError("path index " + std::to_string(index) + " given twice");
        }
        reader.CheckCount(entityCount, recordBytes, "entity records");
        std::vector<uint8_t> bytes(static_cast<size_t>(entityCount) * recordBytes);
        reader.ReadExactly(bytes.data(), bytes.size());
        auto list = std::make_shared<EntityList>();
        list->reserve(static_cast<size_t>(entityCount));
        const uint8_t* p = bytes.data();
        for (int32_t i = 0; i < entityCount; ++i, p += recordBytes) {
            auto e = hCreateEntityByType(p[0]);
            e->blockNode = blockData.block;
            e->ID = IntAt(p + 1);
            const uint8_t* f;
            int32_t pathIndex;
            // Byte 0 is the type and bytes 1 to 4 the ID in both layouts. The newer one has the
            // group at 5, the path index at 6 and nine floats from 10 to 45, 46 bytes in all. The
            // older one has no group, the index at 5, a skipped float at 9 and the nine floats
            // from 13 to 48, 49 bytes in all.
            if (v20191031) {
                e->GroupID = p[5];
                pathIndex = IntAt(p + 6);
                f = p + 10;
            } else {
                e->GroupID = 0;
                pathIndex = IntAt(p + 5);
                f = p + 13;  // after the reserved float
            }
            // An index the table lacks is accepted: the entity keeps the path it was created with
            // and the rest of the block still loads.
            if (auto it = paths.find(pathIndex); it != paths.end()) e->mszResPath = it->second;
            e->PosX = FloatAt(f);
            e->PosY = FloatAt(f + 4);
            e->PosZ = FloatAt(f + 8);
            e->EulerAnglesX = FloatAt(f + 12);
            e->EulerAnglesY = FloatAt(f + 16);
            e->EulerAnglesZ = FloatAt(f + 20);
            e->ScaleX = FloatAt(f + 24);
            e->ScaleY = FloatAt(f + 28);
            e->ScaleZ = FloatAt(f + 32);
            list->push_back(std::move(e));
        }
        return list;
    } catch (const Platform::BinaryFormatError& e) {
        Platform::Log::Error("Entity block refused: " + BlockName(blockData) + ": " + e.what());
        return nullptr;
    }
}

// Reads just the path table, without creating entities. No data gives nullopt; an unknown version,
// an entity count of 0 or less, or damaged data gives an empty list.
std::optional<std::vector<std::string>> VeskEntityResLoader::GetResPath(const MapBlockData& blockData) {
    if (blockData.data.empty()) return std::nullopt;
    std::vector<std::string> result;
    Platform::MemoryStream stream(blockData.data);
    Platform::BinaryReader reader(stream);
    try {
        const std::string version = reader.ReadString();
        if (version != kVer20191031 && version != kVer20190911) return result;
        if (reader.ReadInt32() <= 0) return result;
        const int32_t pathCount = reader.ReadInt32();
        if (pathCount < 0) throw Platform::BinaryFormatError("negative path count");
        reader.CheckCount(pathCount, 5, "path table");
        for (int32_t i = 0; i < pathCount; ++i) {
            // The index is read to move past it. Paths come back in file order, and an index given
            // twice is not refused here as it is in ReadBlock.
            reader.ReadInt32();
            result.push_back(reader.ReadString());
        }
    } catch (const Platform::BinaryFormatError& e) {
        Platform::Log::Error("Entity block refused: " + BlockName(blockData) + ": " + e.what());
        result.clear();
    }
    return result;
}

std::string VeskEntityResLoader::BlockFileName(const std::string& folder, int32_t u, int32_t v) {
    return folder + "/SceneBlock" + std::to_string(u) + "_" + std::to_string(v) + ".bytes";
}

void VeskEntityResLoader::SaveBlock(const std::shared_ptr<MapBlock>& block) {
    if (!block || block->LoadState != 2 || !block->listEntity || block->listEntity->empty()) return;
    const std::string file = BlockFileName(m_strBlockPath, block->u, block->v);
    if (!Platform::Application::isEditor() || !editorBlockWriter) {
        Platform::Log::Error("SaveBlock: block files are written in the editor only: " + Platform::SafePath::Printable(file));
        return;
    }
    Platform::MemoryStream stream;
    Platform::BinaryWriter writer(stream);
    writer.Write(kVer20191031);
    SaveBlock_Ver20191031(*block, writer);
    writer.Flush();
    editorBlockWriter(file, stream.ToArray());
}

void VeskEntityResLoader::SaveBlock_Ver20191031(const MapBlock& block, Platform::BinaryWriter& writer) {
    SaveRecords(block, writer, true);
}

void VeskEntityResLoader::SaveBlock_Ver20190911(const MapBlock& block, Platform::BinaryWriter& writer) {
    SaveRecords(block, writer, false);
}

void VeskEntityResLoader::SaveRecords(const MapBlock& block, Platform::BinaryWriter& writer, bool v20191031) {
    if (block.LoadState != 2 || !block.listEntity) {
        writer.Write(int32_t{0});
        return;
    }
    const EntityList& list = *block.listEntity;
    writer.Write(static_cast<int32_t>(list.size()));
    if (list.empty()) return;
    std::map<std::string, int32_t> index;
    std::vector<const std::string*> order;
    for (const auto& e : list) {
        // Numbers the paths by first use: entities with paths a, b, a give the table 0 = a, 1 = b
        // and the record indices 0, 1, 0. The pointers in order refer to strings inside the
        // entities, so those must not change until the table is written.
        if (index.emplace(e->mszResPath, static_cast<int32_t>(order.size())).second) order.push_back(&e->mszResPath);
    }
    writer.Write(static_cast<int32_t>(order.size()));
    for (size_t i = 0; i < order.size(); ++i) {
        writer.Write(static_cast<int32_t>(i));
        writer.Write(std::string_view(*order[i]));
    }
    // Writes the float's bit pattern, the reverse of FloatAt, so a value is not rounded on its way
    // through the file.
    auto f = [&writer](float x) {
        uint32_t u;
        std::memcpy(&u, &x, sizeof u);
        writer.Write(u);
    };
    for (const auto& e : list) {
        // Order and widths mirror the offsets in ReadBlock, where the type takes one byte; a field
        // added or widened here has to follow there and in the record size.
        writer.Write(e->GetEntityType());
        writer.Write(e->ID);
        if (v20191031) {
            writer.Write(e->GroupID);
            writer.Write(index[e->mszResPath]);
        } else {
            writer.Write(index[e->mszResPath]);
            // Fills the four bytes at offset 9 that ReadBlock skips in this layout; the value is
            // not read back there.
            f(1000.0f);
        }
        for (float x : {e->PosX, e->PosY, e->PosZ, e->EulerAnglesX, e->EulerAnglesY, e->EulerAnglesZ, e->ScaleX, e->ScaleY,
                        e->ScaleZ})
            f(x);
    }
}

}  // namespace OrvaneEngine
