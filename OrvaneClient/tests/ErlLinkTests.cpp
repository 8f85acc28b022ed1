// Connections against the escript game server: the handshake, the receive loop, opening,
// time-outs, closing and the faults of a dying link.
#include <cerrno>

#include "NetTestSupport.h"
#include "OrvaneClient/Net/Ports.h"

using namespace NetTest;
using OrvaneEngineCore::ArgumentException;
using OrvaneEngineCore::InvalidOperationException;

namespace {

class ErlLink : public NetFixture {};

}  // namespace

TEST_F(ErlLink, HandshakePollDecodesNoFrameAndARequestBeforeItStaysUnsent) {
    // The server puts three pushes into the same write as the handshake, so their bytes can
    // already be waiting while the handshake is read.
    NET_START_SERVER("{handshake, {with_pushes, 3}}.\n");
    GameNetBase::isUidOk = true;
    Inbox pushes, replies;
    DataAccess::getInstance()->defaultHandle = pushes.Fun();
    std::vector<std::string> order;
    EventLog events;
    std::shared_ptr<Connect> early;
    // The hook records each event in order and sends "early" from inside ConnectSuccessPre, the
    // moment when the link is up but not yet ready for requests.
    events.also = [&](const EventLog::Event& e) {
        order.push_back(OrvaneEngineCore::EnumText(e.key));
        // Connected, keys not yet known: the request is kept but cannot go out.
        if (e.key == eOVNetEvent::ConnectSuccessPre)
            ConnectManager::manager().sendMessage(kHost, ServerPort(), Message("early"), replies.Fun(), {}, SendType::SendNormal);
    };
    auto c = std::dynamic_pointer_cast<ErlConnect>(
        Factory().newConnect(kHost, ServerPort(), CallBackHandle("ready", [&] { order.push_back("callback"); })));
    ASSERT_TRUE(Until([&] { return c->isActive(); }));

    // The three pushes came in the handshake's own write; its poll read none of them.
    EXPECT_EQ(pushes.got.size(), 0u);
    // The caller's own callback runs between the two success events, so code that listens for
    // ConnectSuccessComplete can count on it having run.
    EXPECT_EQ(order, (std::vector<std::string>{"ConnectStart", "ConnectSuccessPre", "callback", "ConnectSuccessComplete"}));
    Frame();
    ASSERT_EQ(pushes.got.size(), 3u);
    EXPECT_EQ(StringValue(pushes.got[0].message, "cmd"), "burst");

    ConnectManager::manager().sendMessage(kHost, ServerPort(), Message("later"), replies.Fun(), {}, SendType::SendNormal);
    ASSERT_TRUE(Until([&] { return replies.got.size() == 1; }));
    // The server saw one request, "later". The one sent too early did not reach it, and becoming
    // ready did not send it either.
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0].rfind("later ", 0), 0u);
    ASSERT_EQ(DataAccess::getInstance()->_list.size(), 1u);
    // The entry left in the list is "early". Requests take consecutive numbers, so the answered
    // "later" carries that number plus 1, and the reply's port matches it.
    EXPECT_EQ(DataAccess::getInstance()->_list[0]->number + 1, replies.got[0].message->getPort());
}

TEST_F(ErlLink, HandshakeInTwoPiecesIsReadWhole) {
    NET_START_SERVER("{handshake, split}.\n");
    GameNetBase::isUidOk = true;
    auto c = std::dynamic_pointer_cast<ErlConnect>(Factory().newConnect(kHost, ServerPort(), {}));
    // Active() comes with the connected socket, isActive() only once the seeds are read. Waiting
    // for both in turn covers the time between the two pieces.
    ASSERT_TRUE(Until([&] { return c->Active(); }));
    // One byte comes first; the seeds wait for the other nine.
    ASSERT_TRUE(Until([&] { return c->isActive(); }));
    Inbox replies;
    ConnectManager::manager().sendMessage(kHost, ServerPort(), Message("echo", {{"n", Int(7)}}), replies.Fun(), {},
                                          SendType::SendNormal);
    ASSERT_TRUE(Until([&] { return replies.got.size() == 1; }));
    EXPECT_EQ(replies.got[0].state, State::Ok);
    // The request arrives readable, with its name and n=7, so the split handshake left both ends
    // with matching keys.
    EXPECT_EQ(Requests().at(0).substr(0, 5), "echo ");
    EXPECT_NE(Requests().at(0).find("n=7"), std::string::npos);
}

