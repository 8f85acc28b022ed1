#pragma once
// The request layer: every request waits in _list until its reply ("r_ok" or "r_err" with its
// serial) arrives; other commands are pushes for defaultHandle. Whether a request goes out at
// once depends on the flags of GameNetBase. Main thread only; the list has no lock.
#include <any>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "OrvaneClient/Net/Connect.h"
#include "OrvaneClient/Net/NetDef.h"
#include "OrvaneClient/Net/PortHandler.h"

namespace OrvaneClient {

// One pending request.
class ErlEntry {
public:
    ErlEntry(std::shared_ptr<Connect> connect, int number, ReceiveFun receiveFun, std::vector<std::any> argus, ByteBuffer data,
             NetDef::SendType type)
        : connect(std::move(connect)), number(number), type(type), receiveFun(std::move(receiveFun)), argus(std::move(argus)),
          data(std::move(data)) {}

    std::shared_ptr<Connect> connect;
    int number;
    NetDef::SendType type;
    ReceiveFun receiveFun;
    std::vector<std::any> argus;
    // The serialised message, kept for resending.
    ByteBuffer data;
};

// The pending requests, oldest first, indexed by serial: a reply finds the oldest entry with its
// serial without walking the others. Removed entries leave holes that are closed once they
// outnumber the live ones, so iteration stays proportional to what is pending.
class PendingList {
public:
    using Entry = std::shared_ptr<ErlEntry>;

    // One place in the list; a removed entry leaves a null hole until the next compaction.
    struct Slot {
        Entry entry;
        uint32_t nextSame;  // the next newer slot with the same serial
    };

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;
        const_iterator() = default;
        reference operator*() const { return at_->entry; }
        pointer operator->() const { return &at_->entry; }
        const_iterator& operator++() {
            ++at_;
            skipHoles();
            return *this;
        }
        const_iterator operator++(int) {
            auto old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& o) const { return at_ == o.at_; }

    private:
        friend class PendingList;
        const_iterator(const Slot* at, const Slot* end) : at_(at), end_(end) { skipHoles(); }
        void skipHoles() {
            while (at_ != end_ && !at_->entry) ++at_;
        }
        const Slot* at_ = nullptr;
        const Slot* end_ = nullptr;
    };

    size_t size() const { return _live; }
    bool empty() const { return _live == 0; }
    // The i-th pending entry, oldest first.
    const Entry& operator[](size_t i) const;
    const Entry& front() const { return (*this)[0]; }
    const Entry& back() const { return (*this)[_live - 1]; }
    const_iterator begin() const;
    const_iterator end() const;
    void push_back(Entry entry);
    void clear();
    // Removes and returns the oldest entry with that serial, or null.
    Entry takeOldest(int serial);
    // Removes every entry the predicate holds for, newest first, calling removed(entry) after each.
    // The callback may add or take entries: slots keep their places until the walk ends.
    template <typename Pred, typename Removed>
    void removeNewestFirst(Pred pred, Removed removed) {
        ++_walking;
        try {
            for (size_t i = _slots.size(); i-- > 0;) {
                if (i >= _slots.size() || !_slots[i].entry || !pred(*_slots[i].entry)) continue;
                Entry entry = unlink(i);
                removed(entry);
            }
        } catch (...) {
            --_walking;
            throw;
        }
        --_walking;
        compactIfSparse();
    }

private:
    static constexpr uint32_t NONE = UINT32_MAX;
    struct Chain {
        uint32_t first, last;
    };

    Entry unlink(size_t slot);
    void link(Entry entry);
    void compactIfSparse();
    void rebuild();

    // Serial -> the oldest and newest slot with it; slots of one serial are chained oldest first.
    // Open addressing with linear probing: a lookup costs no allocation and one or two probes.
    struct Bucket {
        int serial;
        bool used;
        Chain chain;
    };
    Bucket* findBucket(int serial);
    // The serial's chain, a new one (first == NONE) when absent.
    Chain& chainOf(int serial);
    void eraseBucket(Bucket* bucket);
    size_t home(int serial) const { return (static_cast<uint32_t>(serial) * 2654435761u) & (_table.size() - 1); }

    std::vector<Slot> _slots;
    std::vector<Bucket> _table;
    size_t _chains = 0;
    size_t _live = 0;
    int _walking = 0;
};

class DataAccess : public PortHandler {
public:
    static std::shared_ptr<DataAccess> getInstance();

    ReceiveFun defaultHandle;
    // Oldest first.
    PendingList _list;

    // Serialises the message with the next serial and keeps it; sends it now when there is a
    // connected connection, sends are not dropped, and it is a login or the link is confirmed and
    // not reconnecting. A message sendErl would refuse raises here and is not kept.
    void access(std::shared_ptr<Connect> connection, std::shared_ptr<ErlKVMessage> message, ReceiveFun receiveFun,
                std::vector<std::any> argus, NetDef::SendType type);
    void erlReceive(Connect& connection, std::shared_ptr<ErlKVMessage> message) override;
    // Drops logins and no-resend requests, then resends the rest in order on the connection.
    void reaccess(const std::shared_ptr<Connect>& connection);
    // Newest first: every SendNoReSend and SendLogin entry leaves, one ReceiveMsg (no arguments) each.
    void removeReConnect();
    // Removes and returns the oldest entry with that serial, or null.
    std::shared_ptr<ErlEntry> removeReciveFun(int serial);
    void clear() { _list.clear(); }
};

}  // namespace OrvaneClient
