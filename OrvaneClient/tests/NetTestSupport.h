#pragma once
// For the tests of connections, requests and handlers against the escript game server: the
// application's frame (queue, timers, connection poll) on the test clock, waits bounded by real
// time, a recorder of the connection layer's events and a reset of its process-wide state.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ErlTestSupport.h"
#include "OrvaneClient/Net/ConnectManager.h"
#include "OrvaneClient/Net/DataAccess.h"
#include "OrvaneClient/Net/ErlConnect.h"
#include "OrvaneClient/Net/GameNetBase.h"
#include "OrvaneEngineCore/Timers/TimerManager.h"
#include "Platform/Net/TcpSocket.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "Platform/Time/Time.h"
#include "tests/support/ErlGameServer.h"
#include "tests/support/LoopbackListener.h"

namespace NetTest {

using namespace OrvaneClient;
using namespace ErlTest;
using OrvaneEngineCore::MessageArgs;
using State = NetDef::ReceiveFunState;
using SendType = NetDef::SendType;

// The application's clock for the timer service.
struct PlatformTime : OrvaneEngineCore::IGetTime {
    float GetTime() override { return static_cast<float>(Platform::Time::time()); }
    float GetUnscaledTime() override { return static_cast<float>(Platform::Time::realtimeSinceStartup()); }
};

inline const std::vector<eOVNetEvent>& AllEvents() {
    static const std::vector<eOVNetEvent> all = {
        eOVNetEvent::ConnectedDis, eOVNetEvent::ConnectStart, eOVNetEvent::ConnectSuccessPre, eOVNetEvent::ConnectSuccessComplete,
        eOVNetEvent::Reconnect,    eOVNetEvent::SendMsg,      eOVNetEvent::AccessMsg,         eOVNetEvent::ReceiveMsg,
        eOVNetEvent::ReceiveMsgError};
    return all;
}

// Every event raised on the manager's bus while it lives, in order.
class EventLog {
public:
    struct Event {
        eOVNetEvent key;
        MessageArgs args;
    };
    std::vector<Event> events;
    // Also called for each event, after it is recorded.
    std::function<void(const Event&)> also;