TEST_F(ErlLink, ReceiveLoop) {
    // Each entry lists what the server sends for a command, in order. A broken frame followed by
    // ok shows that the link can still read the good frame behind it.
    NET_START_SERVER(
        "{\"burst\", [{pushes, 25}]}.\n"
        "{\"big\", [{bigpush, 60000}]}.\n"
        "{\"skip\", [zero, flagonly, ok]}.\n"
        "{\"slow\", [trickle]}.\n"
        "{\"crc\", [badcrc, ok]}.\n"
        "{\"zip\", [badzip, ok]}.\n");
    GameNetBase::isUidOk = true;
    Inbox pushes;
    DataAccess::getInstance()->defaultHandle = pushes.Fun();
    auto c = OpenReady();
    // Wraps the usual port and counts the messages that reach it, so a dropped frame can be told
    // from one that was decoded and then ignored.
    auto counting = std::make_shared<CountingPort>(DataAccess::getInstance());
    c->portHandler(counting);

    auto request = [&](const std::string& cmd, Inbox& replies) {
        ConnectManager::manager().sendMessage(kHost, ServerPort(), Message(cmd), replies.Fun(), {}, SendType::SendNormal);
    };

    {
        SCOPED_TRACE("25 frames in one write: 20, then 5 from the connection's own buffer");
        Inbox none;
        request("burst", none);
        ASSERT_TRUE(Until([&] { return !pushes.got.empty(); }));
        // One poll hands out at most 20 frames, so a flood of pushes cannot hold up a frame of the
        // game without end.
        EXPECT_EQ(pushes.got.size(), 20u);
        // The socket is already empty, so the last five frames exist only in the connection's
        // buffer. A poll that looked at the socket alone would leave them there until new data
        // came.
        EXPECT_EQ(c->socket->Available(), 0u);
        Frame();
        ASSERT_EQ(pushes.got.size(), 25u);
        // The pushes are numbered from 1, so "25" in the last place shows that the order held
        // across both polls.
        EXPECT_EQ(pushes.got[24].message->getValue("i")->getValueString(), "25");
    }
    {
        SCOPED_TRACE("a 60,000-byte push, larger than the socket's buffer");
        pushes.got.clear();
        Inbox none;
        request("big", none);
        ASSERT_TRUE(Until([&] { return !pushes.got.empty(); }));
        EXPECT_EQ(StringValue(pushes.got[0].message, "text").size(), 60000u);
        EXPECT_EQ(StringValue(pushes.got[0].message, "cmd"), "big");
    }
    struct Row {
        const char* cmd;
        int decoded;  // messages handed to the port (a dropped or skipped frame is none)
        const char* logged;
    };
    // Every row expects one decoded message, the good reply. The zero-length and flag-only frames,
    // the bad checksum and the bad compressed body add nothing to the count.
    for (const Row& row : {Row{"skip", 1, "frame without a body skipped"}, Row{"slow", 1, nullptr},
                           Row{"crc", 1, "crc is err,crcValue"}, Row{"zip", 1, "Error:"}}) {
        SCOPED_TRACE(row.cmd);
        log_->Clear();
        counting->decoded = 0;
        Inbox replies;
        request(row.cmd, replies);
        ASSERT_TRUE(Until([&] { return !replies.got.empty(); }));
        // Five more frames give a second reply or a late decode of the broken frame time to show
        // up.
        for (int i = 0; i < 5; ++i) Frame();
        EXPECT_EQ(replies.got.size(), 1u);
        EXPECT_EQ(replies.got[0].state, State::Ok);
        EXPECT_EQ(counting->decoded, row.decoded);
        if (row.logged) {
            // The expected text may be logged as a warning or as an error, so both levels are
            // searched.
            std::vector<std::string> lines = log_->Texts(CaptureLog::Level::Warning);
            for (auto& e : log_->Texts(CaptureLog::Level::Error)) lines.push_back(e);
            EXPECT_TRUE(AnyContains(lines, row.logged)) << row.logged;
        } else {
            EXPECT_TRUE(log_->Texts(CaptureLog::Level::Error).empty());
        }
    }
    // After all the broken frames the connection is still usable: a bad frame costs only itself.
    EXPECT_TRUE(c->isActive());
}

TEST_F(ErlLink, OpenOnAnActiveConnectionFailsAndKeepsItsAddress) {
    NET_START_SERVER("");
    auto c = OpenReady();
    try {
        // The port differs from the current one on purpose: if open stored its arguments before
        // checking the state, LocalPort() below would show the new port.
        c->open(kHost, ServerPort() + 1, 3);
        FAIL() << "no error";
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "ErlConnect, open, connect is active");
    }
    EXPECT_EQ(c->LocalPort(), ServerPort());
    // Status 0 stands for an active connection to the address.
    EXPECT_EQ(ConnectManager::manager().getConnectStatus(kHost, ServerPort()), 0);
}

