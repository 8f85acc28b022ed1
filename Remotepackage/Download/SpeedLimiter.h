#pragma once
// Caps the bytes per second that a group of downloads may read. Limiters nest: a limiter can be a
// member of a parent limiter, so a grant must fit both windows.
//
// Windows are 1 s of ticked time. A member asks with GetQuota before every read and gives back
// what the read did not use with ReturnQuota; a zero grant means "wait and ask again". Members
// take turns in cycles: a member that first asks in a cycle that is not fresh gets 0 and is served
// on its next ask. The largest signed 32-bit speed means unlimited: such a limiter counts nothing,
// its grants are capped by the share and the member's BufferLength only.
//
// Locks are taken child first, then parent, never the other way. Limiters are made with
// std::make_shared (a parent holds its children; a child refers to its parent weakly).
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "Remotepackage/Download/ISpeedRestricted.h"

namespace Remotepackage {

class SpeedLimiter : public ISpeedRestricted, public std::enable_shared_from_this<SpeedLimiter> {
public:
    static constexpr int32_t Unlimited = std::numeric_limits<int32_t>::max();

    SpeedLimiter() = default;
    SpeedLimiter(const SpeedLimiter&) = delete;
    SpeedLimiter& operator=(const SpeedLimiter&) = delete;

    int32_t Speed() const override { return totalSpeed.load(std::memory_order_relaxed); }
    // 0 or less: unlimited. The share is worked out again.
    void Speed(int32_t value);

    // What is left of this limiter's window: the most its parent may grant it.
    int32_t BufferLength() const override;

    std::shared_ptr<SpeedLimiter> SpeedLimit() const override;
    // Leaves the current parent (RemoveChild) and joins the new one (AddChild); the same parent
    // again changes nothing.
    void SpeedLimit(const std::shared_ptr<SpeedLimiter>& parent) override;

    // The per-grant share: the speed divided among the members (at least one counted).
    int32_t StandardQuotaPerSecond();

    void AddSpeedRestricted(const std::shared_ptr<ISpeedRestricted>& member);
    void RemveSpeedRestricted(const ISpeedRestricted* member);
    // Child limiters are members too; neither call clears the share or touches the turn list.
    bool AddChild(const std::shared_ptr<SpeedLimiter>& limiter);
    bool RemoveChild(const SpeedLimiter* limiter);

    // The bytes `member` may read now, at most `everyMax`. Transfer threads.
    int32_t GetQuota(const ISpeedRestricted* member, int32_t everyMax);
    // Gives back the part of a grant that a read did not use, here and in every parent (never
    // below 0). The member need not still be joined.
    void ReturnQuota(const ISpeedRestricted* member, int32_t unused);

    // Ticks the children first (in the order they joined), then ends the window once 1 s has
    // gathered; time beyond it is not carried over. Main thread.
    void Tick(float deltaTime);

private:
    bool IsUnlimited() const { return totalSpeed.load(std::memory_order_relaxed) == Unlimited; }

    float useTick = 0;  // main thread (Tick) only
    std::atomic<int32_t> totalSpeed{Unlimited};
    std::vector<std::shared_ptr<ISpeedRestricted>> speedRestrictedList;
    std::vector<std::shared_ptr<ISpeedRestricted>> canTrafficList;
    bool isFirstUseAfterEmpty = false;
    std::atomic<int32_t> nowUsedQuota{0};
    std::atomic<int32_t> everyDefaultQuota{0};
    std::weak_ptr<SpeedLimiter> speedLimit;
    std::vector<std::shared_ptr<SpeedLimiter>> children;
    mutable std::recursive_mutex locker;
    // Reused by Tick so that a frame allocates nothing.
    std::vector<std::shared_ptr<SpeedLimiter>> tickChildren;
    std::vector<std::shared_ptr<ISpeedRestricted>> tickTurns;
};

}  // namespace Remotepackage
