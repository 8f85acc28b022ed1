#pragma once
// The request layer: every request waits in _list until its reply ("r_ok" or "r_err" with its
// serial) arrives; other commands are pushes for defaultHandle. Whether a request goes out at
// once depends on the flags of GameNetBase. Main thread only; the list has no lock.
#include <any>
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

class DataAccess : public PortHandler {
public:
    static std::shared_ptr<DataAccess> getInstance();

    ReceiveFun defaultHandle;
    // Oldest first.
    std::vector<std::shared_ptr<ErlEntry>> _list;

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