TEST_F(ErlLink, RawFramesUpToTheLimit) {
    // A bare listener sends no handshake, so the connection gets as far as Active() without keys.
    // That is why both challenge codes in the error text below are empty.
    Listener listener;
    auto c = std::dynamic_pointer_cast<ErlConnect>(Factory().newConnect(kHost, listener.Port(), {}));
    int peer = listener.Accept();
    ASSERT_TRUE(Until([&] { return c->Active(); }));

    // One byte over the limit: MAX_DATA_LENGTH is 129,024, so the error names 129025.
    std::vector<uint8_t> over(Connect::MAX_DATA_LENGTH + 1, 1);
    try {
        c->send(over, 0, static_cast<int>(over.size()));
        FAIL() << "no error";
    } catch (const ArgumentException& e) {
        EXPECT_STREQ(e.what(), "ErlConnect, send, data overflow:129025, [_sendChallengeCode=,_receiveChallengeCode=]");
    }
    // Exactly the bytes from the offset, not the whole array.
    std::vector<uint8_t> bytes = OrvaneTest::RandomBytes(Connect::MAX_DATA_LENGTH + 50, 26);
    std::vector<uint8_t> got;
    // The reader needs its own thread, because a send this large can block until the other side
    // reads. It asks for one byte more than is sent, so a surplus byte would show.
    std::thread reader([&] { got = Listener::ReadExactly(peer, Connect::MAX_DATA_LENGTH + 1); });
    c->send(bytes, 17, Connect::MAX_DATA_LENGTH);
    // Closing the link ends the stream, which lets the reader stop waiting for the extra byte.
    c->Dispose();
    reader.join();
    EXPECT_EQ(got, std::vector<uint8_t>(bytes.begin() + 17, bytes.begin() + 17 + Connect::MAX_DATA_LENGTH));
    // The array has 129,074 bytes. Offset 100 plus 128,975 makes 129,075, one past the end, while
    // the count alone is within the limit, so it is the range check that must throw.
    EXPECT_THROW(c->send(bytes, 100, static_cast<int>(bytes.size()) - 99), ArgumentException);
}

TEST_F(ErlLink, ConnectTimeOutAndALateCompletion) {
    Listener listener;
    EventLog events;
    // The hold must be in place before newConnect, or a local connect could complete first.
    Platform::TcpSocket::FaultInjector::HoldConnects();
    auto c = Factory().newConnect(kHost, listener.Port(), {});
    // The completion is found but held: the connect "never completes".
    ASSERT_TRUE(Until([&] { return Platform::TcpSocket::FaultInjector::HeldConnects() == 1; }));
    // 29 frames of 0.1 make 2.9, just short of the time-out at 3. The two frames after that go to
    // 3.01, so rounding in the sum cannot decide the result.
    for (int i = 0; i < 29; ++i) Frame(0.1);
    EXPECT_TRUE(c->socket->IsOpen());
    EXPECT_EQ(ConnectManager::manager().getConnectStatus(kHost, listener.Port()), 2);
    Frame(0.1);
    Frame(0.01);
    EXPECT_FALSE(c->socket->IsOpen());
    // The time-out closes the socket but the status stays 2, the same as while connecting: the
    // address has a connection, but not an active one.
    EXPECT_EQ(ConnectManager::manager().getConnectStatus(kHost, listener.Port()), 2);

    // Released after the time-out, it comes and does nothing.
    Platform::TcpSocket::FaultInjector::ReleaseConnects();
    // The late completion comes through the main thread's queue, so an empty queue means that it
    // has been handled.
    ASSERT_TRUE(Until([] { return Platform::MainThreadQueue::Pending() == 0; }));
    Frame();
    EXPECT_FALSE(c->Active());
    EXPECT_EQ(events.Count(eOVNetEvent::ConnectSuccessPre), 0);
    EXPECT_EQ(events.Count(eOVNetEvent::ConnectStart), 1);
    EXPECT_EQ(ConnectManager::manager().getConnectStatus(kHost, listener.Port()), 2);
    // The timer of the time-out must be gone as well, not left to fire on a closed connection.
    EXPECT_EQ(OrvaneEngineCore::TimerManager::Count(), 0);
}

