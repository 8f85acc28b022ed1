/*
 * Stores lists of ids and names as count-prefixed bytes and reads them back. A load goes through
 * the matching decode function into one shared reader, which is given the way to read a single
 * item and its least size. Reading is forgiving, as a damaged file ends in an empty list and a
 * warning, while an error in saving reaches the caller.
 */
#include "Remotepackage/Package/CacheFiles.h"

#include <exception>

#include "Platform/IO/BinaryReader.h"
#include "Platform/IO/BinaryWriter.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/MemoryStream.h"
#include "Platform/Threads/Log.h"

namespace Remotepackage {

namespace {

// An exception the reader throws on short or malformed bytes ends here as nullopt, and the items
// read so far are dropped with `out`.
template <typename T, typename ReadItems>
std::optional<std::vector<T>> Decode(const std::vector<uint8_t>& bytes, std::string* why, int64_t minItemBytes,
                                     ReadItems readItem) {
    try {
        Platform::MemoryStream stream(bytes);
        Platform::BinaryReader reader(stream);
        int32_t count = reader.ReadInt32();
        std::vector<T> out;
        if (count <= 0) return out;
        // Must come before reserve, so that a wild count in a damaged file is tested before memory
        // is asked for. Two ids, for example, need 2 x 4 = 8 bytes after the count.
        reader.CheckCount(count, minItemBytes, "count");
        out.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) out.push_back(readItem(reader));
        return out;
    } catch (const std::exception& e) {
        if (why) *why = e.what();
        return std::nullopt;
    }
}

template <typename T>
std::vector<T> Load(const std::filesystem::path& file,
                    std::optional<std::vector<T>> (*decode)(const std::vector<uint8_t>&, std::string*)) {
    if (!Platform::Files::FileExists(file)) return {};
    std::string why;
    try {
        if (auto decoded = decode(Platform::Files::ReadAllBytes(file), &why)) return *decoded;
    } catch (const std::exception& e) {
        why = e.what();
    }
    // Reached both when decoding refuses the bytes and when reading the file throws; `why` holds
    // the text of either.
    Platform::Log::Warning("缓存文件无法读取，按空处理:" + Platform::SafePath::Printable(file.string()) + "\n" + why);
    return {};
}

void Save(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    // A bare file name has no parent folder to create.
    if (file.has_parent_path()) Platform::Files::CreateDirectories(file.parent_path());
    Platform::Files::WriteAtomic(file, bytes.data(), bytes.size());
}

}  // namespace

std::vector<uint8_t> CacheFiles::EncodeFlags(const std::vector<int32_t>& ids) {
    Platform::MemoryStream stream;
    Platform::BinaryWriter writer(stream);
    writer.Write(static_cast<int32_t>(ids.size()));
    for (int32_t id : ids) writer.Write(id);
    return stream.ToArray();
}

std::optional<std::vector<int32_t>> CacheFiles::DecodeFlags(const std::vector<uint8_t>& bytes, std::string* why) {
    return Decode<int32_t>(bytes, why, 4, [](Platform::BinaryReader& r) { return r.ReadInt32(); });
}

std::vector<uint8_t> CacheFiles::EncodeNames(const std::vector<std::string>& names) {
    Platform::MemoryStream stream;
    Platform::BinaryWriter writer(stream);
    writer.Write(static_cast<int32_t>(names.size()));
    // A list holding just "ab" becomes the bytes 01 00 00 00 02 61 62.
    for (const auto& name : names) writer.Write(std::string_view(name));
    return stream.ToArray();
}

std::optional<std::vector<std::string>> CacheFiles::DecodeNames(const std::vector<uint8_t>& bytes, std::string* why) {
    // An empty name still takes one byte, its length of 0, hence the least size of 1.
    return Decode<std::string>(bytes, why, 1, [](Platform::BinaryReader& r) { return r.ReadString(); });
}

std::vector<int32_t> CacheFiles::LoadFlags(const std::filesystem::path& file) { return Load<int32_t>(file, &DecodeFlags); }

std::vector<std::string> CacheFiles::LoadNames(const std::filesystem::path& file) {
    return Load<std::string>(file, &DecodeNames);
}

void CacheFiles::SaveFlags(const std::filesystem::path& file, const std::vector<int32_t>& ids) { Save(file, EncodeFlags(ids)); }

void CacheFiles::SaveNames(const std::filesystem::path& file, const std::vector<std::string>& names) {
    Save(file, EncodeNames(names));
}

}  // namespace Remotepackage
