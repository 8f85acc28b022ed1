/*
 * Shares a per-second byte budget among a list of members. GetQuota draws on the current window,
 * ReturnQuota puts back what went unread, and Tick resets the count once a second has gathered.
 * canTrafficList records who has asked in the current cycle, and Tick compares it with the member
 * list to decide whether a fresh cycle begins. A limiter with a parent passes its tentative grant
 * up while holding its own lock, and counts only what the parent lets through.
 */
#include "Remotepackage/Download/SpeedLimiter.h"

#include <algorithm>

#include "Remotepackage/Base/Exceptions.h"

namespace Remotepackage {

namespace {

// Compares addresses, so a member known only by raw pointer can be found in a list of shared_ptr.
template <typename List, typename P>
auto FindMember(List& list, const P* member) {
    return std::find_if(list.begin(), list.end(), [&](const auto& m) { return m.get() == member; });
}

}  // namespace

void SpeedLimiter::Speed(int32_t value) {
    std::lock_guard<std::recursive_mutex> l(locker);
    totalSpeed = value <= 0 ? Unlimited : value;
    // Zero marks the cached share as stale; the next StandardQuotaPerSecond works it out again.
    everyDefaultQuota = 0;
}

int32_t SpeedLimiter::BufferLength() const {
    int32_t total = totalSpeed.load(std::memory_order_relaxed);
    // Can be negative when the speed is lowered within a window: 800 used and a new speed of 500
    // give -300. GetQuota raises a negative figure from a member to 0.
    return total == Unlimited ? Unlimited : total - nowUsedQuota.load(std::memory_order_relaxed);
}

std::shared_ptr<SpeedLimiter> SpeedLimiter::SpeedLimit() const {
    std::lock_guard<std::recursive_mutex> l(locker);
    return speedLimit.lock();
}

void SpeedLimiter::SpeedLimit(const std::shared_ptr<SpeedLimiter>& parent) {
    // Held throughout, so no ask of this limiter's members sees the move half done.
    std::lock_guard<std::recursive_mutex> l(locker);
    auto current = speedLimit.lock();
    if (current == parent) return;
    if (current) current->RemoveChild(this);
    if (parent) parent->AddChild(shared_from_this());
    speedLimit = parent;
}

int32_t SpeedLimiter::StandardQuotaPerSecond() {
    int32_t share = everyDefaultQuota.load(std::memory_order_relaxed);
    if (share > 0) return share;
    std::lock_guard<std::recursive_mutex> l(locker);
    auto members = static_cast<int32_t>(speedRestrictedList.size());
    // A speed of 1000 with 3 members gives 333. A speed of 2 with 3 members gives 0, which also
    // means stale, so it is worked out on each ask; GetQuota then allows 1 byte.
    share = totalSpeed / (members < 2 ? 1 : members);
    everyDefaultQuota = share;
    return share;
}

void SpeedLimiter::AddSpeedRestricted(const std::shared_ptr<ISpeedRestricted>& member) {
    if (!member) throw ArgumentNullException("member", "不存在的下载器添加到限速器中");
    std::lock_guard<std::recursive_mutex> l(locker);
    if (FindMember(speedRestrictedList, member.get()) != speedRestrictedList.end()) return;
    speedRestrictedList.push_back(member);
    everyDefaultQuota = 0;
}

void SpeedLimiter::RemveSpeedRestricted(const ISpeedRestricted* member) {
    if (!member) throw ArgumentNullException("member", "不存在的下载器从限速器中移除");
    std::lock_guard<std::recursive_mutex> l(locker);
    auto it = FindMember(speedRestrictedList, member);
    if (it == speedRestrictedList.end()) return;
    speedRestrictedList.erase(it);
    // The turn list must lose the member too, because Tick takes equal list sizes to mean that
    // everyone has asked.
    auto turn = FindMember(canTrafficList, member);
    if (turn != canTrafficList.end()) canTrafficList.erase(turn);
    everyDefaultQuota = 0;
}

bool SpeedLimiter::AddChild(const std::shared_ptr<SpeedLimiter>& limiter) {
    std::lock_guard<std::recursive_mutex> l(locker);
    if (!limiter || FindMember(children, limiter.get()) != children.end()) return false;
    children.push_back(limiter);
    // The limiter may already be a member through AddSpeedRestricted; a second entry would make
    // the share too small.
    if (FindMember(speedRestrictedList, static_cast<const ISpeedRestricted*>(limiter.get())) == speedRestrictedList.end())
        speedRestrictedList.push_back(limiter);
    return true;
}

bool SpeedLimiter::RemoveChild(const SpeedLimiter* limiter) {
    std::lock_guard<std::recursive_mutex> l(locker);
    auto it = FindMember(children, limiter);
    if (it == children.end()) return false;
    children.erase(it);
    auto member = FindMember(speedRestrictedList, static_cast<const ISpeedRestricted*>(limiter));
    if (member != speedRestrictedList.end()) speedRestrictedList.erase(member);
    return true;
}

int32_t SpeedLimiter::GetQuota(const ISpeedRestricted* member, int32_t everyMax) {
    if (!member) throw ArgumentNullException("member", "不存在的下载器在获取限速");
    std::lock_guard<std::recursive_mutex> l(locker);
    auto it = FindMember(speedRestrictedList, member);
    if (it == speedRestrictedList.end()) throw ArgumentException("限速器未管理的对象在获取限速");
    if (FindMember(canTrafficList, member) == canTrafficList.end()) {
        canTrafficList.push_back(*it);
        // The flag starts false, so until Tick has ended a window in which everyone asked, a
        // member's first ask yields 0.
        if (!isFirstUseAfterEmpty) return 0;
    }
    const bool unlimited = IsUnlimited();
    const int32_t remaining = unlimited ? Unlimited : totalSpeed - nowUsedQuota;
    if (remaining < 1) return 0;
    const int32_t share = StandardQuotaPerSecond();
    // With a speed of 1000, 4 members and 900 used, the share is 250 and 100 remain, so the cap is
    // 100; a member with room for 64 gets 64. The share limits one grant, not a member's whole
    // second.
    const int32_t cap = share == 0 ? 1 : std::min(share, remaining);
    const int32_t want = std::max(0, std::min(member->BufferLength(), everyMax));
    int32_t grant = std::min(want, cap);
    // The parent applies its own turns and window, so it may cut the grant, even to 0. It throws
    // if this limiter is not among its members.
    if (auto parent = speedLimit.lock()) grant = parent->GetQuota(this, grant);
    // An unlimited window never fills: counting it would only overflow past 2 GiB.
    if (!unlimited) nowUsedQuota += grant;
    return grant;
}

void SpeedLimiter::ReturnQuota(const ISpeedRestricted* member, int32_t unused) {
    if (!member) throw ArgumentNullException("member");
    if (unused <= 0) return;
    std::lock_guard<std::recursive_mutex> l(locker);
    // A grant may come back after Tick has reset the count. With 0 used, returning 200 would give
    // -200 and widen the new window, hence the floor.
    if (!IsUnlimited()) nowUsedQuota = std::max(0, nowUsedQuota - unused);
    if (auto parent = speedLimit.lock()) parent->ReturnQuota(this, unused);
}

void SpeedLimiter::Tick(float deltaTime) {
    {
        std::lock_guard<std::recursive_mutex> l(locker);
        // Copied so that the children can be ticked without this lock: a child inside GetQuota
        // holds its own lock and may be waiting for this one.
        tickChildren.assign(children.begin(), children.end());
    }
    // Each child takes its own lock; this one is not held meanwhile.
    for (const auto& child : tickChildren) child->Tick(deltaTime);
    // Drops the extra references, so a child removed meanwhile is not kept alive until the next
    // tick.
    tickChildren.clear();

    useTick += deltaTime;
    if (useTick < 1.0f) return;
    {
        std::lock_guard<std::recursive_mutex> l(locker);
        if (canTrafficList.size() == speedRestrictedList.size()) {
            canTrafficList.clear();
            isFirstUseAfterEmpty = true;
        } else {
            // Someone has not asked yet, so the cycle goes on into the next window. If A and B of
            // three members have asked, they stay listed and are served at once, while C's first
            // ask still returns 0. Rebuilding from the member list also drops entries that are no
            // longer members.
            tickTurns.clear();
            for (const auto& m : speedRestrictedList)
                if (FindMember(canTrafficList, m.get()) != canTrafficList.end()) tickTurns.push_back(m);
            canTrafficList.swap(tickTurns);
            tickTurns.clear();
            isFirstUseAfterEmpty = false;
        }
        nowUsedQuota = 0;
    }
    useTick = 0;
}

}  // namespace Remotepackage