TEST_F(ErlLink, CloseConnectAlsoDropsInactiveConnectionsOfOtherAddresses) {
    NET_START_SERVER("");
    Listener listener;
    auto mine = OpenReady();
    auto other = Factory().newConnect(kHost, listener.Port(), {});
    ASSERT_TRUE(Until([&] { return other->Active(); }));
    // The hold starts only after "other" is connected, so just the next two connections stay
    // inactive.
    Platform::TcpSocket::FaultInjector::HoldConnects();
    auto otherInactive = Factory().newConnect(kHost, listener.Port(), {});
    auto mineInactive = Factory().newConnect(kHost, ServerPort(), {});

    Factory().closeConnect(kHost, ServerPort());
    // Closing one address removes both of its connections, active or not, and the inactive one of
    // the other address. Only an active connection elsewhere survives.
    EXPECT_EQ(Factory().connectArray, (std::vector<std::shared_ptr<Connect>>{other}));
    EXPECT_FALSE(mine->Active());
    EXPECT_FALSE(mine->socket->IsOpen());
    EXPECT_TRUE(other->Active());
    // Status 1 means that no connection to the address is left, unlike 2, where one exists but is
    // not active.
    EXPECT_EQ(ConnectManager::manager().getConnectStatus(kHost, ServerPort()), 1);
}

TEST_F(ErlLink, ACutInMidFrameLeavesStatusTwoAndTheRequestPending) {
    NET_START_SERVER("{\"cut\", [cut]}.\n");
    GameNetBase::isUidOk = true;
    EventLog events;
    auto c = OpenReady();
    Inbox replies;
    ConnectManager::manager().sendMessage(kHost, ServerPort(), Message("cut"), replies.Fun(), {}, SendType::SendNormal);
    ASSERT_TRUE(Until([&] { return !c->socket->Connected(); }));
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(ConnectManager::manager().getConnectStatus(kHost, ServerPort()), 2);
    EXPECT_TRUE(replies.got.empty());
    ASSERT_EQ(DataAccess::getInstance()->_list.size(), 1u);
    // A loss noticed while receiving raises no ConnectedDis, and the waiting request gets no reply
    // and no failure. Code that relies on the event alone would not learn of this cut.
    EXPECT_EQ(events.Count(eOVNetEvent::ConnectedDis), 0);
    // A request now stays pending, unsent.
    ConnectManager::manager().sendMessage(kHost, ServerPort(), Message("after"), replies.Fun(), {}, SendType::SendNormal);
    EXPECT_EQ(DataAccess::getInstance()->_list.size(), 2u);
    EXPECT_EQ(events.Count(eOVNetEvent::ConnectedDis), 0);
}

