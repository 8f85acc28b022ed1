#pragma once
// Compute on the CPU: buffers of plain elements, and programs standing in for a shader's kernels.
// ComputeShader::Dispatch (Shader.h) records a Dispatch item and, when a program is registered for
// that shader and kernel, runs it at once: dispatches complete in call order, so a later dispatch
// or draw sees what an earlier one wrote. Without a program only the record changes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "Platform/Graphics/Shader.h"
#include "Platform/Scene/Object.h"

namespace Platform {

class RenderTexture;

// `count` elements of `stride` bytes, zero when made. Release frees the storage; a released
// buffer reads as empty and ignores writes (one error).
class ComputeBuffer : public Object {
public:
    ComputeBuffer(int count, int stride);
    ~ComputeBuffer() override;
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    int count() const { return count_; }
    int stride() const { return stride_; }
    bool IsValid() const { return !released_; }
    void Release();

    // Copies whole elements from the start; more than the buffer holds is an error and nothing.
    void SetData(const void* data, size_t bytes);
    template <typename T>
    void SetData(const std::vector<T>& data) {
        SetData(data.data(), data.size() * sizeof(T));
    }
    // Resizes `out` to the buffer's bytes / sizeof(T) and copies into it.
    template <typename T>
    void GetData(std::vector<T>& out) const {
        out.resize(bytes_.size() / sizeof(T));
        if (!out.empty()) std::memcpy(out.data(), bytes_.data(), out.size() * sizeof(T));
    }

    // The storage kernels read and write.
    float* floats() { return reinterpret_cast<float*>(bytes_.data()); }
    const float* floats() const { return reinterpret_cast<const float*>(bytes_.data()); }
    size_t floatCount() const { return bytes_.size() / sizeof(float); }

    // Buffers made and not yet released, in the process.
    static int liveCount();

private:
    int count_ = 0, stride_ = 0;
    bool released_ = false;
    std::vector<std::byte> bytes_;
};
ORVANE_REFLECT(ComputeBuffer) { b.NoFactory(); }

// What a program sees: the shader's values as bound at the dispatch.
class KernelArgs {
public:
    KernelArgs(ComputeShader& shader, int kernel, const uint32_t groupSize[3]);
    ComputeShader& shader() const { return shader_; }
    int kernel() const { return kernel_; }
    const uint32_t* groupSize() const { return groupSize_; }

    // Unbound or of another kind: 0, null.
    int Int(std::string_view name) const;
    float Float(std::string_view name) const;
    Vec4 Vector(std::string_view name) const;
    ComputeBuffer* Buffer(std::string_view name) const;
    RenderTexture* Texture(std::string_view name) const;

    // Calls fn(x, y, z) for every thread of the groups, x fastest, then y, then z.
    template <typename Fn>
    void ForEachThread(const int groups[3], Fn&& fn) const {
        const uint32_t nx = static_cast<uint32_t>(groups[0]) * groupSize_[0];
        const uint32_t ny = static_cast<uint32_t>(groups[1]) * groupSize_[1];
        const uint32_t nz = static_cast<uint32_t>(groups[2]) * groupSize_[2];
        for (uint32_t z = 0; z < nz; ++z)
            for (uint32_t y = 0; y < ny; ++y)
                for (uint32_t x = 0; x < nx; ++x) fn(x, y, z);
    }

private:
    ComputeShader& shader_;
    int kernel_;
    uint32_t groupSize_[3];
};

using KernelProgram = std::function<void(KernelArgs& args, const int groups[3])>;

class ComputePrograms {
public:
    // By the shader's full name and the kernel's name; replaces one registered before.
    static void Register(std::string_view shader, std::string_view kernel, const uint32_t groupSize[3], KernelProgram program);
    static void Register(std::string_view shader, std::string_view kernel, uint32_t x, uint32_t y, uint32_t z, KernelProgram program) {
        const uint32_t size[3] = {x, y, z};
        Register(shader, kernel, size, std::move(program));
    }
    static bool Remove(std::string_view shader, std::string_view kernel);
    // The program and its group size; null without one.
    static const KernelProgram* Find(std::string_view shader, std::string_view kernel, uint32_t groupSize[3] = nullptr);
    static void Clear();
};

}  // namespace Platform