    EventLog() {
        for (auto key : AllEvents()) ConnectManager::manager().NetEvent.AddListener_Enum(key, Handler(key));
    }
    ~EventLog() {
        for (auto key : AllEvents()) ConnectManager::manager().NetEvent.RemoveListenerP_Enum(key, Handler(key));
    }
    int Count(eOVNetEvent key) const {
        int n = 0;
        for (auto& e : events) n += e.key == key;
        return n;
    }
    std::vector<Event> Of(eOVNetEvent key) const {
        std::vector<Event> out;
        for (auto& e : events)
            if (e.key == key) out.push_back(e);
        return out;
    }

private:
    OrvaneEngineCore::MessageEventParams Handler(eOVNetEvent key) {
        return OrvaneEngineCore::MessageEventParams(this, "record" + std::to_string(static_cast<int>(key)), [this, key](MessageArgs& a) {
            events.push_back({key, a});
            if (also) also(events.back());
        });
    }
};

// A reply or push as a ReceiveFun received it.
struct Received {
    std::shared_ptr<ErlKVMessage> message;
    State state;
};

// Collects what a ReceiveFun gets.
class Inbox {
public:
    std::vector<Received> got;
    ReceiveFun Fun() {
        return ReceiveFun(this, "inbox", [this](Connect&, const std::any& m, State s) { got.push_back({AsKVMessage(m), s}); });
    }
};

// Counts the messages a connection decodes, then hands them on.
class CountingPort : public PortHandler {
public:
    explicit CountingPort(std::shared_ptr<PortHandler> next) : next_(std::move(next)) {}
    int decoded = 0;
    void erlReceive(Connect& c, std::shared_ptr<ErlKVMessage> m) override {
        ++decoded;
        if (next_) next_->erlReceive(c, std::move(m));
    }

private:
    std::shared_ptr<PortHandler> next_;
};

inline std::shared_ptr<ErlKVMessage> Message(const std::string& cmd,
                                             std::vector<std::pair<std::string, ErlTypePtr>> entries = {}) {
    auto m = std::make_shared<ErlKVMessage>(cmd);
    for (auto& [k, v] : entries) m->addValue(k, v);
    return m;
}
inline ErlTypePtr Str(const std::string& s) { return std::make_shared<ErlString>(s); }
inline ErlTypePtr Int(int32_t v) { return std::make_shared<ErlInt>(v); }

inline std::string StringValue(const std::shared_ptr<ErlKVMessage>& m, const std::string& key) {
    auto s = std::dynamic_pointer_cast<ErlString>(m ? m->getValue(key) : nullptr);
    return s ? s->Value() : std::string("<none>");
}

using Listener = OrvaneTest::LoopbackListener;

inline bool AnyContains(const std::vector<std::string>& lines, const std::string& text) {
    for (auto& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// Resets the connection layer around each test; the frame loop runs on the test clock.
class NetFixture : public ::testing::Test {
protected:
    static constexpr const char* kHost = "127.0.0.1";

    void SetUp() override {
        UseSharedOffsets();
        clock_ = std::make_unique<Platform::TestClock>();
        OrvaneEngineCore::TimerManager::Init(std::make_shared<PlatformTime>());
        ConnectManager::manager().init();
        ResetNet();
        log_ = CaptureLog::Install();
    }
    void TearDown() override {
        ResetNet();
        server_.reset();
        Platform::TcpSocket::FaultInjector::Reset();
        OrvaneEngineCore::TimerManager::RemoveAllTimer();
        Platform::Player::Reset();
        clock_.reset();
        OrvaneEngineCore::Log::Level = OrvaneEngineCore::Log::LogLevel::Off;
    }

    static ErlConnectFactory& Factory() { return *ConnectManager::manager().factory; }

    static void ResetNet() {
        auto& m = ConnectManager::manager();
        Factory().closeAllConnects();
        Factory().pingtime = 0;
        Factory().pingDelay = std::numeric_limits<int64_t>::max();
        m.messageHandle = nullptr;
        DataAccess::getInstance()->defaultHandle = nullptr;
        GameNetBase::Dispose();
        GameNetBase::Ip.clear();
        GameNetBase::Port = 0;
        GameNetBase::isCounectEd = GameNetBase::isLogin = GameNetBase::isReCounecting = GameNetBase::isUidOk = false;
        GameNetBase::isDropSend = GameNetBase::isDropRecv = false;
        GameNetBase::PINGTIME = 0;
        GameNetBase::PINGDELTA = 0;
    }

    // One frame of the application: queue and clocks (Player::Step), timers, connection poll.
    static void Frame(double dt = 0) {
        Platform::Player::Step(dt);
        OrvaneEngineCore::TimerManager::Update();
        ConnectManager::manager().Update(static_cast<float>(Platform::Time::realtimeSinceStartup()));
    }
    // Frames with the test clock standing still until the condition holds (real time bounds it).
    static bool Until(const std::function<bool()>& holds, double seconds = 30) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!holds()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Frame();
        }
        return true;
    }

    // Starts the escript server with the script; false (the test skips or fails) without escript.
    bool StartServer(const std::string& script, OrvaneTest::ErlGameServer::Options options = {}) {
        std::string escript = OrvaneTest::FindProgram("escript");
        if (escript.empty()) {
            if (OrvaneTest::PeersRequired()) ADD_FAILURE() << "peer program missing: escript";
            return false;
        }
        options.script = script;
        server_ = std::make_unique<OrvaneTest::ErlGameServer>(escript, PeerScript(), options);
        bool started = server_->Start();
        EXPECT_TRUE(started) << "the escript server did not start";
        return started;
    }
    int ServerPort() const { return server_->Port(); }

    // A connection to the server through the factory, past its handshake.
    std::shared_ptr<ErlConnect> OpenReady(CallBackHandle callback = {}) {
        auto c = std::dynamic_pointer_cast<ErlConnect>(Factory().newConnect(kHost, ServerPort(), std::move(callback)));
        EXPECT_TRUE(Until([&] { return c->isActive(); })) << "no handshake";
        return c;
    }

    // Requests the server printed, as "CMD SERIAL entries" (the "req C " prefix taken off) for connection c.
    std::vector<std::string> Requests(int c = 1) const {
        std::vector<std::string> out;
        std::string prefix = "req " + std::to_string(c) + " ";
        for (auto& l : server_->LinesStarting(prefix)) out.push_back(l.substr(prefix.size()));
        return out;
    }
    bool WaitRequest(const std::string& text, int c = 1) const {
        return server_->WaitLines("req " + std::to_string(c) + " " + text);
    }

    std::unique_ptr<Platform::TestClock> clock_;
    std::shared_ptr<CaptureLog> log_;
    std::unique_ptr<OrvaneTest::ErlGameServer> server_;
};

#define NET_START_SERVER(script)                                              \
    do {                                                                      \
        if (!StartServer(script)) {                                           \
            if (!OrvaneTest::PeersRequired()) GTEST_SKIP() << "no escript";   \
            return;                                                           \
        }                                                                     \
    } while (0)

}  // namespace NetTest