TEST_F(ErlLink, AResetOrAServerThatStopsReadingGivesConnectedDis) {
    NET_START_SERVER("{\"boom\", [reset]}.\n{\"stall\", [stopread]}.\n");
    GameNetBase::isUidOk = true;
    EventLog events;
    auto& manager = ConnectManager::manager();
    {
        SCOPED_TRACE("reset");
        auto c = OpenReady();
        manager.sendMessage(kHost, ServerPort(), Message("boom"), {}, {}, SendType::SendNoReSend);
        // Waits on the server's own output and runs no frame, so the client has not yet noticed
        // the reset.
        ASSERT_TRUE(server_->WaitLines("reset 1"));
        // No poll in between, so the socket still reads as connected: the send meets the reset.
        for (int i = 0; i < 200 && events.Count(eOVNetEvent::ConnectedDis) == 0; ++i) {
            // Sending is repeated with short pauses, because the first write after a reset need
            // not fail yet.
            manager.sendMessage(kHost, ServerPort(), Message("after"), {}, {}, SendType::SendNormal);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(events.Count(eOVNetEvent::ConnectedDis), 1);
        EXPECT_FALSE(c->socket->Connected());
        EXPECT_EQ(manager.getConnectStatus(kHost, ServerPort()), 2);
    }
    {
        SCOPED_TRACE("stopped reading");
        manager.closeAllConnects();
        GameNetBase::isUidOk = true;
        auto c = OpenReady();
        manager.sendMessage(kHost, ServerPort(), Message("stall"), {}, {}, SendType::SendNoReSend);
        ASSERT_TRUE(server_->WaitLines("stopped 2"));
        // The server no longer reads, so the buffers fill up and a send blocks. The short time-out
        // turns that into a failure within 0.2 seconds.
        c->socket->SendTimeout(0.2);
        std::string text(60000, 'x');
        size_t before = DataAccess::getInstance()->_list.size();
        int sends = 0;
        // The count is 1 from the reset above, so the loop runs until a second event comes. The
        // cap of 2,000 sends makes the test fail instead of running for ever.
        while (events.Count(eOVNetEvent::ConnectedDis) == 1 && sends < 2000) {
            manager.sendMessage(kHost, ServerPort(), Message("fill", {{"t", Str(text)}}), {}, {}, SendType::SendNormal);
            ++sends;
        }
        EXPECT_EQ(events.Count(eOVNetEvent::ConnectedDis), 2);
        EXPECT_FALSE(c->socket->Connected());
        // Each send stays in the list as unanswered, the failing one included.
        EXPECT_EQ(DataAccess::getInstance()->_list.size(), before + static_cast<size_t>(sends));
    }
}

TEST_F(ErlLink, PlainConnectionFramesWithTheLengthCount) {
    Listener listener;
    // This factory is not the fixture's own, so the test has to call its run() to receive
    // anything; the poll helper below does that.
    ConnectFactory plain;
    auto c = plain.newConnect(kHost, listener.Port(), {});
    int peer = listener.Accept();
    ASSERT_TRUE(Until([&] { return c->Active(); }));
    auto router = std::make_shared<TransmitPort>();
    std::vector<std::string> routed;
    router->addPort("hi", ReceiveFun("hi", [&](Connect&, const std::any& m, State s) {
                        auto* data = std::any_cast<ByteBuffer*>(m);
                        // The handler gets only what follows the name: the count and the name have
                        // already been read off the buffer.
                        routed.push_back(Hex(*data));
                        EXPECT_EQ(s, State::Ok);
                    }));
    c->portHandler(router);
    auto write = [&](const std::vector<uint8_t>& bytes) { ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); };
    auto poll = [&](const std::function<bool()>& holds) {
        return Until([&] {
            plain.run();
            return holds();
        });
    };

    // [count 6][name "hi" as the core's text form][3 bytes]; then the count's two-byte form split
    // in the middle, and an unknown name.
    write({0x86, 0x83, 'h', 'i', 1, 2, 3});
    ASSERT_TRUE(poll([&] { return routed.size() == 1; }));
    EXPECT_EQ(routed[0], "01 02 03");
    // 0x40 marks the two-byte form, so 0x40 0x04 is the count 4: the name's three bytes and the 9.
    // Its halves are written separately, so a poll may find only the first.
    write({0x40});
    write({0x04, 0x83, 'h', 'i', 9});
    write({0x83, 0x83, 'n', 'o'});
    ASSERT_TRUE(poll([&] { return routed.size() == 2; }));
    EXPECT_EQ(routed[1], "09");

    // Broken counts end their poll, logged by the factory; the link goes on.
    write({0x05});
    ASSERT_TRUE(poll([&] { return !log_->Texts(CaptureLog::Level::Error).empty(); }));
    EXPECT_NE(log_->Texts(CaptureLog::Level::Error)[0].find("Connect, readLength, invalid number:5, Connect"), std::string::npos);
    // Bit 29 marks the four-byte form. With 129,025 added, the bytes are 20 01 F8 01, high byte
    // first: a well-formed count that is one over the limit.
    uint32_t over = Connect::MAX_DATA_LENGTH + 1 + (1u << 29);
    write({uint8_t(over >> 24), uint8_t(over >> 16), uint8_t(over >> 8), uint8_t(over)});
    ASSERT_TRUE(poll([&] { return log_->Texts(CaptureLog::Level::Error).size() == 2; }));
    EXPECT_NE(log_->Texts(CaptureLog::Level::Error)[1].find("Connect, receive, data overflow:129025, Connect"), std::string::npos);

    // Sending: the count before the body; the ping's raw frame, then its unanswered time.
    ByteBuffer body(std::vector<uint8_t>{'a', 'b', 'c'});
    c->send(body);
    EXPECT_EQ(Listener::ReadExactly(peer, 4), (std::vector<uint8_t>{0x83, 'a', 'b', 'c'}));
    plain.ping();
    EXPECT_EQ(Listener::ReadExactly(peer, 3), (std::vector<uint8_t>{0, 1, 1}));
    // A value other than 0 means that a ping is still waiting for its answer.
    EXPECT_NE(c->PingTime(), 0);
    clock_->Advance(0.5);
    plain.ping();
    // No answer came, so the second ping() takes the time waited so far as the result: 0.5 seconds
    // gives 500.
    EXPECT_EQ(c->ping(), 500);
}
